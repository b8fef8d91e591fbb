// Reading the catalog text into a Catalog, against the bare XML parse of the
// same text that it cannot avoid.
#include "BenchCatalog.h"
#include "BenchSmoke.h"

#include "engine/Catalog.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
const int numChapters = benchSize(20000, 200);

const BenchCatalog& catalogText()
{
    static const BenchCatalog catalog(numChapters, 0);
    return catalog;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both measures free the parsed document, as the retrieval does; the catalog
// that the reading leaves is freed outside the measure.
double parseOnce(const juce::String& text)
{
    const auto start = Clock::now();
    juce::XmlDocument document(text);
    auto root = document.getDocumentElement();
    benchmark::DoNotOptimize(root.get());
    root.reset();
    return secondsSince(start);
}

double readOnce(const juce::String& text, std::unique_ptr<Catalog>& catalog)
{
    const auto start = Clock::now();
    catalog = std::make_unique<Catalog>();
    juce::XmlDocument document(text);
    auto root = document.getDocumentElement();
    const auto read = catalog->initialiseFromXml(*root, true, nullptr);
    benchmark::DoNotOptimize(read);
    root.reset();
    return secondsSince(start);
}

void BM_ParseXml(benchmark::State& state)
{
    const auto& text = catalogText().getText();

    for (auto _ : state)
        state.SetIterationTime(parseOnce(text));
}

void BM_ReadCatalog(benchmark::State& state)
{
    const auto& text = catalogText().getText();

    for (auto _ : state)
    {
        std::unique_ptr<Catalog> catalog;
        state.SetIterationTime(readOnce(text, catalog));

        if (catalog->getNumMovieIds() != numChapters)
            state.SkipWithError("the catalog did not read");
    }
}

// The two in turns, so that both meet the same machine and heap: "ratio" is
// the reading's time over the bare parse's.
void BM_ReadCatalogOverParse(benchmark::State& state)
{
    const auto& text = catalogText().getText();
    double parsing = 0.0;
    double reading = 0.0;

    for (auto _ : state)
    {
        std::unique_ptr<Catalog> catalog;
        const auto parse = parseOnce(text);
        const auto read = readOnce(text, catalog);
        parsing += parse;
        reading += read;
        state.SetIterationTime(parse + read);
    }

    state.counters["ratio"] = reading / parsing;
}
} // namespace

BENCHMARK(BM_ParseXml)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCatalog)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCatalogOverParse)->UseManualTime()->Unit(benchmark::kMillisecond);
