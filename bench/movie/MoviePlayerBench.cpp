// Plays one movie in a MovieComponent filling a window, as the program's
// movie panel does, and prints how the frames reached the screen as
// "key value" lines. bench/movie/movie_bench.py runs it beside the mpv player.
//
//     orvex_movie_bench <movie> <frames per second> [width height]
//
// With --start it loads the movie into the component again and again, calling
// the component as the window calls it (load, looping off, play), the first
// time half a second after the component is made; with
// --click it clicks, in the program's main window with a large catalog, the
// rows of two chapters whose movie file is that movie, in turns. For each
// load it prints the time from the request to the movie's first frame
// painted, how long the request's call took (the load call; the click's
// handling), the longest the message thread was held meanwhile and the
// longest single call into libmpv it made; bench/movie/movie_start_bench.py
// runs both beside the mpv player.
//
//     orvex_movie_bench --start <movie> <loads> [width height]
//     orvex_movie_bench --click <movie> <loads> [width height]
#include "../window/BenchWindow.h"

#include "platform/MovieComponent.h"
#include "support/MpvCallWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
// The component alone, filling a window.
class MovieWindow : public juce::Component
{
public:
    MovieWindow(int width, int height)
    {
        setOpaque(true);
        addAndMakeVisible(movie);
        setSize(width, height);
    }

    void resized() override { movie.setBounds(getLocalBounds()); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    MovieComponent movie;
};

// CPU seconds of the calling thread so far.
double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort(values.begin(), values.end());
    return values[(size_t)std::min<double>((double)values.size() - 1, fraction * (double)values.size())];
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::String joined(const std::vector<double>& values)
{
    juce::StringArray texts;
    for (const auto value : values)
        texts.add(juce::String(value, 2));
    return texts.joinIntoString(" ");
}

// Milliseconds the calling thread has waited for a processor so far (ready
// to run while others ran): what a loaded machine adds to its gaps.
double runQueueMs()
{
    std::ifstream stats("/proc/thread-self/schedstat");
    double running = 0.0, waiting = 0.0;
    stats >> running >> waiting;
    return waiting / 1e6;
}

// Asks for the movie again and again and times each start, from the request
// to the first frame of that movie painted. How the movie is asked for is the
// subclass's.
class StartBench : private juce::Timer
{
public:
    explicit StartBench(int loadCount) : loads(loadCount) {}

    // Runs every load; false when one failed or never showed a frame.
    bool run()
    {
        if (!prepare())
            return false;

        // Only the frames of the movie loaded last are painted: the first
        // one after a request is the new movie's.
        movie().onFramePainted = [this](const MovieComponent::FrameTiming& timing)
        {
            if (firstPaint < 0.0)
            {
                firstPaint = nowMs();
                firstRenders.push_back(timing.renderMilliseconds);
            }
        };

        // The window is on screen before the first load, as the program's is.
        pump(firstRequestAt > 0.0 ? firstRequestAt - nowMs() : 300.0, [] { return false; });
        startTimer(1);
        MpvCallWatch calls;

        for (int i = 0; i < loads; ++i)
        {
            firstPaint = -1.0;
            longestGap = longestHold = 0.0;
            lastTick = requested = nowMs();
            lastRunQueue = runQueueMs();
            calls.takeLongestCallOnMessageThread();

            request(i);
            requestCalls.push_back(nowMs() - requested);

            auto& shown = movie();
            if (!pump(10000.0, [this, &shown] { return firstPaint >= 0.0 || shown.hasError(); }) ||
                shown.hasError())
            {
                std::cerr << "load " << i << " showed no frame: " << shown.getErrorText() << "\n";
                return false;
            }

            starts.push_back(firstPaint - requested);
            // The chapter is on show a while before the next one is asked for.
            pump(300.0, [] { return false; });
            timerCallback();
            stalls.push_back(longestGap);
            holds.push_back(longestHold);
            longestCalls.push_back(calls.takeLongestCallOnMessageThread());
        }

        // Calls that can wait for libmpv's threads, made on the message thread.
        const auto waitingCalls = calls.waitingCallsOnMessageThread();

        stopTimer();
        const auto picture = movie().getBounds();
        std::cout << "start_ms " << joined(starts) << "\n"
                  << "request_call_ms " << joined(requestCalls) << "\n"
                  << "first_render_ms " << joined(firstRenders) << "\n"
                  << "longest_stall_ms " << joined(stalls) << "\n"
                  << "longest_hold_ms " << joined(holds) << "\n"
                  << "longest_mpv_call_ms " << joined(longestCalls) << "\n"
                  << "picture " << picture.getWidth() << " " << picture.getHeight() << "\n"
                  << "waiting_mpv_calls "
                  << (waitingCalls.isEmpty() ? juce::String("none") : waitingCalls.joinIntoString(","))
                  << std::endl;
        movie().onFramePainted = nullptr;
        movie().closeMovie();
        return true;
    }

protected:
    // When the first load is asked for; otherwise 300 ms after prepare().
    double firstRequestAt = 0.0;

    virtual bool prepare() { return true; }
    virtual MovieComponent& movie() = 0;
    // Asks for the movie, the load'th time.
    virtual void request(int load) = 0;

    static bool pump(double milliseconds, const std::function<bool()>& done)
    {
        const auto end = nowMs() + milliseconds;

        while (!done())
        {
            if (nowMs() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }

        return true;
    }

private:
    // The message thread's gaps from a load to the next: a tick every
    // millisecond when it is free. A gap less the time the thread stood ready
    // while the machine's processors were busy is how long something held it.
    void timerCallback() override
    {
        const auto now = nowMs();
        const auto runQueue = runQueueMs();
        longestGap = std::max(longestGap, now - lastTick);
        longestHold = std::max(longestHold, now - lastTick - (runQueue - lastRunQueue));
        lastTick = now;
        lastRunQueue = runQueue;
    }

    const int loads;
    double requested = 0.0, firstPaint = -1.0, lastTick = 0.0, longestGap = 0.0, longestHold = 0.0;
    double lastRunQueue = 0.0;
    std::vector<double> starts, requestCalls, firstRenders, stalls, holds, longestCalls;
};

// The movie component's own load, called directly as the window calls it
// (load, looping off, play), in a window of the component alone.
class ComponentLoadBench : public StartBench
{
public:
    ComponentLoadBench(const juce::File& movieFile, int loadCount, int width, int height)
        : StartBench(loadCount), file(movieFile), window(width, height)
    {
        window.setTopLeftPosition(0, 0);
        window.addToDesktop(0);
        window.setVisible(true);
        // Half a second after the component is made, as a user may ask for a
        // movie soon after the window opens: libmpv may still be loading and
        // its player being made then, on a busy machine surely.
        firstRequestAt = nowMs() + 500.0;
    }

private:
    MovieComponent& movie() override { return window.movie; }

    void request(int) override
    {
        window.movie.loadMovie(file.createInputStream().release(), false);
        window.movie.setLooping(false);
        window.movie.play();
    }

    const juce::File file;
    MovieWindow window;
};

// A click on a chapter's row in the program's main window (the large bench
// catalog installed, see window/BenchWindow.h): the row is selected, the
// window leaves the view on show, runs its messages a moment and shows the
// chapter's movie at its start. Two chapters of the first course hold the
// movie and are clicked in turns, each click a new chapter.
class WindowClickBench : public StartBench
{
public:
    WindowClickBench(const juce::File& movieFile, int loadCount, int width, int height)
        : StartBench(loadCount), file(movieFile), pictureWidth(width), pictureHeight(height)
    {
    }

private:
    bool prepare() override
    {
        auto& bench = BenchWindow::get();
        auto& core = bench.core();
        auto& window = bench.window();

        for (int l = 0; l < core.getNumLessons(0) && chapters.size() < 2; ++l)
            for (int c = 0; c < core.getNumChapters(0, l) && chapters.size() < 2; ++c)
                if (core.isMovieFileAvailable(core.getMovieId(0, l, c)))
                    chapters.push_back({l, c});

        if (chapters.size() < 2)
        {
            std::cerr << "the first course has fewer than two chapters on this computer\n";
            return false;
        }

        for (const auto& [lesson, chapter] : chapters)
            if (!file.copyFileTo(core.getMovieFile(core.getMovieId(0, lesson, chapter))))
            {
                std::cerr << "cannot put the movie in place\n";
                return false;
            }

        // The movie panel takes the picture's size, as the window's natural-size button makes it.
        auto* panel = window._getComponent("moviePanel");
        if (panel == nullptr)
            return false;
        window.setSize(pictureWidth + window.getWidth() - panel->getWidth(),
                       pictureHeight + window.getHeight() - panel->getHeight());

        auto* course = courseRow();
        course->setOpen(true);
        for (const auto& [lesson, chapter] : chapters)
            course->getSubItem(lesson)->setOpen(true);
        BenchWindow::deliverPosted();
        return true;
    }

    MovieComponent& movie() override { return *BenchWindow::get().window().movieComponent; }

    void request(int load) override
    {
        const auto [lesson, chapter] = chapters[(size_t)load % chapters.size()];
        auto* row = courseRow()->getSubItem(lesson)->getSubItem(chapter);
        auto& window = BenchWindow::get().window();
        auto& tree = *window.treeView;

        tree.scrollToKeepItemVisible(row);
        const auto area = row->getItemPosition(true);
        // On the title, right of the row's icon.
        const juce::Point<int> point(area.getX() + 60, area.getY() + row->getItemHeight() / 2);
        auto* peer = window.getPeer();
        const auto position = peer->getComponent().getLocalPoint(&tree, point).toFloat();

        for (const auto modifiers :
             {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
    }

    juce::TreeViewItem* courseRow() const
    {
        auto& bench = BenchWindow::get();
        auto* root = bench.window().treeView->getRootItem();
        return root->getSubItem(root->getNumSubItems() - bench.core().getNumCourses());
    }

    const juce::File file;
    const int pictureWidth, pictureHeight;
    std::vector<std::pair<int, int>> chapters; // lesson and chapter in the first course
};

class MoviePlayerBench : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "orvex_movie_bench"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        auto arguments = getCommandLineParameterArray();
        const auto mode = arguments[0].startsWith("--") ? arguments[0] : juce::String();

        if (mode.isNotEmpty())
            arguments.remove(0);

        if (arguments.size() < 2 || (mode.isNotEmpty() && mode != "--start" && mode != "--click"))
        {
            std::cerr << "usage: orvex_movie_bench <movie> <frames per second> [width height]\n"
                      << "       orvex_movie_bench --start <movie> <loads> [width height]\n"
                      << "       orvex_movie_bench --click <movie> <loads> [width height]\n";
            setApplicationReturnValue(2);
            quit();
            return;
        }

        const auto width = arguments.size() >= 4 ? arguments[2].getIntValue() : 1280;
        const auto height = arguments.size() >= 4 ? arguments[3].getIntValue() : 720;
        const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[0]));

        if (mode == "--start")
        {
            const auto succeeded = ComponentLoadBench(file, arguments[1].getIntValue(), width, height).run();
            setApplicationReturnValue(succeeded ? 0 : 1);
            quit();
            return;
        }

        if (mode == "--click")
        {
            const auto home = BenchWindow::useTemporaryHome("orvex-movie-bench");
            const auto succeeded = WindowClickBench(file, arguments[1].getIntValue(), width, height).run();
            BenchWindow::release();
            home.deleteRecursively();
            setApplicationReturnValue(succeeded ? 0 : 1);
            quit();
            return;
        }

        frameInterval = 1000.0 / arguments[1].getDoubleValue();

        window = std::make_unique<MovieWindow>(width, height);
        window->setTopLeftPosition(0, 0);
        window->addToDesktop(0);
        window->setVisible(true);

        auto& movie = window->movie;
        movie.onFramePainted = [this](const MovieComponent::FrameTiming& timing)
        {
            renderTimes.push_back(timing.renderMilliseconds);

            if (timing.timed)
                lateness.push_back(timing.lateMilliseconds);
        };

        if (!movie.loadMovie(file.createInputStream().release(), false))
        {
            std::cerr << "cannot play " << file.getFullPathName() << ": " << movie.getErrorText() << "\n";
            setApplicationReturnValue(1);
            quit();
            return;
        }

        movie.setLooping(false);
        movie.play();
        startTimer(100);
    }

    void timerCallback() override
    {
        auto& movie = window->movie;

        if (movie.isPlaying() && !movie.hasError())
            return;

        stopTimer();
        const auto duration = movie.getMovieDuration();
        const auto expectedFrames = juce::roundToInt(duration * 1000.0 / frameInterval);
        const auto late = (int)std::count_if(lateness.begin(), lateness.end(),
                                             [this](double ms) { return ms > frameInterval; });
        // A frame that never reached the screen (dropped, or drawn over
        // before it was painted) counts as late.
        const auto missing = std::max(0, expectedFrames - (int)lateness.size());

        std::cout << "duration_s " << duration << "\n"
                  << "error " << (movie.hasError() ? movie.getErrorText() : juce::String("none")) << "\n"
                  << "frames_expected " << expectedFrames << "\n"
                  << "frames_painted " << lateness.size() << "\n"
                  << "frames_missing " << missing << "\n"
                  << "frames_late " << late << "\n"
                  << "late_or_missing_percent "
                  << (expectedFrames > 0 ? 100.0 * (late + missing) / expectedFrames : 0.0) << "\n"
                  << "lateness_median_ms " << percentile(lateness, 0.5) << "\n"
                  << "lateness_p99_ms " << percentile(lateness, 0.99) << "\n"
                  << "render_median_ms " << percentile(renderTimes, 0.5) << "\n"
                  << "render_p95_ms " << percentile(renderTimes, 0.95) << "\n"
                  << "render_max_ms " << percentile(renderTimes, 1.0) << "\n"
                  << "message_thread_cpu_s " << threadCpuSeconds() << std::endl;

        movie.closeMovie();
        quit();
    }

    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<MovieWindow> window;
    double frameInterval = 1000.0 / 30.0;
    std::vector<double> renderTimes, lateness;
};
} // namespace

START_JUCE_APPLICATION(MoviePlayerBench)
