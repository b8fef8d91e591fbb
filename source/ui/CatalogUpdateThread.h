#pragma once

#include <juce_core/juce_core.h>

class Core;
class MainWindow;

// Keeps the installed catalog current while the main window is open: every so
// often it asks the server for the catalog again and installs a newer one
// through the window. Created with the window, started by the start-up flow,
// stopped and deleted by the window.
class CatalogUpdateThread : public juce::Thread
{
public:
    CatalogUpdateThread(MainWindow* owner, Core* core);
    ~CatalogUpdateThread() override;

    void run() override;

private:
    MainWindow* owner;
    Core* core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CatalogUpdateThread)
};
