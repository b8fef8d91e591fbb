#include "engine/SafePath.h"

namespace
{
// Linux file systems take names of up to 255 bytes; a chapter's files add an
// extension to the name, and a download's temporary file a little more.
constexpr size_t maxNameBytes = 240;

// What the toolkit's legal file-name form removes.
const char* const illegalCharacters = "\"#@,;:<>*^|?\\/";

juce::String whyRefused(const juce::String& name)
{
    if (name.isEmpty())
        return "it gives an empty name";

    if (name == "." || name == "..")
        return "it names the folder itself or the one above";

    if (name.containsChar('/'))
        return "it holds \"/\"";

    if (name.startsWithChar('~'))
        return "it starts with \"~\", which names a home folder";

    if (name.getNumBytesAsUTF8() > maxNameBytes)
        return "it is longer than a file name may be";

    return {};
}
} // namespace

juce::String SafePath::getName(const juce::String& id, Form form, juce::String* refusal)
{
    // Most ids are legal file names already: they are kept without a copy.
    constexpr int maxLegalLength = 128;
    const auto isLegal = id.length() <= maxLegalLength && !id.containsAnyOf(illegalCharacters);
    const auto name = form == Form::asItStands || isLegal ? id : juce::File::createLegalFileName(id);
    const auto reason = whyRefused(name);

    if (refusal != nullptr)
        *refusal = reason;

    return reason.isEmpty() ? name : juce::String();
}

juce::File SafePath::getChild(const juce::File& parent, const juce::String& id, Form form,
                              juce::String* refusal)
{
    if (refusal != nullptr)
        refusal->clear();

    if (parent == juce::File())
        return {};

    const auto name = getName(id, form, refusal);

    if (name.isEmpty())
        return {};

    const auto child = parent.getChildFile(name);

    if (child.getParentDirectory() != parent || child.getFileName() != name)
    {
        if (refusal != nullptr)
            *refusal = "it does not name a folder directly inside its own";

        return {};
    }

    return child;
}
