// Queries on the message thread while other threads replace the catalog and
// change markers and flags: no torn value, no crash, and (under the thread
// sanitizer) no data race.
#include "support/CoreFixture.h"

#include <atomic>
#include <thread>

namespace
{
using CoreStress = CoreFixture;

TEST_F(CoreStress, QueriesStaySoundWhileOtherThreadsChangeTheEngine)
{
    // Two catalogs told apart by their course titles.
    const std::vector<CatalogFixtures::CourseLessons> small = {{{"m1", "m2"}}};
    const std::vector<CatalogFixtures::CourseLessons> large = {{{"m1", "m2", "m3"}, {"m4"}}, {{"m5"}}};
    const auto smallDocument = CatalogFixtures::makeDocument("u1", small);
    const auto largeDocument =
        CatalogFixtures::makeDocument("u1", large).replace("title=\"course 0\"", "title=\"large course 0\"");
    ASSERT_TRUE(largeDocument.contains("large course 0"));
    install("u1", small);

    constexpr int rounds = 60;
    std::atomic<int> running{2};

    std::thread installer(
        [&]
        {
            for (int i = 0; i < rounds; ++i)
                core.setCatalog(CatalogFixtures::read(i % 2 == 0 ? largeDocument : smallDocument).release(),
                                true);

            --running;
        });

    std::thread marker(
        [&]
        {
            for (int i = 0; i < rounds * 2; ++i)
            {
                core.addMarker("m1", MovieMarker::normal, "marker " + juce::String(i), i, true);
                core.renameMarker("m1", 0, "renamed " + juce::String(i), true);
                core.setFavorite("m2", i % 2 == 0, true);
                core.removeMarker("m1", 0, i % 3 == 0);
            }

            --running;
        });

    int queries = 0;
    int messages = 0;

    while (running.load() > 0)
    {
        const auto courses = core.getNumCourses();
        EXPECT_TRUE(courses == 1 || courses == 2);

        // Each catalog holds course 0: a query between two installations
        // still finds one of them, never none.
        const auto title = core.getCourseTitle(0);
        EXPECT_TRUE(title == "course 0" || title == "large course 0") << title;
        EXPECT_EQ(core.getChapterTitle("m1"), "title m1");
        EXPECT_TRUE(core.getMovieId(0, 0, 0) == "m1");

        // The marker thread adds one marker and removes one each round.
        const auto n = core.getNumMarkers("m1");
        EXPECT_TRUE(n == 0 || n == 1) << n;
        const auto text = core.getMarkerText("m1", 0);
        EXPECT_TRUE(text.isEmpty() || text.startsWith("marker") || text.startsWith("renamed"));
        core.getMarkerIndexAfter("m1", 3.0, MovieMarker::normal);
        core.hasFavoriteChapters(0);
        core.isYetToBeSeen(1);
        core.getMovieFile("m5");
        ++queries;

        messages += recorder.take().size();
    }

    installer.join();
    marker.join();
    messages += recorder.take().size();

    EXPECT_GT(queries, 0);
    // Every catalog installed and every marker added said so.
    EXPECT_GE(messages, rounds + rounds * 2);

    // The last catalog installed was the small one, rebuilt from the info file
    // that the marker thread left.
    EXPECT_EQ(core.getNumCourses(), 1);
    MovieLocalInfo stored;
    ASSERT_TRUE(stored.readFromFile(users.getChildFile("u1/m1/m1.xml")));
    EXPECT_EQ(stored.getNumMarkers(), core.getNumMarkers("m1"));
}
} // namespace
