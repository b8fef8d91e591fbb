// The window's dispatch of the engine's action messages and of its buttons.
#include "window/WindowFixture.h"

#include "frame/ApplicationConstants.h"
#include "frame/SharedRes.h"
#include "support/MessageLoop.h"

namespace
{
class DispatchTest : public WindowFixture
{
protected:
    // Moves a panel away from where the layout puts it, so that a new layout shows.
    void disturbLayout() { find("webPanel")->setBounds(1, 2, 3, 4); }
    bool wasLaidOut() { return find("webPanel")->getBounds() != juce::Rectangle<int>(1, 2, 3, 4); }

    // Shows a hidden section so that its buttons take clicks, as the views do;
    // a main-area panel takes the place of the web panel, which lies above it.
    void show(const juce::String& path)
    {
        find(path)->setVisible(true);
        if (!path.contains("/"))
            find("webPanel")->setVisible(false);
    }

    // The first chapter of the catalog with a movie id.
    juce::String firstMovieId() const { return engine->getMovieId(0, 0, 0); }
};
} // namespace

TEST_F(DispatchTest, CodesThatLayTheWindowOutAgainAndCodesThatDoNot)
{
    ASSERT_TRUE(openWindow());

    struct Case
    {
        const char* message;
        bool laysOut;
    };

    // The markers, a changed marker and a finished search place the triangles
    // along the position bar again; a changed download list places its rows
    // again; the others refresh views without a layout.
    const Case cases[] = {
        {"mc;id", true},  {"mm;id;0", true}, {"sc", true},     {"cp", false},
        {"", false},      {"zz", false},     {"ca;id", false}, {"fr;id", false},
        {"cs;id", false}, {"cf;id", false},  {"cl", true},     {"df;id", true},
        {"cd", false},    {"cu", false},     {"cc", false},    {"dp;nothing", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        disturbLayout();
        send(c.message);
        EXPECT_EQ(wasLaidOut(), c.laysOut);
        EXPECT_TRUE(find("webPanel")->isVisible());
    }
}

TEST_F(DispatchTest, WindowCreatedShowsOrHidesTheSidePanelAsTheFieldSays)
{
    ASSERT_TRUE(openWindow());

    for (bool shown : {false, true})
    {
        window->sidePanelVisible = shown;
        window->actionListenerCallback(ApplicationConstants::s_actionEditorCreated);
        for (auto* path : {"leftPanel", "resizeBar", "bottomPanel/searchPanel"})
            EXPECT_EQ(find(path)->isVisible(), shown) << path;
    }
}

TEST_F(DispatchTest, ProgressWritesOnlyTheListedRowsValue)
{
    ASSERT_TRUE(openWindow());
    ASSERT_GT(installServerCatalog(), 0);
    const auto movieId = firstMovieId();
    ASSERT_TRUE(engine->appendDownload(engine->getCourseId(0), movieId, "first", false));
    ASSERT_TRUE(waitFor([&] { return engine->getDownloadStatus(0) == Core::completed; }));

    for (int i = 0; i < 3; ++i)
        window->downloadProgress[i] = -1.0;

    disturbLayout();
    send("dp;" + movieId);
    EXPECT_EQ(window->downloadProgress[0], (double)engine->getDownloadProgress(0));
    EXPECT_EQ(window->downloadProgress[1], -1.0);
    EXPECT_FALSE(wasLaidOut());

    window->downloadProgress[0] = -1.0;
    send("dp;not-listed");
    send("dp");
    EXPECT_EQ(window->downloadProgress[0], -1.0);
}

TEST_F(DispatchTest, ButtonsActByName)
{
    ASSERT_TRUE(openWindow());
    ASSERT_GT(installServerCatalog(), 0);
    auto* toggle = find("bottomPanel/toggleLeftPanelButton");

    show("bottomPanel/movieControlsPanel");
    click("bottomPanel/movieControlsPanel/minVolumeButton");
    EXPECT_EQ(window->volume, 0.0f);
    EXPECT_TRUE(toggle->hasKeyboardFocus(false));
    click("bottomPanel/movieControlsPanel/maxVolumeButton");
    EXPECT_EQ(window->volume, 1.0f);

    // Without a movie the seek buttons do nothing.
    click("bottomPanel/movieControlsPanel/backButton");
    click("bottomPanel/movieControlsPanel/forwardButton");
    EXPECT_FALSE(window->movieComponent->isMovieOpen());

    // The favourite flag of the chapter on show flips, and flips back.
    window->movieChapterId = firstMovieId();
    const bool wasFavorite = engine->isFavorite(firstMovieId());
    click("bottomPanel/movieControlsPanel/favoriteToggleButton");
    EXPECT_NE(engine->isFavorite(firstMovieId()), wasFavorite);
    click("bottomPanel/movieControlsPanel/favoriteToggleButton");
    EXPECT_EQ(engine->isFavorite(firstMovieId()), wasFavorite);

    // Without a current course the extras buttons only remember the choice.
    show("bottomPanel/extrasControlsPanel");
    // Without a course the partners button is hidden; shown here to be clicked.
    find("bottomPanel/extrasControlsPanel/partnersButton")->setVisible(true);
    find("bottomPanel/movieControlsPanel")->setVisible(false);
    for (auto [name, extra] :
         {std::pair{"partnersButton", MainWindow::partners}, std::pair{"creditsButton", MainWindow::credits},
          std::pair{"coverButton", MainWindow::cover}})
    {
        click(juce::String("bottomPanel/extrasControlsPanel/") + name);
        EXPECT_EQ(window->currentExtra, extra) << name;
        EXPECT_FALSE(find("imagePanel")->isVisible());
    }

    // The clear button empties the search field and the search.
    // (The button takes clicks only while the index is open.)
    find("bottomPanel/searchPanel/clearSearchButton")->setEnabled(true);
    find<juce::TextEditor>("bottomPanel/searchPanel/searchEditor")->setText("anything", false);
    click("bottomPanel/searchPanel/clearSearchButton");
    EXPECT_TRUE(find<juce::TextEditor>("bottomPanel/searchPanel/searchEditor")->isEmpty());
    EXPECT_TRUE(engine->getSearchKeywords().isEmpty());
    EXPECT_TRUE(toggle->hasKeyboardFocus(false));
}

TEST_F(DispatchTest, ClearCompletedRemovesFinishedDownloads)
{
    ASSERT_TRUE(openWindow());
    ASSERT_GT(installServerCatalog(), 0);
    ASSERT_TRUE(engine->appendDownload(engine->getCourseId(0), firstMovieId(), "first", false));
    ASSERT_TRUE(waitFor([&] { return engine->getDownloadStatus(0) == Core::completed; }));

    show("downloadPanel");
    click("downloadPanel/clearCompletedDownloadsButton");
    EXPECT_EQ(engine->getNumDownloads(), 0);
}

TEST_F(DispatchTest, ResetFolderButtonChoosesTheDataFolderAndReportsOnlyAChange)
{
    ASSERT_TRUE(openWindow());
    show("preferencesPanel");
    auto* chooser = find<juce::FilenameComponent>("preferencesPanel/moviesRootDirectoryComponent");

    struct Listener : juce::FilenameComponentListener
    {
        int changes = 0;
        void filenameComponentChanged(juce::FilenameComponent*) override { ++changes; }
    } listener;
    chooser->addListener(&listener);

    dialogs.answer(0); // the question whether to move the chapters: Cancel
    click("preferencesPanel/resetMoviesRootToDefaultButton");
    EXPECT_EQ(chooser->getCurrentFile(), SharedRes::getInstance()->getApplicationDataDirectory());
    EXPECT_TRUE(waitFor([&] { return listener.changes == 1; }));

    click("preferencesPanel/resetMoviesRootToDefaultButton");
    MessageLoop::runFor(200);
    EXPECT_EQ(listener.changes, 1);
    chooser->removeListener(&listener);
}

TEST_F(DispatchTest, AButtonThatIsNotShowingDoesNothing)
{
    ASSERT_TRUE(openWindow());
    ASSERT_FALSE(find("bottomPanel/movieControlsPanel")->isVisible());
    window->buttonClicked(find<juce::Button>("bottomPanel/movieControlsPanel/minVolumeButton"));
    EXPECT_EQ(window->volume, 1.0f);

    // Its shortcut key neither, though the key reaches the window; shown
    // again, the button takes its key.
    struct KeysSeen : juce::KeyListener
    {
        int h = 0;
        bool keyPressed(const juce::KeyPress& key, juce::Component*) override
        {
            h += key.getTextCharacter() == 'h';
            return false;
        }
    } seen;
    window->addKeyListener(&seen);

    const bool wasShown = window->sidePanelVisible;
    find("bottomPanel")->setVisible(false);
    pressKey("h");
    EXPECT_TRUE(waitFor([&] { return seen.h == 1; }, 5000)) << "the key never reached the window";
    EXPECT_EQ(window->sidePanelVisible, wasShown);

    find("bottomPanel")->setVisible(true);
    pressKey("h");
    EXPECT_TRUE(waitFor([&] { return window->sidePanelVisible != wasShown; }, 5000));
    window->removeKeyListener(&seen);
}
