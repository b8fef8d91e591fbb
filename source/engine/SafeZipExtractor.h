#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Unpacks a ZIP archive from outside into a folder of ours, entry by entry:
// an entry that would land outside the folder (an absolute path or a ".."
// step), a name that is not valid UTF-8 or holds control characters, a
// symbolic link, or one that does not fit in what is left of the
// size limit is left out, and the other entries are unpacked all the same.
//
// What an archive may cost is bounded before anything is inflated: an entry
// whose declared size exceeds what is left of the limit is left out without
// being read, an entry is never read beyond its declared size (one holding
// more is left out), every byte read counts against the limit, also those of
// entries left out, and once the limit is spent the remaining entries are
// left out at once. An archive of more than `maxEntries` entries is not
// unpacked at all.
class SafeZipExtractor
{
public:
    SafeZipExtractor() = delete;

    // The most entries an archive may hold: far more than a small web site
    // needs, and few enough that making a file for each (the toolkit syncs
    // each one to the disk) stays a matter of seconds.
    static constexpr int maxEntries = 1024;

    // False when the data is not a ZIP archive, it holds more than
    // `maxEntries` entries, the folder cannot be made, an entry cannot be
    // written whole (a full disk), or `shouldStop` asked to stop; what was
    // unpacked stays. `shouldStop` (may be empty) is asked before each entry
    // and each chunk of an entry. The names of the entries left out go into
    // `skipped` when it is given.
    static bool extract(const juce::MemoryBlock& archive, const juce::File& folder, juce::int64 maxTotalBytes,
                        juce::StringArray* skipped = nullptr, const std::function<bool()>& shouldStop = {});
};
