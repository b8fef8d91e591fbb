// The movie component on libmpv: playback, seeking, damaged files and the
// picture on screen. Test movies are made with ffmpeg into a temporary folder.
#include "platform/MovieComponent.h"
#include "support/MessageLoop.h"
#include "support/MpvCallWatch.h"
#include "support/MpvCreateStandIn.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
constexpr double movieSeconds = 4.0;

// How long a movie may take at most to open and start, to have its first
// picture painted, or to get anywhere it was sent: a sanitizer build on a busy
// machine takes many seconds. Only a failing wait lasts that long.
constexpr int startTimeoutMs = 60000;

// The program, a JUCE application, has the toolkit ignore X errors; a test
// program has Xlib's default handler, which ends the process on a harmless
// one (asking a bare X server without a window manager for a window's state).
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Runs the message loop until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = startTimeoutMs)
{
    return MessageLoop::runUntil(condition, timeoutMs);
}

// Runs the message loop for a while, to see that something does not happen.
void pumpFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

bool runFfmpeg(const juce::StringArray& arguments)
{
    juce::StringArray command{"ffmpeg", "-v", "error", "-y"};
    command.addArray(arguments);
    juce::ChildProcess process;

    if (!process.start(command, juce::ChildProcess::wantStdErr))
        return false;

    const auto output = process.readAllProcessOutput();
    const auto finished = process.waitForProcessToFinish(60000);

    if (!finished || process.getExitCode() != 0)
    {
        ADD_FAILURE() << "ffmpeg failed: " << output;
        return false;
    }

    return true;
}

// A moving test pattern with a tone, 320x240 at 25 frames a second.
bool makeMovie(const juce::File& file, bool indexFirst)
{
    const auto seconds = juce::String(movieSeconds);
    juce::StringArray arguments{
        "-f",       "lavfi",   "-i",      "testsrc=size=320x240:rate=25:duration=" + seconds,
        "-f",       "lavfi",   "-i",      "sine=frequency=440:duration=" + seconds,
        "-c:v",     "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p", "-c:a",    "aac",
        "-shortest"};

    if (indexFirst)
        arguments.addArray({"-movflags", "+faststart"});

    arguments.addArray({"-f", "mp4", file.getFullPathName()});
    return runFfmpeg(arguments);
}

// A picture of one colour, 320x240, without sound.
bool makeColourMovie(const juce::File& file, const juce::String& colour)
{
    return runFfmpeg({"-f", "lavfi", "-i",
                      "color=c=" + colour + ":size=320x240:rate=25:duration=" + juce::String(movieSeconds),
                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-movflags",
                      "+faststart", "-f", "mp4", file.getFullPathName()});
}

juce::File cutCopy(const juce::File& source, const juce::String& name, double fraction)
{
    juce::MemoryBlock data;
    source.loadFileAsData(data);
    const auto target = source.getSiblingFile(name);
    target.replaceWithData(data.getData(), (size_t)(data.getSize() * fraction));
    return target;
}

// Notes whether anything in the process opens a socket while it watches:
// the process's open files are scanned from a thread of its own, so that a
// socket opened and closed again inside a blocking call is seen too.
class SocketWatch
{
public:
    SocketWatch() : before(sockets()), thread([this] { scan(); }) {}

    ~SocketWatch()
    {
        running = false;
        thread.join();
    }

    bool seen() const { return opened; }

private:
    static std::set<std::string> sockets()
    {
        std::set<std::string> found;
        DIR* folder = opendir("/proc/self/fd");

        if (folder == nullptr)
            return found;

        while (const auto* entry = readdir(folder))
        {
            char target[256] = {};
            const auto path = std::string("/proc/self/fd/") + entry->d_name;

            if (readlink(path.c_str(), target, sizeof(target) - 1) > 0 &&
                std::strncmp(target, "socket:", 7) == 0)
                found.insert(target);
        }

        closedir(folder);
        return found;
    }

    void scan()
    {
        while (running && !opened)
        {
            for (const auto& socket : sockets())
                if (before.count(socket) == 0)
                    opened = true;

            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const std::set<std::string> before;
    std::atomic<bool> running{true}, opened{false};
    std::thread thread;
};

// Notes whether anything opens or reads a file in a folder (or lists it).
class FolderWatch
{
public:
    explicit FolderWatch(const juce::File& folder) : handle(inotify_init1(IN_NONBLOCK))
    {
        inotify_add_watch(handle, folder.getFullPathName().toRawUTF8(), IN_OPEN | IN_ACCESS);
    }

    ~FolderWatch() { close(handle); }

    bool touched() const
    {
        char events[4096];
        return read(handle, events, sizeof(events)) > 0;
    }

private:
    const int handle;
};

// A window on the display with the movie component filling it.
class MovieWindow : public juce::Component
{
public:
    MovieWindow(MovieComponent& movie, int width, int height)
    {
        setOpaque(true);
        setBounds(50, 50, width, height);
        addAndMakeVisible(movie);
        movie.setBounds(getLocalBounds());
        addToDesktop(0);
        setVisible(true);
    }
};

class MovieComponentTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        XSetErrorHandler(ignoreXError);
        folder() = juce::File::createTempFile("orvex-movies");
        folder().createDirectory();
        ASSERT_TRUE(makeMovie(goodMovie(), true));
    }

    static void TearDownTestSuite() { folder().deleteRecursively(); }

    static juce::File& folder()
    {
        static juce::File file;
        return file;
    }

    static juce::File goodMovie() { return folder().getChildFile("good.bin"); }

    void SetUp() override
    {
        movie.setSize(320, 240);
        movie.onError = [this] { ++errorCalls; };
    }

    // Hands the file over; the movie opens while the message loop runs.
    bool loadFile(const juce::File& file)
    {
        return movie.loadMovie(file.createInputStream().release(), false);
    }

    // Hands the file over and waits until the movie has opened: its duration
    // and its picture's size are known.
    bool openFile(const juce::File& file)
    {
        int width = 0, height = 0;
        return loadFile(file) &&
               waitUntil(
                   [&]
                   {
                       movie.getMovieNormalSize(width, height);
                       return movie.hasError() || (movie.getMovieDuration() > 0.0 && width > 0);
                   }) &&
               !movie.hasError();
    }

    // A movie of one colour (a name ffmpeg knows), made once for the suite.
    static juce::File colourMovie(const juce::String& colour)
    {
        const auto file = folder().getChildFile(colour + ".mp4");

        if (!file.existsAsFile())
        {
            EXPECT_TRUE(makeColourMovie(file, colour)) << colour;
        }

        return file;
    }

    // Counts the frames painted from now on in framesPainted.
    void countPaintedFrames()
    {
        movie.onFramePainted = [this](const MovieComponent::FrameTiming&) { ++framesPainted; };
    }

    // Loads the file and plays it until it is a little under way.
    bool playUntilUnderway(const juce::File& file)
    {
        if (!loadFile(file))
            return false;

        movie.play();
        return waitUntil([this] { return movie.getPosition() > 0.3; }, startTimeoutMs);
    }

    // Plays the file until it is under way and one of its pictures has been
    // painted in the window (countPaintedFrames): the playback position runs
    // ahead of the pictures, far ahead in a sanitizer build on a busy machine.
    // Whatever is painted after a load is that movie's own.
    bool playUntilShown(const juce::File& file)
    {
        const auto paintedBefore = framesPainted;
        return playUntilUnderway(file) &&
               waitUntil([&] { return framesPainted > paintedBefore; }, startTimeoutMs);
    }

    // The colour the component shows at its centre.
    juce::Colour centreColour()
    {
        return movie.createComponentSnapshot(movie.getLocalBounds())
            .getPixelAt(movie.getWidth() / 2, movie.getHeight() / 2);
    }

    // Waits until mpv has settled on the position asked for.
    void expectPositionSettlesAt(double seconds, double tolerance = 0.1)
    {
        EXPECT_NEAR(movie.getPosition(), seconds, 0.05);
        pumpFor(300);
        EXPECT_NEAR(movie.getPosition(), seconds, tolerance);
    }

    void expectNothingOpen()
    {
        int width = -1, height = -1;
        movie.getMovieNormalSize(width, height);
        EXPECT_FALSE(movie.isMovieOpen());
        EXPECT_FALSE(movie.isPlaying());
        EXPECT_EQ(movie.getMovieDuration(), 0.0);
        EXPECT_EQ(movie.getPosition(), 0.0);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }

    MovieComponent movie;
    int errorCalls = 0;
    int framesPainted = 0;
};

TEST_F(MovieComponentTest, NothingIsOpenAtFirst)
{
    expectNothingOpen();
    EXPECT_FALSE(movie.hasError());

    // Nothing to act on: none of these may fail or open anything.
    movie.play();
    movie.setPosition(2.0);
    movie.stop();
    movie.closeMovie();
    EXPECT_FALSE(movie.isPlaying());
    EXPECT_EQ(movie.getPosition(), 0.0);
}

TEST_F(MovieComponentTest, PlaysPausesSeeksAndCloses)
{
    ASSERT_TRUE(openFile(goodMovie())) << movie.getErrorText();
    EXPECT_TRUE(movie.isMovieOpen());
    EXPECT_FALSE(movie.isPlaying()) << "a movie opens paused";
    EXPECT_NEAR(movie.getMovieDuration(), movieSeconds, 0.1);
    EXPECT_EQ(movie.getPosition(), 0.0);

    int width = 0, height = 0;
    movie.getMovieNormalSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    movie.setLooping(false);
    movie.play();
    EXPECT_TRUE(movie.isPlaying());
    ASSERT_TRUE(waitUntil([this] { return movie.getPosition() > 0.5; })) << "the position does not advance";

    movie.stop();
    EXPECT_FALSE(movie.isPlaying());
    pumpFor(100);
    const auto halted = movie.getPosition();
    pumpFor(400);
    EXPECT_NEAR(movie.getPosition(), halted, 0.05) << "a paused movie moved on";
    EXPECT_FALSE(movie.isPlaying());

    struct Seek
    {
        double asked, expected;
    };
    const auto end = movie.getMovieDuration();
    for (const auto& seek : {Seek{1.5, 1.5}, Seek{-5.0, 0.0}, Seek{end + 100.0, end}, Seek{2.25, 2.25}})
    {
        SCOPED_TRACE(seek.asked);
        movie.setPosition(seek.asked);
        // Past the end, the player may settle on the last frame it can
        // decode, a few frames short of the end on a busy machine.
        expectPositionSettlesAt(seek.expected, seek.asked > end ? 0.25 : 0.1);
        EXPECT_FALSE(movie.isPlaying()) << "seeking a paused movie starts it";
    }

    struct Volume
    {
        float asked, expected;
    };
    for (const auto& volume :
         {Volume{0.25f, 0.25f}, Volume{1.5f, 1.0f}, Volume{-1.0f, 0.0f}, Volume{1.0f, 1.0f}})
    {
        movie.setMovieVolume(volume.asked);
        EXPECT_EQ(movie.getMovieVolume(), volume.expected);
    }

    movie.closeMovie();
    expectNothingOpen();
    EXPECT_EQ(errorCalls, 0);
}

TEST_F(MovieComponentTest, PlaysToTheEndAndStartsAgainFromTheStart)
{
    ASSERT_TRUE(openFile(goodMovie())) << movie.getErrorText();
    movie.setPosition(movie.getMovieDuration() - 0.5);
    movie.play();

    ASSERT_TRUE(waitUntil([this] { return !movie.isPlaying(); })) << "the movie does not stop at its end";
    EXPECT_NEAR(movie.getPosition(), movie.getMovieDuration(), 0.2);
    EXPECT_TRUE(movie.isMovieOpen());
    EXPECT_FALSE(movie.hasError()) << movie.getErrorText();

    movie.play();
    EXPECT_TRUE(movie.isPlaying());
    EXPECT_LT(movie.getPosition(), 0.5);
    ASSERT_TRUE(waitUntil([this] { return movie.getPosition() > 0.3 && movie.getPosition() < 2.0; }));
}

TEST_F(MovieComponentTest, LoopingMovieGoesOnPastItsEnd)
{
    ASSERT_TRUE(openFile(goodMovie())) << movie.getErrorText();
    movie.setLooping(true);
    movie.setPosition(movie.getMovieDuration() - 0.3);
    movie.play();

    ASSERT_TRUE(waitUntil([this] { return movie.getPosition() > 0.2 && movie.getPosition() < 2.0; }))
        << "the movie did not start over";
    EXPECT_TRUE(movie.isPlaying());
}

TEST_F(MovieComponentTest, LoadingAnotherMovieReplacesThePlayingOne)
{
    ASSERT_TRUE(loadFile(goodMovie()));
    movie.play();
    ASSERT_TRUE(waitUntil([this] { return movie.getPosition() > 0.5; }));

    ASSERT_TRUE(loadFile(goodMovie()));
    EXPECT_FALSE(movie.isPlaying());
    EXPECT_EQ(movie.getPosition(), 0.0);
    pumpFor(300);
    EXPECT_LT(movie.getPosition(), 0.05) << "the old movie's position leaked into the new one";
    EXPECT_FALSE(movie.isPlaying());
}

// A load returns at once and the movie counts as open: what is asked for
// while it opens applies as soon as it has, and the window hears when the
// duration and the picture's size are known.
TEST_F(MovieComponentTest, RequestsWhileTheMovieOpensApplyOnceItHasOpened)
{
    int infoCalls = 0;
    movie.onDurationOrSizeChanged = [&infoCalls] { ++infoCalls; };

    ASSERT_TRUE(loadFile(goodMovie()));
    EXPECT_TRUE(movie.isMovieOpen());
    movie.setPosition(2.0);
    movie.play();
    EXPECT_TRUE(movie.isPlaying());
    EXPECT_EQ(movie.getPosition(), 2.0);

    ASSERT_TRUE(waitUntil([this] { return movie.getPosition() > 2.3; })) << "the seek or the play was lost";
    EXPECT_NEAR(movie.getMovieDuration(), movieSeconds, 0.1);
    int width = 0, height = 0;
    movie.getMovieNormalSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_GE(infoCalls, 1);
    EXPECT_LE(infoCalls, 2) << "told more than once for each";
    const auto callsForTheFirst = infoCalls;

    // The same movie again: a seek to its start is no seek, a pause keeps it
    // there, and its size and duration are known again.
    ASSERT_TRUE(loadFile(goodMovie()));
    movie.setPosition(3.0);
    movie.play();
    movie.setPosition(0.0);
    movie.stop();
    EXPECT_FALSE(movie.isPlaying());
    ASSERT_TRUE(waitUntil(
        [&]
        {
            movie.getMovieNormalSize(width, height);
            return movie.getMovieDuration() > 0.0 && width > 0;
        }));
    pumpFor(300);
    EXPECT_LT(movie.getPosition(), 0.05);
    EXPECT_FALSE(movie.isPlaying());
    EXPECT_NEAR(movie.getMovieDuration(), movieSeconds, 0.1);
    movie.getMovieNormalSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_GT(infoCalls, callsForTheFirst) << "the same values of another load were not told";
    EXPECT_FALSE(movie.hasError()) << movie.getErrorText();
}

TEST_F(MovieComponentTest, UnplayableMovieIsReportedAndTheNextOnePlays)
{
    const auto notAMovie = folder().getChildFile("text.bin");
    notAMovie.replaceWithText("This is a text file, not a movie.\n");
    const auto empty = folder().getChildFile("empty.bin");
    empty.replaceWithText({});
    const auto zeros = folder().getChildFile("zeros.bin");
    juce::MemoryBlock nothing(100000, true);
    zeros.replaceWithData(nothing.getData(), nothing.getSize());
    // Without its index (written last) the movie cannot be read at all.
    const auto indexLast = folder().getChildFile("index-last.mp4");
    ASSERT_TRUE(makeMovie(indexLast, false));
    const auto indexCutOff = cutCopy(indexLast, "index-cut.bin", 0.6);

    struct Case
    {
        const char* name;
        std::function<juce::InputStream*()> stream;
    };
    const Case cases[] = {
        {"text", [&] { return notAMovie.createInputStream().release(); }},
        {"empty file", [&] { return empty.createInputStream().release(); }},
        {"zeros", [&] { return zeros.createInputStream().release(); }},
        {"index cut off", [&] { return indexCutOff.createInputStream().release(); }},
        {"no stream", [] { return nullptr; }},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        errorCalls = 0;

        // Handed over, the stream fails as libmpv reads it; without one, at once.
        auto* stream = testCase.stream();
        EXPECT_EQ(movie.loadMovie(stream, false), stream != nullptr);
        EXPECT_TRUE(waitUntil([this] { return movie.hasError(); }));
        EXPECT_EQ(errorCalls, 1);
        EXPECT_FALSE(movie.isMovieOpen());
        EXPECT_EQ(movie.getMovieDuration(), 0.0);
        movie.play();
        EXPECT_FALSE(movie.isPlaying());

        ASSERT_TRUE(loadFile(goodMovie()));
        EXPECT_FALSE(movie.hasError());
        movie.play();
        EXPECT_TRUE(waitUntil([this] { return movie.getPosition() > 0.2; }));
        movie.stop();
    }
}

// A chapter file is one movie read through the component's own stream:
// whatever it holds, it never makes the player open another file or an
// address (a session description binds network ports, playlists and
// concatenation scripts name other files). Such a file fails like a damaged
// one, at once.
TEST_F(MovieComponentTest, MovieContentNeverOpensAnotherFileOrAddress)
{
    // What the hostile files point at: a playable movie of its own, and a
    // listening port that notes any connection.
    const auto referenced = folder().getChildFile("referenced");
    ASSERT_TRUE(referenced.createDirectory());
    const auto target = referenced.getChildFile("target.mp4");
    ASSERT_TRUE(goodMovie().copyFileTo(target));
    const auto targetPath = target.getFullPathName();
    juce::StreamingSocket listener;
    ASSERT_TRUE(listener.createListener(0, "127.0.0.1"));
    const auto address = "http://127.0.0.1:" + juce::String(listener.getBoundPort()) + "/target.mp4";

    struct Case
    {
        const char* name;
        juce::String content;
    };
    const Case cases[] = {
        {"session description", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=chapter\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                "m=video 47808 RTP/AVP 96\na=rtpmap:96 H264/90000\n"},
        {"m3u playlist with a file", "#EXTM3U\n#EXTINF:4,chapter\n" + targetPath + "\n"},
        {"m3u playlist with an address", "#EXTM3U\n#EXTINF:4,chapter\n" + address + "\n"},
        {"pls playlist", "[playlist]\nFile1=" + targetPath + "\nNumberOfEntries=1\nVersion=2\n"},
        {"HLS playlist", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
                         "#EXTINF:4.0,\nfile://" +
                             targetPath + "\n#EXTINF:4.0,\n" + address + "\n#EXT-X-ENDLIST\n"},
        {"concatenation script",
         "ffconcat version 1.0\nfile 'file:" + targetPath + "'\nfile '" + targetPath + "'\n"},
        {"edit list", "# mpv EDL v0\n" + targetPath + ",0,2\n"},
        {"cue sheet", "FILE \"" + targetPath + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
        {"DASH manifest",
         "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
         "mediaPresentationDuration=\"PT4S\" minBufferTime=\"PT1S\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\"><Period><AdaptationSet "
         "mimeType=\"video/mp4\">"
         "<Representation id=\"1\" bandwidth=\"100000\" codecs=\"avc1.42c01e\"><BaseURL>" +
             address + "</BaseURL></Representation></AdaptationSet></Period></MPD>\n"},
    };

    // The player starts with the first movie, opening what it needs itself;
    // only what the movies' content opens is watched.
    ASSERT_TRUE(loadFile(target));
    ASSERT_TRUE(waitUntil([this] { return movie.getMovieDuration() > 0.0; }));
    movie.closeMovie();

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        const auto hostile = folder().getChildFile("hostile.bin");
        ASSERT_TRUE(hostile.replaceWithText(testCase.content));
        errorCalls = 0;

        {
            const FolderWatch files(referenced);
            const SocketWatch sockets;
            loadFile(hostile);
            EXPECT_TRUE(waitUntil([this] { return movie.hasError(); })) << "the file did not fail";
            pumpFor(200);

            EXPECT_FALSE(files.touched()) << "a file the movie names was opened";
            EXPECT_FALSE(sockets.seen()) << "a socket was opened";
        }

        const auto connected = listener.waitUntilReady(true, 0) == 1;
        if (connected)
            std::unique_ptr<juce::StreamingSocket>(listener.waitForNextConnection());
        EXPECT_FALSE(connected) << "the address the movie names was connected to";
        EXPECT_EQ(errorCalls, 1);
        EXPECT_FALSE(movie.isMovieOpen());
        EXPECT_EQ(movie.getMovieDuration(), 0.0);
        movie.closeMovie();
    }

    // A movie is still a movie.
    ASSERT_TRUE(loadFile(target));
    ASSERT_TRUE(waitUntil([this] { return movie.getMovieDuration() > 0.0; }));
    EXPECT_FALSE(movie.hasError()) << movie.getErrorText();
}

TEST_F(MovieComponentTest, MovieCutShortIsReportedWhenItsDataRunsOut)
{
    // Its index comes first, so it opens, and plays until its data runs out.
    const auto cutShort = cutCopy(goodMovie(), "cut-short.bin", 0.5);
    ASSERT_TRUE(openFile(cutShort)) << movie.getErrorText();
    EXPECT_NEAR(movie.getMovieDuration(), movieSeconds, 0.1);
    movie.play();
    ASSERT_TRUE(waitUntil([this] { return movie.hasError(); })) << "the missing end went unnoticed";

    EXPECT_TRUE(movie.hasError());
    EXPECT_EQ(errorCalls, 1);

    ASSERT_TRUE(loadFile(goodMovie()));
    EXPECT_FALSE(movie.hasError());
    movie.play();
    EXPECT_TRUE(waitUntil([this] { return movie.getPosition() > 0.2; }));
}

TEST_F(MovieComponentTest, FileRemovedWhilePlayingPlaysOnFromTheOpenStream)
{
    const auto copy = folder().getChildFile("removed.bin");
    ASSERT_TRUE(goodMovie().copyFileTo(copy));
    ASSERT_TRUE(playUntilUnderway(copy));

    ASSERT_TRUE(copy.deleteFile());
    ASSERT_TRUE(waitUntil([this] { return movie.getPosition() > 1.5; }));
    EXPECT_FALSE(movie.hasError()) << movie.getErrorText();
    movie.closeMovie();
    EXPECT_FALSE(movie.isMovieOpen());
}

// The audio output named by the environment is tried; a machine without a
// working one still shows the movie, and a name libmpv does not know leaves
// its own choice.
TEST_F(MovieComponentTest, MissingSoundDeviceIsNotAnError)
{
    const auto previousOutput = juce::SystemStats::getEnvironmentVariable("ORVEX_AUDIO_OUTPUT", {});
    const auto previousServer = juce::SystemStats::getEnvironmentVariable("PULSE_SERVER", {});
    TestEnvironment::setVariable("PULSE_SERVER",
                                 "unix:" + folder().getChildFile("no-sound-server").getFullPathName());

    for (const auto* output : {"pulse", "no-such-output"})
    {
        SCOPED_TRACE(output);
        TestEnvironment::setVariable("ORVEX_AUDIO_OUTPUT", output);
        MovieComponent player;
        player.setSize(160, 120);

        ASSERT_TRUE(player.loadMovie(goodMovie().createInputStream().release(), false))
            << player.getErrorText();
        player.play();
        EXPECT_TRUE(waitUntil([&player] { return player.getPosition() > 0.5; }));
        EXPECT_FALSE(player.hasError()) << player.getErrorText();
    }

    TestEnvironment::setVariable("ORVEX_AUDIO_OUTPUT", previousOutput);
    TestEnvironment::setVariable("PULSE_SERVER", previousServer);
}

TEST_F(MovieComponentTest, DestroyedWhilePlaying)
{
    for (int round = 0; round < 3; ++round)
    {
        auto player = std::make_unique<MovieComponent>();
        player->setSize(160, 120);
        ASSERT_TRUE(player->loadMovie(goodMovie().createInputStream().release(), false));
        player->play();
        pumpFor(50 * round);
        player.reset();
    }
}

// What libmpv still holds of a movie replaced by another (its last frames,
// redraws of its last picture) is never shown in place of the new one.
TEST_F(MovieComponentTest, NothingOfAReplacedMovieShowsInTheNextOne)
{
    const MovieWindow window(movie, 320, 240);
    const auto red = colourMovie("red");
    const auto blue = colourMovie("blue");
    countPaintedFrames();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(playUntilShown(red));
        ASSERT_GT(centreColour().getRed(), 200);

        // Every picture painted after the switch, up to and past the new
        // movie's first, is the new movie's.
        ASSERT_TRUE(loadFile(blue));
        const auto paintedBefore = framesPainted;
        int seen = paintedBefore;
        // At least 1.5 s of pictures, and on until the new movie's first one
        // (which a sanitizer build on a busy machine takes long to draw).
        const auto start = juce::Time::getMillisecondCounter();
        auto watching = [&]
        {
            const auto elapsed = juce::Time::getMillisecondCounter() - start;
            return elapsed < 1500 || (framesPainted == paintedBefore && elapsed < startTimeoutMs);
        };

        while (watching())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

            if (framesPainted != seen)
            {
                seen = framesPainted;
                const auto colour = centreColour();
                EXPECT_LT(colour.getRed(), 100) << "the replaced movie's picture was shown";
                EXPECT_GT(colour.getBlue(), 150);
            }
        }

        EXPECT_GT(framesPainted, paintedBefore) << "the new movie's picture never came";
    }

    movie.closeMovie();
}

// A paused movie's first picture is shown even when the message thread was
// busy elsewhere while the movie opened, for longer than libmpv waits for a
// frame to be drawn: a paused movie hands over nothing more after it.
TEST_F(MovieComponentTest, PausedMoviesFirstPictureComesWhileTheMessageThreadIsBusy)
{
    const MovieWindow window(movie, 320, 240);
    const auto lime = colourMovie("lime");
    const auto blue = colourMovie("blue");
    countPaintedFrames();

    struct Case
    {
        const char* name;
        const juce::File& file;
        juce::Colour colour;
        bool replacesAPlayingMovie;
    };

    const Case cases[] = {{"nothing open before", lime, juce::Colours::lime, false},
                          {"replacing a playing movie", blue, juce::Colours::blue, true}};

    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        movie.closeMovie();
        pumpFor(100);

        if (test.replacesAPlayingMovie)
        {
            ASSERT_TRUE(playUntilUnderway(lime));
        }

        ASSERT_TRUE(loadFile(test.file));
        const auto paintedBefore = framesPainted;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));

        ASSERT_TRUE(waitUntil([&] { return framesPainted > paintedBefore; }, startTimeoutMs))
            << "the picture never came";
        const auto centre = centreColour();
        EXPECT_NEAR(centre.getGreen(), test.colour.getGreen(), 60);
        EXPECT_NEAR(centre.getBlue(), test.colour.getBlue(), 60);
    }

    movie.closeMovie();
}

// A paused movie's first picture is shown even when libmpv took it back
// because the render thread came to it too late (a busy machine): libmpv
// hands a paused movie's picture over once.
TEST_F(MovieComponentTest, PausedMoviesFirstPictureComesWhenTheRenderThreadWasLate)
{
    const auto lime = colourMovie("lime");
    // A player of its own: its first frame is the movie's, not one held from before.
    MovieComponent player;
    const MovieWindow window(player, 320, 240);
    int painted = 0;
    player.onFramePainted = [&painted](const MovieComponent::FrameTiming&) { ++painted; };

    MpvCallWatch::setHoldBackNextFrame(true);
    ASSERT_TRUE(player.loadMovie(lime.createInputStream().release(), false));
    const auto came = waitUntil([&] { return painted > 0; });
    const auto heldBack = !MpvCallWatch::isHoldingBackNextFrame();
    MpvCallWatch::setHoldBackNextFrame(false);

    ASSERT_TRUE(heldBack) << "libmpv handed over no frame";
    ASSERT_TRUE(came) << "the picture never came";
    const auto centre = player.createComponentSnapshot(player.getLocalBounds()).getPixelAt(160, 120);
    EXPECT_NEAR(centre.getGreen(), 255, 60);
    EXPECT_NEAR(centre.getBlue(), 0, 60);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.getPosition(), 0.0, 0.05);
}

// The picture really reaches the screen: two moments of the moving pattern
// differ, the picture keeps its aspect inside wider bounds, and the bars
// beside it are black.
TEST_F(MovieComponentTest, FramesArriveInAWindow)
{
    const MovieWindow window(movie, 480, 240);

    countPaintedFrames();

    ASSERT_TRUE(loadFile(goodMovie()));
    ASSERT_TRUE(waitUntil([this] { return framesPainted > 0; }, startTimeoutMs)) << "no frame was painted";

    const auto picture = movie.createComponentSnapshot(movie.getLocalBounds());
    const juce::Rectangle<int> expectedArea(80, 0, 320, 240); // 4:3 centred in 480x240
    EXPECT_EQ(picture.getPixelAt(40, 120), juce::Colour(juce::Colours::black)) << "the left bar is not black";
    EXPECT_EQ(picture.getPixelAt(440, 120), juce::Colour(juce::Colours::black))
        << "the right bar is not black";

    auto isDark = [&picture](int x, int y) { return picture.getPixelAt(x, y).getBrightness() < 0.1f; };
    int lit = 0;
    for (int x = expectedArea.getX() + 5; x < expectedArea.getRight() - 5; x += 20)
        lit += isDark(x, 40) ? 0 : 1;
    EXPECT_GT(lit, 5) << "the picture stays dark";

    movie.play();
    const auto paintedBefore = framesPainted;
    ASSERT_TRUE(waitUntil([&] { return movie.getPosition() > 1.0 && framesPainted > paintedBefore + 5; }));
    const auto later = movie.createComponentSnapshot(movie.getLocalBounds());

    int changed = 0;
    for (int y = 0; y < 240; y += 4)
        for (int x = expectedArea.getX(); x < expectedArea.getRight(); x += 4)
            changed += picture.getPixelAt(x, y) != later.getPixelAt(x, y) ? 1 : 0;

    EXPECT_GT(changed, 50) << "the picture did not change while playing";
    movie.closeMovie();
}

// A movie asked for while the player is still being made waits for it, open
// and black, without holding the message thread, and the latest one asked
// for is the one that plays. libmpv reads the process's locale when it
// creates a player, and the toolkit's key handling sets the whole locale to
// the user's and back around each key press on the message thread: the
// player is created and started there, never beside a key press on another
// thread. A
// player that cannot be made makes every movie fail, told once for each.
TEST_F(MovieComponentTest, AMovieAskedForWhileThePlayerIsMadeOpensOnceItIsReady)
{
    // The suite's own player is made first, so that only the players made
    // here go through the stand-in.
    ASSERT_TRUE(openFile(goodMovie())) << movie.getErrorText();
    movie.closeMovie();

    const auto red = colourMovie("red");
    const auto blue = colourMovie("blue");

    struct Case
    {
        const char* name;
        int refusals; // of the stand-in
        bool plays;
    };

    const Case cases[] = {{"made", 0, true}, {"refused", 1, false}};

    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        MpvCreateStandIn making;
        making.refuseNext(test.refusals);

        MovieComponent player;
        const MovieWindow window(player, 320, 240);
        int errors = 0, painted = 0;
        player.onError = [&errors] { ++errors; };
        player.onFramePainted = [&painted](const MovieComponent::FrameTiming&) { ++painted; };

        // The message loop has not run: the player is not made yet.
        ASSERT_TRUE(player.loadMovie(red.createInputStream().release(), false));
        player.setPosition(1.0);
        ASSERT_TRUE(player.loadMovie(blue.createInputStream().release(), false));
        player.play();
        EXPECT_EQ(making.getReturnedCalls(), 0);
        EXPECT_TRUE(player.isMovieOpen());
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(player.getPosition(), 0.0) << "the replaced movie's seek was kept";

        if (test.plays)
        {
            ASSERT_TRUE(waitUntil([&] { return painted > 0 && player.getPosition() > 0.3; }))
                << "the movie never played: " << player.getErrorText();
            const auto centre = player.createComponentSnapshot(player.getLocalBounds()).getPixelAt(160, 120);
            EXPECT_GT(centre.getBlue(), 150) << "not the latest movie asked for";
            EXPECT_LT(centre.getRed(), 100) << "not the latest movie asked for";
            EXPECT_EQ(errors, 0) << player.getErrorText();
            EXPECT_FALSE(player.hasPlayerFailed());
        }
        else
        {
            ASSERT_TRUE(waitUntil([&] { return player.hasError(); }));
            EXPECT_TRUE(player.hasPlayerFailed());
            EXPECT_EQ(errors, 1);
            EXPECT_FALSE(player.isMovieOpen());

            // Every later movie fails at once; the making is not tried again.
            EXPECT_FALSE(player.loadMovie(blue.createInputStream().release(), false));
            EXPECT_EQ(errors, 2);
            EXPECT_FALSE(player.isMovieOpen());
        }

        EXPECT_EQ(making.getReturnedCalls(), 1);
        EXPECT_EQ(making.getLocaleReadingCallsElsewhere(), 0)
            << "libmpv read the locale beside the key handling";
    }
}

// Loading, playing, seeking, resizing and replacing movies never has the
// message thread wait for libmpv's own threads (a first frame alone takes
// libmpv tens of milliseconds to draw, more on a busy machine): frames are
// drawn on a thread of the component's own, which calls nothing of libmpv
// that could wait for a thread calling libmpv otherwise.
TEST_F(MovieComponentTest, MessageThreadNeverWaitsForThePlayer)
{
    const MovieWindow window(movie, 320, 240);
    countPaintedFrames();
    const MpvCallWatch watch;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const auto paintedBefore = framesPainted;
        ASSERT_TRUE(loadFile(goodMovie()));
        movie.setLooping(false);
        movie.play();
        ASSERT_TRUE(waitUntil([&] { return framesPainted > paintedBefore + 3; })) << "no frames were painted";

        movie.setBounds(0, 0, 240 + 80 * round, 180);
        movie.setPosition(1.0);
        movie.stop();
        pumpFor(200);
    }

    movie.closeMovie();
    pumpFor(100);

    EXPECT_EQ(watch.waitingCallsOnMessageThread().joinIntoString(", ").toStdString(), "");
    EXPECT_EQ(watch.clientCallsElsewhere().joinIntoString(", ").toStdString(), "");
    EXPECT_GT(watch.renderCallsElsewhere(), 0) << "frames were drawn on the message thread";
}
} // namespace
