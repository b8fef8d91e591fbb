// A rebuild of the catalog tree (a refreshed catalog, a finished download)
// keeps the row that was selected without acting on it again: the chapter on
// show stays where the user left it. Rebuilds that arrive while a row is in
// use (its selection, its click, its box) leave that row whole.
#include "window/PlaybackFixture.h"

#include "frame/ApplicationConstants.h"

namespace
{
using TreeRebuildTest = PlaybackFixture;
} // namespace

TEST_F(TreeRebuildTest, APausedChapterStaysWhereItWasAndSelected)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 2);
    putMovieInPlace(id);

    int course = -1, lesson = -1, chapter = -1;
    ASSERT_TRUE(engine->findMovieId(id, course, lesson, chapter));
    send(ApplicationConstants::s_actionCatalogChanged); // the tree of the installed catalog
    // As a click on its row does: the row is selected and the chapter shown, paused.
    window->switchToChapter(course, lesson, chapter, false);
    ASSERT_TRUE(waitFor([&] { return window->getMovieChapterId() == id && movie().isMovieOpen(); }));
    ASSERT_EQ(window->treeView->getNumSelectedItems(), 1);
    const auto selectedRow = window->treeView->getSelectedItem(0)->getItemIdentifierString();
    seek(5.0);

    for (int rebuild = 0; rebuild < 2; ++rebuild)
    {
        send(ApplicationConstants::s_actionCatalogChanged);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

        EXPECT_NEAR(movie().getPosition(), 5.0, 0.05) << "after rebuild " << rebuild;
        EXPECT_FALSE(movie().isPlaying());
        ASSERT_EQ(window->treeView->getNumSelectedItems(), 1);
        EXPECT_EQ(window->treeView->getSelectedItem(0)->getItemIdentifierString(), selectedRow);
    }
}

TEST_F(TreeRebuildTest, RebuildsWhileAPressedChapterRowRunsTheMessageLoopLeaveTheRowWhole)
{
    ASSERT_TRUE(openWindowWithCatalog());
    const auto id = movieId("astro", 1, 2);
    int course = -1, lesson = -1, chapter = -1;
    ASSERT_TRUE(engine->findMovieId(id, course, lesson, chapter));

    struct Case
    {
        const char* loop;
        bool movieFileGone;
    };
    // The press selects the row, which shows the chapter: the message loop runs a moment
    // before the movie shows, and again while the box about a movie file gone meanwhile is
    // open. Two catalog rebuilds arrive meanwhile; then the toolkit reports the click to the row.
    for (const auto& c : {Case{"before the movie shows", false}, Case{"in the box", true}})
    {
        SCOPED_TRACE(c.loop);
        putMovieInPlace(id);
        send(ApplicationConstants::s_actionCatalogChanged);
        window->switchToHome(true);
        auto* row = window->_findTreeRow(window->firstCourseItemIndex + course, lesson, chapter);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(waitFor([&] { return row->getItemPosition(false).getY() > 0; }));

        auto rebuildTwice = [this]
        {
            for (int i = 0; i < 2; ++i)
                engine->sendActionMessage(ApplicationConstants::s_actionCatalogChanged);
        };
        if (c.movieFileGone)
        {
            engine->getMovieFile(id).deleteFile();
            dialogs.whileOpen = [&](const ScriptedDialogs::Box&)
            {
                rebuildTwice();
                juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            };
        }
        else
        {
            rebuildTwice();
        }

        const auto* rootBefore = window->treeView->getRootItem();
        auto* viewed = window->treeView->getViewport()->getViewedComponent();
        const auto at = row->getItemPosition(false).getPosition() + juce::Point<int>(40, 10);
        mouse(*viewed, at, true);
        mouse(*viewed, at, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        dialogs.whileOpen = nullptr;

        EXPECT_NE(window->treeView->getRootItem(), rootBefore);
        ASSERT_EQ(window->treeView->getNumSelectedItems(), 1);
        EXPECT_EQ(window->treeView->getSelectedItem(0)->getUniqueName(), id);
        EXPECT_EQ(window->getMovieChapterId(), id);
        EXPECT_EQ(dialogs.asked.size(), c.movieFileGone ? 1u : 0u);
        if (c.movieFileGone)
        {
            EXPECT_EQ(dialogs.asked.back().text, "The video file is missing");
        }
        dialogs.asked.clear();
    }
}
