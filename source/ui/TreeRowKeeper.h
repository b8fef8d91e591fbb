#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Keeps the rows of the catalog tree that a rebuild replaced until nothing
// can use them any more.
//
// A row's handlers may run the message loop (the moment before a chapter's
// movie shows, a menu, a question box), and the rebuilds that arrive meanwhile
// replace the row, however many they are. The toolkit calls the row again
// when a handler returns (a press selects the row, then reports the click to
// it), and keeps the component that draws the row for as long as the mouse
// button that pressed it stays down. So retired rows go only once no row
// handler is running and the tree shows none of them any more.
class TreeRowKeeper : private juce::Timer
{
public:
    explicit TreeRowKeeper(juce::TreeView& tree);
    ~TreeRowKeeper() override;

    // Takes a root that the tree no longer shows, with all its rows. They are
    // deleted at once when nothing can use them, else as soon as nothing does.
    void retire(std::unique_ptr<juce::TreeViewItem> root);

    // How many retired roots wait to be deleted.
    int getNumRetired() const { return (int)retired.size(); }

    // Held by a row while one of its handlers runs.
    class RowInUse
    {
    public:
        explicit RowInUse(TreeRowKeeper& keeper);
        ~RowInUse();

    private:
        TreeRowKeeper& keeper;

        JUCE_DECLARE_NON_COPYABLE(RowInUse)
    };

    // The tree remembers the row component whose open/close button the mouse
    // is over and forgets it only at the next mouse move, also when that
    // component has been deleted meanwhile (a rebuild, a collapse, a tab that
    // hides its row): the move then touches freed memory. A move outside every
    // row, before the rows change, makes it forget; the next real move finds
    // the new row.
    static void forgetButtonUnderMouse(juce::TreeView& tree);

private:
    void timerCallback() override;
    // Deletes the retired roots when nothing can use them; true when none is left.
    bool internal_deleteWhenUnused();
    bool internal_isShown(const juce::TreeViewItem& row) const;

    juce::TreeView& tree;
    std::vector<std::unique_ptr<juce::TreeViewItem>> retired;
    int rowsInUse = 0;

    JUCE_DECLARE_NON_COPYABLE(TreeRowKeeper)
};
