#include "ui/RemoveCourseTask.h"

#include "engine/Core.h"
#include "ui/MainWindow.h"

RemoveCourseTask::RemoveCourseTask(const juce::Array<juce::StringArray>& idsByLesson, Core* engine,
                                   MainWindow* window)
    : ProgressTask("Removing whole course", true, true), movieIdsByLesson(idsByLesson), core(engine),
      mainWindow(window)
{
}

void RemoveCourseTask::run()
{
    const int numLessons = movieIdsByLesson.size();
    const float lessons = (float)numLessons;
    const juce::Component::SafePointer<MainWindow> window(mainWindow);

    for (int l = 0; l < numLessons; ++l)
    {
        const auto& movieIds = movieIdsByLesson.getReference(l);
        const int n = movieIds.size();

        if (threadShouldExit())
            return;

        // Each lesson takes an equal share of the bar, divided among its chapters.
        const float base = (float)l / lessons;
        const float span = (float)n * lessons;

        for (int ch = 0; ch < n; ++ch)
        {
            setProgress((double)((float)ch / span + base));

            if (threadShouldExit())
                return;

            const auto movieId = movieIds[ch];
            core->removeMovie(movieId, true);

            if (!runOnMessageThread(
                    [window, movieId]
                    {
                        if (window != nullptr)
                            window->chapterFilesRemoved(movieId);
                    }))
                return;
        }
    }
}
