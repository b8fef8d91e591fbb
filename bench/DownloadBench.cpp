// One large chapter over loopback from the local catalog server: the engine's
// download with its MD5 check, against `curl -o` followed by `md5sum` of the
// same file in the same run. The server serves a copy of the sample media in
// a temporary folder, with one movie replaced by a file of the size asked for.
#include "BenchSmoke.h"
#include "engine/Core.h"
#include "engine/DownloadThread.h"
#include "support/CatalogServer.h"

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace juce
{
// The toolkit's own wait for the next message or event (what its message
// loop calls); declared in its message manager, not in a public header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
const juce::String movieId = "astro-1-1-en";

double secondsOf(const timeval& t)
{
    return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r"))
    {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Runs a program to its end; its CPU time goes into cpuSeconds.
bool runProgram(const juce::StringArray& arguments, double& cpuSeconds, juce::String* output = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.toRawUTF8()));
    argv.push_back(nullptr);

    const pid_t child = fork();

    if (child == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    close(fds[1]);
    juce::MemoryOutputStream text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        text.write(buffer, (size_t)n);
    close(fds[0]);

    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    cpuSeconds += secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);

    if (output != nullptr)
        *output = text.toString();

    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peak resident size of the process from the moment it is made: the
// kernel keeps the high-water mark itself, so reading it costs the timed
// run nothing (a sampling thread would add its own CPU to the program's).
class PeakResidentSize
{
public:
    PeakResidentSize()
    {
        // "5" resets the high-water mark to the resident size now.
        if (FILE* f = fopen("/proc/self/clear_refs", "w"))
        {
            fputs("5", f);
            fclose(f);
        }
        start = residentBytes();
    }

    // How far the peak rose above the resident size at the start.
    long getGrowth() const { return juce::jmax(0L, statusBytes("VmHWM:") - start); }

private:
    static long statusBytes(const char* key)
    {
        long kilobytes = 0;
        if (FILE* f = fopen("/proc/self/status", "r"))
        {
            char line[256];
            const auto keyLength = strlen(key);
            while (fgets(line, sizeof(line), f) != nullptr)
                if (strncmp(line, key, keyLength) == 0)
                    kilobytes = atol(line + keyLength);
            fclose(f);
        }
        return kilobytes * 1024;
    }

    long start = 0;
};

// Keeps the download's log quiet and notes when the transfer itself ended.
class TimingLogger : public juce::Logger
{
public:
    TimingLogger() { juce::Logger::setCurrentLogger(this); }
    ~TimingLogger() override { juce::Logger::setCurrentLogger(nullptr); }

    void logMessage(const juce::String& message) override
    {
        if (message.endsWith(" - Download to temporary file completed"))
            transferEnd = now();
    }

    std::atomic<double> transferEnd{0};
};

// What the main window does with "dp": find the entry, copy its progress.
class ProgressListener : public juce::ActionListener
{
public:
    explicit ProgressListener(Core& c) : core(c) {}

    void actionListenerCallback(const juce::String& message) override
    {
        const auto start = now();

        if (message.startsWith("dp;"))
        {
            lastProgress = core.getDownloadProgress(
                core.getDownloadIndex(message.fromFirstOccurrenceOf(";", false, false)));
            ++count;
        }

        seconds += now() - start;
    }

    Core& core;
    float lastProgress = 0;
    int count = 0;
    double seconds = 0;
};

// A copy of the sample media with the movie replaced by `megabytes` of data,
// the server on it, and an engine with the signed-in catalog.
class Setup
{
public:
    explicit Setup(int megabytes)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("orvex-bench", "")),
          cache(folder.getChildFile("cache"))
    {
        // The sample media are made once, in the folder that the tests' servers
        // share (nothing happens when they are up to date; a lock keeps two
        // makers apart), and copied here.
        const auto tools = juce::File(ORVEX_SOURCE_DIR).getChildFile("tools/server");
        double ignored = 0;
        runProgram({ORVEX_PYTHON, tools.getChildFile("generate.py").getFullPathName()}, ignored);
        tools.getChildFile("content/generated").copyDirectoryTo(cache);

        writeBigMovie(cache.getChildFile("movies").getChildFile(movieId + ".mp4"), megabytes);
        server = std::make_unique<CatalogServer>(0, juce::StringArray{"--cache", cache.getFullPathName()});

        users = folder.getChildFile("users");
        users.createDirectory();
        core.setUsersDirectory(users, false);
        core.setCatalog(readCatalog().release(), false);

        address = server->getBaseAddress() + "movies/astro/" + movieId + "/" + movieId + ".bin";
        checksum = server->get("_control/content")["movies"][juce::Identifier(movieId)]["md5"].toString();
    }

    ~Setup()
    {
        server.reset();
        folder.deleteRecursively();
    }

    std::unique_ptr<Catalog> readCatalog() const
    {
        const auto digest = juce::MD5(juce::String("stelle").toUTF8()).toHexString();
        const juce::URL url(server->getBaseAddress() +
                            "catalog.php?auth=1&username=anna@example.com&password=" + digest +
                            "&lang=en&nocache=1");
        auto root = juce::parseXML(url.readEntireTextStream());

        // Without extras, so the engine fetches nothing else meanwhile.
        for (auto* course : root->getChildWithTagNameIterator("course"))
            for (auto* name : {"coverurl", "creditsurl", "partnersurl"})
                course->removeAttribute(name);

        auto catalog = std::make_unique<Catalog>();
        catalog->initialiseFromXml(*root, true, nullptr);
        return catalog;
    }

    static void writeBigMovie(const juce::File& file, int megabytes)
    {
        juce::FileOutputStream out(file);
        out.setPosition(0);
        out.truncate();
        juce::Random random(42);
        juce::HeapBlock<juce::int64> block(1 << 17);

        for (int i = 0; i < megabytes; ++i)
        {
            for (int j = 0; j < (1 << 17); ++j)
                block[j] = random.nextInt64();
            out.write(block, 1 << 20);
        }
    }

    juce::File folder, cache, users;
    std::unique_ptr<CatalogServer> server;
    Core core;
    juce::String address, checksum;
};

struct Figures
{
    double seconds = 0, transferSeconds = 0, cpu = 0, peakGrowth = 0, mainCpu = 0, dpSeconds = 0;
    int dpCount = 0;
    bool ok = false;
};

// Both contenders start alike: no earlier output left, nothing still being
// written back to disk.
void settle(Setup& setup)
{
    setup.core.removeCompletedDownloads(false);
    setup.core.removeMovie(movieId, false);
    setup.folder.getChildFile("curl.bin").deleteFile();
    sync();
}

Figures runCurl(Setup& setup)
{
    Figures f;
    const auto target = setup.folder.getChildFile("curl.bin");
    settle(setup);
    const auto start = now();
    juce::String sum;
    f.ok = runProgram({"curl", "-s", "-o", target.getFullPathName(), setup.address}, f.cpu) &&
           runProgram({"md5sum", target.getFullPathName()}, f.cpu, &sum);
    f.seconds = now() - start;
    f.ok = f.ok && sum.startsWith(setup.checksum);
    return f;
}

Figures runEngine(Setup& setup)
{
    auto& core = setup.core;
    settle(setup);

    Figures f;
    TimingLogger logger;
    ProgressListener listener(core);
    core.addActionListener(&listener);

    const PeakResidentSize memory;
    const auto mainBefore = threadCpuSeconds();
    const auto cpuBefore = processCpuSeconds();
    const auto start = now();

    core.appendDownload("astro", movieId, "bench", true);

    // As the program's message loop waits: asleep until a message comes. The
    // entry's end sends "df", so the last wait ends with the download; a
    // timer wakes the loop once a second, so that a download that hangs
    // ends the wait after ten minutes.
    struct Wake : juce::Timer
    {
        void timerCallback() override {}
    } wake;
    wake.startTimer(1000);
    const auto deadline = start + 600.0;

    while (core.getDownloadStatus(0) != Core::completed && core.getDownloadStatus(0) != Core::failed &&
           now() < deadline)
        juce::dispatchNextMessageOnSystemQueue(false);

    wake.stopTimer();

    f.seconds = now() - start;
    f.transferSeconds = logger.transferEnd.load() - start;

    // The "dp" messages still queued are part of the cost.
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }

    f.cpu = processCpuSeconds() - cpuBefore;
    f.mainCpu = threadCpuSeconds() - mainBefore;
    f.peakGrowth = (double)memory.getGrowth();
    f.dpCount = listener.count;
    f.dpSeconds = listener.seconds;
    f.ok = core.getDownloadStatus(0) == Core::completed;

    core.removeActionListener(&listener);
    return f;
}

void BM_DownloadAgainstCurl(benchmark::State& state)
{
    const auto megabytes = (int)state.range(0);
    Setup setup(megabytes);

    if (!setup.server->isRunning() || setup.checksum.isEmpty())
    {
        state.SkipWithError("the catalog server did not start");
        return;
    }

    const auto bytes = (double)megabytes * 1024 * 1024;
    Figures curlTotal, engineTotal;
    int rounds = 0;

    std::vector<double> cpuRatios;

    for (auto _ : state)
    {
        // In pairs, the one that goes first changing every round, so that a
        // busy moment of the machine weighs on both.
        Figures curl, engine;

        if (rounds % 2 == 0)
        {
            curl = runCurl(setup);
            engine = runEngine(setup);
        }
        else
        {
            engine = runEngine(setup);
            curl = runCurl(setup);
        }

        if (!curl.ok || !engine.ok)
        {
            state.SkipWithError("a download failed");
            return;
        }

        state.SetIterationTime(engine.seconds);
        curlTotal.seconds += curl.seconds;
        curlTotal.cpu += curl.cpu;
        engineTotal.seconds += engine.seconds;
        engineTotal.transferSeconds += engine.transferSeconds;
        engineTotal.cpu += engine.cpu;
        engineTotal.peakGrowth = std::max(engineTotal.peakGrowth, engine.peakGrowth);
        engineTotal.mainCpu += engine.mainCpu;
        engineTotal.dpSeconds += engine.dpSeconds;
        engineTotal.dpCount += engine.dpCount;
        cpuRatios.push_back(engine.cpu / curl.cpu);
        ++rounds;
    }

    std::sort(cpuRatios.begin(), cpuRatios.end());

    const auto n = (double)rounds;
    state.counters["MB/s"] = bytes / 1e6 / (engineTotal.seconds / n);
    state.counters["curl_MB/s"] = bytes / 1e6 / (curlTotal.seconds / n);
    state.counters["transfer_ms"] = engineTotal.transferSeconds / n * 1e3;
    state.counters["checksum_ms"] = (engineTotal.seconds - engineTotal.transferSeconds) / n * 1e3;
    state.counters["speed_vs_curl"] = curlTotal.seconds / engineTotal.seconds;
    state.counters["cpu_s"] = engineTotal.cpu / n;
    state.counters["curl_cpu_s"] = curlTotal.cpu / n;
    state.counters["cpu_vs_curl"] = engineTotal.cpu / curlTotal.cpu;
    state.counters["cpu_vs_curl_min"] = cpuRatios.front();
    state.counters["cpu_vs_curl_max"] = cpuRatios.back();
    state.counters["rss_peak_growth_MB"] = engineTotal.peakGrowth / 1e6;
    state.counters["dp_msgs"] = engineTotal.dpCount / n;
    state.counters["dp_us_each"] =
        engineTotal.dpCount > 0 ? engineTotal.dpSeconds / engineTotal.dpCount * 1e6 : 0;
    state.counters["main_cpu_ms"] = engineTotal.mainCpu / n * 1e3;
}
} // namespace

BENCHMARK(BM_DownloadAgainstCurl)
    ->Arg(benchSize(50, 1))
    ->Arg(benchSize(200, 2))
    ->Iterations(benchSize(3, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
