#pragma once

#include <juce_graphics/juce_graphics.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class MpvLibrary;
struct mpv_handle;
struct mpv_render_context;

// Draws libmpv's frames for MovieComponent on a thread of its own, so that
// the message thread never waits for libmpv: drawing a process's first frame
// costs libmpv tens of milliseconds (it sets up its scaler), more on a busy
// machine, and every frame waits for the scaler's helper threads.
//
// libmpv's video output waits until each frame it hands over is drawn, and a
// thread that draws while it waits for another libmpv call deadlocks until
// libmpv gives up. So this thread is the only one that calls the render
// functions of its context (from start() to stop()), it calls nothing else of
// libmpv but its clock, and it never waits for the message thread: its only
// waits are for work and for a frame's display time.
//
// Three pictures change hands by swapping under a lock: the one on screen
// (the caller's alone), a finished one waiting to be shown, and the one being
// drawn (this thread's alone).
class MovieFrameRenderer : private juce::Thread
{
public:
    // What the component wants drawn; set on the message thread.
    struct Order
    {
        // The load whose frames may be shown (any number but 0); 0 while
        // none may be: frames are then drawn, as libmpv needs, and dropped.
        int64_t movie = 0;
        // The picture's place in the component, and its size in pixels.
        juce::Rectangle<int> area;
        int width = 1, height = 1;
        // On screen: a frame is held until the screen refresh nearest its
        // display time. Off screen frames are shown at once.
        bool onScreen = false;

        bool operator==(const Order& other) const;
    };

    // A finished picture.
    struct Frame
    {
        juce::Image image;
        juce::Rectangle<int> area;
        int64_t movie = 0;
        // libmpv's time (microseconds) at which it is due, 0 when it has
        // none (a redraw, a paused picture).
        int64_t targetTime = 0;
        // Shown at the screen refresh nearest its target time, not at once.
        bool heldForTargetTime = false;
        double renderMilliseconds = 0.0;
    };

    // frameFinished is called on the render thread when a frame can be
    // taken; it must not call libmpv.
    MovieFrameRenderer(const MpvLibrary& api, mpv_handle* player, mpv_render_context* context,
                       std::function<void()> frameFinished);
    ~MovieFrameRenderer() override;

    void start();
    // Returns once the thread has ended; the render context may be freed then.
    void stop();

    void setOrder(const Order& order);
    // libmpv has told (through its render update callback, on any thread)
    // that it has something to draw.
    void updateAvailable();
    // libmpv opens the file of this load (on one of its threads): every frame
    // it hands over from now on is that load's, and is marked with it.
    void fileOpening(int64_t movie);
    void setScreenRefreshInterval(double milliseconds);

    // Swaps the finished frame into shown when there is one for the movie and
    // its time has come: held frames at the screen refresh nearest their
    // target time, others at once. False when nothing was swapped.
    bool takeFinishedFrame(int64_t movie, bool atScreenRefresh, Frame& shown);

private:
    void run() override;
    // Draws what libmpv has when its time has come; otherwise the mpv time
    // (microseconds) at which to look again.
    // The frame is the opened load's.
    std::optional<int64_t> drawWhenDue(const Order& order, int64_t opened, int64_t halfIntervalUs);
    // Draws libmpv's frame; a shown one is handed over, held for its target
    // time when held is true.
    void draw(const Order& order, int64_t opened, bool show, bool held);
    bool isDue(const Frame& frame, int64_t now) const;

    const MpvLibrary& api;
    mpv_handle* const player;
    mpv_render_context* const context;
    const std::function<void()> frameFinished;

    // Shared with the message thread.
    std::mutex lock;
    std::condition_variable wakeUp;
    bool signalled = false;
    bool quit = false;
    bool updateWanted = false;
    bool orderChanged = false;
    Order order;
    int64_t openedMovie = 0;
    double screenInterval = 10.0; // milliseconds
    Frame finished;
    bool finishedWaiting = false;

    // The render thread's own.
    Frame drawing;
    bool frameWaiting = false;
    int64_t frameWaitingSince = 0;
    bool redrawWanted = false;
    int64_t shownMovie = 0;

    JUCE_DECLARE_NON_COPYABLE(MovieFrameRenderer)
};
