#pragma once

#include <juce_core/juce_core.h>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// Writes a new search index file from the transcript catalog: the tables
// "words" and "timestamps", filled from every chapter's "text" child, an
// index on the words so that a prefix search need not scan the whole table,
// and the runs of stored word indices of each chapter ("wordruns").
//
// The file is a throw-away copy that nobody reads until it is whole, so it is
// written in one transaction without a journal or syncs; it is synced to
// disk once at the end, before anybody may rename it into place.
class SearchDatabaseBuilder
{
public:
    // The file is created (it must not exist yet). `shouldStop` is asked
    // before every character of the transcripts and while the database works.
    SearchDatabaseBuilder(const juce::File& file, std::function<bool()> shouldStop);
    ~SearchDatabaseBuilder();

    // Builds the whole index from the transcript catalog's root element. True
    // when the file is complete; false when it could not be made or a stop
    // was requested, and then the file is deleted.
    bool build(const juce::XmlElement& root);

    // The statements that make the file's two tables.
    static const char* const createWordsTable;
    static const char* const createTimestampsTable;

    // Beside them, each chapter's stored word indices as runs of consecutive
    // indices, from which a search finds a word's stored neighbours.
    static const char* const createWordRunsTable;

    // Whether a time mark at these seconds can lie in a movie: from 0 to the
    // longest a movie runs (as for markers). A transcript's mark outside it
    // is not stored, and a file that holds one is damaged.
    static bool isMarkSeconds(juce::int64 seconds);

private:
    class Inserter;

    bool internal_open();
    bool internal_fill(const juce::XmlElement& root);
    bool internal_finish();
    void internal_discard();
    bool internal_exec(const char* sql);
    bool internal_shouldStop();

    static int progressHandler(void* builder);

    juce::File file;
    std::function<bool()> shouldStop;
    sqlite3* database = nullptr;
    bool stopRequested = false;

    JUCE_DECLARE_NON_COPYABLE(SearchDatabaseBuilder)
};
