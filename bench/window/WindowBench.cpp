// The catalog tree and the download list of the real main window, on a
// catalog of 1,000 courses and 20,000 chapters. Needs a display (run it
// under tools/own-display.sh or xvfb-run); see bench/README.md.
#include "BenchWindow.h"

#include <benchmark/benchmark.h>

namespace
{
// A "cc" with three courses open: every row made again, openness, selection
// and scroll position carried over, the new rows laid out, and the view
// painted as the user then sees it.
void BM_TreeRebuild(benchmark::State& state)
{
    auto& bench = BenchWindow::get();
    bench.openThreeCourses();

    for (auto _ : state)
    {
        bench.window()._updateTreeView();
        BenchWindow::deliverPosted();
        benchmark::DoNotOptimize(bench.paintTree());
    }

    state.counters["courses"] = bench.core().getNumCourses();
}
BENCHMARK(BM_TreeRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// One click on a tab: the rows laid out again for the tab, then painted.
void BM_TreeTabSwitch(benchmark::State& state)
{
    auto& bench = BenchWindow::get();
    bench.openThreeCourses();
    const MainWindow::TreeViewMode tabs[] = {MainWindow::onlyFavoriteChapters, MainWindow::onlyOwnCourses,
                                             MainWindow::allChapters};
    size_t next = 0;

    for (auto _ : state)
    {
        bench.window().setTreeViewMode(tabs[next++ % 3]);
        BenchWindow::deliverPosted();
        benchmark::DoNotOptimize(bench.paintTree());
    }
}
BENCHMARK(BM_TreeTabSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tree's visible rows painted into an image of the tree's size.
void BM_TreePaint(benchmark::State& state)
{
    auto& bench = BenchWindow::get();
    bench.openThreeCourses();
    bench.window().setTreeViewMode(MainWindow::allChapters);
    BenchWindow::deliverPosted();

    for (auto _ : state)
        benchmark::DoNotOptimize(bench.paintTree());

    state.counters["height"] = bench.window().treeView->getHeight();
}
BENCHMARK(BM_TreePaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The download list's refresh ("cl", "df") with 1,024 entries listed.
void BM_DownloadListRefresh(benchmark::State& state)
{
    auto& bench = BenchWindow::get();
    bench.fillDownloadList(MainWindow::downloadRowCount);

    for (auto _ : state)
        bench.window()._updateDownloadList();

    state.counters["entries"] = bench.core().getNumDownloads();
}
BENCHMARK(BM_DownloadListRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    const auto home = BenchWindow::useTemporaryHome("orvex-window-bench");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI toolkit;
        benchmark::Initialize(&argc, argv);

        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            status = 1;
        else
            benchmark::RunSpecifiedBenchmarks();

        benchmark::Shutdown();
        BenchWindow::release();
    }

    home.deleteRecursively();
    return status;
}
