// The index built from the catalog server's transcript catalog, and what a
// failing or stopped build leaves behind.
#include "engine/Core.h"
#include "engine/TranscriptTokenizer.h"
#include "engine/UpdateSearchDatabaseThread.h"
#include "support/ActionRecorder.h"
#include "support/GTestPrinters.h"
#include "support/RecordingLogger.h"
#include "support/SearchIndexFiles.h"
#include "support/ServerSite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sqlite3.h>

namespace
{
// Each test gets a running test server. startCore makes a fresh Core and a recorder on it.
// TearDown releases the recorder before the Core it was built on.
class CoreSearchBuildTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(site.server.isRunning()); }

    void TearDown() override { stopCore(); }

    // data.dat in the shared application data folder is the index under test.
    juce::File dataFolder() const { return site.shared->getApplicationDataDirectory(); }
    juce::File indexFile() const { return dataFolder().getChildFile("data.dat"); }

    // An index from an earlier run, with one word of its own.
    void putOldIndex()
    {
        ASSERT_TRUE(SearchIndexFiles::build(indexFile(),
                                            SearchIndexFiles::makeDocument({{"old", "[0:01] obsolete"}})));
        // oldIndex keeps the exact bytes written, so indexIsUnchanged can compare byte for byte.
        oldIndex.reset();
        ASSERT_TRUE(indexFile().loadFileAsData(oldIndex));
    }

    void startCore()
    {
        core = std::make_unique<Core>();
        recorder = std::make_unique<ActionRecorder>(*core);
    }

    void stopCore()
    {
        recorder.reset();
        core.reset();
    }

    // Polls the recorder with no sleep until count messages arrive or 120 s pass. It returns what
    // it collected, which may be fewer than count on time-out or more if one take yields several.
    juce::StringArray waitForMessages(int count)
    {
        juce::StringArray messages;
        const auto deadline = juce::Time::getMillisecondCounter() + 120000;

        while (messages.size() < count && juce::Time::getMillisecondCounter() < deadline)
            messages.addArray(recorder->take());

        return messages;
    }

    // Also false when the index file is missing.
    bool indexIsUnchanged() const
    {
        juce::MemoryBlock now;
        return indexFile().loadFileAsData(now) && now == oldIndex;
    }

    // Only top-level .tmp files in the data folder, where build files in progress are expected.
    juce::Array<juce::File> leftovers() const
    {
        return dataFolder().findChildFiles(juce::File::findFiles, false, "*.tmp");
    }

    // Counts only requests the server logged for the transcripts route.
    int countTranscriptRequests() const
    {
        int count = 0;
        for (const auto& request : site.server.getRequests())
            count += request["route"].toString() == "transcripts" ? 1 : 0;
        return count;
    }

    ServerSite site;
    std::unique_ptr<Core> core;
    std::unique_ptr<ActionRecorder> recorder;
    juce::MemoryBlock oldIndex;
};

// The words of a sentence, as a listener would write them down.
juce::StringArray wordsOf(const juce::String& sentence)
{
    // Splits on every character the tokenizer does not count as part of a word.
    juce::StringArray words;
    juce::String word;

    // The appended space makes the last word be flushed like the others.
    for (auto c : sentence + " ")
    {
        if (TranscriptTokenizer::isWordCharacter(c))
            word += juce::String::charToString(c);
        else if (word.isNotEmpty())
            words.add(std::exchange(word, {}));
    }

    return words;
}

TEST_F(CoreSearchBuildTest, TheTranscriptsReplaceTheOldIndexAndWordsAreFoundWhereTheyAreHeard)
{
    putOldIndex();

    // What a build cut short by a crash left behind goes with the next build.
    dataFolder().getChildFile("data.dat-new3.tmp").replaceWithText("half an index");

    startCore();
    ASSERT_TRUE(core->isSearchDatabaseOpen());

    // Only the first call builds.
    core->updateSearchDatabase(true);
    core->updateSearchDatabase(true);

    // Closed, then opened on the new file.
    EXPECT_EQ(waitForMessages(2), juce::StringArray("cd", "cd"));
    EXPECT_TRUE(core->isSearchDatabaseOpen());
    // The stale data.dat-new3.tmp must be gone too.
    EXPECT_TRUE(leftovers().isEmpty());

    // A word only the old index had must no longer be found.
    core->performSearch({"obsolete"}, false);
    EXPECT_EQ(core->getNumSearchOccurrences(), 0);

    // The server reports the content it serves, keyed by movie id, to compare the index against.
    const auto movies = site.server.get("_control/content")["movies"];
    ASSERT_TRUE(movies.getDynamicObject() != nullptr);

    for (const auto& movie : movies.getDynamicObject()->getProperties())
    {
        const auto movieId = movie.name.toString();
        // Seconds of each stored timestamp, as strings, so a sentence start is matched by its
        // whole seconds.
        const auto marks = SearchIndexFiles::query(
            indexFile(), "SELECT seconds FROM timestamps WHERE idmovie='" + movieId + "' ORDER BY wordindex");
        EXPECT_GT(SearchIndexFiles::query(indexFile(), "SELECT * FROM words WHERE idmovie='" + movieId + "'")
                      .size(),
                  3)
            << movieId;

        for (const auto& sentence : *movie.value["sentences"].getArray())
        {
            const double start = sentence["start"], end = sentence["end"];

            // Each sentence starts at a mark.
            EXPECT_TRUE(marks.contains(juce::String((int)std::floor(start)))) << movieId << " " << start;

            // Its longest word is found within a few seconds before the
            // place where it is spoken.
            auto words = wordsOf(sentence["text"].toString());
            // Longest first; stable_sort keeps sentence order among equal lengths, so words[0] is
            // the first of the longest words.
            std::stable_sort(words.begin(), words.end(),
                             [](const juce::String& a, const juce::String& b)
                             { return a.length() > b.length(); });
            core->performSearch({words[0]}, false);

            bool landed = false;
            for (int i = 0; i < core->getNumSearchOccurrences(movieId); ++i)
            {
                const auto hit = core->getSearchOccurrenceTime(movieId, i);
                // A hit counts if it falls between five seconds before the sentence start and its
                // end.
                landed = landed || (hit >= start - 5.0 && hit <= end);
            }
            EXPECT_TRUE(landed) << movieId << ": " << words[0] << " at " << start;
        }
    }

    // The core is stopped first so the request log is checked only after it is gone.
    stopCore();

    // One request, of the transcript catalog.
    ASSERT_EQ(countTranscriptRequests(), 1);
    const auto request = site.server.getRequests().getLast();
    // Query parameters are compared as ordered pairs: nocache, auth, then min.
    EXPECT_EQ(juce::JSON::toString(request["query"], true),
              R"([["nocache", "1"], ["auth", "0"], ["min", "1"]])");
}

// A damaged index on disk is searched without its damage until the next
// update (at every start) makes it anew.
TEST_F(CoreSearchBuildTest, ADamagedIndexIsLoggedAndMadeAnewByTheNextUpdate)
{
    putOldIndex();
    // A direct writable connection sets every lastword to the largest int, leaving a readable
    // SQLite file with bad word runs.
    sqlite3* writable = nullptr;
    sqlite3_open_v2(indexFile().getFullPathName().toRawUTF8(), &writable, SQLITE_OPEN_READWRITE, nullptr);
    ASSERT_EQ(sqlite3_exec(writable, "UPDATE wordruns SET lastword=2147483647", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(writable);

    const RecordingLogger log;
    startCore();
    ASSERT_TRUE(core->isSearchDatabaseOpen());

    // "e" has an empty stem: every stored word is a hit.
    core->performSearch({"e"}, false);
    // Even with every stored word a candidate, the damaged entries yield no hits, and the log
    // names the movie.
    EXPECT_EQ(core->getNumSearchOccurrences(), 0);
    EXPECT_TRUE(log.getLineStartingWith("search index damaged").contains("of movie old"));

    core->updateSearchDatabase(true);
    EXPECT_EQ(waitForMessages(2), juce::StringArray("cd", "cd"));

    const auto linesBefore = log.getLines().size();
    core->performSearch({"e"}, false);
    // After the rebuild hits appear again, none from the old movie, and no new damage is logged.
    EXPECT_GT(core->getNumSearchOccurrences(), 0);
    EXPECT_EQ(core->getNumSearchOccurrences("old"), 0);
    EXPECT_EQ(log.getLines().size(), linesBefore);
}

TEST_F(CoreSearchBuildTest, AnUnusableAnswerLeavesTheIndexAsItWas)
{
    // Each fault tells the server how to answer the transcripts route, and the build must leave no
    // trace of the bad answer.
    struct Case
    {
        const char* name;
        const char* fault; // null: the server is down
        bool withOldIndex;
    };

    const Case cases[] = {
        {"refused", nullptr, true},
        {"refused on a first start", nullptr, false},
        {"not XML", R"({"route":"transcripts","kind":"notxml"})", true},
        {"wrong root", R"({"route":"transcripts","kind":"root","root":"catalogue"})", true},
        {"error", R"({"route":"transcripts","kind":"error","code":"dberror"})", true},
        {"status", R"({"route":"transcripts","kind":"status","status":500})", true},
        {"empty", R"({"route":"transcripts","kind":"empty"})", true},
        {"cut short", R"({"route":"transcripts","kind":"short","bytes":300,"truncate":true})", true},
        {"cut-off document", R"({"route":"transcripts","kind":"body","body":"<catalog><course><lesson>"})",
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Deleted first so the first-start case really has no index.
        indexFile().deleteFile();
        if (c.withOldIndex)
            putOldIndex();

        // Clears earlier faults and the request log.
        site.server.reset();
        if (c.fault != nullptr)
            site.server.addFault(c.fault);
        else
            site.server.stop();

        startCore();
        {
            UpdateSearchDatabaseThread thread;
            thread.owner = core.get();
            thread.notify = true;
            thread.startThread();
            EXPECT_TRUE(thread.waitForThreadToExit(120000));
        }

        // With no old index nothing is opened or created; with one, the old file stays open and
        // unchanged.
        EXPECT_EQ(core->isSearchDatabaseOpen(), c.withOldIndex);
        // Even with notify set, a failed build sends no message.
        EXPECT_EQ(recorder->take(), juce::StringArray());
        EXPECT_EQ(indexFile().existsAsFile(), c.withOldIndex);
        if (c.withOldIndex)
        {
            EXPECT_TRUE(indexIsUnchanged());
        }
        EXPECT_TRUE(leftovers().isEmpty());
        stopCore();

        // Only the cases that stopped the server need it back for the next case.
        if (c.fault == nullptr)
        {
            ASSERT_TRUE(site.restartServer());
        }
    }
}

// The root tag is a name compared without regard to case.
TEST_F(CoreSearchBuildTest, ARootTagInCapitalsIsATranscriptCatalog)
{
    // One chapter, m, whose text "[0:10] hello world" sits under an upper-case root tag.
    site.server.addFault(R"({"route":"transcripts","kind":"body","body":)"
                         R"("<CATALOG><course><lesson><chapter id=\"m\"><text>[0:10] hello world</text>)"
                         R"(</chapter></lesson></course></CATALOG>"})");
    startCore();
    core->updateSearchDatabase(true);

    EXPECT_EQ(waitForMessages(1), juce::StringArray("cd"));
    core->performSearch({"world"}, false);
    EXPECT_EQ(core->getNumSearchOccurrences("m"), 1);
}

TEST_F(CoreSearchBuildTest, AStopEndsAStalledTransferAtOnce)
{
    // One stall comes before any body bytes and one after 100 bytes, each lasting 60 s.
    const char* const faults[] = {
        R"({"route":"transcripts","kind":"stall","seconds":60})",
        R"({"route":"transcripts","kind":"stall","after_bytes":100,"seconds":60})",
    };

    putOldIndex();

    for (const auto* fault : faults)
    {
        SCOPED_TRACE(fault);
        site.server.reset();
        site.server.addFault(fault);
        startCore();

        UpdateSearchDatabaseThread thread;
        thread.owner = core.get();
        thread.notify = true;
        thread.startThread();

        // Waits up to 30 s for the request to reach the server, so the stop below hits a stalled
        // transfer.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (countTranscriptRequests() == 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep(20);
        // Only a request that reached the server can stall there.
        ASSERT_EQ(countTranscriptRequests(), 1) << "the transcript request never came";

        // The transfer would wait far longer than this for its time-out;
        // true means the thread ended by itself, without being killed.
        EXPECT_TRUE(thread.stopThread(10000));
        EXPECT_TRUE(core->isSearchDatabaseOpen());
        EXPECT_TRUE(indexIsUnchanged());
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_EQ(recorder->take(), juce::StringArray());
        stopCore();
    }

    // Clears the last fault and the request log.
    site.server.reset();
}

TEST_F(CoreSearchBuildTest, AStopWhileBuildingRemovesTheNewFileAndSwapsNothing)
{
    // A transcript catalog that takes a while to index.
    std::vector<SearchIndexFiles::Transcript> chapters;
    // 300 chapters of 1000 words each, with a mark before every tenth word. For c = 0 and w = 3
    // the word is word21, since 3 * 7 + 0 = 21 and 21 % 997 = 21.
    for (int c = 0; c < 300; ++c)
    {
        juce::String text;
        for (int w = 0; w < 1000; ++w)
            text << (w % 10 == 0 ? "[0:" + juce::String(w / 10) + "] " : "") << "word" << (w * 7 + c) % 997
                 << " ";
        chapters.push_back({"big" + juce::String(c), text});
    }

    // Building the fault as an object and serializing it leaves escaping of the large body to the
    // JSON writer; the var takes ownership of the released object.
    auto fault = std::make_unique<juce::DynamicObject>();
    fault->setProperty("route", "transcripts");
    fault->setProperty("kind", "body");
    fault->setProperty("body", SearchIndexFiles::makeDocument(chapters));
    site.server.addFault(juce::JSON::toString(juce::var(fault.release()), true));

    putOldIndex();
    startCore();

    UpdateSearchDatabaseThread thread;
    thread.owner = core.get();
    thread.notify = true;
    thread.startThread();

    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    // A .tmp file shows the build has begun. The loop sleeps only 1 ms so the stop lands while
    // that file exists, and it also ends if the thread finishes or 120 s pass.
    while (leftovers().isEmpty() && thread.isThreadRunning() &&
           juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(1);

    ASSERT_FALSE(leftovers().isEmpty()) << "the build never began";
    // The stop must end the thread by itself, remove the partial file, and keep the old index
    // open, unchanged and unannounced.
    EXPECT_TRUE(thread.stopThread(10000));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(core->isSearchDatabaseOpen());
    EXPECT_TRUE(indexIsUnchanged());
    EXPECT_EQ(recorder->take(), juce::StringArray());
}
} // namespace
