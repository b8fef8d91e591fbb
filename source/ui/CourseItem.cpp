/*
 * A course row of the catalog tree, titled by the engine; selecting it shows the course, and
 * opening it adds one lesson row per lesson.
 */
#include "ui/CourseItem.h"

#include "engine/Core.h"
#include "ui/LessonItem.h"
#include "ui/MainWindow.h"

CourseItem::CourseItem(Core* core_, MainWindow* mainWindow_, int courseIndex_)
    : ChapterGroupItem(core_, mainWindow_, core_->getCourseTitle(courseIndex_), courseIndex_, -1)
{
}

juce::String CourseItem::getUniqueName() const
{
    return juce::String::formatted("c%d", courseIndex);
}

void CourseItem::itemSelectionChanged(bool isNowSelected)
{
    // Held until the handler returns, so a rebuild cannot delete this row while it still runs.
    const auto inUse = mainWindow->useTreeRow();

    juce::TreeViewItem::itemSelectionChanged(isNowSelected);

    if (isNowSelected)
        mainWindow->switchToCourse(courseIndex);
}

void CourseItem::createSubItems()
{
    for (int l = 0; l < core->getNumLessons(courseIndex); ++l)
        addSubItem(new LessonItem(core, mainWindow, courseIndex, l));
}
