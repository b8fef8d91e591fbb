#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// ZIP archives written byte by byte, so that they can hold what no archiver
// writes: damaged entries, entries that share one stream, streams that cost
// far more reading than their content.
namespace HandMadeArchive
{
// An entry as the archive holds it.
struct Entry
{
    std::string name;       // its bytes, UTF-8 or not
    juce::MemoryBlock data; // its bytes in the archive
    int method = 8;
    juce::uint32 crc = 0;
    juce::uint32 declaredSize = 0;
    int dataOf = -1;         // points at the local header and data of that earlier entry
    bool localHeader = true; // false: its offset points at other bytes
};

// The CRC-32 of ZIP archives.
juce::uint32 crc32Of(const juce::MemoryBlock& data);

// `content` as a raw deflated stream.
juce::MemoryBlock deflated(const juce::MemoryBlock& content);

// `first`, then entries named "1", "2" ... in hexadecimal up to `numEntries`
// in all, each pointing at `first`'s header and data and declaring what it
// declares: a small archive whose entries each cost what `first` costs.
std::vector<Entry> sharingOneStream(Entry first, int numEntries);

juce::MemoryBlock write(const std::vector<Entry>& entries);
} // namespace HandMadeArchive
