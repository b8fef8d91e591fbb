/*
 * Takes an exclusive, non-blocking flock on a lock file named after `name` in the runtime folder,
 * or the data folder when there is none; the open descriptor holds the lock until the destructor
 * closes it.
 */
#include "platform/SingleInstanceLock.h"

#include "platform/DesktopFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::File SingleInstanceLock::getLockFolder()
{
    const auto runtime = DesktopFolders::getRuntimeDirectory();

    if (runtime.isDirectory())
        return runtime;

    return DesktopFolders::getApplicationDataDirectory();
}

SingleInstanceLock::SingleInstanceLock(const juce::String& name)
{
    const auto folder = getLockFolder();
    folder.createDirectory();
    lockFile = folder.getChildFile(name + ".lock");

    // O_CLOEXEC keeps programs this process starts from inheriting the descriptor, and with it the
    // lock; mode 0600 keeps the file to its owner.
    fd = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    // Only EWOULDBLOCK means another process holds it; any other failure leaves heldElsewhere
    // false.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        heldElsewhere = (errno == EWOULDBLOCK);
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd >= 0)
        ::close(fd); // closing releases the lock
}
