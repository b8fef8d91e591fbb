#pragma once

#include <juce_core/juce_core.h>

// Unpacks a ZIP archive from outside into a folder of ours, entry by entry:
// an entry that would land outside the folder (an absolute path or a ".."
// step), a name that is not valid UTF-8 or holds control characters, a
// symbolic link, or one that does not fit in what is left of the
// size limit is left out, and the other entries are unpacked all the same.
// The limit counts the bytes actually unpacked, not the sizes the archive
// announces.
class SafeZipExtractor
{
public:
    SafeZipExtractor() = delete;

    // False when the data is not a ZIP archive, the folder cannot be made, or
    // an entry cannot be written whole (a full disk); what was unpacked stays.
    // The names of the entries left out go into `skipped` when it is given.
    static bool extract(const juce::MemoryBlock& archive, const juce::File& folder, juce::int64 maxTotalBytes,
                        juce::StringArray* skipped = nullptr);
};
