/*
 * Drives the movie panel of a test window by opening it with the server's catalog, counting
 * painted frames, placing or making chapters' movie files, showing chapters and polling the player
 * until it reports a size, duration or position. Movie files come from the server's content
 * listing or from ffmpeg run in the sandbox. After each copy or delete the catalog is installed
 * again, so that the engine checks the files anew. Every helper reads window, content or the movie
 * component, so openWindowWithCatalog must succeed first.
 */
#include "window/PlaybackFixture.h"

PlaybackFixture::~PlaybackFixture()
{
    // The window closes after this part of the fixture has gone, and paints
    // on its way out: the count ends here.
    if (window != nullptr)
        movie().onFramePainted = nullptr;
}

bool PlaybackFixture::openWindowWithCatalog()
{
    if (!openWindow())
        return false;

    // The lambda captures this, which is why the destructor clears it; it counts every painted
    // frame across all chapters shown.
    movie().onFramePainted = [this](const MovieComponent::FrameTiming&) { ++framesPainted; };

    // Holds the server's movie listing, which putMovieInPlace reads when it is given no source
    // file.
    content = site.server.get("_control/content");
    EXPECT_TRUE(content.isObject());
    return installServerCatalog() > 0;
}

juce::String PlaybackFixture::movieId(const juce::String& course, int lesson, int chapter)
{
    return course + "-" + juce::String(lesson) + "-" + juce::String(chapter) + "-en";
}

void PlaybackFixture::refreshMovieFiles()
{
    installServerCatalog();
}

void PlaybackFixture::putMovieInPlace(const juce::String& id, const juce::File& source)
{
    // An empty source means the server's own file for the id, looked up under content's "movies".
    const juce::File from = source != juce::File()
                                ? source
                                : juce::File(content["movies"][juce::Identifier(id)]["file"].toString());
    const auto to = engine->getMovieFile(id);
    // An ASSERT inside a helper returns only from the helper, and the calling test goes on with
    // the failure recorded.
    ASSERT_TRUE(from.existsAsFile()) << id;
    ASSERT_NE(to, juce::File()) << id;
    ASSERT_TRUE(to.getParentDirectory().createDirectory());
    ASSERT_TRUE(from.copyFileTo(to));
    // Without this reinstall the engine would not see the new file, and the check below would
    // fail.
    refreshMovieFiles();
    ASSERT_TRUE(engine->isMovieFileAvailable(id));
}

void PlaybackFixture::removeMovie(const juce::String& id)
{
    engine->getMovieFile(id).deleteFile();
    refreshMovieFiles();
}

void PlaybackFixture::show(const juce::String& id, bool play)
{
    int course = -1, lesson = -1, chapter = -1;
    // An id absent from the installed catalog stops here, before any index is changed.
    ASSERT_TRUE(engine->findMovieId(id, course, lesson, chapter)) << id;
    window->currentCourseIndex = course;
    window->currentLessonIndex = lesson;
    window->currentChapterIndex = chapter;
    window->_showMovie(id, play);
}

bool PlaybackFixture::showMovieOfSize(const juce::String& id, int width, int height)
{
    putMovieInPlace(id, makeMovie(width, height, 1.0));
    show(id, false);

    int w = 0, h = 0;
    // w and h keep their last polled values for the message, for example "640x480: 0x0" when no
    // size was ever reported.
    const bool known = waitFor(
        [&]
        {
            movie().getMovieNormalSize(w, h);
            return w == width && h == height;
        },
        movieTimeoutMs);
    EXPECT_TRUE(known) << width << "x" << height << ": " << w << "x" << h;
    return known;
}

bool PlaybackFixture::waitUntilOpened()
{
    // A positive duration is the sign that the player has opened the file.
    return waitFor([&] { return movie().getMovieDuration() > 0.0; }, movieTimeoutMs);
}

void PlaybackFixture::seek(double seconds)
{
    movie().setPosition(seconds);
    // A tolerance of 0.05 s is a little over one frame at 25 frames per second (0.04 s).
    EXPECT_TRUE(waitFor([&] { return std::abs(movie().getPosition() - seconds) < 0.05; }, movieTimeoutMs))
        << "position " << movie().getPosition() << " instead of " << seconds;
}

namespace
{
// An MP4 made by ffmpeg from its lavfi source and codec arguments.
juce::File runFfmpeg(const juce::File& sandbox, const juce::String& source, const juce::StringArray& codec)
{
    const auto file = sandbox.getNonexistentChildFile("made", ".mp4", false);
    juce::StringArray command{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source};
    command.addArray(codec);
    command.add(file.getFullPathName());
    juce::ChildProcess ffmpeg;
    // On failure the path is still returned, though the file may not exist; putMovieInPlace's
    // existence check then stops.
    if (!ffmpeg.start(command) || !ffmpeg.waitForProcessToFinish(60000) || ffmpeg.getExitCode() != 0)
        ADD_FAILURE() << "ffmpeg failed: " << ffmpeg.readAllProcessOutput();
    return file;
}
} // namespace

juce::File PlaybackFixture::makeMovie(int width, int height, double seconds, const juce::String& source)
{
    // Options are joined with ":" when the source already has some, so "color=c=red" becomes
    // "color=c=red:s=320x240:r=25:d=…", while "testsrc2" takes "=".
    return runFfmpeg(sandbox,
                     source + (source.contains("=") ? ":" : "=") + "s=" + juce::String(width) + "x" +
                         juce::String(height) + ":r=25:d=" + juce::String(seconds),
                     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

juce::File PlaybackFixture::makeSoundOnlyMovie(double seconds)
{
    return runFfmpeg(sandbox, "sine=frequency=440:duration=" + juce::String(seconds), {"-c:a", "aac"});
}

void PlaybackFixture::mouse(juce::Component& component, juce::Point<int> point, bool buttonDown)
{
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    // The point is converted into the peer component's coordinates, and no modifiers means the
    // button is up.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                           peer->getComponent().getLocalPoint(&component, point).toFloat(),
                           buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    // Runs the loop briefly so that whatever the event triggered is dispatched before the caller
    // checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

juce::Point<int> PlaybackFixture::thumbPoint(double value) const
{
    auto* slider = find<juce::Slider>("bottomPanel/movieControlsPanel/positionSlider");
    return {juce::roundToInt(slider->getPositionOfValue(value)), slider->getHeight() / 2};
}
