#include "engine/SearchDatabaseBuilder.h"

#include "engine/MovieMarker.h"
#include "engine/TranscriptTokenizer.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

const char* const SearchDatabaseBuilder::createWordsTable =
    "CREATE TABLE main.words (idmovie VARCHAR(255), wordindex INTEGER, word VARCHAR(255), "
    "PRIMARY KEY(idmovie, wordindex))";

const char* const SearchDatabaseBuilder::createTimestampsTable =
    "CREATE TABLE main.timestamps (idmovie VARCHAR(255), seconds INTEGER, wordindex INTEGER, "
    "PRIMARY KEY(idmovie, seconds))";

const char* const SearchDatabaseBuilder::createWordRunsTable =
    "CREATE TABLE main.wordruns (idmovie VARCHAR(255), firstword INTEGER, lastword INTEGER, "
    "PRIMARY KEY(idmovie, firstword)) WITHOUT ROWID";

bool SearchDatabaseBuilder::isMarkSeconds(juce::int64 seconds)
{
    return seconds >= 0 && seconds <= (juce::int64)MovieMarker::maxTime;
}

namespace
{
// The search's prefix query ("word LIKE 'abc%'") can use an index only when
// it compares without regard to ASCII case, as LIKE does. The index also
// holds the columns the query reads, so the table itself is not visited.
const char* const createWordIndex =
    "CREATE INDEX main.words_word ON words (word COLLATE NOCASE, idmovie, wordindex)";

// How many virtual machine steps SQLite takes between two looks at the stop
// request; long statements (the index, the commit) end soon after one.
constexpr int progressSteps = 10000;

bool syncFileToDisk(const juce::File& file)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
} // namespace

int SearchDatabaseBuilder::progressHandler(void* builder)
{
    return static_cast<SearchDatabaseBuilder*>(builder)->internal_shouldStop() ? 1 : 0;
}

bool SearchDatabaseBuilder::internal_shouldStop()
{
    // Once seen, a stop request stays: a statement that it broke off must
    // not pass for a finished one.
    if (!stopRequested && shouldStop != nullptr && shouldStop())
        stopRequested = true;

    return stopRequested;
}

//==============================================================================
// The word indices of one chapter that hold a stored word, as runs of
// consecutive indices (first -> last), each run as long as it can be.
namespace
{
class StoredRuns
{
public:
    void add(int index)
    {
        // A chapter's words come in order: mostly the last run grows.
        if (!runs.empty())
        {
            auto last = std::prev(runs.end());

            if (last->second + 1 == index)
            {
                last->second = index;
                return;
            }

            if (last->second < index)
            {
                runs.emplace(index, index);
                return;
            }
        }

        // A chapter id met again fills the places its first text left free.
        auto next = runs.upper_bound(index);
        auto first = index, lastIndex = index;

        if (next != runs.begin())
        {
            auto previous = std::prev(next);

            if (previous->second >= index)
                return;

            if (previous->second + 1 == index)
            {
                first = previous->first;
                runs.erase(previous);
            }
        }

        if (next != runs.end() && next->first == index + 1)
        {
            lastIndex = next->second;
            runs.erase(next);
        }

        runs.emplace(first, lastIndex);
    }

    const std::map<int, int>& get() const { return runs; }

private:
    std::map<int, int> runs;
};
} // namespace

//==============================================================================
// The two insert statements, prepared once and reset and rebound per row. A
// row that the database refuses (a key that is there already) is left out:
// the first one stays.
class SearchDatabaseBuilder::Inserter : public TranscriptTokenizer::Listener
{
public:
    explicit Inserter(sqlite3* database)
    {
        sqlite3_prepare_v2(database, "INSERT INTO main.words (idmovie, wordindex, word) VALUES (?1, ?2, ?3)",
                           -1, &words, nullptr);
        sqlite3_prepare_v2(database,
                           "INSERT INTO main.timestamps (idmovie, seconds, wordindex) VALUES (?1, ?2, ?3)",
                           -1, &timestamps, nullptr);
    }

    ~Inserter() override
    {
        sqlite3_finalize(timestamps);
        sqlite3_finalize(words);
    }

    // A reset keeps the bindings, so the chapter's id is bound once for all
    // of its rows; the other values are bound anew for each row, and SQLite
    // reads them only during the step.
    void setMovieId(const juce::String& id)
    {
        movieId = id;
        movieIds.push_back(movieId.toStdString());
        currentRuns = &storedRuns[movieIds.back()];
        sqlite3_reset(words);
        sqlite3_bind_text(words, 1, movieId.toRawUTF8(), -1, SQLITE_STATIC);
    }

    void wordFound(int wordIndex, const char* utf8, int numBytes) override
    {
        if (words == nullptr)
            return;

        sqlite3_reset(words);
        sqlite3_bind_int(words, 2, wordIndex);
        sqlite3_bind_text(words, 3, utf8, numBytes, SQLITE_STATIC);

        if (sqlite3_step(words) == SQLITE_DONE)
            currentRuns->add(wordIndex);
    }

    // The marks are inserted after all words, in the order found (so the
    // first of two with the same key stays): the table's pages then lie
    // together in the file, and a search that reads the marks of many
    // chapters reads them in one sweep.
    void timeMarkFound(juce::int64 seconds, int wordIndex) override
    {
        if (isMarkSeconds(seconds))
            marks.push_back({movieIds.size() - 1, seconds, wordIndex});
    }

    void writeMarks()
    {
        size_t boundChapter = std::numeric_limits<size_t>::max();

        for (const auto& mark : marks)
        {
            if (timestamps == nullptr)
                return;

            sqlite3_reset(timestamps);

            if (mark.chapter != boundChapter)
            {
                boundChapter = mark.chapter;
                const auto& id = movieIds[boundChapter];
                sqlite3_bind_text(timestamps, 1, id.data(), (int)id.size(), SQLITE_STATIC);
            }

            sqlite3_bind_int64(timestamps, 2, mark.seconds);
            sqlite3_bind_int(timestamps, 3, mark.wordIndex);
            sqlite3_step(timestamps);
        }
    }

    // Which word indices of each chapter hold a stored word, so that a
    // search knows a word's stored neighbours without reading them.
    void writeRuns(sqlite3* database) const
    {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database,
                           "INSERT INTO main.wordruns (idmovie, firstword, lastword) VALUES (?1, ?2, ?3)", -1,
                           &insert, nullptr);

        for (const auto& [id, runs] : storedRuns)
        {
            for (const auto& [first, last] : runs.get())
            {
                sqlite3_reset(insert);
                sqlite3_bind_text(insert, 1, id.data(), (int)id.size(), SQLITE_STATIC);
                sqlite3_bind_int(insert, 2, first);
                sqlite3_bind_int(insert, 3, last);
                sqlite3_step(insert);
            }
        }

        sqlite3_finalize(insert);
    }

private:
    sqlite3_stmt* words = nullptr;
    sqlite3_stmt* timestamps = nullptr;
    juce::String movieId; // bound to the words statement

    struct Mark
    {
        size_t chapter; // in movieIds
        juce::int64 seconds;
        int wordIndex;
    };

    std::vector<std::string> movieIds; // of each chapter text, in order
    std::vector<Mark> marks;
    std::unordered_map<std::string, StoredRuns> storedRuns;
    StoredRuns* currentRuns = nullptr;
};

//==============================================================================
SearchDatabaseBuilder::SearchDatabaseBuilder(const juce::File& file_, std::function<bool()> shouldStop_)
    : file(file_), shouldStop(std::move(shouldStop_))
{
}

SearchDatabaseBuilder::~SearchDatabaseBuilder()
{
    if (database != nullptr)
        internal_discard();
}

bool SearchDatabaseBuilder::build(const juce::XmlElement& root)
{
    if (!internal_open() || !internal_fill(root) || !internal_finish())
    {
        internal_discard();
        return false;
    }

    return true;
}

bool SearchDatabaseBuilder::internal_open()
{
    if (sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;

    sqlite3_progress_handler(database, progressSteps, progressHandler, this);

    // Nobody reads the file before it is whole, and a crash leaves only a
    // throw-away file: no journal, no syncs, no locking between writes.
    internal_exec("PRAGMA journal_mode=OFF");
    internal_exec("PRAGMA synchronous=OFF");
    internal_exec("PRAGMA locking_mode=EXCLUSIVE");

    // The word index is made at the end by sorting every word; helper
    // threads share that work.
    const auto helpers = juce::jlimit(0, 4, juce::SystemStats::getNumCpus() - 1);
    internal_exec(("PRAGMA threads=" + juce::String(helpers)).toRawUTF8());

    // Failures to create a table show as missing rows, as for any refused row.
    internal_exec(createWordsTable);
    internal_exec(createTimestampsTable);
    internal_exec(createWordRunsTable);

    return internal_exec("BEGIN");
}

bool SearchDatabaseBuilder::internal_fill(const juce::XmlElement& root)
{
    Inserter inserter(database);

    for (auto* course = root.getChildByName("course"); course != nullptr;
         course = course->getNextElementWithTagName("course"))
    {
        for (auto* lesson = course->getChildByName("lesson"); lesson != nullptr;
             lesson = lesson->getNextElementWithTagName("lesson"))
        {
            for (auto* chapter = lesson->getChildByName("chapter"); chapter != nullptr;
                 chapter = chapter->getNextElementWithTagName("chapter"))
            {
                const auto text = chapter->getChildElementAllSubText("text", {}).trim();

                if (text.isEmpty())
                    continue;

                inserter.setMovieId(chapter->getStringAttribute("id"));

                if (!TranscriptTokenizer::tokenize(text, inserter, [this] { return internal_shouldStop(); }))
                    return false;
            }
        }
    }

    if (stopRequested)
        return false;

    inserter.writeMarks();
    inserter.writeRuns(database);
    return !stopRequested;
}

bool SearchDatabaseBuilder::internal_finish()
{
    // Everything is written by the commit; a file whose commit or close
    // failed is not whole and must not replace a working index.
    if (!internal_exec(createWordIndex) || !internal_exec("COMMIT") || stopRequested)
        return false;

    const auto closed = sqlite3_close(database) == SQLITE_OK;
    database = nullptr;
    return closed && syncFileToDisk(file);
}

void SearchDatabaseBuilder::internal_discard()
{
    // Closing frees the statements' connection even when unfinished work
    // is left; the half-built file is of no use to anybody.
    sqlite3_close_v2(database);
    database = nullptr;

    if (file.existsAsFile())
        file.deleteFile();
}

bool SearchDatabaseBuilder::internal_exec(const char* sql)
{
    return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
