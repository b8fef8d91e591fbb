#pragma once

#include <juce_core/juce_core.h>

// Turns an id that came from the server into the name of a file or folder
// directly below a folder of ours. The name is the id's legal file-name form;
// a name that could lead anywhere else ("", ".", "..", a leading "~" that the
// toolkit reads as a home folder, or any other leading ".") is refused, so a
// hostile catalog can neither write nor delete outside the program's folders.
class SafePath
{
public:
    SafePath() = delete;

    // The legal file-name form of the id, or the empty string when refused.
    static juce::String getName(const juce::String& id);

    // parent / getName(id); juce::File() when the parent is juce::File(), the
    // name is refused, or the result is not a direct child of the parent.
    static juce::File getChild(const juce::File& parent, const juce::String& id);
};
