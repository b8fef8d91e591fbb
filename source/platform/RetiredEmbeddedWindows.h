#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

// Holds the toolkit's window-embedding components that a browser let go
// until the toolkit no longer needs them.
//
// When the embedded window reports a new size, the toolkit's X11 embedding
// component answers with a message, posted for later, that holds a plain
// pointer to the component's inner part. Deleting the component before that
// message runs makes the message use freed memory. So a component let go is
// first parted from its embedded window (after that no new message is posted
// for it), and deleted by a message of its own, which runs after those posted
// before it. Components still held when the program ends go with the
// toolkit's other objects at shutdown, while the display is still open.
class RetiredEmbeddedWindows : public juce::DeletedAtShutdown
{
public:
    // Takes `component` (which may be null) out of use now and deletes it
    // once every message posted before this call has run.
    static void retire(std::unique_ptr<juce::XEmbedComponent> component);

    RetiredEmbeddedWindows() = default;
    ~RetiredEmbeddedWindows() override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(RetiredEmbeddedWindows)

private:
    void deleteOldest();

    std::vector<std::unique_ptr<juce::XEmbedComponent>> held;
};
