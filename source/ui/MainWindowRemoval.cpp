// Removing a chapter's, a lesson's or a course's files from the computer:
// the window's part of the removal that the tree rows start.
#include "ui/MainWindow.h"

#include "engine/Core.h"

void MainWindow::removeChapterFiles(int course, int lesson, int chapter)
{
    const auto movieId = core->getMovieId(course, lesson, chapter);
    core->removeMovie(movieId, true);

    // The player lets go of the deleted movie.
    if (movieId.isNotEmpty() && getMovieChapterId() == movieId)
        switchToChapter(course, lesson, chapter, false);
}

void MainWindow::removeLessonFiles(int course, int lesson)
{
    for (int ch = 0; ch < core->getNumChapters(course, lesson); ++ch)
        removeChapterFiles(course, lesson, ch);
}

void MainWindow::removeCourseFiles(int course)
{
    for (int l = 0; l < core->getNumLessons(course); ++l)
        removeLessonFiles(course, l);
}
