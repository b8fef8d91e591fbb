// Temporary files that a killed process left behind: each writing path
// removes those of its own files when it next runs, recognises them by name,
// and leaves everything else in the folder and every file still in use.
#include "engine/CatalogRetrieval.h"
#include "engine/LeftoverFiles.h"
#include "engine/SafeFileCopy.h"
#include "support/ServerCoreFixture.h"
#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace
{
const juce::String A = "astro-1-1-en";

TEST(LeftoverFiles, AreRecognisedByTheTargetsNameAlone)
{
    const auto folder = TestEnvironment::getHome().getChildFile("leftovers");
    const auto target = folder.getChildFile(A + ".bin");

    const struct
    {
        const char* name;
        bool isLeftover;
    } cases[] = {
        {".astro-1-1-en_temp1a2b3c4d.bin", true}, // hidden, as this program writes them
        {"astro-1-1-en_tempffffffff.bin", true},  // as the toolkit's own saves write them
        {".astro-1-1-en_temp1a_2.bin", true},     // the toolkit's second try at a free name
        {"astro-1-1-en.bin", false},              // the target itself
        {".astro-1-1-en_temp.bin", false},        // no number
        {".astro-1-1-en_tempxyz.bin", false},     // not hexadecimal
        {".astro-1-1-en_temp1a.xml", false},      // another target's extension
        {".astro-1-1-en2_temp1a.bin", false},     // another chapter's
        {"my astro-1-1-en_temp1a.bin", false},    // a user's file
        {".astro-1-1-en_temp1a.bin.part", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeftoverFiles::isTemporaryOf(folder.getChildFile(c.name), target), c.isLeftover);
        // The way back, from a leftover to the file it belonged to.
        if (c.isLeftover)
        {
            EXPECT_EQ(LeftoverFiles::getTargetOf(folder.getChildFile(c.name)), target);
        }
    }

    EXPECT_EQ(LeftoverFiles::getTargetOf(target), juce::File());
    EXPECT_EQ(LeftoverFiles::getTargetOf(folder.getChildFile(".astro-1-1-en_tempxyz.bin")), juce::File());

    EXPECT_FALSE(LeftoverFiles::isTemporaryOf(folder.getChildFile("sub/.astro-1-1-en_temp1a.bin"), target));
    EXPECT_TRUE(LeftoverFiles::isTemporaryOf(LeftoverFiles::makeTemporaryFor(target), target));

    // Only those not in use go.
    folder.deleteRecursively();
    folder.createDirectory();

    for (const auto& c : cases)
        folder.getChildFile(c.name).replaceWithText("x");

    const LeftoverFiles::InUse inUse(folder.getChildFile(".astro-1-1-en_temp1a_2.bin"));
    EXPECT_EQ(LeftoverFiles::removeFor(target), 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile(c.name);
        EXPECT_EQ(file.existsAsFile(), !c.isLeftover || file == inUse.getFile());
    }

    folder.deleteRecursively();
}

// Names are matched literally, and names that are not text at all (a user's
// folder may hold them) are passed over.
TEST(LeftoverFiles, PatternCharactersAndBrokenNamesInTheFolderChangeNothing)
{
    const auto folder = TestEnvironment::getHome().getChildFile("odd names");
    folder.deleteRecursively();
    folder.createDirectory();

    const auto target = folder.getChildFile("a[1]*.bin");
    const auto leftover = folder.getChildFile(".a[1]*_temp1f.bin");
    const auto lookalike = folder.getChildFile(".a1x_temp1f.bin");
    leftover.replaceWithText("x");
    lookalike.replaceWithText("x");

    const std::string broken = folder.getFullPathName().toStdString() + "/.\xff\xfe_temp1f.bin";
    const auto fd = ::open(broken.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    EXPECT_EQ(LeftoverFiles::removeFor(target), 1);
    EXPECT_FALSE(leftover.exists());
    EXPECT_TRUE(lookalike.existsAsFile());
    EXPECT_EQ(LeftoverFiles::removeAllIn(folder, ".bin"), 1);
    EXPECT_FALSE(lookalike.exists());
    EXPECT_EQ(::access(broken.c_str(), F_OK), 0);

    ::unlink(broken.c_str());
    folder.deleteRecursively();
}

class LeftoverCleanup : public ServerCoreFixture
{
protected:
    juce::File dataFolder() const { return site.shared->getApplicationDataDirectory(); }
    juce::File chapterFolder() const { return movieFile(A).getParentDirectory(); }

    // Plants two leftovers of the target and, beside them, files that are not
    // leftovers: a user's, and one of another target.
    void plant(const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        const auto stem = target.getFileNameWithoutExtension();
        const auto extension = target.getFileExtension();
        folder.createDirectory();

        for (const auto& name : {"." + stem + "_temp7f3a9c01" + extension, stem + "_tempbeef" + extension})
        {
            folder.getChildFile(name).replaceWithText("cut short");
            planted.add(folder.getChildFile(name));
        }

        for (const auto& name :
             {juce::String("notes_temp1.txt"), "other_temp1a" + extension, stem + " copy" + extension})
        {
            folder.getChildFile(name).replaceWithText("keep me");
            kept.add(folder.getChildFile(name));
        }
    }

    bool waitForExtras()
    {
        return waitFor(
            [&]
            {
                return core.getCourseCoverFile("photo").existsAsFile() &&
                       core.getCourseCreditsFile("photo").existsAsFile() &&
                       core.getCoursePartnersContentDirectory("bread").isDirectory();
            });
    }

    juce::Array<juce::File> planted;
    juce::Array<juce::File> kept;
};

// Each path runs once after its leftovers were planted.
TEST_F(LeftoverCleanup, EachWritingPathRemovesOnlyTheLeftoversOfItsOwnFiles)
{
    const auto backups = sandbox.getChildFile("my backups");

    struct Case
    {
        const char* name;
        std::function<void()> prepare; // plants the leftovers
        std::function<bool()> run;     // the writing path
    };

    const Case cases[] = {
        {"download of the chapter", [&] { plant(movieFile(A)); },
         [&]
         {
             return core.appendDownload("astro", A, "a", false) &&
                    waitFor([&] { return core.getDownloadStatus(0) == Core::completed; });
         }},
        {"installation of a catalog",
         [&]
         {
             plant(movieFile(A));
             plant(movieFile(A).withFileExtension("xml"));
         },
         [&]
         {
             core.setCatalog(fetchCatalog().release(), false);
             return true;
         }},
        {"online catalog copy", [&] { plant(CatalogRetrieval::_getCatalogFile(false, "1001", 1)); },
         [&] { return fetchCatalog() != nullptr; }},
        {"offline catalog copy", [&] { plant(CatalogRetrieval::_getCatalogFile(false, "1001", 1)); },
         [&]
         {
             std::unique_ptr<const Catalog> catalog;
             return CatalogRetrieval::_retrieveCatalog(false, 1, "1001", {}, {}, false, nullptr, catalog) ==
                    catalogRetrieved;
         }},
        {"backup",
         [&]
         {
             plant(backups.getChildFile(A + ".bin"));
             plant(backups.getChildFile(A + ".xml"));
         },
         [&] { return core.backupMovieFile(A, backups); }},
        {"restore",
         [&]
         {
             plant(movieFile(A));
             plant(movieFile(A).withFileExtension("xml"));
         },
         [&] { return core.restoreMovieFile(A, backups, false); }},
        {"course extras",
         [&]
         {
             // The photo cover in place must stay; the astro partners page is
             // handled before bread's, whose return tells that all were.
             kept.add(core.getCourseCoverFile("photo"));
             const auto cover = kept.getFirst();
             planted.add(cover.getSiblingFile("." + cover.getFileNameWithoutExtension() + "_temp7f3a.oxi"));
             planted.add(cover.getSiblingFile(".0123456789abcdef0123456789abcdef_tempbeef.oxi"));

             for (const auto& file : planted)
                 file.replaceWithText("cut short");

             const auto staging =
                 core.getCoursePartnersDirectory("astro").getChildFile(".0123456789abcdef.unpacking");
             staging.getChildFile("index.html").create();
             planted.add(staging);

             core.getCoursePartnersContentDirectory("bread").deleteRecursively();
         },
         [&]
         {
             // A pass that an earlier installation queued may still bring
             // bread's page back before this one reaches the photo cover:
             // the leftovers' end is waited for too.
             core.setCatalog(fetchCatalog().release(), false);
             return waitForExtras() && waitFor(
                                           [&]
                                           {
                                               for (const auto& file : planted)
                                                   if (file.exists())
                                                       return false;
                                               return true;
                                           });
         }},
    };

    // The extras in place; the first case downloads the chapter that the
    // backup and the restore work on.
    installServerCatalog();
    ASSERT_TRUE(waitForExtras());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        planted.clear();
        kept.clear();
        c.prepare();

        for (const auto& file : planted)
            ASSERT_TRUE(file.exists());

        EXPECT_TRUE(c.run());

        for (const auto& file : planted)
            EXPECT_FALSE(file.exists()) << file.getFullPathName();

        for (const auto& file : kept)
            EXPECT_TRUE(file.existsAsFile()) << file.getFullPathName();

        core.removeCompletedDownloads(false);
    }
}

// A transfer of this process is no leftover: a new catalog, a restore or a
// copy to the same target leave its file alone.
TEST_F(LeftoverCleanup, AFileInUseIsNeverTakenForALeftover)
{
    installServerCatalog();
    site.server.addFault(R"({"route":"movie","kind":"stall","after_bytes":40000,"seconds":60})");
    ASSERT_TRUE(core.appendDownload("astro", A, "a", false));
    ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; }));

    const auto inFlight = [&]
    {
        int n = 0;
        for (const auto& file : chapterFolder().findChildFiles(juce::File::findFiles, false, "*"))
            n += LeftoverFiles::isTemporaryOf(file, movieFile(A)) ? 1 : 0;
        return n;
    };

    ASSERT_EQ(inFlight(), 1);
    core.setCatalog(fetchCatalog().release(), false);
    EXPECT_FALSE(core.restoreMovieFile(A, sandbox.getChildFile("no backups"), false));
    juce::MemoryInputStream text("whole", 5, false);
    EXPECT_TRUE(SafeFileCopy::copy(text, chapterFolder().getChildFile("other.bin")));
    EXPECT_EQ(inFlight(), 1);

    // The transfer goes on to the end once the server answers again.
    site.server.post("_control/faults/clear", "{}");
    EXPECT_TRUE(waitFor([&] { return core.getDownloadStatus(0) == Core::completed; }));
    EXPECT_EQ(inFlight(), 0);
}
} // namespace
