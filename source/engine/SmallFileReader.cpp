#include "engine/SmallFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SmallFileReader::Result SmallFileReader::read(const juce::File& file, size_t maxBytes,
                                              juce::MemoryBlock& data)
{
    data.reset();

    // Opened once and asked through the open handle: many small files are
    // read at a time (every chapter's info file), and each look-up by path
    // costs about what reading such a file does.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Result::missing : Result::failed;

    struct stat info;

    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    {
        const bool isFolder = S_ISDIR(info.st_mode);
        ::close(fd);
        return isFolder ? Result::missing : Result::failed;
    }

    if (S_ISREG(info.st_mode) && (juce::uint64)info.st_size > (juce::uint64)maxBytes)
    {
        ::close(fd);
        return Result::tooLarge;
    }

    // One byte more than allowed is asked for: the file may have grown since
    // its size was asked, and a device tells no size at all.
    const auto limit = maxBytes + 1;
    juce::MemoryBlock buffer(S_ISREG(info.st_mode) ? (size_t)info.st_size + 1
                                                   : juce::jmin(limit, (size_t)4096));
    size_t numRead = 0;
    bool failed = false;

    for (;;)
    {
        if (numRead == buffer.getSize())
        {
            if (numRead >= limit)
                break;

            buffer.setSize(juce::jmin(buffer.getSize() * 2, limit));
        }

        const auto n = ::read(fd, static_cast<char*>(buffer.getData()) + numRead, buffer.getSize() - numRead);

        if (n < 0 && errno == EINTR)
            continue;

        // A pipe that nobody writes has nothing to give: that is its end.
        if (n < 0 && errno == EAGAIN)
            break;

        if (n <= 0)
        {
            failed = n < 0;
            break;
        }

        numRead += (size_t)n;
    }

    ::close(fd);

    if (failed)
        return Result::failed;

    if (numRead > maxBytes)
        return Result::tooLarge;

    buffer.setSize(numRead);
    data = std::move(buffer);
    return Result::read;
}
