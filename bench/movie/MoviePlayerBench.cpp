// Plays one movie in a MovieComponent filling a window, as the program's
// movie panel does, and prints how the frames reached the screen as
// "key value" lines. bench/movie/movie_bench.py runs it beside the mpv player.
//
//     orvex_movie_bench <movie> <frames per second> [width height]
//
// With --start it loads the movie again and again, as the window does when a
// chapter is asked for (load, looping off, play), and prints for each load the
// time from the request to its first frame painted, how long the load call
// itself took, the longest the message thread was held meanwhile and the
// longest single call into libmpv it made; bench/movie/movie_start_bench.py
// runs it beside the mpv player.
//
//     orvex_movie_bench --start <movie> <loads> [width height]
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
class BenchWindow : public juce::Component
{
public:
    BenchWindow(int width, int height)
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

// Loads the movie again and again and times each start.
class StartBench : private juce::Timer
{
public:
    StartBench(const juce::File& movieFile, int loadCount, int width, int height)
        : file(movieFile), loads(loadCount), window(width, height)
    {
        window.setTopLeftPosition(0, 0);
        window.addToDesktop(0);
        window.setVisible(true);
        window.movie.onFramePainted = [this](const MovieComponent::FrameTiming& timing)
        {
            if (firstPaint < 0.0)
            {
                firstPaint = nowMs();
                firstRenders.push_back(timing.renderMilliseconds);
            }
        };
    }

    // Runs every load; false when one failed or never showed a frame.
    bool run()
    {
        // The window is on screen before the first load, as the program's is.
        pump(300.0, [] { return false; });
        startTimer(1);
        MpvCallWatch calls;

        for (int i = 0; i < loads; ++i)
        {
            auto& movie = window.movie;
            firstPaint = -1.0;
            longestGap = longestHold = 0.0;
            lastTick = requested = nowMs();
            lastRunQueue = runQueueMs();
            calls.takeLongestCallOnMessageThread();

            movie.loadMovie(file.createInputStream().release(), false);
            loadCalls.push_back(nowMs() - requested);
            movie.setLooping(false);
            movie.play();

            if (!pump(10000.0, [this, &movie] { return firstPaint >= 0.0 || movie.hasError(); }) ||
                movie.hasError())
            {
                std::cerr << "load " << i << " showed no frame: " << movie.getErrorText() << "\n";
                return false;
            }

            starts.push_back(firstPaint - requested);
            // It plays a while, as a chapter does before the next one is asked for.
            pump(300.0, [] { return false; });
            timerCallback();
            stalls.push_back(longestGap);
            holds.push_back(longestHold);
            longestCalls.push_back(calls.takeLongestCallOnMessageThread());
        }

        // Calls that can wait for libmpv's threads, made on the message thread.
        const auto waitingCalls = calls.waitingCallsOnMessageThread();

        stopTimer();
        std::cout << "start_ms " << joined(starts) << "\n"
                  << "load_call_ms " << joined(loadCalls) << "\n"
                  << "first_render_ms " << joined(firstRenders) << "\n"
                  << "longest_stall_ms " << joined(stalls) << "\n"
                  << "longest_hold_ms " << joined(holds) << "\n"
                  << "longest_mpv_call_ms " << joined(longestCalls) << "\n"
                  << "waiting_mpv_calls "
                  << (waitingCalls.isEmpty() ? juce::String("none") : waitingCalls.joinIntoString(","))
                  << std::endl;
        window.movie.closeMovie();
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

    const juce::File file;
    const int loads;
    BenchWindow window;
    double requested = 0.0, firstPaint = -1.0, lastTick = 0.0, longestGap = 0.0, longestHold = 0.0;
    double lastRunQueue = 0.0;
    std::vector<double> starts, loadCalls, firstRenders, stalls, holds, longestCalls;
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
        const auto startMode = arguments[0] == "--start";

        if (startMode)
            arguments.remove(0);

        if (arguments.size() < 2)
        {
            std::cerr << "usage: orvex_movie_bench <movie> <frames per second> [width height]\n"
                      << "       orvex_movie_bench --start <movie> <loads> [width height]\n";
            setApplicationReturnValue(2);
            quit();
            return;
        }

        const auto width = arguments.size() >= 4 ? arguments[2].getIntValue() : 1280;
        const auto height = arguments.size() >= 4 ? arguments[3].getIntValue() : 720;

        if (startMode)
        {
            const auto succeeded =
                StartBench(juce::File(arguments[0]), arguments[1].getIntValue(), width, height).run();
            setApplicationReturnValue(succeeded ? 0 : 1);
            quit();
            return;
        }

        frameInterval = 1000.0 / arguments[1].getDoubleValue();

        window = std::make_unique<BenchWindow>(width, height);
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

        const juce::File file(arguments[0]);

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
    std::unique_ptr<BenchWindow> window;
    double frameInterval = 1000.0 / 30.0;
    std::vector<double> renderTimes, lateness;
};
} // namespace

START_JUCE_APPLICATION(MoviePlayerBench)
