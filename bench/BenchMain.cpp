// The toolkit's message manager must exist for the engine (an action
// broadcaster); then Google Benchmark runs as usual. The program's data
// folder lies in a temporary folder, so that the benchmarks never touch the
// user's own.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const auto dataHome = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getNonexistentChildFile("orvex-bench-data", "", false);
    setenv("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);

    struct RemovedAtExit
    {
        juce::File folder;
        ~RemovedAtExit() { folder.deleteRecursively(); }
    } removed{dataHome};

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);

    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
