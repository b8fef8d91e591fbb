/*
 * Keeps a tree of named nodes, each pointing at a component, and resolves "/"-separated paths by
 * stepping from child to child. Each node other than the root stores its path in its component's
 * properties when added. That entry is dropped when the node is removed. Nodes own their child
 * nodes but never delete components.
 */
#include "zt/ContainedInfo.h"

namespace zt
{

const juce::String ContainedInfo::s_pathSeparator("/");
const juce::String ContainedInfo::s_componentPathProperty("zt_componentPath");

namespace
{
// Every separator splits, so adjacent or trailing separators yield empty
// names; an empty path is one empty name.
juce::StringArray splitPath(const juce::String& path)
{
    juce::StringArray names;
    names.addTokens(path, ContainedInfo::s_pathSeparator, juce::StringRef());

    if (names.isEmpty())
        names.add(juce::String());

    return names;
}
} // namespace

ContainedInfo::ContainedInfo(ContainedInfo* parentNode, const juce::String& nodeName,
                             juce::Component* nodeComponent)
    : parent(parentNode), name(nodeName), component(nodeComponent)
{
}

ContainedInfo::~ContainedInfo()
{
    // Depth first, children in name order.
    for (auto& entry : children)
        entry.second.reset();
}

bool ContainedInfo::addContainedChild(juce::Component* childComponent, const juce::String& childName)
{
    if (children.find(childName) != children.end())
        return false;

    auto& node = children[childName];
    node = std::make_unique<ContainedInfo>(this, childName, childComponent);
    // Caches the path now, so getPath(false) later finds it without walking up the tree.
    node->getPath(true);
    return true;
}

juce::String ContainedInfo::getPath(bool forceUpdate) const
{
    auto& properties = component->getProperties();

    // An empty cached value counts as missing, so the root, whose path is empty, is recomputed on
    // every call.
    if (!forceUpdate)
    {
        const auto cached = properties[juce::Identifier(s_componentPathProperty)].toString();

        if (cached.isNotEmpty())
            return cached;
    }

    juce::StringArray names;

    // The walk stops at the root and leaves out its name: node "b" under "a" under the root gives
    // "a/b".
    for (auto* node = this; node->parent != nullptr; node = node->parent)
        names.insert(0, node->name);

    const auto path = names.joinIntoString(s_pathSeparator);
    properties.set(juce::Identifier(s_componentPathProperty), path);
    return path;
}

void ContainedInfo::removeContainedChild(const juce::String& childName)
{
    const auto found = children.find(childName);

    if (found == children.end())
        return;

    // The component outlives its node, so its cached path is cleared first.
    found->second->component->getProperties().remove(juce::Identifier(s_componentPathProperty));
    found->second.reset();
    children.erase(found);
}

void ContainedInfo::removeContainedDescendant(const juce::String& path)
{
    const auto names = splitPath(path);
    auto* node = this;

    // Every name but the last is a step down, and a missing step removes nothing. For "a/b/c", "c"
    // is removed from the node at "a/b".
    for (int i = 0; i < names.size() - 1 && node != nullptr; ++i)
        node = node->getContainedChild(names[i]);

    if (node != nullptr)
        node->removeContainedChild(names[names.size() - 1]);
}

ContainedInfo* ContainedInfo::getContainedDescendant(const juce::String& path) const
{
    const auto names = splitPath(path);
    // The first name is looked up among this node's children, so a path never resolves to this
    // node itself.
    auto* node = getContainedChild(names[0]);

    for (int i = 1; i < names.size() && node != nullptr; ++i)
        node = node->getContainedChild(names[i]);

    return node;
}

ContainedInfo* ContainedInfo::getContainedChild(const juce::String& childName) const
{
    const auto found = children.find(childName);
    return found != children.end() ? found->second.get() : nullptr;
}

juce::StringArray ContainedInfo::getContainedChildNames() const
{
    juce::StringArray names;

    for (const auto& entry : children)
        names.add(entry.first);

    return names;
}

} // namespace zt
