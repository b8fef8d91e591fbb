/*
 * Tests for installing a catalog, rebuilding a user's state from the users folder, and the
 * engine's catalog queries. Each test installs a catalog through the fixture's install() or
 * Core::setCatalog, then checks the getters, the messages the recorder collected and the files
 * left under the users folder. recorder.take() is called before the step under test, so only that
 * step's messages are counted. Messages appear as short codes: "cc" after a catalog install, "cu"
 * after a users-folder change, and "cf;<id>" after a favorite change.
 */
#include "support/CoreFixture.h"

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <tuple>

namespace
{
using CoreInstall = CoreFixture;

using CatalogFixtures::CourseLessons;

// Course 0 has lessons {m1, m2} and {m3}; course 1 has {m4}, an empty lesson and {m1, m5}. So m1
// is listed twice, at (0,0,0) and (1,2,0), and lesson (1,1) has no chapters for the aggregate
// checks.
const std::vector<CourseLessons> twoCourses = {
    {{"m1", "m2"}, {"m3"}},
    {{"m4"}, {}, {"m1", "m5"}},
};

// Counts exact matches only; for example, {"cc", "cu", "cc"} with "cc" gives 2.
int count(const juce::StringArray& messages, const juce::String& message)
{
    int n = 0;

    for (const auto& m : messages)
        n += m == message ? 1 : 0;

    return n;
}

TEST_F(CoreInstall, SetCatalogInstallsOnlyANewCatalogAndMakesTheUserFolder)
{
    // A userId of "-" passes a null catalog; catalogMessages is both the total number of messages
    // and the number of "cc" messages expected.
    struct Case
    {
        const char* name;
        juce::String userId; // "-": pass null
        bool installTwice;
        bool notify;
        bool result;
        int catalogMessages;
        bool userFolderMade;
    };
    const Case cases[] = {
        {"null", "-", false, true, false, 0, false},
        {"signed in", "u1", false, true, true, 1, true},
        {"signed in, quiet", "u1", false, false, true, 0, true},
        {"same object again", "u1", true, true, true, 0, true},
        {"anonymous", "", false, true, true, 1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own users folder and Core, so folders made by one case cannot count
        // toward another.
        const auto usersFolder = sandbox.getChildFile(juce::String("users-") + c.name);
        Core engine;
        ActionRecorder listener(engine);
        engine.setUsersDirectory(usersFolder, false);

        const Catalog* catalog = nullptr;

        if (c.userId != "-")
            catalog = CatalogFixtures::make(c.userId, twoCourses).release();

        // The same pointer is installed first and its messages are dropped, so the second call
        // must return true yet send nothing.
        if (c.installTwice)
        {
            engine.setCatalog(catalog, false);
            listener.take();
        }

        EXPECT_EQ(engine.setCatalog(catalog, c.notify), c.result);

        const auto messages = listener.take();
        EXPECT_EQ(messages.size(), c.catalogMessages);
        EXPECT_EQ(count(messages, "cc"), c.catalogMessages);
        EXPECT_EQ(usersFolder.getChildFile("u1").isDirectory(), c.userFolderMade);
        // Only the signed-in user's folder may appear; a null or anonymous catalog leaves the
        // users folder empty.
        EXPECT_EQ(usersFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories),
                  c.userFolderMade ? 1 : 0);
        EXPECT_EQ(engine.getNumCourses(), c.result ? 2 : 0);
    }
}

TEST_F(CoreInstall, AnonymousCatalogGivesEveryChapterAnEmptyState)
{
    // Files for u1 exist on disk, yet the anonymous catalog must not pick them up.
    putChapter("u1", "m1", makeBytes(10, 1), "<local yetToBeSeen=\"1\" favorite=\"1\"/>");
    install("", twoCourses);

    for (const auto* id : {"m1", "m2", "m3", "m4", "m5"})
    {
        EXPECT_FALSE(core.isMovieFileAvailable(id));
        EXPECT_FALSE(core.isFavorite(id));
        EXPECT_EQ(core.getMovieFile(id), juce::File());
    }

    // isYetToBeSeen(0) is the aggregate over course 0, so it is false when no chapter has state.
    EXPECT_FALSE(core.isYetToBeSeen(0));
    EXPECT_EQ(core.getUserDirectory(), juce::File());
}

TEST_F(CoreInstall, SetUsersDirectoryRebuildsOnlyForAnotherFolder)
{
    struct Case
    {
        const char* name;
        juce::String userId;
        const char* folder; // relative to the sandbox; "" = juce::File()
        bool notify;
        int userMessages;
        bool userFolderMade;
        bool movieAvailable;
    };
    // "users" is the folder the fixture already set, so that case changes nothing: no "cu", and m1
    // is not found there. Only "elsewhere" holds m1 and its favorite info file.
    const Case cases[] = {
        {"same folder", "u1", "users", true, 0, true, false},
        {"another folder", "u1", "elsewhere", true, 1, true, true},
        {"another folder, quiet", "u1", "elsewhere", false, 0, true, true},
        {"anonymous", "", "elsewhere", true, 1, false, false},
        {"no folder", "u1", "", true, 1, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto elsewhere = sandbox.getChildFile("elsewhere");
        // The folder is rebuilt for every case, since a previous case may have written into it.
        elsewhere.deleteRecursively();
        elsewhere.getChildFile("u1/m1").createDirectory();
        elsewhere.getChildFile("u1/m1/m1.bin").create();
        elsewhere.getChildFile("u1/m1/m1.xml").replaceWithText("<local favorite=\"1\"/>");

        install(c.userId, twoCourses);
        recorder.take();

        const auto folder = juce::String(c.folder).isEmpty() ? juce::File() : sandbox.getChildFile(c.folder);
        // The call returns true even when the folder is unset or the user is anonymous; what
        // differs is the resulting user directory.
        EXPECT_TRUE(core.setUsersDirectory(folder, c.notify));

        const auto messages = recorder.take();
        EXPECT_EQ(messages.size(), c.userMessages);
        EXPECT_EQ(count(messages, "cu"), c.userMessages);
        EXPECT_EQ(core.isMovieFileAvailable("m1"), c.movieAvailable);
        EXPECT_EQ(core.isFavorite("m1"), c.movieAvailable);

        const auto expectedFolder = c.userFolderMade ? folder.getChildFile("u1") : juce::File();
        EXPECT_EQ(core.getUserDirectory(), expectedFolder);

        if (c.userFolderMade)
        {
            EXPECT_TRUE(expectedFolder.isDirectory());
        }

        // The users folder being unset never makes a folder at the root.
        EXPECT_FALSE(juce::File("/u1").exists());
    }
}

TEST_F(CoreInstall, RebuildReadsValidMalformedAndAbsentInfoFiles)
{
    const auto valid = "<local timestamp=\"1334440800000\" yetToBeSeen=\"1\" favorite=\"1\">"
                       "<marker type=\"normal\" text=\"intro\" time=\"12.5\"/></local>";
    // Ends inside a tag, so the whole file is not well-formed and nothing from it is used.
    const auto truncated = "<local timestamp=\"99\" yetToBeSeen=\"1\" favorite=\"1\"><marker type=\"normal\"";
    // The "odd" marker type stops the reading: the first marker is kept, while the marker after
    // it, which has no text, is never reached.
    const auto badMarker =
        "<local timestamp=\"7\" favorite=\"1\"><marker type=\"normal\" text=\"a\" time=\"1\"/>"
        "<marker type=\"odd\" text=\"b\" time=\"2\"/><marker type=\"normal\" time=\"3\"/></local>";
    const auto wrongRoot = "<info favorite=\"1\"/>";

    putChapter("u1", "m1", makeBytes(100, 1), valid);
    putChapter("u1", "m2", makeBytes(100, 2), truncated);
    putChapter("u1", "m3", makeBytes(100, 3), badMarker);
    putChapter("u1", "m4", makeBytes(100, 4), wrongRoot);
    // A folder with neither a movie nor an info file leaves m5 unavailable, with all flags at
    // their initial values.
    users.getChildFile("u1/m5").createDirectory(); // a folder without files

    install("u1", twoCourses);

    struct Case
    {
        const char* id;
        bool available;
        juce::int64 date;
        bool yetToBeSeen;
        bool favorite;
        int markers;
    };
    const Case cases[] = {
        {"m1", true, 1334440800000, true, true, 1}, // read whole
        {"m2", true, 0, false, false, 0},           // not well-formed: initial values
        {"m3", true, 7, false, true, 1},            // read up to the bad marker
        {"m4", true, 0, false, false, 0},           // wrong root: nothing read
        {"m5", false, 0, false, false, 0},          // absent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(core.isMovieFileAvailable(c.id), c.available);
        EXPECT_EQ(core.getMovieDate(c.id).toMilliseconds(), c.date);
        EXPECT_EQ(core.isFavorite(c.id), c.favorite);
        EXPECT_EQ(core.getNumMarkers(c.id), c.markers);
        int course = -1, lesson = -1, chapter = -1;
        // yetToBeSeen is checked by position, so the chapter's indexes are looked up from its id
        // first.
        ASSERT_TRUE(core.findMovieId(c.id, course, lesson, chapter));
        EXPECT_EQ(core.isYetToBeSeen(course, lesson, chapter), c.yetToBeSeen);
    }

    EXPECT_EQ(core.getMarkerText("m1", 0), "intro");
    EXPECT_EQ(core.getMarkerTime("m1", 0), 12.5);

    // m1 is listed twice and has one state: both rows show the same flags.
    EXPECT_TRUE(core.isFavorite(0, 0, 0));
    EXPECT_TRUE(core.isFavorite(1, 2, 0));
    // Clearing the flag by id changes the second listing too, which shows one state per id rather
    // than one per row.
    core.setFavorite("m1", false, false);
    EXPECT_FALSE(core.isFavorite(1, 2, 0));
}

TEST_F(CoreInstall, EveryQueryOutsideTheCatalogGivesTheEmptyValue)
{
    const auto backups = sandbox.getChildFile("backups");
    // Each lambda returns true only when its query gives the empty value. Indexes 2, 7 and -1 fall
    // outside a catalog of at most two courses, and "zz" is an unknown id.
    const std::pair<const char*, std::function<bool(Core&)>> queries[] = {
        {"getCourseId", [](Core& e) { return e.getCourseId(2).isEmpty() && e.getCourseId(-1).isEmpty(); }},
        {"getCourseTitle", [](Core& e) { return e.getCourseTitle(2).isEmpty(); }},
        {"getCourseUrl", [](Core& e) { return e.getCourseUrl(2).isEmpty(); }},
        {"getNumLessons", [](Core& e) { return e.getNumLessons(2) == 0; }},
        {"getLessonOrder", [](Core& e) { return e.getLessonOrder(0, 7) == 0; }},
        {"getLessonTitle", [](Core& e) { return e.getLessonTitle(0, 7).isEmpty(); }},
        {"getNumChapters", [](Core& e) { return e.getNumChapters(0, 7) == 0; }},
        {"getMovieId", [](Core& e) { return e.getMovieId(0, 0, 7).isEmpty(); }},
        {"findMovieId",
         [](Core& e)
         {
             // The sentinel 9s show that a failed lookup leaves its output arguments untouched.
             int c = 9, l = 9, ch = 9;
             return !e.findMovieId("zz", c, l, ch) && c == 9 && l == 9 && ch == 9;
         }},
        {"getChapterOrder",
         [](Core& e) { return e.getChapterOrder("zz") == 0 && e.getChapterOrder(0, 0, 7) == 0; }},
        {"getChapterTitle",
         [](Core& e) { return e.getChapterTitle("zz").isEmpty() && e.getChapterTitle(0, 0, 7).isEmpty(); }},
        {"getChapterDate", [](Core& e)
         { return e.getChapterDate("zz") == juce::Time() && e.getChapterDate(0, 0, 7) == juce::Time(); }},
        {"getChapterDuration", [](Core& e) { return e.getChapterDuration("zz") == 0.0f; }},
        {"flags by index",
         [](Core& e)
         {
             return !e.isYetToBeSeen(0, 0, 7) && !e.isFavorite(0, 0, 7) && !e.isYetToBeSeen(5) &&
                    !e.isYetToBeSeen(0, 7) && !e.hasFavoriteChapters(5) && !e.hasFavoriteChapters(0, 7);
         }},
        {"local state",
         [](Core& e)
         {
             return !e.isMovieFileAvailable("zz") && !e.isFavorite("zz") &&
                    e.getMovieDate("zz") == juce::Time() && e.getNumMarkers("zz") == 0 &&
                    e.getMarkerText("zz", 0).isEmpty() && e.getMarkerTime("zz", 0) == 0.0;
         }},
        {"navigation",
         [](Core& e)
         {
             return e.getMarkerIndexAfter("zz", 0.0, MovieMarker::normal) == -1 &&
                    e.getMarkerIndexBefore("zz", 10.0, MovieMarker::normal) == -1;
         }},
        {"paths", [](Core& e)
         { return e.getMovieDirectory("zz") == juce::File() && e.getMovieFile("zz") == juce::File(); }},
        {"setters",
         [&](Core& e)
         {
             // These setters return nothing to check; the recorder and the file count after the
             // loop show that they had no effect.
             e.addMarker("zz", MovieMarker::normal, "a", 1.0, true);
             e.removeMarker("zz", 0, true);
             e.renameMarker("zz", 0, "b", true);
             // backups must still not exist, so a failed backup must not even create its target
             // folder.
             return !e.setFavorite("zz", true, true) && !e.setYetToBeSeen("zz", true, true) &&
                    !e.restoreMovieFile("zz", backups, true) && !e.removeMovie("zz", true) &&
                    !e.backupMovieFile("zz", backups) && !backups.exists();
         }},
    };

    // Without any catalog: the identity queries are empty too.
    EXPECT_EQ(core.getNumCourses(), 0);
    EXPECT_FALSE(core.hasIdentity());
    EXPECT_TRUE(core.getUserId().isEmpty());
    EXPECT_TRUE(core.getUsername().isEmpty());
    EXPECT_TRUE(core.getHomeUrl().isEmpty());

    // Runs twice: once with no catalog at all, then with a catalog whose course 0 holds only m1
    // and whose course 1 is empty.
    for (const auto* setup : {"no catalog", "outside the catalog"})
    {
        SCOPED_TRACE(setup);

        if (juce::String(setup) == "outside the catalog")
            install("u1", {{{"m1"}}, {}});

        recorder.take();

        for (const auto& query : queries)
        {
            SCOPED_TRACE(query.first);
            EXPECT_TRUE(query.second(core));
        }

        // The setters sent nothing and wrote nothing.
        EXPECT_TRUE(recorder.take().isEmpty());
        // Searching recursively for files confirms that no info or movie file was written anywhere
        // under the users folder.
        EXPECT_EQ(users.findChildFiles(juce::File::findFiles, true).size(), 0);
    }
}

TEST_F(CoreInstall, CatalogQueriesHandOutTheCatalogsValues)
{
    // With these fixtures, an order is its index plus one: lesson index 2 has order 3, and chapter
    // index 1 has order 2.
    install("u1", twoCourses);

    EXPECT_TRUE(core.hasIdentity());
    EXPECT_EQ(core.getUserId(), "u1");
    EXPECT_EQ(core.getUsername(), "user u1");
    EXPECT_EQ(core.getHomeUrl().toString(false), "http://127.0.0.1:1/home");
    EXPECT_EQ(core.getCourseId(1), "c1");
    EXPECT_EQ(core.getCourseTitle(1), "course 1");
    EXPECT_EQ(core.getCourseUrl(1).toString(false), "http://127.0.0.1:1/course1");
    EXPECT_EQ(core.getNumLessons(1), 3);
    EXPECT_EQ(core.getLessonOrder(1, 2), 3);
    EXPECT_EQ(core.getLessonTitle(1, 2), "lesson 2");
    EXPECT_EQ(core.getNumChapters(1, 2), 2);
    EXPECT_EQ(core.getMovieId(1, 2, 1), "m5");
    EXPECT_EQ(core.getChapterOrder("m5"), 2);
    EXPECT_EQ(core.getChapterOrder(1, 2, 1), 2);
    EXPECT_EQ(core.getChapterTitle(1, 2, 1), "title m5");
    EXPECT_EQ(core.getChapterDuration("m5"), 60.0f);
    EXPECT_EQ(core.getChapterDate(1, 2, 1), juce::Time(2012, 3, 15, 0, 0, 0, 0, true));

    int course = -1, lesson = -1, chapter = -1;
    EXPECT_TRUE(core.findMovieId("m1", course, lesson, chapter));
    // m1 is listed twice, and the lookup gives its first position, (0,0,0).
    EXPECT_EQ(juce::String(course) + juce::String(lesson) + juce::String(chapter), "000");

    // Aggregates over a course and a lesson; the empty lesson has none.
    core.setYetToBeSeen("m5", true, false);
    // m5 at (1,2,1) marks course 1 and lesson (1,2) as yet to be seen; m3 at (0,1,0) makes course
    // 0 and lesson (0,1) hold a favorite.
    core.setFavorite("m3", true, false);
    EXPECT_TRUE(core.isYetToBeSeen(1));
    EXPECT_TRUE(core.isYetToBeSeen(1, 2));
    EXPECT_FALSE(core.isYetToBeSeen(1, 1));
    EXPECT_FALSE(core.isYetToBeSeen(0));
    EXPECT_TRUE(core.hasFavoriteChapters(0));
    EXPECT_TRUE(core.hasFavoriteChapters(0, 1));
    EXPECT_FALSE(core.hasFavoriteChapters(0, 0));
    EXPECT_FALSE(core.hasFavoriteChapters(1));
}

TEST_F(CoreInstall, IdsAreStoredUnderTheirLegalFormAndTravelUnchanged)
{
    // The ids contain ':', which is dropped in folder and file names ("u1", "ab"), while getters
    // and messages keep the id as given.
    install("u:1", {{{"a:b"}}});

    const auto folder = users.getChildFile("u1/ab");
    EXPECT_EQ(core.getUserDirectory(), users.getChildFile("u1"));
    EXPECT_EQ(core.getMovieDirectory("a:b"), folder);
    EXPECT_EQ(core.getMovieFile("a:b"), folder.getChildFile("ab.bin"));

    EXPECT_TRUE(core.setFavorite("a:b", true, true));
    EXPECT_TRUE(folder.getChildFile("ab.xml").existsAsFile());
    // The message carries the catalog's id "a:b", not the folder name "ab".
    EXPECT_EQ(recorder.take().joinIntoString("|"), "cf;a:b");
}

// The folders are listed, not looked up one by one: what a listing may pass
// over must not hide a chapter's files, and what it may meet must not stop it.
TEST_F(CoreInstall, RebuildFindsEveryDownloadedChapterWhateverElseTheFoldersHold)
{
    const auto info = "<local timestamp=\"5\" favorite=\"1\"/>";
    putChapter("u1", "tab\tid", makeBytes(10, 1), info); // a control character in the id
    putChapter("u1", "m2", makeBytes(10, 2), info);
    users.getChildFile("u1/m3").createDirectory(); // only an info file, no movie
    users.getChildFile("u1/m3/m3.xml").replaceWithText(info);
    // A plain file stands where m4's folder would be; m4 must come out with no state at all rather
    // than stopping the rebuild.
    users.getChildFile("u1/m4").replaceWithText("not a folder");         // a file where a folder belongs
    users.getChildFile("u1/m2/notes.txt").replaceWithText("the user's"); // a file of the user's
    users.getChildFile("u1/ln").createDirectory(); // the movie file is a link to another
    // Overwrites m2's movie file with a link to ln's movie path; the table below expects both m2
    // and ln to count as available.
    users.getChildFile("u1/m2/m2.bin").createSymbolicLink(users.getChildFile("u1/ln/ln.bin"), true);

    // A name that is not text at all, beside the chapters and inside one.
    const auto broken = users.getChildFile("u1").getFullPathName().toStdString() + "/\xff\xfe";
    // mkdir is called directly with raw bytes, so the name reaches the disk unchanged even though
    // it is not valid text.
    ASSERT_EQ(::mkdir(broken.c_str(), 0700), 0);
    std::fclose(
        std::fopen((users.getChildFile("u1/m2").getFullPathName().toStdString() + "/\xff.bin").c_str(), "w"));

    install("u1", {{{"tab\tid", "m2", "m3", "m4", "ln"}}});

    // Each tuple is id, available, favorite. m3 is a favorite without a movie, because its info
    // file is read on its own.
    const std::tuple<const char*, bool, bool> cases[] = {
        {"tab\tid", true, true}, {"m2", true, true},  {"m3", false, true},
        {"m4", false, false},    {"ln", true, false},
    };

    for (const auto& [id, available, favorite] : cases)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(core.isMovieFileAvailable(id), available);
        EXPECT_EQ(core.isFavorite(id), favorite);
    }

    // The rebuild must leave a file of the user's own in a chapter folder in place.
    EXPECT_TRUE(users.getChildFile("u1/m2/notes.txt").existsAsFile());
}
} // namespace
