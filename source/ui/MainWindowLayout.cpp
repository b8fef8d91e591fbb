// The main window's layout: every panel and control at absolute positions
// that follow the window's size, the side panel's visibility and the frame's
// own buttons.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "frame/PreferencesManager.h"
#include "platform/EmbeddedWebBrowser.h"
#include "platform/MovieComponent.h"
#include "ui/BackgroundPanel.h"
#include "ui/ResizeBar.h"
#include "zt/ProSlider.h"

namespace
{
constexpr int bottomBarHeight = 55;
constexpr int resizeBarWidth = 7;
constexpr int searchPanelWidth = 220;
constexpr int bottomBarLeft = 48;
} // namespace

juce::Rectangle<int> MainWindow::computeMovieBounds(int naturalWidth, int naturalHeight, int panelWidth,
                                                    int panelHeight)
{
    const juce::Rectangle<int> wholePanel(0, 0, panelWidth, panelHeight);

    // Without a size to keep, or without room, the movie takes the whole panel.
    if (naturalWidth <= 0 || naturalHeight <= 0 || panelWidth <= 0 || panelHeight <= 0)
        return wholePanel;

    const float aspect = (float)naturalWidth / (float)naturalHeight;
    const float panelAspect = (float)panelWidth / (float)panelHeight;
    int width, height;

    if (panelAspect > aspect)
    {
        height = panelHeight;
        width = juce::roundToInt((float)panelHeight * aspect);
    }
    else
    {
        width = panelWidth;
        height = juce::roundToInt((float)panelWidth / aspect);
    }

    return {(panelWidth - width) / 2, (panelHeight - height) / 2, width, height};
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();

    // The toolkit lays the window out while the base class is being built.
    if (content == nullptr)
        return;

    const int W = content->getWidth();
    const int H = content->getHeight();
    const int S = sidePanelSize;
    const int L = sidePanelVisible ? S + resizeBarWidth : 0;
    const int A = H - bottomBarHeight;
    const int PW = W - L;

    auto place = [this](const char* path, int x, int y, int w, int h)
    {
        if (auto* component = _getComponent(path))
            component->setBounds(x, y, w, h);
    };

    // The side panel and the main area.
    place("leftPanel", 0, 0, S, A);
    place("leftPanel/treeView", 0, 0, S, A);
    place("resizeBar", S, 0, resizeBarWidth, A);

    for (auto* panel :
         {"moviePanel", "webPanel", "imagePanel", "messagePanel", "preferencesPanel", "downloadPanel"})
        place(panel, L, 0, PW, A);

    _placeMovieComponent(PW, A);

    if (browser != nullptr)
        browser->setBounds(0, 0, PW, A);

    if (auto* label = _getComponent("messagePanel/messageLabel"))
        label->setBounds((PW - label->getWidth()) / 2, (A - label->getHeight()) / 2, label->getWidth(),
                         label->getHeight());

    // The preferences: labels of a section at x 5, a row's controls at 25 and 240.
    place("preferencesPanel/languageSectionLabel", 5, 10, 210, 20);
    place("preferencesPanel/coursesLanguageLabel", 25, 45, 210, 20);
    place("preferencesPanel/coursesLanguageCombo", 240, 45, 210, 20);
    place("preferencesPanel/storageSectionLabel", 5, 100, 210, 20);
    place("preferencesPanel/moviesRootDirectoryLabel", 25, 135, 210, 20);
    place("preferencesPanel/moviesRootDirectoryComponent", 240, 135, PW - 400, 20);
    place("preferencesPanel/resetMoviesRootToDefaultButton", PW - 155, 135, 150, 20);
    place("preferencesPanel/backupSectionLabel", 5, 190, 210, 20);
    place("preferencesPanel/backupButton", 25, 225, 210, 25);
    place("preferencesPanel/restoreButton", 240, 225, 210, 25);
    place("preferencesPanel/loggingSectionLabel", 5, 285, 210, 20);
    place("preferencesPanel/loggingLabel", 25, 320, 210, 20);
    place("preferencesPanel/loggingCombo", 240, 320, 210, 20);

    // The download list.
    place("downloadPanel/downloadViewport", 0, 0, PW, H - 110);
    place("downloadPanel/clearCompletedDownloadsButton", 5, H - 85, 120, 25);
    _placeDownloadRows(PW);

    // The bottom bar; the movie and the extras controls share one place.
    const int X0 = sidePanelVisible ? bottomBarLeft + searchPanelWidth : bottomBarLeft;
    place("bottomPanel", 0, A, W, bottomBarHeight);
    place("bottomPanel/toggleLeftPanelButton", 10, 13, 28, 28);
    place("bottomPanel/searchPanel", bottomBarLeft, 0, searchPanelWidth, bottomBarHeight);
    place("bottomPanel/movieControlsPanel", X0, 0, W - X0, bottomBarHeight);
    place("bottomPanel/extrasControlsPanel", X0, 0, W - X0, bottomBarHeight);

    const int middle = bottomBarHeight / 2;
    place("bottomPanel/searchPanel/searchEditor", 0, middle - 11, searchPanelWidth - 70, 22);
    place("bottomPanel/searchPanel/clearSearchButton", searchPanelWidth - 92, middle - 11, 22, 22);
    place("bottomPanel/searchPanel/searchResultLabel", searchPanelWidth - 70, middle - 11, 70, 22);

    const int E = W - X0;
    place("bottomPanel/extrasControlsPanel/coverButton", E - 82, middle - 12, 24, 24);
    place("bottomPanel/extrasControlsPanel/creditsButton", E - 59, middle - 12, 24, 24);
    place("bottomPanel/extrasControlsPanel/partnersButton", E - 36, middle - 12, 24, 24);

    const int R = W - X0;
    const juce::String controls("bottomPanel/movieControlsPanel/");
    auto placeControl = [&place, &controls](const char* name, int x, int y, int w, int h)
    { place((controls + name).toRawUTF8(), x, y, w, h); };

    placeControl("minVolumeButton", 5, middle - 8, 17, 17);
    placeControl("volumeSlider", 22, middle - 8, 70, 17);
    placeControl("maxVolumeButton", 92, middle - 8, 17, 17);
    placeControl("prevButton", 124, middle - 14, 28, 28);
    placeControl("backButton", 162, middle - 14, 28, 28);
    placeControl("playPauseButton", 200, middle - 14, 28, 28);
    placeControl("forwardButton", 239, middle - 14, 28, 28);
    placeControl("nextButton", 277, middle - 14, 28, 28);
    placeControl("positionSlider", 320, middle - 8, R - 529, 16);
    placeControl("timeLabel", R - 204, middle - 10, 80, 20);
    placeControl("addMarkerButton", R - 120, middle - 14, 28, 28);
    placeControl("favoriteToggleButton", R - 82, middle - 14, 28, 28);
    placeControl("originalSizeButton", R - 45, middle - 14, 28, 28);

    _updateMarkersAndSearchOccurrences();

    if (!isFullScreen())
        PreferencesManager::getInstance()->setStartupWindowSize(getWidth(), getHeight());
}

void MainWindow::_placeMovieComponent(int panelWidth, int panelHeight)
{
    if (movieComponent == nullptr)
        return;

    int naturalWidth = 0, naturalHeight = 0;
    if (movieComponent->isMovieOpen())
        movieComponent->getMovieNormalSize(naturalWidth, naturalHeight);

    movieComponent->setBounds(computeMovieBounds(naturalWidth, naturalHeight, panelWidth, panelHeight));
}

void MainWindow::_placeDownloadRows(int panelWidth)
{
    auto* viewport = _getComponent<juce::Viewport>("downloadPanel/downloadViewport");

    if (viewport == nullptr || downloadList == nullptr)
        return;

    // The engine's list has no limit of its own; only the rows that exist are placed.
    const int count =
        juce::jlimit(0, juce::jmin(maxNumDownloads, (int)downloadRows.size()), core->getNumDownloads());
    const int thickness = viewport->getScrollBarThickness();
    const int rowWidth = panelWidth - thickness - 35;
    int y = 5;

    for (int i = 0; i < count; ++i)
    {
        const auto& row = downloadRows[(size_t)i];
        row.label->setBounds(5, y + 5, rowWidth, 20);
        row.progress->setBounds(5, y + 30, rowWidth, 25);
        row.remove->setBounds(rowWidth + 10, y + 30, 25, 25);
        y += 60;
    }

    downloadList->setSize(panelWidth - thickness, y);
}

void MainWindow::_updateLeftPanelVisibility()
{
    for (auto* path : {"leftPanel", "resizeBar", "bottomPanel/searchPanel"})
        if (auto* component = _getComponent(path))
            component->setVisible(sidePanelVisible);
}

juce::BorderSize<int> MainWindow::getBorderThickness()
{
    return juce::BorderSize<int>(0);
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}

void MainWindow::maximiseButtonPressed()
{
    juce::DocumentWindow::maximiseButtonPressed();
    PreferencesManager::getInstance()->setStartupMaximiseWindow(isFullScreen());
}

void MainWindow::focusGained(FocusChangeType)
{
    // The window system reports the window active only after the click that
    // activated it has been handled, so the control clicked could not take
    // the keyboard then and the window took it itself, where no control
    // hears the keys. It goes to the control that was clicked (or, through
    // the toolkit's own search from there, to the one that wants it).
    if (!hasKeyboardFocus(false))
        return;

    const auto pressed =
        getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownPosition())
            .roundToInt();
    auto* clicked = getComponentAt(pressed);

    if (clicked == nullptr || clicked == this)
        clicked = content.get();

    clicked->grabKeyboardFocus();
}
