#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Unpacks a ZIP archive from outside into a folder of ours, entry by entry:
// an entry that would land outside the folder (an absolute path or a ".."
// step) or more than 32 levels below it, a name with empty or "." parts (a
// folder's one trailing "/" aside) or longer than a path may be, a name
// that is not valid UTF-8, holds control characters or that the file system
// refuses, a symbolic link,
// an entry that is damaged (cut short, longer than declared, or with another
// checksum than its own), or one that does not fit in what is left of the
// size limit is left out, and the other entries are unpacked all the same.
//
// What an archive may cost is bounded by its size and the limit before
// anything is inflated: each byte of the archive is read for one entry at
// most (an entry whose data lies on another's is left out), an entry whose
// compressed data is larger than its declared size needs, or that declares
// more than is left of the limit, is left out without being read, an entry
// is never read beyond its declared size, every byte read and every folder
// made (as a disk block) counts against the limit, also for entries left
// out, and once the limit is spent the remaining entries are left out at
// once. An archive of more than `maxEntries` entries is not unpacked at all.
// A name costs work in proportion to its length: it is checked in one pass
// before any of the toolkit's path functions sees it.
class SafeZipExtractor
{
public:
    SafeZipExtractor() = delete;

    // The most entries an archive may hold: far more than a small web site
    // needs, and few enough that making a file for each (each one is synced
    // to the disk) stays a matter of seconds.
    static constexpr int maxEntries = 1024;

    // The entries left out of an archive, in the archive's order.
    struct LeftOut
    {
        juce::StringArray names;   // as the archive gives them, broken UTF-8 replaced
        juce::StringArray reasons; // why each was left out, at the same index

        // One line for the log: how many, then the first `maxListed` names
        // (each cut to its first 100 characters) with their reasons, then
        // how many more.
        juce::String describe(int maxListed) const;
    };

    // False when the data is not a ZIP archive, it holds more than
    // `maxEntries` entries, the folder cannot be made, the disk refuses a
    // file, a folder or content (full, read-only, over a quota), or
    // `shouldStop` asked to stop; what was unpacked stays. `shouldStop`
    // (may be empty) is asked before each entry and each chunk of an entry.
    // The entries left out, and why, go into `leftOut` when it is given.
    static bool extract(const juce::MemoryBlock& archive, const juce::File& folder, juce::int64 maxTotalBytes,
                        LeftOut* leftOut = nullptr, const std::function<bool()>& shouldStop = {});
};
