/*
 * Tests the engine's backup, restore and removal of a downloaded chapter in CoreFixture's sandbox
 * folders. Each test places a chapter's movie and info file under a user folder, installs a
 * catalog naming it, and checks the files and the messages the recorder caught. A backup copies
 * the movie and info file into a folder, and a restore copies them back, after which the chapter's
 * state comes from the restored info file. A removal deletes the chapter folder but keeps the
 * markers and favourite in memory. listing and bytesOf let whole folders and files be compared
 * exactly.
 */
#include "support/CoreFixture.h"

#include <functional>

namespace
{
using CoreBackup = CoreFixture;

// An info file with a timestamp, the not-yet-seen and favourite flags and one marker; tests check
// that these come back after a restore.
const juce::String infoText = "<local timestamp=\"1334440800000\" yetToBeSeen=\"1\" favorite=\"1\">"
                              "<marker type=\"normal\" text=\"intro\" time=\"12.5\"/></local>";

// Gives an empty block when the file cannot be read.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// Every file below the folder, hidden ones too, by path relative to it.
juce::StringArray listing(const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        names.add(f.getRelativePathFrom(folder));

    // Sorted, so comparisons do not depend on the order in which the file system lists entries.
    names.sort(false);
    return names;
}

TEST_F(CoreBackup, BackupAndRestoreGiveBackTheSameBytes)
{
    const auto movie = makeBytes(200000, 7);
    putChapter("u1", "m1", movie, infoText);
    install("u1", {{{"m1", "m2"}}});
    // A backup folder several levels deep that does not exist yet; backupMovieFile creates it.
    const auto backups = sandbox.getChildFile("backups/nested/deeper");
    const auto info = bytesOf(users.getChildFile("u1/m1/m1.xml"));

    // Twice into the same folder: the second replaces the first.
    EXPECT_TRUE(core.backupMovieFile("m1", backups));
    EXPECT_TRUE(core.backupMovieFile("m1", backups));
    EXPECT_EQ(listing(backups).joinIntoString(","), "m1.bin,m1.xml");
    EXPECT_TRUE(bytesOf(backups.getChildFile("m1.bin")) == movie);
    EXPECT_TRUE(bytesOf(backups.getChildFile("m1.xml")) == info);
    // A backup sends no message.
    EXPECT_TRUE(recorder.take().isEmpty());

    // Removed without notify, so the recorder holds only what the restore sends.
    EXPECT_TRUE(core.removeMovie("m1", false));
    EXPECT_FALSE(users.getChildFile("u1/m1").exists());

    EXPECT_TRUE(core.restoreMovieFile("m1", backups, true));
    // A notified restore sends one fr message carrying the movie id.
    EXPECT_EQ(recorder.take().joinIntoString("|"), "fr;m1");
    EXPECT_EQ(listing(users.getChildFile("u1/m1")).joinIntoString(","), "m1.bin,m1.xml");
    EXPECT_TRUE(bytesOf(users.getChildFile("u1/m1/m1.bin")) == movie);
    EXPECT_TRUE(bytesOf(users.getChildFile("u1/m1/m1.xml")) == info);

    // The state comes from the restored info file.
    EXPECT_TRUE(core.isMovieFileAvailable("m1"));
    EXPECT_TRUE(core.isYetToBeSeen(0, 0, 0));
    EXPECT_EQ(core.getMarkerText("m1", 0), "intro");
}

TEST_F(CoreBackup, BackupCopiesWhatThereIs)
{
    putChapter("u1", "m1", makeBytes(100, 1), infoText);
    users.getChildFile("u1/m1/m1.bin").deleteFile(); // an info file but no movie
    install("u1", {{{"m1", "m2"}}});
    const auto backups = sandbox.getChildFile("backups");

    // The missing movie makes the backup fail, yet the info file is still copied.
    EXPECT_FALSE(core.backupMovieFile("m1", backups));
    EXPECT_EQ(listing(backups).joinIntoString(","), "m1.xml");

    // A chapter without info file is backed up by its movie alone.
    putChapter("u1", "m2", makeBytes(100, 2), "");
    EXPECT_TRUE(core.backupMovieFile("m2", backups));
    // A second backup into the same folder keeps the files already there.
    EXPECT_EQ(listing(backups).joinIntoString(","), "m1.xml,m2.bin");
}

TEST_F(CoreBackup, RestoreSendsOnlyWhenEverythingWasCopied)
{
    struct Case
    {
        const char* name;
        bool movieInBackup;
        bool infoInBackup;
        bool notify;
        bool result;
        juce::String messages;
        bool available;
        bool favorite; // from the restored info file, or kept in memory
    };
    // Without an info file in the backup, the favourite stays as held in memory, false here
    // because the users folder starts empty; an info file alone counts as a failure and sends
    // nothing.
    const Case cases[] = {
        {"movie and info", true, true, true, true, "fr;m1", true, true},
        {"quiet", true, true, false, true, "", true, true},
        {"movie alone keeps the state", true, false, true, true, "fr;m1", true, false},
        {"info alone", false, true, true, false, "", false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty users folder, a fresh catalog and an empty backup folder.
        users.deleteRecursively();
        users.createDirectory();
        install("u1", {{{"m1"}}});
        const auto backups = sandbox.getChildFile("backups");
        backups.deleteRecursively();
        backups.createDirectory();

        if (c.movieInBackup)
            backups.getChildFile("m1.bin").replaceWithData(makeBytes(10, 3).getData(), 10);

        if (c.infoInBackup)
            backups.getChildFile("m1.xml").replaceWithText(infoText);

        // Drops the messages sent while installing the catalog.
        recorder.take();
        EXPECT_EQ(core.restoreMovieFile("m1", backups, c.notify), c.result);
        EXPECT_EQ(recorder.take().joinIntoString("|"), c.messages);
        EXPECT_EQ(core.isMovieFileAvailable("m1"), c.available);
        EXPECT_EQ(core.isFavorite("m1"), c.favorite);
    }
}

// The backup's files are folders here, so neither copy can work: the movie
// and info file in place must come through untouched.
TEST_F(CoreBackup, FailedRestoreKeepsTheFilesInPlace)
{
    const auto movie = makeBytes(50000, 9);
    putChapter("u1", "m1", movie, infoText);
    install("u1", {{{"m1"}}});
    const auto backups = sandbox.getChildFile("backups");
    backups.getChildFile("m1.bin/inside").create();
    backups.getChildFile("m1.xml/inside").create();
    // Every path under users before the failed restore, compared again afterwards.
    const auto before = listing(users);

    EXPECT_FALSE(core.restoreMovieFile("m1", backups, true));
    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_EQ(listing(users), before);
    EXPECT_TRUE(bytesOf(users.getChildFile("u1/m1/m1.bin")) == movie);
    EXPECT_EQ(users.getChildFile("u1/m1/m1.xml").loadFileAsString(), infoText);
    EXPECT_TRUE(core.isMovieFileAvailable("m1"));
    EXPECT_TRUE(core.isFavorite("m1"));

    // A backup without the movie file fails the same way.
    backups.deleteRecursively();
    backups.createDirectory();
    EXPECT_FALSE(core.restoreMovieFile("m1", backups, true));
    EXPECT_TRUE(bytesOf(users.getChildFile("u1/m1/m1.bin")) == movie);
}

TEST_F(CoreBackup, RemovalDeletesTheChapterFolderAndKeepsTheStateInMemory)
{
    struct Case
    {
        const char* name;
        juce::String userId;
        juce::String id;
        bool notify;
        bool result;
        juce::String messages;
        bool m1FolderLeft;
    };
    // m2 is in the catalog but has no folder, m3 has a folder but is not in the catalog, and an
    // empty user id installs an anonymous catalog that leaves u1's folder alone.
    const Case cases[] = {
        {"downloaded", "u1", "m1", true, true, "ca;m1", false},
        {"downloaded, quiet", "u1", "m1", false, true, "", false},
        {"not on this computer", "u1", "m2", true, true, "ca;m2", true},
        {"not in the catalog", "u1", "m3", true, false, "", true},
        {"anonymous", "", "m1", true, true, "ca;m1", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        users.deleteRecursively();
        users.createDirectory();
        putChapter("u1", "m1", makeBytes(100, 1), infoText);
        putChapter("u1", "m3", makeBytes(100, 3), infoText);
        install(c.userId, {{{"m1", "m2"}}});
        // Read before the removal, so the check below can show that they are unchanged after it.
        const auto markers = core.getNumMarkers(c.id);
        const auto favorite = core.isFavorite(c.id);
        recorder.take();

        EXPECT_EQ(core.removeMovie(c.id, c.notify), c.result);

        // The cleared not-yet-seen flag sends no "cs".
        EXPECT_EQ(recorder.take().joinIntoString("|"), c.messages);
        EXPECT_EQ(users.getChildFile("u1/m1").exists(), c.m1FolderLeft);
        // m3 is not in the catalog, and its files are never touched.
        EXPECT_TRUE(users.getChildFile("u1/m3/m3.bin").exists());
        EXPECT_FALSE(core.isMovieFileAvailable(c.id));

        if (c.id == "m1")
        {
            EXPECT_FALSE(core.isYetToBeSeen(0, 0, 0));
        }

        // Markers and favourite stay in memory until the next rebuild.
        EXPECT_EQ(core.getNumMarkers(c.id), markers);
        EXPECT_EQ(core.isFavorite(c.id), favorite);
    }
}
} // namespace
