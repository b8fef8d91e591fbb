// The window's size limits reach the window manager with its size hints
// (WM_NORMAL_HINTS) and stay there whatever sets the window's bounds: the
// start-up size, a size kept from the last run, a new size or place, full
// screen and back, and the original-size button. Without them a window
// manager lets the user make the window smaller than its layout needs.
#include "window/PlaybackFixture.h"
#include "window/SizeHints.h"

#include "platform/XEventQueueWatcher.h"

namespace
{
const juce::String controls("bottomPanel/movieControlsPanel/");
const juce::Point<int> minimumSize(950, 500);
const juce::Point<int> maximumSize(10000, 10000);

// The hints hold the window's limits and, when given, the bounds as the placement.
testing::AssertionResult holdLimits(const SizeHints& hints, const juce::Rectangle<int>* bounds = nullptr)
{
    const bool limits =
        hints.hasMinimum && hints.minimum == minimumSize && hints.hasMaximum && hints.maximum == maximumSize;
    const bool placement = bounds == nullptr || (hints.hasPlacement && hints.placement == *bounds);

    if (limits && placement)
        return testing::AssertionSuccess();

    auto failure = testing::AssertionFailure() << "the hints hold " << hints.describe();
    if (bounds != nullptr)
        failure << " for a window at " << bounds->toString();
    return failure;
}

// The hints as they stand at each change of the window's bounds, read while
// the window reports the change, before anything else happens.
class BoundsChangeRecorder : public juce::ComponentListener
{
public:
    explicit BoundsChangeRecorder(juce::Component& window_) : window(window_)
    {
        window.addComponentListener(this);
    }
    ~BoundsChangeRecorder() override { window.removeComponentListener(this); }

    void componentMovedOrResized(juce::Component& component, bool, bool) override
    {
        readings.push_back({component.getBounds(), SizeHints::of(component)});
    }

    std::vector<std::pair<juce::Rectangle<int>, SizeHints>> readings;

private:
    juce::Component& window;
};

class WindowSizeHintsTest : public PlaybackFixture
{
protected:
    // The action has set the window's bounds: the hints hold the limits at
    // every change it made, right after it, and once the X server's report
    // of the new geometry has been handled.
    void expectLimitsThroughout(const std::function<void()>& action, bool expectBoundsChange)
    {
        BoundsChangeRecorder recorder(*window);
        action();

        if (expectBoundsChange)
        {
            EXPECT_FALSE(recorder.readings.empty()) << "the window's bounds did not change";
        }
        for (const auto& [bounds, hints] : recorder.readings)
            EXPECT_TRUE(holdLimits(hints, &bounds)) << "while the window changed";

        EXPECT_TRUE(holdLimits(SizeHints::of(*window))) << "right after";
        SizeHints::handleEventsSentSoFar();
        EXPECT_TRUE(holdLimits(SizeHints::of(*window))) << "once the new geometry was reported";
    }

    // Reading the hints is a round trip on the toolkit's connection, which
    // may take waiting events into Xlib's queue: they reach the window as in
    // the program.
    const XEventQueueWatcher watcher;
};
} // namespace

TEST_F(WindowSizeHintsTest, TheWindowIsShownWithItsLimitsAtTheStartUpSizeAndAKeptSize)
{
    struct Case
    {
        const char* what;
        const char* storedWidth;
        const char* storedHeight;
        int width, height;
    };

    // The display is 1280 by 1024.
    for (const auto& c : {Case{"the start-up size", nullptr, nullptr, 1030, 600},
                          Case{"a size kept from the last run", "1100", "700", 1100, 700},
                          Case{"a kept size larger than the display", "3000", "3000", 1280, 1024}})
    {
        SCOPED_TRACE(c.what);
        if (c.storedWidth != nullptr)
        {
            preferences.set("editorStartupWidth", c.storedWidth);
            preferences.set("editorStartupHeight", c.storedHeight);
        }

        // What a window manager meets when the window is mapped.
        SizeHints whenShownHints;
        juce::Rectangle<int> whenShownBounds;
        whenShown = [&]
        {
            whenShownBounds = window->getBounds();
            whenShownHints = SizeHints::of(*window);
        };

        ASSERT_TRUE(openWindow());
        EXPECT_EQ(whenShownBounds.getWidth(), c.width);
        EXPECT_EQ(whenShownBounds.getHeight(), c.height);
        EXPECT_TRUE(holdLimits(whenShownHints, &whenShownBounds)) << "when shown";
        SizeHints::handleEventsSentSoFar();
        EXPECT_TRUE(holdLimits(SizeHints::of(*window))) << "once shown";

        closeWindow();
    }
}

TEST_F(WindowSizeHintsTest, TheLimitsStayWhenTheWindowChangesSizeOrPlaceOrGoesFullScreenAndBack)
{
    ASSERT_TRUE(openWindow());

    struct Case
    {
        const char* what;
        std::function<void()> action;
        bool changesBounds;
    };

    for (const auto& c : {Case{"a new size", [&] { window->setSize(1200, 800); }, true},
                          Case{"a new place", [&] { window->setTopLeftPosition(40, 30); }, true},
                          Case{"full screen", [&] { window->setFullScreen(true); }, false},
                          Case{"back from full screen", [&] { window->setFullScreen(false); }, false}})
    {
        SCOPED_TRACE(c.what);
        expectLimitsThroughout(c.action, c.changesBounds);
    }
}

TEST_F(WindowSizeHintsTest, TheOriginalSizeButtonKeepsTheLimits)
{
    preferences.set("startupSidebarVisibility", "0");
    ASSERT_TRUE(openWindowWithCatalog());

    struct Case
    {
        const char* course;
        int width, height;
    };

    // Larger than the window, then smaller than its minimum.
    for (const auto& c : {Case{"photo", 1000, 560}, Case{"astro", 320, 240}})
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        ASSERT_TRUE(showMovieOfSize(movieId(c.course, 1, 1), c.width, c.height));
        expectLimitsThroughout([&] { click(controls + "originalSizeButton"); }, true);
    }
}
