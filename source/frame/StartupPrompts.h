#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The modal boxes that the per-process set-up may show before any window
// exists: their texts, shown through ModalDialogs like every other box. Tests
// that only care about the start-up questions replace this object with
// `setCurrent`; a scripted ModalDialogs sees these boxes too.
class StartupPrompts
{
public:
    virtual ~StartupPrompts() = default;

    // A file stands where a data folder belongs: true to delete it.
    virtual bool askReplaceFileWithFolder(const juce::File& directory);

    // A valid test-site override file is in use.
    virtual void announceTestSite(const juce::String& baseAddress, const juce::File& overrideFile);

    // The override file holds no http or https address with a host.
    virtual void reportInvalidTestSite(const juce::String& content, const juce::File& overrideFile,
                                       const juce::String& defaultAddress);

    // The program cannot keep its data and will quit.
    virtual void reportUnusableDataDirectory(const juce::File& directory);

    static StartupPrompts& getCurrent();

    // Replaces the boxes (null restores them); the caller keeps ownership.
    static void setCurrent(StartupPrompts* prompts);
};
