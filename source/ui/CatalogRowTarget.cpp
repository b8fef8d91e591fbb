/*
 * Copies the movie ids of a course, lesson or chapter row when built. Each action first collects
 * the ids again from the engine and compares them with the copy. Only then does it queue downloads
 * through the window, ask the window to remove files, or set a chapter flag in the engine.
 */
#include "ui/CatalogRowTarget.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"
#include "ui/MainWindow.h"

CatalogRowTarget::CatalogRowTarget(MainWindow* mainWindow_, Core* core_, int course_, int lesson_,
                                   int chapter_)
    : mainWindow(mainWindow_), core(core_), course(course_), lesson(lesson_), chapter(chapter_)
{
    movieIds = internal_collectIds();
}

juce::StringArray CatalogRowTarget::internal_collectIds() const
{
    juce::StringArray ids;

    // A chapter's list holds only its id. That id is empty when the indices fall outside the
    // catalog, which isStillValid relies on.
    if (chapter >= 0)
    {
        ids.add(core->getMovieId(course, lesson, chapter));
        return ids;
    }

    // Lesson 2 collects lesson 2 only. Lesson -1 collects lessons 0 to getNumLessons - 1.
    const int first = lesson >= 0 ? lesson : 0;
    const int end = lesson >= 0 ? lesson + 1 : core->getNumLessons(course);

    for (int l = first; l < end; ++l)
    {
        for (int ch = 0; ch < core->getNumChapters(course, l); ++ch)
            ids.add(core->getMovieId(course, l, ch));
        // The closing entry makes the comparison see chapters that moved between lessons: [a, b,
        // "", c] and [a, "", b, c] differ even though a, b, c keep their order.
        ids.add({});
    }

    return ids;
}

bool CatalogRowTarget::isStillValid() const
{
    // An empty id names nothing: the indices were outside the catalog already.
    if (chapter >= 0 && movieIds[0].isEmpty())
        return false;

    // Any change in count, order or lesson grouping makes the target stale.
    return internal_collectIds() == movieIds;
}

bool CatalogRowTarget::internal_queue(int l, int ch, const juce::String& movieId) const
{
    const auto label = mainWindow->createDownloadLabel(course, l, ch);

    if (!mainWindow->appendDownload(course, movieId, label))
        return false;

    // Only a queued chapter switches the window to the download list. A refusal leaves the current
    // view.
    mainWindow->switchToDownloads();
    return true;
}

void CatalogRowTarget::downloadAll() const
{
    const auto question =
        lesson >= 0
            ? TRANS("Do you want to download all the available missing chapters for this lesson?\n")
            : TRANS("Do you want to download all the available missing chapters for this tutorial?\n");

    if (!ModalDialogs::getCurrent().showOkCancelBox(ModalDialogs::Icon::info, {}, question, TRANS("Yes"),
                                                    TRANS("No"), mainWindow))
        return;

    // Checked after the question, since the question box's loop may have installed another
    // catalog.
    if (!isStillValid())
        return;

    const int first = lesson >= 0 ? lesson : 0;
    const int end = lesson >= 0 ? lesson + 1 : core->getNumLessons(course);

    // Walks the installed catalog, which the check just showed matches the copy. Chapters already
    // on this computer are skipped without a question.
    for (int l = first; l < end; ++l)
    {
        for (int ch = 0; ch < core->getNumChapters(course, l); ++ch)
        {
            const auto movieId = core->getMovieId(course, l, ch);

            if (core->isMovieFileAvailable(movieId))
                continue;

            // A refusal (a full list) ends the whole walk: nothing more of the course is offered.
            if (!internal_queue(l, ch, movieId))
                return;
        }
    }
}

void CatalogRowTarget::downloadChapter() const
{
    if (isStillValid())
        internal_queue(lesson, chapter, movieIds[0]);
}

void CatalogRowTarget::removeFromComputer() const
{
    // The window asks the question itself, with the movie ids taken first.
    if (!isStillValid())
        return;

    // The most specific index that is set picks the removal: chapter, then lesson, then course.
    if (chapter >= 0)
        mainWindow->removeChapterFiles(course, lesson, chapter);
    else if (lesson >= 0)
        mainWindow->removeLessonFiles(course, lesson);
    else
        mainWindow->removeCourseFiles(course);
}

void CatalogRowTarget::setYetToBeSeen(bool yetToBeSeen) const
{
    // Each flag setter does nothing once the catalog no longer names the same chapters.
    if (isStillValid())
        core->setYetToBeSeen(movieIds[0], yetToBeSeen, true);
}

void CatalogRowTarget::setFavorite(bool favorite) const
{
    if (isStillValid())
        core->setFavorite(movieIds[0], favorite, true);
}
