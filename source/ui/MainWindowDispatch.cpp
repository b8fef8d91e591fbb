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

void MainWindow::_updateInterface(const zt::TokenList& tokens)
{
    using AC = ApplicationConstants;
    const auto code = tokens.getToken(0);

    if (code == AC::s_actionEditorCreated)
    {
        _updateLeftPanelVisibility();
        _updateSearchSection();
        _updateMovieControls();
        _updateDownloadList();
        _updatePreferences();
        _updateExtrasControls();
    }
    else if (code == AC::s_actionEditorReady)
    {
        _onEditorReady();
    }
    else if (code == AC::s_actionCatalogChanged)
    {
        // The ready step fills the tree and the panel right after the start-up
        // installs its catalog; the "cc" of that install, which arrives
        // afterwards, would only build the same rows again.
        if (++catalogChangesHandled > catalogChangesShownByTree)
        {
            _updateTreeView();
            _updatePreferences();
        }
    }
    else if (code == AC::s_actionUsersDirectoryChanged)
    {
        _updateTreeView();
    }
    else if (code == AC::s_actionMovieFilesRemoved || code == AC::s_actionMovieFilesRestored)
    {
        _repaintTreeView();
    }
    else if (code == AC::s_actionMovieFileDownloadFinished || code == AC::s_actionMovieDownloadListChanged)
    {
        _repaintTreeView();
        _updateDownloadList();
    }
    else if (code == AC::s_actionMovieDownloadProgress)
    {
        _onDownloadProgress(tokens.getToken(1));
    }
    else if (code == AC::s_actionMarkersChanged || code == AC::s_actionMarkerChanged)
    {
        // The layout places the marker triangles again.
        resized();
    }
    else if (code == AC::s_actionSearchCompleted)
    {
        _updateSearchSection();
        _repaintTreeView();
        resized();
    }
    else if (code == AC::s_actionSearchDatabaseStateChanged)
    {
        _updateSearchSection();
    }
    else if (code == AC::s_actionToBeSeenChanged)
    {
        _repaintTreeView();
    }
    else if (code == AC::s_actionFavoriteChanged)
    {
        // The favourites tab lists rows by the flag: the tree works out again which rows it shows.
        if (treeView != nullptr)
            if (auto* root = treeView->getRootItem())
                root->treeHasChanged();
    }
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
    const auto name = tokens.getToken(0);

    if (name == "clearCompletedDownloadsButton")
    {
        core->removeCompletedDownloads(true);
    }
    else if (name == "playPauseButton")
    {
        if (movieComponent->isPlaying())
            movieComponent->stop();
        else
            _loadAndPlayCurrentMovie();

        resized();
        _updateMovieControls();
    }
    else if (name == "nextButton")
    {
        _onNextButtonClick();
    }
    else if (name == "prevButton")
    {
        _onPreviousButtonClick();
    }
    else if (name == "backButton")
    {
        if (movieComponent->isMovieOpen())
        {
            movieComponent->setPosition(juce::jmax(0.0, movieComponent->getPosition() - 10.0));
            _updateMovieControls();
        }
    }
    else if (name == "forwardButton")
    {
        if (movieComponent->isMovieOpen())
        {
            movieComponent->setPosition(
                juce::jmin(movieComponent->getMovieDuration(), movieComponent->getPosition() + 10.0));
            _updateMovieControls();
        }
    }
    else if (name == "minVolumeButton" || name == "maxVolumeButton")
    {
        volume = name == "minVolumeButton" ? 0.0f : 1.0f;
        _updateMovieControls();
    }
    else if (name == "originalSizeButton")
    {
        _onOriginalSizeButtonClick();
    }
    else if (name == "toggleLeftPanelButton")
    {
        sidePanelVisible = !sidePanelVisible;
        PreferencesManager::getInstance()->setStartupSidePanelVisibility(sidePanelVisible);
        _updateLeftPanelVisibility();
        resized();
    }
    else if (name == "addMarkerButton")
    {
        _onAddMarkerButtonClick();
    }
    else if (name == "clearSearchButton")
    {
        core->performSearch({}, true);
        if (auto* editor = _getComponent<juce::TextEditor>("bottomPanel/searchPanel/searchEditor"))
            editor->setText({}, false);
    }
    else if (name == "downloadRemove")
    {
        _onRemoveDownloadButtonClicked(tokens.getToken(1).getIntValue());
    }
    else if (name == "backupButton")
    {
        _onBackupButtonClicked();
    }
    else if (name == "restoreButton")
    {
        _onRestoreButtonClicked();
    }
    else if (name == "coverButton" || name == "creditsButton" || name == "partnersButton")
    {
        currentExtra = name == "coverButton" ? cover : name == "creditsButton" ? credits : partners;
        if (currentCourseIndex >= 0)
            _showExtra(core->getCourseId(currentCourseIndex), currentExtra);
    }
    else if (name == "resetMoviesRootToDefaultButton")
    {
        // Reports only a change of the path, from the message loop, as if the user had chosen the folder.
        if (auto* chooser =
                _getComponent<juce::FilenameComponent>("preferencesPanel/moviesRootDirectoryComponent"))
            chooser->setCurrentFile(SharedRes::getInstance()->getApplicationDataDirectory(), false,
                                    juce::sendNotificationAsync);
    }
    else if (name == "favoriteToggleButton")
    {
        const auto movieId = movieChapterId;
        core->setFavorite(movieId, !core->isFavorite(movieId), true);
        _updateMovieControls();
    }

    if (auto* toggle = _getComponent("bottomPanel/toggleLeftPanelButton"))
        toggle->grabKeyboardFocus();
}
