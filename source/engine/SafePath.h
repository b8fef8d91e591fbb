#pragma once

#include <juce_core/juce_core.h>

// Turns an id that came from the server into the name of a file or folder
// directly below a folder of ours. The same rule holds for every such name:
// one that could lead anywhere else ("", ".", "..", one holding "/", or a
// leading "~" that the toolkit reads as a home folder) is refused, and so is
// one longer than a file name may be; any other name is kept, hidden ones
// (a leading ".") included. So a hostile catalog can neither write nor delete
// outside the program's folders, while every ordinary id keeps its state.
class SafePath
{
public:
    SafePath() = delete;

    // How an id becomes a name: chapters and users go by the id's legal
    // file-name form, course extras by the id as it stands.
    enum class Form
    {
        legal,
        asItStands
    };

    // The name the id gives, or the empty string when it is refused; then
    // `refusal`, when given, says why.
    static juce::String getName(const juce::String& id, Form form = Form::legal,
                                juce::String* refusal = nullptr);

    // parent / getName(id); juce::File() when the parent is juce::File() (no
    // refusal then), the name is refused, or the result is not a direct
    // child of the parent.
    static juce::File getChild(const juce::File& parent, const juce::String& id, Form form = Form::legal,
                               juce::String* refusal = nullptr);
};
