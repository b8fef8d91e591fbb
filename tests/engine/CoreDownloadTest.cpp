// The download queue against the local catalog server: what each kind of
// answer leads to, the order and exclusiveness of transfers, and removal.
#include "engine/DownloadThread.h"
#include "engine/HttpGet.h"
#include "engine/LeftoverFiles.h"
#include "support/CatalogFixtures.h"
#include "support/CoreFixture.h"
#include "support/FileSizeLimit.h"
#include "support/ServerCoreFixture.h"

#include <juce_cryptography/juce_cryptography.h>

#include <optional>

namespace
{
const juce::String A = "astro-1-1-en";
const juce::String B = "astro-1-2-en";
const juce::String C = "astro-2-1-en";

class Downloads : public ServerCoreFixture
{
protected:
    // The text after the movie id of the latest log line of the movie.
    juce::String lastLogText(const juce::String& movieId) const
    {
        return log.getLineStartingWith("movieid: " + movieId).fromFirstOccurrenceOf(movieId, false, false);
    }

    bool hasEnded(const juce::String& movieId) const
    {
        const auto index = core.getDownloadIndex(movieId);
        const auto status = core.getDownloadStatus(index);
        return index >= 0 && (status == Core::completed || status == Core::failed);
    }

    // Waits until every entry has ended and written its last log line.
    bool waitUntilEnded(const juce::StringArray& movieIds)
    {
        return waitFor(
            [&]
            {
                for (const auto& id : movieIds)
                {
                    const auto text = lastLogText(id);

                    if (!hasEnded(id) ||
                        !(text.startsWith(" - Download s") || text.startsWith(" - Download a") ||
                          text.startsWith(" - Download f")))
                        return false;
                }

                return true;
            });
    }

    juce::String md5(const juce::File& file) const { return juce::MD5(file).toHexString(); }

    int numTemporaryFiles(const juce::String& movieId) const
    {
        int found = 0;

        for (const auto& file :
             movieFile(movieId).getParentDirectory().findChildFiles(juce::File::findFiles, false))
            found += LeftoverFiles::isTemporaryOf(file, movieFile(movieId)) ? 1 : 0;

        return found;
    }

    void addFault(const juce::String& json) const
    {
        site.server.addFault(json.replace("$A", A).replace("$B", B).replace("$C", C));
    }

    // The movie's requests that met a fault, and those answered as they are.
    std::pair<int, int> countRequests(const juce::String& movieId) const
    {
        int faulted = 0, answered = 0;
        for (const auto& request : getRequests("movie", movieId))
            ++(request["fault"].isVoid() ? answered : faulted);
        return {faulted, answered};
    }

    void placeOldMovie(const juce::MemoryBlock& old) const
    {
        const auto file = movieFile(A);
        ASSERT_TRUE(file.getParentDirectory().createDirectory() &&
                    file.replaceWithData(old.getData(), old.getSize()));
    }

    bool holds(const juce::File& file, const juce::MemoryBlock& bytes) const
    {
        juce::MemoryBlock now;
        return file.loadFileAsData(now) && now == bytes;
    }
};

// Holds the engine's lock for writing until it goes, also when an assertion
// ends the test early (a download's end report waits for it).
class HeldWriteLock
{
public:
    explicit HeldWriteLock(const juce::ReadWriteLock& lock_) : lock(lock_) { lock.enterWrite(); }
    ~HeldWriteLock() { release(); }

    void release()
    {
        if (std::exchange(held, false))
            lock.exitWrite();
    }

private:
    const juce::ReadWriteLock& lock;
    bool held = true;
};

struct OutcomeCase
{
    const char* name;
    std::vector<const char*> faults; // on the first entry's movie ($A)
    const char* onDisk;              // before: "" nothing, "right" the server's file, "old" other bytes
    Core::DownloadStatus status;
    const char* logText; // the entry's last log line, after the movie id
    // The first entry's requests, from the server's record: those that met a
    // fault (exactly), and whether any was answered as it is (0: none at all,
    // 1: at least one; a slow answer on a busy machine may be asked again).
    int faultedRequests;
    int answeredRequests;
    bool progressReported; // "dp" messages for it
    const char* fileAfter; // "new" the server's file, "old" the bytes before, "none"
};

TEST_F(Downloads, EachAnswerEndsTheEntryAsExpectedAndTheNextOneStarts)
{
    installServerCatalog();

    const auto old = makeBytes(70000, 7);
    const auto serverFile = juce::File(getMovie(A)["file"].toString());
    const int bound = 1 + DownloadThread::maxRestartsWithoutProgress;

    const OutcomeCase cases[] = {
        {"whole", {}, "", Core::completed, " - Download successful", 0, 1, true, "new"},
        {"ends short once",
         {R"({"route":"movie","target":"$A","kind":"short","bytes":50000,"times":1})"},
         "",
         Core::completed,
         " - Download successful",
         1,
         1,
         true,
         "new"},
        {"wrong bytes",
         {R"({"route":"movie","target":"$A","kind":"corrupt"})"},
         "",
         Core::failed,
         " - Download failed (checksum mismatch with catalog)",
         1,
         0,
         true,
         "none"},
        {"not found",
         {R"({"route":"movie","target":"$A","kind":"status","status":404})"},
         "",
         Core::failed,
         " - Download aborted (cannot establish connection)",
         1,
         0,
         false,
         "none"},
        {"down, then up",
         {R"({"route":"movie","target":"$A","kind":"short","bytes":50000,"times":1})",
          R"({"route":"movie","target":"$A","kind":"drop","times":2})"},
         "",
         Core::completed,
         " - Download successful",
         3,
         1,
         true,
         "new"},
        {"down when queued",
         {R"({"route":"movie","target":"$A","kind":"status","status":503})"},
         "",
         Core::failed,
         " - Download aborted (cannot establish connection)",
         1,
         0,
         false,
         "none"},
        {"gone after a short read",
         {R"({"route":"movie","target":"$A","kind":"short","bytes":50000,"times":1})",
          R"({"route":"movie","target":"$A","kind":"status","status":404})"},
         "",
         Core::failed,
         " - Download aborted (cannot re-establish connection)",
         bound,
         0,
         true,
         "none"},
        {"stays short",
         {R"({"route":"movie","target":"$A","kind":"short","bytes":50000})"},
         "",
         Core::failed,
         " - Download failed (file on the server shorter than in the catalog)",
         bound,
         0,
         true,
         "none"},
        {"stalls once",
         {R"({"route":"movie","target":"$A","kind":"stall","after_bytes":40000,"seconds":60,"times":1})"},
         "",
         Core::completed,
         " - Download successful",
         1,
         1,
         true,
         "new"},
        {"already in place",
         {},
         "right",
         Core::completed,
         " - Download skipped (file already present and checksum matching)",
         0,
         0,
         false,
         "new"},
        {"update", {}, "old", Core::completed, " - Download successful", 0, 1, true, "new"},
        {"update that fails",
         {R"({"route":"movie","target":"$A","kind":"corrupt"})"},
         "old",
         Core::failed,
         " - Download failed (checksum mismatch with catalog)",
         1,
         0,
         true,
         "old"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        site.server.reset();
        core.removeCompletedDownloads(false);
        core.removeMovie(A, false);
        core.removeMovie(B, false);
        recorder.take();

        for (const auto* fault : c.faults)
            addFault(fault);

        const auto file = movieFile(A);

        if (juce::String(c.onDisk) == "right")
        {
            ASSERT_TRUE(file.getParentDirectory().createDirectory() && serverFile.copyFileTo(file));
        }
        else if (juce::String(c.onDisk) == "old")
        {
            ASSERT_TRUE(file.getParentDirectory().createDirectory() &&
                        file.replaceWithData(old.getData(), old.getSize()));
        }

        ASSERT_TRUE(core.appendDownload("astro", A, "first", true));
        ASSERT_TRUE(core.appendDownload("astro", B, "second", true));
        ASSERT_TRUE(waitUntilEnded({A, B}));

        EXPECT_EQ(core.getDownloadStatus(core.getDownloadIndex(A)), c.status);
        EXPECT_EQ(lastLogText(A), c.logText);
        const auto [faulted, answered] = countRequests(A);
        EXPECT_EQ(faulted, c.faultedRequests);
        if (c.answeredRequests == 0)
        {
            EXPECT_EQ(answered, 0);
        }
        else
        {
            EXPECT_GE(answered, c.answeredRequests);
        }

        const juce::String fileAfter(c.fileAfter);
        EXPECT_EQ(file.existsAsFile(), fileAfter != "none");
        EXPECT_EQ(core.isMovieFileAvailable(A), fileAfter != "none");
        if (fileAfter == "new")
        {
            EXPECT_EQ(md5(file), getMovie(A)["md5"].toString());
        }
        if (fileAfter == "old")
        {
            EXPECT_EQ(file.getSize(), (juce::int64)old.getSize());
        }
        if (c.status == Core::completed)
        {
            EXPECT_EQ(numTemporaryFiles(A), 0);
        }

        if (c.status == Core::completed)
        {
            // The info file holds the catalog's date and the not-yet-seen flag.
            int course = -1, lesson = -1, chapter = -1;
            ASSERT_TRUE(core.findMovieId(A, course, lesson, chapter));
            EXPECT_EQ(core.getMovieDate(A), core.getChapterDate(A));
            EXPECT_TRUE(core.isYetToBeSeen(course, lesson, chapter));
            EXPECT_TRUE(file.getSiblingFile(A + ".xml").existsAsFile());
        }

        // The next entry started and completed whatever happened to the first.
        EXPECT_EQ(core.getDownloadStatus(core.getDownloadIndex(B)), Core::completed);
        EXPECT_EQ(lastLogText(B), " - Download successful");

        const auto messages = recorder.take();
        EXPECT_EQ(messages.contains("dp;" + A), c.progressReported);
        EXPECT_EQ(messages.strings.getReference(0), "cl");
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "df;" + A), 1);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "df;" + B), 1);

        // A failed entry's temporary file goes with the entry.
        core.removeCompletedDownloads(false);
        EXPECT_EQ(numTemporaryFiles(A), 0);
    }
}

// A network outage is no reason to give up: while no server can be reached the
// entry waits for it, however long, with ever longer pauses that a removal
// still ends at once.
TEST_F(Downloads, AnEntrySurvivesAnOutageOfTheServerAndEndsAtOnceWhenRemoved)
{
    HttpGet::setTimeoutMs(60000);
    installServerCatalog();

    // The transfer stops after 40000 bytes; the server goes away in the middle.
    addFault(R"({"route":"movie","target":"$A","kind":"stall","after_bytes":40000,"seconds":60,"times":1})");
    ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
    ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; }));
    site.server.stop();

    // More attempts than the restarts without progress that fail an entry
    // whose server answers.
    const auto reconnectLine = "movieid: " + A + " - Download restarted (cannot re-establish connection)";
    const auto numReconnects = [&]
    {
        const auto lines = log.getLines();
        return (int)std::count(lines.begin(), lines.end(), reconnectLine);
    };
    ASSERT_TRUE(waitFor([&] { return numReconnects() > DownloadThread::maxRestartsWithoutProgress; }));
    EXPECT_EQ(core.getDownloadStatus(0), Core::downloading);

    // The pauses grow, but not past their longest.
    EXPECT_EQ(DownloadThread::getPauseMs(1), DownloadThread::getRestartPauseMs());
    EXPECT_EQ(DownloadThread::getPauseMs(3), 4 * DownloadThread::getRestartPauseMs());
    EXPECT_EQ(DownloadThread::getPauseMs(100),
              DownloadThread::longestPauseFactor * DownloadThread::getRestartPauseMs());

    ASSERT_TRUE(site.server.restart());
    ASSERT_TRUE(waitUntilEnded({A}));
    EXPECT_EQ(core.getDownloadStatus(0), Core::completed);
    EXPECT_EQ(md5(movieFile(A)), getMovie(A)["md5"].toString());

    // A long pause between two attempts ends with the entry's removal.
    DownloadThread::setRestartPauseMs(20000);
    addFault(R"({"route":"movie","target":"$B","kind":"stall","after_bytes":40000,"seconds":60,"times":1})");
    ASSERT_TRUE(core.appendDownload("astro", B, "b", true));
    ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(1) > 0.0f; }));
    site.server.stop();
    ASSERT_TRUE(waitFor([&] { return lastLogText(B).startsWith(" - Download restarted\n"); }));

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(core.removeDownload(1, true));
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_EQ(lastLogText(B), " - Download aborted (aborted by user)");
    EXPECT_TRUE(site.server.restart());
}

// However a server shows that it is down once a transfer has begun (an
// answer that says so, a connection closed without an answer, an answer that
// stops coming), the entry keeps trying for as long as that lasts, past the
// restarts that fail an entry whose server answers without the file, and
// completes once the server is back.
TEST_F(Downloads, AnEntryWaitsOutAServerThatIsDownWhateverItAnswers)
{
    // A stalled answer is given up within a few seconds, while an outage's
    // quick answer (503, 504, a dropped connection) still comes well within
    // that on a loaded machine under a sanitizer.
    HttpGet::setTimeoutMs(3000);
    installServerCatalog();
    const int bound = 1 + DownloadThread::maxRestartsWithoutProgress;

    const std::pair<const char*, const char*> outages[] = {
        {"service unavailable", R"({"route":"movie","target":"$A","kind":"status","status":503})"},
        {"gateway time-out", R"({"route":"movie","target":"$A","kind":"status","status":504})"},
        {"no answer", R"({"route":"movie","target":"$A","kind":"drop"})"},
        {"stalls on every attempt",
         R"({"route":"movie","target":"$A","kind":"stall","after_bytes":40000,"seconds":60})"},
    };

    for (const auto& [name, outage] : outages)
    {
        SCOPED_TRACE(name);
        site.server.reset();
        core.removeCompletedDownloads(false);
        core.removeMovie(A, false);

        // The first answer is cut short; then the server is down.
        addFault(R"({"route":"movie","target":"$A","kind":"short","bytes":50000,"times":1})");
        addFault(outage);
        ASSERT_TRUE(core.appendDownload("astro", A, "a", true));

        // Each stalled attempt takes the whole time limit above.
        ASSERT_TRUE(waitFor([&] { return countRequests(A).first > bound || hasEnded(A); }, 120000));
        EXPECT_EQ(core.getDownloadStatus(0), Core::downloading) << lastLogText(A);

        site.server.post("_control/faults/clear", "{}");
        ASSERT_TRUE(waitUntilEnded({A}));
        EXPECT_EQ(core.getDownloadStatus(0), Core::completed) << lastLogText(A);
        EXPECT_EQ(md5(movieFile(A)), getMovie(A)["md5"].toString());
    }
}

TEST_F(Downloads, ProgressIsReportedWhateverNotifySaysButTheRestOnlyWhenAsked)
{
    installServerCatalog();

    ASSERT_TRUE(core.appendDownload("astro", A, "quiet", false));
    ASSERT_TRUE(waitUntilEnded({A}));

    const auto messages = recorder.take();
    EXPECT_TRUE(messages.contains("dp;" + A));
    EXPECT_FALSE(messages.contains("df;" + A));
    EXPECT_FALSE(messages.contains("cl"));
}

TEST_F(Downloads, EntriesRunOneAtATimeInTheOrderOfQueuing)
{
    installServerCatalog();

    // Slow enough that an overlap would show on the server's clock.
    constexpr int rate = 400000;
    addFault(R"({"route":"movie","kind":"throttle","bytes_per_second":400000})");

    for (const auto& id : {A, B, C})
        ASSERT_TRUE(core.appendDownload("astro", id, id, true));

    EXPECT_EQ(core.getDownloadStatus(0), Core::downloading);
    EXPECT_EQ(core.getDownloadStatus(1), Core::waiting);
    EXPECT_EQ(core.getDownloadStatus(2), Core::waiting);
    EXPECT_EQ(core.getDownloadLabel(2), C);

    ASSERT_TRUE(waitUntilEnded({A, B, C}));

    const auto requests = getRequests("movie");
    ASSERT_EQ(requests.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(requests[i]["target"].toString(), juce::StringArray(A, B, C)[i]);
        EXPECT_EQ(core.getDownloadStatus(i), Core::completed);
        EXPECT_FLOAT_EQ(core.getDownloadProgress(i), 1.0f);
    }

    // Each request begins only once the one before has been sent whole.
    for (int i = 0; i < 2; ++i)
    {
        const auto size = (double)getMovie(requests[i]["target"].toString())["size"];
        const auto gap = (double)requests[i + 1]["time"] - (double)requests[i]["time"];
        EXPECT_GE(gap, 0.9 * size / rate) << "request " << i + 1 << " overlapped the one before";
    }
}

TEST_F(Downloads, AnEndReportedLateStartsNothingWhileAnotherEntryRuns)
{
    installServerCatalog();

    // The first transfer is quick, the second one long.
    constexpr int slowRate = 150000;
    addFault(R"({"route":"movie","target":"$A","kind":"throttle","bytes_per_second":1000000})");
    addFault(R"({"route":"movie","target":"$B","kind":"throttle","bytes_per_second":150000})");

    // The case needs A's end report to come while the lock is held here. On a
    // busy machine A may end and report before the lock is taken: then B has
    // started already, and the round is run again.
    std::optional<HeldWriteLock> held;
    for (int round = 0; round < 5 && !held.has_value(); ++round)
    {
        if (round > 0)
        {
            ASSERT_TRUE(waitUntilEnded({A, B}));
            core.removeCompletedDownloads(false);
            core.removeMovie(A, false);
            core.removeMovie(B, false);
        }

        site.server.post("_control/requests/clear", "{}");
        ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
        ASSERT_TRUE(core.appendDownload("astro", B, "b", true));
        ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; }));

        held.emplace(core.getLock());
        if (core.getDownloadStatus(1) != Core::waiting)
            held.reset();
    }
    ASSERT_TRUE(held.has_value()) << "A always reported its end before the lock was taken";

    // A's end report waits for the lock held here; meanwhile queuing C
    // starts B, because nothing is downloading any more.
    ASSERT_TRUE(waitFor([&] { return core.getDownloadStatus(0) == Core::completed; }));
    EXPECT_FALSE(lastLogText(A).startsWith(" - Download s")); // not reported yet
    ASSERT_TRUE(core.appendDownload("astro", C, "c", true));
    EXPECT_EQ(core.getDownloadStatus(1), Core::downloading);
    EXPECT_EQ(core.getDownloadStatus(2), Core::waiting);
    held.reset();

    // A's report now runs; C must still wait for B.
    ASSERT_TRUE(waitUntilEnded({A}));
    EXPECT_EQ(core.getDownloadStatus(2), Core::waiting);
    ASSERT_TRUE(waitUntilEnded({B, C}));

    const auto bStart = (double)getRequests("movie", B)[0]["time"];
    const auto cStart = (double)getRequests("movie", C)[0]["time"];
    EXPECT_GE(cStart - bStart, 0.9 * (double)getMovie(B)["size"] / slowRate);
}

TEST_F(Downloads, RemovingARunningEntryStopsItAtOnceAndStartsTheNext)
{
    // The stop must not wait for the stall time-out.
    HttpGet::setTimeoutMs(60000);
    installServerCatalog();
    addFault(R"({"route":"movie","target":"$A","kind":"stall","after_bytes":40000,"seconds":60})");

    ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
    ASSERT_TRUE(core.appendDownload("astro", B, "b", true));
    ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; }));
    EXPECT_EQ(numTemporaryFiles(A), 1);
    recorder.take();

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(core.removeDownload(0, true));
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 5000u);

    EXPECT_EQ(numTemporaryFiles(A), 0);
    EXPECT_FALSE(movieFile(A).exists());
    EXPECT_EQ(lastLogText(A), " - Download aborted (aborted by user)");
    ASSERT_EQ(core.getNumDownloads(), 1);
    EXPECT_EQ(core.getDownloadIndex(B), 0);
    EXPECT_EQ(core.getDownloadIndex(A), -1);

    ASSERT_TRUE(waitUntilEnded({B}));
    EXPECT_EQ(core.getDownloadStatus(0), Core::completed);

    const auto messages = recorder.take();
    EXPECT_TRUE(messages.contains("cl"));
    EXPECT_TRUE(messages.contains("df;" + A));
    EXPECT_TRUE(messages.contains("df;" + B));
}

// Removing a chapter from this computer ends its download first, as removing
// its entry does: a transfer would otherwise end as an error it is not (its
// folder deleted under it), and an entry that waits for its server, or behind
// another entry, would bring the chapter back. A download that ends just
// before the removal leaves the chapter removed as well.
TEST_F(Downloads, RemovingAChapterEndsItsDownloadAndTheChapterStaysRemoved)
{
    // A stalled answer stays stalled until the entry is stopped.
    HttpGet::setTimeoutMs(60000);
    installServerCatalog();
    const auto old = makeBytes(70000, 7);
    const auto reconnectLine = "movieid: " + A + " - Download restarted (cannot re-establish connection)";

    struct Case
    {
        const char* name;
        std::vector<const char*> faults;
        const char*
            removedWhen;     // "transfer", "outage", "queued" (behind B), "report" (before the end's report)
        const char* logText; // the entry's last log line, after the movie id
    };
    const Case cases[] = {
        {"during the transfer",
         {R"({"route":"movie","target":"$A","kind":"stall","after_bytes":40000,"seconds":60})"},
         "transfer",
         " - Download aborted (aborted by user)"},
        {"while a server outage is waited out",
         {R"({"route":"movie","target":"$A","kind":"short","bytes":50000,"times":1})",
          R"({"route":"movie","target":"$A","kind":"status","status":503})"},
         "outage",
         " - Download aborted (aborted by user)"},
        {"waiting behind another entry",
         {R"({"route":"movie","target":"$B","kind":"stall","after_bytes":40000,"seconds":60})"},
         "queued",
         " - Download entry created"},
        {"after the movie is in place, before the end is reported",
         {R"({"route":"movie","kind":"throttle","bytes_per_second":200000})"},
         "report",
         " - Download successful"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::String removedWhen(c.removedWhen);
        site.server.reset();
        while (core.getNumDownloads() > 0)
            core.removeDownload(0, false);

        // An update of a chapter on this computer.
        placeOldMovie(old);
        for (const auto* fault : c.faults)
            addFault(fault);

        if (removedWhen == "queued")
        {
            ASSERT_TRUE(core.appendDownload("astro", B, "b", true));
        }

        ASSERT_TRUE(core.appendDownload("astro", A, "a", true));

        if (removedWhen == "outage")
        {
            ASSERT_TRUE(waitFor([&] { return log.getLines().contains(reconnectLine); }));
        }
        else
        {
            ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; })); // the first entry runs
        }

        std::optional<HeldWriteLock> held;
        if (removedWhen == "report")
        {
            // Held by this thread, the lock keeps the report back but lets
            // the removal in: the download has nothing left to end.
            held.emplace(core.getLock());
            ASSERT_TRUE(waitFor([&] { return core.getDownloadStatus(0) == Core::completed; }));
        }

        recorder.take();
        EXPECT_TRUE(core.removeMovie(A, true));
        held.reset();
        auto messages = recorder.take();

        if (removedWhen == "report")
        {
            // The finished entry stays listed; its report comes after the removal.
            ASSERT_TRUE(waitFor(
                [&]
                {
                    messages.addArray(recorder.take());
                    return messages.contains("df;" + A);
                }));
            EXPECT_EQ(core.getDownloadStatus(core.getDownloadIndex(A)), Core::completed);
        }
        else
        {
            EXPECT_EQ(core.getDownloadIndex(A), -1);
            EXPECT_TRUE(messages.contains("cl"));
        }

        EXPECT_EQ(lastLogText(A), c.logText);
        EXPECT_TRUE(messages.contains("ca;" + A));
        EXPECT_FALSE(movieFile(A).getParentDirectory().exists());
        EXPECT_FALSE(core.isMovieFileAvailable(A));
        int course = -1, lesson = -1, chapter = -1;
        ASSERT_TRUE(core.findMovieId(A, course, lesson, chapter));
        EXPECT_FALSE(core.isYetToBeSeen(course, lesson, chapter));

        if (removedWhen == "queued")
        {
            // The entry in front goes on.
            EXPECT_EQ(core.getDownloadIndex(B), 0);
            EXPECT_EQ(core.getDownloadStatus(0), Core::downloading);
        }
    }

    while (core.getNumDownloads() > 0)
        core.removeDownload(0, false);
}

TEST_F(Downloads, DestroyingTheEngineStopsARunningTransferAtOnce)
{
    HttpGet::setTimeoutMs(60000);
    installServerCatalog();
    addFault(R"({"route":"movie","target":"$A","kind":"stall","after_bytes":40000,"seconds":60})");

    ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
    ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; }));

    const auto started = juce::Time::getMillisecondCounter();
    listener.reset();
    engine.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 5000u);

    EXPECT_EQ(numTemporaryFiles(A), 0);
    EXPECT_EQ(lastLogText(A), " - Download aborted (aborted by user)");
}

TEST_F(Downloads, AFullDiskEndsTheTransferAndKeepsTheEarlierMovie)
{
    installServerCatalog();
    const auto old = makeBytes(70000, 7);
    const auto file = movieFile(A);
    ASSERT_GT((int)getMovie(A)["size"], 100000);

    for (const bool earlierMovie : {false, true})
    {
        SCOPED_TRACE(earlierMovie ? "an earlier movie on disk" : "nothing on disk");
        core.removeCompletedDownloads(false);
        core.removeMovie(A, false);
        if (earlierMovie)
            placeOldMovie(old);

        {
            const FileSizeLimit fullDisk(100000); // less than the movie
            ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
            ASSERT_TRUE(waitUntilEnded({A}));
        }

        EXPECT_EQ(core.getDownloadStatus(0), Core::failed);
        EXPECT_EQ(lastLogText(A), " - Download aborted (cannot write to temporary file)");
        EXPECT_EQ(core.isMovieFileAvailable(A), earlierMovie);
        if (earlierMovie)
        {
            EXPECT_TRUE(holds(file, old)); // still the whole earlier movie
        }
        else
        {
            EXPECT_FALSE(file.exists());
        }

        core.removeCompletedDownloads(false);
        EXPECT_EQ(numTemporaryFiles(A), 0);
    }

    // With room again the same entry goes through.
    ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
    ASSERT_TRUE(waitUntilEnded({A}));
    EXPECT_EQ(md5(file), getMovie(A)["md5"].toString());
}

// A transfer belongs to the folder it began in: its end must not write the
// info file of the folder that is current then (with the catalog's date and
// the not-yet-seen flag), or that folder's earlier movie is taken for the
// current version.
TEST_F(Downloads, AUsersFolderChangedDuringATransferIsLeftAsItWas)
{
    installServerCatalog();
    addFault(R"({"route":"movie","target":"$A","kind":"throttle","bytes_per_second":50000})");

    // The other folder holds an earlier movie of A, with its own info file.
    const auto otherUsers = sandbox.getChildFile("other users");
    const auto otherMovie = otherUsers.getChildFile("1001").getChildFile(A).getChildFile(A + ".bin");
    const auto old = makeBytes(70000, 7);
    ASSERT_TRUE(otherMovie.getParentDirectory().createDirectory() &&
                otherMovie.replaceWithData(old.getData(), old.getSize()));
    MovieLocalInfo earlier;
    earlier.setMovieDate(juce::Time(2001, 0, 1, 0, 0));
    earlier.addMarker(MovieMarker::normal, "kept", 3.0);
    ASSERT_TRUE(earlier.writeToFile(otherMovie.withFileExtension("xml")));
    const auto infoBefore = otherMovie.withFileExtension("xml").loadFileAsString();

    ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
    ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; }));
    ASSERT_TRUE(core.setUsersDirectory(otherUsers, false));
    ASSERT_EQ(core.getDownloadStatus(0), Core::downloading) << "the transfer ended before the change";
    ASSERT_TRUE(waitUntilEnded({A}));

    // The transfer ended in the folder it began in; the other folder's movie
    // and its state are untouched, and still seen as an earlier version.
    EXPECT_EQ(md5(movieFile(A)), getMovie(A)["md5"].toString());
    EXPECT_TRUE(holds(otherMovie, old));
    EXPECT_EQ(otherMovie.withFileExtension("xml").loadFileAsString(), infoBefore);
    EXPECT_EQ(core.getNumMarkers(A), 1);
    EXPECT_LT(core.getMovieDate(A), core.getChapterDate(A));

    // Back in the first folder, the movie is the current version, not yet seen.
    ASSERT_TRUE(core.setUsersDirectory(users, false));
    EXPECT_TRUE(core.isMovieFileAvailable(A));
    EXPECT_EQ(core.getMovieDate(A), core.getChapterDate(A));
    int course = -1, lesson = -1, chapter = -1;
    ASSERT_TRUE(core.findMovieId(A, course, lesson, chapter));
    EXPECT_TRUE(core.isYetToBeSeen(course, lesson, chapter));
}

// The movie checked against the old catalog's MD5 keeps the old catalog's
// date, so the newer version the catalog now announces is offered.
TEST_F(Downloads, ACatalogChangedDuringATransferDoesNotPassTheOldMovieForTheNewOne)
{
    installServerCatalog();
    addFault(R"({"route":"movie","target":"$A","kind":"throttle","bytes_per_second":50000})");

    // The server then announces another version of A (the file it serves
    // stays the one the engine's catalog describes).
    site.server.post(
        "_control/chapter",
        juce::String(R"({"id":"$A","md5":"0123456789abcdef0123456789abcdef","date":"2030-01-01"})")
            .replace("$A", A));
    auto changed = fetchCatalog();
    ASSERT_NE(changed, nullptr);

    const auto checkedDate = core.getChapterDate(A);
    ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
    ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; }));
    core.setCatalog(changed.release(), false);
    ASSERT_EQ(core.getDownloadStatus(0), Core::downloading) << "the transfer ended before the change";
    ASSERT_TRUE(waitUntilEnded({A}));

    // Whatever the transfer left, the movie on disk is not taken for the
    // version the catalog announces now.
    if (core.isMovieFileAvailable(A))
    {
        EXPECT_EQ(md5(movieFile(A)), getMovie(A)["md5"].toString());
        EXPECT_EQ(core.getMovieDate(A), checkedDate);
        EXPECT_LT(core.getMovieDate(A), core.getChapterDate(A));
    }
}

// A backup of a chapter is older than the version a download of it fetches.
// Restored under a running download, the backup would either be renamed over
// at once or, restored after the rename but before the end is reported, take
// the new version's date: the older movie, never offered as an update again.
TEST_F(Downloads, ARestoreNeverReplacesAChapterThatADownloadIsWriting)
{
    installServerCatalog();

    const auto backups = sandbox.getChildFile("backups");
    const auto old = makeBytes(70000, 7);
    ASSERT_TRUE(backups.createDirectory() &&
                backups.getChildFile(A + ".bin").replaceWithData(old.getData(), old.getSize()));
    MovieLocalInfo backedUp;
    backedUp.setMovieDate(juce::Time(2001, 0, 1, 0, 0));
    ASSERT_TRUE(backedUp.writeToFile(backups.getChildFile(A + ".xml")));

    struct Case
    {
        const char* name;
        const char* waitsFor; // "" none, "start": the other entry ends first, "report": the end's report
        bool restored;
    };
    const Case cases[] = {
        {"waiting behind another entry", "start", true},
        {"during the transfer", "", false},
        {"after the rename, before the end is reported", "report", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::String waitsFor(c.waitsFor);
        site.server.reset();
        core.removeCompletedDownloads(false);
        core.removeMovie(A, false);
        core.removeMovie(B, false);
        addFault(R"({"route":"movie","kind":"throttle","bytes_per_second":200000})");

        if (waitsFor == "start")
        {
            ASSERT_TRUE(core.appendDownload("astro", B, "b", true));
        }

        ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
        const auto index = core.getDownloadIndex(A);
        ASSERT_TRUE(waitFor([&] { return core.getDownloadProgress(0) > 0.0f; })); // the first entry runs

        std::optional<HeldWriteLock> held;
        if (waitsFor == "report")
        {
            held.emplace(core.getLock());
            ASSERT_TRUE(waitFor([&] { return core.getDownloadStatus(index) == Core::completed; }));
            ASSERT_EQ(md5(movieFile(A)), getMovie(A)["md5"].toString());
        }

        recorder.take();
        EXPECT_EQ(core.restoreMovieFile(A, backups, true), c.restored);
        EXPECT_EQ(recorder.take().contains("fr;" + A), c.restored);
        held.reset();

        // Whatever came first, the chapter ends as the version downloaded,
        // with the catalog's date of that version.
        ASSERT_TRUE(waitUntilEnded({A}));
        EXPECT_EQ(core.getDownloadStatus(index), Core::completed);
        EXPECT_EQ(md5(movieFile(A)), getMovie(A)["md5"].toString());
        EXPECT_EQ(core.getMovieDate(A), core.getChapterDate(A));
        MovieLocalInfo onDisk;
        ASSERT_TRUE(onDisk.readFromFile(movieFile(A).getSiblingFile(A + ".xml")));
        EXPECT_EQ(onDisk.getMovieDate(), core.getChapterDate(A));
    }

    // Once the download has ended, the chapter is restored as asked.
    core.removeMovie(A, false);
    EXPECT_TRUE(core.restoreMovieFile(A, backups, true));
    EXPECT_TRUE(holds(movieFile(A), old));
    EXPECT_EQ(core.getMovieDate(A), juce::Time(2001, 0, 1, 0, 0));
}

TEST_F(Downloads, QueuingKeepsRunningEntriesAndReplacesFinishedOnes)
{
    installServerCatalog();
    addFault(R"({"route":"movie","kind":"throttle","bytes_per_second":400000})");

    ASSERT_TRUE(core.appendDownload("astro", A, "a", true));
    ASSERT_TRUE(core.appendDownload("astro", B, "b", true));
    recorder.take();

    // Waiting or downloading: nothing changes.
    EXPECT_TRUE(core.appendDownload("astro", A, "again", true));
    EXPECT_TRUE(core.appendDownload("astro", B, "again", true));
    EXPECT_EQ(core.getNumDownloads(), 2);
    EXPECT_EQ(core.getDownloadLabel(0), "a");
    EXPECT_FALSE(recorder.take().contains("cl"));

    ASSERT_TRUE(waitUntilEnded({A, B}));
    recorder.take();

    // Finished: the entry is replaced by a new one at the end, which finds
    // the file in place and asks the server for nothing.
    site.server.post("_control/requests/clear", "{}");
    EXPECT_TRUE(core.appendDownload("astro", A, "renewed", true));
    EXPECT_EQ(core.getNumDownloads(), 2);
    EXPECT_EQ(core.getDownloadIndex(A), 1);
    EXPECT_EQ(core.getDownloadLabel(1), "renewed");
    ASSERT_TRUE(waitFor([&] { return lastLogText(A).startsWith(" - Download skipped"); }));
    EXPECT_TRUE(getRequests("movie").isEmpty());
    EXPECT_EQ(recorder.take(), juce::StringArray("cl", "cl", "df;" + A));

    EXPECT_TRUE(core.removeCompletedDownloads(true));
    EXPECT_EQ(core.getNumDownloads(), 0);
    EXPECT_EQ(recorder.take(), juce::StringArray("cl", "cl"));
    EXPECT_FALSE(core.removeCompletedDownloads(true));
    EXPECT_TRUE(recorder.take().isEmpty());
}

// Every id that can name a folder without leaving its own keeps its state on
// disk and can be downloaded; each other one is refused, once in the log, and
// nothing is written outside the users folder.
TEST_F(Downloads, IdsThatCanNameAFolderKeepTheirStateAndTheOthersAreLoggedOnce)
{
    struct Case
    {
        juce::String id;
        bool kept;
    };
    const auto longId = juce::String::repeatedString("l", 200);
    const Case cases[] = {{".intro", true}, {"c#1", true}, {"a,b", true}, {"x@y", true}, {longId, true},
                          {"..", false},    {".", false},  {"a/b", true}, {"~x", false}, {"~", false}};

    juce::StringArray ids;
    for (const auto& c : cases)
        ids.add(c.id);

    const auto document =
        CatalogFixtures::makeDocument("u1", {{ids}})
            .replace("http://127.0.0.1:1/movies/", site.server.getBaseAddress() + "movies/");
    core.setUsersDirectory(users, false);
    core.setCatalog(CatalogFixtures::read(document).release(), false);

    const auto refusals = [&](const juce::String& kind, const juce::String& id)
    {
        const auto start = kind + " id " + juce::JSON::toString(id) + " cannot name a folder";
        int n = 0;
        for (const auto& line : log.getLines())
            n += line.startsWith(start) ? 1 : 0;
        return n;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE("movie id \"" + c.id.toStdString() + "\"");
        EXPECT_TRUE(core.setFavorite(c.id, true, true));
        core.addMarker(c.id, MovieMarker::normal, "m", 1.0, true);
        EXPECT_EQ(core.appendDownload("c0", c.id, c.id, false), c.kept);

        const auto folder = core.getMovieDirectory(c.id);
        EXPECT_EQ(folder.isDirectory(), c.kept);
        if (c.kept)
        {
            EXPECT_EQ(folder.getParentDirectory(), users.getChildFile("u1"));
        }
    }

    // The server has none of these files: every entry ends.
    ASSERT_TRUE(waitFor(
        [&]
        {
            for (int i = 0; i < core.getNumDownloads(); ++i)
                if (core.getDownloadStatus(i) != Core::failed)
                    return false;
            return true;
        }));

    // A new catalog reads the state back from disk.
    core.setCatalog(CatalogFixtures::read(document).release(), false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE("movie id \"" + c.id.toStdString() + "\"");
        int course = -1, lesson = -1, chapter = -1;
        ASSERT_TRUE(core.findMovieId(c.id, course, lesson, chapter));
        EXPECT_EQ(core.isFavorite(course, lesson, chapter), c.kept);
        EXPECT_EQ(core.getNumMarkers(c.id), c.kept ? 1 : 0);
        EXPECT_EQ(refusals("Chapter", c.id), c.kept ? 0 : 1);
    }

    for (const auto& f : users.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
    {
        const auto path = juce::StringArray::fromTokens(f.getRelativePathFrom(users), "/", "");
        EXPECT_EQ(path[0], "u1") << f.getFullPathName();
        EXPECT_LE(path.size(), 3) << f.getFullPathName();
    }

    // User ids follow the same rule.
    for (const auto& c : cases)
    {
        SCOPED_TRACE("user id \"" + c.id.toStdString() + "\"");
        core.setCatalog(CatalogFixtures::make(c.id, {{{"m1"}}}).release(), false);
        core.setFavorite("m1", true, false);
        core.setCatalog(CatalogFixtures::make(c.id, {{{"m1"}}}).release(), false);

        EXPECT_EQ(core.isFavorite(0, 0, 0), c.kept);
        EXPECT_EQ(core.getUserDirectory().isDirectory(), c.kept);
        EXPECT_EQ(refusals("User", c.id), c.kept ? 0 : 1);
    }

    // The sandbox holds the users folder alone.
    EXPECT_EQ(sandbox.findChildFiles(juce::File::findFilesAndDirectories, false),
              juce::Array<juce::File>(users));
}

TEST_F(Downloads, OnlyAWebAddressOfASignedInCatalogIsQueuedWithItsIdsEscaped)
{
    EXPECT_FALSE(core.appendDownload("c0", "m1", "no catalog", true));

    const std::vector<CatalogFixtures::CourseLessons> courses = {{{"m1", "x/y?z#w %"}}};
    const auto document = CatalogFixtures::makeDocument("u1", courses);
    core.setUsersDirectory(users, false);

    core.setCatalog(CatalogFixtures::make("", courses).release(), false);
    EXPECT_FALSE(core.appendDownload("c0", "m1", "anonymous", true));

    const auto withBase = [&](const juce::String& base)
    { return CatalogFixtures::read(document.replace("http://127.0.0.1:1/movies/", base)).release(); };

    core.setCatalog(withBase("file:///tmp/"), false);
    EXPECT_FALSE(core.appendDownload("c0", "m1", "not the web", true));
    EXPECT_EQ(core.getNumDownloads(), 0);
    EXPECT_TRUE(recorder.take().isEmpty());

    // Each id is one path segment: nothing in it can end the segment, the
    // path or the address, nor step up a folder.
    core.setCatalog(withBase(site.server.getBaseAddress() + "movies/"), false);
    ASSERT_TRUE(core.appendDownload("..", "x/y?z#w %", "odd", true));
    ASSERT_TRUE(waitUntilEnded({"x/y?z#w %"}));

    const auto requests = getRequests("movie");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["path"].toString(), "/movies/%2E%2E/x%2Fy%3Fz%23w%20%25/x%2Fy%3Fz%23w%20%25.bin");

    // An id that cannot name a folder safely is not queued.
    const std::vector<CatalogFixtures::CourseLessons> unsafe = {{{".."}}};
    core.setCatalog(CatalogFixtures::make("u1", unsafe).release(), false);
    EXPECT_FALSE(core.appendDownload("c0", "..", "unsafe", true));
    EXPECT_EQ(core.getNumDownloads(), 1);
}
} // namespace
