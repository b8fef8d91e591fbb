#pragma once

#include "platform/MovieFrameRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class MpvLibrary;
struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct mpv_stream_cb_info;

// A movie player drawn inside the component itself, on libmpv. The movie is
// read from an InputStream the component owns and decoded on libmpv's
// threads; libmpv converts each new frame, at the size it is shown, into an
// image on a thread of the component's own (MovieFrameRenderer), and the
// component paints the finished image at the screen refresh nearest its
// display time, so the picture clips and layers like any other component.
// The picture is scaled to fit the bounds with its aspect ratio kept; the
// rest is black. Sound goes to the system's output; the environment variable
// ORVEX_AUDIO_OUTPUT picks libmpv's audio output by name ("null" plays
// silently), and no usable sound device only means no sound.
//
// Everything is called on the message thread, and nothing but the destructor
// waits for libmpv: libmpv is loaded on a thread of its own (a movie asked
// for before the player is ready waits for it, open but without a picture),
// every request goes to libmpv without waiting for its answer, and drawing a
// frame (which waits for libmpv's helper threads, and for tens of
// milliseconds at a process's first frame) happens on the render thread.
// Positions and durations are in seconds.
class MovieComponent : public juce::Component, private juce::AsyncUpdater, private juce::Timer
{
public:
    MovieComponent();
    ~MovieComponent() override;

    // How long a movie may take to open before it counts as failed (10 s
    // unless set): for tests, whose sanitizers on a loaded machine make
    // opening many times slower than on a user's.
    static void setOpenTimeLimitMs(int milliseconds);

    // Opens a movie from the stream, which the component owns from now on
    // (also when the call fails or the stream is null). The call hands the
    // stream to libmpv and returns at once; the movie counts as open from
    // then on, opens paused at its start, and takes play, pause, seek and
    // volume at once; they apply as soon as it has opened. Its duration and
    // natural size read 0 until they are known (onDurationOrSizeChanged
    // tells when). A movie asked for while the player is still being made
    // is handed to it once it is ready; only the latest of them plays. A
    // movie that turns out not to open is reported through onError, after
    // which it is no longer open. False only when there is no stream or no
    // player (hasPlayerFailed). There is no built-in controller bar:
    // showControllerBar is ignored.
    bool loadMovie(juce::InputStream* stream, bool showControllerBar);
    bool isMovieOpen() const;
    bool isPlaying() const;
    // Starts from the current position (from the start when at the end).
    void play();
    // Pauses and keeps the position.
    void stop();
    void closeMovie();
    // Seeks; the position is clamped between 0 and the duration.
    void setPosition(double seconds);
    double getPosition() const;
    double getMovieDuration() const;
    void setMovieVolume(float volume0to1);
    float getMovieVolume() const;
    void setLooping(bool shouldLoop);
    // The movie's size in pixels with its pixel aspect applied; 0, 0 when none.
    void getMovieNormalSize(int& width, int& height) const;

    // True when the last movie could not be opened (not a movie, damaged,
    // unreadable), or when its data ran out or failed while it played (a
    // file cut short). Cleared by loadMovie and closeMovie; the component
    // stays usable either way.
    bool hasError() const { return errorFound; }
    // What went wrong, for the log; empty without an error.
    juce::String getErrorText() const { return errorText; }
    // True once the player could not be made, also when tried a second
    // time: every movie fails from then on (reported as an error).
    bool hasPlayerFailed() const { return playerState == PlayerState::failed; }
    // Called on the message thread when an error is found.
    std::function<void()> onError;
    // Called on the message thread when the duration or the natural size
    // changes: once each is known after a load, so that what depends on
    // them (the picture's place, marks along a time line) is laid out again.
    std::function<void()> onDurationOrSizeChanged;

    // How late a frame reached the screen, for measurements: the time spent
    // converting it on the render thread, and the time from its display time
    // to the moment it was painted (negative when early).
    struct FrameTiming
    {
        double renderMilliseconds = 0.0;
        bool timed = false; // false for a redraw of a paused picture
        double lateMilliseconds = 0.0;
    };
    std::function<void(const FrameTiming&)> onFramePainted;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    struct StreamSource;
    struct OpenedStream;

    void handleAsyncUpdate() override;
    // Until a movie has opened: its time limit; then, until its first
    // picture is shown: checkFirstPicture.
    void timerCallback() override;
    void checkFirstPicture();
    // libmpv's functions and a player with its render context, made in steps
    // (startMakingPlayer); all null when libmpv or the player cannot start.
    struct Player
    {
        const MpvLibrary* api = nullptr;
        mpv_handle* mpv = nullptr;
        mpv_render_context* renderContext = nullptr;
    };
    // Starts making the player, unless that was asked for before: libmpv is
    // loaded on a thread, the player created with its options and started on
    // the message thread (libmpv reads the process's locale, which the
    // toolkit's key handling changes there), and its render context made on a
    // thread again.
    void startMakingPlayer();
    // Runs one step of the making on a thread of its own; its result is
    // taken on the message thread.
    void runMakingStep(std::function<Player()> step);
    // The started player, or nullptr.
    mpv_handle* createPlayer(const MpvLibrary& library);
    // The render context of a started player; frees the player on failure.
    Player startCreatedPlayer(const MpvLibrary& library, mpv_handle* player);
    static void freePlayer(const Player& player);
    // On the message thread, once a step of the making has ended: creates
    // the player once the library is loaded, or keeps the player made and
    // hands it the movie waiting for it.
    void takeMadePlayer();
    // Starts the player's events and frames.
    void startPlayer();
    // Hands the current movie's stream to the player.
    bool sendLoad();
    void processEvents();
    void handleEvent(const mpv_event& event);
    void onVerticalBlank();
    // The load whose frames may be shown; 0 while nothing is loaded.
    int64_t shownMovie() const;
    void sendRenderOrder();
    void showFinishedFrame(bool atScreenRefresh);
    void reportError(const juce::String& text);
    void notifyError();
    void unloadMovie();
    void clearMovieState();
    bool isCurrent() const;
    void setPause(bool shouldPause);
    void sendSeek(double seconds);
    void setDuration(double seconds);
    void setNaturalSize(int width, int height);
    void checkStreamHealth();
    juce::Rectangle<int> getPictureArea() const;

    static void wakeUp(void* context);
    static void renderUpdate(void* context);
    static int openStream(void* context, char* uri, mpv_stream_cb_info* info);

    enum class PlayerState
    {
        notAskedFor,
        making,
        ready,
        failed
    };
    PlayerState playerState = PlayerState::notAskedFor;
    bool playerCreated = false;
    // The making thread, and what it made until the message thread takes it.
    std::thread makingThread;
    std::mutex madeLock;
    std::optional<Player> madePlayer;
    // libmpv's functions and player: none until the player is ready.
    const MpvLibrary* api = nullptr;
    mpv_handle* mpv = nullptr;
    mpv_render_context* renderContext = nullptr;

    // The stream of the movie being loaded or played; mpv's demuxer thread
    // opens it by its number.
    std::mutex sourceLock;
    std::shared_ptr<StreamSource> currentSource;
    int currentSourceNumber = 0;

    // Events of an earlier file, still queued when a new one is loaded or
    // the movie is closed, are ignored: a file's events count once mpv has
    // started as many files as were loaded.
    int64_t filesLoaded = 0;
    int64_t filesStarted = 0;
    bool haveMovie = false;
    // The number of the last load's stream, which also marks its frames.
    int64_t movieNumber = 0;

    bool fileLoaded = false;
    bool loadFailed = false;
    bool paused = true;
    bool atEnd = false;
    int pendingPauseRequests = 0;
    double position = 0.0;
    double duration = 0.0;
    int naturalWidth = 0, naturalHeight = 0;
    float volume = 1.0f;
    bool volumeSent = false;
    bool looping = false;

    // A seek in flight: its target is the position until playback restarts.
    // One asked for while the movie opens is sent once it has opened.
    std::optional<double> seekTarget;
    bool seekWaitsForOpen = false;
    uint64_t latestSeek = 0;
    bool latestSeekAnswered = false;
    juce::uint32 latestSeekAnsweredAt = 0;

    int firstPictureChecks = 0;

    bool durationOrSizeChanged = false;
    bool errorFound = false;
    bool errorNotificationPending = false;
    juce::String errorText;
    juce::String lastLogLine;

    // The render thread, from the player's start to the destructor.
    std::unique_ptr<MovieFrameRenderer> renderer;
    // The picture on screen, the message thread's alone.
    MovieFrameRenderer::Frame shownFrame;
    std::unique_ptr<juce::VBlankAttachment> verticalBlank;
    double lastVerticalBlank = 0.0;
    double blankInterval = 10.0; // milliseconds between screen refreshes, measured
    bool framePaintPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MovieComponent)
};
