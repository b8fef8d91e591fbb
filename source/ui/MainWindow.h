#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Core;

// The program's main window. Closing it quits the program.
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow(const juce::String& title, Core* core);
    ~MainWindow() override;

    void closeButtonPressed() override;

private:
    Core* core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
