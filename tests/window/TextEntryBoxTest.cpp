// The text-entry box (new marker, rename marker) driven by real X keys: the
// field must have the keyboard when the box opens, without a click.
#include "frame/ModalDialogs.h"
#include "support/DelayedCall.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
void runXdotool(const juce::StringArray& arguments)
{
    juce::ChildProcess xdotool;
    if (xdotool.start(arguments, 0))
        xdotool.waitForProcessToFinish(10000);
}
} // namespace

TEST(TextEntryBox, TakesTheKeyboardWhenItOpens)
{
    struct Case
    {
        const char* name;
        const char* keys; // after select-all and typing "Planets soon"
        bool confirmed;
        const char* text;
    };

    const Case cases[] = {
        {"Return confirms", "Return", true, "Planets soon"},
        {"Escape cancels", "Escape", false, "Marker 1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String text = "Marker 1";
        // What the timers saw and did, read once the box has closed.
        struct State
        {
            juce::String focused;
            bool timedOut = false;
            bool done = false;
        };
        auto state = std::make_shared<State>();
        const juce::String keys = c.keys;

        DelayedCall typing(300,
                           [state, keys]
                           {
                               if (auto* component = juce::Component::getCurrentlyFocusedComponent())
                                   state->focused = component->getName();
                               runXdotool({"xdotool", "key", "ctrl+a"});
                               runXdotool({"xdotool", "type", "--delay", "20", "Planets soon"});
                               runXdotool({"xdotool", "key", keys});
                           });
        // Keys that went nowhere would leave the box open for ever.
        DelayedCall guard(15000,
                          [state]
                          {
                              if (state->done)
                                  return;
                              if (auto* modal = juce::Component::getCurrentlyModalComponent())
                              {
                                  state->timedOut = true;
                                  modal->exitModalState(0);
                              }
                          });

        ModalDialogs boxes;
        const bool confirmed = boxes.askForText("Rename marker", "Enter a new label for the marker", text,
                                                "OK", "Cancel", nullptr);
        state->done = true;

        EXPECT_FALSE(state->timedOut) << "the keys never closed the box";
        EXPECT_EQ(state->focused, juce::String("label"));
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(text, juce::String(c.text));
    }
}
