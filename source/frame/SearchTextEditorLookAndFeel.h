#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the main window's search field: a sunken white pill with a
// magnifier at its left end and no outline. Text, caret and selection are
// the toolkit's.
class SearchTextEditorLookAndFeel : public juce::LookAndFeel_V2
{
public:
    SearchTextEditorLookAndFeel();
    ~SearchTextEditorLookAndFeel() override;

    void fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                  juce::TextEditor& editor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SearchTextEditorLookAndFeel)
};
