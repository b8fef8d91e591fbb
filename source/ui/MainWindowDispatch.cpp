// The main window's two dispatchers: the engine's action messages, each of
// which refreshes the views it concerns from the engine's current state, and
// the clicks of every button, told apart by component name.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/ModalDialogs.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "platform/MovieComponent.h"
#include "ui/MoviesFolderMove.h"

void MainWindow::actionListenerCallback(const juce::String& message)
{
    _updateInterface(zt::TokenList::fromString(message));
}

void MainWindow::_makeDispatchTables()
{
    using AC = ApplicationConstants;

    const Action repaintTree = [this](const zt::TokenList&) { _repaintTreeView(); };
    const Action repaintTreeAndDownloads = [this](const zt::TokenList&)
    {
        _repaintTreeView();
        _updateDownloadList();
    };
    // The layout places the marker triangles again.
    const Action placeMarkers = [this](const zt::TokenList&) { resized(); };

    messageActions = {
        {AC::s_actionEditorCreated,
         [this](const zt::TokenList&)
         {
             _updateLeftPanelVisibility();
             _updateSearchSection();
             _updateMovieControls();
             _updateDownloadList();
             _updatePreferences();
             _updateExtrasControls();
         }},
        {AC::s_actionEditorReady, [this](const zt::TokenList&) { _onEditorReady(); }},
        {AC::s_actionCatalogChanged,
         [this](const zt::TokenList&)
         {
             // The ready step fills the tree and the panel right after the start-up
             // installs its catalog; the "cc" of that install, which arrives
             // afterwards, would only build the same rows again.
             if (++catalogChangesHandled > catalogChangesShownByTree)
             {
                 _updateTreeView();
                 _updatePreferences();
             }
         }},
        {AC::s_actionUsersDirectoryChanged, [this](const zt::TokenList&) { _updateTreeView(); }},
        {AC::s_actionMovieFilesRemoved, repaintTree},
        {AC::s_actionMovieFilesRestored, repaintTree},
        {AC::s_actionMovieFileDownloadFinished, repaintTreeAndDownloads},
        {AC::s_actionMovieDownloadListChanged, repaintTreeAndDownloads},
        {AC::s_actionMovieDownloadProgress,
         [this](const zt::TokenList& tokens) { _onDownloadProgress(tokens.getToken(1)); }},
        {AC::s_actionMarkersChanged, placeMarkers},
        {AC::s_actionMarkerChanged, placeMarkers},
        {AC::s_actionSearchCompleted,
         [this](const zt::TokenList&)
         {
             _updateSearchSection();
             _repaintTreeView();
             resized();
         }},
        {AC::s_actionSearchDatabaseStateChanged, [this](const zt::TokenList&) { _updateSearchSection(); }},
        {AC::s_actionToBeSeenChanged, repaintTree},
        {AC::s_actionFavoriteChanged,
         [this](const zt::TokenList&)
         {
             // The favourites tab lists rows by the flag: the tree works out again which rows it shows.
             if (treeView != nullptr)
                 if (auto* root = treeView->getRootItem())
                     root->treeHasChanged();
         }},
    };

    const Action seekBy = [this](const zt::TokenList& tokens)
    {
        if (!movieComponent->isMovieOpen())
            return;

        const auto position = movieComponent->getPosition();
        movieComponent->setPosition(tokens.getToken(0) == "backButton"
                                        ? juce::jmax(0.0, position - 10.0)
                                        : juce::jmin(movieComponent->getMovieDuration(), position + 10.0));
        _updateMovieControls();
    };
    const Action setVolume = [this](const zt::TokenList& tokens)
    {
        volume = tokens.getToken(0) == "minVolumeButton" ? 0.0f : 1.0f;
        _updateMovieControls();
    };
    const Action showExtra = [this](const zt::TokenList& tokens)
    {
        const auto name = tokens.getToken(0);
        currentExtra = name == "coverButton" ? cover : name == "creditsButton" ? credits : partners;
        if (currentCourseIndex >= 0)
            _showExtra(core->getCourseId(currentCourseIndex), currentExtra);
    };

    buttonActions = {
        {"clearCompletedDownloadsButton",
         [this](const zt::TokenList&) { core->removeCompletedDownloads(true); }},
        {"playPauseButton",
         [this](const zt::TokenList&)
         {
             if (movieComponent->isPlaying())
                 movieComponent->stop();
             else
                 _loadAndPlayCurrentMovie();

             resized();
             _updateMovieControls();
         }},
        {"nextButton", [this](const zt::TokenList&) { _onNextButtonClick(); }},
        {"prevButton", [this](const zt::TokenList&) { _onPreviousButtonClick(); }},
        {"backButton", seekBy},
        {"forwardButton", seekBy},
        {"minVolumeButton", setVolume},
        {"maxVolumeButton", setVolume},
        {"originalSizeButton", [this](const zt::TokenList&) { _onOriginalSizeButtonClick(); }},
        {"toggleLeftPanelButton",
         [this](const zt::TokenList&)
         {
             sidePanelVisible = !sidePanelVisible;
             PreferencesManager::getInstance()->setStartupSidePanelVisibility(sidePanelVisible);
             _updateLeftPanelVisibility();
             resized();
         }},
        {"addMarkerButton", [this](const zt::TokenList&) { _onAddMarkerButtonClick(); }},
        {"clearSearchButton",
         [this](const zt::TokenList&)
         {
             core->performSearch({}, true);
             if (auto* editor = _getComponent<juce::TextEditor>("bottomPanel/searchPanel/searchEditor"))
                 editor->setText({}, false);
         }},
        {"downloadRemove", [this](const zt::TokenList& tokens)
         { _onRemoveDownloadButtonClicked(tokens.getToken(1).getIntValue()); }},
        {"backupButton", [this](const zt::TokenList&) { _onBackupButtonClicked(); }},
        {"restoreButton", [this](const zt::TokenList&) { _onRestoreButtonClicked(); }},
        {"coverButton", showExtra},
        {"creditsButton", showExtra},
        {"partnersButton", showExtra},
        {"resetMoviesRootToDefaultButton",
         [this](const zt::TokenList&)
         {
             // Reports only a change of the path, from the message loop, as if the user had chosen the
             // folder.
             if (auto* chooser =
                     _getComponent<juce::FilenameComponent>("preferencesPanel/moviesRootDirectoryComponent"))
                 chooser->setCurrentFile(SharedRes::getInstance()->getApplicationDataDirectory(), false,
                                         juce::sendNotificationAsync);
         }},
        {"favoriteToggleButton",
         [this](const zt::TokenList&)
         {
             const auto movieId = movieChapterId;
             core->setFavorite(movieId, !core->isFavorite(movieId), true);
             _updateMovieControls();
         }},
    };
}

void MainWindow::_updateInterface(const zt::TokenList& tokens)
{
    const auto action = messageActions.find(tokens.getToken(0));
    if (action != messageActions.end())
        action->second(tokens);
}

void MainWindow::_repaintTreeView()
{
    if (treeView != nullptr)
        treeView->repaint();
}

void MainWindow::_onDownloadProgress(const juce::String& movieId)
{
    // Only the value the row's progress bar watches changes; nothing is laid out or repainted.
    const int index = core->getDownloadIndex(movieId);

    // A value outside 0..1 would turn the bar into an endless busy display.
    if (index >= 0 && index < maxNumDownloads)
        downloadProgress[index] = juce::jlimit(0.0, 1.0, (double)core->getDownloadProgress(index));
}

void MainWindow::_onEditorReady()
{
    auto* preferences = PreferencesManager::getInstance();

    if (preferences->isLoggingEnabled())
        ModalDialogs::getCurrent().showMessageBox(
            ModalDialogs::Icon::info, "Logging enabled",
            "The logging of operations is currently enabled.\nThis will write a log file on your Desktop and "
            "may degrade performances in some cases.\nWhen not needed, you can disable the logging in the "
            "Preferences panel",
            "OK", nullptr);

    if (_isQuitting())
    {
        juce::Logger::writeToLog("main window ready, but the program is quitting: no catalog is retrieved");
        return;
    }

    // A move of the chapters that a kill cut short ends before they are looked for.
    MoviesFolderMove::finishInterruptedMove();
    core->setUsersDirectory(preferences->getMoviesRootDirectory().getChildFile("users"), false);
    juce::Logger::writeToLog("main window ready, retrieving catalog");

    if (!_startupCatalogInitialisation())
        return;

    // Every "cc" sent so far comes from an install that the tree below shows.
    catalogChangesShownByTree = catalogChangesSent.load();
    _updateTreeView();
    _updatePreferences();
    switchToHome(true);
    core->updateSearchDatabase(true);
}

void MainWindow::buttonClicked(juce::Button* button)
{
    // Also a shortcut key of a hidden control ends here: it does nothing.
    if (!button->isShowing())
        return;

    const auto tokens = zt::TokenList::fromString(button->getName());
    const auto action = buttonActions.find(tokens.getToken(0));
    if (action != buttonActions.end())
        action->second(tokens);

    if (auto* toggle = _getComponent("bottomPanel/toggleLeftPanelButton"))
        toggle->grabKeyboardFocus();
}
