#pragma once

#include <juce_core/juce_core.h>

// Lists and deletes folders whose content came from outside (the unpacked
// partners archives) without handing their names to the toolkit's directory
// listing, which writes past its buffer on a name that is not valid UTF-8.
// Such names cannot come from this program, but a folder may hold them all
// the same (an older copy, another program, a damaged disk).
class SafeDirectory
{
public:
    SafeDirectory() = delete;

    // The folder's own children (no recursion) of the kinds asked for
    // (juce::File::findFiles, findDirectories, findFilesAndDirectories,
    // optionally with ignoreHiddenFiles) whose names match the wildcard,
    // ignoring case, in the system's listing order. Names that are not valid
    // UTF-8, or that hold control characters, are passed over.
    static juce::Array<juce::File> findChildFiles(const juce::File& folder, int whatToLookFor,
                                                  const juce::String& wildcard = "*");

    // The names of the folder's own children of the kinds asked for, from
    // one listing, for folders that this program fills: names that are not
    // valid UTF-8 are passed over, control characters are kept.
    static juce::StringArray findChildNames(const juce::File& folder, int whatToLookFor);

    // Deletes everything in the folder but the one child kept (none when
    // `kept` is not a child), broken names included.
    static void deleteChildrenExcept(const juce::File& folder, const juce::File& kept);

    // Deletes the file or folder with everything in it, whatever the names
    // inside; symbolic links are removed, never followed. True when nothing
    // is left (also when there was nothing).
    static bool deleteRecursively(const juce::File& item);
};
