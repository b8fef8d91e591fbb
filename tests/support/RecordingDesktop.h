#pragma once

#include "platform/DesktopActions.h"

// Records what the program asks of the desktop instead of doing it. While it
// lives it is the program's DesktopActions. Each request is one line:
// "open <path>", "address <url>" or "reveal <path>".
class RecordingDesktop : public DesktopActions
{
public:
    RecordingDesktop() { DesktopActions::setCurrent(this); }
    ~RecordingDesktop() override { DesktopActions::setCurrent(nullptr); }

    bool openDocument(const juce::File& file) override
    {
        requests.add("open " + file.getFullPathName());
        return true;
    }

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
