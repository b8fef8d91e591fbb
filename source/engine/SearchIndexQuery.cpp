#include "engine/SearchIndexQuery.h"

#include "engine/SearchStem.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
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
    int getInt(int column) const { return sqlite3_column_int(statement, column); }
    juce::int64 getInt64(int column) const { return sqlite3_column_int64(statement, column); }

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
// than the few words after each candidate one query at a time.
constexpr int maxQueriesPerChapter = 8;

// As juce::String::startsWithIgnoreCase, on the UTF-8 that SQLite hands out.
bool startsWithIgnoreCase(const char* utf8, const juce::String& stem, int stemLength)
{
    return juce::CharPointer_UTF8(utf8).compareIgnoreCaseUpTo(stem.getCharPointer(), stemLength) == 0;
}

// What the search has learnt about one chapter so far.
struct Chapter
{
    std::string key; // the movie id's bytes as stored
    juce::String movieId;
    std::vector<TimeMark> marks; // by word index, then by seconds
    bool marksLoaded = false;
    bool segmentKnown = false;
    size_t before = 0, after = 0;             // the marks around the last word looked up
    std::vector<std::pair<int, double>> hits; // word index and time, in the order found
    int numQueries = 0;
    std::unique_ptr<StoredWords> words;
};

class WordSearch
{
public:
    WordSearch(sqlite3* database, const juce::StringArray& keywords,
               SearchIndexQuery::Occurrences& occurrences_)
        : firstStem(SearchStem::make(keywords[0], true)),
          // An empty stem makes the pattern "%", which holds for every word:
          // then SQLite need not call LIKE for each of the rows.
          firstWords(database, firstStem.isEmpty()
                                   ? "SELECT idmovie, wordindex FROM main.words WHERE word IS NOT NULL"
                                   : "SELECT idmovie, wordindex FROM main.words WHERE word LIKE ?1"),
          nextWords(database, "SELECT wordindex, word FROM main.words WHERE idmovie=?1 AND wordindex > ?2 "
                              "ORDER BY wordindex ASC LIMIT ?3"),
          chapterMarks(database, "SELECT wordindex, seconds FROM main.timestamps WHERE idmovie=?1 "
                                 "ORDER BY wordindex ASC, seconds ASC"),
          chapterWords(database,
                       "SELECT wordindex, word FROM main.words WHERE idmovie=?1 ORDER BY wordindex ASC"),
          occurrences(occurrences_)
    {
        for (int i = 1; i < keywords.size(); ++i)
        {
            followingStems.add(SearchStem::make(keywords[i], false));
            stemLengths.push_back(followingStems[i - 1].length());
        }

        // The first keyword is a LIKE prefix (its stem has lost its own "%"
        // and "_", which would match anything).
        if (firstStem.isNotEmpty())
        {
            const auto pattern = firstStem + "%";
            firstWords.bindText(1, pattern.toRawUTF8(), -1);
        }
    }

    void run()
    {
        while (firstWords.step())
        {
            auto& chapter = findChapter(firstWords.getText(0), firstWords.getNumBytes(0));
            const auto word = firstWords.getInt(1);

            if (isFollowedByTheOtherKeywords(chapter, word))
                addHit(chapter, word);
        }

        // The index hands a chapter's words out in whatever order its plan
        // takes (by the words themselves, when it uses the word index); the
        // hits go out in the order they are spoken.
        for (auto& [key, chapter] : chapters)
        {
            if (chapter.hits.empty())
                continue;

            std::stable_sort(chapter.hits.begin(), chapter.hits.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });

            auto& list = occurrences[chapter.movieId];

            for (const auto& hit : chapter.hits)
                list.add(hit.second);
        }
    }

private:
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
            chapter.key = std::move(key);
            chapter.movieId = juce::String::fromUTF8(id, numBytes);
        }

        current = &chapter;
        return chapter;
    }

    // The words that the index stored after the candidate, as many as there
    // are further keywords, must each start with its keyword's stem.
    bool isFollowedByTheOtherKeywords(Chapter& chapter, int word)
    {
        if (followingStems.isEmpty())
            return true;

        if (chapter.words == nullptr && ++chapter.numQueries > maxQueriesPerChapter)
            loadWords(chapter);

        if (chapter.words != nullptr)
        {
            const auto& stored = *chapter.words;
            auto next = (size_t)(std::upper_bound(stored.indices.begin(), stored.indices.end(), word) -
                                 stored.indices.begin());

            for (int j = 0; j < followingStems.size(); ++j, ++next)
                if (next >= stored.indices.size() ||
                    !startsWithIgnoreCase(stored.text.data() + stored.offsets[next], followingStems[j],
                                          stemLengths[(size_t)j]))
                    return false;

            return true;
        }

        nextWords.reset();
        nextWords.bindText(1, chapter.key.data(), (int)chapter.key.size());
        nextWords.bindInt(2, word);
        nextWords.bindInt(3, followingStems.size());

        for (int j = 0; j < followingStems.size(); ++j)
            if (!nextWords.step() ||
                !startsWithIgnoreCase(nextWords.getText(1), followingStems[j], stemLengths[(size_t)j]))
                return false;

        return true;
    }

    void loadWords(Chapter& chapter)
    {
        auto stored = std::make_unique<StoredWords>();
        chapterWords.reset();
        chapterWords.bindText(1, chapter.key.data(), (int)chapter.key.size());

        while (chapterWords.step())
        {
            stored->indices.push_back(chapterWords.getInt(0));
            stored->offsets.push_back(stored->text.size());
            stored->text.append(chapterWords.getText(1), (size_t)chapterWords.getNumBytes(1));
            stored->text.push_back('\0');
        }

        chapter.words = std::move(stored);
    }

    void addHit(Chapter& chapter, int word)
    {
        if (!chapter.marksLoaded)
            loadMarks(chapter);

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

        chapter.hits.emplace_back(word, time);
    }

    void loadMarks(Chapter& chapter)
    {
        chapterMarks.reset();
        chapterMarks.bindText(1, chapter.key.data(), (int)chapter.key.size());

        while (chapterMarks.step())
            chapter.marks.push_back({chapterMarks.getInt(0), chapterMarks.getInt64(1)});

        chapter.marksLoaded = true;
    }

    const juce::String firstStem;
    Statement firstWords, nextWords, chapterMarks, chapterWords;
    juce::StringArray followingStems;
    std::vector<int> stemLengths;
    SearchIndexQuery::Occurrences& occurrences;

    std::unordered_map<std::string, Chapter> chapters;
    Chapter* current = nullptr;
};
} // namespace

void SearchIndexQuery::run(sqlite3* database, const juce::StringArray& keywords, Occurrences& occurrences)
{
    if (database == nullptr || keywords.isEmpty())
        return;

    WordSearch search(database, keywords, occurrences);
    search.run();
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
