#include "engine/SearchIndexQuery.h"
#include "engine/SearchStem.h"
#include "support/GTestPrinters.h"
#include "support/RecordingLogger.h"
#include "support/SearchIndexFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

namespace
{
using namespace SearchIndexFiles;

TEST(SearchHitTime, InterpolatedBetweenTheMarksThenFiveSecondsEarlier)
{
    struct Case
    {
        int word, wordBefore;
        double secondsBefore;
        bool hasAfter;
        int wordAfter;
        double secondsAfter, hit;
    };

    // Marks at word 10 (60 s) and word 20 (80 s); before the first mark the
    // search counts from word 0 at 0 s.
    const Case cases[] = {
        {15, 10, 60, true, 20, 80, 65},                            // t = 70
        {11, 10, 60, true, 20, 80, 57},                            // t = 62, not before the mark
        {12, 10, 60, true, 20, 80, 59},                            // t = 64
        {5, 0, 0, true, 10, 60, 25},                               // t = 30
        {0, 0, 0, true, 10, 60, 0},                                // never below 0
        {25, 20, 80, false, 0, 0, 77},                             // after the last mark: t = 80
        {10, 10, 60, true, 10, 60, 57},                            // a mark at the word itself
        {3, 3, 2, true, 3, 2, 0},       {7, 0, 0, false, 0, 0, 0}, // no marks at all
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SearchIndexQuery::getHitTime(c.word, c.wordBefore, c.secondsBefore, c.hasAfter,
                                                      c.wordAfter, c.secondsAfter),
                         c.hit)
            << "word " << c.word;
}

class SearchIndexQueryTest : public testing::Test
{
protected:
    SearchIndexQueryTest() { folder.createDirectory(); }

    ~SearchIndexQueryTest() override
    {
        sqlite3_close(database);
        folder.deleteRecursively();
    }

    void open(const std::vector<Transcript>& chapters)
    {
        ASSERT_TRUE(build(file, makeDocument(chapters)));
        ASSERT_EQ(
            sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &database, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
    }

    // "movie: t t t" per chapter with hits, in the order found.
    static juce::String format(const SearchIndexQuery::Occurrences& occurrences)
    {
        juce::StringArray chapters;

        for (const auto& [movieId, hits] : occurrences)
        {
            juce::StringArray texts;
            for (auto time : hits)
                texts.add(juce::String(time));

            chapters.add(movieId + ": " + texts.joinIntoString(" "));
        }

        return chapters.joinIntoString(", ");
    }

    juce::String search(const juce::StringArray& keywords)
    {
        SearchIndexQuery::Occurrences occurrences;
        SearchIndexQuery::run(database, keywords, occurrences);
        return format(occurrences);
    }

    juce::File folder = TestEnvironment::getHome().getNonexistentChildFile("query", "", false);
    juce::File file = folder.getChildFile("data.dat");
    sqlite3* database = nullptr;
};

TEST_F(SearchIndexQueryTest, HitTimesFollowTheMarksAroundTheWord)
{
    juce::String text;
    for (int w = 0; w <= 25; ++w)
        text << (w == 10   ? "[1:00] "
                 : w == 20 ? "[1:20] "
                           : "")
             << "p" << juce::String(w).paddedLeft('0', 2) << " ";

    // Where marks share a word index, the earliest stands for all of them.
    // A mark that no movie can hold (before 0 s, or past 100 hours) is not
    // kept.
    open({{"m", text},
          {"ties", "a [0:10] [0:20] b c [0:40] [0:30] d"},
          {"outside", "q [-1:00] r [6001:00] s [0:30] t"}});

    const std::pair<const char*, const char*> cases[] = {
        {"p15", "m: 65"},  {"p11", "m: 57"},    {"p12", "m: 59"},     {"p05", "m: 25"}, {"p00", "m: 0"},
        {"p25", "m: 77"},  {"p10", "m: 57"},    {"p20", "m: 77"},     {"b", "ties: 7"}, {"c", "ties: 15"},
        {"d", "ties: 27"}, {"r", "outside: 5"}, {"s", "outside: 15"},
    };

    for (const auto& [keyword, hits] : cases)
        EXPECT_EQ(search({keyword}), juce::String(hits)) << keyword;

    // "a": its stem is empty and finds every word.
    EXPECT_EQ(search({"A"}).fromFirstOccurrenceOf("ties: ", false, false), "0 7 15 27");
}

TEST_F(SearchIndexQueryTest, KeywordSequencesSkipTheWordsTheIndexLeftOut)
{
    // A mark before every counted word w at 10 (w + 1) seconds, so that the
    // word's hit is at 10 w + 7.
    open(
        {{"m", juce::CharPointer_UTF8("[0:10] Nuovo {[0:20] ehm } [0:30] file (pausa) [0:40] salvato "
                                      "[0:50] *forse [1:00] dopo. [1:10] Casa [1:20] case [1:30] casetta "
                                      "[1:40] cascata [1:50] cosa [2:00] 50 [2:10] 500 [2:20] 150 [2:30] 5x0 "
                                      "[2:40] \xc3\xa8")},
         {"n", "[0:01] nuovo [0:02] altro file"}});

    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"nuovo"}, "m: 7, n: 0"},
        {{"Nuovo", "FILE"}, "m: 7"},
        {{"nuovo", "ehm"}, ""},
        {{"file", "salvato"}, "m: 27"},
        {{"salvato", "dopo"}, "m: 37"},
        {{"nuovo", "", "salvato"}, "m: 7"},
        {{"Casa"}, "m: 67 77 87 97"},
        {{"casetta", "cascata", "cosa"}, "m: 87"},
        {{"dopo", "casa", "cosa"}, ""},
        {{"cosa", "50", "500", "150"}, "m: 107"},
        {{"50%"}, "m: 117 127"},
        {{"c_sa"}, ""},
        {{"x' OR 1=1 --"}, ""},
        {{"\xc3\xa8"}, "m: 157"},
        {{"5x0", "\xc3\xa8"}, "m: 147"},
        {{"\xc3\xa8", "x"}, ""},
        {{"e"}, "m: 7 27 37 57 67 77 87 97 107 117 127 137 147 157, n: 0 0 0"},
        {{}, ""},
    };

    for (const auto& [texts, hits] : cases)
    {
        juce::StringArray keywords;
        for (const auto* text : texts)
            keywords.add(juce::CharPointer_UTF8(text));
        EXPECT_EQ(search(keywords), juce::String(hits)) << keywords.joinIntoString("|");
    }
}

// The queries exactly as one would write them without a care for speed, each
// chapter's hits then put in the order of their words: the fast search must
// find the same hits in the same order.
SearchIndexQuery::Occurrences referenceSearch(sqlite3* database, const juce::StringArray& keywords)
{
    SearchIndexQuery::Occurrences occurrences;
    std::map<juce::String, std::vector<std::pair<int, double>>> found; // word index, time
    const int n = keywords.size();

    sqlite3_stmt *q1 = nullptr, *q2 = nullptr, *q3 = nullptr, *q4 = nullptr;
    sqlite3_prepare_v2(database, "SELECT idmovie, wordindex FROM main.words WHERE word LIKE ?1", -1, &q1,
                       nullptr);
    const auto q2Text = "SELECT wordindex, word FROM main.words WHERE idmovie=?1 AND wordindex > ?2 ORDER BY "
                        "wordindex ASC LIMIT " +
                        juce::String(n - 1);
    sqlite3_prepare_v2(database, q2Text.toRawUTF8(), -1, &q2, nullptr);
    // The marks nearest the word, found by the highest and the lowest index
    // rather than by a sort: each sort makes SQLite set up a temporary table,
    // which for a few thousand hits costs the thread-checked build minutes.
    sqlite3_prepare_v2(database,
                       "SELECT wordindex, seconds FROM main.timestamps WHERE idmovie=?1 AND wordindex = "
                       "(SELECT MAX(wordindex) FROM main.timestamps WHERE idmovie=?1 AND wordindex <= ?2)",
                       -1, &q3, nullptr);
    sqlite3_prepare_v2(database,
                       "SELECT wordindex, seconds FROM main.timestamps WHERE idmovie=?1 AND wordindex = "
                       "(SELECT MIN(wordindex) FROM main.timestamps WHERE idmovie=?1 AND wordindex >= ?2)",
                       -1, &q4, nullptr);

    const auto pattern = SearchStem::make(keywords[0], true) + "%";
    sqlite3_bind_text(q1, 1, pattern.toRawUTF8(), -1, SQLITE_TRANSIENT);

    while (sqlite3_step(q1) == SQLITE_ROW)
    {
        const auto movieId = juce::String::fromUTF8((const char*)sqlite3_column_text(q1, 0));
        const auto w = sqlite3_column_int(q1, 1);
        bool passes = true;

        if (n > 1)
        {
            sqlite3_reset(q2);
            sqlite3_bind_text(q2, 1, movieId.toRawUTF8(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(q2, 2, w);

            for (int j = 1; j < n && passes; ++j)
                passes = sqlite3_step(q2) == SQLITE_ROW &&
                         juce::String::fromUTF8((const char*)sqlite3_column_text(q2, 1))
                             .startsWithIgnoreCase(SearchStem::make(keywords[j], false));
        }

        if (!passes)
            continue;

        int w0 = 0, w1 = 0;
        double s0 = 0, s1 = 0;

        for (auto* q : {q3, q4})
        {
            sqlite3_reset(q);
            sqlite3_bind_text(q, 1, movieId.toRawUTF8(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(q, 2, w);
        }

        if (sqlite3_step(q3) == SQLITE_ROW)
        {
            w0 = sqlite3_column_int(q3, 0);
            s0 = sqlite3_column_int(q3, 1);
        }

        const bool hasAfter = sqlite3_step(q4) == SQLITE_ROW;

        if (hasAfter)
        {
            w1 = sqlite3_column_int(q4, 0);
            s1 = sqlite3_column_int(q4, 1);
        }

        found[movieId].emplace_back(w, SearchIndexQuery::getHitTime(w, w0, s0, hasAfter, w1, s1));
    }

    for (auto* q : {q1, q2, q3, q4})
        sqlite3_finalize(q);

    for (auto& [movieId, hits] : found)
    {
        std::sort(hits.begin(), hits.end());

        for (const auto& hit : hits)
            occurrences[movieId].add(hit.second);
    }

    return occurrences;
}

// Random transcripts in which one word is far more common than the others,
// some chapter ids come twice and the index leaves words out, searched both
// with the runs of stored words and, as in an index made by an older version
// of the program, without them.
TEST_F(SearchIndexQueryTest, FindsWhatThePlainQueriesFind)
{
    const juce::StringArray vocabulary{"alpha", "alpine", "beta", "bet",   "gamma", "game",
                                       "delta", "del",    "uno",  "unico", "x",     "xy"};
    juce::Random random(42);
    std::vector<Transcript> chapters;

    // Enough chapters that a common word's hits have their time marks read
    // for all chapters at once.
    for (int c = 0; c < 76; ++c)
    {
        juce::String text;
        int seconds = random.nextInt(5);
        const auto numWords = 30 + random.nextInt(150);

        for (int w = 0; w < numWords; ++w)
        {
            // Marks with words between them: several marks on one word are
            // a case of their own above.
            if (w > 0 && random.nextInt(6) == 0)
                text << "[0:" << juce::String(seconds += 1 + random.nextInt(20)) << "] ";

            // "del" is a third of all words.
            const auto word =
                random.nextInt(3) == 0 ? juce::String("del") : vocabulary[random.nextInt(vocabulary.size())];
            const auto kind = random.nextInt(12);
            text << (kind == 0   ? "{" + word + "} "
                     : kind == 1 ? "*" + word + " "
                     : kind == 2 ? "(aside) "
                                 : "")
                 << word << " ";
        }

        // The last four chapters repeat ids: the first text's rows stay.
        chapters.push_back({"r" + juce::String(c < 70 ? c : c - 70), text});
    }

    const juce::StringArray queries[] = {
        {"a"},
        {"al"},
        {"alpha"},
        {"bet", "gam"},
        {"del", "", "uno"},
        {"x", "xy", "x"},
        {"game"},
        {"zzz"},
        {"x", "unico"},
        {"e", "del"},
        {"e", "a"},
        {"alp", "e"},
        {"gamma", "x", "d"},
        {"", "bet", "xy"},
        {"del", "del", "alpha"},
        {"del", "bet", "unico", "del"},
        {"del", "x", "d"},
        {"", ""},
    };

    for (const bool withRuns : {true, false})
    {
        sqlite3_close(database);
        database = nullptr;
        file.deleteFile();
        open(chapters);

        if (!withRuns)
        {
            sqlite3* writable = nullptr;
            sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &writable, SQLITE_OPEN_READWRITE, nullptr);
            ASSERT_EQ(sqlite3_exec(writable, "DROP TABLE main.wordruns", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(writable);
        }

        for (const auto& keywords : queries)
        {
            SearchIndexQuery::Occurrences fast;
            SearchIndexQuery::run(database, keywords, fast);
            EXPECT_EQ(format(fast), format(referenceSearch(database, keywords)))
                << keywords.joinIntoString("|") << (withRuns ? "" : " without runs");
        }
    }
}

// Values that a damaged file holds where word indices belong never reach the
// arithmetic: the chapter they belong to gives no hits, the others give what
// they always gave, and the log says why.
TEST_F(SearchIndexQueryTest, ADamagedChapterGivesNoHitsAndIsReported)
{
    struct Case
    {
        const char* name;
        const char* damage; // SQL on the index
        juce::StringArray keywords;
        bool damagedChapterFound; // its hits are those of the whole index
    };

    // The stem of "e" is empty: every word is a hit.
    const Case cases[] = {
        {"a run to the last int",
         "UPDATE wordruns SET lastword=2147483647 WHERE idmovie='bad'",
         {"e"},
         false},
        {"a run beyond every int",
         "UPDATE wordruns SET lastword=4294967296 WHERE idmovie='bad'",
         {"e"},
         false},
        {"a run that ends before it starts",
         "UPDATE wordruns SET firstword=3, lastword=1 WHERE idmovie='bad'",
         {"e"},
         false},
        {"a run from the first int",
         "UPDATE wordruns SET firstword=-2147483648 WHERE idmovie='bad'",
         {"e"},
         false},
        {"overlapping runs", "INSERT INTO wordruns VALUES ('bad', 1, 2)", {"e"}, false},
        {"runs of a phrase's neighbours",
         "UPDATE wordruns SET lastword=-1 WHERE idmovie='bad'",
         {"alpha", "beta"},
         false},
        // In range, but more words than the index holds: the words are searched instead.
        {"runs longer than the stored words",
         "UPDATE wordruns SET lastword=5000000 WHERE idmovie='bad'",
         {"e"},
         true},
        {"a word index beyond every int without runs",
         "UPDATE words SET wordindex=34359738368 WHERE idmovie='bad' AND wordindex=2; DROP TABLE wordruns",
         {"e"},
         false},
        {"a negative word index without runs",
         "UPDATE words SET wordindex=-5 WHERE idmovie='bad' AND wordindex=2; DROP TABLE wordruns",
         {"e"},
         false},
        {"a word index that is a text",
         "UPDATE words SET wordindex='x' WHERE idmovie='bad' AND word='gamma'",
         {"gamma"},
         false},
        {"a word index that is a text, without runs",
         "UPDATE words SET wordindex='x' WHERE idmovie='bad' AND word='alpha'; DROP TABLE wordruns",
         {"e"},
         false},
        // Joined with the others at ",", this text would read as two sound indices.
        {"a word index that is a text of two numbers, without runs",
         "UPDATE words SET wordindex='1,3' WHERE idmovie='bad' AND word='alpha'; DROP TABLE wordruns",
         {"e"},
         false},
        {"a time mark's word index",
         "UPDATE timestamps SET wordindex=-1 WHERE idmovie='bad'",
         {"delta"},
         false},
        // Seconds that no chapter can hold: negative, beyond the longest
        // movie, or not an integer at all.
        {"a time mark at the last int64 second",
         "UPDATE timestamps SET seconds=9223372036854775807 WHERE idmovie='bad'",
         {"delta"},
         false},
        {"a time mark at an infinite second",
         "UPDATE timestamps SET seconds=1e999 WHERE idmovie='bad'",
         {"delta"},
         false},
        {"a time mark before the start",
         "UPDATE timestamps SET seconds=-1 WHERE idmovie='bad'",
         {"delta"},
         false},
        {"a time mark past 100 hours",
         "UPDATE timestamps SET seconds=360001 WHERE idmovie='bad'",
         {"delta"},
         false},
        {"a time mark between seconds",
         "UPDATE timestamps SET seconds=20.5 WHERE idmovie='bad'",
         {"delta"},
         false},
        {"a time mark that is a text",
         "UPDATE timestamps SET seconds='x' WHERE idmovie='bad'",
         {"delta"},
         false},
    };

    const std::vector<Transcript> chapters{{"good", "alpha beta [0:10] gamma delta"},
                                           {"bad", "alpha beta [0:20] gamma delta"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sqlite3_close(database);
        database = nullptr;
        file.deleteFile();
        open(chapters);
        const auto whole = search(c.keywords);
        ASSERT_TRUE(whole.contains("good: ") && whole.contains("bad: "));

        sqlite3* writable = nullptr;
        sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &writable, SQLITE_OPEN_READWRITE, nullptr);
        ASSERT_EQ(sqlite3_exec(writable, c.damage, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(writable);

        // As the engine meets a damaged file: opened anew.
        sqlite3_close(database);
        ASSERT_EQ(
            sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &database, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);

        const RecordingLogger log;
        const auto damaged = search(c.keywords);

        if (c.damagedChapterFound)
        {
            EXPECT_EQ(damaged, whole);
        }
        else
        {
            EXPECT_EQ(damaged, whole.fromFirstOccurrenceOf(", ", false, false)); // "bad" comes first
            EXPECT_TRUE(log.getLineStartingWith("search index damaged").contains("of movie bad"));
        }

        EXPECT_TRUE(log.getLineStartingWith("search index damaged").isNotEmpty());
    }
}
} // namespace
