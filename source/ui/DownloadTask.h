#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Downloads the new program version into a new file while a modal progress
// window shows how far it got; Cancel stops it. A transfer that breaks, a
// file that cannot be made new or written, or a length that differs from the
// announced size (or no announced size) sets the error flag; a longer answer
// is cut off as soon as it passes that size.
class DownloadTask : public juce::ThreadWithProgressWindow
{
public:
    DownloadTask(const juce::String& title, const juce::File& destination, const juce::URL& address,
                 juce::int64 expectedSize);
    ~DownloadTask() override;

    void run() override;

    bool hasError() const { return error; }

private:
    juce::File destination;
    juce::URL address;
    juce::int64 expectedSize;
    bool error = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DownloadTask)
};
