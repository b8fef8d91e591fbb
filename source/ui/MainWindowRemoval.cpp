// Removing a chapter's, a lesson's or a course's files from the computer:
// the window's part of the removal that the tree rows start.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"
#include "ui/RemoveCourseTask.h"
#include "ui/RemoveLessonTask.h"

namespace
{
bool askToRemove(const char* question, juce::Component* window)
{
    return ModalDialogs::getCurrent().showOkCancelBox(ModalDialogs::Icon::info, {}, TRANS(question),
                                                      TRANS("Yes"), TRANS("No"), window);
}

// The lesson's movie ids, taken before a question lets the message loop run.
juce::StringArray getLessonMovieIds(const Core& core, int course, int lesson)
{
    juce::StringArray movieIds;
    for (int ch = 0; ch < core.getNumChapters(course, lesson); ++ch)
        movieIds.add(core.getMovieId(course, lesson, ch));
    return movieIds;
}
} // namespace

void MainWindow::removeChapterFiles(int course, int lesson, int chapter)
{
    const auto movieId = core->getMovieId(course, lesson, chapter);

    if (movieId.isEmpty() || !askToRemove("Do you want to remove this chapter from this computer?", this))
        return;

    core->removeMovie(movieId, true);
    chapterFilesRemoved(movieId);
}

void MainWindow::removeLessonFiles(int course, int lesson)
{
    const auto movieIds = getLessonMovieIds(*core, course, lesson);

    if (!askToRemove("Do you want to remove all the downloaded chapters for this lesson from this computer?",
                     this))
        return;

    RemoveLessonTask task(movieIds, core, this);
    task.runTask();
}

void MainWindow::removeCourseFiles(int course)
{
    juce::Array<juce::StringArray> movieIdsByLesson;
    for (int l = 0; l < core->getNumLessons(course); ++l)
        movieIdsByLesson.add(getLessonMovieIds(*core, course, l));

    if (!askToRemove("Do you want to remove all the downloaded chapters for this course from this computer?",
                     this))
        return;

    RemoveCourseTask task(movieIdsByLesson, core, this);
    task.runTask();
}

void MainWindow::chapterFilesRemoved(const juce::String& movieId)
{
    if (movieId.isEmpty() || getMovieChapterId() != movieId)
        return;

    // The chapter's place now, in whatever catalog is installed.
    int course = -1, lesson = -1, chapter = -1;
    if (core->findMovieId(movieId, course, lesson, chapter))
        switchToChapter(course, lesson, chapter, false);
}
