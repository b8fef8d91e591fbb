// The catalog tree with its tabs.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "ui/CourseItem.h"
#include "ui/RootItem.h"
#include "ui/SpecialItem.h"
#include "ui/TabbedTitleItem.h"

namespace
{
// The tree view remembers the row whose open/close button the mouse is over
// and forgets it only at the next mouse move, also when that row's component
// has been deleted meanwhile (a rebuild, a collapse, a tab that hides it):
// the move then touches freed memory. A move outside every row, before the
// rows change, makes it forget; the next real move finds the new row.
void forgetButtonUnderMouse(juce::TreeView& tree)
{
    auto* content = tree.getViewport()->getViewedComponent();
    if (content == nullptr)
        return;

    const juce::Point<float> outside(-1.0f, -1.0f);
    const auto now = juce::Time::getCurrentTime();
    content->mouseExit(juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), outside, {},
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, content, content, now, outside, now, 0, false));
}
} // namespace

void MainWindow::_updateTreeView()
{
    if (treeView == nullptr)
        return;

    forgetButtonUnderMouse(*treeView);

    // Openness, scroll position and selection carry over by the rows' unique names.
    const auto state = treeView->getOpennessState(true);

    auto root = std::make_unique<RootItem>();
    auto addSpecial = [this, &root](const juce::String& text, SpecialItem::Type type)
    { root->addSubItem(new SpecialItem(this, core, text, type)); };

    addSpecial(TRANS("BROWSER"), SpecialItem::browserTitle);
    homeItemIndex = root->getNumSubItems();
    addSpecial(TRANS("Home"), SpecialItem::home);
    downloadsItemIndex = root->getNumSubItems();
    addSpecial(TRANS("Downloads"), SpecialItem::downloads);
    preferencesItemIndex = root->getNumSubItems();
    addSpecial(TRANS("Preferences"), SpecialItem::preferences);
    addSpecial(TRANS("Manual"), SpecialItem::manual);
    addSpecial({}, SpecialItem::separator);
    root->addSubItem(new TabbedTitleItem(this, core));
    addSpecial(TRANS("Collapse"), SpecialItem::collapse);
    firstCourseItemIndex = root->getNumSubItems();

    // One row per course: its lessons and chapters are made when it is opened,
    // which restoring the openness below does for the courses that were open.
    for (int c = 0; c < core->getNumCourses(); ++c)
        root->addSubItem(new CourseItem(core, this, c));

    // The previous rows are kept until the next rebuild: a row whose menu or
    // box was open still has its mouse press and its drawing component on
    // the stack, which the tree view keeps until the press ends.
    std::unique_ptr<juce::TreeViewItem> previous(treeView->getRootItem());
    treeView->setRootItem(root.release());
    retiredTreeRoot = std::move(previous);

    if (state == nullptr)
        return;

    // The selection comes back as it was, silently: a row selected again by a
    // rebuild (a refreshed catalog, a finished download) is not the user's
    // choice, and acting on it would show the row again, which puts a paused
    // movie back to its start and reloads a page.
    treeView->restoreOpennessState(*state, false);

    for (auto* selected : state->getChildWithTagNameIterator("SELECTED"))
        if (auto* item = treeView->findItemFromIdentifierString(selected->getStringAttribute("id")))
            item->setSelected(true, false, juce::dontSendNotification);
}

void MainWindow::collapseAllItems()
{
    if (treeView == nullptr)
        return;

    forgetButtonUnderMouse(*treeView);

    if (auto* root = treeView->getRootItem())
        for (int i = 0; i < root->getNumSubItems(); ++i)
            root->getSubItem(i)->setOpen(false);
}

void MainWindow::setTreeViewMode(TreeViewMode mode)
{
    if (mode == treeViewMode)
        return;

    treeViewMode = mode;

    if (treeView != nullptr)
    {
        forgetButtonUnderMouse(*treeView);
        if (auto* root = treeView->getRootItem())
            root->treeHasChanged();
        // The tab row shows which tab is active.
        treeView->repaint();
    }
}

bool MainWindow::isOwnCourse(int course) const
{
    // A signed-in user's catalog lists chapters only in the courses the user
    // has: those are the user's own. Without sign-in no course is.
    if (!core->hasIdentity())
        return false;

    for (int l = 0; l < core->getNumLessons(course); ++l)
        if (core->getNumChapters(course, l) > 0)
            return true;

    return false;
}
