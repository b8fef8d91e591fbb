#include "ui/TreeRowKeeper.h"

namespace
{
// How often retired rows that are still in use are looked at again.
constexpr int retryIntervalMs = 100;

bool isAnyMouseButtonDown()
{
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            return true;
    return false;
}
} // namespace

TreeRowKeeper::TreeRowKeeper(juce::TreeView& tree_) : tree(tree_) {}

TreeRowKeeper::~TreeRowKeeper()
{
    stopTimer();
}

void TreeRowKeeper::retire(std::unique_ptr<juce::TreeViewItem> root)
{
    if (root != nullptr)
        retired.push_back(std::move(root));

    if (!internal_deleteWhenUnused())
        startTimer(retryIntervalMs);
}

void TreeRowKeeper::timerCallback()
{
    if (internal_deleteWhenUnused())
        stopTimer();
}

bool TreeRowKeeper::internal_deleteWhenUnused()
{
    if (retired.empty())
        return true;

    // A handler that returns hands its row back to the toolkit, which may go
    // on using it: only the message loop, never the end of a handler, deletes.
    if (rowsInUse > 0)
        return false;

    for (const auto& root : retired)
        if (internal_isShown(*root))
        {
            // The tree keeps a pressed row's component until the press ends,
            // and drops it at its next update after that.
            if (!isAnyMouseButtonDown())
                if (auto* current = tree.getRootItem())
                {
                    forgetButtonUnderMouse(tree);
                    current->treeHasChanged();
                }
            return false;
        }

    retired.clear();
    return true;
}

bool TreeRowKeeper::internal_isShown(const juce::TreeViewItem& row) const
{
    if (tree.getItemComponent(&row) != nullptr)
        return true;

    for (int i = 0; i < row.getNumSubItems(); ++i)
        if (internal_isShown(*row.getSubItem(i)))
            return true;

    return false;
}

TreeRowKeeper::RowInUse::RowInUse(TreeRowKeeper& keeper_) : keeper(keeper_)
{
    ++keeper.rowsInUse;
}

TreeRowKeeper::RowInUse::~RowInUse()
{
    --keeper.rowsInUse;
}

void TreeRowKeeper::forgetButtonUnderMouse(juce::TreeView& tree)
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
