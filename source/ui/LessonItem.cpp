/*
 * A lesson row under its course, titled by the engine: selecting it shows the lesson, and opening
 * it adds one chapter row per chapter, each labelled with both orders and its title.
 */
#include "ui/LessonItem.h"

#include "engine/Core.h"
#include "ui/ChapterItem.h"
#include "ui/MainWindow.h"

LessonItem::LessonItem(Core* core_, MainWindow* mainWindow_, int courseIndex_, int lessonIndex_)
    : ChapterGroupItem(core_, mainWindow_, core_->getLessonTitle(courseIndex_, lessonIndex_), courseIndex_,
                       lessonIndex_)
{
}

juce::String LessonItem::getUniqueName() const
{
    return juce::String::formatted("l%d", lessonIndex);
}

void LessonItem::itemSelectionChanged(bool isNowSelected)
{
    // Held until the handler returns, so a rebuild cannot delete this row meanwhile.
    const auto inUse = mainWindow->useTreeRow();

    juce::TreeViewItem::itemSelectionChanged(isNowSelected);

    if (isNowSelected)
        mainWindow->switchToLesson(courseIndex, lessonIndex);
}

void LessonItem::createSubItems()
{
    // "3.2 - title": the lesson's order, the chapter's order and its title.
    const auto lessonOrder = juce::String(core->getLessonOrder(courseIndex, lessonIndex)) + ".";

    for (int ch = 0; ch < core->getNumChapters(courseIndex, lessonIndex); ++ch)
    {
        // Lesson order 3, chapter order 2 and title "Mixing" give "3.2 - Mixing"; both orders come
        // from the engine, not from the loop index.
        const auto chapterTitle = lessonOrder +
                                  juce::String(core->getChapterOrder(courseIndex, lessonIndex, ch)) + " - " +
                                  core->getChapterTitle(courseIndex, lessonIndex, ch);
        addSubItem(new ChapterItem(core, mainWindow, chapterTitle, courseIndex, lessonIndex, ch,
                                   core->getMovieId(courseIndex, lessonIndex, ch)));
    }
}
