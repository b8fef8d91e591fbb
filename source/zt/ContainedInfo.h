#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace zt
{

// One node of a container's name tree: a component registered under a name
// below its parent node. A node owns the nodes of its children, never the
// components. Paths are the names from the root's child down to a node,
// joined with "/"; the root has no name and is not part of any path.
class ContainedInfo
{
public:
    static const juce::String s_pathSeparator;
    // Name of the component property that caches a registered component's path.
    static const juce::String s_componentPathProperty;

    ContainedInfo(ContainedInfo* parent, const juce::String& name, juce::Component* component);
    ~ContainedInfo();

    // Registers the component under the name below this node and caches its
    // path in the component. Returns false, changing nothing, when the name
    // is already taken here.
    bool addContainedChild(juce::Component* component, const juce::String& name);

    // The cached path, or (when forced or nothing is cached) the path built
    // from the parents, which is then cached.
    juce::String getPath(bool forceUpdate) const;

    // Drops the child's registration with all below it; the components stay
    // where they are. Only the child's own component loses its cached path.
    void removeContainedChild(const juce::String& name);
    void removeContainedDescendant(const juce::String& path);

    // The node that the path leads to from here, or null.
    ContainedInfo* getContainedDescendant(const juce::String& path) const;

    // The child registered under exactly this name (no path splitting), or null.
    ContainedInfo* getContainedChild(const juce::String& name) const;

    bool hasContainedChildren() const { return !children.empty(); }
    juce::StringArray getContainedChildNames() const;

    ContainedInfo* getParent() const { return parent; }
    const juce::String& getName() const { return name; }
    juce::Component* getComponent() const { return component; }

private:
    ContainedInfo* parent;
    std::map<juce::String, std::unique_ptr<ContainedInfo>> children;
    juce::String name;
    juce::Component* component;

    JUCE_DECLARE_NON_COPYABLE(ContainedInfo)
};

} // namespace zt
