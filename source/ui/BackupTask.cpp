/*
 * Runs as a progress task. For each chapter id in order, it updates progress, honours a pause or
 * stop, and asks the engine to copy the chapter into the folder. It then checks the copy and
 * records a failure, or removes the original when asked.
 */
#include "ui/BackupTask.h"

#include "engine/Core.h"

BackupTask::BackupTask(const juce::String& title, const juce::File& directory, const juce::StringArray& ids,
                       Core* engine, bool removeAfter)
    : ProgressTask(title, true, true), backupDirectory(directory), movieIds(ids), core(engine),
      removeAfterBackup(removeAfter)
{
}

bool BackupTask::isBackupWhole(const juce::File& movieFile, const juce::File& directory)
{
    // The chapter file must match its copy in the folder, under the same file name.
    if (!isCopyWhole(movieFile, directory.getChildFile(movieFile.getFileName())))
        return false;

    const auto infoFile = movieFile.withFileExtension(".xml");
    // A chapter without an info file beside it needs only its movie file checked.
    return !infoFile.existsAsFile() || isCopyWhole(infoFile, directory.getChildFile(infoFile.getFileName()));
}

void BackupTask::run()
{
    const int n = movieIds.size();

    for (int i = 0; i < n; ++i)
    {
        // With 4 ids, progress reads 0, 0.25, 0.5 and 0.75 before each chapter. It never reaches 1
        // here.
        setProgress((double)((float)i / (float)n));

        // A false return ends the loop. The chapters left are neither copied nor listed as failed.
        if (!pauseBeforeNextFile())
            break;

        // The list was made before the task started: a chapter gone since has nothing to copy.
        const auto& movieId = movieIds[i];
        if (!core->isMovieFileAvailable(movieId))
            continue;

        const bool copied = core->backupMovieFile(movieId, backupDirectory) &&
                            isBackupWhole(core->getMovieFile(movieId), backupDirectory);

        if (!copied)
        {
            failedMovieIds.add(movieId);
            continue;
        }

        // Removal also requires a signed-in user. Otherwise the checked copy exists and the
        // original stays.
        if (removeAfterBackup && core->hasIdentity())
            core->removeMovie(movieId, true);
    }
}
