// The preferences panel and the tasks that move, back up, restore and remove
// downloaded chapters.
#include "window/WindowFixture.h"

#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "ui/MoviesFolderMove.h"
#include "ui/ProgressTask.h"

#include <atomic>
#include <map>
#include <unistd.h>

namespace
{
// Clicks the cancel button of the progress window that is up, from the
// message loop, once the condition holds. Meanwhile the task's worker waits
// before its next file, so the cancel lands between two files however fast
// the files go.
class CancelWhen : private juce::Timer
{
public:
    explicit CancelWhen(std::function<bool()> c) : condition(std::move(c))
    {
        ProgressTask::setBeforeEachFileForTests(
            [this]
            {
                for (int i = 0; i < 3000 && condition() && !cancelled; ++i)
                    juce::Thread::sleep(10);
            });
        startTimer(1);
    }

    ~CancelWhen() override
    {
        stopTimer();
        ProgressTask::setBeforeEachFileForTests({});
    }

    bool hasCancelled() const { return cancelled; }

    // A real click through the progress window's own peer.
    static bool clickCancel()
    {
        auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (alert == nullptr)
            return false;

        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
            {
                auto* peer = alert->getPeer();
                if (peer == nullptr)
                    return false;

                const auto at =
                    peer->getComponent().getLocalPoint(button, button->getLocalBounds().getCentre());
                for (auto modifiers :
                     {juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                      juce::ModifierKeys()})
                    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                           modifiers, juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation,
                                           juce::Time::currentTimeMillis());
                return true;
            }

        return false;
    }

private:
    void timerCallback() override
    {
        if (!cancelled && condition() && clickCancel())
        {
            cancelled = true;
            stopTimer();
        }
    }

    std::function<bool()> condition;
    std::atomic<bool> cancelled{false};
};

// The files of a folder tree, hidden ones included, by path below it.
juce::StringArray listFiles(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
        names.add(entry.getFile().getRelativePathFrom(folder));
    names.sort(false);
    return names;
}

// The movie files below the folder that are whole, not temporary copies.
int countWholeMovies(const juce::File& folder)
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*.bin", juce::File::findFiles))
        if (!entry.getFile().getFileName().startsWith("."))
            ++count;
    return count;
}

class PreferencesTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ASSERT_TRUE(openWindow());
        ASSERT_GT(installServerCatalog(), 2);

        // The panel is on show, as the side panel's preferences row shows it.
        find("webPanel")->setVisible(false);
        find("preferencesPanel")->setVisible(true);
        send("cc");
    }

    void TearDown() override
    {
        WindowFixture::TearDown();
        for (const auto& folder : foreignFolders)
            folder.deleteRecursively();
    }

    juce::File oldRoot() const { return PreferencesManager::getInstance()->getMoviesRootDirectory(); }

    // Puts the chapter on this computer as a download would: its movie, with
    // content of its own, and an info file.
    void putOnComputer(const juce::String& movieId, int megabytes = 0)
    {
        const auto staging = sandbox.getChildFile("staging");
        staging.createDirectory();
        const auto movie = staging.getChildFile(engine->getMovieFile(movieId).getFileName());
        movie.replaceWithText(movieContent(movieId, megabytes));
        ASSERT_TRUE(engine->restoreMovieFile(movieId, staging, false));
        // A flag that changes writes the info file.
        engine->setFavorite(movieId, false, false);
        engine->setFavorite(movieId, true, false);
        staging.deleteRecursively();
    }

    static juce::String movieContent(const juce::String& movieId, int megabytes)
    {
        return "movie " + movieId + juce::String::repeatedString("x", megabytes * 1024 * 1024);
    }

    juce::StringArray allMovieIds() const
    {
        juce::StringArray ids;
        for (int c = 0; c < engine->getNumCourses(); ++c)
            for (int l = 0; l < engine->getNumLessons(c); ++l)
                for (int ch = 0; ch < engine->getNumChapters(c, l); ++ch)
                    ids.add(engine->getMovieId(c, l, ch));
        return ids;
    }

    juce::StringArray courseMovieIds(int course) const
    {
        juce::StringArray ids;
        for (int l = 0; l < engine->getNumLessons(course); ++l)
            for (int ch = 0; ch < engine->getNumChapters(course, l); ++ch)
                ids.add(engine->getMovieId(course, l, ch));
        return ids;
    }

    // Where the chapter's movie lies with its original bytes, below each users folder.
    int placesHolding(const juce::String& movieId, const juce::Array<juce::File>& usersFolders,
                      int megabytes = 0)
    {
        const auto relative = engine->getMovieFile(movieId).getRelativePathFrom(
            engine->getMovieFile(movieId).getParentDirectory().getParentDirectory().getParentDirectory());
        // A folder reached through two paths is one place.
        juce::Array<juce::File> distinct;
        for (const auto& users : usersFolders)
            distinct.addIfNotAlreadyThere(MoviesFolderMove::getCanonicalFile(users));

        int places = 0;
        for (const auto& users : distinct)
            if (users.getChildFile(relative).loadFileAsString() == movieContent(movieId, megabytes))
                ++places;
        return places;
    }

    // Picks the folder in the panel's folder field, as the chooser does.
    void chooseMoviesRoot(const juce::File& folder)
    {
        find<juce::FilenameComponent>("preferencesPanel/moviesRootDirectoryComponent")
            ->setCurrentFile(folder, false, juce::sendNotificationSync);
    }

    juce::File foreignFolder(const juce::String& parent)
    {
        auto folder = juce::File(parent).getNonexistentChildFile("orvex-move", "", false);
        foreignFolders.add(folder);
        return folder;
    }

    // Makes below the root, without a file, the folder the engine makes for
    // the signed-in user (users/<its folder>), and users/someone/a/b.
    juce::File withEmptyFolders(const juce::File& root)
    {
        const auto users = oldRoot().getChildFile("users");
        const auto own = engine->getMovieFile(engine->getMovieId(0, 0, 0))
                             .getRelativePathFrom(users)
                             .upToFirstOccurrenceOf("/", false, false);
        for (const auto& path : {"users/" + own, juce::String("users/someone/a/b")})
            EXPECT_TRUE(root.getChildFile(path).createDirectory().wasOk()) << path;
        return root;
    }

    juce::Array<juce::File> foreignFolders;
};
} // namespace

TEST_F(PreferencesTest, ThePanelShowsTheStoredPreferencesAndStoresTheLoggingChoice)
{
    auto* combo = find<juce::ComboBox>("preferencesPanel/loggingCombo");
    EXPECT_EQ(combo->getSelectedId(), 2);
    EXPECT_EQ(
        find<juce::FilenameComponent>("preferencesPanel/moviesRootDirectoryComponent")->getCurrentFile(),
        sandbox.getChildFile("movies"));
    EXPECT_EQ(find<juce::ComboBox>("preferencesPanel/coursesLanguageCombo")->getSelectedId(),
              PreferencesManager::getInstance()->getLanguage() + 1);

    combo->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_TRUE(PreferencesManager::getInstance()->isLoggingEnabled());

    // The backup buttons follow the signed-in catalog.
    send("cc");
    EXPECT_TRUE(find("preferencesPanel/backupButton")->isEnabled());
    engine->setCatalog(new Catalog(), false);
    send("cc");
    EXPECT_FALSE(find("preferencesPanel/backupButton")->isEnabled());
    EXPECT_FALSE(find("preferencesPanel/restoreButton")->isEnabled());
}

TEST_F(PreferencesTest, ALanguageChangeRunsTheCatalogFlowAgainUnlessADownloadIsUnfinished)
{
    auto* stored = PreferencesManager::getInstance();
    stored->setLanguage(italian);
    send("cc"); // the panel shows it
    auto* combo = find<juce::ComboBox>("preferencesPanel/coursesLanguageCombo");
    const int runsAtStart = window->catalogFlowRuns;

    // A download that cannot end: the change is refused and the combo shows the stored language.
    site.server.addFault(R"({"route":"movie","kind":"stall","seconds":30})");
    ASSERT_TRUE(engine->appendDownload(engine->getCourseId(0), engine->getMovieId(0, 0, 0), "first", false));
    combo->setSelectedId(english + 1, juce::sendNotificationSync);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "Downloads in progress");
    EXPECT_EQ(combo->getSelectedId(), italian + 1);
    EXPECT_EQ(stored->getLanguage(), italian);
    EXPECT_EQ(window->catalogFlowRuns, runsAtStart);

    // Only finished entries: they go, the language is stored and the flow runs again.
    site.server.reset();
    engine->removeDownload(0, false);
    ASSERT_TRUE(engine->appendDownload(engine->getCourseId(0), engine->getMovieId(0, 0, 1), "second", false));
    ASSERT_TRUE(waitFor([&] { return engine->getDownloadStatus(0) == Core::completed; }));
    combo->setSelectedId(english + 1, juce::sendNotificationSync);
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(stored->getLanguage(), english);
    EXPECT_EQ(engine->getNumDownloads(), 0);
    EXPECT_EQ(window->catalogFlowRuns, runsAtStart + 1);
}

TEST_F(PreferencesTest, MovingTheMoviesFolderKeepsEveryChapterInExactlyOnePlace)
{
    const auto ids = courseMovieIds(0);
    ASSERT_GE(ids.size(), 3);

    enum class Outcome
    {
        moved,
        refused,
        failed,
        cancelled,
        storedOnly
    };

    struct Case
    {
        const char* name;
        std::function<juce::File()> newRoot;
        int answer; // to the move question
        Outcome outcome;
        int megabytes = 0;
        bool downloadRunning = false;
    };

    const Case cases[] = {
        {"plain move", [&] { return sandbox.getChildFile("new"); }, 1, Outcome::moved},
        {"answer No: stored, nothing moved", [&] { return sandbox.getChildFile("other"); }, 2,
         Outcome::storedOnly},
        {"answer Cancel", [&] { return sandbox.getChildFile("other"); }, 0, Outcome::failed},
        {"same folder through a link",
         [&]
         {
             const auto link = sandbox.getChildFile("alias");
             EXPECT_TRUE(oldRoot().createSymbolicLink(link, true));
             return link;
         },
         1, Outcome::refused},
        {"new inside old", [&] { return oldRoot().getChildFile("users/inner"); }, 1, Outcome::refused},
        {"old inside new",
         [&]
         {
             // new/users leads to the folder that holds the old root.
             const auto outer = sandbox.getNonexistentChildFile("outer", "", false);
             outer.createDirectory();
             EXPECT_TRUE(
                 oldRoot().getParentDirectory().createSymbolicLink(outer.getChildFile("users"), true));
             return outer;
         },
         1, Outcome::refused},
        {"target not empty",
         [&]
         {
             const auto full = sandbox.getChildFile("full");
             full.getChildFile("users/someone/file.bin").create();
             return full;
         },
         1, Outcome::refused},
        // What the engine makes for a user when a folder is only chosen: folders without files take the
        // chapters in, on one file system or across two; one file anywhere below refuses.
        {"target of empty folders", [&] { return withEmptyFolders(sandbox.getChildFile("hollow")); }, 1,
         Outcome::moved},
        {"target of empty folders on another file system",
         [&] { return withEmptyFolders(foreignFolder("/dev/shm")); }, 1, Outcome::moved},
        {"one hidden file deep below empty folders",
         [&]
         {
             const auto root = withEmptyFolders(sandbox.getChildFile("deep"));
             root.getChildFile("users/someone/a/b/.note").create();
             return root;
         },
         1, Outcome::refused},
        {"another file system", [&] { return foreignFolder("/dev/shm"); }, 1, Outcome::moved},
        {"a folder that cannot be written", [&] { return foreignFolder("/proc"); }, 1, Outcome::failed},
        {"a download running", [&] { return sandbox.getChildFile("busy"); }, 1, Outcome::refused, 0, true},
        {"cancel midway", [&] { return foreignFolder("/dev/shm"); }, 1, Outcome::cancelled, 24},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto startRoot = sandbox.getChildFile("movies").getNonexistentChildFile("root", "", false);
        PreferencesManager::getInstance()->setMoviesRootDirectory(startRoot);
        engine->setUsersDirectory(startRoot.getChildFile("users"), false);
        send("cc");

        for (const auto& id : ids)
            putOnComputer(id, c.megabytes);
        // What a kill in the middle of a download left beside a chapter.
        const auto movie = engine->getMovieFile(ids[0]);
        movie.getSiblingFile("." + movie.getFileNameWithoutExtension() + "_temp1f2e3d.bin")
            .replaceWithText("half");

        if (c.downloadRunning)
        {
            site.server.addFault(R"({"route":"movie","kind":"stall","seconds":30})");
            ASSERT_TRUE(
                engine->appendDownload(engine->getCourseId(1), engine->getMovieId(1, 0, 0), "x", false));
        }

        dialogs.asked.clear();
        const auto newRoot = c.newRoot();
        dialogs.answer(c.answer);

        std::unique_ptr<CancelWhen> canceller;
        if (c.outcome == Outcome::cancelled)
            canceller = std::make_unique<CancelWhen>([&] { return countWholeMovies(newRoot) > 0; });

        chooseMoviesRoot(newRoot);

        const auto stored = PreferencesManager::getInstance()->getMoviesRootDirectory();
        const bool isNew = c.outcome == Outcome::moved || c.outcome == Outcome::storedOnly;
        EXPECT_EQ(stored, isNew ? newRoot : startRoot);
        // Ended either way: nothing is left for the next start to finish.
        EXPECT_EQ(PreferencesManager::getInstance()->getUnfinishedMoveDirectory(), juce::File());

        for (const auto& id : ids)
        {
            EXPECT_EQ(placesHolding(id, {startRoot.getChildFile("users"), newRoot.getChildFile("users")},
                                    c.megabytes),
                      1)
                << id;
            // The engine looks where the setting says, and finds the chapter there unless only the setting
            // moved.
            EXPECT_EQ(engine->isMovieFileAvailable(id), c.outcome != Outcome::storedOnly) << id;
        }

        if (c.outcome == Outcome::moved)
        {
            EXPECT_FALSE(startRoot.getChildFile("users").exists());
            EXPECT_TRUE(dialogs.asked.size() == 1u);
        }
        if (c.outcome == Outcome::refused || (c.outcome == Outcome::failed && c.answer == 1))
        {
            ASSERT_EQ(dialogs.asked.size(), 2u);
            EXPECT_EQ(dialogs.asked[1].icon, ModalDialogs::Icon::warning);
        }
        if (c.outcome == Outcome::cancelled)
        {
            EXPECT_TRUE(canceller->hasCancelled());
            EXPECT_EQ(listFiles(newRoot), juce::StringArray());
            EXPECT_EQ(dialogs.asked.size(), 1u);
        }

        // The stalled download goes with its own temporary file.
        if (c.downloadRunning)
        {
            site.server.reset();
            engine->removeDownload(0, false);
        }

        // No temporary file reaches the new place, nor stays in the old one after a move.
        // (A refused new folder may be the old one under another path.)
        juce::StringArray names;
        if (c.outcome == Outcome::moved || c.outcome == Outcome::cancelled)
            names = listFiles(newRoot);
        if (c.outcome == Outcome::moved)
            names.addArray(listFiles(startRoot));
        for (const auto& name : names)
            EXPECT_FALSE(name.contains("_temp")) << name;

        // The field shows the stored folder again after a refusal or a failure.
        if (c.answer == 1)
        {
            EXPECT_EQ(find<juce::FilenameComponent>("preferencesPanel/moviesRootDirectoryComponent")
                          ->getCurrentFile(),
                      stored);
        }

        EXPECT_FALSE(dialogs.hasUnusedAnswers());
    }
}

TEST_F(PreferencesTest, BackupAndRestoreCopyWholeChaptersAndRemoveOnlyVerifiedOnes)
{
    const auto ids = courseMovieIds(0);
    const auto otherCourse = courseMovieIds(1);

    struct Case
    {
        const char* name;
        bool removeAfter;
        bool folderHoldsAFile; // asks whether to go on: Yes
        bool copyFails;        // the backup copies of two chapters cannot be written
        bool cancel;
    };

    const Case cases[] = {
        {"backup only", false, false, false, false},
        {"backup with removal", true, false, false, false},
        {"folder not empty", false, true, false, false},
        {"a failing copy with removal", true, false, true, false},
        {"cancel with removal", true, false, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto& id : ids)
            putOnComputer(id);
        for (const auto& id : otherCourse)
            putOnComputer(id);

        const auto folder = sandbox.getNonexistentChildFile("backup", "", false);
        folder.createDirectory();
        if (c.folderHoldsAFile)
            folder.getChildFile("notes.txt").replaceWithText("mine");
        if (c.copyFails)
            for (int i : {1, 2})
                folder.getChildFile(engine->getMovieFile(ids[i]).getFileName()).createDirectory();

        // Course 0 ticked, course 1 not; the removal question; the not-empty question.
        dialogs.asked.clear();
        juce::Array<bool> ticks;
        for (int i = 0; i < engine->getNumCourses(); ++i)
            ticks.add(i == 0);
        dialogs.answerFolder(folder, ticks);
        dialogs.answer(c.removeAfter ? 1 : 2);
        if (c.folderHoldsAFile || c.copyFails)
            dialogs.answer(1);

        // Cancels once the first chapter has been removed.
        std::unique_ptr<CancelWhen> canceller;
        if (c.cancel)
            canceller = std::make_unique<CancelWhen>([&] { return !engine->isMovieFileAvailable(ids[0]); });

        click("preferencesPanel/backupButton");

        int backedUp = 0;
        for (int i = 0; i < ids.size(); ++i)
        {
            const auto movie = engine->getMovieFile(ids[i]);
            const bool whole =
                folder.getChildFile(movie.getFileName()).loadFileAsString() == movieContent(ids[i], 0);
            backedUp += whole ? 1 : 0;
            // Never gone from both places.
            EXPECT_TRUE(whole || engine->isMovieFileAvailable(ids[i])) << ids[i];
            EXPECT_EQ(engine->isMovieFileAvailable(ids[i]), !(c.removeAfter && whole)) << ids[i];
            if (whole)
            {
                EXPECT_TRUE(
                    folder.getChildFile(movie.withFileExtension(".xml").getFileName()).existsAsFile());
            }
        }
        for (const auto& id : otherCourse)
            EXPECT_TRUE(engine->isMovieFileAvailable(id));

        if (c.cancel)
        {
            EXPECT_TRUE(canceller->hasCancelled());
            EXPECT_GE(backedUp, 1);
            EXPECT_LT(backedUp, ids.size());
        }
        else
            EXPECT_EQ(backedUp, ids.size() - (c.copyFails ? 2 : 0));

        // A failure is told once the window has closed, naming the chapters.
        ASSERT_FALSE(dialogs.asked.empty());
        const auto& last = dialogs.asked.back();
        EXPECT_EQ(last.kind == "message" && last.icon == ModalDialogs::Icon::warning, c.copyFails);
        if (c.copyFails)
        {
            EXPECT_TRUE(last.text.contains(engine->getChapterTitle(ids[1])));
        }

        folder.deleteRecursively();
        EXPECT_FALSE(dialogs.hasUnusedAnswers());
    }
}

TEST_F(PreferencesTest, ABackupFolderInsideTheMoviesFolderOrMissingIsAskedForAgain)
{
    putOnComputer(engine->getMovieId(0, 0, 0));
    const auto outside = sandbox.getChildFile("outside");
    outside.createDirectory();

    dialogs.answerFolder(oldRoot().getChildFile("users"), {true});
    dialogs.answerFolder(sandbox.getChildFile("missing"), {true});
    dialogs.answerFolder(outside, {true});
    dialogs.answer(2); // keep the chapters
    click("preferencesPanel/backupButton");

    ASSERT_EQ(dialogs.asked.size(), 6u);
    EXPECT_EQ(dialogs.asked[1].kind, "message");
    EXPECT_EQ(dialogs.asked[3].kind, "message");
    EXPECT_EQ(countWholeMovies(outside), 1);
    EXPECT_EQ(countWholeMovies(oldRoot().getChildFile("users")), 1);
}

TEST_F(PreferencesTest, RestoreBringsBackOnlyMissingChaptersOfTheCatalog)
{
    const auto ids = courseMovieIds(0);
    for (const auto& id : ids)
        putOnComputer(id);

    const auto folder = sandbox.getChildFile("backup");
    for (const auto& id : ids)
        ASSERT_TRUE(engine->backupMovieFile(id, folder));
    folder.getChildFile("stranger.bin").replaceWithText("not ours");

    // Two chapters are gone from this computer; one of them cannot come back (a file where its folder goes).
    engine->removeMovie(ids[0], false);
    engine->removeMovie(ids[1], false);
    ASSERT_TRUE(engine->getMovieDirectory(ids[1]).create());
    // A chapter that is there keeps its own file.
    engine->getMovieFile(ids[2]).replaceWithText("newer");

    dialogs.answerFolder(folder);
    click("preferencesPanel/restoreButton");

    EXPECT_TRUE(engine->isMovieFileAvailable(ids[0]));
    EXPECT_EQ(engine->getMovieFile(ids[0]).loadFileAsString(), movieContent(ids[0], 0));
    EXPECT_TRUE(engine->isFavorite(ids[0]));
    EXPECT_FALSE(engine->isMovieFileAvailable(ids[1]));
    EXPECT_EQ(engine->getMovieFile(ids[2]).loadFileAsString(), "newer");
    EXPECT_TRUE(folder.getChildFile("stranger.bin").existsAsFile());

    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].icon, ModalDialogs::Icon::warning);
    EXPECT_TRUE(dialogs.asked[1].text.contains(engine->getChapterTitle(ids[1])));
}

TEST_F(PreferencesTest, RemovalOfAChapterALessonAndACourse)
{
    const auto all = allMovieIds();
    for (const auto& id : all)
        putOnComputer(id);

    auto onComputer = [&](const juce::StringArray& ids)
    {
        int n = 0;
        for (const auto& id : ids)
            n += engine->isMovieFileAvailable(id) ? 1 : 0;
        return n;
    };

    // "No" removes nothing.
    dialogs.answer(2);
    window->removeCourseFiles(0);
    EXPECT_EQ(onComputer(all), all.size());

    // One chapter: the one on show is let go of as well.
    window->movieChapterId = engine->getMovieId(0, 0, 1);
    dialogs.answer(1);
    window->removeChapterFiles(0, 0, 1);
    EXPECT_FALSE(engine->isMovieFileAvailable(engine->getMovieId(0, 0, 1)));
    EXPECT_EQ(onComputer(all), all.size() - 1);
    EXPECT_EQ(dialogs.asked.back().text, "Do you want to remove this chapter from this computer?");

    // A lesson: every chapter of it, the others stay.
    dialogs.answer(1);
    window->removeLessonFiles(1, 1);
    EXPECT_EQ(onComputer(courseMovieIds(1)), courseMovieIds(1).size() - engine->getNumChapters(1, 1));

    // A course.
    dialogs.answer(1);
    window->removeCourseFiles(2);
    EXPECT_EQ(onComputer(courseMovieIds(2)), 0);
    EXPECT_EQ(onComputer(courseMovieIds(0)), courseMovieIds(0).size() - 1);
    EXPECT_FALSE(dialogs.hasUnusedAnswers());
}

TEST_F(PreferencesTest, CancellingACourseRemovalStopsBeforeTheNextChapter)
{
    const auto ids = courseMovieIds(0);
    for (const auto& id : ids)
        putOnComputer(id);

    // The cancel comes with the first chapter's message, before the task goes on.
    struct CancelOnFirstRemoval : juce::ActionListener
    {
        void actionListenerCallback(const juce::String& message) override
        {
            if (message.startsWith("ca") && !cancelled)
                cancelled = CancelWhen::clickCancel();
        }
        bool cancelled = false;
    } listener;
    engine->addActionListener(&listener);

    dialogs.answer(1);
    window->removeCourseFiles(0);
    engine->removeActionListener(&listener);

    EXPECT_TRUE(listener.cancelled);
    EXPECT_FALSE(engine->isMovieFileAvailable(ids[0]));
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_TRUE(engine->isMovieFileAvailable(ids[i])) << ids[i];
}

TEST_F(PreferencesTest, AChapterRemovedWhileItsQuestionIsOpenIsFoundByItsIdNotByItsPlace)
{
    for (const auto& id : allMovieIds())
        putOnComputer(id);
    const auto movieId = engine->getMovieId(0, 0, 0);
    const auto other = engine->getMovieId(1, 0, 0);

    // The catalog changes while the question is open: row (0, 0, 0) is now another chapter.
    dialogs.whileOpen = [&](const ScriptedDialogs::Box&)
    {
        dialogs.whileOpen = nullptr;
        installServerCatalog();
    };
    dialogs.answer(1);
    window->removeChapterFiles(0, 0, 0);

    EXPECT_FALSE(engine->isMovieFileAvailable(movieId));
    EXPECT_TRUE(engine->isMovieFileAvailable(other));
}

TEST_F(PreferencesTest, AMoveCutShortByAKillIsUndoneOrFinishedAtTheNextStart)
{
    using Files = std::map<juce::String, juce::String>; // path below "users" -> content
    const Files chapters{{"1001/x/x.bin", "movie x"},
                         {"1001/x/x.xml", "<info x/>"},
                         {"1001/y/y.bin", "movie y"},
                         {"1001/y/y.xml", "<info y/>"}};
    const Files none;

    struct Case
    {
        const char* name;
        bool storedIsNew;    // the stored root when the kill came
        bool pending = true; // the other folder noted
        Files old, fresh;    // what the old and the new root's users folders held
        bool expectNew;      // the stored root afterwards
        Files oldAfter, freshAfter;
    };

    const Case cases[] = {
        {"copy cut short: the copies and a half-written one go",
         false,
         true,
         chapters,
         {{"1001/x/x.bin", "movie x"}, {"1001/x/.x_temp1a2b.bin", "mov"}},
         false,
         chapters,
         none},
        {"renamed but not yet stored", false, true, none, chapters, true, none, chapters},
        {"originals cut short while deleted",
         true,
         true,
         {{"1001/y/y.bin", "movie y"}},
         chapters,
         true,
         none,
         chapters},
        {"only whole copies of the stored root's files go",
         false,
         true,
         chapters,
         {{"1001/x/x.bin", "movie x, longer"}, {"1001/z/z.bin", "movie z"}},
         false,
         chapters,
         {{"1001/x/x.bin", "movie x, longer"}, {"1001/z/z.bin", "movie z"}}},
        {"no move noted: nothing touched", false, false, chapters, chapters, false, chapters, chapters},
    };

    const auto write = [](const juce::File& users, const Files& files)
    {
        for (const auto& [path, content] : files)
        {
            users.getChildFile(path).getParentDirectory().createDirectory();
            users.getChildFile(path).replaceWithText(content);
        }
    };
    const auto read = [](const juce::File& users)
    {
        Files files;
        for (const auto& entry : juce::RangedDirectoryIterator(users, true, "*", juce::File::findFiles))
            files[entry.getFile().getRelativePathFrom(users)] = entry.getFile().loadFileAsString();
        return files;
    };

    auto* manager = PreferencesManager::getInstance();
    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto oldRoot = sandbox.getChildFile("recovery" + juce::String(++n)).getChildFile("old");
        const auto newRoot = oldRoot.getSiblingFile("new");
        write(oldRoot.getChildFile("users"), c.old);
        write(newRoot.getChildFile("users"), c.fresh);
        manager->setMoviesRootDirectory(c.storedIsNew ? newRoot : oldRoot,
                                        c.pending ? (c.storedIsNew ? oldRoot : newRoot) : juce::File());

        MoviesFolderMove::finishInterruptedMove();

        EXPECT_EQ(manager->getMoviesRootDirectory(), c.expectNew ? newRoot : oldRoot);
        EXPECT_EQ(manager->getUnfinishedMoveDirectory(), juce::File());
        EXPECT_EQ(read(oldRoot.getChildFile("users")), c.oldAfter);
        EXPECT_EQ(read(newRoot.getChildFile("users")), c.freshAfter);
        // An emptied users folder goes with its contents.
        EXPECT_EQ(oldRoot.getChildFile("users").isDirectory(), !c.oldAfter.empty());
        EXPECT_EQ(newRoot.getChildFile("users").isDirectory(), !c.freshAfter.empty());
    }
}

// A catalog installed while the move question is up (the server sends one at
// every refresh) fills the panel from the preferences, which still hold the
// old folder then; the answer stores the new one, and the field shows it.
TEST_F(PreferencesTest, TheFolderFieldShowsTheStoredFolderAfterTheAnswer)
{
    const auto id = engine->getMovieId(0, 0, 0);
    auto* field = find<juce::FilenameComponent>("preferencesPanel/moviesRootDirectoryComponent");
    const auto defaultRoot = SharedRes::getInstance()->getApplicationDataDirectory();

    struct Case
    {
        const char* name;
        bool reset; // "Reset to default location" rather than a folder chosen
        int answer; // 1 Yes (move), 2 No
    };
    const Case cases[] = {
        {"another folder, Yes", false, 1},
        {"another folder, No", false, 2},
        {"reset to default, No", true, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto startRoot = sandbox.getChildFile("movies").getNonexistentChildFile("root", "", false);
        PreferencesManager::getInstance()->setMoviesRootDirectory(startRoot);
        engine->setUsersDirectory(startRoot.getChildFile("users"), false);
        putOnComputer(id);
        send("cc");
        ASSERT_EQ(field->getCurrentFile(), startRoot);

        const auto newRoot = c.reset ? defaultRoot : sandbox.getNonexistentChildFile("chosen", "", false);
        dialogs.asked.clear();
        dialogs.answer(c.answer);
        dialogs.whileOpen = [&](const ScriptedDialogs::Box&) { send("cc"); };

        if (c.reset)
        {
            click("preferencesPanel/resetMoviesRootToDefaultButton");
            waitFor([&] { return !dialogs.asked.empty(); });
        }
        else
            chooseMoviesRoot(newRoot);
        dialogs.whileOpen = nullptr;

        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].title, "Move video files");
        EXPECT_EQ(PreferencesManager::getInstance()->getMoviesRootDirectory(), newRoot);
        EXPECT_EQ(engine->isMovieFileAvailable(id), c.answer == 1);
        EXPECT_EQ(field->getCurrentFile().getFullPathName(), newRoot.getFullPathName());
    }
}
