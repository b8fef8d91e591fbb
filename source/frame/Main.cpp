#include "frame/ApplicationConstants.h"
#include "frame/MyApplication.h"
#include "platform/SingleInstanceLock.h"

int main(int argc, char* argv[])
{
    // The embedded browser runs in a child process started from this very
    // binary; it must not compete for the program's lock.
    const bool isBrowserChild = argc >= 2 && juce::String(argv[1]) == "--juce-gtkwebkitfork-child";

    std::unique_ptr<SingleInstanceLock> instanceLock;

    if (!isBrowserChild)
    {
        instanceLock = std::make_unique<SingleInstanceLock>(ApplicationConstants::s_productDirectoryName);

        if (instanceLock->isHeldByAnotherProcess())
            return 0;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, (const char**)argv);
}
