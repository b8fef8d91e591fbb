/*
 * A chapter row. It derives one State from the engine for its movie id: whether the chapter is on
 * this computer, whether the catalog holds a newer date, and whether it has a download-list entry
 * that waits or downloads. From that State it picks its icon, tooltip, menu and what an icon press
 * does. Selecting the row calls switchToChapter with false. A double-click on a present chapter,
 * or an icon press on one without a usable update, calls it with true. Actions that can outlive a
 * modal menu go through CatalogRowTarget.
 */
#include "ui/ChapterItem.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"
#include "ui/CatalogRowTarget.h"
#include "ui/MainWindow.h"
#include "zt/MouseHelpers.h"

ChapterItem::ChapterItem(Core* core_, MainWindow* mainWindow_, const juce::String& title_, int courseIndex_,
                         int lessonIndex_, int chapterIndex_, const juce::String& movieId_)
    : BaseItem(core_, mainWindow_, title_), courseIndex(courseIndex_), lessonIndex(lessonIndex_),
      chapterIndex(chapterIndex_), movieId(movieId_)
{
}

ChapterItem::State ChapterItem::internal_getState() const
{
    State state;
    state.onComputer = core->isMovieFileAvailable(movieId);
    // Only a chapter on this computer can have a newer version: one whose getChapterDate is later
    // than its getMovieDate.
    state.newerVersion = state.onComputer && core->getChapterDate(movieId) > core->getMovieDate(movieId);

    const int entry = core->getDownloadIndex(movieId);
    // Any entry counts for hasEntry, whatever its status.
    state.hasEntry = entry >= 0;

    if (state.hasEntry)
    {
        const auto status = core->getDownloadStatus(entry);
        // Only waiting or downloading make the entry active. Any other status leaves it counted
        // for hasEntry alone.
        state.activeEntry = status == Core::waiting || status == Core::downloading;
    }

    return state;
}

bool ChapterItem::canBeSelected() const
{
    if (mainWindow->areOnlyFavoriteChaptersListed())
        return core->isFavorite(courseIndex, lessonIndex, chapterIndex);
    if (mainWindow->areOnlyOwnCoursesListed())
        return mainWindow->isOwnCourse(courseIndex);
    return true;
}

void ChapterItem::itemClicked(const juce::MouseEvent& e)
{
    // Held until the handler returns, across the modal menu.
    const auto inUse = mainWindow->useTreeRow();

    if (!zt::isSecondaryMouseDown(e))
    {
        BaseItem::itemClicked(e);
        return;
    }

    const auto state = internal_getState();
    const bool signedIn = core->hasIdentity();
    // The flags as they are when the menu opens: the choice flips these.
    const bool yetToBeSeen = _isYetToBeSeen();
    const bool favorite = _isFavorite();

    juce::PopupMenu menu;
    // Download is offered for an update, or for a missing chapter while signed in. It is greyed
    // out unless signed in and online.
    if (state.newerVersion || (!state.onComputer && signedIn))
        menu.addItem(1, TRANS("Download"), signedIn && mainWindow->isOnline());

    // The flag and remove items appear only for a chapter on this computer. Remove is greyed out
    // when signed out.
    if (state.onComputer)
    {
        menu.addItem(2, yetToBeSeen ? TRANS("Mark as seen") : TRANS("Mark as not yet seen"));
        menu.addItem(3, favorite ? TRANS("Remove favorite mark") : TRANS("Mark as favorite"));
        menu.addItem(4, TRANS("Remove from this computer"), signedIn);
    }

    // The menu's loop may install another catalog: from here on only the
    // copy acts, and only while the catalog still names the same chapters.
    const CatalogRowTarget target(mainWindow, core, courseIndex, lessonIndex, chapterIndex);
    const int chosen = ModalDialogs::getCurrent().showMenu(menu);

    if (chosen == 1)
        target.downloadChapter();
    else if (chosen == 2)
        target.setYetToBeSeen(!yetToBeSeen);
    else if (chosen == 3)
        target.setFavorite(!favorite);
    else if (chosen == 4)
        target.removeFromComputer();
}

void ChapterItem::itemDoubleClicked(const juce::MouseEvent&)
{
    const auto inUse = mainWindow->useTreeRow();

    // A missing chapter ignores the double-click.
    if (core->isMovieFileAvailable(movieId))
        mainWindow->switchToChapter(courseIndex, lessonIndex, chapterIndex, true);
}

void ChapterItem::itemSelectionChanged(bool isNowSelected)
{
    const auto inUse = mainWindow->useTreeRow();

    juce::TreeViewItem::itemSelectionChanged(isNowSelected);

    // Only a newly selected row switches the window. Deselection changes nothing else.
    if (isNowSelected)
        mainWindow->switchToChapter(courseIndex, lessonIndex, chapterIndex, false);
}

juce::String ChapterItem::getTooltip()
{
    const auto state = internal_getState();
    const bool online = mainWindow->isOnline();

    // Update cases come first. An update with any list entry reads as being downloaded, whatever
    // that entry's status.
    if (state.newerVersion)
    {
        if (state.hasEntry)
            return TRANS("This chapter is being downloaded");
        return online ? TRANS("Click the icon to update this chapter")
                      : TRANS("Connect and click the icon to update this chapter");
    }

    // A present chapter without an update has no tooltip.
    if (state.onComputer)
        return {};
    if (state.activeEntry)
        return TRANS("This chapter is being downloaded");
    // A missing chapter with no active entry gets no tooltip when signed out, since it cannot be
    // downloaded.
    if (!core->hasIdentity())
        return {};

    return online ? TRANS("Click the icon to download this chapter")
                  : TRANS("Connect and click the icon to download this chapter");
}

void ChapterItem::iconAreaClicked()
{
    const auto state = internal_getState();
    const bool online = mainWindow->isOnline();
    const CatalogRowTarget target(mainWindow, core, courseIndex, lessonIndex, chapterIndex);

    // Online, an update is downloaded. Offline, a present chapter is played instead. A missing
    // chapter is downloaded only online and signed in; otherwise the press does nothing.
    if (state.newerVersion && online)
        target.downloadChapter();
    else if (state.onComputer)
        mainWindow->switchToChapter(courseIndex, lessonIndex, chapterIndex, true);
    else if (online && core->hasIdentity())
        target.downloadChapter();
}

bool ChapterItem::_hasSearchOccurrences() const
{
    return core->hasSearchOccurrences(movieId);
}

bool ChapterItem::_isYetToBeSeen() const
{
    return core->isYetToBeSeen(courseIndex, lessonIndex, chapterIndex);
}

bool ChapterItem::_isFavorite() const
{
    return core->isFavorite(courseIndex, lessonIndex, chapterIndex);
}

int ChapterItem::_getAppropriateIcon() const
{
    const auto state = internal_getState();
    const bool favoritesTab = mainWindow->areOnlyFavoriteChaptersListed();
    const bool online = mainWindow->isOnline();

    // Traced: a present chapter with an update, online, outside favourites shows the downloading
    // icon if it has an entry, else the update icon. The same chapter offline shows the play icon.
    // A missing chapter on the favourites tab shows nothing. With an active entry, it shows the
    // downloading icon even offline. Signed in, online, with no active entry, it shows the
    // download icon.
    if (state.newerVersion && online)
        return favoritesTab     ? -1
               : state.hasEntry ? SharedRes::downloadingIcon
                                : SharedRes::updateAvailableIcon;
    if (state.onComputer)
        return SharedRes::playIcon;
    if (favoritesTab)
        return -1;
    if (state.activeEntry)
        return SharedRes::downloadingIcon;
    if (!core->hasIdentity() || !online)
        return -1;
    return SharedRes::downloadIcon;
}

juce::Colour ChapterItem::_getTextColour() const
{
    // Black only while the chapter's file is on this computer.
    return core->isMovieFileAvailable(movieId) ? juce::Colours::black : s_emptyTitleColour;
}

void ChapterItem::_triggerRemove()
{
    // A fresh target copies the ids now. The removal goes through the window, which asks first.
    CatalogRowTarget(mainWindow, core, courseIndex, lessonIndex, chapterIndex).removeFromComputer();
}
