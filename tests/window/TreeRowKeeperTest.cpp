// The rows that a rebuild of the tree replaced go only when nothing can use
// them: not while a row's handler runs, not while the tree still shows one.
#include "ui/TreeRowKeeper.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// A row that tells when it goes.
class Row : public juce::TreeViewItem
{
public:
    explicit Row(int& deleted_) : deleted(deleted_) {}
    ~Row() override { ++deleted; }

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    int getItemHeight() const override { return 20; }

private:
    int& deleted;
};

// A root with two rows, the first with a row of its own: four rows in all.
std::unique_ptr<juce::TreeViewItem> makeRoot(int& deleted)
{
    auto root = std::make_unique<Row>(deleted);
    auto* first = new Row(deleted);
    first->addSubItem(new Row(deleted));
    root->addSubItem(first);
    root->addSubItem(new Row(deleted));
    return root;
}

void runLoop(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}
} // namespace

TEST(TreeRowKeeperTest, RowsGoAtOnceWhenUnusedElseOnlyFromTheLoopAfterTheLastHandlerEnds)
{
    juce::TreeView tree;
    TreeRowKeeper keeper(tree);
    int deleted = 0;

    keeper.retire(makeRoot(deleted));
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(keeper.getNumRetired(), 0);

    deleted = 0;
    {
        const TreeRowKeeper::RowInUse outer(keeper);
        {
            const TreeRowKeeper::RowInUse inner(keeper);
            // However many rebuilds arrive while a handler runs.
            keeper.retire(makeRoot(deleted));
            keeper.retire(makeRoot(deleted));
            runLoop(300);
        }
        runLoop(300);
        EXPECT_EQ(deleted, 0);
    }
    // The toolkit may still call the row whose handler just returned.
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(keeper.getNumRetired(), 2);
    EXPECT_TRUE(MessageLoop::runUntil([&] { return deleted == 8; }, 2000));
    EXPECT_EQ(keeper.getNumRetired(), 0);
}

TEST(TreeRowKeeperTest, APressedRowsComponentKeepsItsRowsUntilThePressEnds)
{
    juce::TreeView tree;
    tree.setRootItemVisible(false);
    tree.setBounds(100, 100, 300, 200);
    tree.addToDesktop(0);
    tree.setVisible(true);
    TreeRowKeeper keeper(tree);
    int deleted = 0, current = 0;

    tree.setRootItem(makeRoot(deleted).release());
    ASSERT_TRUE(MessageLoop::runUntil(
        [&] { return tree.getItemComponent(tree.getRootItem()->getSubItem(1)); }, 2000));

    auto* peer = tree.getPeer();
    ASSERT_NE(peer, nullptr);
    auto press = [&](bool down)
    {
        const auto at = peer->getComponent().getLocalPoint(tree.getViewport()->getViewedComponent(),
                                                           juce::Point<int>(50, 30));
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                               down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    // The second row is pressed, and a rebuild replaces every row meanwhile.
    press(true);
    std::unique_ptr<juce::TreeViewItem> previous(tree.getRootItem());
    tree.setRootItem(makeRoot(current).release());
    keeper.retire(std::move(previous));
    runLoop(300);
    EXPECT_EQ(deleted, 0);

    press(false);
    EXPECT_TRUE(MessageLoop::runUntil([&] { return deleted == 4; }, 2000));
    EXPECT_EQ(current, 0);

    tree.deleteRootItem();
}
