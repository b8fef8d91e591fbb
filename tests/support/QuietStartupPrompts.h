/*
 * Stands in for the start-up prompts in tests: while one lives it is the current StartupPrompts,
 * each prompt appends one line to `asked` instead of showing a box, and the question about
 * replacing a file with a folder answers with `replaceFiles`.
 */
#pragma once

#include "frame/StartupPrompts.h"

// Answers the start-up boxes without showing them, and remembers what was asked.
class QuietStartupPrompts : public StartupPrompts
{
public:
    QuietStartupPrompts() { StartupPrompts::setCurrent(this); }
    // Leaves no current prompts behind, whatever was current before construction.
    ~QuietStartupPrompts() override { StartupPrompts::setCurrent(nullptr); }

    bool askReplaceFileWithFolder(const juce::File& directory) override
    {
        asked.add("replace " + directory.getFullPathName());
        return replaceFiles;
    }

    void announceTestSite(const juce::String& baseAddress, const juce::File&) override
    {
        asked.add("test site " + baseAddress);
    }

    void reportInvalidTestSite(const juce::String& content, const juce::File&, const juce::String&) override
    {
        asked.add("invalid test site " + content);
    }

    void reportUnusableDataDirectory(const juce::File& directory) override
    {
        asked.add("unusable " + directory.getFullPathName());
    }

    bool replaceFiles = true;
    juce::StringArray asked;
};
