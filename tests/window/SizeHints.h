#pragma once

// A desktop window's size hints (WM_NORMAL_HINTS): the placement, minimum
// and maximum that a window manager reads when it places the window and
// whenever they change, and keeps the user's resizing within.

#include <juce_gui_basics/juce_gui_basics.h>

struct SizeHints
{
    // Reads the hints of the window's peer on the toolkit's own X connection,
    // so that every request the toolkit has made until now is in them. An
    // empty set when the window has no peer or no hints.
    static SizeHints of(juce::Component& window);

    // Has the toolkit handle every X event that the server has sent until
    // now (the report of a new geometry among them), as its message loop
    // would, without waiting for events still to come.
    static void handleEventsSentSoFar();

    juce::String describe() const;

    // "user specified" position and size.
    bool hasPlacement = false;
    juce::Rectangle<int> placement;
    bool hasMinimum = false;
    juce::Point<int> minimum;
    bool hasMaximum = false;
    juce::Point<int> maximum;
};
