#include "engine/SearchIndexQuery.h"

#include "engine/SearchDatabaseBuilder.h"
#include "engine/SearchStem.h"
#include "engine/UpdateSearchDatabaseThread.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// No transcript answer holds more words than this, each taking a letter and
// a separator at the least: a larger word index is damage in the file.
constexpr juce::int64 maxWordIndex = (juce::int64)UpdateSearchDatabaseThread::maxTranscriptsBytes / 2;

bool isWordIndex(juce::int64 value)
{
    return value >= 0 && value <= maxWordIndex;
}

// A prepared statement, finalized at the end of its scope. One that failed
// to prepare reports no rows.
class Statement
{
public:
    Statement(sqlite3* database, const char* sql)
    {
        sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement); }

    bool step() { return statement != nullptr && sqlite3_step(statement) == SQLITE_ROW; }
    void reset() { sqlite3_reset(statement); }

    void bindText(int index, const char* text, int numBytes)
    {
        sqlite3_bind_text(statement, index, text, numBytes, SQLITE_TRANSIENT);
    }

    void bindInt(int index, int value) { sqlite3_bind_int(statement, index, value); }

    const char* getText(int column) const
    {
        const auto* text = (const char*)sqlite3_column_text(statement, column);
        return text != nullptr ? text : "";
    }

    int getNumBytes(int column) const { return sqlite3_column_bytes(statement, column); }
    juce::int64 getInt64(int column) const { return sqlite3_column_int64(statement, column); }

    // The column's word index; false when the file holds anything else there
    // (a damaged file), which must never reach the arithmetic on indices.
    bool getWordIndex(int column, int& word) const
    {
        const auto value = getInt64(column);

        if (sqlite3_column_type(statement, column) != SQLITE_INTEGER || !isWordIndex(value))
            return false;

        word = (int)value;
        return true;
    }

    // The column's seconds of a time mark; false for anything else there.
    bool getMarkSeconds(int column, juce::int64& seconds) const
    {
        seconds = getInt64(column);
        return sqlite3_column_type(statement, column) == SQLITE_INTEGER &&
               SearchDatabaseBuilder::isMarkSeconds(seconds);
    }
    sqlite3_stmt* get() const { return statement; }

private:
    sqlite3_stmt* statement = nullptr;

    JUCE_DECLARE_NON_COPYABLE(Statement)
};

struct TimeMark
{
    int word;
    juce::int64 seconds;
};

// The words that the index holds for one chapter, in order: the word at
// `indices[i]` is the null-terminated text at `text.data() + offsets[i]`.
struct StoredWords
{
    std::vector<int> indices;
    std::vector<size_t> offsets;
    std::string text;
};

// A chapter with more candidates than this has its words read once, rather
// than the few words around each candidate one query at a time.
constexpr int maxQueriesPerChapter = 8;

// Hits or candidates in this many chapters or more have their time marks or
// runs read in one pass over the table rather than chapter by chapter, which
// would read the file all over when its pages are not in memory.
constexpr size_t minChaptersForOnePass = 64;

// As juce::String::startsWithIgnoreCase, on the UTF-8 that SQLite hands out.
bool startsWithIgnoreCase(const char* utf8, const juce::String& stem, int stemLength)
{
    return juce::CharPointer_UTF8(utf8).compareIgnoreCaseUpTo(stem.getCharPointer(), stemLength) == 0;
}

// The first text above every text that starts with the stem, in the order
// of the word index (SQLite's NOCASE): the stem with its last byte raised.
// Folding may raise the bound further; a range that is too wide only brings
// candidates that the exact test drops.
std::string upperBoundOf(const juce::String& stem)
{
    std::string bound(stem.toRawUTF8());

    while (!bound.empty() && (unsigned char)bound.back() == 0xff)
        bound.pop_back();

    if (!bound.empty())
        bound.back() = (char)((unsigned char)bound.back() + 1);

    return bound;
}

// What the search has learnt about one chapter so far.
struct Chapter
{
    std::string key; // the movie id's bytes as stored
    juce::String movieId;
    std::vector<TimeMark> marks; // by word index, then by seconds
    bool marksLoaded = false;
    bool segmentKnown = false;
    size_t before = 0, after = 0;        // the marks around the last word looked up
    juce::Array<double>* hits = nullptr; // the list in the results, from its first hit
    int firstHit = 0;                    // where this search's hits begin in it
    std::vector<int> hitWords;           // the word index of each hit, in the order found
    bool hitsInOrder = true;
    int numQueries = 0;
    std::unique_ptr<StoredWords> words;
    int ordinal = 0;                       // names the chapter in the sets of scanned stems
    std::vector<std::pair<int, int>> runs; // stored word indices, first to last, in order
    bool runsLoaded = false;
    bool reading = false;         // while rows of many chapters are read in one pass
    const char* damage = nullptr; // what of the chapter's rows was found damaged: it gives no hits
};

// The chapter, among those the search knows, of each row of a statement
// whose first column is the movie id; none for another chapter. A chapter's
// rows mostly come together: its id is looked up once for a run of them.
class RowChapters
{
public:
    explicit RowChapters(std::unordered_map<std::string, Chapter>& chapters_) : chapters(chapters_) {}

    Chapter* find(const Statement& row)
    {
        const auto* id = row.getText(0);
        const auto numBytes = (size_t)row.getNumBytes(0);

        if (first || key.size() != numBytes || std::memcmp(key.data(), id, numBytes) != 0)
        {
            first = false;
            key.assign(id, numBytes);
            const auto found = chapters.find(key);
            chapter = found != chapters.end() ? &found->second : nullptr;
        }

        return chapter;
    }

private:
    std::unordered_map<std::string, Chapter>& chapters;
    std::string key;
    Chapter* chapter = nullptr;
    bool first = true;
};

// A candidate of the driving keyword that has not failed a test yet.
struct Candidate
{
    Chapter* chapter;
    int word;
};

// A further keyword whose words are read from the word index in one go, when
// that is cheaper than looking at the candidates' neighbours one by one: one
// row of the index costs about what one lookup does when the file's pages are
// in memory, but lookups read the file all over when they are not.
constexpr juce::int64 rowsPerLookup = 64;

juce::uint64 placeKey(int ordinal, int word)
{
    return ((juce::uint64)(juce::uint32)ordinal << 32) | (juce::uint32)word;
}

// The search runs from the keyword whose stem the fewest stored words start
// with: each of its words is a candidate, which holds when the stored words
// before and after it start with the other stems. So a phrase costs what its
// rarest word costs, however common the others are.
class WordSearch
{
public:
    WordSearch(sqlite3* database_, const juce::StringArray& keywords,
               SearchIndexQuery::Occurrences& occurrences_)
        : database(database_),
          nextWords(database, "SELECT wordindex, word FROM main.words WHERE idmovie=?1 AND wordindex > ?2 "
                              "ORDER BY wordindex ASC LIMIT ?3"),
          previousWords(database,
                        "SELECT wordindex, word FROM main.words WHERE idmovie=?1 AND wordindex < ?2 "
                        "ORDER BY wordindex DESC LIMIT ?3"),
          chapterMarks(database, "SELECT wordindex, seconds FROM main.timestamps WHERE idmovie=?1"),
          chapterWords(database,
                       "SELECT wordindex, word FROM main.words WHERE idmovie=?1 ORDER BY wordindex ASC"),
          chapterRuns(
              database,
              "SELECT firstword, lastword FROM main.wordruns WHERE idmovie=?1 ORDER BY firstword ASC"),
          wordAt(database, "SELECT word FROM main.words WHERE idmovie=?1 AND wordindex=?2"),
          occurrences(occurrences_)
    {
        // The first keyword's stem loses its "%" and "_", which a prefix
        // query would take for any text; the others compare as they stand.
        for (int i = 0; i < keywords.size(); ++i)
        {
            stems.add(SearchStem::make(keywords[i], i == 0));
            stemLengths.push_back(stems[i].length());
        }
    }

    void run()
    {
        driver = pickDriver();

        // An index made by an older version of the program has no runs: the
        // neighbours of a candidate are then read from the words themselves.
        const bool hasRuns = chapterRuns.get() != nullptr;

        if (driver < 0)
            hasRuns ? findFromEveryRun() : findFromEveryWord();
        else
            hasRuns ? findFromStemWithRuns() : findFromStem(stems[driver]);

        // A chapter's hits go out in the order its words are spoken,
        // whatever order the index handed the candidates out in.
        for (auto& entry : chapters)
            if (!entry.second.hitsInOrder)
                putHitsInOrder(entry.second);

        dropHitsOfDamagedChapters();
    }

private:
    static void markDamaged(Chapter& chapter, const char* what)
    {
        if (chapter.damage == nullptr)
            chapter.damage = what;
    }

    // A damaged chapter gives no hits: what it gave before the damage showed
    // goes again. The index is made anew by the next update; until then the
    // log tells why the chapter is never found.
    void dropHitsOfDamagedChapters()
    {
        const Chapter* first = nullptr;
        int numDamaged = 0;

        for (auto& [key, chapter] : chapters)
        {
            if (chapter.damage == nullptr)
                continue;

            if (first == nullptr || chapter.ordinal < first->ordinal)
                first = &chapter;

            ++numDamaged;

            if (chapter.hits == nullptr)
                continue;

            chapter.hits->removeRange(chapter.firstHit, chapter.hits->size() - chapter.firstHit);
        }

        for (const auto& entry : chapters)
            if (entry.second.damage != nullptr)
                if (const auto found = occurrences.find(entry.second.movieId);
                    found != occurrences.end() && found->second.isEmpty())
                    occurrences.erase(found);

        if (indexDamage != nullptr)
            juce::Logger::writeToLog("search index damaged (" + juce::String(indexDamage) +
                                     "): searched without them until the index is made anew");

        if (first != nullptr)
            juce::Logger::writeToLog("search index damaged (" + juce::String(first->damage) + " of movie " +
                                     first->movieId + ", " + juce::String(numDamaged) +
                                     " chapter(s) in all): their words are not searched until the index "
                                     "is made anew");
    }

    // The keyword whose stem the fewest stored words start with; -1 when
    // every stem is empty (every word is a candidate then).
    int pickDriver()
    {
        std::vector<int> nonEmpty;

        for (int i = 0; i < stems.size(); ++i)
            if (stems[i].isNotEmpty())
                nonEmpty.push_back(i);

        if (nonEmpty.size() <= 1)
            return nonEmpty.empty() ? -1 : nonEmpty[0];

        // Counted up to a limit that grows until one stem stays below it,
        // so that counting costs about what the rarest stem costs.
        for (juce::int64 limit = 256;; limit *= 8)
        {
            int best = -1;
            juce::int64 bestCount = limit;

            for (const auto j : nonEmpty)
            {
                const auto n = countWords(stems[j], bestCount);

                if (n < bestCount)
                {
                    best = j;
                    bestCount = n;
                }
            }

            if (best >= 0)
                return best;
        }
    }

    // How many stored words start with the stem, counted up to `limit`.
    juce::int64 countWords(const juce::String& stem, juce::int64 limit)
    {
        const auto upper = upperBoundOf(stem);
        count.reset();
        count.bindText(1, stem.toRawUTF8(), -1);
        count.bindText(2, upper.data(), (int)upper.size());
        sqlite3_bind_int64(count.get(), 3, limit);
        return count.step() ? count.getInt64(0) : 0;
    }

    void findFromStem(const juce::String& stem)
    {
        Statement candidates(database,
                             "SELECT idmovie, wordindex, word FROM main.words WHERE word >= ?1 COLLATE "
                             "NOCASE AND word < ?2 COLLATE NOCASE");
        const auto upper = upperBoundOf(stem);
        candidates.bindText(1, stem.toRawUTF8(), -1);
        candidates.bindText(2, upper.data(), (int)upper.size());

        while (candidates.step())
        {
            if (!startsWithIgnoreCase(candidates.getText(2), stem, stemLengths[(size_t)driver]))
                continue;

            auto& chapter = findChapter(candidates.getText(0), candidates.getNumBytes(0));
            int word = 0;

            if (candidates.getWordIndex(1, word))
                check(chapter, word);
            else
                markDamaged(chapter, "a word index");
        }
    }

    // Every stored word is a candidate. Each chapter's word indices come as
    // one text, which spares SQLite handing out two million rows one by one.
    // The text joins them with ",", so it tells them apart only when each
    // is an integer: the chapter's other values are counted apart.
    void findFromEveryWord()
    {
        driver = 0;
        Statement all(database, "SELECT idmovie, group_concat(wordindex), "
                                "sum(typeof(wordindex) <> 'integer') FROM main.words GROUP BY idmovie");

        while (all.step())
        {
            auto& chapter = findChapter(all.getText(0), all.getNumBytes(0));

            if (all.getInt64(2) != 0)
            {
                markDamaged(chapter, "a word index");
                continue;
            }

            const auto* text = all.getText(1);
            const auto* end = text + all.getNumBytes(1);
            const auto numWords = 1 + std::count(text, end, ',');
            chapter.hitWords.reserve(chapter.hitWords.size() + (size_t)numWords);
            occurrences[chapter.movieId].ensureStorageAllocated(occurrences[chapter.movieId].size() +
                                                                (int)numWords);

            // Decimal word indices separated by ",": anything else (a sign, a
            // number beyond any index, a text) is damage.
            while (text < end && chapter.damage == nullptr)
            {
                juce::int64 word = 0;
                const auto* start = text;

                while (text < end && *text >= '0' && *text <= '9' && word <= maxWordIndex)
                    word = word * 10 + (*text++ - '0');

                if (text == start || !isWordIndex(word) || (text < end && *text++ != ','))
                    markDamaged(chapter, "a word index");
                else
                    check(chapter, (int)word);
            }
        }
    }

    // The candidate at `word` stands for keyword `driver`: the stored words
    // before and after it must start with the other stems, and the hit is
    // at the first of them.
    void check(Chapter& chapter, int word)
    {
        if (chapter.damage != nullptr)
            return;

        const auto numBefore = driver;
        const auto numAfter = stems.size() - 1 - driver;

        if (numBefore == 0 && numAfter == 0)
            return addHit(chapter, word);

        if (chapter.words == nullptr && ++chapter.numQueries > maxQueriesPerChapter)
            loadWords(chapter);

        if (chapter.words != nullptr)
        {
            const auto& stored = *chapter.words;
            const auto at = (size_t)(std::lower_bound(stored.indices.begin(), stored.indices.end(), word) -
                                     stored.indices.begin());

            if (at < (size_t)numBefore || at + (size_t)numAfter >= stored.indices.size())
                return;

            const auto first = at - (size_t)numBefore;

            for (int j = 0; j < stems.size(); ++j)
                if (j != driver &&
                    !startsWithIgnoreCase(stored.text.data() + stored.offsets[first + (size_t)j], stems[j],
                                          stemLengths[(size_t)j]))
                    return;

            return addHit(chapter, stored.indices[first]);
        }

        auto firstWord = word;

        if (numBefore > 0)
        {
            previousWords.reset();
            previousWords.bindText(1, chapter.key.data(), (int)chapter.key.size());
            previousWords.bindInt(2, word);
            previousWords.bindInt(3, numBefore);

            for (int j = driver - 1; j >= 0; --j)
            {
                if (!previousWords.step() ||
                    !startsWithIgnoreCase(previousWords.getText(1), stems[j], stemLengths[(size_t)j]))
                    return;

                if (!previousWords.getWordIndex(0, firstWord))
                    return markDamaged(chapter, "a word index");
            }
        }

        if (numAfter > 0)
        {
            nextWords.reset();
            nextWords.bindText(1, chapter.key.data(), (int)chapter.key.size());
            nextWords.bindInt(2, word);
            nextWords.bindInt(3, numAfter);

            for (int j = driver + 1; j < stems.size(); ++j)
                if (!nextWords.step() ||
                    !startsWithIgnoreCase(nextWords.getText(1), stems[j], stemLengths[(size_t)j]))
                    return;
        }

        addHit(chapter, firstWord);
    }

    //==========================================================================
    // With the runs of stored word indices, a candidate's neighbours are known
    // without reading them: the words of each further keyword are then read
    // from the word index in one go when that is cheaper than a look at every
    // candidate, so a phrase costs what its rarest word costs even when the
    // file's pages are not in memory.
    void findFromStemWithRuns()
    {
        const auto n = (size_t)stems.size();
        std::vector<Candidate> found;
        {
            Statement range(database,
                            "SELECT idmovie, wordindex, word FROM main.words WHERE word >= ?1 COLLATE "
                            "NOCASE AND word < ?2 COLLATE NOCASE");
            const auto& stem = stems[driver];
            const auto upper = upperBoundOf(stem);
            range.bindText(1, stem.toRawUTF8(), -1);
            range.bindText(2, upper.data(), (int)upper.size());

            while (range.step())
            {
                if (!startsWithIgnoreCase(range.getText(2), stem, stemLengths[(size_t)driver]))
                    continue;

                auto& chapter = findChapter(range.getText(0), range.getNumBytes(0));
                int word = 0;

                if (range.getWordIndex(1, word))
                    found.push_back({&chapter, word});
                else
                    markDamaged(chapter, "a word index");
            }
        }

        std::vector<Chapter*> withCandidates;

        for (const auto& candidate : found)
            withCandidates.push_back(candidate.chapter);

        loadRunsOfMany(withCandidates);

        // Each candidate's place for every keyword; those whose phrase would
        // run past the chapter's first or last word drop out here.
        std::vector<Candidate> candidates;
        std::vector<int> places;
        candidates.reserve(found.size());
        places.reserve(found.size() * n);

        for (const auto& candidate : found)
        {
            places.resize(candidates.size() * n + n);

            if (findPlaces(*candidate.chapter, candidate.word, places.data() + candidates.size() * n))
                candidates.push_back(candidate);
        }

        places.resize(candidates.size() * n);

        // The further keywords, each read in one go unless its stem starts
        // too many words: then the candidates left are looked at one by one.
        // Longer stems tend to start fewer words: they go first, to thin the
        // candidates out for the others.
        std::vector<int> others, looked;

        for (int j = 0; j < stems.size(); ++j)
            if (j != driver && stems[j].isNotEmpty())
                others.push_back(j);

        std::stable_sort(others.begin(), others.end(),
                         [this](int a, int b) { return stemLengths[(size_t)a] > stemLengths[(size_t)b]; });

        for (const auto j : others)
        {
            std::vector<bool> matched;

            if (candidates.empty() ||
                !findStemAt(j, candidates, places, rowsPerLookup * (juce::int64)candidates.size(), matched))
            {
                looked.push_back(j);
                continue;
            }

            size_t kept = 0;

            for (size_t c = 0; c < candidates.size(); ++c)
            {
                if (!matched[c])
                    continue;

                candidates[kept] = candidates[c];
                std::copy_n(places.begin() + (long)(c * n), n, places.begin() + (long)(kept * n));
                ++kept;
            }

            candidates.resize(kept);
            places.resize(kept * n);
        }

        size_t numHits = 0;

        for (size_t c = 0; c < candidates.size(); ++c)
        {
            auto& chapter = *candidates[c].chapter;
            const auto* at = places.data() + c * n;

            if (std::all_of(looked.begin(), looked.end(),
                            [&](int j) { return storedWordStartsWith(chapter, at[j], j); }))
            {
                candidates[numHits] = candidates[c];
                candidates[numHits++].word = at[0];
            }
        }

        candidates.resize(numHits);
        std::vector<Chapter*> withHits;

        for (const auto& hit : candidates)
            withHits.push_back(hit.chapter);

        loadMarksOfMany(withHits);

        for (const auto& hit : candidates)
            addHit(*hit.chapter, hit.word);
    }

    // Every stored word is a candidate: its neighbours are known from the
    // runs, and every keyword matches every word.
    void findFromEveryRun()
    {
        {
            Statement all(database, "SELECT idmovie, firstword, lastword FROM main.wordruns");

            while (all.step())
                addRun(findChapter(all.getText(0), all.getNumBytes(0)), all, 1);
        }

        juce::int64 numRunWords = 0;

        for (auto& entry : chapters)
        {
            finishRuns(entry.second);

            for (const auto& [first, last] : entry.second.runs)
                numRunWords += (juce::int64)last - first + 1;
        }

        // Every stored word is a hit here: runs that claim more words than
        // the index holds (a damaged file) would make up hits by the million.
        // The words themselves are searched then.
        if (numRunWords > countStoredWords())
        {
            indexDamage = "runs of word indices beyond the stored words";
            chapters.clear();
            current = nullptr;
            return findFromEveryWord();
        }

        driver = 0;
        std::vector<int> places((size_t)stems.size());
        std::vector<Chapter*> all;

        for (auto& entry : chapters)
            if (entry.second.damage == nullptr)
                all.push_back(&entry.second);

        loadMarksOfMany(all);

        // Each chapter's hits come in the order of its words already.
        hitsComeInOrder = true;

        for (auto* chapterInList : all)
        {
            auto& chapter = *chapterInList;
            size_t numWords = 0;

            for (const auto& [first, last] : chapter.runs)
                numWords += (size_t)(last - first + 1);

            auto& list = occurrences[chapter.movieId];
            list.ensureStorageAllocated(list.size() + (int)numWords);

            for (const auto& [first, last] : chapter.runs)
                for (auto word = first; word <= last && chapter.damage == nullptr; ++word)
                    if (findPlaces(chapter, word, places.data()))
                        addHit(chapter, places[0]);
        }
    }

    juce::int64 countStoredWords()
    {
        Statement all(database, "SELECT count(*) FROM main.words");
        return all.step() ? all.getInt64(0) : 0;
    }

    // One row of a chapter's runs: its first and last word from the column on.
    static void addRun(Chapter& chapter, const Statement& row, int column)
    {
        int first = 0, last = 0;

        if (row.getWordIndex(column, first) && row.getWordIndex(column + 1, last) && first <= last)
            chapter.runs.emplace_back(first, last);
        else
            markDamaged(chapter, "a run of word indices");
    }

    // Once all of a chapter's runs are read: in order and apart, else none.
    static void finishRuns(Chapter& chapter)
    {
        auto& runs = chapter.runs;
        std::sort(runs.begin(), runs.end());

        for (size_t i = 1; i < runs.size(); ++i)
            if (runs[i].first <= runs[i - 1].second)
                markDamaged(chapter, "overlapping runs of word indices");

        if (chapter.damage != nullptr)
            runs.clear();

        chapter.runsLoaded = true;
    }

    // The stored word indices of every keyword when the driver's word is at
    // `word`: false when the chapter has too few stored words around it.
    bool findPlaces(Chapter& chapter, int word, int* at)
    {
        if (!chapter.runsLoaded)
            loadRuns(chapter);

        const auto& runs = chapter.runs;
        auto run = (size_t)(std::upper_bound(runs.begin(), runs.end(), std::make_pair(word, INT_MAX)) -
                            runs.begin());

        if (run == 0 || runs[run - 1].second < word)
            return false;

        const auto home = run - 1;
        at[driver] = word;

        run = home;
        for (int j = driver - 1; j >= 0; --j)
        {
            const auto next = at[j + 1];

            if (next > runs[run].first)
                at[j] = next - 1;
            else if (run > 0)
                at[j] = runs[--run].second;
            else
                return false;
        }

        run = home;
        for (int j = driver + 1; j < stems.size(); ++j)
        {
            const auto previous = at[j - 1];

            if (previous < runs[run].second)
                at[j] = previous + 1;
            else if (run + 1 < runs.size())
                at[j] = runs[++run].first;
            else
                return false;
        }

        return true;
    }

    // Which candidates have a word that starts with keyword j's stem at their
    // place for it, from one pass over the stem's range of the word index.
    // False, with the pass given up, when the stem starts `maxRows` words or
    // more.
    bool findStemAt(int j, const std::vector<Candidate>& candidates, const std::vector<int>& places,
                    juce::int64 maxRows, std::vector<bool>& matched)
    {
        const auto n = (size_t)stems.size();
        std::unordered_map<juce::uint64, size_t> wanted;
        wanted.reserve(candidates.size());

        for (size_t c = 0; c < candidates.size(); ++c)
            wanted.emplace(placeKey(candidates[c].chapter->ordinal, places[c * n + (size_t)j]), c);

        matched.assign(candidates.size(), false);
        Statement range(database, "SELECT idmovie, wordindex, word FROM main.words WHERE word >= ?1 COLLATE "
                                  "NOCASE AND word < ?2 COLLATE NOCASE LIMIT ?3");
        const auto& stem = stems[j];
        const auto upper = upperBoundOf(stem);
        range.bindText(1, stem.toRawUTF8(), -1);
        range.bindText(2, upper.data(), (int)upper.size());
        sqlite3_bind_int64(range.get(), 3, maxRows);
        juce::int64 numRows = 0;

        // The rows come by word, then by chapter.
        RowChapters rowChapters(chapters);

        while (range.step())
        {
            ++numRows;
            auto* chapter = rowChapters.find(range);
            int word = 0;

            if (chapter == nullptr)
                continue;

            if (!range.getWordIndex(1, word))
            {
                markDamaged(*chapter, "a word index");
                continue;
            }

            const auto found = wanted.find(placeKey(chapter->ordinal, word));

            if (found != wanted.end() && startsWithIgnoreCase(range.getText(2), stem, stemLengths[(size_t)j]))
                matched[found->second] = true;
        }

        return numRows < maxRows;
    }

    // Whether the stored word at `word` starts with keyword j's stem.
    bool storedWordStartsWith(Chapter& chapter, int word, int j)
    {
        if (chapter.words == nullptr && ++chapter.numQueries > maxQueriesPerChapter)
            loadWords(chapter);

        if (chapter.words != nullptr)
        {
            const auto& stored = *chapter.words;
            const auto at = std::lower_bound(stored.indices.begin(), stored.indices.end(), word);

            return at != stored.indices.end() && *at == word &&
                   startsWithIgnoreCase(stored.text.data() +
                                            stored.offsets[(size_t)(at - stored.indices.begin())],
                                        stems[j], stemLengths[(size_t)j]);
        }

        wordAt.reset();
        wordAt.bindText(1, chapter.key.data(), (int)chapter.key.size());
        wordAt.bindInt(2, word);
        return wordAt.step() && startsWithIgnoreCase(wordAt.getText(0), stems[j], stemLengths[(size_t)j]);
    }

    void loadRuns(Chapter& chapter)
    {
        chapterRuns.reset();
        chapterRuns.bindText(1, chapter.key.data(), (int)chapter.key.size());

        while (chapterRuns.step())
            addRun(chapter, chapterRuns, 0);

        finishRuns(chapter);
    }

    //==========================================================================
    Chapter& findChapter(const char* id, int numBytes)
    {
        // The rows of one chapter tend to come together: keep the last one.
        if (current != nullptr && (int)current->key.size() == numBytes &&
            std::memcmp(current->key.data(), id, (size_t)numBytes) == 0)
            return *current;

        std::string key(id, (size_t)numBytes);
        const auto [place, isNew] = chapters.try_emplace(key);
        auto& chapter = place->second;

        if (isNew)
        {
            chapter.ordinal = (int)chapters.size();
            chapter.key = std::move(key);
            chapter.movieId = juce::String::fromUTF8(id, numBytes);
        }

        current = &chapter;
        return chapter;
    }

    void loadWords(Chapter& chapter)
    {
        auto stored = std::make_unique<StoredWords>();
        chapterWords.reset();
        chapterWords.bindText(1, chapter.key.data(), (int)chapter.key.size());

        while (chapterWords.step())
        {
            int word = 0;

            // In order by the query; out of order only when damaged.
            if (!chapterWords.getWordIndex(0, word) ||
                (!stored->indices.empty() && word <= stored->indices.back()))
            {
                markDamaged(chapter, "a word index");
                break;
            }

            stored->indices.push_back(word);
            stored->offsets.push_back(stored->text.size());
            stored->text.append(chapterWords.getText(1), (size_t)chapterWords.getNumBytes(1));
            stored->text.push_back('\0');
        }

        chapter.words = std::move(stored);
    }

    void addHit(Chapter& chapter, int word)
    {
        if (chapter.damage != nullptr)
            return;

        if (!chapter.marksLoaded)
            loadMarks(chapter);

        if (chapter.damage != nullptr)
            return;

        const auto& marks = chapter.marks;
        const auto numMarks = marks.size();

        // `after`: the first mark past the word; `before`: the first of the
        // marks that share the word index of the last mark at or before the
        // word (where several marks share one, the earliest stands for all,
        // as the table's key orders them). Neighbouring words mostly fall
        // between the same two marks: the last answer is tried first.
        auto after = chapter.after;
        auto before = chapter.before;

        if (!(chapter.segmentKnown && (after == 0 || marks[after - 1].word <= word) &&
              (after == numMarks || marks[after].word > word)))
        {
            const auto byWord = [](const TimeMark& mark, int w) { return mark.word < w; };
            after = (size_t)(std::upper_bound(marks.begin(), marks.end(), word,
                                              [](int w, const TimeMark& mark) { return w < mark.word; }) -
                             marks.begin());
            before = after == 0 ? 0
                                : (size_t)(std::lower_bound(marks.begin(), marks.begin() + (long)after,
                                                            marks[after - 1].word, byWord) -
                                           marks.begin());
            chapter.after = after;
            chapter.before = before;
            chapter.segmentKnown = true;
        }

        int wordBefore = 0;
        double secondsBefore = 0.0;

        if (after > 0)
        {
            wordBefore = marks[before].word;
            secondsBefore = (double)marks[before].seconds;
        }

        // The first mark at or after the word: the group before, when the
        // word has marks of its own, else the one after.
        const auto next = after > 0 && wordBefore == word ? before : after;
        const bool hasAfter = next < numMarks;

        const auto time = SearchIndexQuery::getHitTime(word, wordBefore, secondsBefore, hasAfter,
                                                       hasAfter ? marks[next].word : 0,
                                                       hasAfter ? (double)marks[next].seconds : 0.0);

        if (chapter.hits == nullptr)
        {
            chapter.hits = &occurrences[chapter.movieId];
            chapter.firstHit = chapter.hits->size();
        }

        if (!hitsComeInOrder)
        {
            if (!chapter.hitWords.empty() && word < chapter.hitWords.back())
                chapter.hitsInOrder = false;

            chapter.hitWords.push_back(word);
        }

        chapter.hits->add(time);
    }

    static void putHitsInOrder(Chapter& chapter)
    {
        std::vector<int> order(chapter.hitWords.size());

        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int)i;

        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b)
                         { return chapter.hitWords[(size_t)a] < chapter.hitWords[(size_t)b]; });

        auto& list = *chapter.hits;
        const std::vector<double> found(list.begin() + chapter.firstHit, list.end());

        for (size_t i = 0; i < order.size(); ++i)
            list.set(chapter.firstHit + (int)i, found[(size_t)order[i]]);
    }

    void loadMarks(Chapter& chapter)
    {
        chapterMarks.reset();
        chapterMarks.bindText(1, chapter.key.data(), (int)chapter.key.size());

        while (chapterMarks.step())
            addMark(chapter, chapterMarks, 0);

        sortMarks(chapter);
    }

    // One row of a chapter's time marks: its word index and seconds from the column on.
    static void addMark(Chapter& chapter, const Statement& row, int column)
    {
        int word = 0;
        juce::int64 seconds = 0;

        if (!row.getWordIndex(column, word))
            markDamaged(chapter, "the word index of a time mark");
        else if (!row.getMarkSeconds(column + 1, seconds))
            markDamaged(chapter, "the seconds of a time mark");
        else
            chapter.marks.push_back({word, seconds});
    }

    // By word index, then by seconds: sorted here rather than by SQLite,
    // whose sorter costs more than the few marks of a chapter need.
    static void sortMarks(Chapter& chapter)
    {
        std::sort(chapter.marks.begin(), chapter.marks.end(),
                  [](const TimeMark& a, const TimeMark& b)
                  { return a.word != b.word ? a.word < b.word : a.seconds < b.seconds; });
        chapter.marksLoaded = true;
    }

    // The marks of these chapters, in one pass over the table when they are
    // many (otherwise each chapter's are read with its first hit).
    void loadMarksOfMany(const std::vector<Chapter*>& wanted)
    {
        const auto loaded = readRowsOfMany(
            "SELECT idmovie, wordindex, seconds FROM main.timestamps", wanted,
            [](const Chapter& c) { return c.marksLoaded; },
            [](Chapter& c, const Statement& row) { addMark(c, row, 1); });

        for (auto* chapter : loaded)
            sortMarks(*chapter);
    }

    // The runs of these chapters, likewise.
    void loadRunsOfMany(const std::vector<Chapter*>& wanted)
    {
        const auto loaded = readRowsOfMany(
            "SELECT idmovie, firstword, lastword FROM main.wordruns", wanted,
            [](const Chapter& c) { return c.runsLoaded; },
            [](Chapter& c, const Statement& row) { addRun(c, row, 1); });

        for (auto* chapter : loaded)
            finishRuns(*chapter);
    }

    // When enough of these chapters lack what `isLoaded` tells, one pass over
    // a table whose rows start with the movie id hands each of them its rows;
    // returns the chapters so served. A chapter's rows come together (the
    // table is filled chapter by chapter).
    template <typename IsLoaded, typename Take>
    std::vector<Chapter*> readRowsOfMany(const char* sql, const std::vector<Chapter*>& wanted,
                                         IsLoaded isLoaded, Take take)
    {
        std::vector<Chapter*> missing;

        for (auto* chapter : wanted)
        {
            if (!isLoaded(*chapter) && !chapter->reading)
            {
                chapter->reading = true;
                missing.push_back(chapter);
            }
        }

        if (missing.size() >= minChaptersForOnePass)
        {
            Statement all(database, sql);
            RowChapters rowChapters(chapters);

            while (all.step())
                if (auto* into = rowChapters.find(all); into != nullptr && into->reading)
                    take(*into, all);
        }

        for (auto* chapter : missing)
            chapter->reading = false;

        if (missing.size() < minChaptersForOnePass)
            missing.clear();

        return missing;
    }

    sqlite3* database;
    Statement count{database, "SELECT count(*) FROM (SELECT 1 FROM main.words WHERE word >= ?1 COLLATE "
                              "NOCASE AND word < ?2 COLLATE NOCASE LIMIT ?3)"};
    Statement nextWords, previousWords, chapterMarks, chapterWords, chapterRuns, wordAt;
    juce::StringArray stems;
    std::vector<int> stemLengths;
    int driver = -1;
    bool hitsComeInOrder = false;
    const char* indexDamage = nullptr; // damage that concerns no one chapter
    SearchIndexQuery::Occurrences& occurrences;

    std::unordered_map<std::string, Chapter> chapters;
    Chapter* current = nullptr;
};
} // namespace

void SearchIndexQuery::run(sqlite3* database, const juce::StringArray& keywords, Occurrences& occurrences)
{
    if (database == nullptr || keywords.isEmpty())
        return;

    // One read transaction for all the search's statements, rather than one
    // each: SQLite then locks the file and checks it for changes only once.
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    {
        WordSearch search(database, keywords, occurrences);
        search.run();
    }
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
}

double SearchIndexQuery::getHitTime(int word, int wordBefore, double secondsBefore, bool hasAfter,
                                    int wordAfter, double secondsAfter)
{
    auto time = secondsBefore;

    if (hasAfter && wordAfter > wordBefore)
        time = secondsBefore + (secondsAfter - secondsBefore) * ((double)word - (double)wordBefore) /
                                   ((double)wordAfter - (double)wordBefore);

    return std::max(std::max(secondsBefore, time - 2.0) - 3.0, 0.0);
}
