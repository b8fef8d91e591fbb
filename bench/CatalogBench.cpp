// Reading the catalog text into a Catalog, against the bare XML parse of the
// same text that it cannot avoid; and the program's own parse of outside XML
// against the toolkit's, on that catalog and on values full of references.
#include "BenchCatalog.h"
#include "BenchSmoke.h"

#include "engine/Catalog.h"
#include "engine/StrictXml.h"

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

double strictParseOnce(const juce::MemoryBlock& bytes)
{
    const auto start = Clock::now();
    auto root = StrictXml::parse(bytes.getData(), bytes.getSize());
    benchmark::DoNotOptimize(root.get());

    if (root == nullptr)
        return -1.0;

    root.reset();
    return secondsSince(start);
}

juce::MemoryBlock utf8Of(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

void timeStrictParses(benchmark::State& state, const juce::MemoryBlock& bytes)
{
    for (auto _ : state)
    {
        const auto seconds = strictParseOnce(bytes);

        if (seconds < 0.0)
        {
            state.SkipWithError("the catalog was refused");
            break;
        }

        state.SetIterationTime(seconds);
    }
}

// The program's parse of a catalog answer or copy: the check, then the tree.
void BM_StrictXmlParse(benchmark::State& state)
{
    timeStrictParses(state, utf8Of(catalogText().getText()));
}

// The program's parse and the toolkit's in turns: "ratio" is the program's
// time over the toolkit's.
void BM_StrictXmlParseOverToolkit(benchmark::State& state)
{
    const auto& text = catalogText().getText();
    const auto bytes = utf8Of(text);
    double toolkit = 0.0;
    double strict = 0.0;

    for (auto _ : state)
    {
        const auto theirs = parseOnce(text);
        const auto ours = strictParseOnce(bytes);

        if (ours < 0.0)
        {
            state.SkipWithError("the catalog was refused");
            break;
        }

        toolkit += theirs;
        strict += ours;
        state.SetIterationTime(theirs + ours);
    }

    state.counters["ratio"] = strict / toolkit;
}

// A catalog answer whose one course title is the given number of bytes of
// references, as anyone who can alter the answer on its way may send: the
// time grows with the length alone.
void BM_StrictXmlReferences(benchmark::State& state)
{
    const auto length = (size_t)state.range(0);
    const std::string piece = "&amp;&#233;&#x4E2D;&lt;x";
    std::string text = "<catalog baseurl=\"http://h/\"><course id=\"c1\" title=\"";

    while (text.size() < length)
        text += piece;

    text += "\"/></catalog>";
    timeStrictParses(state, juce::MemoryBlock(text.data(), text.size()));
    state.SetComplexityN((int64_t)text.size());
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
} // namespace

BENCHMARK(BM_ParseXml)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCatalog)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCatalogOverParse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrictXmlParse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrictXmlParseOverToolkit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrictXmlReferences)
    ->ArgName("bytes")
    ->Arg(benchSize(1 << 20, 1 << 12))
    ->Arg(benchSize(4 << 20, 1 << 14))
    ->Arg(benchSize(16 << 20, 1 << 16))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
