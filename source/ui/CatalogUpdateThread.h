#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class Core;
class MainWindow;

// Keeps the installed catalog current while the main window is open: every so
// often it asks the server for the catalog again and installs a newer one
// through the window. Created with the window, started by the start-up flow,
// stopped and deleted by the window.
//
// The request runs without the engine's lock, so the window never waits for
// the network and a stop request ends it within about a second. The result is
// installed only when the engine's write lock is free at once and the
// installed catalog still belongs to the same user in the same language;
// otherwise the pass is dropped.
class CatalogUpdateThread : public juce::Thread
{
public:
    CatalogUpdateThread(MainWindow* owner, Core* core);
    ~CatalogUpdateThread() override;

    void run() override;

    // Passes ended so far, and the wait before the next one, in seconds.
    int getNumPasses() const { return passes.load(); }
    int getInterval() const { return interval.load(); }

    // The length of one second of waiting (tests shorten it; 1000 by default).
    static void setSecondLengthMs(int milliseconds);

private:
    // One request and, when the lock is free, its result installed.
    void internal_pass();

    MainWindow* owner;
    Core* core;
    std::atomic<int> interval{0};
    std::atomic<int> passes{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CatalogUpdateThread)
};
