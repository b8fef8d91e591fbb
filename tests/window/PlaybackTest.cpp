// The movie panel: showing, loading and playing a chapter, its controls, the
// time label, stepping between chapters, the natural size and the keys.
#include "window/PlaybackFixture.h"

#include "engine/CatalogRetrieval.h"
#include "frame/ApplicationConstants.h"
#include "support/MessageLoop.h"
#include "support/MpvCreateStandIn.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
const juce::String controls("bottomPanel/movieControlsPanel/");

using PlaybackTest = PlaybackFixture;
} // namespace

TEST(MovieTimeTest, WholeSecondsAsMinutesAndSeconds)
{
    const std::vector<std::pair<double, const char*>> cases{
        {0.0, "00:00"}, {0.99, "00:00"}, {59.99, "00:59"}, {754.9, "12:34"}, {3725.0, "62:05"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MainWindow::formatMovieTime(seconds), text) << seconds;
}

TEST_F(PlaybackTest, ShowPlayPauseAndHide)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 1);
    putMovieInPlace(id);
    ASSERT_TRUE(engine->setYetToBeSeen(id, true, false) || engine->isYetToBeSeen(0, 0, 0));

    show(id, false);
    EXPECT_EQ(window->getMovieChapterId(), id);
    EXPECT_TRUE(find("moviePanel")->isVisible());
    EXPECT_TRUE(find("bottomPanel/movieControlsPanel")->isVisible());
    EXPECT_FALSE(find("bottomPanel/extrasControlsPanel")->isVisible());
    EXPECT_TRUE(movie().isMovieOpen());
    EXPECT_FALSE(movie().isPlaying());
    EXPECT_TRUE(titleOf().startsWith(engine->getCourseTitle(0) + ", 1.1 - ")) << titleOf();
    EXPECT_TRUE(titleOf().endsWith(engine->getChapterTitle(id))) << titleOf();

    // The label shows the duration within a refresh; shown paused, the chapter keeps its flag.
    ASSERT_TRUE(waitUntilOpened());
    const auto duration = MainWindow::formatMovieTime(movie().getMovieDuration());
    EXPECT_TRUE(
        waitFor([&] { return find<juce::Label>(controls + "timeLabel")->getText() == "00:00 / " + duration; },
                movieTimeoutMs));
    EXPECT_TRUE(engine->isYetToBeSeen(0, 0, 0));

    // Play: the position advances, the chapter counts as seen, the button shows pause.
    click(controls + "playPauseButton");
    EXPECT_TRUE(movie().isPlaying());
    EXPECT_FALSE(engine->isYetToBeSeen(0, 0, 0));
    EXPECT_TRUE(waitFor([&] { return movie().getPosition() > 1.0; }, movieTimeoutMs));
    EXPECT_TRUE(waitFor([&] { return find<juce::Slider>(controls + "positionSlider")->getValue() > 0.0; },
                        movieTimeoutMs));

    // Pause keeps the position.
    click(controls + "playPauseButton");
    EXPECT_FALSE(movie().isPlaying());
    const double paused = movie().getPosition();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(600);
    EXPECT_NEAR(movie().getPosition(), paused, 0.05);

    // Showing the same chapter again, paused, puts it back to its start.
    show(id, false);
    EXPECT_TRUE(waitFor([&] { return movie().getPosition() < 0.05; }, movieTimeoutMs));

    window->_hideAndStopMovie();
    EXPECT_TRUE(window->getMovieChapterId().isEmpty());
    EXPECT_FALSE(movie().isMovieOpen());
    EXPECT_FALSE(find("moviePanel")->isVisible());
    EXPECT_FALSE(find("bottomPanel/movieControlsPanel")->isVisible());
    EXPECT_EQ(titleOf(), ApplicationConstants::s_programName + " " + ApplicationConstants::s_programVersion);
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(PlaybackTest, TenSecondStepsStopAtBothEnds)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 2);
    putMovieInPlace(id);
    show(id, false);
    ASSERT_TRUE(waitUntilOpened());
    const double d = movie().getMovieDuration();
    ASSERT_GT(d, 10.5);

    struct Case
    {
        double from;
        const char* button;
        double to;
    };
    for (const auto& c : {Case{4.0, "backButton", 0.0}, Case{d - 0.5, "backButton", d - 10.5},
                          Case{1.0, "forwardButton", 11.0}, Case{d - 6.0, "forwardButton", d}})
    {
        seek(c.from);
        click(controls + c.button);
        EXPECT_TRUE(waitFor([&] { return std::abs(movie().getPosition() - c.to) < 0.1; }, movieTimeoutMs))
            << c.button << " from " << c.from << ": " << movie().getPosition() << " instead of " << c.to;
    }
}

TEST_F(PlaybackTest, PositionBarDragSeeksMutedAndResumes)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("bread", 1, 1);
    putMovieInPlace(id);
    show(id, true);
    ASSERT_TRUE(movie().isPlaying());
    ASSERT_TRUE(waitUntilOpened());
    auto& slider = *find<juce::Slider>(controls + "positionSlider");
    const double d = movie().getMovieDuration();

    // While the thumb is held the movie is halted and silent and follows it
    // at each refresh (run at once here: the button is held only briefly).
    mouse(slider, thumbPoint(slider.getValue()), false);
    mouse(slider, thumbPoint(slider.getValue()), true);
    mouse(slider, thumbPoint(0.5), true);
    EXPECT_TRUE(window->positionSliderDragging);
    EXPECT_FALSE(movie().isPlaying());
    window->timerCallback(MainWindow::movieControlsTimerId);
    EXPECT_EQ(movie().getMovieVolume(), 0.0f);
    EXPECT_NEAR(movie().getPosition(), slider.getValue() * d, 0.1);

    // Released, it plays on from there with the sound back.
    mouse(slider, thumbPoint(0.5), false);
    EXPECT_FALSE(window->positionSliderDragging);
    EXPECT_TRUE(movie().isPlaying());
    EXPECT_NEAR(movie().getPosition(), 0.5 * d, 0.5);
    EXPECT_TRUE(waitFor([&] { return movie().getMovieVolume() == 1.0f; }, movieTimeoutMs));

    // A click on the track of a paused movie seeks and leaves it paused.
    click(controls + "playPauseButton");
    ASSERT_FALSE(movie().isPlaying());
    click(slider, thumbPoint(0.25));
    EXPECT_FALSE(movie().isPlaying());
    EXPECT_TRUE(waitFor([&] { return std::abs(movie().getPosition() - 0.25 * d) < 0.5; }, movieTimeoutMs))
        << movie().getPosition();
}

TEST_F(PlaybackTest, VolumeButtonsAndSliderSurviveAChangeOfChapter)
{
    ASSERT_TRUE(openWindowWithCatalog());
    putMovieInPlace(movieId("astro", 1, 1));
    putMovieInPlace(movieId("astro", 1, 2));
    show(movieId("astro", 1, 1), true);
    auto& volumeSlider = *find<juce::Slider>(controls + "volumeSlider");

    click(controls + "minVolumeButton");
    EXPECT_EQ(window->volume, 0.0f);
    EXPECT_EQ(volumeSlider.getValue(), 0.0);
    EXPECT_EQ(movie().getMovieVolume(), 0.0f);

    volumeSlider.setValue(0.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(window->volume, 0.4f);
    EXPECT_FLOAT_EQ(movie().getMovieVolume(), 0.4f);

    show(movieId("astro", 1, 2), true);
    EXPECT_FLOAT_EQ(movie().getMovieVolume(), 0.4f);
    EXPECT_NEAR(volumeSlider.getValue(), 0.4, 1e-6);

    click(controls + "maxVolumeButton");
    EXPECT_EQ(window->volume, 1.0f);
    EXPECT_EQ(volumeSlider.getValue(), 1.0);
    EXPECT_EQ(movie().getMovieVolume(), 1.0f);
}

TEST_F(PlaybackTest, WithoutAnOpenMovieTheControlsShowZeroAndNothingDivides)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("photo", 1, 1);
    show(id, false);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_FALSE(movie().isMovieOpen());

    auto& slider = *find<juce::Slider>(controls + "positionSlider");
    EXPECT_TRUE(
        waitFor([&] { return find<juce::Label>(controls + "timeLabel")->getText() == "00:00 / 00:00"; }));
    EXPECT_EQ(slider.getValue(), 0.0);

    // The seek buttons, the natural size and a drag do nothing without a movie
    // (the end of the drag tries to load the chapter again and says so).
    const auto size = window->getBounds();
    for (auto* name : {"backButton", "forwardButton", "originalSizeButton"})
        click(controls + name);
    EXPECT_EQ(window->getBounds(), size);
    drag(slider, thumbPoint(0.0), {slider.getWidth() / 2, 0});
    EXPECT_EQ(dialogs.asked.size(), 2u);
    EXPECT_FALSE(std::isnan(movie().getPosition()));
    EXPECT_EQ(movie().getPosition(), 0.0);
}

TEST_F(PlaybackTest, LoadFailuresNameTheChapterAndShowABox)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto missing = movieId("astro", 2, 1);
    const auto damaged = movieId("astro", 2, 2);
    const auto cutShort = movieId("bread", 2, 1);

    // A file that is not a movie at all, and one cut in half.
    const auto garbage = sandbox.getChildFile("garbage.bin");
    garbage.replaceWithText(juce::String::repeatedString("not a movie ", 5000));
    putMovieInPlace(damaged, garbage);
    const auto half = sandbox.getChildFile("half.bin");
    {
        juce::MemoryBlock data;
        juce::File(content["movies"][juce::Identifier(cutShort)]["file"].toString()).loadFileAsData(data);
        half.replaceWithData(data.getData(), data.getSize() / 2);
    }
    putMovieInPlace(cutShort, half);

    struct Case
    {
        juce::String movieId;
        const char* text;
    };
    for (const auto& c : {Case{missing, "The video file is missing"},
                          Case{damaged, "The video file is either missing or invalid"},
                          Case{cutShort, "The video file is either missing or invalid"}})
    {
        dialogs.asked.clear();
        show(c.movieId, true);

        EXPECT_TRUE(waitFor([&] { return !dialogs.asked.empty(); }, 20000)) << c.movieId;
        if (dialogs.asked.empty())
            continue;
        EXPECT_EQ(dialogs.asked[0].icon, ModalDialogs::Icon::warning);
        EXPECT_EQ(dialogs.asked[0].title, "Error");
        EXPECT_EQ(dialogs.asked[0].text, c.text) << c.movieId;
        EXPECT_EQ(dialogs.asked[0].associated, window.get());
        EXPECT_TRUE(titleOf().endsWith(engine->getChapterTitle(c.movieId))) << titleOf();
        EXPECT_EQ(window->getMovieChapterId(), c.movieId);
        EXPECT_TRUE(find("moviePanel")->isVisible());
        EXPECT_EQ(dialogs.asked.size(), 1u);
    }

    // A double click on the damaged chapter's row shows it, then plays it: it
    // is loaded twice before the first box opens, and the user sees one box.
    // Pressing play again later tells again.
    dialogs.asked.clear();
    show(damaged, false);
    show(damaged, true);
    EXPECT_TRUE(waitFor([&] { return !dialogs.asked.empty(); }, 20000));
    MessageLoop::runFor(500); // time for a second box to open
    EXPECT_EQ(dialogs.asked.size(), 1u) << "one damaged movie, several boxes";
    show(damaged, true);
    EXPECT_TRUE(waitFor([&] { return dialogs.asked.size() == 2; }, 20000)) << "the second try says nothing";

    // The window works on: a sound chapter plays.
    const auto sound = movieId("astro", 1, 1);
    putMovieInPlace(sound);
    show(sound, true);
    EXPECT_TRUE(waitFor([&] { return movie().getPosition() > 0.5; }, movieTimeoutMs));
}

// A player that cannot be made is told as such, not as a damaged file.
TEST_F(PlaybackTest, APlayerThatCannotBeStartedIsToldAsSuch)
{
    MpvCreateStandIn making;
    making.refuseNext(1);
    ASSERT_TRUE(openWindowWithCatalog());
    const auto sound = movieId("astro", 1, 1);
    putMovieInPlace(sound);

    show(sound, true);
    ASSERT_TRUE(waitFor([&] { return !dialogs.asked.empty(); }, movieTimeoutMs));
    EXPECT_EQ(dialogs.asked[0].icon, ModalDialogs::Icon::warning);
    EXPECT_EQ(dialogs.asked[0].title, "Error");
    EXPECT_EQ(dialogs.asked[0].text, "The movie player could not be started");
    EXPECT_EQ(making.getReturnedCalls(), 1);
}

TEST_F(PlaybackTest, ACatalogChangeWhileTheOldViewLeavesEndsTheRequest)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto astro = movieId("astro", 1, 1);
    const auto bread = movieId("bread", 1, 1);
    putMovieInPlace(astro);
    putMovieInPlace(bread);

    // A catalog without the chapter arrives while the old view is left.
    std::unique_ptr<const Catalog> marcos;
    CatalogRetrieval::_retrieveCatalog(true, 1, {}, "marco@example.com",
                                       juce::MD5(juce::String("pane").toUTF8()).toHexString(), true, nullptr,
                                       marcos);
    ASSERT_NE(marcos, nullptr);
    int c, l, k;
    ASSERT_FALSE(marcos->findMovieId(astro, c, l, k));
    juce::MessageManager::callAsync([&] { engine->setCatalog(marcos.release(), true); });
    show(astro, true);
    EXPECT_TRUE(window->getMovieChapterId().isEmpty());
    EXPECT_FALSE(movie().isMovieOpen());
    EXPECT_FALSE(find("moviePanel")->isVisible());

    // Another chapter asked for meanwhile is the one that is shown.
    installServerCatalog();
    juce::MessageManager::callAsync([&] { show(bread, false); });
    show(astro, true);
    EXPECT_EQ(window->getMovieChapterId(), bread);
    EXPECT_FALSE(movie().isPlaying());
    EXPECT_TRUE(find("moviePanel")->isVisible());
}

TEST_F(PlaybackTest, NaturalSizeGivesTheMoviePanelTheMoviesSizeWithinTheWindowsMinimum)
{
    preferences.set("startupSidebarVisibility", "0");
    ASSERT_TRUE(openWindowWithCatalog());

    struct Case
    {
        const char* course;
        int width, height;
        bool sidePanel;
    };
    // The window is never smaller than 950 by 500, where every control has its room.
    for (const auto& c :
         {Case{"photo", 1000, 560, false}, Case{"astro", 320, 240, false}, Case{"bread", 700, 200, true}})
    {
        if (window->sidePanelVisible != c.sidePanel)
            click("bottomPanel/toggleLeftPanelButton");
        const auto id = movieId(c.course, 1, 1);
        ASSERT_TRUE(showMovieOfSize(id, c.width, c.height));

        // Once its size is known the picture takes the panel's room at the
        // movie's aspect without anything else happening.
        auto* panel = find("moviePanel");
        EXPECT_TRUE(waitFor(
            [&]
            {
                return movie().getBounds() == MainWindow::computeMovieBounds(
                                                  c.width, c.height, panel->getWidth(), panel->getHeight());
            },
            movieTimeoutMs))
            << movie().getBounds().toString().toStdString();

        const juce::Point<int> around(window->getWidth() - panel->getWidth(),
                                      window->getHeight() - panel->getHeight());
        const juce::Point<int> expected(juce::jmax(950, c.width + around.x),
                                        juce::jmax(500, c.height + around.y));

        click(controls + "originalSizeButton");
        EXPECT_TRUE(waitFor([&]
                            { return juce::Point<int>(window->getWidth(), window->getHeight()) == expected; },
                            movieTimeoutMs))
            << c.width << "x" << c.height << ": " << window->getBounds().toString();
        if (expected == juce::Point<int>(c.width, c.height) + around)
        {
            EXPECT_EQ(movie().getBounds(), juce::Rectangle<int>(0, 0, c.width, c.height));
        }

        // The controls keep their places: the position bar between the buttons and the time.
        const auto slider = boundsOf(controls + "positionSlider");
        EXPECT_GT(slider.getWidth(), 0) << c.width << "x" << c.height;
        EXPECT_GT(boundsOf(controls + "timeLabel").getX(), slider.getRight()) << c.width << "x" << c.height;
    }

    // A chapter with sound and no picture has no size to take: the window stays as it is.
    const auto soundOnly = movieId("photo", 2, 2);
    putMovieInPlace(soundOnly, makeSoundOnlyMovie(2.0));
    show(soundOnly, false);
    ASSERT_TRUE(waitUntilOpened());
    const auto before = window->getBounds();
    click(controls + "originalSizeButton");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(window->getBounds(), before);
}

TEST_F(PlaybackTest, FramesOfAMovingPictureReachTheScreen)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 1);
    putMovieInPlace(id);
    // No movie was shown before: every picture painted from now on is this one's.
    const auto paintedBefore = framesPainted;
    show(id, true);
    ASSERT_TRUE(waitFor([&] { return framesPainted > paintedBefore; })) << "no picture was painted";
    const auto first = movie().createComponentSnapshot(movie().getLocalBounds());

    // A picture painted once the movie has played on for half a second more.
    const auto firstPosition = movie().getPosition();
    ASSERT_TRUE(waitFor([&] { return movie().getPosition() > firstPosition + 0.5; }));
    const auto paintedThen = framesPainted;
    ASSERT_TRUE(waitFor([&] { return framesPainted > paintedThen; })) << "no later picture was painted";
    const auto second = movie().createComponentSnapshot(movie().getLocalBounds());

    int changed = 0;
    for (int y = 0; y < first.getHeight(); y += 2)
        for (int x = 0; x < first.getWidth(); x += 2)
            changed += first.getPixelAt(x, y) != second.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(changed, 50);
    // Not a black panel: the picture is there.
    EXPECT_NE(second.getPixelAt(second.getWidth() / 2, second.getHeight() / 4), juce::Colours::black);
}

TEST_F(PlaybackTest, ThePicturesColoursReachThePanelAsTheyAre)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("photo", 2, 1);
    // One colour over the whole picture: a channel in the wrong place, or the
    // frame's unused fourth byte taken for transparency, shows at once.
    const auto colour = juce::Colour(0xffd02860);
    putMovieInPlace(id, makeMovie(320, 240, 1.0, "color=c=0xd02860"));
    // No movie was shown before: every picture painted from now on is this one's.
    const auto paintedBefore = framesPainted;
    show(id, false);
    ASSERT_TRUE(movie().isMovieOpen());
    ASSERT_TRUE(waitFor([&] { return framesPainted > paintedBefore; })) << "no picture was painted";

    // The picture fills the panel's height with its aspect kept, centred.
    const auto picture =
        movie().getLocalBounds().withSizeKeepingCentre(movie().getHeight() * 4 / 3, movie().getHeight());
    const auto shot = movie().createComponentSnapshot(movie().getLocalBounds());

    for (const auto& at : {picture.getCentre(), picture.getTopLeft() + juce::Point<int>(3, 3),
                           picture.getBottomRight() - juce::Point<int>(4, 4)})
    {
        const auto pixel = shot.getPixelAt(at.x, at.y);
        EXPECT_EQ(pixel.getAlpha(), 255) << at.toString();
        EXPECT_NEAR(pixel.getRed(), colour.getRed(), 10) << at.toString();
        EXPECT_NEAR(pixel.getGreen(), colour.getGreen(), 10) << at.toString();
        EXPECT_NEAR(pixel.getBlue(), colour.getBlue(), 10) << at.toString();
    }
}

TEST_F(PlaybackTest, StepsWalkTheCourseOverChaptersOnTheComputer)
{
    ASSERT_TRUE(openWindowWithCatalog());
    // Astro: lesson 1 with chapters 1 and 2, lesson 2 with 1 and 2; files for 1.1 and 2.1 only.
    putMovieInPlace(movieId("astro", 1, 1));
    putMovieInPlace(movieId("astro", 2, 1));

    struct Case
    {
        const char* from;
        bool forward;
        int lesson, chapter; // -1: none
    };
    auto check = [&](const Case& c)
    {
        window->movieChapterId = c.from;
        int course = -1, lesson = -1, chapter = -1;
        const bool found = window->_findSteppedChapter(c.forward, course, lesson, chapter);
        EXPECT_EQ(found, c.lesson >= 0) << c.from << (c.forward ? " next" : " previous");
        if (found)
        {
            EXPECT_EQ(engine->getCourseId(course), "astro");
            EXPECT_EQ(lesson, c.lesson) << c.from << (c.forward ? " next" : " previous");
            EXPECT_EQ(chapter, c.chapter) << c.from << (c.forward ? " next" : " previous");
        }
    };

    for (const auto& c : {Case{"astro-1-1-en", true, 1, 0}, Case{"astro-2-1-en", true, 0, 0},
                          Case{"astro-1-1-en", false, 1, 0}, Case{"astro-2-1-en", false, 0, 0},
                          Case{"astro-1-2-en", true, 1, 0}, Case{"astro-2-2-en", true, 0, 0}})
        check(c);

    // The only chapter with a file comes back to itself; none with a file: nothing.
    removeMovie(movieId("astro", 2, 1));
    check({"astro-1-1-en", true, 0, 0});
    check({"astro-1-1-en", false, 0, 0});
    removeMovie(movieId("astro", 1, 1));
    check({"astro-1-1-en", true, -1, -1});
    check({"astro-1-1-en", false, -1, -1});
    window->movieChapterId.clear();
    check({"", true, -1, -1});
}

TEST_F(PlaybackTest, PreviousRewindsOnlyPastFiveSeconds)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 2);
    const auto before = movieId("astro", 1, 1);
    putMovieInPlace(before);
    putMovieInPlace(id);
    // A step goes through the chapter's tree row.
    send("cc");
    int course = -1, lesson = -1, chapter = -1;
    ASSERT_TRUE(engine->findMovieId(before, course, lesson, chapter));
    ASSERT_TRUE(waitFor(
        [&] { return window->_findTreeRow(window->firstCourseItemIndex + course, lesson, chapter); }));
    show(id, false);

    seek(5.1);
    click(controls + "prevButton");
    EXPECT_TRUE(waitFor([&] { return movie().getPosition() < 0.05; }, movieTimeoutMs));
    EXPECT_EQ(window->getMovieChapterId(), id);

    // At 5.0 the chapter is not rewound: previous steps to the chapter before.
    seek(5.0);
    click(controls + "prevButton");
    EXPECT_TRUE(waitFor([&] { return window->getMovieChapterId() == before; }, movieTimeoutMs))
        << window->getMovieChapterId() << " at " << movie().getPosition();
}

TEST_F(PlaybackTest, KeysJumpBetweenMarkersAndFocusTheSearch)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 2);
    putMovieInPlace(id);
    for (double time : {2.0, 4.0, 6.0})
        engine->addMarker(id, MovieMarker::normal, "m", time, false);
    show(id, false);

    // The window comes to the front with a key of no meaning here.
    pressKey("x");

    struct Case
    {
        double from;
        const char* keys;
        double to;
    };
    // Positions on frame times (25 per second), where a seek lands exactly.
    for (const auto& c : {Case{1.0, "o", 2.0}, Case{1.92, "o", 4.0}, Case{1.88, "O", 2.0},
                          Case{2.52, "ctrl+o", 4.0}, Case{6.52, "o", 6.52}, Case{4.52, "i", 2.0},
                          Case{5.0, "I", 4.0}, Case{4.96, "alt+i", 2.0}, Case{2.52, "i", 2.52}})
    {
        seek(c.from);
        find("bottomPanel/toggleLeftPanelButton")->grabKeyboardFocus();
        pressKey(c.keys);
        EXPECT_TRUE(waitFor([&] { return std::abs(movie().getPosition() - c.to) < 0.05; }, movieTimeoutMs))
            << c.keys << " from " << c.from << ": " << movie().getPosition() << " instead of " << c.to;
    }
    EXPECT_FALSE(movie().isPlaying());

    // s moves the focus to the search field; another letter is left to the toolkit.
    // The field takes the focus only while it is enabled, as it is once the
    // search index is open (this test's engine has none).
    find("bottomPanel/searchPanel/searchEditor")->setEnabled(true);
    find("bottomPanel/toggleLeftPanelButton")->grabKeyboardFocus();
    pressKey("s");
    EXPECT_TRUE(
        waitFor([&] { return find("bottomPanel/searchPanel/searchEditor")->hasKeyboardFocus(false); }, 2000));
    EXPECT_TRUE(find<juce::TextEditor>("bottomPanel/searchPanel/searchEditor")->isEmpty());
    EXPECT_FALSE(window->keyPressed(juce::KeyPress('x'), nullptr));
    EXPECT_TRUE(window->keyPressed(juce::KeyPress('S', juce::ModifierKeys::shiftModifier, 'S'), nullptr));

    // Without an open movie o and i are consumed and do nothing.
    window->_hideAndStopMovie();
    EXPECT_TRUE(window->keyPressed(juce::KeyPress('o'), nullptr));
    EXPECT_TRUE(window->keyPressed(juce::KeyPress('i'), nullptr));
}
