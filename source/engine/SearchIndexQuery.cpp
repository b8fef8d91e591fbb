#include "engine/SearchIndexQuery.h"

#include "engine/SearchStem.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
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

// What the search has learnt about one chapter so far.
struct Chapter
{
    std::string key; // the movie id's bytes as stored
    juce::String movieId;
    std::vector<TimeMark> marks; // by word index, then by seconds
    bool marksLoaded = false;
    juce::Array<double>* hits = nullptr;
};

class WordSearch
{
public:
    WordSearch(sqlite3* database, const juce::StringArray& keywords,
               SearchIndexQuery::Occurrences& occurrences_)
        : firstWords(database, "SELECT idmovie, wordindex FROM main.words WHERE word LIKE ?1"),
          nextWords(database, "SELECT wordindex, word FROM main.words WHERE idmovie=?1 AND wordindex > ?2 "
                              "ORDER BY wordindex ASC LIMIT ?3"),
          chapterMarks(database, "SELECT wordindex, seconds FROM main.timestamps WHERE idmovie=?1 "
                                 "ORDER BY wordindex ASC, seconds ASC"),
          occurrences(occurrences_)
    {
        for (int i = 1; i < keywords.size(); ++i)
            followingStems.add(SearchStem::make(keywords[i], false));

        // The first keyword is a LIKE prefix: its own "%" and "_" would
        // match anything, so they go.
        const auto pattern = SearchStem::make(keywords[0], true) + "%";
        firstWords.bindText(1, pattern.toRawUTF8(), -1);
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

    bool isFollowedByTheOtherKeywords(const Chapter& chapter, int word)
    {
        if (followingStems.isEmpty())
            return true;

        nextWords.reset();
        nextWords.bindText(1, chapter.key.data(), (int)chapter.key.size());
        nextWords.bindInt(2, word);
        nextWords.bindInt(3, followingStems.size());

        for (const auto& stem : followingStems)
        {
            if (!nextWords.step())
                return false;

            const auto next = juce::String::fromUTF8(nextWords.getText(1), nextWords.getNumBytes(1));

            if (!next.startsWithIgnoreCase(stem))
                return false;
        }

        return true;
    }

    void addHit(Chapter& chapter, int word)
    {
        if (!chapter.marksLoaded)
            loadMarks(chapter);

        const auto& marks = chapter.marks;
        const auto byWord = [](const TimeMark& mark, int w) { return mark.word < w; };

        // The last mark at or before the word; where several share a word
        // index, the earliest of them, as the table's key orders them.
        int wordBefore = 0;
        double secondsBefore = 0.0;
        const auto after = std::upper_bound(marks.begin(), marks.end(), word,
                                            [](int w, const TimeMark& mark) { return w < mark.word; });

        if (after != marks.begin())
        {
            const auto before = std::lower_bound(marks.begin(), after, std::prev(after)->word, byWord);
            wordBefore = before->word;
            secondsBefore = (double)before->seconds;
        }

        // The first mark at or after the word.
        const auto next = std::lower_bound(marks.begin(), marks.end(), word, byWord);
        const bool hasAfter = next != marks.end();

        const auto time =
            SearchIndexQuery::getHitTime(word, wordBefore, secondsBefore, hasAfter, hasAfter ? next->word : 0,
                                         hasAfter ? (double)next->seconds : 0.0);

        if (chapter.hits == nullptr)
            chapter.hits = &occurrences[chapter.movieId];

        chapter.hits->add(time);
    }

    void loadMarks(Chapter& chapter)
    {
        chapterMarks.reset();
        chapterMarks.bindText(1, chapter.key.data(), (int)chapter.key.size());

        while (chapterMarks.step())
            chapter.marks.push_back({chapterMarks.getInt(0), chapterMarks.getInt64(1)});

        chapter.marksLoaded = true;
    }

    Statement firstWords, nextWords, chapterMarks;
    juce::StringArray followingStems;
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
