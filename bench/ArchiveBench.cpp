// Partners archives from outside: what unpacking the costliest archives that
// the download's size limit lets through takes, with the program's limit.
#include "BenchSmoke.h"

#include "engine/DownloadExtrasThread.h"
#include "engine/SafeZipExtractor.h"
#include "support/HandMadeArchive.h"

#include <benchmark/benchmark.h>

namespace
{
const size_t archiveBytes = (size_t)benchSize((int)DownloadExtrasThread::maxExtraBytes - 1024 * 1024, 200000);

// A deflated stream of about `numBytes` of empty blocks, fixed-code ones
// (10 bits each) or stored ones (5 bytes each), ending in a stored block
// that holds "x": the most reading for the least content.
juce::MemoryBlock emptyBlocks(size_t numBytes, bool fixedCode)
{
    juce::MemoryOutputStream out;
    juce::uint32 bits = 0;
    int numBits = 0;
    const auto putBits = [&](juce::uint32 value, int n)
    {
        bits |= value << numBits;
        for (numBits += n; numBits >= 8; numBits -= 8, bits >>= 8)
            out.writeByte((char)(bits & 0xff));
    };

    while (out.getDataSize() < numBytes)
    {
        if (fixedCode)
            putBits(0x2, 10); // not the last, fixed codes, the end code (seven 0 bits)
        else
            out.write("\x00\x00\x00\xff\xff", 5);
    }

    putBits(1, 3); // the last block, stored
    if (numBits > 0)
        putBits(0, 8 - numBits);
    out.write("\x01\x00\xfe\xff"
              "x",
              5);
    return out.getMemoryBlock();
}

// An archive of `numEntries` entries that all point at one local entry
// holding `data`, each declaring `declaredSize` bytes with the checksum of "x".
juce::MemoryBlock entriesOverOneStream(const juce::MemoryBlock& data, int numEntries,
                                       juce::uint32 declaredSize)
{
    HandMadeArchive::Entry first;
    first.name = "0";
    first.data = data;
    first.crc = HandMadeArchive::crc32Of(juce::MemoryBlock("x", 1));
    first.declaredSize = declaredSize;
    return HandMadeArchive::write(HandMadeArchive::sharingOneStream(std::move(first), numEntries));
}

// 64 entries, each a file 1,961 levels deep.
juce::MemoryBlock deepNames()
{
    juce::ZipFile::Builder builder;
    const auto levels = juce::String::repeatedString("d/", benchSize(1960, 100));

    for (int i = 0; i < 64; ++i)
        builder.addEntry(new juce::MemoryInputStream("x", 1, false), 9,
                         juce::String(i).paddedLeft('0', 4) + "/" + levels + "x.html", juce::Time());

    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

// Entries whose names are as long as an archive may hold (65,534 bytes),
// nearly all of it empty parts ("a///...b.html") or "." parts
// ("a/././...b.html"), in turn: each name holds 32,000 parts or more. The name
// is in the local header too, so such an entry takes 131 KB of the archive.
juce::MemoryBlock longNamesOfEmptyParts()
{
    const std::string emptyParts = "a" + std::string(65527, '/') + "b.html";
    std::string dotParts = "a/";
    while (dotParts.size() + 2 + 6 <= emptyParts.size())
        dotParts += "./";
    dotParts += "b.html";

    const juce::MemoryBlock content("x", 1);
    std::vector<HandMadeArchive::Entry> entries;

    for (size_t i = 0; i < juce::jmax((size_t)1, archiveBytes / (2 * emptyParts.size())); ++i)
        entries.push_back(
            {i % 2 == 0 ? emptyParts : dotParts, content, 0, HandMadeArchive::crc32Of(content), 1});

    return HandMadeArchive::write(entries);
}

juce::MemoryBlock makeArchive(int kind)
{
    switch (kind)
    {
    case 0: // 1,024 entries over empty fixed-code blocks, each declaring 1 byte
        return entriesOverOneStream(emptyBlocks(archiveBytes, true), SafeZipExtractor::maxEntries, 1);
    case 1: // the same over empty stored blocks
        return entriesOverOneStream(emptyBlocks(archiveBytes, false), SafeZipExtractor::maxEntries, 1);
    case 2: // one entry of empty fixed-code blocks that declares enough to be inflated to its end
        return entriesOverOneStream(emptyBlocks(archiveBytes, true), 1, (juce::uint32)archiveBytes);
    case 3:
        return deepNames();
    default:
        return longNamesOfEmptyParts();
    }
}

// Kinds: 0 and 1 as above, 2 the costliest single entry, 3 names nested
// far deeper than the limit, 4 the longest names, of empty or "." parts. Counters: the archive's size and the
// entries left out.
void BM_HostileArchive(benchmark::State& state)
{
    const auto archive = makeArchive((int)state.range(0));
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("orvex-archive-bench", "", false);
    SafeZipExtractor::LeftOut skipped;

    for (auto _ : state)
    {
        skipped = {};
        const auto folder = root.getNonexistentChildFile("content", "", false);
        benchmark::DoNotOptimize(
            SafeZipExtractor::extract(archive, folder, DownloadExtrasThread::maxPartnersBytes, &skipped));
        state.PauseTiming();
        folder.deleteRecursively();
        state.ResumeTiming();
    }

    root.deleteRecursively();
    state.counters["archive_MB"] = (double)archive.getSize() / (1024.0 * 1024.0);
    state.counters["left_out"] = skipped.names.size();
}
BENCHMARK(BM_HostileArchive)->ArgName("kind")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
} // namespace
