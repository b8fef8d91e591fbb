#include "platform/MovieComponent.h"

#include "platform/MpvLibrary.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <optional>
#include <utility>

namespace
{
// mpv opens our streams by addresses of this protocol, followed by a number.
constexpr const char* streamProtocol = "orvexmovie";

// libavformat's demuxer for the chapters' container: the QuickTime family
// (MP4, MOV, M4V).
constexpr const char* chapterFormat = "mov";

// Tags of observed properties and of requests whose answers matter.
enum : uint64_t
{
    observeTimePos = 1,
    observeDuration,
    observePause,
    observeEndReached,
    observeWidth,
    observeHeight,
    pauseRequest = 100,
    durationRequest,
    widthRequest,
    heightRequest,
    firstSeekRequest = 1000
};

// How long a movie may take to open before it counts as failed; a local file
// opens in a few milliseconds, a busy machine may take a good deal longer.
std::atomic<int> openTimeoutMs{10000};

// A seek that mpv has taken but whose end it never reports still lets the
// playing position through after this long.
constexpr juce::uint32 seekGraceMs = 2000;

// A paused movie whose first picture has not been shown this long after it
// opened is asked for it again, a few times at most.
constexpr int firstPictureCheckMs = 1000;
constexpr int maxFirstPictureChecks = 5;

// A movie that stops this much before its stated length ran out of data.
constexpr double shortEndToleranceSeconds = 1.0;

constexpr const char* playerFailureText = "The movie player could not be started";

// A property's value as an event carries it (an observed change or the
// answer to an asynchronous read); nothing when it has another format.
std::optional<double> doubleValue(const mpv_event_property& property)
{
    if (property.format == MPV_FORMAT_DOUBLE)
        return *static_cast<const double*>(property.data);

    return std::nullopt;
}

std::optional<int64_t> intValue(const mpv_event_property& property)
{
    if (property.format == MPV_FORMAT_INT64)
        return *static_cast<const int64_t*>(property.data);

    return std::nullopt;
}

std::optional<bool> flagValue(const mpv_event_property& property)
{
    if (property.format == MPV_FORMAT_FLAG)
        return *static_cast<const int*>(property.data) != 0;

    return std::nullopt;
}
} // namespace

// The owned stream. mpv reads it on its demuxer thread while the component
// may already have moved on to another movie, so whoever holds it last (the
// component or mpv's open stream) frees it.
struct MovieComponent::StreamSource
{
    std::unique_ptr<juce::InputStream> stream;
    juce::int64 length = -1;
    std::mutex lock;
    std::atomic<bool> failed{false};
};

// One opening of a stream by mpv, with its own read position.
struct MovieComponent::OpenedStream
{
    std::shared_ptr<StreamSource> source;
    juce::int64 position = 0;

    static int64_t read(void* cookie, char* buffer, uint64_t bytes)
    {
        auto& opened = *static_cast<OpenedStream*>(cookie);
        auto& source = *opened.source;
        const std::lock_guard<std::mutex> hold(source.lock);

        if (source.stream->getPosition() != opened.position && !source.stream->setPosition(opened.position))
        {
            source.failed = true;
            return -1;
        }

        const auto wanted = (int)std::min<uint64_t>(bytes, 1 << 20);
        const auto got = source.stream->read(buffer, wanted);
        auto* file = dynamic_cast<juce::FileInputStream*>(source.stream.get());

        if (got < 0 || (file != nullptr && file->getStatus().failed()))
        {
            source.failed = true;
            return -1;
        }

        // Nothing more before the length the stream had when it was handed
        // over: the file was cut short while it played.
        if (got == 0 && wanted > 0 && source.length >= 0 && opened.position < source.length)
            source.failed = true;

        opened.position += got;
        return got;
    }

    static int64_t seek(void* cookie, int64_t offset)
    {
        auto& opened = *static_cast<OpenedStream*>(cookie);

        if (offset < 0 || (opened.source->length >= 0 && offset > opened.source->length))
            return MPV_ERROR_GENERIC;

        opened.position = offset;
        return offset;
    }

    static int64_t size(void* cookie)
    {
        const auto length = static_cast<OpenedStream*>(cookie)->source->length;
        return length >= 0 ? (int64_t)length : (int64_t)MPV_ERROR_UNSUPPORTED;
    }

    static void close(void* cookie) { delete static_cast<OpenedStream*>(cookie); }
};

MovieComponent::MovieComponent()
{
    setOpaque(true);

    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");

    // libmpv is loaded and its player made (startMakingPlayer), so that the
    // first movie finds them ready (or is handed over once they are). They
    // start once the messages waiting behind this component's making have run
    // (the window's ready step among them): while the dynamic linker loads
    // libmpv's libraries it holds locks that starting a thread or loading a
    // library waits for, and the window's start would wait with them.
    juce::MessageManager::callAsync(
        [safe = SafePointer<MovieComponent>(this)]
        {
            juce::MessageManager::callAsync(
                [safe]
                {
                    if (safe != nullptr)
                        safe->startMakingPlayer();
                });
        });
}

void MovieComponent::startMakingPlayer()
{
    if (playerState != PlayerState::notAskedFor)
        return;

    playerState = PlayerState::making;
    runMakingStep(
        []
        {
            Player loaded;
            loaded.api = MpvLibrary::get();
            return loaded;
        });
}

void MovieComponent::runMakingStep(std::function<Player()> step)
{
    makingThread = std::thread(
        [this, step = std::move(step)]
        {
            const auto made = step();

            {
                const std::lock_guard<std::mutex> hold(madeLock);
                madePlayer = made;
            }

            triggerAsyncUpdate();
        });
}

mpv_handle* MovieComponent::createPlayer(const MpvLibrary& library)
{
    // libmpv makes no player unless numbers are formatted the C way, which
    // it reads from the process's locale; its options and its start read
    // numbers in that locale too. The toolkit's key handling sets the whole
    // locale to the user's and back around each key press, on this (the
    // message) thread, so here no key is handled beside them. Once the library
    // is loaded they take a few milliseconds (5 to 24 ms in all at load 10);
    // making the render context, which reads no locale, takes as long again
    // and goes back to a thread.
    std::setlocale(LC_NUMERIC, "C");
    auto* player = library.create();

    if (player == nullptr)
        return nullptr;

    library.setOptionString(player, "config", "no");
    library.setOptionString(player, "terminal", "no");
    library.setOptionString(player, "input-default-bindings", "no");
    library.setOptionString(player, "osd-level", "0");
    library.setOptionString(player, "load-scripts", "no");
    library.setOptionString(player, "ytdl", "no");
    library.setOptionString(player, "vo", "libmpv");
    library.setOptionString(player, "hwdec", "no");
    library.setOptionString(player, "keep-open", "yes");
    library.setOptionString(player, "idle", "yes");
    library.setOptionString(player, "pause", "yes");
    library.setOptionString(player, "audio-display", "no");
    library.setOptionString(player, "sub-auto", "no");
    library.setOptionString(player, "audio-file-auto", "no");
    // A chapter file is one movie read through our own stream, and nothing in
    // it may make the player open another file or address: playlists, edit
    // lists and references in it are never followed, and libavformat reads it
    // with the demuxer of the chapters' format alone (others open what the
    // content names: a session description binds network ports, HLS and
    // concatenation scripts open files). Anything else fails to open, as a
    // damaged file does; with the format given, nothing is probed either.
    library.setOptionString(player, "access-references", "no");
    library.setOptionString(player, "demuxer", "lavf");
    library.setOptionString(player, "demuxer-lavf-format", chapterFormat);
    // Nothing here opens mpv's console or statistics (its keys are off), and
    // their scripts would cost a thread of their own.
    library.setOptionString(player, "load-stats-overlay", "no");
    library.setOptionString(player, "load-osd-console", "no");
    library.setOptionString(player, "load-auto-profiles", "no");

    const auto audioOutput = juce::SystemStats::getEnvironmentVariable("ORVEX_AUDIO_OUTPUT", {}).trim();

    // An unknown name is refused here and leaves libmpv's own choice.
    if (audioOutput.isNotEmpty())
        library.setOptionString(player, "ao", audioOutput.toRawUTF8());

    if (library.initialize(player) < 0 || library.streamCbAddRo(player, streamProtocol, this, openStream) < 0)
    {
        library.terminateDestroy(player);
        return nullptr;
    }

    return player;
}

MovieComponent::Player MovieComponent::startCreatedPlayer(const MpvLibrary& library, mpv_handle* player)
{
    Player made;
    made.api = &library;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* context = nullptr;

    if (library.renderContextCreate(&context, player, params) < 0)
    {
        library.terminateDestroy(player);
        return made;
    }

    made.mpv = player;
    made.renderContext = context;
    return made;
}

void MovieComponent::freePlayer(const Player& player)
{
    if (player.renderContext != nullptr)
        player.api->renderContextFree(player.renderContext);

    if (player.mpv != nullptr)
        player.api->terminateDestroy(player.mpv);
}

void MovieComponent::takeMadePlayer()
{
    std::optional<Player> made;

    {
        const std::lock_guard<std::mutex> hold(madeLock);
        made.swap(madePlayer);
    }

    if (!made.has_value())
        return;

    makingThread.join();

    if (made->mpv != nullptr)
    {
        api = made->api;
        mpv = made->mpv;
        renderContext = made->renderContext;
        playerState = PlayerState::ready;
        startPlayer();

        // The latest movie asked for while the player was being made.
        if (haveMovie)
            sendLoad();

        return;
    }

    // The library is loaded: the player is created and started here, and its
    // render context made on a thread again. A library that could not be
    // loaded, or a player that could not be made, stays so.
    if (!std::exchange(playerCreated, true) && made->api != nullptr)
    {
        if (auto* created = createPlayer(*made->api))
        {
            runMakingStep([this, library = made->api, created]
                          { return startCreatedPlayer(*library, created); });
            return;
        }
    }

    playerState = PlayerState::failed;

    if (haveMovie)
    {
        unloadMovie();
        reportError(playerFailureText);
        notifyError();
    }
}

void MovieComponent::startPlayer()
{
    api->requestLogMessages(mpv, "error");
    api->observeProperty(mpv, observeTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    api->observeProperty(mpv, observeDuration, "duration", MPV_FORMAT_DOUBLE);
    api->observeProperty(mpv, observePause, "pause", MPV_FORMAT_FLAG);
    api->observeProperty(mpv, observeEndReached, "eof-reached", MPV_FORMAT_FLAG);
    api->observeProperty(mpv, observeWidth, "dwidth", MPV_FORMAT_INT64);
    api->observeProperty(mpv, observeHeight, "dheight", MPV_FORMAT_INT64);

    // Frames are drawn on a thread of their own, which libmpv tells itself
    // of each new one; each finished one is shown from the message loop.
    renderer =
        std::make_unique<MovieFrameRenderer>(*api, mpv, renderContext, [this] { triggerAsyncUpdate(); });
    api->renderContextSetUpdateCallback(renderContext, renderUpdate, renderer.get());
    api->setWakeupCallback(mpv, wakeUp, this);
    renderer->start();
    verticalBlank = std::make_unique<juce::VBlankAttachment>(this, [this] { onVerticalBlank(); });

    // What was asked for before the player was started.
    if (volume != 1.0f)
        setMovieVolume(volume);

    if (looping)
        setLooping(true);
}

void MovieComponent::setOpenTimeLimitMs(int milliseconds)
{
    openTimeoutMs = milliseconds;
}

MovieComponent::~MovieComponent()
{
    // A player still being made is waited for and ended; one made but not
    // yet taken over never started.
    if (makingThread.joinable())
        makingThread.join();

    if (madePlayer.has_value())
        freePlayer(*madePlayer);

    verticalBlank = nullptr;

    if (mpv != nullptr)
        api->setWakeupCallback(mpv, nullptr, nullptr);

    // The render thread ends before the render context goes, and the render
    // context goes before the player: it holds on to mpv's video output. The
    // renderer itself lives until the player is gone, which may still tell
    // it of a file opened.
    if (renderer != nullptr)
        renderer->stop();

    if (renderContext != nullptr)
    {
        api->renderContextSetUpdateCallback(renderContext, nullptr, nullptr);
        api->renderContextFree(renderContext);
    }

    // Stops playback and closes the stream on mpv's own threads first.
    if (mpv != nullptr)
        api->terminateDestroy(mpv);

    renderer = nullptr;
    cancelPendingUpdate();
}

void MovieComponent::wakeUp(void* context)
{
    static_cast<MovieComponent*>(context)->triggerAsyncUpdate();
}

void MovieComponent::renderUpdate(void* context)
{
    static_cast<MovieFrameRenderer*>(context)->updateAvailable();
}

int MovieComponent::openStream(void* context, char* uri, mpv_stream_cb_info* info)
{
    auto& self = *static_cast<MovieComponent*>(context);
    const auto number =
        juce::String(juce::CharPointer_UTF8(uri)).fromFirstOccurrenceOf("://", false, false).getIntValue();
    std::shared_ptr<StreamSource> source;

    {
        const std::lock_guard<std::mutex> hold(self.sourceLock);

        if (number == self.currentSourceNumber)
            source = self.currentSource;
    }

    if (source == nullptr)
        return MPV_ERROR_LOADING_FAILED;

    // Every frame libmpv hands over from now on is this file's: the file
    // before it was closed, and its frames dropped, before this one opens.
    if (self.renderer != nullptr)
        self.renderer->fileOpening(number);

    info->cookie = new OpenedStream{std::move(source)};
    info->read_fn = OpenedStream::read;
    info->seek_fn = OpenedStream::seek;
    info->size_fn = OpenedStream::size;
    info->close_fn = OpenedStream::close;
    info->cancel_fn = nullptr; // reads of a local file do not block
    return 0;
}

bool MovieComponent::loadMovie(juce::InputStream* stream, bool /*showControllerBar*/)
{
    std::unique_ptr<juce::InputStream> owned(stream);

    // The previous movie, if any, is replaced by the new file (or by
    // nothing when this one cannot be loaded).
    closeMovie();
    lastLogLine.clear();

    if (owned == nullptr)
    {
        reportError("No movie stream was given");
        notifyError();
        return false;
    }

    startMakingPlayer();

    if (playerState == PlayerState::failed)
    {
        reportError(playerFailureText);
        notifyError();
        return false;
    }

    auto source = std::make_shared<StreamSource>();
    source->length = owned->getTotalLength();
    source->stream = std::move(owned);
    int number = 0;

    {
        const std::lock_guard<std::mutex> hold(sourceLock);
        currentSource = source;
        number = ++currentSourceNumber;
    }

    // Every movie opens paused at its start.
    movieNumber = number;
    haveMovie = true;
    paused = true;

    // Without a player yet, the movie counts as open and waits for it (play,
    // seek and volume are kept meanwhile): the message thread never waits
    // for the making.
    return mpv == nullptr || sendLoad();
}

bool MovieComponent::sendLoad()
{
    // All requests to mpv are asynchronous, so they reach it in the order
    // they were made and the message thread never waits for its playback
    // thread: a play or a seek asked for while the movie opens follows the
    // load.
    setPause(paused);

    const auto address = juce::String(streamProtocol) + "://" + juce::String(movieNumber);
    const char* command[] = {"loadfile", address.toRawUTF8(), "replace", nullptr};

    ++filesLoaded;
    sendRenderOrder();

    if (api->commandAsync(mpv, 0, command) < 0)
    {
        --filesLoaded;
        unloadMovie();
        reportError("The movie could not be handed to the player");
        notifyError();
        return false;
    }

    startTimer(openTimeoutMs.load());
    return true;
}

void MovieComponent::timerCallback()
{
    if (!haveMovie || loadFailed)
    {
        stopTimer();
        return;
    }

    if (fileLoaded)
    {
        checkFirstPicture();
        return;
    }

    stopTimer();
    unloadMovie();
    reportError("The movie took too long to open");
    notifyError();
}

void MovieComponent::checkFirstPicture()
{
    if (renderer != nullptr)
        showFinishedFrame(false);

    const auto shown = shownFrame.movie == movieNumber && shownFrame.image.isValid();

    if (shown || !isCurrent() || ++firstPictureChecks > maxFirstPictureChecks)
    {
        stopTimer();
        return;
    }

    // libmpv hands a paused movie's picture over once, and when the render
    // thread has not drawn it within 200 ms (a busy machine) it counts it as
    // dropped and hands over nothing more: nothing would show until the movie
    // plays. A seek to where the movie stands has it decoded and handed over
    // again. A movie that plays brings its next picture by itself.
    if (paused && !seekTarget.has_value() && naturalWidth > 0 && naturalHeight > 0)
    {
        const auto at = juce::String(getPosition(), 6);
        const char* command[] = {"seek", at.toRawUTF8(), "absolute+exact", nullptr};
        api->commandAsync(mpv, 0, command);
    }
}

bool MovieComponent::isMovieOpen() const
{
    return haveMovie && !loadFailed;
}

bool MovieComponent::isPlaying() const
{
    return isMovieOpen() && !paused && !atEnd;
}

void MovieComponent::play()
{
    if (!isMovieOpen())
        return;

    if (atEnd && !looping)
    {
        setPosition(0.0);
        atEnd = false;
    }

    setPause(false);
}

void MovieComponent::stop()
{
    if (isMovieOpen())
        setPause(true);
}

void MovieComponent::closeMovie()
{
    unloadMovie();
    errorFound = false;
    errorNotificationPending = false;
    errorText.clear();
}

void MovieComponent::unloadMovie()
{
    if (mpv != nullptr && haveMovie)
    {
        const char* command[] = {"stop", nullptr};
        api->commandAsync(mpv, 0, command);
    }

    {
        // mpv may still be reading the stream: it keeps its own reference
        // until it closes it.
        const std::lock_guard<std::mutex> hold(sourceLock);
        currentSource.reset();
    }

    stopTimer();
    haveMovie = false;
    clearMovieState();
    shownFrame = {};
    framePaintPending = false;
    sendRenderOrder();
    repaint();
}

void MovieComponent::clearMovieState()
{
    fileLoaded = false;
    loadFailed = false;
    atEnd = false;
    position = 0.0;
    duration = 0.0;
    naturalWidth = naturalHeight = 0;
    seekTarget.reset();
    seekWaitsForOpen = false;
}

void MovieComponent::setPosition(double seconds)
{
    if (!isMovieOpen())
        return;

    const auto target = duration > 0.0 ? juce::jlimit(0.0, duration, seconds) : std::max(0.0, seconds);
    atEnd = false;

    if (fileLoaded)
    {
        sendSeek(target);
        return;
    }

    // mpv takes no seek before the file is open; the movie opens at its
    // start, so a seek there needs nothing at all.
    seekWaitsForOpen = target > 0.0;
    seekTarget = seekWaitsForOpen ? std::optional<double>(target) : std::nullopt;
}

void MovieComponent::sendSeek(double seconds)
{
    seekTarget = seconds;
    seekWaitsForOpen = false;
    latestSeek = latestSeek < firstSeekRequest ? firstSeekRequest : latestSeek + 1;
    latestSeekAnswered = false;

    const auto targetText = juce::String(seconds, 6);
    const char* command[] = {"seek", targetText.toRawUTF8(), "absolute+exact", nullptr};
    api->commandAsync(mpv, latestSeek, command);
}

void MovieComponent::setNaturalSize(int width, int height)
{
    // The width and the height arrive one after the other; the size counts
    // once both are there.
    width = std::max(0, width);
    height = std::max(0, height);

    if (width == naturalWidth && height == naturalHeight)
        return;

    naturalWidth = width;
    naturalHeight = height;

    if (width == 0 || height == 0)
        return;

    durationOrSizeChanged = true;
}

void MovieComponent::setDuration(double seconds)
{
    seconds = std::max(0.0, seconds);

    if (seconds != duration)
    {
        duration = seconds;
        durationOrSizeChanged = true;
    }
}

double MovieComponent::getPosition() const
{
    if (!isMovieOpen())
        return 0.0;

    if (seekTarget.has_value())
        return *seekTarget;

    return duration > 0.0 ? juce::jlimit(0.0, duration, position) : std::max(0.0, position);
}

double MovieComponent::getMovieDuration() const
{
    return isMovieOpen() ? duration : 0.0;
}

void MovieComponent::setMovieVolume(float volume0to1)
{
    const auto wanted = juce::jlimit(0.0f, 1.0f, volume0to1);

    // The window sets the volume at every refresh; only changes go to mpv.
    if (mpv == nullptr || (wanted == volume && volumeSent))
    {
        volume = wanted;
        return;
    }

    volume = wanted;
    volumeSent = true;

    double percent = volume * 100.0;
    api->setPropertyAsync(mpv, 0, "volume", MPV_FORMAT_DOUBLE, &percent);
}

float MovieComponent::getMovieVolume() const
{
    return volume;
}

void MovieComponent::setLooping(bool shouldLoop)
{
    looping = shouldLoop;

    if (mpv == nullptr)
        return;

    const char* value = shouldLoop ? "inf" : "no";
    api->setPropertyAsync(mpv, 0, "loop-file", MPV_FORMAT_STRING, &value);
}

void MovieComponent::getMovieNormalSize(int& width, int& height) const
{
    const auto known = isMovieOpen() && naturalWidth > 0 && naturalHeight > 0;
    width = known ? naturalWidth : 0;
    height = known ? naturalHeight : 0;
}

void MovieComponent::setPause(bool shouldPause)
{
    paused = shouldPause;

    // A movie waiting for the player takes it along when it is handed over.
    if (mpv == nullptr)
        return;

    ++pendingPauseRequests;
    int flag = shouldPause ? 1 : 0;
    api->setPropertyAsync(mpv, pauseRequest, "pause", MPV_FORMAT_FLAG, &flag);
}

bool MovieComponent::isCurrent() const
{
    return haveMovie && filesStarted == filesLoaded;
}

void MovieComponent::reportError(const juce::String& text)
{
    if (errorFound)
        return;

    errorFound = true;
    errorText = lastLogLine.isEmpty() ? text : text + " (" + lastLogLine + ")";
    errorNotificationPending = true;
}

void MovieComponent::notifyError()
{
    if (!errorNotificationPending)
        return;

    errorNotificationPending = false;

    if (onError != nullptr)
        onError();
}

void MovieComponent::handleEvent(const mpv_event& event)
{
    // Only a few events matter here; the others pass.
    switch ((int)event.event_id)
    {
    case MPV_EVENT_LOG_MESSAGE:
    {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        lastLogLine = juce::String(juce::CharPointer_UTF8(message->prefix)) + ": " +
                      juce::String(juce::CharPointer_UTF8(message->text)).trim();
        break;
    }

    case MPV_EVENT_START_FILE:
        ++filesStarted;
        break;

    case MPV_EVENT_FILE_LOADED:
        if (isCurrent())
        {
            fileLoaded = true;
            firstPictureChecks = 0;
            startTimer(firstPictureCheckMs);

            // Asked for, not only observed: an observed property that has
            // the previous movie's value sends no change.
            api->getPropertyAsync(mpv, durationRequest, "duration", MPV_FORMAT_DOUBLE);

            if (seekWaitsForOpen && seekTarget.has_value())
                sendSeek(*seekTarget);
        }
        break;

    case MPV_EVENT_END_FILE:
    {
        const auto* ended = static_cast<const mpv_event_end_file*>(event.data);

        if (isCurrent() && ended->reason != MPV_END_FILE_REASON_STOP)
        {
            if (ended->reason == MPV_END_FILE_REASON_ERROR || !fileLoaded)
            {
                const auto* reason = ended->reason == MPV_END_FILE_REASON_ERROR
                                         ? api->errorString(ended->error)
                                         : "no picture or sound";
                reportError("The movie could not be played: " + juce::String(reason));
            }

            stopTimer();
            loadFailed = true;

            // A movie that never opened lets go of its stream at once.
            if (!fileLoaded)
                unloadMovie();
        }
        break;
    }

    case MPV_EVENT_VIDEO_RECONFIG:
        if (isCurrent())
        {
            api->getPropertyAsync(mpv, widthRequest, "dwidth", MPV_FORMAT_INT64);
            api->getPropertyAsync(mpv, heightRequest, "dheight", MPV_FORMAT_INT64);
        }
        break;

    case MPV_EVENT_GET_PROPERTY_REPLY:
    {
        if (!isCurrent() || event.error < 0)
            break;

        const auto& property = *static_cast<const mpv_event_property*>(event.data);

        if (event.reply_userdata == durationRequest && doubleValue(property).has_value())
            setDuration(*doubleValue(property));
        else if (event.reply_userdata == widthRequest && intValue(property).has_value())
            setNaturalSize((int)*intValue(property), naturalHeight);
        else if (event.reply_userdata == heightRequest && intValue(property).has_value())
            setNaturalSize(naturalWidth, (int)*intValue(property));
        break;
    }

    case MPV_EVENT_PLAYBACK_RESTART:
        if (isCurrent() && seekTarget.has_value() && latestSeekAnswered)
        {
            position = *seekTarget;
            seekTarget.reset();
        }
        break;

    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == latestSeek && latestSeek >= firstSeekRequest)
        {
            latestSeekAnswered = true;
            latestSeekAnsweredAt = juce::Time::getMillisecondCounter();

            if (event.error < 0)
                seekTarget.reset();
        }
        break;

    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.reply_userdata == pauseRequest && pendingPauseRequests > 0)
            --pendingPauseRequests;
        break;

    case MPV_EVENT_PROPERTY_CHANGE:
    {
        if (!isCurrent())
            break;

        const auto& property = *static_cast<const mpv_event_property*>(event.data);

        switch (event.reply_userdata)
        {
        case observeTimePos:
            if (const auto value = doubleValue(property))
                position = *value;
            break;
        case observeDuration:
            if (const auto value = doubleValue(property))
                setDuration(*value);
            break;
        case observePause:
            if (const auto value = flagValue(property); value.has_value() && pendingPauseRequests == 0)
                paused = *value;
            break;
        case observeEndReached:
            atEnd = flagValue(property).value_or(false);
            break;
        case observeWidth:
            if (const auto value = intValue(property))
                setNaturalSize((int)*value, naturalHeight);
            break;
        case observeHeight:
            if (const auto value = intValue(property))
                setNaturalSize(naturalWidth, (int)*value);
            break;
        default:
            break;
        }
        break;
    }

    default:
        break;
    }
}

void MovieComponent::processEvents()
{
    if (mpv == nullptr)
        return;

    for (;;)
    {
        const auto* event = api->waitEvent(mpv, 0.0);

        if (event->event_id == MPV_EVENT_NONE)
            break;

        handleEvent(*event);
    }

    if (seekTarget.has_value() && latestSeekAnswered &&
        juce::Time::getMillisecondCounter() - latestSeekAnsweredAt > seekGraceMs)
        seekTarget.reset();

    checkStreamHealth();

    // Told once for everything these events brought.
    if (durationOrSizeChanged)
    {
        durationOrSizeChanged = false;

        if (onDurationOrSizeChanged != nullptr)
            onDurationOrSizeChanged();
    }
}

void MovieComponent::checkStreamHealth()
{
    if (!isCurrent() || !fileLoaded || errorFound)
        return;

    bool readFailed = false;

    {
        const std::lock_guard<std::mutex> hold(sourceLock);
        readFailed = currentSource != nullptr && currentSource->failed;
    }

    if (readFailed)
        reportError("The movie's data could not be read to its end");
    else if (atEnd && !seekTarget.has_value() && duration > 0.0 &&
             position < duration - shortEndToleranceSeconds)
        reportError("The movie ends before its stated length");
}

void MovieComponent::handleAsyncUpdate()
{
    takeMadePlayer();
    processEvents();

    if (renderer != nullptr)
    {
        sendRenderOrder();
        showFinishedFrame(false);
    }

    notifyError();
}

void MovieComponent::onVerticalBlank()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (lastVerticalBlank > 0.0 && now - lastVerticalBlank < 100.0)
        blankInterval += (now - lastVerticalBlank - blankInterval) * 0.1;

    lastVerticalBlank = now;

    if (renderer != nullptr)
    {
        renderer->setScreenRefreshInterval(blankInterval);
        showFinishedFrame(true);
    }
}

int64_t MovieComponent::shownMovie() const
{
    return haveMovie ? movieNumber : 0;
}

void MovieComponent::sendRenderOrder()
{
    if (renderer == nullptr)
        return;

    MovieFrameRenderer::Order order;
    order.movie = shownMovie();
    order.area = getPictureArea();
    const auto scale = juce::Component::getApproximateScaleFactorForComponent(this);
    order.width = std::max(1, juce::roundToInt(order.area.getWidth() * scale));
    order.height = std::max(1, juce::roundToInt(order.area.getHeight() * scale));
    order.onScreen = getPeer() != nullptr;

    // Not isShowing(): it asks the X server whether the window is minimised,
    // a round trip at every message libmpv sends. A minimised window's
    // screen refreshes still come.
    for (const juce::Component* component = this; component != nullptr;
         component = component->getParentComponent())
        order.onScreen = order.onScreen && component->isVisible();

    renderer->setOrder(order);
}

void MovieComponent::showFinishedFrame(bool atScreenRefresh)
{
    const auto previousArea = shownFrame.area;

    if (!renderer->takeFinishedFrame(shownMovie(), atScreenRefresh, shownFrame))
        return;

    framePaintPending = true;
    repaint(previousArea == shownFrame.area ? shownFrame.area : getLocalBounds());
}

juce::Rectangle<int> MovieComponent::getPictureArea() const
{
    const auto bounds = getLocalBounds();

    if (naturalWidth <= 0 || naturalHeight <= 0 || bounds.isEmpty())
        return bounds;

    const juce::Rectangle<double> picture(0.0, 0.0, naturalWidth, naturalHeight);
    return juce::RectanglePlacement(juce::RectanglePlacement::centred)
        .appliedTo(picture, bounds.toDouble())
        .toNearestInt();
}

void MovieComponent::visibilityChanged()
{
    // Frames held for the screen refresh go out at once when hidden.
    triggerAsyncUpdate();
}

void MovieComponent::resized()
{
    // A new place or size has the picture drawn again.
    sendRenderOrder();
}

void MovieComponent::paint(juce::Graphics& g)
{
    const auto& picture = shownFrame.image;
    const auto area = shownFrame.area;

    if (!picture.isValid() || area.isEmpty())
    {
        g.fillAll(juce::Colours::black);
        return;
    }

    {
        const juce::Graphics::ScopedSaveState state(g);
        g.excludeClipRegion(area);
        g.fillAll(juce::Colours::black);
    }

    g.drawImage(picture, area.toFloat(), juce::RectanglePlacement::stretchToFit);

    if (framePaintPending && onFramePainted != nullptr)
    {
        const auto target = shownFrame.targetTime;
        FrameTiming timing;
        timing.renderMilliseconds = shownFrame.renderMilliseconds;
        timing.timed = target > 0;
        timing.lateMilliseconds = target > 0 ? (double)(api->getTimeUs(mpv) - target) / 1000.0 : 0.0;
        onFramePainted(timing);
    }

    framePaintPending = false;
}
