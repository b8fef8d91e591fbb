#include "ui/RemoveLessonTask.h"

#include "engine/Core.h"
#include "ui/MainWindow.h"

RemoveLessonTask::RemoveLessonTask(const juce::StringArray& ids, Core* engine, MainWindow* window)
    : ProgressTask("Removing whole lesson", true, true), movieIds(ids), core(engine), mainWindow(window)
{
}

void RemoveLessonTask::run()
{
    const float n = (float)movieIds.size();
    const juce::Component::SafePointer<MainWindow> window(mainWindow);

    for (int i = 0; i < movieIds.size(); ++i)
    {
        setProgress((double)((float)i / n));

        if (threadShouldExit())
            return;

        const auto movieId = movieIds[i];
        core->removeMovie(movieId, true);

        // The window lets go of the movie before the next chapter goes.
        if (!runOnMessageThread(
                [window, movieId]
                {
                    if (window != nullptr)
                        window->chapterFilesRemoved(movieId);
                }))
            return;
    }
}
