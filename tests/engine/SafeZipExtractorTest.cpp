#include "engine/SafeZipExtractor.h"
#include "support/FileSizeLimit.h"
#include "support/HandMadeArchive.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{
struct Entry
{
    juce::String path;
    juce::String text; // "->target": a symbolic link to that file
};

juce::MemoryBlock makeArchive(const std::vector<Entry>& entries, const juce::File& scratch)
{
    juce::ZipFile::Builder builder;

    for (const auto& entry : entries)
    {
        if (entry.text.startsWith("->"))
        {
            const auto link = scratch.getNonexistentChildFile("link", "");
            juce::File(entry.text.substring(2)).createSymbolicLink(link, true);
            builder.addFile(link, 0, entry.path);
        }
        else
        {
            builder.addEntry(
                new juce::MemoryInputStream(entry.text.toRawUTF8(), entry.text.getNumBytesAsUTF8(), true), 9,
                entry.path, juce::Time::getCurrentTime());
        }
    }

    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

// An archive of `numEntries` entries named "0", "1" ... in hexadecimal, all
// pointing at one deflated stream of `streamBytes` zero bytes and each
// declaring `declaredBytes`: what a hostile server can send to make each
// entry cost a lot while the archive stays small.
juce::MemoryBlock makeEntriesOverOneStream(int numEntries, size_t streamBytes, juce::uint32 declaredBytes)
{
    HandMadeArchive::Entry first;
    first.name = "0";
    first.data = HandMadeArchive::deflated(juce::MemoryBlock(streamBytes, true));
    first.declaredSize = declaredBytes; // its checksum, 0, is not checked by the reader
    return HandMadeArchive::write(HandMadeArchive::sharingOneStream(std::move(first), numEntries));
}

juce::MemoryBlock bytesOf(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

using RawEntry = HandMadeArchive::Entry;
using HandMadeArchive::crc32Of;

RawEntry sound(const juce::String& name, const juce::String& text)
{
    const auto content = bytesOf(text);
    return {name.toStdString(), HandMadeArchive::deflated(content), 8, crc32Of(content),
            (juce::uint32)content.getSize()};
}

RawEntry stored(const juce::String& name, const juce::String& text)
{
    const auto content = bytesOf(text);
    return {name.toStdString(), content, 0, crc32Of(content), (juce::uint32)content.getSize()};
}

// The content as a deflated stream whose end comes after `numBlocks` empty
// stored blocks (5 bytes each): a few bytes of content cost that much reading.
RawEntry afterEmptyBlocks(const juce::String& name, const juce::String& text, int numBlocks)
{
    auto entry = sound(name, text);
    juce::MemoryOutputStream data;

    for (int i = 0; i < numBlocks; ++i)
        data.write("\x00\x00\x00\xff\xff", 5);

    const auto length = (juce::uint16)entry.declaredSize;
    data.writeByte(1); // the last block, stored
    data.writeShort((short)length);
    data.writeShort((short)~length);
    data << text;
    entry.data = data.getMemoryBlock();
    return entry;
}

RawEntry sharing(const juce::String& name, int dataOf)
{
    RawEntry entry;
    entry.name = name.toStdString();
    entry.dataOf = dataOf;
    return entry;
}

// Counts the files made in a folder (not below it) while it lives.
class CreationCounter
{
public:
    explicit CreationCounter(const juce::File& folder)
        : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch(inotify_add_watch(descriptor, folder.getFullPathName().toRawUTF8(), IN_CREATE))
    {
    }

    ~CreationCounter() { ::close(descriptor); }

    bool isWatching() const { return descriptor >= 0 && watch >= 0; }

    // The files made so far; a queue that overflowed counts as a great many.
    int count()
    {
        alignas(inotify_event) char buffer[65536];

        for (;;)
        {
            const auto n = ::read(descriptor, buffer, sizeof(buffer));

            if (n <= 0)
                return created;

            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                created += (event->mask & IN_Q_OVERFLOW) != 0 ? 1000000 : 1;
                at += (ssize_t)(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int descriptor;
    int watch;
    int created = 0;
};

struct ZipCase
{
    const char* name;
    std::vector<Entry> entries;
    juce::StringArray written; // relative to the folder
    juce::StringArray skipped;
};

class SafeZipExtractorTest : public testing::Test
{
protected:
    SafeZipExtractorTest()
    {
        sandbox = TestEnvironment::getHome().getNonexistentChildFile("zip", "", false);
        scratch = sandbox.getChildFile("scratch");
        scratch.createDirectory();
    }

    ~SafeZipExtractorTest() override { sandbox.deleteRecursively(); }

    juce::File sandbox;
    juce::File scratch;
};

TEST_F(SafeZipExtractorTest, WritesTheEntriesInsideTheFolderAndLeavesOutTheOthers)
{
    const auto secret = scratch.getChildFile("secret.txt");
    secret.replaceWithText("secret");
    const auto outsideAbsolute = sandbox.getChildFile("absolute.txt");
    const auto big = juce::String::repeatedString("0123456789", 10000); // 100000 bytes

    const ZipCase cases[] = {
        {"good",
         {{"index.html", "<html>"}, {"img/logo.png", "png"}, {"empty/", ""}},
         {"index.html", "img/logo.png"},
         {}},
        {"climbs out", {{"../up.txt", "x"}, {"a/../../up2.txt", "x"}}, {}, {"../up.txt", "a/../../up2.txt"}},
        {"absolute",
         {{outsideAbsolute.getFullPathName(), "x"}, {"~/home.txt", "x"}},
         {},
         {outsideAbsolute.getFullPathName(), "~/home.txt"}},
        {"symbolic link", {{"link", "->" + secret.getFullPathName()}}, {}, {"link"}},
        {"good after bad",
         {{"../up.txt", "x"}, {"link", "->" + secret.getFullPathName()}, {"ok.txt", "fine"}},
         {"ok.txt"},
         {"../up.txt", "link"}},
        {"too big, then small", {{"big.bin", big}, {"small.txt", "small"}}, {"small.txt"}, {"big.bin"}},
        // Once the limit is spent, the rest is left out without being looked at.
        {"the limit spent exactly, then the rest",
         {{"half.bin", big.substring(0, 25000)},
          {"half2.bin", big.substring(0, 25000)},
          {"empty.txt", ""},
          {"dir/", ""}},
         {"half.bin", "half2.bin"},
         {"empty.txt", "dir/"}},
        {"backslashes", {{"dir\\file.txt", "x"}, {"..\\up.txt", "x"}}, {"dir/file.txt"}, {"..\\up.txt"}},
        // The file system takes no name over 255 bytes: only that entry is left out.
        {"a name the file system refuses",
         {{"index.html", "<html>"},
          {juce::String::repeatedString("n", 256) + ".html", "x"},
          {juce::String::repeatedString("f", 256) + "/a.html", "x"},
          {"z.html", "z"}},
         {"index.html", "z.html"},
         {juce::String::repeatedString("n", 256) + ".html",
          juce::String::repeatedString("f", 256) + "/a.html"}},
        {"a file where a folder must be", {{"a", "x"}, {"a/b.html", "x"}}, {"a"}, {"a/b.html"}},
        // The toolkit would read these as other names, and rewrite the whole
        // name for each empty or "." part: a long one would cost minutes.
        {"empty or \".\" parts",
         {{"a//b.html", "x"},
          {"./c.html", "x"},
          {"d/./e.html", "x"},
          {"f.html/.", "x"},
          {"g//", ""},
          {"a" + juce::String::repeatedString("/", 5000) + "b.html", "x"},
          {"h/", ""},
          {"i.html", "x"}},
         {"i.html"},
         {"a//b.html", "./c.html", "d/./e.html", "f.html/.", "g//",
          "a" + juce::String::repeatedString("/", 5000) + "b.html"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto folder = sandbox.getChildFile("out").getChildFile(c.name);
        SafeZipExtractor::LeftOut skipped;

        ASSERT_TRUE(SafeZipExtractor::extract(makeArchive(c.entries, scratch), folder, 50000, &skipped));
        EXPECT_EQ(skipped.names, c.skipped);

        for (const auto& path : c.written)
            EXPECT_TRUE(folder.getChildFile(path).existsAsFile()) << path;

        // Nothing else was made: no file outside, no link, no partial file.
        int numFiles = 0;
        for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
        {
            EXPECT_FALSE(item.getFile().isSymbolicLink());
            ++numFiles;
        }
        EXPECT_EQ(numFiles, c.written.size());
    }

    EXPECT_FALSE(sandbox.getChildFile("out/up.txt").exists());
    EXPECT_FALSE(sandbox.getChildFile("up.txt").exists());
    EXPECT_FALSE(outsideAbsolute.exists());
    EXPECT_FALSE(TestEnvironment::getHome().getChildFile("home.txt").exists());
    EXPECT_EQ(secret.loadFileAsString(), "secret");
}

// The log's list of entries left out shows a long name's start and no
// control character of a name.
TEST(SafeZipExtractorLeftOut, TheListShowsTheFirstEntriesAndCountsTheOthers)
{
    SafeZipExtractor::LeftOut leftOut;
    leftOut.names = {juce::String::repeatedString("/", 150), "a\nb\x7f", "c", "d"};
    leftOut.reasons = {"first", "second", "third", "fourth"};

    const auto replaced = juce::String::charToString(0xfffd);
    const auto firstTwo = "4 left out: \"" + juce::String::repeatedString("/", 100) +
                          "... (150 bytes)\" (first), \"a" + replaced + "b" + replaced + "\" (second)";

    EXPECT_EQ(leftOut.describe(2), firstTwo + ", and 2 more");
    EXPECT_EQ(leftOut.describe(4), firstTwo + ", \"c\" (third), \"d\" (fourth)");
}

TEST_F(SafeZipExtractorTest, DataThatIsNoArchiveUnpacksNothing)
{
    const auto folder = sandbox.getChildFile("none");
    const juce::String text("PK\x03\x04 but nothing after");
    const juce::MemoryBlock notZip(text.toRawUTF8(), text.getNumBytesAsUTF8());

    EXPECT_FALSE(SafeZipExtractor::extract(notZip, folder, 50000));
    EXPECT_FALSE(SafeZipExtractor::extract({}, folder, 50000));
    EXPECT_FALSE(folder.exists());
}
TEST_F(SafeZipExtractorTest, AnEntryThatCannotBeWrittenWholeFailsTheArchive)
{
    const auto big = juce::String::repeatedString("0123456789", 10000); // 100000 bytes
    const auto archive = makeArchive({{"index.html", "<html>"}, {"big.bin", big}}, scratch);
    const auto folder = sandbox.getChildFile("full");
    SafeZipExtractor::LeftOut skipped;

    {
        // As on a full disk: the archive's own limit would let it through.
        const FileSizeLimit fullDisk(50000);
        EXPECT_FALSE(SafeZipExtractor::extract(archive, folder, 1000000, &skipped));
    }

    EXPECT_EQ(skipped.names, juce::StringArray("big.bin"));
    EXPECT_FALSE(folder.getChildFile("big.bin").exists());
}

// An archive of many entries over one big stream must cost no more than its
// limit allows: an entry that declares more than is left is not inflated and
// no file is made for it, an entry is not read beyond what it declares, and
// once the limit is spent the rest is passed over at once.
TEST_F(SafeZipExtractorTest, ManyEntriesOverOneBigStreamCostNoMoreThanTheLimit)
{
    struct Case
    {
        const char* label;
        juce::uint32 declaredBytes;
        int maxFilesMade;
    };
    constexpr int numEntries = 1000;
    constexpr juce::int64 limit = 256 * 1024;
    constexpr size_t streamBytes = 2 * 1024 * 1024;

    const Case cases[] = {
        {"each declares the whole stream, more than the limit", (juce::uint32)streamBytes, 0},
        // Each of these is read up to 1000 bytes and found longer: the limit
        // is spent after about 260 of them.
        {"each declares less than the stream holds", 1000, (int)(limit / 1000) + 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto archive = makeEntriesOverOneStream(numEntries, streamBytes, c.declaredBytes);
        const auto folder = sandbox.getChildFile("many").getChildFile(juce::String(c.declaredBytes));
        ASSERT_TRUE(folder.createDirectory());
        CreationCounter made(folder);
        ASSERT_TRUE(made.isWatching());
        SafeZipExtractor::LeftOut skipped;

        EXPECT_TRUE(SafeZipExtractor::extract(archive, folder, limit, &skipped));

        EXPECT_EQ(skipped.names.size(), numEntries);
        EXPECT_LE(made.count(), c.maxFilesMade);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }
}

// The work of unpacking is bounded by the archive's size: no byte of the
// archive is inflated for two entries, and an entry whose compressed data is
// far larger than its content needs is not inflated at all. Each entry here
// would otherwise read the whole stream, so that a 16 MB archive costs
// minutes; no file is made for such an entry.
TEST_F(SafeZipExtractorTest, NoEntryReadsDataOfAnotherOrFarMoreThanItsContentNeeds)
{
    struct Case
    {
        const char* label;
        RawEntry first;
        juce::StringArray written;
    };
    constexpr int numEntries = SafeZipExtractor::maxEntries;

    const Case cases[] = {
        {"all share a sound entry's data", sound("index.html", "<html>"), {"index.html"}},
        {"all share one byte behind 20,000 empty blocks", afterEmptyBlocks("0", "x", 20000), {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<RawEntry> entries{c.first};
        juce::StringArray expectedSkipped;

        for (int i = 1; i < numEntries; ++i)
        {
            entries.push_back(sharing("e" + juce::String(i), 0));
            expectedSkipped.add("e" + juce::String(i));
        }

        if (c.written.isEmpty())
            expectedSkipped.insert(0, juce::String(c.first.name));

        const auto folder = sandbox.getChildFile("shared").getChildFile(c.label);
        ASSERT_TRUE(folder.createDirectory());
        CreationCounter made(folder);
        ASSERT_TRUE(made.isWatching());
        SafeZipExtractor::LeftOut skipped;

        EXPECT_TRUE(
            SafeZipExtractor::extract(HandMadeArchive::write(entries), folder, 64 * 1024 * 1024, &skipped));

        EXPECT_EQ(skipped.names, expectedSkipped);
        EXPECT_EQ(made.count(), c.written.size());
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), c.written.size());
    }
}

// An entry that is not whole, or not what its entry says, is left out and
// named, and the others are unpacked.
TEST_F(SafeZipExtractorTest, DamagedEntriesAreLeftOutAndNamed)
{
    const auto text = juce::String::repeatedString("0123456789", 100);

    auto cutShort = sound("short.html", text);
    cutShort.data = HandMadeArchive::deflated(bytesOf(text.substring(0, 500)));
    auto otherChecksum = sound("checksum.html", text);
    otherChecksum.crc ^= 1;
    auto storedOtherChecksum = stored("stored-checksum.html", text);
    storedOtherChecksum.crc ^= 0x80000000;
    auto noLocalHeader = sound("header.html", text);
    noLocalHeader.localHeader = false;
    auto longer = sound("longer.html", text);
    longer.declaredSize -= 1;
    auto unknownMethod = stored("method.html", text);
    unknownMethod.method = 12;

    const std::vector<RawEntry> entries{sound("index.html", "<html>"),
                                        cutShort,
                                        otherChecksum,
                                        storedOtherChecksum,
                                        noLocalHeader,
                                        longer,
                                        unknownMethod,
                                        afterEmptyBlocks("blocks.html", "x", 1000),
                                        stored("stored.html", text),
                                        afterEmptyBlocks("few-blocks.html", "x", 10)};
    const auto folder = sandbox.getChildFile("damaged");
    SafeZipExtractor::LeftOut skipped;

    EXPECT_TRUE(SafeZipExtractor::extract(HandMadeArchive::write(entries), folder, 1000000, &skipped));

    EXPECT_EQ(skipped.names, juce::StringArray({"short.html", "checksum.html", "stored-checksum.html",
                                                "header.html", "longer.html", "method.html", "blocks.html"}));
    juce::StringArray found;
    for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
        found.add(item.getFile().getFileName());
    found.sort(false);
    EXPECT_EQ(found, juce::StringArray({"few-blocks.html", "index.html", "stored.html"}));
    EXPECT_EQ(folder.getChildFile("stored.html").loadFileAsString(), text);
    EXPECT_EQ(folder.getChildFile("few-blocks.html").loadFileAsString(), "x");
}

// The disk an archive takes, its folders included, stays within the limit:
// each folder made costs a disk block, and a name nested deeper than a web
// page needs is left out.
TEST_F(SafeZipExtractorTest, FoldersCountAgainstTheLimitAndDeepNamesAreLeftOut)
{
    struct Case
    {
        const char* label;
        std::vector<Entry> entries;
        juce::int64 limit;
        int numFolders;
        juce::StringArray skipped;
    };

    std::vector<Entry> folderEntries, fileEntries;
    for (int i = 1; i <= 13; ++i)
    {
        folderEntries.push_back({"e" + juce::String(i) + "/", ""});
        fileEntries.push_back({"f" + juce::String(i) + "/a", "x"});
    }

    const auto levels = [](int n) { return juce::String::repeatedString("d/", n - 1) + "x.html"; };

    // 12 folders of 4096 bytes, and a byte in each file, fit in 50000.
    const Case cases[] = {
        {"folder entries", folderEntries, 50000, 12, {"e13/"}},
        {"folders made for files", fileEntries, 50000, 12, {"f13/a"}},
        {"folders of one file beyond the limit", {{"a/b/c/d/x", "x"}}, 4 * 4096, 0, {"a/b/c/d/x"}},
        {"32 levels, then 33", {{levels(32), "x"}, {levels(33), "x"}}, 1000000, 31, {levels(33)}},
        {"far deeper",
         {{"0/" + levels(300), "x"}, {"1/" + levels(300), "x"}},
         100000000,
         0,
         {"0/" + levels(300), "1/" + levels(300)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto folder = sandbox.getChildFile("folders").getChildFile(c.label);
        SafeZipExtractor::LeftOut skipped;

        EXPECT_TRUE(SafeZipExtractor::extract(makeArchive(c.entries, scratch), folder, c.limit, &skipped));

        EXPECT_EQ(skipped.names, c.skipped);
        int numFolders = 0;
        for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findDirectories))
            numFolders += item.isDirectory() ? 1 : 0;
        EXPECT_EQ(numFolders, c.numFolders);
    }
}

// The sizes an entry declares bound what it may cost: one that declares more
// than is left of the limit is left out even when it would fit.
TEST_F(SafeZipExtractorTest, AnEntryDeclaringMoreThanIsLeftIsLeftOut)
{
    const auto folder = sandbox.getChildFile("declared");
    SafeZipExtractor::LeftOut skipped;

    // One entry of 10 bytes that declares 1 MB, with a limit of 50000.
    EXPECT_TRUE(
        SafeZipExtractor::extract(makeEntriesOverOneStream(1, 10, 1024 * 1024), folder, 50000, &skipped));

    EXPECT_EQ(skipped.names, juce::StringArray("0"));
    EXPECT_FALSE(folder.getChildFile("0").exists());
}

TEST_F(SafeZipExtractorTest, AnArchiveOfMoreEntriesThanTheLimitIsNotUnpacked)
{
    const struct
    {
        int numEntries;
        bool unpacked;
    } cases[] = {
        {SafeZipExtractor::maxEntries, true},
        {SafeZipExtractor::maxEntries + 1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.numEntries);
        // Folders: each costs as much as a file in the count, and little time;
        // the limit holds a disk block for each.
        std::vector<Entry> entries;
        for (int i = 0; i < c.numEntries; ++i)
            entries.push_back({"d" + juce::String(i) + "/", ""});

        const auto folder = sandbox.getChildFile("count").getChildFile(juce::String(c.numEntries));
        SafeZipExtractor::LeftOut skipped;

        EXPECT_EQ(
            SafeZipExtractor::extract(makeArchive(entries, scratch), folder, 64 * 1024 * 1024, &skipped),
            c.unpacked);

        EXPECT_TRUE(skipped.names.isEmpty());
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findDirectories), c.unpacked ? c.numEntries : 0);
    }
}

// A stop request ends the unpacking between entries and inside a long one.
TEST_F(SafeZipExtractorTest, AStopRequestEndsTheUnpacking)
{
    const auto large = juce::String::repeatedString("0123456789", 400000); // 4 MB: many chunks
    const auto archive =
        makeArchive({{"first.txt", "first"}, {"large.bin", large}, {"last.txt", "last"}}, scratch);

    const struct
    {
        const char* label;
        std::function<bool(const juce::File&)> stopWhen;
        juce::StringArray written;
    } cases[] = {
        {"before any entry", [](const juce::File&) { return true; }, {}},
        {"once the first entry is in place",
         [](const juce::File& folder) { return folder.getChildFile("first.txt").getSize() > 0; },
         {"first.txt"}},
        {"inside the large entry",
         [](const juce::File& folder) { return folder.getChildFile("large.bin").getSize() > 0; },
         {"first.txt"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto folder = sandbox.getChildFile("stop").getChildFile(c.label);

        EXPECT_FALSE(SafeZipExtractor::extract(archive, folder, 100000000, nullptr,
                                               [&] { return c.stopWhen(folder); }));

        // Nothing is left half written, and nothing after the stop is made.
        juce::StringArray found;
        for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
            found.add(item.getFile().getRelativePathFrom(folder));
        EXPECT_EQ(found, c.written);
    }
}
} // namespace
