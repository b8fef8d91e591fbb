// The window's layout at several sizes, with the side panel shown and hidden,
// and the side panel's toggle and resize bar.
#include "window/WindowFixture.h"

#include "frame/MouseEventFactory.h"
#include "frame/PreferencesManager.h"
#include "support/PreferencesFiles.h"

namespace
{
struct Placement
{
    const char* path;
    juce::Rectangle<int> bounds;
};

// Every placed path for a content area of W x H with the side panel S wide,
// shown or hidden: the main area starts at L, is PW wide and A high; the
// movie controls are R wide.
std::vector<Placement> expectedPlacements(int W, int H, int S, bool shown)
{
    // The 7 is the resize bar's width and the 55 the bottom panel's height. X0 is where the movie
    // controls start: 48 past the toggle button, plus the 220 of the search panel when the side
    // panel is shown. For 1030 x 545 with S = 291 shown, this gives L = 298, A = 490, PW = 732, X0
    // = 268 and R = 762.
    const int L = shown ? S + 7 : 0, A = H - 55, PW = W - L, X0 = shown ? 268 : 48, R = W - X0;
    const juce::String mc = "bottomPanel/movieControlsPanel/";
    // Widths that can go negative are clamped with jmax. In the 1030 x 545 case the folder chooser
    // is 732 - 400 = 332 wide and the position slider is 762 - 529 = 233 wide.
    return {
        {"leftPanel", {0, 0, S, A}},
        {"leftPanel/treeView", {0, 0, S, A}},
        {"resizeBar", {S, 0, 7, A}},
        {"moviePanel", {L, 0, PW, A}},
        {"webPanel", {L, 0, PW, A}},
        {"imagePanel", {L, 0, PW, A}},
        {"messagePanel", {L, 0, PW, A}},
        {"preferencesPanel", {L, 0, PW, A}},
        {"downloadPanel", {L, 0, PW, A}},
        {"downloadPanel/downloadViewport", {0, 0, PW, H - 110}},
        {"downloadPanel/clearCompletedDownloadsButton", {5, H - 85, 120, 25}},
        {"preferencesPanel/languageSectionLabel", {5, 10, 210, 20}},
        {"preferencesPanel/coursesLanguageLabel", {25, 45, 210, 20}},
        {"preferencesPanel/coursesLanguageCombo", {240, 45, 210, 20}},
        {"preferencesPanel/storageSectionLabel", {5, 100, 210, 20}},
        {"preferencesPanel/moviesRootDirectoryLabel", {25, 135, 210, 20}},
        {"preferencesPanel/moviesRootDirectoryComponent", {240, 135, juce::jmax(0, PW - 400), 20}},
        {"preferencesPanel/resetMoviesRootToDefaultButton", {PW - 155, 135, 150, 20}},
        {"preferencesPanel/backupSectionLabel", {5, 190, 210, 20}},
        {"preferencesPanel/backupButton", {25, 225, 210, 25}},
        {"preferencesPanel/restoreButton", {240, 225, 210, 25}},
        {"preferencesPanel/loggingSectionLabel", {5, 285, 210, 20}},
        {"preferencesPanel/loggingLabel", {25, 320, 210, 20}},
        {"preferencesPanel/loggingCombo", {240, 320, 210, 20}},
        {"bottomPanel", {0, A, W, 55}},
        {"bottomPanel/toggleLeftPanelButton", {10, 13, 28, 28}},
        {"bottomPanel/searchPanel", {48, 0, 220, 55}},
        {"bottomPanel/searchPanel/searchEditor", {0, 16, 150, 22}},
        {"bottomPanel/searchPanel/clearSearchButton", {128, 16, 22, 22}},
        {"bottomPanel/searchPanel/searchResultLabel", {150, 16, 70, 22}},
        {"bottomPanel/movieControlsPanel", {X0, 0, W - X0, 55}},
        {"bottomPanel/extrasControlsPanel", {X0, 0, W - X0, 55}},
        {"bottomPanel/extrasControlsPanel/coverButton", {R - 82, 15, 24, 24}},
        {"bottomPanel/extrasControlsPanel/creditsButton", {R - 59, 15, 24, 24}},
        {"bottomPanel/extrasControlsPanel/partnersButton", {R - 36, 15, 24, 24}},
        {"bottomPanel/movieControlsPanel/minVolumeButton", {5, 19, 17, 17}},
        {"bottomPanel/movieControlsPanel/volumeSlider", {22, 19, 70, 17}},
        {"bottomPanel/movieControlsPanel/maxVolumeButton", {92, 19, 17, 17}},
        {"bottomPanel/movieControlsPanel/prevButton", {124, 13, 28, 28}},
        {"bottomPanel/movieControlsPanel/backButton", {162, 13, 28, 28}},
        {"bottomPanel/movieControlsPanel/playPauseButton", {200, 13, 28, 28}},
        {"bottomPanel/movieControlsPanel/forwardButton", {239, 13, 28, 28}},
        {"bottomPanel/movieControlsPanel/nextButton", {277, 13, 28, 28}},
        {"bottomPanel/movieControlsPanel/positionSlider", {320, 19, juce::jmax(0, R - 529), 16}},
        {"bottomPanel/movieControlsPanel/timeLabel", {R - 204, 17, 80, 20}},
        {"bottomPanel/movieControlsPanel/addMarkerButton", {R - 120, 13, 28, 28}},
        {"bottomPanel/movieControlsPanel/favoriteToggleButton", {R - 82, 13, 28, 28}},
        {"bottomPanel/movieControlsPanel/originalSizeButton", {R - 45, 13, 28, 28}},
    };
}

// Window fixture that resizes the content area and compares every placed component against
// expectedPlacements.
class LayoutTest : public WindowFixture
{
protected:
    // Sizes the window so that its content area is W x H.
    void setContentSize(int W, int H)
    {
        // The window's outer height includes its frame, so the difference between window and
        // content height is added to H to give the content exactly H.
        window->setSize(W, H + window->getHeight() - window->content->getHeight());
        ASSERT_EQ(window->content->getWidth(), W);
        ASSERT_EQ(window->content->getHeight(), H);
    }

    // Each path is traced on its own, so a failure names the component that is misplaced.
    void expectPlacements(int W, int H, int S, bool shown)
    {
        for (const auto& placement : expectedPlacements(W, H, S, shown))
        {
            SCOPED_TRACE(placement.path);
            EXPECT_EQ(boundsOf(placement.path), placement.bounds);
        }
    }
};
} // namespace

TEST_F(LayoutTest, EveryComponentIsPlacedAtEachSizeWithTheSidePanelShownAndHidden)
{
    struct Case
    {
        int width, height, sidePanel;
    };

    ASSERT_TRUE(openWindow());

    // The last case has a 600 wide side panel in a 950 wide window, which pushes some widths to
    // their clamped minimum.
    for (const auto& c : {Case{1030, 545, 291}, Case{1200, 700, 400}, Case{950, 445, 600}})
    {
        for (bool shown : {true, false})
        {
            SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height) + ", side panel " +
                         juce::String(c.sidePanel) + (shown ? " shown" : " hidden"));
            // The side panel fields are set before resizing so that the layout reads them.
            window->sidePanelSize = c.sidePanel;
            window->sidePanelVisible = shown;
            setContentSize(c.width, c.height);
            // In the second pass only sidePanelVisible changes and the size stays the same, so
            // setSize alone need not lay out again; resized() is called directly.
            window->resized();
            expectPlacements(c.width, c.height, c.sidePanel, shown);
        }
    }
}

TEST_F(LayoutTest, TheNarrowestWindowWithTheWidestSidePanel)
{
    ASSERT_TRUE(openWindow());
    window->sidePanelSize = 600;
    // The side panel is shown by default, so L = 607 and PW = 950 - 607 = 343.
    setContentSize(950, 500);
    window->resized();

    EXPECT_EQ(boundsOf("webPanel").getWidth(), 343);
    // The folder chooser's width would be -57: the toolkit takes it as 0.
    EXPECT_EQ(boundsOf("preferencesPanel/moviesRootDirectoryComponent").getWidth(), 0);
    // Here X0 = 268, so R = 682, and the slider gets 682 - 529 = 153.
    EXPECT_EQ(boundsOf("bottomPanel/movieControlsPanel/positionSlider").getWidth(), 153);
}

TEST_F(LayoutTest, TheLayoutFollowsTheWindowsSizeAndStoresIt)
{
    ASSERT_TRUE(openWindow());
    // This sets the window's own size, not the content's, so the stored startup size is the
    // window's 1100 x 650.
    window->setSize(1100, 650);
    EXPECT_EQ(boundsOf("bottomPanel").getWidth(), 1100);
    // An x of 298 is the default side panel of 291 plus the 7 wide bar, and 802 is 1100 - 298.
    EXPECT_EQ(boundsOf("webPanel"), juce::Rectangle<int>(298, 0, 802, window->content->getHeight() - 55));
    EXPECT_EQ(PreferencesManager::getInstance()->getStartupWindowWidth(), 1100);
    EXPECT_EQ(PreferencesManager::getInstance()->getStartupWindowHeight(), 650);
}

TEST_F(LayoutTest, TheToggleButtonAndItsKeyHideAndShowTheSidePanel)
{
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(window->sidePanelVisible);

    // Hiding the side panel moves the main area to x 0 and the movie controls back to the 48 after
    // the toggle button.
    click("bottomPanel/toggleLeftPanelButton");
    EXPECT_FALSE(window->sidePanelVisible);
    for (auto* path : {"leftPanel", "resizeBar", "bottomPanel/searchPanel"})
        EXPECT_FALSE(find(path)->isVisible()) << path;
    EXPECT_EQ(boundsOf("webPanel").getX(), 0);
    EXPECT_EQ(boundsOf("bottomPanel/movieControlsPanel").getX(), 48);
    // Saved at once: the file says so.
    EXPECT_EQ(PreferencesFiles::read(preferencesFile)["startupSidebarVisibility"], "0");

    // The h key does the same as the toggle button.
    pressKey("h");
    EXPECT_TRUE(window->sidePanelVisible);
    for (auto* path : {"leftPanel", "resizeBar", "bottomPanel/searchPanel"})
        EXPECT_TRUE(find(path)->isVisible()) << path;
    // With the side panel shown again, the layout is back at 291 + 7 for the main area and 48 +
    // 220 for the controls.
    EXPECT_EQ(boundsOf("webPanel").getX(), 298);
    EXPECT_EQ(boundsOf("bottomPanel/movieControlsPanel").getX(), 268);
    // Keyboard focus goes back to the toggle button after any click.
    EXPECT_TRUE(find("bottomPanel/toggleLeftPanelButton")->hasKeyboardFocus(false));
}

TEST_F(LayoutTest, TheSidePanelStartsHiddenWhenThePreferencesSaySo)
{
    // The preferences are set before the window opens, so it starts from them.
    preferences.set("startupSidebarVisibility", "0");
    preferences.set("startupSidebarSize", "350");
    ASSERT_TRUE(openWindow());
    EXPECT_FALSE(find("leftPanel")->isVisible());
    EXPECT_FALSE(find("bottomPanel/searchPanel")->isVisible());
    EXPECT_EQ(boundsOf("webPanel").getX(), 0);
    // The resize bar keeps its place at the stored side panel width even while it is hidden.
    EXPECT_EQ(boundsOf("resizeBar").getX(), 350);
}

TEST_F(LayoutTest, DraggingTheResizeBarSetsTheSidePanelWithinItsLimits)
{
    ASSERT_TRUE(openWindow());
    auto* bar = find("resizeBar");
    ASSERT_NE(bar, nullptr);
    auto& prefs = *PreferencesManager::getInstance();

    struct Case
    {
        int startWidth, dragBy, expected;
    };

    // The cases show the limits. A drag to 191 ends at 291, one to 691 ends at 600, and sizes in
    // between are kept as they are.
    for (const auto& c :
         {Case{291, -100, 291}, Case{291, 400, 600}, Case{400, 50, 450}, Case{450, -120, 330}})
    {
        SCOPED_TRACE(juce::String(c.startWidth) + " + " + juce::String(c.dragBy));
        window->sidePanelSize = c.startWidth;
        prefs.setStartupSidePanelSize(c.startWidth);
        window->resized();

        // The press lands 3 pixels inside the bar, and the mouse then moves by dragBy
        // horizontally.
        drag(*bar, {3, 100}, {c.dragBy, 0});
        EXPECT_EQ(window->sidePanelSize, c.expected);
        EXPECT_EQ(prefs.getStartupSidePanelSize(), c.expected);
        // The main area follows the new size plus the 7 wide bar.
        EXPECT_EQ(boundsOf("webPanel").getX(), c.expected + 7);
        EXPECT_EQ(boundsOf("resizeBar").getX(), c.expected);
    }
}

TEST_F(LayoutTest, DraggingTheBarShowsASidePanelHiddenDuringTheDrag)
{
    // The toolkit sends no mouse events to a hidden component: the steps of
    // a drag whose bar was hidden by the toggle key are handed to it directly.
    ASSERT_TRUE(openWindow());
    auto* bar = find("resizeBar");
    ASSERT_NE(bar, nullptr);
    const juce::Point<float> start(3.0f, 100.0f);
    // Each step's position is an offset from the press point, not from the previous step, so
    // step(40) means 40 past the press.
    auto step = [&](float dx)
    {
        return MouseEventFactory::make(*bar, juce::ModifierKeys::leftButtonModifier,
                                       start + juce::Point<float>(dx, 0), start, 1, true);
    };

    bar->mouseDown(MouseEventFactory::make(*bar, juce::ModifierKeys::leftButtonModifier, start, start));
    bar->mouseDrag(step(20));
    // 291 + 20.
    EXPECT_EQ(window->sidePanelSize, 311);

    pressKey("h");
    ASSERT_FALSE(window->sidePanelVisible);

    // With the bar hidden, this step reaches it only because it is handed over directly.
    bar->mouseDrag(step(40));
    EXPECT_TRUE(window->sidePanelVisible);
    EXPECT_TRUE(find("leftPanel")->isVisible());
    // Showing the panel is saved to the preferences file at once.
    EXPECT_EQ(PreferencesFiles::read(preferencesFile)["startupSidebarVisibility"], "1");
    // 291 + 40, measured from the press.
    EXPECT_EQ(window->sidePanelSize, 331);
    // 331 + 7.
    EXPECT_EQ(boundsOf("webPanel").getX(), 338);
}

TEST(MovieBounds, TheMovieKeepsItsProportionsCentredAndNeverDividesByZero)
{
    struct Case
    {
        int naturalWidth, naturalHeight, panelWidth, panelHeight;
        juce::Rectangle<int> expected;
    };

    // For 640 x 480 in an 800 x 400 panel, the height limits the size. The width is 400 * 640 /
    // 480 = 533.3, truncated to 533, and x is (800 - 533) / 2 = 133.5, giving 133. In the square
    // panel the width limits instead: the height is 300 and y = 50. A zero natural width or height
    // gives the whole panel, and a zero panel side stays zero.
    const Case cases[] = {
        {640, 480, 800, 400, {133, 0, 533, 400}}, // a wide panel: bars at the sides
        {640, 480, 400, 400, {0, 50, 400, 300}},  // a square panel: bars above and below
        {400, 400, 400, 400, {0, 0, 400, 400}},   // the same proportions
        {0, 0, 800, 400, {0, 0, 800, 400}},       // no natural size: the whole panel
        {640, 0, 800, 400, {0, 0, 800, 400}},     {640, 480, 0, 400, {0, 0, 0, 400}}, // no room
        {640, 480, 800, 0, {0, 0, 800, 0}},
    };

    for (const auto& c : cases)
        EXPECT_EQ(
            MainWindow::computeMovieBounds(c.naturalWidth, c.naturalHeight, c.panelWidth, c.panelHeight),
            c.expected)
            << c.naturalWidth << "x" << c.naturalHeight << " in " << c.panelWidth << "x" << c.panelHeight;
}
