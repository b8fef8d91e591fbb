#include "engine/LeftoverFiles.h"

#include <glob.h>
#include <limits>

namespace
{
juce::CriticalSection& inUseLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::StringArray& inUsePaths()
{
    static juce::StringArray paths;
    return paths;
}

bool isInUse(const juce::File& file)
{
    const juce::ScopedLock sl(inUseLock());
    return inUsePaths().contains(file.getFullPathName());
}

// The part of a temporary name between "_temp" and the extension: the random
// number in hexadecimal, and the toolkit's "_2", "_3" ... when that was taken.
bool isRandomPart(const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly("0123456789abcdefABCDEF_");
}

// Whether the name is [.] + stem + "_temp" + random part + extension, for the
// stem given, or for any stem when it is empty.
bool matches(const juce::String& name, const juce::String& stem, const juce::String& extension)
{
    if (extension.isEmpty() || !name.endsWith(extension))
        return false;

    const auto withoutExtension = name.dropLastCharacters(extension.length());
    const auto marker = withoutExtension.lastIndexOf("_temp");

    if (marker <= 0 || !isRandomPart(withoutExtension.substring(marker + 5)))
        return false;

    const auto ownStem = withoutExtension.substring(0, marker);

    if (stem.isEmpty())
        return ownStem.trimCharactersAtStart(".").isNotEmpty();

    return ownStem == stem || ownStem == "." + stem;
}

// The paths that the shell pattern matches, through glob(3) rather than the
// toolkit's folder listing: only names of the right shape are ever turned into
// text, so a folder of the user's may hold names that are not valid UTF-8.
juce::Array<juce::File> findPaths(const juce::String& pattern)
{
    juce::Array<juce::File> found;
    glob_t matches{};

    if (::glob(pattern.toRawUTF8(), GLOB_NOSORT, nullptr, &matches) == 0)
        for (size_t i = 0; i < matches.gl_pathc; ++i)
            if (juce::CharPointer_UTF8::isValidString(matches.gl_pathv[i], std::numeric_limits<int>::max()))
                found.add(juce::File(juce::CharPointer_UTF8(matches.gl_pathv[i])));

    ::globfree(&matches);
    return found;
}

juce::String escapeForGlob(const juce::String& text)
{
    juce::String escaped;

    for (const auto c : text)
    {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            escaped << '\\';

        escaped << c;
    }

    return escaped;
}

int removeMatching(const juce::File& folder, const juce::String& stem, const juce::String& extension)
{
    if (!folder.isDirectory() || extension.isEmpty())
        return 0;

    // A leading "." is matched only when the pattern names it.
    const auto start = escapeForGlob(folder.getFullPathName()) + "/";
    const auto middle =
        (stem.isEmpty() ? juce::String("*") : escapeForGlob(stem)) + "_temp*" + escapeForGlob(extension);
    int removed = 0;

    for (const auto& pattern : {start + middle, start + "." + middle})
        for (const auto& file : findPaths(pattern))
            if (file.existsAsFile() && matches(file.getFileName(), stem, extension) && !isInUse(file) &&
                file.deleteFile())
                ++removed;

    return removed;
}
} // namespace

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
    return juce::TemporaryFile(target, juce::TemporaryFile::useHiddenFile).getFile();
}

bool LeftoverFiles::isTemporaryOf(const juce::File& file, const juce::File& target)
{
    const auto stem = target.getFileNameWithoutExtension();

    return stem.isNotEmpty() && file.getParentDirectory() == target.getParentDirectory() &&
           matches(file.getFileName(), stem, target.getFileExtension());
}

int LeftoverFiles::removeFor(const juce::File& target)
{
    const auto stem = target.getFileNameWithoutExtension();

    if (target == juce::File() || stem.isEmpty())
        return 0;

    return removeMatching(target.getParentDirectory(), stem, target.getFileExtension());
}

int LeftoverFiles::removeAllIn(const juce::File& folder, const juce::String& extension)
{
    return removeMatching(folder, {}, extension);
}
