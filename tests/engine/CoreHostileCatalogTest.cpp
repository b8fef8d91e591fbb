// A catalog whose ids would step out of the users folder if they became paths
// as they stand: nothing outside the users folder may change.
#include "engine/SafePath.h"
#include "support/CoreFixture.h"
#include "support/TestEnvironment.h"

namespace
{
using CoreHostileCatalog = CoreFixture;

// Every file and folder below the root, by path relative to it, leaving out
// the subtrees given.
juce::StringArray listing(const juce::File& root, const juce::Array<juce::File>& leftOut)
{
    juce::StringArray names;

    for (const auto& f : root.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
    {
        bool skip = false;

        for (const auto& l : leftOut)
            skip = skip || f == l || f.isAChildOf(l);

        if (!skip)
            names.add(f.getRelativePathFrom(root) + ":" + juce::String(f.getSize()));
    }

    names.sort(false);
    return names;
}

TEST_F(CoreHostileCatalog, HostileIdsChangeNothingOutsideTheUsersFolder)
{
    const juce::StringArray userIds{".", "..", "~", "~root", "a/b", "", "@", "users"};
    const juce::StringArray movieIds{".", "..", "~",       "~root", "a/b",   "ab",      "a:b",
                                     "/", "::", ".hidden", "users", "other", "sandbox", "run"};

    const auto restoreFrom = sandbox.getChildFile("restore-from");
    const auto backupTo = sandbox.getChildFile("backup-to");
    restoreFrom.createDirectory();

    for (const auto& id : movieIds)
        for (const auto* extension : {".bin", ".xml"})
            restoreFrom.getChildFile(juce::File::createLegalFileName(id) + extension).replaceWithText("x");

    sandbox.getChildFile("outside.txt").replaceWithText("sentinel");
    users.getChildFile("sentinel.txt").replaceWithText("sentinel");
    users.getChildFile("other/keep.txt").create();
    users.getChildFile("other/keep.txt").replaceWithText("another user's file");

    // "~root" would lead to that user's home folder, which other programs
    // use too: look there only for names these ids could make.
    const auto rootHome = juce::File("~root");
    auto namesInRootHome = [&]
    {
        juce::StringArray found;

        for (const auto& id : movieIds)
            for (const auto* extension : {"", ".bin", ".xml"})
                if (rootHome.getChildFile(juce::File::createLegalFileName(id) + extension).exists())
                    found.add(juce::File::createLegalFileName(id) + extension);

        return found;
    };

    const auto home = TestEnvironment::getHome();
    const auto homeBefore = listing(home, {sandbox});
    const auto sandboxBefore = listing(sandbox, {users, backupTo});
    const auto rootHomeBefore = namesInRootHome();

    for (const auto& userId : userIds)
    {
        SCOPED_TRACE("user id \"" + userId.toStdString() + "\"");
        install(userId, {{movieIds}});

        for (const auto& id : movieIds)
        {
            SCOPED_TRACE("movie id \"" + id.toStdString() + "\"");
            core.setFavorite(id, true, true);
            core.setYetToBeSeen(id, true, true);
            core.addMarker(id, MovieMarker::normal, "m", 1.0, true);

            // An ordinary id in an ordinary user's folder is stored.
            const auto stored = SafePath::getName(userId).isNotEmpty() && SafePath::getName(id).isNotEmpty();
            EXPECT_EQ(core.getMovieDirectory(id).isDirectory(), stored);

            core.backupMovieFile(id, backupTo);
            core.restoreMovieFile(id, restoreFrom, true);
            core.removeMovie(id, true);
        }

        recorder.take();
    }

    EXPECT_EQ(listing(home, {sandbox}), homeBefore);
    EXPECT_EQ(listing(sandbox, {users, backupTo}), sandboxBefore);

    EXPECT_EQ(namesInRootHome(), rootHomeBefore);

    EXPECT_EQ(users.getChildFile("sentinel.txt").loadFileAsString(), "sentinel");
    EXPECT_EQ(users.getChildFile("other/keep.txt").loadFileAsString(), "another user's file");

    // What is left in the users folder lies in the folders of ordinary ids.
    for (const auto& f : users.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
    {
        const auto path = juce::StringArray::fromTokens(f.getRelativePathFrom(users), "/", "");
        const auto known = path[0] == "sentinel.txt" || path[0] == "other" ||
                           ((path[0] == "ab" || path[0] == "users") && path.size() <= 3);
        EXPECT_TRUE(known) << f.getFullPathName();

        for (const auto& part : path)
            EXPECT_FALSE(part == "." || part == ".." || part.startsWithChar('~')) << f.getFullPathName();
    }

    // The backups hold flat copies under ordinary names only.
    for (const auto& f : backupTo.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
    {
        EXPECT_TRUE(f.existsAsFile() && f.getParentDirectory() == backupTo) << f.getFullPathName();
        EXPECT_FALSE(f.getFileName().startsWithChar('~'));
    }
}
} // namespace
