#include "zt/ComponentContainer.h"

namespace zt
{

namespace
{
// Removes every component registered below the node (not the node's own).
// All positioners of a level are cleared before any component of that level
// is detached, so no positioner runs against a half-dismantled level; at each
// level components go from the greatest name to the smallest, the deepest
// ones before their parents.
void _removeContainedComponentsRecursive(ContainedInfo& node, bool deleteComponents)
{
    if (!node.hasContainedChildren())
        return;

    const auto names = node.getContainedChildNames();

    for (int i = names.size(); --i >= 0;)
        node.getContainedChild(names[i])->getComponent()->setPositioner(nullptr);

    for (int i = names.size(); --i >= 0;)
    {
        auto* child = node.getContainedChild(names[i]);
        auto* component = child->getComponent();

        if (child->hasContainedChildren())
            _removeContainedComponentsRecursive(*child, deleteComponents);

        if (auto* parent = component->getParentComponent())
            parent->removeChildComponent(component);

        node.removeContainedChild(names[i]);

        // The registered components belong to the container's owner, which
        // handed them over for deletion here.
        if (deleteComponents)
            delete component;
    }
}
} // namespace

ComponentContainer::ComponentContainer(const juce::String& name, bool removeOnDestruction,
                                       bool deleteOnDestruction)
    : juce::Component(name), removeContainedOnDestruction(removeOnDestruction),
      deleteContainedOnDestruction(deleteOnDestruction),
      root(std::make_unique<ContainedInfo>(nullptr, juce::String(), this))
{
}

ComponentContainer::~ComponentContainer()
{
    if (removeContainedOnDestruction)
        _removeContainedComponentsRecursive(*root, deleteContainedOnDestruction);

    root.reset();
}

bool ComponentContainer::addContainedComponent(juce::Component* component, bool visible,
                                               const juce::String& parentPath)
{
    jassert(component != nullptr);

    auto* parentNode = parentPath.isEmpty() ? root.get() : root->getContainedDescendant(parentPath);

    if (parentNode == nullptr)
        return false;

    const auto name = component->getName();

    // A second component under a taken name would sit in the tree unreachable
    // by its path and never be removed or deleted with the others.
    if (parentNode->getContainedChild(name) != nullptr)
    {
        jassertfalse;
        return false;
    }

    if (visible)
        parentNode->getComponent()->addAndMakeVisible(component);
    else
        parentNode->getComponent()->addChildComponent(component);

    return parentNode->addContainedChild(component, name);
}

juce::Component* ComponentContainer::removeContainedComponent(const juce::String& path, bool deleteComponent,
                                                              bool removeDescendants)
{
    auto* node = root->getContainedDescendant(path);

    if (node == nullptr)
        return nullptr;

    auto* component = node->getComponent();

    if (removeDescendants)
        _removeContainedComponentsRecursive(*node, true);

    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent(component);

    root->removeContainedDescendant(path);

    if (deleteComponent)
    {
        delete component;
        return nullptr;
    }

    return component;
}

} // namespace zt
