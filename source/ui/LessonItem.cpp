#include "ui/LessonItem.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"
#include "ui/CatalogRowTarget.h"
#include "ui/MainWindow.h"
#include "zt/MouseHelpers.h"

LessonItem::LessonItem(Core* core_, MainWindow* mainWindow_, int courseIndex_, int lessonIndex_)
    : BaseItem(core_, mainWindow_, core_->getLessonTitle(courseIndex_, lessonIndex_)),
      courseIndex(courseIndex_), lessonIndex(lessonIndex_)
{
}

juce::String LessonItem::getUniqueName() const
{
    return juce::String::formatted("l%d", lessonIndex);
}

bool LessonItem::canBeSelected() const
{
    if (mainWindow->areOnlyFavoriteChaptersListed())
        return core->hasFavoriteChapters(courseIndex, lessonIndex);
    if (mainWindow->areOnlyOwnCoursesListed())
        return mainWindow->isOwnCourse(courseIndex);
    return true;
}

bool LessonItem::internal_canDownload() const
{
    return mainWindow->isOnline() && core->hasIdentity() &&
           core->hasMissingMovieFiles(courseIndex, lessonIndex);
}

void LessonItem::itemClicked(const juce::MouseEvent& e)
{
    if (!zt::isSecondaryMouseDown(e))
    {
        BaseItem::itemClicked(e);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem(1, TRANS("Download available chapters"), internal_canDownload());
    if (core->hasAvailableMovieFiles(courseIndex, lessonIndex))
        menu.addItem(2, TRANS("Remove from this computer"), core->hasIdentity());

    // The menu's loop may see this row deleted: from here on only the copy acts.
    const CatalogRowTarget target(mainWindow, core, courseIndex, lessonIndex, -1);
    const int chosen = ModalDialogs::getCurrent().showMenu(menu);

    if (chosen == 1)
        target.downloadAll();
    else if (chosen == 2)
        target.removeFromComputer();
}

void LessonItem::itemSelectionChanged(bool isNowSelected)
{
    juce::TreeViewItem::itemSelectionChanged(isNowSelected);

    if (isNowSelected)
        mainWindow->switchToLesson(courseIndex, lessonIndex);
}

void LessonItem::iconAreaClicked()
{
    if (internal_canDownload())
        _triggerDownload();
}

bool LessonItem::_hasSearchOccurrences() const
{
    return core->hasSearchOccurrences(courseIndex, lessonIndex);
}

bool LessonItem::_isYetToBeSeen() const
{
    return core->isYetToBeSeen(courseIndex, lessonIndex);
}

int LessonItem::_getAppropriateIcon() const
{
    return !mainWindow->areOnlyFavoriteChaptersListed() && internal_canDownload() ? SharedRes::downloadIcon
                                                                                  : -1;
}

juce::Colour LessonItem::_getTextColour() const
{
    return core->hasAvailableMovieFiles(courseIndex, lessonIndex) ? juce::Colours::black : s_emptyTitleColour;
}

void LessonItem::_triggerDownload()
{
    CatalogRowTarget(mainWindow, core, courseIndex, lessonIndex, -1).downloadAll();
}

void LessonItem::_triggerRemove()
{
    CatalogRowTarget(mainWindow, core, courseIndex, lessonIndex, -1).removeFromComputer();
}
