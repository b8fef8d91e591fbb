// The movie component on libmpv: playback, seeking, damaged files and the
// picture on screen. Test movies are made with ffmpeg into a temporary folder.
#include "platform/MovieComponent.h"
#include "support/MessageLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

#include <X11/Xlib.h>

namespace
{
constexpr double movieSeconds = 4.0;

// The program, a JUCE application, has the toolkit ignore X errors; a test
// program has Xlib's default handler, which ends the process on a harmless
// one (asking a bare X server without a window manager for a window's state).
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Runs the message loop until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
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

juce::File cutCopy(const juce::File& source, const juce::String& name, double fraction)
{
    juce::MemoryBlock data;
    source.loadFileAsData(data);
    const auto target = source.getSiblingFile(name);
    target.replaceWithData(data.getData(), (size_t)(data.getSize() * fraction));
    return target;
}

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

    bool loadFile(const juce::File& file)
    {
        return movie.loadMovie(file.createInputStream().release(), false);
    }

    // Waits until mpv has settled on the position asked for.
    void expectPositionSettlesAt(double seconds)
    {
        EXPECT_NEAR(movie.getPosition(), seconds, 0.05);
        pumpFor(300);
        EXPECT_NEAR(movie.getPosition(), seconds, 0.1);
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
    ASSERT_TRUE(loadFile(goodMovie()));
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
        expectPositionSettlesAt(seek.expected);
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
    ASSERT_TRUE(loadFile(goodMovie()));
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
    ASSERT_TRUE(loadFile(goodMovie()));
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

        EXPECT_FALSE(movie.loadMovie(testCase.stream(), false));
        EXPECT_TRUE(movie.hasError());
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

TEST_F(MovieComponentTest, MovieCutShortIsReportedWhenItsDataRunsOut)
{
    // Its index comes first, so it opens, and plays until its data runs out.
    const auto cutShort = cutCopy(goodMovie(), "cut-short.bin", 0.5);
    ASSERT_TRUE(loadFile(cutShort));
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
    ASSERT_TRUE(loadFile(copy));
    movie.play();
    ASSERT_TRUE(waitUntil([this] { return movie.getPosition() > 0.3; }));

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

// The picture really reaches the screen: two moments of the moving pattern
// differ, the picture keeps its aspect inside wider bounds, and the bars
// beside it are black.
TEST_F(MovieComponentTest, FramesArriveInAWindow)
{
    juce::Component window;
    window.setOpaque(true);
    window.setBounds(50, 50, 480, 240);
    window.addAndMakeVisible(movie);
    movie.setBounds(window.getLocalBounds());
    window.addToDesktop(0);
    window.setVisible(true);

    int painted = 0;
    movie.onFramePainted = [&painted](const MovieComponent::FrameTiming&) { ++painted; };

    ASSERT_TRUE(loadFile(goodMovie()));
    ASSERT_TRUE(waitUntil([&painted] { return painted > 0; })) << "no frame was painted";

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
    const auto paintedBefore = painted;
    ASSERT_TRUE(waitUntil([&] { return movie.getPosition() > 1.0 && painted > paintedBefore + 5; }));
    const auto later = movie.createComponentSnapshot(movie.getLocalBounds());

    int changed = 0;
    for (int y = 0; y < 240; y += 4)
        for (int x = expectedArea.getX(); x < expectedArea.getRight(); x += 4)
            changed += picture.getPixelAt(x, y) != later.getPixelAt(x, y) ? 1 : 0;

    EXPECT_GT(changed, 50) << "the picture did not change while playing";
    movie.closeMovie();
    window.removeFromDesktop();
}
} // namespace
