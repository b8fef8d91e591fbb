#include "platform/PrivateFolder.h"

#include "engine/SafeDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
enum class Found
{
    nothing,
    own,
    notOwn,
    unknown // the name cannot be looked at
};

// What is at `path`, not following a link. Only a real folder or file of this
// user counts as the user's own.
Found whatIsAt(const std::string& path)
{
    struct stat info;

    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Found::nothing : Found::unknown;

    if (S_ISLNK(info.st_mode) || info.st_uid != ::geteuid())
        return Found::notOwn;

    return Found::own;
}

bool isOwnPrivateFolder(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Writes straight to a file descriptor that this stream owns.
class DescriptorOutputStream : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream(int fd_) : fd(fd_) {}
    ~DescriptorOutputStream() override { ::close(fd); }

    void flush() override {}

    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }

    bool write(const void* data, size_t numBytes) override
    {
        auto* bytes = static_cast<const char*>(data);

        while (numBytes > 0)
        {
            const auto written = ::write(fd, bytes, numBytes);

            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;

            bytes += written;
            numBytes -= (size_t)written;
            position += written;
        }

        return true;
    }

private:
    int fd;
    juce::int64 position = 0;
};
} // namespace

PrivateFolder::Outcome PrivateFolder::makeEmpty(const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();

    switch (whatIsAt(path))
    {
    case Found::notOwn:
        return Outcome::notOwn;
    case Found::unknown:
        return Outcome::notEmptied;
    case Found::own:
        if (!SafeDirectory::deleteRecursively(folder))
            return Outcome::notEmptied;
        break;
    case Found::nothing:
        break;
    }

    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Outcome::notCreated;

    // Someone may have made it between the deletion and ours: then it is
    // theirs, or at least not private.
    if (!isOwnPrivateFolder(path))
        return whatIsAt(path) == Found::notOwn ? Outcome::notOwn : Outcome::notCreated;

    return Outcome::ready;
}

std::unique_ptr<juce::OutputStream> PrivateFolder::createNewFile(const juce::File& file)
{
    const auto fd = ::open(file.getFullPathName().toRawUTF8(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return nullptr;

    return std::make_unique<DescriptorOutputStream>(fd);
}
