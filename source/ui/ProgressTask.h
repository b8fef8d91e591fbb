#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// A long job on a worker thread while a modal progress window holds the
// message thread: the base of the backup, restore, move and removal tasks.
//
// A cancel only asks the worker to stop: it ends at its next check, between
// two files, and is never killed by the toolkit, since a killed thread may
// leave a lock of the engine held for ever or a file half written. The worker
// never blocks on the message thread once it has been asked to stop, so a
// cancel cannot freeze the window either.
class ProgressTask : public juce::ThreadWithProgressWindow, private juce::Button::Listener
{
public:
    ProgressTask(const juce::String& title, bool hasProgressBar, bool hasCancelButton);
    ~ProgressTask() override;

    // Starts the worker at the tasks' priority and runs the modal window
    // until the work has ended; false when the user cancelled.
    bool runTask();

    // Whether the user pressed Cancel, even when the worker had ended by then.
    bool wasCancelled() const { return cancelled.load(); }

    // Tests: a function the worker calls before each file, so that a test can
    // hold it at a known point (a cancel between two files). Empty to end it.
    static void setBeforeEachFileForTests(std::function<void()> hook);

protected:
    // Runs the function on the message thread and waits for it; false (the
    // function may still run later) when the task was asked to stop first.
    bool runOnMessageThread(std::function<void()> function);

    // Waits the pause between two files; false when the task should stop.
    bool pauseBeforeNextFile();

    // The same without the pause, for a task whose files follow one another at once.
    bool mayStartNextFile();

public:
    // Whether the copy holds the original's bytes: small files (info files)
    // are compared byte for byte, movies by their size.
    static bool isCopyWhole(const juce::File& original, const juce::File& copy);

private:
    void buttonClicked(juce::Button* button) override;

    std::atomic<bool> cancelled{false};

    JUCE_DECLARE_NON_COPYABLE(ProgressTask)
};
