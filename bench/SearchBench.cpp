// The search index: building it from a transcript catalog of 1,000 chapters
// of 2,000 words (about 2 million rows) against a bare SQLite bulk insert of
// the same rows, its peak memory, and the latency of typical searches.
#include "BenchCatalog.h"
#include "BenchSmoke.h"
#include "BenchTranscripts.h"

#include "engine/Core.h"
#include "engine/SearchDatabaseBuilder.h"
#include "engine/SearchIndexQuery.h"
#include "engine/StrictXml.h"
#include "engine/TranscriptTokenizer.h"
#include "frame/SharedRes.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const int numChapters = benchSize(1000, 20);
const int wordsPerChapter = benchSize(2000, 200);

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const BenchTranscripts& transcripts()
{
    static const BenchTranscripts made(numChapters, wordsPerChapter);
    return made;
}

const juce::XmlElement& transcriptRoot()
{
    static const auto root = StrictXml::parse(transcripts().getText());
    return *root;
}

// A folder of the temporary folder, removed at exit.
struct BenchFolder
{
    BenchFolder() { folder.createDirectory(); }
    ~BenchFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("orvex-search-bench", "", false);
};

juce::File benchFolder()
{
    static const BenchFolder made;
    return made.folder;
}

//==============================================================================
// Resident memory, from the kernel: the peak can be reset to the present.
double readStatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;

    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;

    return 0.0;
}

struct PeakMemory
{
    PeakMemory()
    {
        // Freed memory goes back to the system first, so that what the
        // measured work allocates shows as a rise.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        start = readStatusMegabytes("VmRSS:");
    }

    // How far the peak rose above the memory in use at the start.
    double getRiseMegabytes() const { return readStatusMegabytes("VmHWM:") - start; }

    double start = 0.0;
};

//==============================================================================
// The rows that the index holds, made once beforehand for the bare insert.
struct Rows : TranscriptTokenizer::Listener
{
    struct Word
    {
        std::string movieId;
        int index;
        std::string word;
    };

    struct Mark
    {
        std::string movieId;
        juce::int64 seconds;
        int index;
    };

    void wordFound(int wordIndex, const char* utf8, int numBytes) override
    {
        words.push_back({movieId, wordIndex, std::string(utf8, (size_t)numBytes)});
    }

    void timeMarkFound(juce::int64 seconds, int wordIndex) override
    {
        marks.push_back({movieId, seconds, wordIndex});
    }

    std::vector<Word> words;
    std::vector<Mark> marks;
    std::string movieId;
};

const Rows& rows()
{
    static const Rows made = []
    {
        Rows r;
        for (auto* course : transcriptRoot().getChildIterator())
            for (auto* lesson : course->getChildIterator())
                for (auto* chapter : lesson->getChildIterator())
                {
                    r.movieId = chapter->getStringAttribute("id").toStdString();
                    TranscriptTokenizer::tokenize(chapter->getChildElementAllSubText("text", {}).trim(), r);
                }
        return r;
    }();

    return made;
}

double buildOnce(const juce::File& file, double* peakRise = nullptr)
{
    file.deleteFile();
    const PeakMemory peak;
    const auto start = Clock::now();

    SearchDatabaseBuilder builder(file, nullptr);
    const auto built = builder.build(transcriptRoot());

    const auto seconds = secondsSince(start);
    if (peakRise != nullptr)
        *peakRise = peak.getRiseMegabytes();

    jassert(built);
    juce::ignoreUnused(built);
    return seconds;
}

// The same rows into the same tables, in one transaction with the same
// settings, from memory: what SQLite needs at the least.
double bareInsertOnce(const juce::File& file)
{
    file.deleteFile();
    const auto& r = rows();
    const auto start = Clock::now();

    sqlite3* database = nullptr;
    sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);

    for (const auto* sql :
         {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA locking_mode=EXCLUSIVE",
          SearchDatabaseBuilder::createWordsTable, SearchDatabaseBuilder::createTimestampsTable, "BEGIN"})
        sqlite3_exec(database, sql, nullptr, nullptr, nullptr);

    sqlite3_stmt *words = nullptr, *marks = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO main.words (idmovie, wordindex, word) VALUES (?1, ?2, ?3)", -1,
                       &words, nullptr);
    sqlite3_prepare_v2(database,
                       "INSERT INTO main.timestamps (idmovie, seconds, wordindex) VALUES (?1, ?2, ?3)", -1,
                       &marks, nullptr);

    for (const auto& w : r.words)
    {
        sqlite3_reset(words);
        sqlite3_bind_text(words, 1, w.movieId.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(words, 2, w.index);
        sqlite3_bind_text(words, 3, w.word.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(words);
    }

    for (const auto& m : r.marks)
    {
        sqlite3_reset(marks);
        sqlite3_bind_text(marks, 1, m.movieId.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(marks, 2, m.seconds);
        sqlite3_bind_int(marks, 3, m.index);
        sqlite3_step(marks);
    }

    sqlite3_finalize(marks);
    sqlite3_finalize(words);
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(database);
    return secondsSince(start);
}

void setRowCounters(benchmark::State& state)
{
    state.counters["words"] = (double)rows().words.size();
    state.counters["marks"] = (double)rows().marks.size();
}

//==============================================================================
void BM_BuildIndex(benchmark::State& state)
{
    const auto file = benchFolder().getChildFile("build.dat");
    double peak = 0.0;

    for (auto _ : state)
    {
        double rise = 0.0;
        state.SetIterationTime(buildOnce(file, &rise));
        peak = juce::jmax(peak, rise);
    }

    setRowCounters(state);
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = (double)file.getSize() / (1024.0 * 1024.0);
    file.deleteFile();
}

void BM_BareBulkInsert(benchmark::State& state)
{
    const auto file = benchFolder().getChildFile("bare.dat");

    for (auto _ : state)
        state.SetIterationTime(bareInsertOnce(file));

    setRowCounters(state);
    state.counters["file_MB"] = (double)file.getSize() / (1024.0 * 1024.0);
    file.deleteFile();
}

// The two in turns, so that both meet the same machine and disk cache:
// "ratio" is the build's time over the bare insert's.
void BM_BuildOverBareInsert(benchmark::State& state)
{
    const auto file = benchFolder().getChildFile("ratio.dat");
    double building = 0.0, inserting = 0.0;

    for (auto _ : state)
    {
        const auto bare = bareInsertOnce(file);
        const auto build = buildOnce(file);
        inserting += bare;
        building += build;
        state.SetIterationTime(build);
    }

    state.counters["ratio"] = building / inserting;
    file.deleteFile();
}

// The index thread's whole work once the answer is in: its bytes to text,
// the text to a document, the document to the index file. The peak is what
// the thread needs on top of the memory in use before.
void BM_BuildFromAnswer(benchmark::State& state)
{
    const auto& text = transcripts().getText();
    const juce::MemoryBlock answer(text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto file = benchFolder().getChildFile("answer.dat");
    double peak = 0.0, parsing = 0.0;

    for (auto _ : state)
    {
        file.deleteFile();
        const PeakMemory memory;
        const auto start = Clock::now();

        std::unique_ptr<juce::XmlElement> root;
        {
            // As the thread holds it: the text made from the bytes, then parsed.
            juce::String received;
            {
                juce::MemoryOutputStream bytes;
                bytes.write(answer.getData(), answer.getSize());
                received = bytes.toString();
            }
            root = StrictXml::parse(received);
        }
        parsing += secondsSince(start);

        SearchDatabaseBuilder builder(file, nullptr);
        const auto built = root != nullptr && builder.build(*root);
        root.reset();

        state.SetIterationTime(secondsSince(start));
        peak = juce::jmax(peak, memory.getRiseMegabytes());

        if (!built)
            state.SkipWithError("the index was not built");
    }

    state.counters["answer_MB"] = (double)answer.getSize() / (1024.0 * 1024.0);
    state.counters["parse_ms"] = parsing * 1000.0 / (double)state.iterations();
    state.counters["peak_MB"] = peak;
    file.deleteFile();
}

//==============================================================================
sqlite3* searchIndex()
{
    static sqlite3* database = []
    {
        const auto file = benchFolder().getChildFile("data.dat");
        buildOnce(file);
        sqlite3* opened = nullptr;
        // As the engine opens it.
        sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &opened,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        return opened;
    }();

    return database;
}

juce::StringArray benchKeywords(int query)
{
    const auto& t = transcripts();
    juce::StringArray keywords;

    switch (query)
    {
    case 0:
        keywords = {t.getRareWord()};
        break;
    case 1:
        keywords = {t.getCommonWord().substring(0, 2)};
        break;
    case 2:
        keywords = {"e"};
        break;
    case 3:
        keywords = t.getPhrase();
        break;
    case 4:
        keywords = t.getCommonPhrase();
        break;
    default:
        keywords = {"e", t.getPhrase()[1]};
        break;
    }

    return keywords;
}

void BM_Search(benchmark::State& state)
{
    const auto keywords = benchKeywords((int)state.range(0));
    auto* database = searchIndex();
    int hits = 0;
    double peak = 0.0;

    // One query first, untimed: the memory probe of an earlier run gave the
    // heap back to the system, and the timed queries are those of a program
    // that has searched before.
    {
        SearchIndexQuery::Occurrences occurrences;
        SearchIndexQuery::run(database, keywords, occurrences);
    }

    for (auto _ : state)
    {
        SearchIndexQuery::Occurrences occurrences;
        SearchIndexQuery::run(database, keywords, occurrences);
        benchmark::DoNotOptimize(occurrences);
    }

    // The memory in queries of its own, after the timed ones: the probe gives
    // freed memory back to the system, and a timed query after it would pay
    // for faulting that memory in again.
    for (int i = 0; i < 3; ++i)
    {
        const PeakMemory memory;
        SearchIndexQuery::Occurrences occurrences;
        SearchIndexQuery::run(database, keywords, occurrences);
        peak = juce::jmax(peak, memory.getRiseMegabytes());

        hits = 0;
        for (const auto& entry : occurrences)
            hits += (int)entry.second.size();
    }

    if (hits == 0)
        state.SkipWithError("the search found nothing");

    state.SetLabel("\"" + keywords.joinIntoString(" ").toStdString() + "\"");
    state.counters["hits"] = hits;
    state.counters["peak_MB"] = peak;
}

//==============================================================================
// The search as the user meets it: the whole Core::performSearch, the index
// and the markers of a catalog of 20,000 chapters, 2,000 of them downloaded
// with two markers each.
class SearchingEngine
{
public:
    SearchingEngine()
    {
        // No course has extras: the extras thread stays idle.
        for (const auto* attribute : {"coverurl", "creditsurl", "partnersurl"})
            catalogText =
                catalogText.replace(juce::String(attribute) + "=\"http", juce::String(attribute) + "=\"");

        searchIndex(); // built once
        benchFolder().getChildFile("data.dat").copyFileTo(getIndexFile());
        start();
    }

    ~SearchingEngine()
    {
        core.reset();
        getIndexFile().deleteFile();
    }

    // A new engine, with a new connection to the index.
    void start()
    {
        core.reset();
        core = std::make_unique<Core>();
        core->setUsersDirectory(catalog.getUsersDirectory(), false);

        auto installed = std::make_unique<Catalog>();
        const auto root = juce::parseXML(catalogText);
        installed->initialiseFromXml(*root, true, nullptr);
        core->setCatalog(installed.release(), false);
    }

    // The index file's pages leave the system's cache, as after a restart.
    void dropIndexPages() const
    {
        const int fd = ::open(getIndexFile().getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }

    static juce::File getIndexFile()
    {
        return SharedRes::getInstance()->getApplicationDataDirectory().getChildFile("data.dat");
    }

    BenchCatalog catalog{benchSize(20000, 200), benchSize(2000, 20)};
    juce::String catalogText = catalog.getText();
    std::unique_ptr<Core> core;
};

SearchingEngine& searchingEngine()
{
    static SearchingEngine engine;
    return engine;
}

// Warm: the engine has searched before. Cold: the first search on a new
// connection, with the index file's pages dropped from the system's cache.
void BM_PerformSearch(benchmark::State& state)
{
    const auto keywords = benchKeywords((int)state.range(0));
    const bool cold = state.range(1) != 0;
    auto& engine = searchingEngine();

    if (!cold)
        engine.core->performSearch(keywords, false);

    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            engine.start();
            engine.dropIndexPages();
            state.ResumeTiming();
        }

        engine.core->performSearch(keywords, false);
    }

    if (engine.core->getNumSearchOccurrences() == 0)
        state.SkipWithError("the search found nothing");

    state.SetLabel("\"" + keywords.joinIntoString(" ").toStdString() + "\"");
    state.counters["hits"] = engine.core->getNumSearchOccurrences();
}
} // namespace

BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BareBulkInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BuildOverBareInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BuildFromAnswer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Search)->ArgName("query")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerformSearch)
    ->ArgNames({"query", "cold"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerformSearch)
    ->ArgNames({"query", "cold"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
