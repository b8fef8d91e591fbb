/*
 * Runs the course removal on the task's thread, lesson by lesson: it sets the bar before each
 * chapter and hands that movie id to removeChapter, stopping at the first stop request or refusal.
 */
#include "ui/RemoveCourseTask.h"

RemoveCourseTask::RemoveCourseTask(const juce::Array<juce::StringArray>& idsByLesson, Core* engine,
                                   MainWindow* window)
    : RemovalTask("Removing whole course", engine, window), movieIdsByLesson(idsByLesson)
{
}

void RemoveCourseTask::run()
{
    const int numLessons = movieIdsByLesson.size();
    const float lessons = (float)numLessons;

    for (int l = 0; l < numLessons; ++l)
    {
        const auto& movieIds = movieIdsByLesson.getReference(l);
        const int n = movieIds.size();

        if (threadShouldExit())
            return;

        // Each lesson takes an equal share of the bar, divided among its chapters.
        const float base = (float)l / lessons;
        // With 4 lessons, lesson 1 of 2 chapters gives base 0.25 and span 8, so its chapters start
        // the bar at 0.25 and 0.375.
        const float span = (float)n * lessons;

        for (int ch = 0; ch < n; ++ch)
        {
            setProgress((double)((float)ch / span + base));

            if (threadShouldExit() || !removeChapter(movieIds[ch]))
                return;
        }
    }
}
