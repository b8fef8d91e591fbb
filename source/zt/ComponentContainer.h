#pragma once

#include "zt/ContainedInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zt
{

// A component that registers the components placed below it in a name tree,
// so that its owner finds each of them by a "/"-separated path of component
// names ("bottomPanel/movieControlsPanel/playPauseButton").
class ComponentContainer : public juce::Component
{
public:
    // With removeContainedOnDestruction, destroying the container detaches
    // every registered component (deleting them too with
    // deleteContainedOnDestruction); otherwise they stay where they are.
    ComponentContainer(const juce::String& name, bool removeContainedOnDestruction,
                       bool deleteContainedOnDestruction);
    ~ComponentContainer() override;

    // Makes the component a child of the component registered at parentPath
    // (the container itself for an empty path) and registers it there under
    // its current name. Returns false, adding nothing, when the parent path is
    // not registered or the name is already taken below that parent: the
    // caller then keeps the component.
    bool addContainedComponent(juce::Component* component, bool visible, const juce::String& parentPath);

    // Detaches the component registered at the path and drops its
    // registration. With removeDescendants every component registered below
    // it is detached and deleted first. Returns the component, now owned by
    // the caller, or null when it was deleted or the path is not registered.
    juce::Component* removeContainedComponent(const juce::String& path, bool deleteComponent,
                                              bool removeDescendants);

    // The root of the name tree: look components up with
    // getContainedDescendant(path) and getComponent().
    ContainedInfo& getRoot() { return *root; }
    const ContainedInfo& getRoot() const { return *root; }

private:
    bool removeContainedOnDestruction;
    bool deleteContainedOnDestruction;
    std::unique_ptr<ContainedInfo> root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComponentContainer)
};

} // namespace zt
