#pragma once

#include <juce_core/juce_core.h>

// Copies a file over another without risking the one that is there: the copy
// goes into a hidden temporary file beside the target, is checked to be whole,
// and is renamed into place. A copy that fails (unreadable source, disk full)
// leaves the target exactly as it was and no temporary file behind; one that
// a kill cut short leaves its temporary file, which the target's owner
// removes with LeftoverFiles::removeFor(target).
class SafeFileCopy
{
public:
    SafeFileCopy() = delete;

    // True when the target now holds the source's bytes. The target's folder
    // must exist.
    static bool copy(const juce::File& source, const juce::File& target);

    // The same for the rest of a stream whose total length is known, such as
    // a document made in memory.
    static bool copy(juce::InputStream& source, const juce::File& target);
};
