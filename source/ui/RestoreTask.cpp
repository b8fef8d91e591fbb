/*
 * Walks the backup folder's top-level .bin files, taking each name without its extension as a
 * movie id, and restores those the catalog knows and this computer lacks; the ids that fail are
 * collected for getFailedMovieIds.
 */
#include "ui/RestoreTask.h"

#include "engine/Core.h"

RestoreTask::RestoreTask(const juce::String& title, const juce::File& directory, Core* engine)
    : ProgressTask(title, true, true), backupDirectory(directory), core(engine)
{
}

void RestoreTask::run()
{
    const auto files =
        backupDirectory.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.bin");
    const int n = files.size();

    for (int i = 0; i < n; ++i)
    {
        setProgress((double)((float)i / (float)n));

        // A false answer ends the walk, leaving the remaining files untouched.
        if (!pauseBeforeNextFile())
            break;

        const auto movieId = files[i].getFileNameWithoutExtension();
        int course = 0, lesson = 0, chapter = 0;

        // Unknown ids and chapters already present are skipped without counting as failures.
        if (!core->findMovieId(movieId, course, lesson, chapter) || core->isMovieFileAvailable(movieId))
            continue;

        if (!core->restoreMovieFile(movieId, backupDirectory, true))
            failedMovieIds.add(movieId);
    }
}
