/*
 * A course or lesson row. Every state it paints or offers comes from engine queries, for the whole
 * course when the lesson index is negative and for the lesson otherwise. Its actions go through a
 * CatalogRowTarget with chapter -1. A secondary press opens a menu to download missing chapters or
 * remove present ones. A primary press on the icon downloads when possible. The first opening
 * creates the children.
 */
#include "ui/ChapterGroupItem.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"
#include "ui/CatalogRowTarget.h"
#include "ui/MainWindow.h"
#include "zt/MouseHelpers.h"

ChapterGroupItem::ChapterGroupItem(Core* core_, MainWindow* mainWindow_, const juce::String& title_,
                                   int courseIndex_, int lessonIndex_)
    : BaseItem(core_, mainWindow_, title_), courseIndex(courseIndex_), lessonIndex(lessonIndex_)
{
}

bool ChapterGroupItem::internal_ask(bool (Core::*forCourse)(int) const,
                                    bool (Core::*forLesson)(int, int) const) const
{
    // Each query is passed twice. The parameter types pick the course overload, taking one int,
    // and the lesson overload, taking two.
    return lessonIndex < 0 ? (core->*forCourse)(courseIndex) : (core->*forLesson)(courseIndex, lessonIndex);
}

bool ChapterGroupItem::canBeSelected() const
{
    // On the favourites tab, a group is listed only with a favourite chapter in it. On the
    // own-courses tab, it is listed only when its course is the user's. Otherwise it is always
    // listed.
    if (mainWindow->areOnlyFavoriteChaptersListed())
        return internal_ask(&Core::hasFavoriteChapters, &Core::hasFavoriteChapters);
    if (mainWindow->areOnlyOwnCoursesListed())
        return mainWindow->isOwnCourse(courseIndex);
    return true;
}

bool ChapterGroupItem::internal_canDownload() const
{
    return mainWindow->isOnline() && core->hasIdentity() &&
           internal_ask(&Core::hasMissingMovieFiles, &Core::hasMissingMovieFiles);
}

void ChapterGroupItem::itemClicked(const juce::MouseEvent& e)
{
    // Held until the handler returns, across the modal menu.
    const auto inUse = mainWindow->useTreeRow();

    if (!zt::isSecondaryMouseDown(e))
    {
        BaseItem::itemClicked(e);
        return;
    }

    juce::PopupMenu menu;
    // Download is always listed, but greyed out unless online, signed in and a chapter is missing.
    // Remove appears only when a chapter is on this computer, and is greyed out when signed out.
    menu.addItem(1, TRANS("Download available chapters"), internal_canDownload());
    if (internal_ask(&Core::hasAvailableMovieFiles, &Core::hasAvailableMovieFiles))
        menu.addItem(2, TRANS("Remove from this computer"), core->hasIdentity());

    // The menu's loop may install another catalog: from here on only the
    // copy acts, and only while the catalog still names the same chapters.
    const CatalogRowTarget target(mainWindow, core, courseIndex, lessonIndex, -1);
    const int chosen = ModalDialogs::getCurrent().showMenu(menu);

    if (chosen == 1)
        target.downloadAll();
    else if (chosen == 2)
        target.removeFromComputer();
}

void ChapterGroupItem::itemOpennessChanged(bool isNowOpen)
{
    // Children are created once. A later opening finds them and keeps them with their state.
    if (isNowOpen && getNumSubItems() == 0)
        createSubItems();
}

void ChapterGroupItem::iconAreaClicked()
{
    if (internal_canDownload())
        _triggerDownload();
}

bool ChapterGroupItem::_hasSearchOccurrences() const
{
    return internal_ask(&Core::hasSearchOccurrences, &Core::hasSearchOccurrences);
}

bool ChapterGroupItem::_isYetToBeSeen() const
{
    return internal_ask(&Core::isYetToBeSeen, &Core::isYetToBeSeen);
}

int ChapterGroupItem::_getAppropriateIcon() const
{
    // The favourites tab never shows the download icon. Elsewhere it shows exactly while a
    // download is possible.
    return !mainWindow->areOnlyFavoriteChaptersListed() && internal_canDownload() ? SharedRes::downloadIcon
                                                                                  : -1;
}

juce::Colour ChapterGroupItem::_getTextColour() const
{
    // Black as soon as any chapter of the group is on this computer.
    return internal_ask(&Core::hasAvailableMovieFiles, &Core::hasAvailableMovieFiles) ? juce::Colours::black
                                                                                      : s_emptyTitleColour;
}

void ChapterGroupItem::_triggerDownload()
{
    // A fresh target takes the ids now. downloadAll still asks before queuing anything.
    CatalogRowTarget(mainWindow, core, courseIndex, lessonIndex, -1).downloadAll();
}

void ChapterGroupItem::_triggerRemove()
{
    CatalogRowTarget(mainWindow, core, courseIndex, lessonIndex, -1).removeFromComputer();
}
