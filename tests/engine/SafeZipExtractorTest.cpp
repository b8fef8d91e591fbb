#include "engine/SafeZipExtractor.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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
        {"backslashes", {{"dir\\file.txt", "x"}, {"..\\up.txt", "x"}}, {"dir/file.txt"}, {"..\\up.txt"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto folder = sandbox.getChildFile("out").getChildFile(c.name);
        juce::StringArray skipped;

        ASSERT_TRUE(SafeZipExtractor::extract(makeArchive(c.entries, scratch), folder, 50000, &skipped));
        EXPECT_EQ(skipped, c.skipped);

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
    juce::StringArray skipped;

    {
        // As on a full disk: the archive's own limit would let it through.
        const FileSizeLimit fullDisk(50000);
        EXPECT_FALSE(SafeZipExtractor::extract(archive, folder, 1000000, &skipped));
    }

    EXPECT_EQ(skipped, juce::StringArray("big.bin"));
    EXPECT_FALSE(folder.getChildFile("big.bin").exists());
}
} // namespace
