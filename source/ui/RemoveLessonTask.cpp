/*
 * Removes a lesson's chapters in order on the task's thread, setting the bar to i/n before each
 * and stopping when asked to or when removeChapter refuses.
 */
#include "ui/RemoveLessonTask.h"

RemoveLessonTask::RemoveLessonTask(const juce::StringArray& ids, Core* engine, MainWindow* window)
    : RemovalTask("Removing whole lesson", engine, window), movieIds(ids)
{
}

void RemoveLessonTask::run()
{
    const float n = (float)movieIds.size();

    // An empty list never enters the loop, so n is never a zero divisor.
    for (int i = 0; i < movieIds.size(); ++i)
    {
        setProgress((double)((float)i / n));

        if (threadShouldExit() || !removeChapter(movieIds[i]))
            return;
    }
}
