// The program's reading of a catalog text against the toolkit's bare XML
// parse of the same text, and the program's own parse of outside XML against
// the toolkit's, on that catalog and on values full of references.
//
// What one parse costs depends on what ran before it in the process (the
// heap's state, the caches), so each comparison runs the two in rounds, one
// right after the other, the one that goes first changing every round; a
// round's ratio is the program's time over the toolkit's, and the reported
// ratio is the median of the rounds' ratios.
#include "BenchCatalog.h"
#include "BenchSmoke.h"
#include "CatalogReads.h"

#include "engine/StrictXml.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
const int numChapters = benchSize(20000, 200);
const int rounds = benchSize(20, 2);

const BenchCatalog& catalogText()
{
    static const BenchCatalog catalog(numChapters, 0);
    return catalog;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Runs `ours` and `theirs` once each per round, in turns (negative seconds:
// an error); sets "ratio" (the median of ours over theirs) and each one's
// median in milliseconds.
void timeInTurns(benchmark::State& state, const std::function<double()>& ours,
                 const std::function<double()>& theirs)
{
    std::vector<double> ourTimes, theirTimes, ratios;

    for (auto _ : state)
    {
        const bool oursFirst = ratios.size() % 2 == 0;
        const auto first = oursFirst ? ours() : theirs();
        const auto second = oursFirst ? theirs() : ours();
        const auto program = oursFirst ? first : second;
        const auto toolkit = oursFirst ? second : first;

        if (program < 0.0 || toolkit < 0.0)
        {
            state.SkipWithError("the catalog was refused");
            return;
        }

        state.SetIterationTime(program + toolkit);
        ourTimes.push_back(program);
        theirTimes.push_back(toolkit);
        ratios.push_back(program / toolkit);
    }

    state.counters["ratio"] = median(ratios);
    state.counters["program_ms"] = median(ourTimes) * 1e3;
    state.counters["toolkit_ms"] = median(theirTimes) * 1e3;
}

// The program's reading of a catalog answer or copy (its own parse, then the
// catalog built from the tree) against the toolkit's bare parse.
void BM_ReadCatalogOverParse(benchmark::State& state)
{
    const auto& text = catalogText().getText();
    const auto bytes = CatalogReads::utf8Of(text);

    timeInTurns(
        state,
        [&bytes]
        {
            std::unique_ptr<Catalog> catalog;
            const auto seconds = CatalogReads::programRead(bytes, catalog);
            return seconds >= 0.0 && catalog->getNumMovieIds() == numChapters ? seconds : -1.0;
        },
        [&text] { return CatalogReads::toolkitParse(text); });
}

// The program's parse alone (the check, then the element tree) against the
// toolkit's.
void BM_StrictXmlParseOverToolkit(benchmark::State& state)
{
    const auto& text = catalogText().getText();
    const auto bytes = CatalogReads::utf8Of(text);

    timeInTurns(
        state, [&bytes] { return CatalogReads::programParse(bytes); },
        [&text] { return CatalogReads::toolkitParse(text); });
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
    const juce::MemoryBlock bytes(text.data(), text.size());

    for (auto _ : state)
    {
        const auto seconds = CatalogReads::programParse(bytes);

        if (seconds < 0.0)
        {
            state.SkipWithError("the answer was refused");
            break;
        }

        state.SetIterationTime(seconds);
    }

    state.SetComplexityN((int64_t)text.size());
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
} // namespace

BENCHMARK(BM_ReadCatalogOverParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds);
BENCHMARK(BM_StrictXmlParseOverToolkit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds);
BENCHMARK(BM_StrictXmlReferences)
    ->ArgName("bytes")
    ->Arg(benchSize(1 << 20, 1 << 12))
    ->Arg(benchSize(4 << 20, 1 << 14))
    ->Arg(benchSize(16 << 20, 1 << 16))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
