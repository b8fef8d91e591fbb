#pragma once

#include <juce_core/juce_core.h>

// A lock that one process of the current user holds for as long as it runs.
// It lives in the user's runtime folder ($XDG_RUNTIME_DIR), or in the user's
// data folder when there is none, so other users can neither take nor see it.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const juce::String& name);
    ~SingleInstanceLock();

    // True when another process of this user holds the lock. When the lock
    // file cannot be opened at all, the program is let through.
    bool isHeldByAnotherProcess() const { return heldElsewhere; }

    juce::File getLockFile() const { return lockFile; }

    static juce::File getLockFolder();

private:
    juce::File lockFile;
    int fd = -1;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE(SingleInstanceLock)
};
