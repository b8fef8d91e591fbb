#pragma once

#include "ui/ProgressTask.h"

class Core;

// Copies back, from a backup folder, the chapters of the installed catalog
// that are not on this computer; the folder's other files are left alone.
// Each chapter is checked again just before its copy, under the engine's
// lock for that call only.
class RestoreTask : public ProgressTask
{
public:
    RestoreTask(const juce::String& title, const juce::File& backupDirectory, Core* core);
    ~RestoreTask() override = default;

    void run() override;

    // The chapters whose restore failed; read once the task has ended.
    const juce::StringArray& getFailedMovieIds() const { return failedMovieIds; }

private:
    juce::File backupDirectory;
    Core* core;
    juce::StringArray failedMovieIds;

    JUCE_DECLARE_NON_COPYABLE(RestoreTask)
};
