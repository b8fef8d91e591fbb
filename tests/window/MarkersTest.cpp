// The markers and the search hits along the position bar: where the
// triangles go, what clicks, drags and double clicks on them do, and the
// add-marker and rename boxes.
#include "window/PlaybackFixture.h"

#include "frame/CustomLookAndFeel2.h"
#include "ui/MarkerComponent.h"

#include <cmath>

namespace
{
const juce::String controls("bottomPanel/movieControlsPanel/");

class MarkersTest : public PlaybackFixture
{
protected:
    // Shows the chapter, paused, with its movie in place.
    void showChapter(const juce::String& id)
    {
        putMovieInPlace(id);
        show(id, false);
        ASSERT_TRUE(movie().isMovieOpen());
        ASSERT_TRUE(waitUntilOpened());
    }

    // Lets the engine's "mc"/"mm"/"sc" reach the window.
    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

    // The expected left edge of the triangle for the time.
    int expectedX(double time) const
    {
        auto* slider = find<juce::Slider>(controls + "positionSlider");
        const int r = slider->getLookAndFeel().getSliderThumbRadius(*slider);
        return slider->getX() + r - 7 +
               MainWindow::computeMarkerOffset(time, movie().getMovieDuration(), slider->getWidth() - 2 * r);
    }

    MarkerComponent& marker(int i) const { return *window->markerComponents[i]; }
};
} // namespace

TEST(MarkerOffsetTest, NearestPixelTiesToEvenAndNoDivisionByZero)
{
    struct Case
    {
        double time, duration;
        int track, offset;
    };
    for (const auto& c :
         {Case{0.0, 100.0, 300, 0}, Case{100.0, 100.0, 300, 300}, Case{10.5, 100.0, 100, 10},
          Case{11.5, 100.0, 100, 12}, Case{10.6, 100.0, 100, 11}, Case{150.0, 100.0, 100, 150},
          Case{5.0, 0.0, 100, 0}, Case{5.0, -1.0, 100, 0},
          // Times no movie has stay a track's width beyond the bar.
          Case{std::nan(""), 100.0, 100, 0}, Case{HUGE_VAL, 100.0, 100, 200},
          Case{-HUGE_VAL, 100.0, 100, -100}, Case{1e300, 100.0, 100, 200}, Case{-1e300, 100.0, 100, -100},
          Case{5.0, 1e-300, 100, 200}, Case{5.0, std::nan(""), 100, 0}, Case{5.0, HUGE_VAL, 100, 0}})
        EXPECT_EQ(MainWindow::computeMarkerOffset(c.time, c.duration, c.track), c.offset)
            << c.time << " of " << c.duration << " on " << c.track;
}

TEST_F(MarkersTest, AddedMarkersKeepTheirOrderAndSitBelowTheBar)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 2);
    showChapter(id);

    // Added at 6, 2 and 4 seconds with the button; the box proposes the next number.
    for (double time : {6.0, 2.0, 4.0})
    {
        seek(time);
        dialogs.answerText("At " + juce::String(time));
        click(controls + "addMarkerButton");
        settle();
    }
    ASSERT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(dialogs.asked[0].title, "New marker");
    EXPECT_EQ(dialogs.asked[0].text, "Enter a label for the new marker");
    EXPECT_EQ(dialogs.asked[0].initialText, "Marker 1");
    EXPECT_EQ(dialogs.asked[2].initialText, "Marker 3");

    ASSERT_EQ(window->markerComponents.size(), 3);
    auto* slider = find<juce::Slider>(controls + "positionSlider");
    const double times[] = {6.0, 2.0, 4.0};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(engine->getMarkerTime(id, i), times[i], 0.05);
        EXPECT_EQ(marker(i).getName(), "markerComponent;" + juce::String(i));
        EXPECT_EQ(marker(i).getParentComponent(), find("bottomPanel/movieControlsPanel"));
        EXPECT_EQ(marker(i).getBounds(),
                  juce::Rectangle<int>(expectedX(engine->getMarkerTime(id, i)), slider->getBottom(), 14, 12));
        EXPECT_TRUE(marker(i).isPointingUp());
        EXPECT_EQ(marker(i).getTooltip(), "At " + juce::String(times[i]));
        EXPECT_EQ(marker(i).findColour(MarkerComponent::fillColourId),
                  CustomLookAndFeel2::s_normalMarkersColour);
    }

    // Removing the first: the components take over the later markers, the last goes.
    engine->removeMarker(id, 0, true);
    settle();
    ASSERT_EQ(window->markerComponents.size(), 2);
    EXPECT_EQ(marker(0).getTooltip(), "At 2");
    EXPECT_EQ(marker(1).getTooltip(), "At 4");
    EXPECT_EQ(window->_getComponent(controls + "markerComponent;2"), nullptr);

    // The default label counts the markers; Cancel adds nothing.
    dialogs.answer(0);
    click(controls + "addMarkerButton");
    settle();
    EXPECT_EQ(dialogs.asked.back().initialText, "Marker 3");
    EXPECT_EQ(engine->getNumMarkers(id), 2);

    // Leaving the movie removes every triangle at the next layout.
    window->_hideAndStopMovie();
    window->resized();
    EXPECT_TRUE(window->markerComponents.isEmpty());
    EXPECT_EQ(window->_getComponent(controls + "markerComponent;0"), nullptr);
}

TEST_F(MarkersTest, TheMarkerKeysAddOneMarkerWhicheverKeysTypeThePlus)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 2);
    showChapter(id);

    // The display's keyboard layout, as the user's desktop sets it.
    auto useLayout = [](const char* layout)
    {
        juce::ChildProcess setxkbmap;
        ASSERT_TRUE(setxkbmap.start(juce::StringArray{"setxkbmap", layout}, 0));
        setxkbmap.waitForProcessToFinish(5000);
    };

    struct Case
    {
        const char* layout;
        const char* keys;
    };
    // On a US keyboard "+" is Shift and "=", and the keypad has one of its own;
    // on an Italian one "+" has a key without Shift.
    for (const auto& c :
         {Case{"us", "m"}, Case{"us", "shift+equal"}, Case{"us", "KP_Add"}, Case{"it", "plus"}})
    {
        useLayout(c.layout);
        const int before = engine->getNumMarkers(id);
        dialogs.answerText(c.keys);
        find("bottomPanel/toggleLeftPanelButton")->grabKeyboardFocus();
        pressKey(c.keys);
        EXPECT_TRUE(waitFor([&] { return engine->getNumMarkers(id) > before; }, movieTimeoutMs))
            << c.keys << " on " << c.layout;
        settle();
        EXPECT_EQ(engine->getNumMarkers(id), before + 1) << c.keys << " on " << c.layout;
        EXPECT_EQ(engine->getMarkerText(id, engine->getNumMarkers(id) - 1), c.keys);
    }
    useLayout("us");
    EXPECT_FALSE(dialogs.hasUnusedAnswers());

    // Without the movie controls the key is left to the toolkit.
    window->_hideAndStopMovie();
    EXPECT_FALSE(window->keyPressed(juce::KeyPress('+', juce::ModifierKeys::shiftModifier, '+'), nullptr));
}

TEST_F(MarkersTest, ClickPlaysFromAMarkerDoubleClickRenamesDragOffRemoves)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("bread", 1, 2);
    showChapter(id);
    engine->addMarker(id, MovieMarker::normal, "Start", 1.0, true);
    engine->addMarker(id, MovieMarker::normal, "Later", 5.0, true);
    settle();
    ASSERT_EQ(window->markerComponents.size(), 2);
    engine->setYetToBeSeen(id, true, false);

    // A click plays from the marker without touching the not-yet-seen flag.
    const bool unseen = engine->isYetToBeSeen(1, 0, 1);
    click(marker(1), {7, 8});
    EXPECT_TRUE(movie().isPlaying());
    EXPECT_GE(movie().getPosition(), 4.9);
    EXPECT_EQ(engine->isYetToBeSeen(1, 0, 1), unseen);
    click(controls + "playPauseButton");

    // A double click plays from it and asks for a new label, prefilled.
    dialogs.answerText("Renamed");
    doubleClick(marker(0), {7, 8});
    settle();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "Rename marker");
    EXPECT_EQ(dialogs.asked[0].text, "Enter a new label for the marker");
    EXPECT_EQ(dialogs.asked[0].initialText, "Start");
    EXPECT_EQ(engine->getMarkerText(id, 0), "Renamed");
    EXPECT_EQ(marker(0).getTooltip(), "Renamed");
    EXPECT_TRUE(movie().isPlaying());
    click(controls + "playPauseButton");

    // A drag released inside counts as a click; released outside it removes the marker.
    seek(8.0);
    drag(marker(1), {7, 8}, {2, 0});
    EXPECT_NEAR(movie().getPosition(), 5.0, 0.3);
    click(controls + "playPauseButton");
    drag(marker(1), {7, 8}, {0, 40});
    settle();
    EXPECT_EQ(engine->getNumMarkers(id), 1);
    EXPECT_EQ(engine->getMarkerText(id, 0), "Renamed");
    EXPECT_EQ(window->markerComponents.size(), 1);
}

TEST_F(MarkersTest, RenameActsOnlyOnTheMarkerItAskedAbout)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 1);
    showChapter(id);
    engine->addMarker(id, MovieMarker::normal, "First", 1.0, true);
    engine->addMarker(id, MovieMarker::normal, "Second", 2.0, true);
    settle();

    // The first marker goes while the box is open: the second, now at its index, keeps its label.
    dialogs.whileOpen = [&](const ScriptedDialogs::Box&)
    {
        engine->removeMarker(id, 0, true);
        settle();
    };
    dialogs.answerText("New label");
    window->markerRenameTriggered(&marker(0));
    dialogs.whileOpen = nullptr;
    EXPECT_EQ(engine->getNumMarkers(id), 1);
    EXPECT_EQ(engine->getMarkerText(id, 0), "Second");

    // Undisturbed, the rename goes through; a search hit is never renamed.
    dialogs.answerText("New label");
    window->markerRenameTriggered(&marker(0));
    EXPECT_EQ(engine->getMarkerText(id, 0), "New label");
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

TEST_F(MarkersTest, RenameAndRemovalOutlastTheCatalogReloadingTheInfoFiles)
{
    // A time with more digits than the info file keeps: reread, it is a
    // slightly different number, yet still the same marker.
    const double time = 1.23456789012345;
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 1);
    showChapter(id);
    engine->addMarker(id, MovieMarker::normal, "First", time, true);
    settle();

    // The catalog refresh arrives while the rename box is open.
    dialogs.whileOpen = [&](const ScriptedDialogs::Box&) { installServerCatalog(); };
    dialogs.answerText("Planets soon");
    window->markerRenameTriggered(&marker(0));
    dialogs.whileOpen = nullptr;
    ASSERT_NE(engine->getMarkerTime(id, 0), time);
    EXPECT_EQ(engine->getMarkerText(id, 0), "Planets soon");

    // A marker dragged off the bar goes even when a refresh comes before the removal.
    engine->addMarker(id, MovieMarker::normal, "Second", time + 1.0, true);
    settle();
    window->markerDeleteTriggered(&marker(1));
    installServerCatalog();
    settle();
    ASSERT_EQ(engine->getNumMarkers(id), 1);
    EXPECT_EQ(engine->getMarkerText(id, 0), "Planets soon");
}

// A movie opens a moment after its chapter is shown: its markers stand by
// the catalog's duration until then, and by the movie's own once it is known.
TEST_F(MarkersTest, MarkersFollowTheMoviesOwnDurationOnceItHasOpened)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 2);
    putMovieInPlace(id, makeMovie(320, 240, 3.0));
    ASSERT_GT(engine->getChapterDuration(id), 6) << "the made movie must be shorter than the catalog says";
    engine->addMarker(id, MovieMarker::normal, "Near the end", 2.5, true);
    settle();

    show(id, false);
    ASSERT_EQ(window->markerComponents.size(), 1);
    auto* slider = find<juce::Slider>(controls + "positionSlider");
    const int r = slider->getLookAndFeel().getSliderThumbRadius(*slider);
    EXPECT_EQ(marker(0).getX(), slider->getX() + r - 7 +
                                    MainWindow::computeMarkerOffset(2.5, engine->getChapterDuration(id),
                                                                    slider->getWidth() - 2 * r));

    ASSERT_TRUE(waitUntilOpened());
    EXPECT_TRUE(waitFor([&] { return marker(0).getX() == expectedX(2.5); }, movieTimeoutMs))
        << marker(0).getX() << " instead of " << expectedX(2.5);
}

TEST_F(MarkersTest, SearchHitsSitAboveTheBarAndOnlyAnswerClicks)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("photo", 1, 1);
    showChapter(id);
    engine->addMarker(id, MovieMarker::normal, "Aperture basics", 3.0, true);
    settle();

    // Marker texts are searched too: the search finds the marker's time.
    engine->performSearch({"aperture"}, true);
    settle();
    ASSERT_EQ(engine->getNumSearchOccurrences(id), 1);
    ASSERT_EQ(window->searchOccurrenceComponents.size(), 1);
    auto& hit = *window->searchOccurrenceComponents[0];
    auto* slider = find<juce::Slider>(controls + "positionSlider");
    EXPECT_EQ(hit.getName(), "searchOccurrenceComponent;0");
    EXPECT_EQ(hit.getBounds(), juce::Rectangle<int>(expectedX(3.0), slider->getY() - 12, 14, 12));
    EXPECT_FALSE(hit.isPointingUp());
    EXPECT_TRUE(hit.getTooltip().isEmpty());
    EXPECT_EQ(hit.findColour(MarkerComponent::fillColourId), CustomLookAndFeel2::s_searchMarkersColour);

    // A drag off and a double click do nothing; a click plays from the hit.
    drag(hit, {7, 4}, {0, -40});
    settle();
    EXPECT_EQ(engine->getNumMarkers(id), 1);
    EXPECT_EQ(hit.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    click(controls + "playPauseButton");
    click(controls + "playPauseButton");
    ASSERT_FALSE(movie().isPlaying());
    click(hit, {7, 4});
    EXPECT_TRUE(movie().isPlaying());
    EXPECT_GE(movie().getPosition(), 2.9);
    window->markerRenameTriggered(&hit);
    EXPECT_TRUE(dialogs.asked.empty());

    // Cleared, the hits go at the next layout.
    engine->performSearch({}, true);
    settle();
    EXPECT_TRUE(window->searchOccurrenceComponents.isEmpty());
}

TEST_F(MarkersTest, WithoutAnOpenMovieTheCatalogDurationPlacesAndTimesMarkers)
{
    ASSERT_TRUE(openWindowWithCatalog());

    auto* slider = find<juce::Slider>(controls + "positionSlider");

    // A chapter whose file is missing (the box says so) takes the catalog's duration.
    const auto id = movieId("bread", 2, 2);
    show(id, false);
    ASSERT_FALSE(movie().isMovieOpen());
    const double duration = engine->getChapterDuration(id);
    ASSERT_GT(duration, 0.0);

    slider->setValue(0.5, juce::dontSendNotification);
    dialogs.answerText("Half");
    click(controls + "addMarkerButton");
    settle();
    EXPECT_EQ(dialogs.asked.back().title, "New marker");
    ASSERT_EQ(engine->getNumMarkers(id), 1);
    EXPECT_NEAR(engine->getMarkerTime(id, 0), duration * 0.5, 1e-3);

    ASSERT_EQ(window->markerComponents.size(), 1);
    const int r = slider->getLookAndFeel().getSliderThumbRadius(*slider);
    EXPECT_EQ(marker(0).getX(),
              slider->getX() + r - 7 +
                  MainWindow::computeMarkerOffset(duration * 0.5, duration, slider->getWidth() - 2 * r));
}
