/*
 * Builds a ZIP archive in memory. Each entry without dataOf gets a local header and its data in
 * one stream, then every entry gets a central record pointing at an offset, and an end record
 * closes the archive. An entry with dataOf reuses an earlier entry's offset and declared fields,
 * so many records can share one stored stream. crc32Of and deflated produce values a caller puts
 * into an entry.
 */
#include "support/HandMadeArchive.h"

namespace HandMadeArchive
{
namespace
{
// Lowest byte first: value 0x1234 over 2 bytes writes 0x34, then 0x12.
void putLittleEndian(juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte((char)((value >> (8 * i)) & 0xff));
}
// The fields that an entry's local header and its central record share.
void putCommonFields(juce::MemoryOutputStream& out, const Entry& entry, const std::string& name)
{
    putLittleEndian(out, 20, 2); // version needed
    putLittleEndian(out, 0, 2);  // flags
    putLittleEndian(out, (juce::uint32)entry.method, 2);
    putLittleEndian(out, 0, 4); // time and date
    putLittleEndian(out, entry.crc, 4);
    // The stored bytes' length is the compressed size, while the uncompressed size is whatever the
    // entry declares, so a tiny stream can claim a far larger content.
    putLittleEndian(out, (juce::uint32)entry.data.getSize(), 4);
    putLittleEndian(out, entry.declaredSize, 4);
    putLittleEndian(out, (juce::uint32)name.size(), 2);
    putLittleEndian(out, 0, 2); // extra field
}
} // namespace

juce::uint32 crc32Of(const juce::MemoryBlock& data)
{
    juce::uint32 crc = 0xffffffff;

    for (size_t i = 0; i < data.getSize(); ++i)
    {
        crc ^= (juce::uint8)data[i];

        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }

    return ~crc;
}

juce::MemoryBlock deflated(const juce::MemoryBlock& content)
{
    juce::MemoryOutputStream compressed;
    {
        // Raw window bits give a deflate stream with no gzip or zlib wrapper; the inner scope ends
        // the compressor, so it flushes before the block is taken.
        juce::GZIPCompressorOutputStream deflate(compressed, 9,
                                                 juce::GZIPCompressorOutputStream::windowBitsRaw);
        deflate.write(content.getData(), content.getSize());
    }
    return compressed.getMemoryBlock();
}

std::vector<Entry> sharingOneStream(Entry first, int numEntries)
{
    std::vector<Entry> entries;
    entries.push_back(std::move(first));

    for (int i = 1; i < numEntries; ++i)
    {
        Entry entry;
        // Names are hexadecimal: entry 10 is named "a".
        entry.name = juce::String::toHexString(i).toStdString();
        entry.dataOf = 0;
        entries.push_back(std::move(entry));
    }

    return entries;
}

juce::MemoryBlock write(const std::vector<Entry>& entries)
{
    std::vector<juce::uint32> offsets;
    juce::MemoryOutputStream local, central;

    for (const auto& entry : entries)
    {
        if (entry.dataOf >= 0)
        {
            // dataOf must name an earlier entry, since offsets only holds entries already placed;
            // such an entry adds nothing to the local part.
            offsets.push_back(offsets[(size_t)entry.dataOf]);
            continue;
        }

        offsets.push_back((juce::uint32)local.getDataSize());
        // With localHeader false, a different four-byte value replaces the header signature, so
        // the central record's offset lands on bytes that are not a local header.
        putLittleEndian(local, entry.localHeader ? 0x04034b50 : 0x58585858, 4);
        putCommonFields(local, entry, entry.name);
        local.write(entry.name.data(), entry.name.size());
        local << entry.data;
    }

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // An entry that shares another's data declares what that one does.
        const auto& entry = entries[i].dataOf >= 0 ? entries[(size_t)entries[i].dataOf] : entries[i];
        const auto& name = entries[i].name;
        putLittleEndian(central, 0x02014b50, 4);
        putLittleEndian(central, 20, 2); // version made by
        putCommonFields(central, entry, name);
        putLittleEndian(central, 0, 2); // comment
        putLittleEndian(central, 0, 2); // disk
        putLittleEndian(central, 0, 2); // internal attributes
        putLittleEndian(central, 0, 4); // external attributes
        putLittleEndian(central, offsets[i], 4);
        central.write(name.data(), name.size());
    }

    juce::MemoryOutputStream archive;
    // The central directory follows the local part directly, so its offset, written below, is the
    // local part's size.
    archive << local.getMemoryBlock() << central.getMemoryBlock();
    putLittleEndian(archive, 0x06054b50, 4);
    putLittleEndian(archive, 0, 4);
    // The entry count goes in twice, for this disk and in all; the zeros around it are disk
    // numbers and the comment length.
    putLittleEndian(archive, (juce::uint32)entries.size(), 2);
    putLittleEndian(archive, (juce::uint32)entries.size(), 2);
    putLittleEndian(archive, (juce::uint32)central.getDataSize(), 4);
    putLittleEndian(archive, (juce::uint32)local.getDataSize(), 4);
    putLittleEndian(archive, 0, 2);
    return archive.getMemoryBlock();
}
} // namespace HandMadeArchive
