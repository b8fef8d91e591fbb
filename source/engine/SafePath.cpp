#include "engine/SafePath.h"

juce::String SafePath::getName(const juce::String& id)
{
    const auto name = juce::File::createLegalFileName(id);

    if (name.isEmpty() || name.startsWithChar('.') || name.startsWithChar('~'))
        return {};

    return name;
}

juce::File SafePath::getChild(const juce::File& parent, const juce::String& id)
{
    if (parent == juce::File())
        return {};

    const auto name = getName(id);

    if (name.isEmpty())
        return {};

    const auto child = parent.getChildFile(name);

    if (child.getParentDirectory() != parent || child.getFileName() != name)
        return {};

    return child;
}
