// Installing a catalog: ownership, the user's folder and the rebuild of every
// chapter's local state from the files on disk (one downloaded chapter in 10).
#include "BenchCatalog.h"
#include "BenchSmoke.h"

#include "engine/Core.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
const BenchCatalog& benchCatalog(int numChapters)
{
    static std::map<int, std::unique_ptr<BenchCatalog>> catalogs;
    auto& catalog = catalogs[numChapters];

    if (catalog == nullptr)
        catalog = std::make_unique<BenchCatalog>(numChapters, numChapters / 10);

    return *catalog;
}

std::unique_ptr<Catalog> readCatalog(const juce::String& text)
{
    auto catalog = std::make_unique<Catalog>();
    const auto root = juce::parseXML(text);
    return root != nullptr && catalog->initialiseFromXml(*root, true, nullptr) ? std::move(catalog) : nullptr;
}

// Warm: the files were read before. Cold: their pages are dropped from the
// system's cache before each installation, as at the program's first start
// after a restart of the computer.
void BM_SetCatalog(benchmark::State& state)
{
    const auto numChapters = (int)state.range(0);
    const bool cold = state.range(1) != 0;
    const auto& bench = benchCatalog(numChapters);
    Core core;
    core.setUsersDirectory(bench.getUsersDirectory(), false);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto catalog = readCatalog(bench.getText());
        if (cold)
            bench.dropFilePages();
        state.ResumeTiming();

        // The previous catalog is deleted inside, as in the program.
        core.setCatalog(catalog.release(), false);
    }

    if (core.getNumCourses() != numChapters / 100 || !core.isMovieFileAvailable("movie0") ||
        core.getNumMarkers("movie0") != 2)
        state.SkipWithError("the local states were not rebuilt");

    state.SetComplexityN(numChapters);
}
} // namespace

BENCHMARK(BM_SetCatalog)
    ->ArgNames({"chapters", "cold"})
    ->Args({benchSize(5000, 100), 0})
    ->Args({benchSize(10000, 200), 0})
    ->Args({benchSize(20000, 300), 0})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SetCatalog)
    ->ArgNames({"chapters", "cold"})
    ->Args({benchSize(20000, 300), 1})
    ->Unit(benchmark::kMillisecond);
