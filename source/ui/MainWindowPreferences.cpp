// The preferences panel and its backup, restore and move tasks.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"
#include "frame/PreferencesManager.h"
#include "ui/BackupTask.h"
#include "ui/MoveDirectoryTask.h"
#include "ui/RestoreTask.h"

namespace
{
using Icon = ModalDialogs::Icon;

// The chapters of a failed backup or restore, reported once its window has closed.
void reportFailedCopies(const juce::String& title, const juce::StringArray& failedMovieIds, Core& core)
{
    // With no failures the function returns at once and no box is shown.
    if (failedMovieIds.isEmpty())
        return;

    juce::StringArray titles;
    for (const auto& movieId : failedMovieIds)
    {
        const auto chapterTitle = core.getChapterTitle(movieId);
        // A movie the current catalog has no title for is listed by its id instead.
        titles.add(chapterTitle.isNotEmpty() ? chapterTitle : movieId);
    }

    // One warning box lists every failed chapter, one per line, under the given title.
    ModalDialogs::getCurrent().showMessageBox(
        Icon::warning, TRANS("Error"), title + "\n\n" + titles.joinIntoString("\n"), TRANS("OK"), nullptr);
}
} // namespace

void MainWindow::_updatePreferences()
{
    auto* preferences = PreferencesManager::getInstance();

    // Combo ids start at 1 while languages start at 0, so language 2 shows as item 3;
    // _onCoursesLanguageChanged subtracts the one again.
    if (auto* combo = _getComponent<juce::ComboBox>("preferencesPanel/coursesLanguageCombo"))
        combo->setSelectedId(preferences->getLanguage() + 1, juce::dontSendNotification);

    if (auto* folder =
            _getComponent<juce::FilenameComponent>("preferencesPanel/moviesRootDirectoryComponent"))
    {
        // dontSendNotification keeps filenameComponentChanged from firing, so refilling the panel
        // never starts the move question.
        folder->setCurrentFile(preferences->getMoviesRootDirectory(), true, juce::dontSendNotification);
    }

    // Backup and restore need an identity in the core; without one both buttons are disabled.
    const bool signedIn = core->hasIdentity();
    for (auto* name : {"preferencesPanel/backupButton", "preferencesPanel/restoreButton"})
        if (auto* button = _getComponent<juce::Button>(name))
            button->setEnabled(signedIn);

    // Id 1 stands for logging on and 2 for off, the same test comboBoxChanged applies.
    if (auto* combo = _getComponent<juce::ComboBox>("preferencesPanel/loggingCombo"))
        combo->setSelectedId(preferences->isLoggingEnabled() ? 1 : 2, juce::dontSendNotification);
}

void MainWindow::comboBoxChanged(juce::ComboBox* comboBox)
{
    // The component's name picks the handler; a combo with any other name is ignored.
    if (comboBox->getName() == "coursesLanguageCombo")
        _onCoursesLanguageChanged(*comboBox);
    else if (comboBox->getName() == "loggingCombo")
        PreferencesManager::getInstance()->setLoggingEnabled(comboBox->getSelectedId() == 1);
}

bool MainWindow::_isDownloadUnfinished() const
{
    // The read lock covers the whole scan, so the count and each status are read under one lock.
    const juce::ScopedReadLock readLock(core->getLock());

    for (int i = 0; i < core->getNumDownloads(); ++i)
    {
        const auto status = core->getDownloadStatus(i);
        // A download that is neither completed nor failed counts as unfinished; an empty list
        // gives false.
        if (status != Core::completed && status != Core::failed)
            return true;
    }

    return false;
}

void MainWindow::_onCoursesLanguageChanged(juce::ComboBox& combo)
{
    auto* preferences = PreferencesManager::getInstance();
    // Undoes the +1 offset; a combo with nothing selected gives id 0, hence -1, which is rejected
    // below.
    const int language = combo.getSelectedId() - 1;

    if (language < 0 || language == preferences->getLanguage())
        return;

    if (_isDownloadUnfinished())
    {
        ModalDialogs::getCurrent().showMessageBox(
            Icon::none, TRANS("Downloads in progress"),
            TRANS("Wait for the downloads to complete before changing language"), TRANS("OK"), nullptr);
        // Puts the combo back on the stored language without a notification, so this handler does
        // not run again.
        combo.setSelectedId(preferences->getLanguage() + 1, juce::dontSendNotification);
        return;
    }

    // The download list is cleared of finished entries before the new language is stored and the
    // catalog replaced.
    core->removeCompletedDownloads(true);
    preferences->setLanguage(language);

    // The flow installs the catalog in the new language, whose "cc" refills this panel;
    // without a catalog it has told the user and asked the program to quit.
    _startupCatalogInitialisation();
}

void MainWindow::filenameComponentChanged(juce::FilenameComponent* component)
{
    // Only the first token of the component's name is compared.
    if (zt::TokenList::fromString(component->getName()).getToken(0) == "moviesRootDirectoryComponent")
        _onMoviesRootDirectoryChanged(*component);
}

void MainWindow::_onMoviesRootDirectoryChanged(juce::FilenameComponent& component)
{
    auto* preferences = PreferencesManager::getInstance();
    const auto oldRoot = preferences->getMoviesRootDirectory();
    const auto newRoot = component.getCurrentFile();

    // Choosing the same folder, or an empty path, asks nothing and stores nothing.
    if (newRoot == oldRoot || newRoot == juce::File())
        return;

    auto& dialogs = ModalDialogs::getCurrent();
    const int answer = dialogs.showYesNoCancelBox(
        Icon::none, TRANS("Move video files"),
        TRANS("You have chosen a new location where to save the newly downloaded chapters. Would you like to "
              "move to the same locations the chapters that you have already downloaded?"),
        TRANS("Yes"), TRANS("No"), TRANS("Cancel"), this);

    // Cancel leaves the stored setting and the core's users directory unchanged.
    if (answer == ModalDialogs::cancelChosen)
        return;

    if (answer == ModalDialogs::yesChosen)
    {
        // These two paths only feed the refusal check; the task itself is given the two roots.
        const auto source = oldRoot.getChildFile("users");
        const auto target = newRoot.getChildFile("users");

        // A refused or failed move keeps the old folder as the setting: the chapters stay where they are
        // found.
        auto refuse = [this, &dialogs](const juce::String& title, const juce::String& text)
        {
            dialogs.showMessageBox(Icon::warning, title, text, TRANS("OK"), this);
            _updatePreferences();
        };

        if (_isDownloadUnfinished())
            return refuse(TRANS("Downloads in progress"),
                          TRANS("Wait for the downloads to complete before moving the video files"));

        // With no "users" folder at the old root there is nothing to check, and the move task
        // still runs.
        if (source.isDirectory())
        {
            const auto refusal = MoviesFolderMove::getRefusal(source, target);
            if (refusal.isNotEmpty())
                return refuse(TRANS("Move video files"), refusal);
        }

        MoveDirectoryTask task("Moving video files", oldRoot, newRoot,
                               TRANS("Error copying existing chapters to the new location"));
        task.setStatusMessage(TRANS("Moving video files, this operation may take a while..."));
        // The return value says whether the move ran to its end; success is asked of the task
        // separately.
        const bool finished = task.runMove();

        if (!task.hasSucceeded())
        {
            // A move that ended with an error reports it; one that did not finish refills the
            // panel silently with the old folder.
            if (finished)
                return refuse(TRANS("Copy error"), task.getErrorText());

            _updatePreferences();
            return;
        }
    }

    // Reached after "No" or after a successful move: the core now looks for user files under the
    // new root's "users" folder.
    preferences->setMoviesRootDirectory(newRoot);
    core->setUsersDirectory(newRoot.getChildFile("users"), true);
    // A catalog installed while the question or the move was up filled the
    // panel with the folder stored then, the old one.
    _updatePreferences();
}

void MainWindow::_onBackupButtonClicked()
{
    // Courses by id as well as by index: a catalog installed while the box is
    // open must not turn the ticks onto other courses.
    juce::StringArray courseIds, courseTitles;

    // A course is offered when at least one of its chapter files is on disk; the inner loops stop
    // at the first one found.
    for (int c = 0; c < core->getNumCourses(); ++c)
    {
        bool hasDownloads = false;
        for (int l = 0; l < core->getNumLessons(c) && !hasDownloads; ++l)
            for (int ch = 0; ch < core->getNumChapters(c, l) && !hasDownloads; ++ch)
                hasDownloads = core->isMovieFileAvailable(core->getMovieId(c, l, ch));

        if (hasDownloads)
        {
            courseIds.add(core->getCourseId(c));
            courseTitles.add(core->getCourseTitle(c));
        }
    }

    auto& dialogs = ModalDialogs::getCurrent();

    if (courseIds.isEmpty())
    {
        dialogs.showMessageBox(Icon::info, TRANS("Backup"), TRANS("You don't have tutorials to backup"),
                               TRANS("OK"), this);
        return;
    }

    juce::Array<bool> ticked;
    // One flag per offered course, all unticked at first; askForFolder is handed these flags and
    // the folder to fill in.
    ticked.insertMultiple(0, false, courseIds.size());
    juce::File folder;
    bool removeAfterBackup = false;

    // Each rejected choice reopens the box with the same ticked flags and folder variable.
    for (;;)
    {
        if (!dialogs.askForFolder(TRANS("Backup"), TRANS("Choose the tutorials to backup"), courseTitles,
                                  ticked, TRANS("Choose backup directory"), folder, TRANS("OK"),
                                  TRANS("Cancel"), this))
            return;

        if (folder == juce::File() || !folder.isDirectory())
        {
            dialogs.showMessageBox(Icon::info, TRANS("Backup"),
                                   TRANS("You must choose an existing directory as backup destination"),
                                   TRANS("OK"), this);
            continue;
        }

        // Chapters removed after their backup must not take the backup with them.
        const auto moviesRoot =
            MoviesFolderMove::getCanonicalFile(PreferencesManager::getInstance()->getMoviesRootDirectory());
        const auto chosen = MoviesFolderMove::getCanonicalFile(folder);

        // The canonical root is compared so that the root itself, or any folder below it, is
        // refused: with root /m, both /m and /m/b are turned down.
        if (chosen == moviesRoot || chosen.isAChildOf(moviesRoot))
        {
            dialogs.showMessageBox(Icon::info, TRANS("Backup"),
                                   TRANS("The backup directory must not be inside the folder where the video "
                                         "files are stored"),
                                   TRANS("OK"), this);
            continue;
        }

        // Asked before the emptiness check; a "No" to that check restarts the loop and this
        // question is asked again.
        removeAfterBackup = dialogs.showOkCancelBox(
            Icon::none, {}, TRANS("Do you want to remove these tutorials from this computer?"), TRANS("Yes"),
            TRANS("No"), this);

        // Hidden entries are not counted, so a folder holding only hidden files goes ahead without
        // the question.
        if (folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories |
                                         juce::File::ignoreHiddenFiles) > 0 &&
            !dialogs.showOkCancelBox(Icon::info, TRANS("Backup"),
                                     TRANS("The backup directory is not empty. Proceed anyway?"),
                                     TRANS("Yes"), TRANS("No"), this))
            continue;

        break;
    }

    juce::StringArray movieIds;

    // Ticked courses are looked up again by id in the current catalog: a course gone from it adds
    // nothing, and a movie shared by two courses is listed once.
    for (int i = 0; i < courseIds.size(); ++i)
    {
        if (!ticked[i])
            continue;

        for (int c = 0; c < core->getNumCourses(); ++c)
        {
            if (core->getCourseId(c) != courseIds[i])
                continue;

            for (int l = 0; l < core->getNumLessons(c); ++l)
                for (int ch = 0; ch < core->getNumChapters(c, l); ++ch)
                {
                    const auto movieId = core->getMovieId(c, l, ch);
                    if (core->isMovieFileAvailable(movieId))
                        movieIds.addIfNotAlreadyThere(movieId);
                }
        }
    }

    // Nothing ticked, or no files left in the ticked courses: no task is started.
    if (movieIds.isEmpty())
        return;

    BackupTask task("Backup", folder, movieIds, core, removeAfterBackup);
    task.runTask();
    // The failures are shown only after runTask has returned.
    reportFailedCopies(TRANS("These chapters could not be copied to the backup folder:"),
                       task.getFailedMovieIds(), *core);
}

void MainWindow::_onRestoreButtonClicked()
{
    auto& dialogs = ModalDialogs::getCurrent();
    juce::Array<bool> noTicks;
    juce::File folder;

    for (;;)
    {
        // Restore passes no titles and an empty flag array, so only the folder is asked for.
        if (!dialogs.askForFolder(TRANS("Restore from backup"), TRANS("Choose the backup directory"), {},
                                  noTicks, TRANS("Choose backup directory"), folder, TRANS("OK"),
                                  TRANS("Cancel"), this))
            return;

        if (folder != juce::File() && folder.isDirectory())
            break;

        // An empty or missing directory reopens the box instead of starting the restore.
        dialogs.showMessageBox(Icon::info, TRANS("Restore from backup"),
                               TRANS("You must choose an existing directory as backup source"), TRANS("OK"),
                               this);
    }

    RestoreTask task("Restore from backup", folder, core);
    task.runTask();
    reportFailedCopies(TRANS("These chapters could not be restored from the backup folder:"),
                       task.getFailedMovieIds(), *core);
}
