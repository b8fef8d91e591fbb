#include "ui/CourseItem.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"
#include "ui/CatalogRowTarget.h"
#include "ui/MainWindow.h"
#include "zt/MouseHelpers.h"

CourseItem::CourseItem(Core* core_, MainWindow* mainWindow_, int courseIndex_)
    : BaseItem(core_, mainWindow_, core_->getCourseTitle(courseIndex_)), courseIndex(courseIndex_)
{
}

juce::String CourseItem::getUniqueName() const
{
    return juce::String::formatted("c%d", courseIndex);
}

bool CourseItem::canBeSelected() const
{
    if (mainWindow->areOnlyFavoriteChaptersListed())
        return core->hasFavoriteChapters(courseIndex);
    if (mainWindow->areOnlyOwnCoursesListed())
        return mainWindow->isOwnCourse(courseIndex);
    return true;
}

bool CourseItem::internal_canDownload() const
{
    return mainWindow->isOnline() && core->hasIdentity() && core->hasMissingMovieFiles(courseIndex);
}

void CourseItem::itemClicked(const juce::MouseEvent& e)
{
    if (!zt::isSecondaryMouseDown(e))
    {
        BaseItem::itemClicked(e);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem(1, TRANS("Download available chapters"), internal_canDownload());
    if (core->hasAvailableMovieFiles(courseIndex))
        menu.addItem(2, TRANS("Remove from this computer"), core->hasIdentity());

    // The menu's loop may see this row deleted: from here on only the copy acts.
    const CatalogRowTarget target(mainWindow, core, courseIndex, -1, -1);
    const int chosen = ModalDialogs::getCurrent().showMenu(menu);

    if (chosen == 1)
        target.downloadAll();
    else if (chosen == 2)
        target.removeFromComputer();
}

void CourseItem::itemSelectionChanged(bool isNowSelected)
{
    juce::TreeViewItem::itemSelectionChanged(isNowSelected);

    if (isNowSelected)
        mainWindow->switchToCourse(courseIndex);
}

void CourseItem::iconAreaClicked()
{
    if (internal_canDownload())
        _triggerDownload();
}

bool CourseItem::_hasSearchOccurrences() const
{
    return core->hasSearchOccurrences(courseIndex);
}

bool CourseItem::_isYetToBeSeen() const
{
    return core->isYetToBeSeen(courseIndex);
}

int CourseItem::_getAppropriateIcon() const
{
    return !mainWindow->areOnlyFavoriteChaptersListed() && internal_canDownload() ? SharedRes::downloadIcon
                                                                                  : -1;
}

juce::Colour CourseItem::_getTextColour() const
{
    return core->hasAvailableMovieFiles(courseIndex) ? juce::Colours::black : s_emptyTitleColour;
}

void CourseItem::_triggerDownload()
{
    CatalogRowTarget(mainWindow, core, courseIndex, -1, -1).downloadAll();
}

void CourseItem::_triggerRemove()
{
    CatalogRowTarget(mainWindow, core, courseIndex, -1, -1).removeFromComputer();
}
