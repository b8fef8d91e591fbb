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

namespace
{
// Calls `found` with the name of each of the folder's own children of the
// kinds asked for whose name matches the wildcard, ignoring case. Names that
// are not valid UTF-8 are passed over, and so are those with control
// characters unless they are allowed.
template <typename Found>
void forEachChild(const juce::File& folder, int whatToLookFor, const juce::String& wildcard,
                  bool allowControls, Found found)
{
    // Read with getdents64 into a buffer on the stack rather than through
    // opendir, whose own buffer is a large allocation for every folder: the
    // engine lists the folder of every downloaded chapter in one go.
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return;

    const auto wantFiles = (whatToLookFor & juce::File::findFiles) != 0;
    const auto wantDirectories = (whatToLookFor & juce::File::findDirectories) != 0;
    const auto skipHidden = (whatToLookFor & juce::File::ignoreHiddenFiles) != 0;
    const auto pattern = wildcard.toStdString();
    alignas(dirent64) char buffer[8192];

    for (;;)
    {
        const auto numBytes = ::getdents64(fd, buffer, sizeof(buffer));

        if (numBytes <= 0)
            break;

        for (ssize_t offset = 0; offset < numBytes;)
        {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;

            const auto* name = entry->d_name;
            const auto length = std::strlen(name);

            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;

            if (!(allowControls ? Utf8Check::isValid(name, length) : Utf8Check::isValidName(name, length)) ||
                (skipHidden && name[0] == '.') || ::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) != 0)
                continue;

            // Like the toolkit's listing, a link counts as what it leads to;
            // other entries are what the listing says they are, when it says.
            bool isDirectory = entry->d_type == DT_DIR;

            if (entry->d_type != DT_DIR && entry->d_type != DT_REG)
            {
                struct stat info;

                if (::fstatat(fd, name, &info, 0) != 0)
                    continue;

                isDirectory = S_ISDIR(info.st_mode);
            }

            if (isDirectory ? wantDirectories : wantFiles)
                found(juce::String::fromUTF8(name, (int)length));
        }
    }

    ::close(fd);
}
} // namespace

juce::Array<juce::File> SafeDirectory::findChildFiles(const juce::File& folder, int whatToLookFor,
                                                      const juce::String& wildcard)
{
    juce::Array<juce::File> found;
    forEachChild(folder, whatToLookFor, wildcard, false,
                 [&](const juce::String& name) { found.add(folder.getChildFile(name)); });
    return found;
}

juce::StringArray SafeDirectory::findChildNames(const juce::File& folder, int whatToLookFor)
{
    juce::StringArray found;
    forEachChild(folder, whatToLookFor, "*", true, [&](const juce::String& name) { found.add(name); });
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
