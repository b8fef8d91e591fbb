#include "engine/SafeZipExtractor.h"

#include "engine/Utf8Check.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
juce::uint32 readLittleEndian(const juce::uint8* p, int numBytes)
{
    juce::uint32 value = 0;

    for (int i = numBytes; --i >= 0;)
        value = (value << 8) | p[i];

    return value;
}

// One record of the archive's central directory, as it stands.
struct Record
{
    const char* name;
    size_t nameLength;
    juce::uint32 flags;
    juce::uint32 method;
    juce::uint32 crc;
    juce::uint32 compressedSize;
    juce::uint32 declaredSize;
    juce::uint32 localOffset;
    bool isSymbolicLink;
};

constexpr juce::uint32 endSignature = 0x06054b50;
constexpr juce::uint32 centralSignature = 0x02014b50;
constexpr juce::uint32 localSignature = 0x04034b50;
constexpr size_t endSize = 22, centralSize = 46, localSize = 30;

// Reads the central directory: false when there is none, or it counts no
// entry or more than `maxRecords`. The records are those that lie whole
// between the directory's start and its end record; a damaged one ends the
// list. `directoryStart` is where the entries' data must end.
bool readDirectory(const juce::MemoryBlock& archive, int maxRecords, std::vector<Record>& records,
                   size_t& directoryStart)
{
    const auto* data = static_cast<const juce::uint8*>(archive.getData());
    const auto size = archive.getSize();

    if (size < endSize)
        return false;

    // The end record is the last one, followed by at most a 64 KB comment.
    const auto lowest = size - endSize > 0xffff ? size - endSize - 0xffff : 0;
    auto end = size - endSize;

    while (readLittleEndian(data + end, 4) != endSignature)
    {
        if (end == lowest)
            return false;

        --end;
    }

    const auto numRecords = (int)readLittleEndian(data + end + 10, 2);
    directoryStart = readLittleEndian(data + end + 16, 4);

    if (numRecords == 0 || numRecords > maxRecords || directoryStart >= end)
        return false;

    // Some writers give the offset just past the first record's signature.
    if (readLittleEndian(data + directoryStart, 4) != centralSignature && directoryStart >= 4 &&
        readLittleEndian(data + directoryStart - 4, 4) == centralSignature)
        directoryStart -= 4;

    for (size_t at = directoryStart; (int)records.size() < numRecords;)
    {
        if (end - at < centralSize || readLittleEndian(data + at, 4) != centralSignature)
            break;

        const auto* p = data + at;
        const auto recordSize = centralSize + readLittleEndian(p + 28, 2) + readLittleEndian(p + 30, 2) +
                                readLittleEndian(p + 32, 2);

        if (end - at < recordSize)
            break;

        records.push_back({reinterpret_cast<const char*>(p + centralSize), readLittleEndian(p + 28, 2),
                           readLittleEndian(p + 8, 2), readLittleEndian(p + 10, 2),
                           readLittleEndian(p + 16, 4), readLittleEndian(p + 20, 4),
                           readLittleEndian(p + 24, 4), readLittleEndian(p + 42, 4),
                           (readLittleEndian(p + 38, 4) >> 28) == 0xa});
        at += recordSize;
    }

    return !records.empty();
}

// Where an entry's compressed data lies: after its local header, wholly
// before the central directory. False when there is no local header there.
bool findData(const juce::MemoryBlock& archive, size_t directoryStart, const Record& record, size_t& start,
              size_t& end)
{
    const auto* data = static_cast<const juce::uint8*>(archive.getData());
    const size_t header = record.localOffset;

    if (header >= directoryStart || directoryStart - header < localSize ||
        readLittleEndian(data + header, 4) != localSignature)
        return false;

    start = header + localSize + readLittleEndian(data + header + 26, 2) +
            readLittleEndian(data + header + 28, 2);
    end = start + record.compressedSize;
    return end <= directoryStart;
}

// The most bytes that `declaredSize` bytes take deflated: every encoder we
// know stores what does not compress, with 5 bytes per block, and the
// costliest coding of a byte short of that takes 9 bits; this allows a
// quarter more than the content and a kilobyte of block headers.
juce::int64 maxDeflatedSize(juce::int64 declaredSize)
{
    return declaredSize + declaredSize / 4 + 1024;
}

// Stored or deflated, not encrypted, and no larger than that content needs.
bool hasPlausibleData(const Record& record)
{
    if ((record.flags & 1) != 0)
        return false;

    if (record.method == 0)
        return record.compressedSize == record.declaredSize;

    return record.method == 8 && record.compressedSize <= maxDeflatedSize(record.declaredSize);
}

// Each compressed byte of the archive is read for one entry at most: an
// entry whose local header or data lies on that of an entry before it is
// left out, or a few bytes of data could cost as much as many entries.
class ClaimedRanges
{
public:
    bool claim(size_t start, size_t end)
    {
        auto next = ranges.lower_bound(end);

        if (next != ranges.begin() && std::prev(next)->second > start)
            return false;

        ranges.emplace(start, end);
        return true;
    }

private:
    std::map<size_t, size_t> ranges; // start to end, none overlapping
};

juce::uint32 updateCrc32(juce::uint32 crc, const char* data, size_t size)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t{};

        for (juce::uint32 i = 0; i < 256; ++i)
        {
            auto c = i;

            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            t[i] = c;
        }

        return t;
    }();

    crc = ~crc;

    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ (juce::uint8)data[i]) & 0xff] ^ (crc >> 8);

    return ~crc;
}

// A web page needs no deeper folders than this; each level costs a folder.
constexpr int maxDepth = 32;

// Why the entry's name (valid UTF-8, in which "/", "\\" and "." are never
// part of another character) cannot be written inside the folder, or nullptr
// when it can. One pass over its bytes, before any toolkit path function: a
// name that passes is no longer than a path may be and has at most
// `maxDepth` parts, none of them empty, "." or "..", so those functions,
// which rewrite the whole path for each part, cost little on it.
const char* whyUnusable(const char* name, size_t size)
{
    if (size >= PATH_MAX)
        return "a name longer than a path may be";

    // The toolkit reads a path starting with "/" or "~" as an absolute one.
    if (size == 0 || name[0] == '/' || name[0] == '\\' || name[0] == '~')
        return "a name outside the folder";

    int depth = 0;

    for (size_t start = 0; start < size;)
    {
        auto end = start;

        while (end < size && name[end] != '/' && name[end] != '\\')
            ++end;

        const auto length = end - start;

        if (length == 2 && name[start] == '.' && name[start + 1] == '.')
            return "a name outside the folder";

        // A folder's one trailing "/" ends the loop before an empty part.
        if (length == 0 || (length == 1 && name[start] == '.'))
            return "a name with empty or \".\" parts";

        if (++depth > maxDepth)
            return "a name more than 32 levels deep";

        start = end + 1;
    }

    return nullptr;
}

// What a folder takes on the disk, counted against the limit like content.
constexpr juce::int64 folderCost = 4096;

enum class Made
{
    done,
    nameRefused, // the file system takes no such name there: the entry is left out
    failed       // the disk refused: the archive cannot be unpacked whole
};

// A refusal about the name (too long, characters or a form the file system
// does not take, a file where a folder must be, or the other way round)
// leaves the entry out, as other unusable names are. Any other refusal (a
// full or read-only disk, a quota, the process out of files) would leave out
// every entry after it too, and a page with holes would be kept as whole.
Made refusal(int error)
{
    switch (error)
    {
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
    case ENOTDIR:
    case EISDIR:
    case EEXIST:
    case ELOOP:
        return Made::nameRefused;
    default:
        return Made::failed;
    }
}

// The folders between `folder` and `target` (the target included) that do
// not exist yet, the outermost first.
juce::Array<juce::File> missingFolders(const juce::File& folder, const juce::File& target)
{
    juce::Array<juce::File> missing;

    for (auto f = target; f != folder && f.isAChildOf(folder) && !f.isDirectory(); f = f.getParentDirectory())
        missing.insert(0, f);

    return missing;
}

Made makeFolders(const juce::Array<juce::File>& folders)
{
    for (const auto& f : folders)
        if (::mkdir(f.getFullPathName().toRawUTF8(), 0755) != 0 && !(errno == EEXIST && f.isDirectory()))
            return refusal(errno);

    return Made::done;
}

enum class Copy
{
    written,
    leftOut, // shorter or longer than declared, damaged, or unreadable: left out
    failed,  // the folder's disk refused it: the archive cannot be unpacked whole
    stopped  // the stop check asked to stop
};

constexpr int chunkSize = 65536;

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write(fd, data, size);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        data += n;
        size -= (size_t)n;
    }

    return true;
}

// Copies the entry's content into the file: exactly the bytes it declared,
// with the checksum it declared. Every byte read is taken from the budget.
// `why` tells why an entry is left out.
Copy copyEntry(juce::InputStream& in, const Record& record, int fd, juce::int64& budget,
               const std::function<bool()>& shouldStop, const char*& why)
{
    juce::HeapBlock<char> buffer(chunkSize);
    juce::int64 left = record.declaredSize;
    juce::uint32 crc = 0;

    while (left > 0)
    {
        if (shouldStop && shouldStop())
            return Copy::stopped;

        const auto n = in.read(buffer, (int)juce::jmin((juce::int64)chunkSize, left));

        if (n <= 0)
        {
            why = "data cut short or damaged";
            return Copy::leftOut;
        }

        budget -= n;
        left -= n;
        crc = updateCrc32(crc, buffer, (size_t)n);

        if (!writeAll(fd, buffer, (size_t)n))
            return Copy::failed;
    }

    // An entry longer than it declared would get past the limit's check
    // before inflating: it is left out. Its data ends within its own bytes
    // of the archive, so this reads no further than they go.
    char extra;

    if (!in.isExhausted() && in.read(&extra, 1) > 0)
    {
        budget -= 1;
        why = "more content than it declares";
        return Copy::leftOut;
    }

    if (crc != record.crc)
    {
        why = "another checksum than it declares";
        return Copy::leftOut;
    }

    return ::fsync(fd) == 0 ? Copy::written : Copy::failed;
}

// The name as shown in the list of entries left out: as it stands, or with
// each broken sequence replaced when it is not valid UTF-8.
juce::String nameToShow(const Record& record)
{
    return Utf8Check::isValid(record.name, record.nameLength)
               ? juce::String::fromUTF8(record.name, (int)record.nameLength)
               : Utf8Check::toText(record.name, record.nameLength);
}

class Unpacker
{
public:
    Unpacker(const juce::MemoryBlock& a, const juce::File& f, size_t start, juce::int64 limit,
             const std::function<bool()>& stop)
        : archive(a), folder(f), directoryStart(start), budget(limit), shouldStop(stop)
    {
    }

    // Why the last entry that was not written was left out, or failed.
    const char* why = nullptr;

    Copy unpack(const Record& record)
    {
        // Nothing more fits: the rest is left out without being looked at.
        if (budget <= 0)
            return leaveOut("the size limit is spent");

        // The toolkit's path functions loop for ever or read past the end on
        // broken UTF-8: such a name is refused before anything else looks
        // at it.
        if (!Utf8Check::isValidName(record.name, record.nameLength))
            return leaveOut("a name that is not UTF-8 or holds control characters");

        if (const auto* unusable = whyUnusable(record.name, record.nameLength))
            return leaveOut(unusable);

        if (record.isSymbolicLink)
            return leaveOut("a symbolic link");

        const auto path =
            juce::String::fromUTF8(record.name, (int)record.nameLength).replaceCharacter('\\', '/');
        const auto target = folder.getChildFile(path);

        if (!target.isAChildOf(folder))
            return leaveOut("a name outside the folder");

        if (path.endsWithChar('/'))
            return makeFoldersWithin(missingFolders(folder, target));

        size_t start = 0, end = 0;

        if (record.declaredSize > budget)
            return leaveOut(overLimit);

        if (!hasPlausibleData(record))
            return leaveOut("encrypted, stored in an unknown way, or larger than its content needs");

        if (!findData(archive, directoryStart, record, start, end))
            return leaveOut("no local header or data where it points");

        if (!claimed.claim(record.localOffset, end))
            return leaveOut("data that another entry uses");

        const auto folders = missingFolders(folder, target.getParentDirectory());

        if (record.declaredSize + folders.size() * folderCost > budget)
            return leaveOut(overLimit);

        if (const auto made = makeFoldersWithin(folders); made != Copy::written)
            return made;

        return writeFile(record, target, start, end);
    }

private:
    static constexpr const char* overLimit = "more than is left of the size limit";
    static constexpr const char* nameRefused = "a name the file system refuses there";

    Copy leaveOut(const char* reason)
    {
        why = reason;
        return Copy::leftOut;
    }

    Copy fail(const char* reason)
    {
        why = reason;
        return Copy::failed;
    }

    Copy makeFoldersWithin(const juce::Array<juce::File>& folders)
    {
        if (folders.size() * folderCost > budget)
            return leaveOut(overLimit);

        budget -= folders.size() * folderCost;

        switch (makeFolders(folders))
        {
        case Made::done:
            return Copy::written;
        case Made::nameRefused:
            return leaveOut(nameRefused);
        case Made::failed:
            break;
        }

        return fail("the disk refuses a folder");
    }

    Copy writeFile(const Record& record, const juce::File& target, size_t start, size_t end)
    {
        const auto* targetPath = target.getFullPathName().toRawUTF8();
        const int fd = ::open(targetPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);

        if (fd < 0)
            return refusal(errno) == Made::nameRefused ? leaveOut(nameRefused)
                                                       : fail("the disk refuses a file");

        std::unique_ptr<juce::InputStream> in = std::make_unique<juce::MemoryInputStream>(
            static_cast<const char*>(archive.getData()) + start, end - start, false);

        if (record.method == 8)
            in = std::make_unique<juce::GZIPDecompressorInputStream>(
                in.release(), true, juce::GZIPDecompressorInputStream::deflateFormat, record.declaredSize);

        auto copy = copyEntry(*in, record, fd, budget, shouldStop, why);

        if (::close(fd) != 0 && copy == Copy::written)
            copy = Copy::failed;

        if (copy == Copy::failed)
            why = "the disk refuses its content";

        // Nothing cut short or damaged passes for the whole content.
        if (copy != Copy::written)
            ::unlink(targetPath);

        return copy;
    }

    const juce::MemoryBlock& archive;
    const juce::File& folder;
    const size_t directoryStart;
    juce::int64 budget;
    const std::function<bool()>& shouldStop;
    ClaimedRanges claimed;
};
} // namespace

bool SafeZipExtractor::extract(const juce::MemoryBlock& archive, const juce::File& folder,
                               juce::int64 maxTotalBytes, LeftOut* leftOut,
                               const std::function<bool()>& shouldStop)
{
    std::vector<Record> records;
    size_t directoryStart = 0;

    // An archive with no entries at all is not one we can use, nor one with
    // more than a site of ours holds.
    if (!readDirectory(archive, maxEntries, records, directoryStart) || !folder.createDirectory())
        return false;

    Unpacker unpacker(archive, folder, directoryStart, maxTotalBytes, shouldStop);

    for (const auto& record : records)
    {
        if (shouldStop && shouldStop())
            return false;

        const auto copy = unpacker.unpack(record);

        if (copy == Copy::stopped)
            return false;

        if (copy != Copy::written && leftOut != nullptr)
        {
            leftOut->names.add(nameToShow(record));
            leftOut->reasons.add(unpacker.why);
        }

        if (copy == Copy::failed)
            return false;
    }

    return true;
}

juce::String SafeZipExtractor::LeftOut::describe(int maxListed) const
{
    // A name from outside may be as long as 64 KB and hold line breaks: the
    // log shows its start, with control characters replaced.
    constexpr int maxNameLength = 100;
    juce::StringArray listed;

    for (int i = 0; i < juce::jmin(maxListed, names.size()); ++i)
    {
        juce::String name;
        auto p = names[i].getCharPointer();

        for (int n = 0; !p.isEmpty() && n < maxNameLength; ++n)
        {
            const auto c = p.getAndAdvance();
            name += c < 0x20 || c == 0x7f ? (juce::juce_wchar)0xfffd : c;
        }

        if (!p.isEmpty())
            name << "... (" << names[i].getNumBytesAsUTF8() << " bytes)";

        listed.add("\"" + name + "\" (" + reasons[i] + ")");
    }

    auto text = juce::String(names.size()) + " left out: " + listed.joinIntoString(", ");

    if (names.size() > listed.size())
        text << ", and " << (names.size() - listed.size()) << " more";

    return text;
}
