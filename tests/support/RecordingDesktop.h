#pragma once

#include "platform/DesktopActions.h"

#include <juce_events/juce_events.h>

#include <optional>

// Records what the program asks of the desktop instead of doing it. While it
// lives it is the program's DesktopActions. Each request is one line:
// "open <path>", "address <url>" or "reveal <path>". With `openFailure` set,
// every document fails to open that way.
class RecordingDesktop : public DesktopActions
{
public:
    RecordingDesktop() { DesktopActions::setCurrent(this); }
    ~RecordingDesktop() override { DesktopActions::setCurrent(nullptr); }

    bool openDocument(const juce::File& file, FailureCallback onFailure) override
    {
        requests.add("open " + file.getFullPathName());
        if (openFailure.has_value() && onFailure != nullptr)
            juce::MessageManager::callAsync([onFailure, failure = *openFailure] { onFailure(failure); });
        return true;
    }

    // How the desktop fails to open documents (none: it opens them).
    std::optional<Failure> openFailure;

    bool openAddress(const juce::URL& address) override
    {
        requests.add("address " + address.toString(true));
        return true;
    }

    bool revealFile(const juce::File& file) override
    {
        requests.add("reveal " + file.getFullPathName());
        return true;
    }

    juce::StringArray requests;
};
