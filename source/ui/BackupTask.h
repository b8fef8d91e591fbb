#pragma once

#include "ui/ProgressTask.h"

class Core;

// Copies downloaded chapters into a backup folder, one after the other, and
// removes each from this computer afterwards when asked, but only once its
// copy has been checked to be whole. The engine's lock is taken per chapter
// only, by the engine's own calls, so downloads and the catalog refresh go on.
class BackupTask : public ProgressTask
{
public:
    BackupTask(const juce::String& title, const juce::File& backupDirectory,
               const juce::StringArray& movieIds, Core* core, bool removeAfterBackup);
    ~BackupTask() override = default;

    void run() override;

    // The chapters whose copy failed; read once the task has ended.
    const juce::StringArray& getFailedMovieIds() const { return failedMovieIds; }

    // Whether the folder holds a whole copy of the chapter's files.
    static bool isBackupWhole(const juce::File& movieFile, const juce::File& backupDirectory);

private:
    juce::File backupDirectory;
    juce::StringArray movieIds;
    Core* core;
    bool removeAfterBackup;
    juce::StringArray failedMovieIds;

    JUCE_DECLARE_NON_COPYABLE(BackupTask)
};
