// The catalog tree with its tabs.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "ui/CourseItem.h"
#include "ui/RootItem.h"
#include "ui/SpecialItem.h"
#include "ui/TabbedTitleItem.h"
#include "ui/TreeRowKeeper.h"

void MainWindow::_updateTreeView()
{
    if (treeView == nullptr)
        return;

    TreeRowKeeper::forgetButtonUnderMouse(*treeView);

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

    // The previous rows go when nothing uses them any more: this rebuild may
    // run inside one of their handlers.
    std::unique_ptr<juce::TreeViewItem> previous(treeView->getRootItem());
    treeView->setRootItem(root.release());
    treeRows->retire(std::move(previous));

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

    TreeRowKeeper::forgetButtonUnderMouse(*treeView);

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
        TreeRowKeeper::forgetButtonUnderMouse(*treeView);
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
