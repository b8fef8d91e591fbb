#include "engine/SearchDatabaseBuilder.h"
#include "support/GTestPrinters.h"
#include "support/SearchIndexFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using namespace SearchIndexFiles;

class SearchDatabaseBuilderTest : public testing::Test
{
protected:
    SearchDatabaseBuilderTest() { folder.createDirectory(); }
    ~SearchDatabaseBuilderTest() override { folder.deleteRecursively(); }

    // Every row in the order of insertion, joined with blanks.
    juce::String words() const
    {
        return query(file, "SELECT * FROM words ORDER BY rowid").joinIntoString(" ");
    }

    juce::String timestamps() const
    {
        return query(file, "SELECT * FROM timestamps ORDER BY rowid").joinIntoString(" ");
    }

    juce::File folder = TestEnvironment::getHome().getNonexistentChildFile("index", "", false);
    juce::File file = folder.getChildFile("data.dat-new.tmp");
};

TEST_F(SearchDatabaseBuilderTest, TablesAsSpecifiedAndAWordIndexThatPrefixSearchesUse)
{
    ASSERT_TRUE(build(file, makeDocument({{"m1", "hello"}})));

    // The two tables of the file format, each column with its type and its
    // place in the primary key (0: not in it), as SQLite reports them; beside
    // them the runs of stored words that the search reads.
    EXPECT_EQ(query(file, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              juce::StringArray("timestamps", "wordruns", "words"));
    EXPECT_EQ(query(file, "SELECT name, type, pk FROM pragma_table_info('words') ORDER BY cid"),
              juce::StringArray("idmovie|VARCHAR(255)|1", "wordindex|INTEGER|2", "word|VARCHAR(255)|0"));
    EXPECT_EQ(query(file, "SELECT name, type, pk FROM pragma_table_info('timestamps') ORDER BY cid"),
              juce::StringArray("idmovie|VARCHAR(255)|1", "seconds|INTEGER|2", "wordindex|INTEGER|0"));

    // The search's prefix query reads the word index alone, never the table.
    const auto plan = query(file, "EXPLAIN QUERY PLAN SELECT idmovie, wordindex FROM main.words "
                                  "WHERE word LIKE 'he%'")
                          .joinIntoString("\n");
    EXPECT_TRUE(plan.contains("COVERING INDEX")) << plan;
    EXPECT_FALSE(plan.contains("SCAN")) << plan;

    // Nothing but the file itself: no journal beside it.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(SearchDatabaseBuilderTest, EveryChapterWithTextInDocumentOrder)
{
    const auto document = R"(<catalog>
        <course id="c1"><lesson>
            <chapter id="a"><text>[0:02] Uno (x) due <b>tre</b></text><text>ignored</text></chapter>
            <chapter id="b"/>
            <chapter id="c"><text>   </text></chapter>
        </lesson><lesson>
            <chapter id="d"><text>{off } on [1:00]</text></chapter>
        </lesson></course>
        <course id="c2"><lesson><chapter><text>senza id</text></chapter></lesson></course>
    </catalog>)";

    ASSERT_TRUE(build(file, document));
    EXPECT_EQ(words(), "a|0|uno a|1|due a|2|tre d|1|on |0|senza |1|id");
    EXPECT_EQ(timestamps(), "a|2|0 d|60|2");
}

TEST_F(SearchDatabaseBuilderTest, ARowWhoseKeyIsTakenIsLeftOutAndTheFirstStays)
{
    ASSERT_TRUE(build(file, makeDocument({{"m1", "one two [0:05] three [0:05] four"},
                                          {"m1", "uno due tre quattro cinque [0:05] [0:07]"}})));

    EXPECT_EQ(words(), "m1|0|one m1|1|two m1|2|three m1|3|four m1|4|cinque");
    EXPECT_EQ(timestamps(), "m1|5|2 m1|7|5");
}

// The runs must name exactly the word indices that hold a row, also where a
// chapter id met again fills places that its first text left free.
TEST_F(SearchDatabaseBuilderTest, RunsOfStoredWordIndicesMatchTheRows)
{
    const std::pair<std::vector<Transcript>, const char*> cases[] = {
        {{{"a", "one two three"}}, "a|0|2"},
        {{{"a", "{off} on *skip this [0:01] {x y} z"}}, "a|0|1 a|3|3 a|5|6"},
        {{{"a", "*one"}, {"b", "*x y"}}, "b|1|1"},
        {{{"a", "one *two three *four"}, {"a", "uno due tre quattro cinque sei"}}, "a|0|5"},
        {{{"a", "*one two *three four"}, {"b", "b"}, {"a", "*uno *due *tre quattro *cinque sei"}},
         "a|1|1 a|3|3 a|5|5 b|0|0"},
        {{{"a", "*one *two three"}, {"a", "uno"}}, "a|0|0 a|2|2"},
    };

    for (const auto& [chapters, runs] : cases)
    {
        file.deleteFile();
        ASSERT_TRUE(build(file, makeDocument(chapters)));
        EXPECT_EQ(query(file, "SELECT * FROM wordruns ORDER BY idmovie, firstword").joinIntoString(" "),
                  juce::String(runs))
            << chapters.front().second;

        // Each stored index lies in exactly one run, and each run holds stored indices only.
        EXPECT_EQ(query(file, "SELECT count(*) FROM words w JOIN wordruns r ON r.idmovie = w.idmovie "
                              "AND w.wordindex BETWEEN r.firstword AND r.lastword"),
                  query(file, "SELECT count(*) FROM words"));
        EXPECT_EQ(query(file, "SELECT sum(lastword - firstword + 1) FROM wordruns"),
                  query(file, "SELECT count(*) FROM words"));
    }
}

TEST_F(SearchDatabaseBuilderTest, AStopOrAFileThatCannotBeMadeLeavesNothing)
{
    // Enough text that the database also asks while it works.
    juce::String text;
    for (int i = 0; i < 20000; ++i)
        text << "w" << i << (i % 10 == 0 ? " [0:01] " : " ");

    const auto document = makeDocument({{"m1", text}, {"m2", text}});
    const auto root = juce::parseXML(document);
    ASSERT_NE(root, nullptr);

    // How often a whole build asks.
    int total = 0;
    {
        SearchDatabaseBuilder builder(file, [&] { return ++total < 0; });
        ASSERT_TRUE(builder.build(*root));
        ASSERT_TRUE(file.deleteFile());
    }

    struct Case
    {
        const char* name;
        juce::File target;
        int stopAt; // the ask that says stop; 0: never
    };

    const auto inTheWay = folder.getChildFile("in the way");
    ASSERT_TRUE(inTheWay.createDirectory());

    const Case cases[] = {
        {"at the first character", file, 1},  {"in the second chapter", file, total / 2 + 10},
        {"at the last ask", file, total},     {"no such folder", folder.getChildFile("missing/new.tmp"), 0},
        {"a folder in the way", inTheWay, 0},
    };

    for (const auto& c : cases)
    {
        int asked = 0;
        SearchDatabaseBuilder builder(c.target, [&] { return ++asked == c.stopAt; });
        EXPECT_FALSE(builder.build(*root)) << c.name;
        EXPECT_FALSE(c.target.existsAsFile()) << c.name;
        EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 1) << c.name;
        EXPECT_TRUE(inTheWay.isDirectory()) << c.name;
    }
}
} // namespace
