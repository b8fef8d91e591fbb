/*
 * Declares the toolkit application object that starts and stops the program. It owns the core, the
 * main window and the X event queue watcher, which initialise creates and shutdown releases in the
 * reverse order.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Core;
class MainWindow;
class XEventQueueWatcher;

// The application object: start-up and shut-down order of the program.
class MyApplication : public juce::JUCEApplication
{
public:
    MyApplication() = default;
    ~MyApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

private:
    std::unique_ptr<Core> core;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<XEventQueueWatcher> xEventQueueWatcher;
};

juce::JUCEApplicationBase* juce_CreateApplication();
