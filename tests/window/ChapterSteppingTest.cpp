// Previous and next through the whole window: the buttons, the tree row of
// the chapter shown, the movie it opens and whether it plays, and the seen
// flag, on the server's real movies.
#include "window/PlaybackFixture.h"

#include "ui/ChapterItem.h"

namespace
{
const juce::String controls("bottomPanel/movieControlsPanel/");

// Astro: lesson 1 with chapters 1.1 and 1.2, lesson 2 with 2.1 and 2.2.
const juce::String first("astro-1-1-en"), skipped("astro-1-2-en"), second("astro-2-1-en");

class ChapterSteppingTest : public PlaybackFixture
{
protected:
    // The catalog shown in the tree, with these chapters on the computer and not yet seen.
    void openWithOnComputer(const juce::StringArray& ids)
    {
        ASSERT_TRUE(openWindowWithCatalog());
        for (const auto& id : ids)
        {
            putMovieInPlace(id);
            engine->setYetToBeSeen(id, true, false);
            ASSERT_TRUE(isYetToBeSeen(id)) << id;
        }
        send("cc");
        ASSERT_TRUE(waitFor([&] { return rowOf(first) != nullptr; }));
    }

    ChapterItem* rowOf(const juce::String& id) const
    {
        int c = -1, l = -1, k = -1;
        if (!engine->findMovieId(id, c, l, k))
            return nullptr;
        return dynamic_cast<ChapterItem*>(window->_findTreeRow(window->firstCourseItemIndex + c, l, k));
    }

    bool isYetToBeSeen(const juce::String& id) const
    {
        int c = -1, l = -1, k = -1;
        return engine->findMovieId(id, c, l, k) && engine->isYetToBeSeen(c, l, k);
    }

    // The unique names of the selected rows: one chapter's movie id when the tree follows the movie.
    juce::StringArray selectedRows() const
    {
        juce::StringArray names;
        for (int i = 0; i < window->treeView->getNumSelectedItems(); ++i)
            names.add(window->treeView->getSelectedItem(i)->getUniqueName());
        return names;
    }

    // Shows the chapter as a click on its row does: selected, paused at its start.
    void showPaused(const juce::String& id)
    {
        int c = -1, l = -1, k = -1;
        ASSERT_TRUE(engine->findMovieId(id, c, l, k)) << id;
        window->switchToChapter(c, l, k, false);
        ASSERT_EQ(window->getMovieChapterId(), id);
        ASSERT_TRUE(movie().isMovieOpen());
    }

    // Plays the chapter as a double click on its row does.
    void playFromTree(const juce::String& id)
    {
        auto* row = rowOf(id);
        ASSERT_NE(row, nullptr) << id;
        // The tree lays its rows out on the message loop after they were opened.
        ASSERT_TRUE(waitFor([&] { return row->getItemPosition(false).getHeight() > 0; }, movieTimeoutMs));
        window->treeView->scrollToKeepItemVisible(row);
        auto* viewed = window->treeView->getViewport()->getViewedComponent();
        doubleClick(*viewed, row->getItemPosition(false).getCentre());
        ASSERT_EQ(window->getMovieChapterId(), id);
        ASSERT_TRUE(movie().isPlaying());
    }

    // The chapter shown, its row the only one selected, and the movie open at its start.
    void expectShownAtStart(const juce::String& id)
    {
        EXPECT_EQ(window->getMovieChapterId(), id);
        EXPECT_EQ(selectedRows(), juce::StringArray(id));
        EXPECT_TRUE(movie().isMovieOpen());
        EXPECT_TRUE(titleOf().endsWith(engine->getChapterTitle(id))) << titleOf();
        EXPECT_TRUE(waitFor([&] { return movie().getPosition() < 0.05; }, movieTimeoutMs))
            << movie().getPosition();
    }
};
} // namespace

TEST_F(ChapterSteppingTest, PreviousStepsBackUpToFiveSecondsAndRewindsAfter)
{
    openWithOnComputer({first, second});

    struct Case
    {
        double position;
        juce::String shown; // the chapter on show afterwards, at its start
    };
    for (const auto& c : {Case{5.1, second}, Case{5.0, first}, Case{0.0, first}})
    {
        SCOPED_TRACE("previous at " + juce::String(c.position));
        showPaused(second);
        seek(c.position);
        click(controls + "prevButton");
        expectShownAtStart(c.shown);
        EXPECT_FALSE(movie().isPlaying());
    }
}

TEST_F(ChapterSteppingTest, StepsPassOverChaptersNotOnTheComputerAndWrapAroundTheCourse)
{
    openWithOnComputer({first, second});

    struct Case
    {
        juce::String from;
        const char* button;
        juce::String to;
    };
    // From the last chapter on the computer next goes round to the first, and back.
    for (const auto& c : {Case{first, "nextButton", second}, Case{second, "nextButton", first},
                          Case{first, "prevButton", second}, Case{second, "prevButton", first}})
    {
        SCOPED_TRACE(c.from + " " + c.button);
        showPaused(c.from);
        click(controls + c.button);
        expectShownAtStart(c.to);

        // A paused step shows the chapter paused and leaves it unseen.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        EXPECT_FALSE(movie().isPlaying());
        EXPECT_TRUE(isYetToBeSeen(c.to));
        EXPECT_TRUE(rowOf(c.to)->_isYetToBeSeen());
    }
    EXPECT_FALSE(isYetToBeSeen(skipped));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(ChapterSteppingTest, NextWhilePlayingPlaysTheNextChapterAndMarksItSeen)
{
    openWithOnComputer({first, second});
    playFromTree(first);
    EXPECT_FALSE(isYetToBeSeen(first));
    EXPECT_TRUE(rowOf(second)->_isYetToBeSeen());
    ASSERT_TRUE(waitFor([&] { return movie().getPosition() > 1.0; }, movieTimeoutMs));

    click(controls + "nextButton");
    EXPECT_EQ(window->getMovieChapterId(), second);
    EXPECT_EQ(selectedRows(), juce::StringArray(second));
    EXPECT_TRUE(movie().isPlaying());
    EXPECT_FALSE(isYetToBeSeen(second));
    // The row's title is no longer bold once the window has heard of the change.
    EXPECT_TRUE(waitFor([&] { return !rowOf(second)->_isYetToBeSeen(); }, movieTimeoutMs));
    // It plays from its start.
    EXPECT_TRUE(waitFor([&] { return movie().getPosition() > 0.3; }, movieTimeoutMs));
    EXPECT_LT(movie().getPosition(), 3.0);

    // Previous early in a playing chapter goes back and plays on there.
    click(controls + "prevButton");
    EXPECT_EQ(window->getMovieChapterId(), first);
    EXPECT_EQ(selectedRows(), juce::StringArray(first));
    EXPECT_TRUE(movie().isPlaying());
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(ChapterSteppingTest, WithOneChapterOnTheComputerStepsComeBackToIt)
{
    openWithOnComputer({first});

    // Playing, it plays on where it was.
    playFromTree(first);
    ASSERT_TRUE(waitFor([&] { return movie().getPosition() > 1.0; }, movieTimeoutMs));
    click(controls + "nextButton");
    EXPECT_EQ(window->getMovieChapterId(), first);
    EXPECT_TRUE(movie().isPlaying());
    EXPECT_GT(movie().getPosition(), 0.9);

    // Paused, it goes back to its start.
    click(controls + "playPauseButton");
    ASSERT_FALSE(movie().isPlaying());
    seek(3.0);
    click(controls + "prevButton");
    expectShownAtStart(first);
    EXPECT_FALSE(movie().isPlaying());

    // Its file removed meanwhile, no chapter qualifies: the buttons do nothing.
    seek(2.0);
    removeMovie(first);
    for (auto* button : {"nextButton", "prevButton"})
    {
        click(controls + button);
        EXPECT_EQ(window->getMovieChapterId(), first) << button;
        EXPECT_NEAR(movie().getPosition(), 2.0, 0.05) << button;
    }
    EXPECT_TRUE(dialogs.asked.empty());
}
