/*
 * Tests the engine's search over a prebuilt index file and over markers kept in memory. Each test
 * first builds the index file or leaves it absent. It then calls start(), which creates a Core,
 * attaches an ActionRecorder to it and installs a catalog from the fixture's courses. The
 * recorder's take() returns what the engine announced since the last call, so each check reads
 * what one call said. hits() reads the occurrence times of one movie. The index is deleted before
 * and after every test, so no test sees another's file.
 */
#include "engine/Core.h"
#include "frame/SharedRes.h"
#include "support/ActionRecorder.h"
#include "support/CatalogFixtures.h"
#include "support/GTestPrinters.h"
#include "support/SearchIndexFiles.h"

#include <gtest/gtest.h>

namespace
{
// An engine started on a search index (or on none), with an anonymous
// catalog whose markers live in memory only.
class CoreSearchTest : public testing::Test
{
protected:
    // Deleting any earlier index here means a test that builds none starts with the search
    // database closed, which the second test asserts.
    CoreSearchTest() { indexFile().deleteFile(); }

    ~CoreSearchTest() override
    {
        // The recorder was built on *core, so it goes first and never outlives the engine it
        // listens to.
        recorder.reset();
        core.reset();
        indexFile().deleteFile();
    }

    static juce::File indexFile()
    {
        return SharedRes::getInstance()->getApplicationDataDirectory().getChildFile("data.dat");
    }

    void start(const std::vector<CatalogFixtures::CourseLessons>& courses)
    {
        core = std::make_unique<Core>();
        recorder = std::make_unique<ActionRecorder>(*core);
        // release() hands the catalog to the engine, which then owns it.
        core->setCatalog(CatalogFixtures::make({}, courses).release(), false);
    }

    // The movie's hit times in the order the engine keeps them.
    juce::String hits(const juce::String& movieId) const
    {
        juce::StringArray times;
        // Times are joined with spaces, so a movie without hits gives "" and each expectation
        // compares one string.
        for (int i = 0; i < core->getNumSearchOccurrences(movieId); ++i)
            times.add(juce::String(core->getSearchOccurrenceTime(movieId, i)));
        return times.joinIntoString(" ");
    }

    std::unique_ptr<Core> core;
    std::unique_ptr<ActionRecorder> recorder;
};

TEST_F(CoreSearchTest, AnExistingIndexIsOpenedQuietlyAndSearchedWithTheMarkers)
{
    ASSERT_TRUE(SearchIndexFiles::build(
        indexFile(), SearchIndexFiles::makeDocument(
                         {{"m1", "[0:10] Hello world [0:20] again hello"}, {"ghost", "[0:30] hello"}})));
    // Course 0 has lessons {m1, m2} and {m3}, and course 1 has lesson {m4}; "ghost" is in the
    // index but in no lesson.
    start({{{"m1", "m2"}, {"m3"}}, {{"m4"}}});

    EXPECT_TRUE(core->isSearchDatabaseOpen());
    // Opening the existing index announces nothing.
    EXPECT_EQ(recorder->take(), juce::StringArray());

    core->addMarker("m1", MovieMarker::normal, "Hello there", 42.0, false);
    core->addMarker("m3", MovieMarker::normal, "say hello", 7.5, false);

    EXPECT_TRUE(core->performSearch({"Hello"}, true));
    EXPECT_EQ(recorder->take(), juce::StringArray("sc"));
    EXPECT_EQ(core->getSearchKeywords(), juce::StringArray("Hello"));

    // The words' hits first (in the order they are spoken), then the markers'.
    EXPECT_EQ(hits("m1"), "7 17 42");
    EXPECT_EQ(hits("m3"), "7.5");
    // Each spoken hit is reported 3 s before its mark (0:10 gives 7, 0:20 gives 17, 0:30 gives
    // 27), while marker hits keep their own time (42, 7.5); m1 3 + m3 1 + ghost 1 make the 5
    // below.
    EXPECT_EQ(hits("ghost"), "27");
    EXPECT_EQ(core->getNumSearchOccurrences(), 5); // the one of a chapter not in the catalog too

    EXPECT_TRUE(core->hasSearchOccurrences("m1"));
    EXPECT_FALSE(core->hasSearchOccurrences("m2"));
    // Arguments are (course, lesson, chapter), and fewer arguments widen the scope: (0, 0, 0) is
    // m1, (0, 0, 1) is m2 without hits, (0, 1, 0) is m3, and (1, 0) is m4 without hits.
    EXPECT_TRUE(core->hasSearchOccurrences(0, 0, 0));
    EXPECT_FALSE(core->hasSearchOccurrences(0, 0, 1));
    EXPECT_TRUE(core->hasSearchOccurrences(0, 1, 0));
    EXPECT_TRUE(core->hasSearchOccurrences(0, 1));
    EXPECT_TRUE(core->hasSearchOccurrences(0));
    EXPECT_FALSE(core->hasSearchOccurrences(1, 0));
    EXPECT_FALSE(core->hasSearchOccurrences(1));
    // Indices beyond the catalog give false rather than failing.
    EXPECT_FALSE(core->hasSearchOccurrences(5, 5, 5));
    EXPECT_FALSE(core->hasSearchOccurrences(0, 0, 9));

    // An empty list only clears; quietly when asked.
    EXPECT_TRUE(core->performSearch({}, false));
    EXPECT_EQ(recorder->take(), juce::StringArray());
    EXPECT_EQ(core->getNumSearchOccurrences(), 0);
    EXPECT_EQ(core->getSearchKeywords(), juce::StringArray());
    EXPECT_FALSE(core->hasSearchOccurrences(0));
}

TEST_F(CoreSearchTest, MarkersAreSearchedWithTheIndexClosed)
{
    // "m2" is listed in two lessons and has one set of markers.
    start({{{"m1", "m2"}, {"m2"}}});
    // The constructor deleted the index and this test builds none.
    ASSERT_FALSE(core->isSearchDatabaseOpen());

    core->addMarker("m1", MovieMarker::normal, "intro part two", 10, false);
    core->addMarker("m1", MovieMarker::normal, "part one part two", 20, false);
    core->addMarker("m1", MovieMarker::normal, "Casa nuova", 30, false);
    core->addMarker("m1", MovieMarker::normal, "  spaced   words ", 40, false);
    core->addMarker("m1", MovieMarker::normal, "50% off", 50, false);
    core->addMarker("m2", MovieMarker::normal, "two", 5, false);

    struct Case
    {
        juce::StringArray keywords;
        const char* m1;
        const char* m2;
    };

    // Each case gives the keywords and the expected hit times of m1 and m2; each search replaces
    // the last one's results and keywords, and m2 reports its one marker once although two lessons
    // list it.
    const Case cases[] = {
        {{"part", "two"}, "10", ""},
        {{"two"}, "10 20", "5"},
        {{"Casa"}, "30", ""},
        {{"CASA", "NUOVO"}, "30", ""},
        {{"spaced", "words"}, "40", ""},
        {{"50%"}, "50", ""},
        {{"50"}, "50", ""},
        {{"e"}, "10 20 30 40 50", "5"},
        {{"intro", "part", "two", "more"}, "", ""},
        {{"words", "x"}, "", ""},
        {{"nothing"}, "", ""},
        {{}, "", ""},
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE(core->performSearch(c.keywords, true));
        // Taking the actions every round leaves the recorder empty for the next case, so exactly
        // one announcement is expected per search, the empty list included.
        EXPECT_EQ(recorder->take(), juce::StringArray("sc")) << c.keywords.joinIntoString("|");
        EXPECT_EQ(core->getSearchKeywords(), c.keywords);
        EXPECT_EQ(hits("m1"), c.m1) << c.keywords.joinIntoString("|");
        EXPECT_EQ(hits("m2"), c.m2) << c.keywords.joinIntoString("|");
    }
}
} // namespace
