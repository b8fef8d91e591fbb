// Runs one writing activity of the engine in a home folder of its own, so
// that a test can kill it with SIGKILL at any moment and then see what a
// restart of the engine on the same folders finds.
//
//   crash_driver ACTIVITY run HOME
//       Does the activity's writing and exits. Prints "writing" (flushed)
//       when the writing starts, so that the kill lands inside it.
//   crash_driver ACTIVITY check HOME
//       Starts the engine again on the folders, checks every file it reads
//       back, runs the activity to its end and checks that no temporary file
//       is left. Prints "leftovers N" (temporary files found before the
//       restart) and one "PROBLEM ..." line per fault; exit status 1 when
//       there is one.
//
// HOME holds "orvex-testurl.txt", which names the catalog server, and may
// hold "far-folder.txt", which names a folder on another file system for the
// move activity.
// Activities: download, marker, catalog, extras, backup, index, preferences,
// move.
#include "engine/CatalogRetrieval.h"
#include "engine/Core.h"
#include "engine/DownloadThread.h"
#include "engine/HttpGet.h"
#include "engine/MovieLocalInfo.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "platform/InMemoryCredentialStore.h"
#include "support/MessageLoop.h"
#include "support/QuietStartupPrompts.h"
#include "ui/MoviesFolderMove.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace
{
const juce::StringArray downloadedChapters{"astro-1-1-en", "astro-1-2-en", "astro-2-1-en"};
const juce::StringArray backedUpChapters{"bread-1-1-en", "bread-1-2-en"};
const juce::String markedChapter = "photo-1-1-en";
const juce::StringArray coursesWithPartners{"astro", "bread"};
const juce::StringArray movedChapters{"bread-2-1-en", "bread-2-2-en", "photo-2-1-en", "photo-2-2-en"};

juce::StringArray problems;

void problem(const juce::String& text)
{
    problems.add(text);
    std::printf("PROBLEM %s\n", text.toRawUTF8());
    std::fflush(stdout);
}

void announceWriting()
{
    std::printf("writing\n");
    std::fflush(stdout);
}

// Runs the message loop until the condition holds, for at most a minute.
bool waitFor(const std::function<bool()>& condition)
{
    return MessageLoop::runUntil(condition, 60000);
}

juce::String md5Of(const juce::File& file)
{
    return juce::MD5(file).toHexString();
}

bool isReadableInfoFile(const juce::File& file)
{
    MovieLocalInfo info;
    return info.readFromFile(file);
}

// A name that only a temporary file of some writing path has.
bool isTemporaryName(const juce::String& name)
{
    return name.startsWithChar('.') || name.contains("_temp") || name.endsWith(".tmp") ||
           name.endsWith(".unpacking") || name.endsWith("-journal") || name.endsWith("-wal");
}

// Whether every course's extras are in place; with `report`, each one in
// place that is not whole is a problem.
bool extrasInPlace(const Core& core, const Catalog& catalog, bool report)
{
    bool all = true;

    for (int c = 0; c < catalog.getNumCourses(); ++c)
    {
        const auto course = catalog.getCourseId(c);

        for (const auto& image : {core.getCourseCoverFile(course), core.getCourseCreditsFile(course)})
        {
            all = all && image.existsAsFile();

            if (report && image.existsAsFile() &&
                !md5Of(image).equalsIgnoreCase(image.getFileNameWithoutExtension()))
                problem(image.getFullPathName() + ": not whole");
        }

        if (!coursesWithPartners.contains(course))
            continue;

        const auto page = core.getCoursePartnersContentDirectory(course);
        all = all && page.isDirectory();

        if (report && page.isDirectory() &&
            !(page.getChildFile("index.html").existsAsFile() && page.getChildFile("logo.png").existsAsFile()))
            problem(page.getFullPathName() + ": partners page not whole");
    }

    return all;
}

// The engine as the program starts it: the per-process set-up (which
// connects the preferences), then one Core, with the users folder "users"
// of the home folder.
class Session : private juce::ActionListener
{
public:
    explicit Session(const juce::File& home_) : home(home_)
    {
        PreferencesManager::setCredentialStore(&store);
        Core::beforeFirstInstanceCreation();
        core = std::make_unique<Core>();
        core->addActionListener(this);
        HttpGet::setTimeoutMs(10000);
        CatalogRetrieval::setConnectionTimeoutMs(10000);
        DownloadThread::setRestartPauseMs(100);
    }

    ~Session() override
    {
        core->removeActionListener(this);
        core.reset();
        Core::afterLastInstanceDestruction();
        PreferencesManager::setCredentialStore(nullptr);
    }

    static std::unique_ptr<const Catalog> fetchCatalog()
    {
        std::unique_ptr<const Catalog> catalog;
        const auto digest = juce::MD5(juce::String("stelle").toUTF8()).toHexString();
        CatalogRetrieval::_retrieveCatalog(true, 1, {}, "anna@example.com", digest, true, nullptr, catalog);
        return catalog;
    }

    bool install()
    {
        auto catalog = fetchCatalog();

        if (catalog == nullptr)
        {
            problem("the server gave no catalog");
            return false;
        }

        reference = fetchCatalog();
        core->setUsersDirectory(usersFolder, false);
        core->setCatalog(catalog.release(), false);
        return reference != nullptr;
    }

    bool download(const juce::StringArray& movieIds)
    {
        for (const auto& id : movieIds)
            core->appendDownload(id.upToFirstOccurrenceOf("-", false, false), id, id, false);

        return waitFor(
            [&]
            {
                for (const auto& id : movieIds)
                {
                    const auto status = core->getDownloadStatus(core->getDownloadIndex(id));

                    if (status != Core::completed && status != Core::failed)
                        return false;
                }

                return true;
            });
    }

    // A restart runs long enough for the extras thread to handle every
    // course, and so to remove what a kill left of its work.
    void finishExtras() const
    {
        if (reference != nullptr && !waitFor([this] { return extrasInPlace(*core, *reference, false); }))
            problem("extras not all in place after a run");
    }

    juce::File dataFolder() const { return SharedRes::getInstance()->getApplicationDataDirectory(); }

    juce::StringArray messages;
    juce::File home;
    juce::File usersFolder = home.getChildFile("users");
    InMemoryCredentialStore store;
    std::unique_ptr<Core> core;
    std::unique_ptr<const Catalog> reference; // the installed catalog's twin

private:
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
};

//==============================================================================
// Every chapter the engine takes as present has the catalog's checksum, and
// every info file it may read is whole.
void checkChapters(Session& s, const juce::StringArray& movieIds)
{
    for (const auto& id : movieIds)
    {
        if (s.core->isMovieFileAvailable(id) &&
            !md5Of(s.core->getMovieFile(id)).equalsIgnoreCase(s.reference->getChapterMovieChecksum(id)))
            problem(id + ": taken as present with another checksum");

        const auto info = s.core->getMovieFile(id).withFileExtension("xml");

        if (info.existsAsFile() && !isReadableInfoFile(info))
            problem(id + ": info file unreadable");
    }
}

void expectAllPresent(Session& s, const juce::StringArray& movieIds)
{
    for (const auto& id : movieIds)
        if (!s.core->isMovieFileAvailable(id))
            problem(id + ": not present after a complete run");

    checkChapters(s, movieIds);
}

//==============================================================================
// Downloads: the chapters are removed and fetched again (the server sends
// them slowly).
void runDownload(Session& s, bool check)
{
    if (!s.install())
        return;

    if (check)
    {
        checkChapters(s, downloadedChapters);
        s.download(downloadedChapters);
        return expectAllPresent(s, downloadedChapters);
    }

    announceWriting();

    for (const auto& id : downloadedChapters)
        s.core->removeMovie(id, false);

    s.download(downloadedChapters);
}

// Markers: the chapter's markers are "m0", "m1" ... at 0, 1 ... seconds.
// Each run adds some, or once there are many removes them from the end, so
// every version the info file ever had is such a list.
void runMarker(Session& s, bool check)
{
    if (!s.install())
        return;

    const auto& id = markedChapter;
    const auto info = s.core->getMovieFile(id).withFileExtension("xml");

    if (check)
    {
        if (info.existsAsFile() && !isReadableInfoFile(info))
            problem("info file unreadable");

        for (int i = 0; i < s.core->getNumMarkers(id); ++i)
            if (s.core->getMarkerText(id, i) != "m" + juce::String(i) || s.core->getMarkerTime(id, i) != i)
                problem("marker " + juce::String(i) + " is " + s.core->getMarkerText(id, i));
    }
    else
    {
        announceWriting();
    }

    if (s.core->getNumMarkers(id) >= 120)
    {
        for (int i = s.core->getNumMarkers(id); --i >= 0;)
            s.core->removeMarker(id, i, false);
    }
    else
    {
        for (int i = 0; i < 60; ++i)
        {
            const auto n = s.core->getNumMarkers(id);
            s.core->addMarker(id, MovieMarker::normal, "m" + juce::String(n), n, false);
        }
    }
}

// Catalog copies: the signed-in and the anonymous copy, fetched in turn.
void runCatalog(Session&, bool check)
{
    const auto read = [](bool anonymous)
    {
        std::unique_ptr<const Catalog> catalog;
        return CatalogRetrieval::_retrieveCatalog(false, 1, anonymous ? "" : "1001", {}, {}, false, nullptr,
                                                  catalog);
    };

    if (check)
    {
        for (const auto anonymous : {false, true})
            if (CatalogRetrieval::_getCatalogFile(anonymous, "1001", 1).existsAsFile() &&
                read(anonymous) != catalogRetrieved)
                problem(juce::String(anonymous ? "anonymous" : "signed-in") + " copy unreadable");
    }
    else
    {
        announceWriting();
    }

    for (int round = 0; round < (check ? 1 : 8); ++round)
    {
        Session::fetchCatalog();
        std::unique_ptr<const Catalog> anonymous;
        CatalogRetrieval::_retrieveCatalog(true, 1, {}, {}, {}, true, nullptr, anonymous);
    }

    if (check)
        for (const auto anonymous : {false, true})
            if (read(anonymous) != catalogRetrieved)
                problem(juce::String(anonymous ? "anonymous" : "signed-in") + " copy missing after a run");
}

// Course extras: the stored ones are moved out of the way in one step each
// (so that the test's own clean-up never leaves half a folder), then the
// catalog installation fetches them all again.
void runExtras(Session& s, bool check)
{
    if (check)
    {
        const auto catalog = Session::fetchCatalog();

        if (catalog == nullptr)
            return problem("the server gave no catalog");

        extrasInPlace(*s.core, *catalog, true);
    }
    else
    {
        const auto trash = s.home.getChildFile("trash");
        trash.deleteRecursively();
        trash.createDirectory();

        for (const auto* kind : {"covers", "credits", "partners"})
            s.dataFolder().getChildFile(kind).moveFileTo(trash.getChildFile(kind));

        trash.deleteRecursively();
        announceWriting();
    }

    if (s.install())
        s.finishExtras();

    if (check)
        extrasInPlace(*s.core, *s.reference, true);
}

// Backup and restore of two downloaded chapters, their favourite flags
// changed in between so that the info files differ from round to round.
void runBackup(Session& s, bool check)
{
    if (!s.install())
        return;

    const auto backups = s.home.getChildFile("backups");

    if (check)
    {
        checkChapters(s, backedUpChapters);

        for (const auto& id : backedUpChapters)
        {
            const auto movie = backups.getChildFile(id + ".bin");
            const auto info = backups.getChildFile(id + ".xml");

            if (movie.existsAsFile() && !md5Of(movie).equalsIgnoreCase(md5Of(s.core->getMovieFile(id))))
                problem(movie.getFullPathName() + ": backup not whole");

            if (info.existsAsFile() && !isReadableInfoFile(info))
                problem(info.getFullPathName() + ": backup unreadable");
        }
    }

    // The chapters must be there before the writing starts.
    s.download(backedUpChapters);

    if (!check)
        announceWriting();

    for (int round = 0; round < (check ? 1 : 6); ++round)
    {
        for (const auto& id : backedUpChapters)
        {
            s.core->setFavorite(id, !s.core->isFavorite(id), false);

            if (!s.core->backupMovieFile(id, backups) && check)
                problem(id + ": backup failed");
        }

        for (const auto& id : backedUpChapters)
            if (!s.core->restoreMovieFile(id, backups, false) && check)
                problem(id + ": restore failed");
    }

    if (check)
        expectAllPresent(s, backedUpChapters);
}

// The index: "data.dat" is rebuilt from the transcripts.
void runIndex(Session& s, bool check)
{
    const auto file = s.dataFolder().getChildFile(ApplicationConstants::s_searchDatabaseFileName);

    const auto checkIndex = [&]
    {
        if (!file.existsAsFile())
            return;

        sqlite3* db = nullptr;
        juce::String verdict;

        if (sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;

            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                verdict = (const char*)sqlite3_column_text(statement, 0);

            sqlite3_finalize(statement);
        }

        sqlite3_close(db);

        if (verdict != "ok")
            problem("index not whole: " + verdict);
        else if (!s.core->performSearch({"the"}, false) || s.core->getNumSearchOccurrences() == 0)
            problem("index finds nothing");
    };

    if (check)
        checkIndex();
    else
        announceWriting();

    s.core->updateSearchDatabase(true);

    // The build ends with the swap, which reopens the index and says so.
    if (!waitFor(
            [&]
            {
                return s.messages.contains(ApplicationConstants::s_actionSearchDatabaseStateChanged) &&
                       s.core->isSearchDatabaseOpen();
            }))
        return problem("index not built after a run");

    if (check)
        checkIndex();
}

// The preferences file: a saving setter, many times.
void runPreferences(Session& s, bool check)
{
    auto* preferences = PreferencesManager::getInstance();

    if (!check)
        announceWriting();

    for (int i = 0; i < (check ? 1 : 100); ++i)
        preferences->setStartupUserId("u" + juce::String(juce::Random::getSystemRandom().nextInt(1000000)));

    juce::ignoreUnused(s);
}

// The movies root folders the move activity takes the chapters round: one in
// the home folder, two on another file system when the test names one, so
// that the chapters are copied into it, renamed within it and copied back.
juce::Array<juce::File> getMoveRoots(const juce::File& home)
{
    const auto named = home.getChildFile("far-folder.txt").loadFileAsString().trim();
    const auto far = named.startsWithChar('/') ? juce::File(named) : home.getChildFile("far");
    return {home.getChildFile("movies-a"), far.getChildFile("movies-b"), far.getChildFile("movies-c")};
}

// The movies folder: the chapters move once round the three root folders,
// twice, as the preferences panel moves them.
void runMove(Session& s, bool check)
{
    auto* preferences = PreferencesManager::getInstance();
    const auto roots = getMoveRoots(s.home);

    if (check)
        MoviesFolderMove::finishInterruptedMove();

    if (!roots.contains(preferences->getMoviesRootDirectory()))
        preferences->setMoviesRootDirectory(roots[0]);

    s.usersFolder = preferences->getMoviesRootDirectory().getChildFile("users");

    if (!s.install())
        return;

    // Whole in the stored root, and nowhere else.
    const auto checkPlaces = [&]
    {
        checkChapters(s, movedChapters);

        for (const auto& root : roots)
            if (root != preferences->getMoviesRootDirectory())
                for (const auto& file : root.findChildFiles(juce::File::findFiles, true, "*"))
                    problem("left in a former root folder: " + file.getFullPathName());
    };

    juce::StringArray missing;
    for (const auto& id : movedChapters)
        if (!s.core->isMovieFileAvailable(id))
            missing.add(id);

    // Once fetched, the chapters are only ever moved: a restart finds every one.
    const auto fetched = s.home.getChildFile("moved-chapters-fetched");

    if (check)
    {
        checkPlaces();

        if (!missing.isEmpty() && fetched.existsAsFile())
            problem("not found after a restart: " + missing.joinIntoString(" "));
    }

    // The chapters must be there before the writing starts.
    if (!missing.isEmpty())
    {
        s.download(missing);
        expectAllPresent(s, movedChapters);
        fetched.create();
    }

    if (!check)
        announceWriting();

    for (int move = 0; move < (check ? 3 : 6); ++move)
    {
        const auto from = preferences->getMoviesRootDirectory();
        const auto to = roots[(roots.indexOf(from) + 1) % roots.size()];

        // As the preferences panel runs it, without its progress window.
        MoviesFolderMove task(from, to);
        task.run([&] { return task.copy([] { return false; }, [](double) {}); });

        if (!task.hasSucceeded())
            return problem("move from " + from.getFullPathName() + " failed");

        s.core->setUsersDirectory(to.getChildFile("users"), true);
    }

    if (check)
    {
        expectAllPresent(s, movedChapters);
        checkPlaces();
    }
}

// The preferences file as a restart reads it, before the engine starts.
void checkPreferencesFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return;

    const auto root = juce::parseXML(file);

    if (root == nullptr || root->getTagName() != "PROPERTIES" || root->getNumChildElements() < 10)
        return problem("preferences not whole");

    for (const auto* value : root->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == "startupUserId" &&
            value->getStringAttribute("val").isNotEmpty() &&
            !value->getStringAttribute("val").startsWith("u"))
            problem("preferences hold user id " + value->getStringAttribute("val"));
}

//==============================================================================
int countTemporaryFiles(const juce::Array<juce::File>& roots, bool report)
{
    int found = 0;

    for (const auto& root : roots)
    {
        for (const auto& item : root.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        {
            if (!isTemporaryName(item.getFileName()))
                continue;

            ++found;

            if (report)
                problem("left behind: " + item.getFullPathName());
        }
    }

    return found;
}

int runDriver(const juce::String& activity, bool check, const juce::File& home)
{
    const std::map<juce::String, std::function<void(Session&, bool)>> activities{
        {"download", runDownload},       {"marker", runMarker}, {"catalog", runCatalog},
        {"extras", runExtras},           {"backup", runBackup}, {"index", runIndex},
        {"preferences", runPreferences}, {"move", runMove}};

    const auto found = activities.find(activity);

    if (found == activities.end())
    {
        std::fprintf(stderr, "unknown activity %s\n", activity.toRawUTF8());
        return 2;
    }

    QuietStartupPrompts prompts;
    const auto dataFolder = SharedRes::getInstance()->getApplicationDataDirectory();
    juce::Array<juce::File> roots{dataFolder, home.getChildFile("users"), home.getChildFile("backups")};
    roots.addArray(getMoveRoots(home));

    if (check)
    {
        std::printf("leftovers %d\n", countTemporaryFiles(roots, false));
        checkPreferencesFile(dataFolder.getChildFile("preferences.xml"));
    }

    {
        Session session(home);
        found->second(session, check);

        if (check)
            session.finishExtras();
    }

    if (check)
        countTemporaryFiles(roots, true);

    std::fflush(stdout);
    return problems.isEmpty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (juce::String(argv[2]) != "run" && juce::String(argv[2]) != "check"))
    {
        std::fprintf(stderr, "usage: %s ACTIVITY run|check HOME\n", argv[0]);
        return 2;
    }

    const juce::File home(juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]));

    // The home folder is this run's own, as a user's would be.
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");

    const juce::ScopedJuceInitialiser_GUI juce;
    return runDriver(argv[1], juce::String(argv[2]) == "check", home);
}
