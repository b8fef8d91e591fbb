// A rebuild of the catalog tree (a refreshed catalog, a finished download)
// keeps the row that was selected without acting on it again: the chapter on
// show stays where the user left it.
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
