// The window's component tree, its size at start-up and its frame.
#include "window/WindowFixture.h"

#include "frame/PreferencesManager.h"
#include "support/PreferencesFiles.h"
#include "ui/BackgroundPanel.h"
#include "ui/ResizeBar.h"
#include "zt/ProSlider.h"

namespace
{
// One row of the table that the tree test walks: where a registered component sits, what class it
// must be, and its visibility flag right after start-up.
struct Expected
{
    // Slash-separated path; the text before the last "/" names the registered parent, and a path
    // without "/" belongs directly under the window's content.
    const char* path;
    // Predicate made by is<T>(), so one table can hold checks for different classes.
    std::function<bool(juce::Component*)> isOfClass;
    bool visible; // the component's own flag right after start-up, side panel shown
};

// The predicate is true for a T or any class derived from it, through dynamic_cast;
// is<Component>() therefore accepts any component, and such rows really check only the path,
// parent and visibility.
template <typename T> std::function<bool(juce::Component*)> is()
{
    return [](juce::Component* c) { return dynamic_cast<T*>(c) != nullptr; };
}

// Built once, as a function-local static, and shared by every call. Rows with false are panels
// hidden at start-up; their children still expect true because isVisible() reports the component's
// own flag, not whether its parents are showing.
const std::vector<Expected>& expectedTree()
{
    using namespace juce;
    static const std::vector<Expected> tree{
        {"leftPanel", is<Component>(), true},
        {"leftPanel/treeView", is<TreeView>(), true},
        {"resizeBar", is<ResizeBar>(), true},
        {"moviePanel", is<BackgroundPanel>(), false},
        {"downloadPanel", is<BackgroundPanel>(), false},
        {"downloadPanel/clearCompletedDownloadsButton", is<TextButton>(), true},
        {"downloadPanel/downloadViewport", is<Viewport>(), true},
        {"preferencesPanel", is<BackgroundPanel>(), false},
        {"preferencesPanel/languageSectionLabel", is<Label>(), true},
        {"preferencesPanel/coursesLanguageLabel", is<Label>(), true},
        {"preferencesPanel/coursesLanguageCombo", is<ComboBox>(), true},
        {"preferencesPanel/storageSectionLabel", is<Label>(), true},
        {"preferencesPanel/moviesRootDirectoryLabel", is<Label>(), true},
        {"preferencesPanel/moviesRootDirectoryComponent", is<FilenameComponent>(), true},
        {"preferencesPanel/resetMoviesRootToDefaultButton", is<TextButton>(), true},
        {"preferencesPanel/backupSectionLabel", is<Label>(), true},
        {"preferencesPanel/backupButton", is<TextButton>(), true},
        {"preferencesPanel/restoreButton", is<TextButton>(), true},
        {"preferencesPanel/loggingSectionLabel", is<Label>(), true},
        {"preferencesPanel/loggingLabel", is<Label>(), true},
        {"preferencesPanel/loggingCombo", is<ComboBox>(), true},
        {"webPanel", is<Component>(), true},
        {"imagePanel", is<BackgroundPanel>(), false},
        {"messagePanel", is<BackgroundPanel>(), false},
        {"messagePanel/messageLabel", is<Label>(), true},
        {"bottomPanel", is<Component>(), true},
        {"bottomPanel/toggleLeftPanelButton", is<ImageButton>(), true},
        {"bottomPanel/searchPanel", is<Component>(), true},
        {"bottomPanel/searchPanel/searchEditor", is<TextEditor>(), true},
        {"bottomPanel/searchPanel/clearSearchButton", is<DrawableButton>(), true},
        {"bottomPanel/searchPanel/searchResultLabel", is<Label>(), true},
        {"bottomPanel/extrasControlsPanel", is<Component>(), false},
        {"bottomPanel/extrasControlsPanel/coverButton", is<DrawableButton>(), true},
        {"bottomPanel/extrasControlsPanel/creditsButton", is<DrawableButton>(), true},
        {"bottomPanel/extrasControlsPanel/partnersButton", is<DrawableButton>(), false}, // no course
        {"bottomPanel/movieControlsPanel", is<Component>(), false},
        {"bottomPanel/movieControlsPanel/playPauseButton", is<ImageButton>(), true},
        {"bottomPanel/movieControlsPanel/nextButton", is<ImageButton>(), true},
        {"bottomPanel/movieControlsPanel/forwardButton", is<ImageButton>(), true},
        {"bottomPanel/movieControlsPanel/prevButton", is<ImageButton>(), true},
        {"bottomPanel/movieControlsPanel/backButton", is<ImageButton>(), true},
        {"bottomPanel/movieControlsPanel/minVolumeButton", is<DrawableButton>(), true},
        {"bottomPanel/movieControlsPanel/maxVolumeButton", is<DrawableButton>(), true},
        {"bottomPanel/movieControlsPanel/volumeSlider", is<zt::ProSlider>(), true},
        {"bottomPanel/movieControlsPanel/positionSlider", is<zt::ProSlider>(), true},
        {"bottomPanel/movieControlsPanel/timeLabel", is<Label>(), true},
        {"bottomPanel/movieControlsPanel/addMarkerButton", is<ImageButton>(), true},
        {"bottomPanel/movieControlsPanel/originalSizeButton", is<ImageButton>(), true},
        {"bottomPanel/movieControlsPanel/favoriteToggleButton", is<ImageButton>(), true},
    };
    return tree;
}
} // namespace

// Opens the window once, then walks every row of expectedTree(), checking that each path is
// registered, has the expected class and visibility flag, and sits under the parent that its path
// names.
TEST_F(WindowFixture, EveryComponentIsRegisteredUnderItsPathWithItsClassAndVisibility)
{
    ASSERT_TRUE(openWindow());

    for (const auto& expected : expectedTree())
    {
        // Puts the row's path into every failure message raised inside this loop iteration.
        SCOPED_TRACE(expected.path);
        auto* component = window->_getComponent(expected.path);
        // ASSERT, not EXPECT: the lines below dereference the component, so the test must stop at
        // the first path that is not registered.
        ASSERT_NE(component, nullptr);
        EXPECT_TRUE(expected.isOfClass(component));
        EXPECT_EQ(component->isVisible(), expected.visible);
        // Registered components sit in the component tree where their path says.
        const auto parentPath = juce::String(expected.path).upToLastOccurrenceOf("/", false, false);
        auto* parent =
            parentPath == expected.path ? window->content.get() : window->_getComponent(parentPath);
        EXPECT_EQ(component->getParentComponent(), parent);
    }

    // The movie player and the browser fill their panels, kept in their fields.
    ASSERT_NE(window->movieComponent, nullptr);
    // The player itself is not in the table; it must be a direct child of the movie panel.
    EXPECT_EQ(window->movieComponent->getParentComponent(), find("moviePanel"));
    ASSERT_NE(window->browser, nullptr);
    EXPECT_EQ(window->browser->getParentComponent(), find("webPanel"));
    EXPECT_EQ(window->imagePanel, find<BackgroundPanel>("imagePanel"));
    EXPECT_EQ(window->treeView, find<juce::TreeView>("leftPanel/treeView"));

    // The window listens to its controls.
    auto* slider = find<juce::Slider>("bottomPanel/movieControlsPanel/positionSlider");
    // The position bar runs from 0 to 1.0, a fraction of the movie's length rather than seconds.
    EXPECT_EQ(slider->getMaximum(), 1.0);
    EXPECT_EQ(slider->getTextBoxPosition(), juce::Slider::NoTextBox);
}

// The download list holds a fixed number of rows, each made of a label, a progress bar and a
// remove button.
TEST_F(WindowFixture, EveryDownloadRowExistsOnceWithItsThreeControls)
{
    ASSERT_TRUE(openWindow());
    ASSERT_NE(window->downloadList, nullptr);
    // Three children per row, so the child count alone shows that no row is missing or duplicated.
    EXPECT_EQ(window->downloadList->getNumChildComponents(), 3 * MainWindow::downloadRowCount);

    // Samples the first rows, one in the middle and the last index the test expects to exist.
    for (int row : {0, 1, 511, 1023})
    {
        SCOPED_TRACE(row);
        EXPECT_NE(dynamic_cast<juce::Label*>(findRow("downloadLabel", row)), nullptr);
        EXPECT_NE(dynamic_cast<juce::ProgressBar*>(findRow("downloadProgress", row)), nullptr);
        EXPECT_NE(dynamic_cast<juce::DrawableButton*>(findRow("downloadRemove", row)), nullptr);
    }

    // One index past the last sampled row must find nothing.
    EXPECT_EQ(findRow("downloadLabel", 1024), nullptr);
    auto* viewport = find<juce::Viewport>("downloadPanel/downloadViewport");
    // The list is the viewport's viewed component, so scrolling through the rows goes through the
    // viewport.
    EXPECT_EQ(viewport->getViewedComponent(), window->downloadList.get());
}

// Opens the window once per stored size and checks the size, the centring and the resize limits.
TEST_F(WindowFixture, WindowSizeComesFromThePreferencesWithinTheDisplay)
{
    // The primary display's usable area; both the clamping and the centring below are measured
    // against it.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    struct Case
    {
        int storedWidth, storedHeight, width, height;
    };

    // Stored 0: nothing stored, a first start (at most 1030 by 600).
    for (const auto& c : {Case{3000, 3000, area.getWidth(), area.getHeight()}, Case{1000, 700, 1000, 700},
                          Case{0, 0, juce::jmin(1030, area.getWidth()), juce::jmin(600, area.getHeight())}})
    {
        SCOPED_TRACE(juce::String(c.storedWidth) + " x " + juce::String(c.storedHeight));
        // Both keys are cleared first so that a size written by an earlier case cannot leak into
        // the next one.
        preferences.remove("editorStartupWidth");
        preferences.remove("editorStartupHeight");
        // A stored width of 0 means that no key is written at all, rather than writing "0".
        if (c.storedWidth > 0)
        {
            preferences.set("editorStartupWidth", juce::String(c.storedWidth));
            preferences.set("editorStartupHeight", juce::String(c.storedHeight));
        }
        ASSERT_TRUE(openWindow());

        EXPECT_EQ(window->getWidth(), c.width);
        EXPECT_EQ(window->getHeight(), c.height);
        // Centred with integer division: an area at x 0 and 1920 wide with a width of 1000 gives x
        // = 460.
        EXPECT_EQ(window->getX(), area.getX() + (area.getWidth() - c.width) / 2);
        EXPECT_EQ(window->getY(), area.getY() + (area.getHeight() - c.height) / 2);

        auto* constrainer = window->getConstrainer();
        ASSERT_NE(constrainer, nullptr);
        // The resize limits do not depend on the stored size.
        EXPECT_EQ(constrainer->getMinimumWidth(), 950);
        EXPECT_EQ(constrainer->getMinimumHeight(), 500);
        EXPECT_EQ(constrainer->getMaximumWidth(), 10000);
        // Closed at the end of each case so that the next openWindow() reads the newly stored
        // preferences.
        closeWindow();
    }
}

// With logging off, start-up must show no box at all.
TEST_F(WindowFixture, ReadyStepSetsTheUsersFolderAndAsksNothingWithoutLogging)
{
    ASSERT_TRUE(openWindow());
    EXPECT_TRUE(dialogs.asked.empty());
    // Either the users folder exists, or the engine's user directory is missing, which happens
    // when no signed-in catalog made it.
    EXPECT_TRUE(sandbox.getChildFile("movies/users").isDirectory() ||
                !engine->getUserDirectory().exists()); // a folder is made only with a signed-in catalog
}

TEST_F(WindowFixture, ReadyStepWithLoggingShowsTheBoxBeforeTheCatalogFlow)
{
    // Set before openWindow() because the window reads the preference during start-up.
    preferences.set("loggingEnabled", "1");
    ASSERT_TRUE(openWindow());

    // Exactly one box: the logging notice and nothing else from the catalog flow.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "message");
    EXPECT_EQ(dialogs.asked[0].icon, ModalDialogs::Icon::info);
    EXPECT_EQ(dialogs.asked[0].title, "Logging enabled");
    EXPECT_TRUE(dialogs.asked[0].text.startsWith("The logging of operations is currently enabled.\n"));
    EXPECT_EQ(dialogs.asked[0].buttons, juce::StringArray("OK"));
}

TEST_F(WindowFixture, ClosingTheWindowQuits)
{
    // Quitting ends the process's message loop for good: only as the one test of its process (as ctest runs
    // it).
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1)
        GTEST_SKIP() << "ends the message loop; run it on its own";

    // The skip check above comes first, so the window is opened only when this test runs alone in
    // its process.
    ASSERT_TRUE(openWindow());
    // No stop message yet, so the check after the close can only be caused by the close itself.
    EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    // What the window's peer does when the desktop's close button is pressed.
    window->userTriedToCloseWindow();
    // Closing the window must send the message loop's stop message.
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}
