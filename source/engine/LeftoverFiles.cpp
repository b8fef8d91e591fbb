/*
 * Recognises and deletes temporary files left beside a target, by name alone, while a process-wide
 * registry of paths still being written keeps those files out of reach. The helpers parse a name
 * as an optional dot, a stem, "_temp", a hex-and-underscore part and the extension. removeMatching
 * applies that test to a folder listing and deletes only existing files that no InUse guard has
 * registered. The public removeFor and removeAllIn overloads differ only in how they choose the
 * folder, the names and the stem: one target's folder, the folder of the first non-empty target
 * among several, or any stem with a given extension.
 */
#include "engine/LeftoverFiles.h"

#include "engine/SafeDirectory.h"

#include <algorithm>

namespace
{
// Function-local static: built on first use, it is the one lock every thread takes to register,
// unregister or check a path.
juce::CriticalSection& inUseLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Full path names of the guarded temporary files; they are read or changed only while inUseLock is
// held.
juce::StringArray& inUsePaths()
{
    static juce::StringArray paths;
    return paths;
}

bool isInUse(const juce::File& file)
{
    // Compared by exact full path string, so the same file reached through another spelling of its
    // path is not seen as in use.
    const juce::ScopedLock sl(inUseLock());
    return inUsePaths().contains(file.getFullPathName());
}

// The part of a temporary name between "_temp" and the extension: the random
// number in hexadecimal, and the toolkit's "_2", "_3" ... when that was taken.
bool isRandomPart(const juce::String& text)
{
    // Empty is refused, so "notes_temp.xml" is not a temporary name.
    return text.isNotEmpty() && text.containsOnly("0123456789abcdefABCDEF_");
}

// Whether the name is [.] + stem + "_temp" + random part + extension, for the
// stem given, or for any stem when it is empty.
bool matches(const juce::String& name, const juce::String& stem, const juce::String& extension)
{
    // An empty extension fails at once, so a target without an extension never has leftovers
    // found.
    if (extension.isEmpty() || !name.endsWith(extension))
        return false;

    const auto withoutExtension = name.dropLastCharacters(extension.length());
    // The last "_temp" is taken, so a stem that itself contains "_temp" still splits:
    // "a_temp_temp1.x" gives stem "a_temp" and random part "1".
    const auto marker = withoutExtension.lastIndexOf("_temp");

    // A marker at 0 means there is no stem; the random part starts five characters on, the length
    // of "_temp". Example: ".notes_temp3f2a" gives marker 6 and random part "3f2a".
    if (marker <= 0 || !isRandomPart(withoutExtension.substring(marker + 5)))
        return false;

    const auto ownStem = withoutExtension.substring(0, marker);

    // With any stem, a stem made only of dots, as "._temp1.oxi" gives ".", is refused.
    if (stem.isEmpty())
        return ownStem.trimCharactersAtStart(".").isNotEmpty();

    // Both the plain and the dot-prefixed hidden form count.
    return ownStem == stem || ownStem == "." + stem;
}

// Deletes each file of the folder, among the names given, that is a
// temporary file of one of the targets (or, with `anyStem`, of any target
// with the extension) and that this process does not use.
int removeMatching(const juce::File& folder, const juce::StringArray& names,
                   const juce::Array<juce::File>& targets, bool anyStem, const juce::String& extension)
{
    int removed = 0;

    for (const auto& name : names)
    {
        // With anyStem the target list is ignored; otherwise a target counts only when it has a
        // stem and lies in this very folder.
        const auto isLeftover =
            anyStem ? matches(name, {}, extension)
                    : std::any_of(targets.begin(), targets.end(),
                                  [&](const juce::File& target)
                                  {
                                      const auto stem = target.getFileNameWithoutExtension();
                                      return stem.isNotEmpty() && target.getParentDirectory() == folder &&
                                             matches(name, stem, target.getFileExtension());
                                  });

        if (!isLeftover)
            continue;

        const auto file = folder.getChildFile(name);

        // existsAsFile keeps folders and vanished names out, a registered path is skipped, and a
        // failed deletion is simply not counted.
        if (file.existsAsFile() && !isInUse(file) && file.deleteFile())
            ++removed;
    }

    return removed;
}
} // namespace

// From construction to destruction the path stays in the registry, so removeMatching on any thread
// skips it.
LeftoverFiles::InUse::InUse(const juce::File& temporaryFile) : file(temporaryFile)
{
    const juce::ScopedLock sl(inUseLock());
    inUsePaths().add(file.getFullPathName());
}

LeftoverFiles::InUse::~InUse()
{
    const juce::ScopedLock sl(inUseLock());
    inUsePaths().removeString(file.getFullPathName());
}

juce::File LeftoverFiles::makeTemporaryFor(const juce::File& target)
{
    // Only the chosen name is kept; the TemporaryFile object is destroyed at once.
    return juce::TemporaryFile(target, juce::TemporaryFile::useHiddenFile).getFile();
}

bool LeftoverFiles::isTemporaryOf(const juce::File& file, const juce::File& target)
{
    const auto stem = target.getFileNameWithoutExtension();

    return stem.isNotEmpty() && file.getParentDirectory() == target.getParentDirectory() &&
           matches(file.getFileName(), stem, target.getFileExtension());
}

juce::File LeftoverFiles::getTargetOf(const juce::File& file)
{
    // Leading dots go first, so hidden and plain names give the same target: ".notes_temp3f2a.xml"
    // gives marker 5 and target "notes.xml". The check through isTemporaryOf refuses, for example,
    // a non-hex part after "_temp".
    const auto name = file.getFileName().trimCharactersAtStart(".");
    const auto extension = file.getFileExtension();
    const auto withoutExtension = name.dropLastCharacters(extension.length());
    const auto marker = withoutExtension.lastIndexOf("_temp");

    if (marker <= 0)
        return {};

    const auto target = file.getSiblingFile(withoutExtension.substring(0, marker) + extension);
    return isTemporaryOf(file, target) ? target : juce::File();
}

int LeftoverFiles::removeFor(const juce::File& target)
{
    // A default File has no folder to list, so nothing is done.
    if (target == juce::File())
        return 0;

    const auto folder = target.getParentDirectory();
    return removeFor({target}, SafeDirectory::findChildNames(folder, juce::File::findFiles));
}

int LeftoverFiles::removeFor(const juce::Array<juce::File>& targets, const juce::StringArray& namesInFolder)
{
    // The folder comes from the first non-empty target; targets in other folders are filtered out
    // inside removeMatching.
    const auto* first = std::find_if(targets.begin(), targets.end(),
                                     [](const juce::File& target) { return target != juce::File(); });

    if (first == targets.end())
        return 0;

    return removeMatching(first->getParentDirectory(), namesInFolder, targets, false, {});
}

int LeftoverFiles::removeAllIn(const juce::File& folder, const juce::String& extension)
{
    // With no extension matches would refuse every name anyway, so the listing is skipped.
    if (extension.isEmpty())
        return 0;

    return removeMatching(folder, SafeDirectory::findChildNames(folder, juce::File::findFiles), {}, true,
                          extension);
}
