#pragma once

#include <juce_core/juce_core.h>

// Files are replaced through a temporary file beside them that is renamed
// over the target once whole. A process killed in between leaves that
// temporary file behind, and nothing would ever remove it. Its name is the
// target's name with "_temp" and a random hexadecimal number before the
// extension (the toolkit's temporary-file names, hidden or not), so the path
// that owns a target finds what an earlier process left of it by the name
// alone and touches nothing else in a folder the user may share. Temporary
// files that this process is still writing are registered while in use and
// are never taken for leftovers.
class LeftoverFiles
{
public:
    LeftoverFiles() = delete;

    // Marks a temporary file as in use by this process for the guard's life.
    class InUse
    {
    public:
        explicit InUse(const juce::File& temporaryFile);
        ~InUse();

        const juce::File& getFile() const { return file; }

    private:
        const juce::File file;

        JUCE_DECLARE_NON_COPYABLE(InUse)
    };

    // A hidden temporary name beside the target that no file has yet:
    // "." + name + "_temp" + hexadecimal number + extension.
    static juce::File makeTemporaryFor(const juce::File& target);

    // Whether the file's name is one that a temporary file of the target gets
    // (in the target's folder, hidden or not).
    static bool isTemporaryOf(const juce::File& file, const juce::File& target);

    // The target whose temporary file the file's name makes it, beside it;
    // juce::File() when the file is not such a temporary file.
    static juce::File getTargetOf(const juce::File& file);

    // Deletes the temporary files of the target that this process does not
    // use; returns how many went.
    static int removeFor(const juce::File& target);

    // The same for several targets in one folder, given the names of the
    // files in that folder (SafeDirectory::findChildNames).
    static int removeFor(const juce::Array<juce::File>& targets, const juce::StringArray& namesInFolder);

    // The same for the temporary files of every target with this extension
    // (".oxi") in a folder that the engine alone fills.
    static int removeAllIn(const juce::File& folder, const juce::String& extension);
};
