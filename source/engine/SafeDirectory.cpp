#include "engine/SafeDirectory.h"

#include "engine/Utf8Check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>

juce::Array<juce::File> SafeDirectory::findChildFiles(const juce::File& folder, int whatToLookFor,
                                                      const juce::String& wildcard)
{
    juce::Array<juce::File> found;
    auto* dir = ::opendir(folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return found;

    const auto wantFiles = (whatToLookFor & juce::File::findFiles) != 0;
    const auto wantDirectories = (whatToLookFor & juce::File::findDirectories) != 0;
    const auto skipHidden = (whatToLookFor & juce::File::ignoreHiddenFiles) != 0;
    const auto pattern = wildcard.toStdString();

    while (const auto* entry = ::readdir(dir))
    {
        const auto* name = entry->d_name;

        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;

        if (!Utf8Check::isValidName(name, std::strlen(name)) || (skipHidden && name[0] == '.') ||
            ::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) != 0)
            continue;

        // Like the toolkit's listing, a link counts as what it leads to.
        struct stat info;

        if (::fstatat(::dirfd(dir), name, &info, 0) != 0)
            continue;

        const auto isDirectory = S_ISDIR(info.st_mode);

        if (isDirectory ? wantDirectories : wantFiles)
            found.add(folder.getChildFile(juce::String::fromUTF8(name)));
    }

    ::closedir(dir);
    return found;
}

namespace
{
int removeOne(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

bool removeTree(const std::string& path)
{
    struct stat info;

    if (path.empty())
        return false;

    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;

    // Children before their folder; links as links.
    ::nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}
} // namespace

void SafeDirectory::deleteChildrenExcept(const juce::File& folder, const juce::File& kept)
{
    const auto folderPath = folder.getFullPathName().toStdString();
    const auto keptName =
        kept.getParentDirectory() == folder ? kept.getFileName().toStdString() : std::string();
    std::vector<std::string> doomed;

    if (auto* dir = ::opendir(folderPath.c_str()))
    {
        while (const auto* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;

            if (name != "." && name != ".." && name != keptName)
                doomed.push_back(folderPath + "/" + name);
        }

        ::closedir(dir);
    }

    // Not while listing: deleting would disturb the listing.
    for (const auto& path : doomed)
        removeTree(path);
}

bool SafeDirectory::deleteRecursively(const juce::File& item)
{
    return removeTree(item.getFullPathName().toStdString());
}
