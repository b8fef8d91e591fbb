/*
 * Tests the singleton preferences manager against real files in a scratch folder. SetUp and
 * TearDown delete the instance and empty the folder around each test. Within a test, an instance
 * is connected to a preferences file that the support helpers wrote, and the test then checks
 * three things: the getters, the messages sent to action listeners, and what the file holds after
 * setters or destruction. The table-driven tests delete the instance and the file at the start of
 * each case, so no state carries over between cases. Password digests go through the fixture's
 * in-memory credential store, never the file.
 */
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "platform/InMemoryCredentialStore.h"
#include "support/FileSizeLimit.h"
#include "support/PreferencesFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Fixed digest text that the tests set as a password digest; several tests search the raw file
// text for it to show it is never written there.
const juce::String digest("0123456789abcdef0123456789abcdef");

// Fixture owning the credential store handed to the manager, plus the scratch folder and the
// preferences file path inside it.
class PreferencesManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting first means no instance left by another test or case survives; the store is
        // installed before this test creates any instance.
        PreferencesManager::deleteInstance();
        PreferencesManager::setCredentialStore(&store);
        folder = TestEnvironment::getHome().getChildFile("preferences-test");
        // Removing and recreating gives each test an empty folder, which matters because several
        // tests count its children and expect exactly 0 or 1.
        folder.deleteRecursively();
        folder.createDirectory();
        // Only the path is set here; each test decides whether the file exists and what it holds.
        file = folder.getChildFile("preferences.xml");
    }

    void TearDown() override
    {
        // The instance goes before the store pointer is cleared and the folder removed, since
        // destruction can still write the file, as WindowSizeIsWrittenAtDestructionOnly shows.
        PreferencesManager::deleteInstance();
        PreferencesManager::setCredentialStore(nullptr);
        folder.deleteRecursively();
    }

    // The text of every value as a fresh, unconnected instance holds it.
    static juce::StringPairArray defaultValues()
    {
        // Creates an instance as a side effect; callers delete it before connecting, so the
        // connection under test starts from a fresh instance.
        auto* p = PreferencesManager::getInstance();
        auto values = PreferencesFiles::makeValues();
        // Width, height, language and movies root are read from the instance rather than fixed,
        // since those defaults come from the running environment.
        values.set("editorStartupWidth", juce::String(p->getStartupWindowWidth()));
        values.set("editorStartupHeight", juce::String(p->getStartupWindowHeight()));
        values.set("maximiseWindowAtStartup", "0");
        values.set("startupUsername", "");
        values.set("startupUserId", "");
        values.set("startupSidebarSize", "291");
        values.set("startupSidebarVisibility", "1");
        values.set("language", juce::String(p->getLanguage()));
        values.set("moviesRootDirectory", p->getMoviesRootDirectory().getFullPathName());
        values.set("loggingEnabled", "0");
        return values;
    }

    // Connects the instance to `file`; returns the messages it sent.
    juce::StringArray connect()
    {
        auto* p = PreferencesManager::getInstance();
        PreferencesFiles::MessageLog log;
        p->addActionListener(&log);
        p->connectToFile(&file, true);
        // Pending messages are delivered before the listener is removed, so the returned list
        // holds what was sent while connecting.
        log.deliverPending();
        p->removeActionListener(&log);
        return log.messages;
    }

    // Runs the work, giving up after a while on one that never returns: a
    // hang would hold the whole test binary, so the process ends with the
    // failure on record. The while is long: reading up to the size limit of
    // an endless device takes a sanitizer build on a busy machine over 20 s.
    static void withinTimeLimit(const char* what, std::function<void()> work)
    {
        // A future returned by std::async blocks in its destructor until the work ends, so a hung
        // task cannot simply be abandoned by returning.
        auto running = std::async(std::launch::async, std::move(work));

        if (running.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
        {
            ADD_FAILURE() << what << " never returned";
            // std::_Exit ends the process without running destructors, so the future's blocking
            // destructor never runs.
            std::_Exit(1);
        }
    }

    // Its address is handed to the manager, so it must outlive every instance; TearDown deletes
    // the instance before clearing the pointer.
    InMemoryCredentialStore store;
    juce::File folder, file;
};

// Values held by an instance with no file, or with a file whose values equal the defaults.
void expectDefaults(const PreferencesManager& p)
{
    EXPECT_EQ(p.getStartupWindowWidth(), 1030); // no display in these tests
    EXPECT_EQ(p.getStartupWindowHeight(), 600);
    EXPECT_FALSE(p.shouldMaximiseWindowAtStartup());
    // 291 is also what any rejected side panel size reads back as; see the narrower and
    // non-numeric cases below.
    EXPECT_EQ(p.getStartupSidePanelSize(), 291);
    EXPECT_TRUE(p.getStartupSidePanelVisibility());
    EXPECT_EQ(p.getStartupUsername(), "");
    EXPECT_EQ(p.getStartupPasswordHash(), "");
    EXPECT_EQ(p.getStartupUserId(), "");
    // With no usable root in the file, the movies root is the application data directory.
    EXPECT_EQ(p.getMoviesRootDirectory(), SharedRes::getInstance()->getApplicationDataDirectory());
    EXPECT_FALSE(p.isLoggingEnabled());
}

// One loading case: edit changes a copy of defaultValues before it is written, expectedMessages is
// 0 or 1, and check inspects the loaded instance.
struct FileCase
{
    const char* name;
    std::function<void(juce::StringPairArray&)> edit; // null: no file at all
    int expectedMessages;
    std::function<void(const PreferencesManager&)> check;
};

TEST_F(PreferencesManagerTest, LoadingSendsOneMessageWhenValuesChanged)
{
    // A narrow or non-numeric side panel size still counts as a change and sends one message, even
    // though the getter reads 291. An empty or relative movies root is dropped in favour of the
    // default and sends none.
    const FileCase cases[] = {
        {"no file", nullptr, 0, expectDefaults},
        {"file equal to the defaults", [](auto&) {}, 0, expectDefaults},
        {"two values changed",
         [](auto& v)
         {
             v.set("maximiseWindowAtStartup", "1");
             v.set("startupUsername", "anna@example.org");
         },
         1,
         [](const auto& p)
         {
             EXPECT_TRUE(p.shouldMaximiseWindowAtStartup());
             EXPECT_EQ(p.getStartupUsername(), "anna@example.org");
         }},
        {"side panel narrower than the minimum", [](auto& v) { v.set("startupSidebarSize", "200"); }, 1,
         [](const auto& p) { EXPECT_EQ(p.getStartupSidePanelSize(), 291); }},
        {"side panel wider than the minimum", [](auto& v) { v.set("startupSidebarSize", "420"); }, 1,
         [](const auto& p) { EXPECT_EQ(p.getStartupSidePanelSize(), 420); }},
        {"side panel size not a number", [](auto& v) { v.set("startupSidebarSize", "wide"); }, 1,
         [](const auto& p) { EXPECT_EQ(p.getStartupSidePanelSize(), 291); }},
        {"boolean written as another non-zero integer", [](auto& v) { v.set("loggingEnabled", "2"); }, 1,
         [](const auto& p) { EXPECT_TRUE(p.isLoggingEnabled()); }},
        {"language outside the known ones", [](auto& v) { v.set("language", "7"); }, 1,
         [](const auto& p) { EXPECT_EQ(p.getLanguage(), 7); }},
        {"movies root elsewhere", [](auto& v) { v.set("moviesRootDirectory", "/srv/tutorials/"); }, 1,
         [](const auto& p) { EXPECT_EQ(p.getMoviesRootDirectory(), juce::File("/srv/tutorials")); }},
        {"movies root empty", [](auto& v) { v.set("moviesRootDirectory", ""); }, 0, expectDefaults},
        {"movies root relative", [](auto& v) { v.set("moviesRootDirectory", "movies/here"); }, 0,
         expectDefaults},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts with no instance and no file, so the "no file" case really connects to
        // nothing.
        PreferencesManager::deleteInstance();
        file.deleteFile();

        if (c.edit != nullptr)
        {
            auto values = defaultValues();
            // defaultValues created an instance; deleting it again makes the connection below load
            // into a fresh one.
            PreferencesManager::deleteInstance();
            c.edit(values);
            PreferencesFiles::write(file, values);
        }

        // With a space as separator, two messages would join to "cp cp", so this checks for
        // exactly one message, or none.
        EXPECT_EQ(connect().joinIntoString(" "), c.expectedMessages == 1 ? "cp" : "");
        c.check(*PreferencesManager::getInstance());
    }
}

// The relative root is not just ignored in memory: after destruction the file holds the default
// root in its place.
TEST_F(PreferencesManagerTest, UnusableMoviesRootIsReplacedInTheFile)
{
    auto values = defaultValues();
    // Read from a fresh instance before editing, so this is the root that instance falls back to.
    const auto defaultRoot = values["moviesRootDirectory"];
    PreferencesManager::deleteInstance();
    values.set("moviesRootDirectory", "movies/here");
    PreferencesFiles::write(file, values);

    connect();
    PreferencesManager::deleteInstance();

    EXPECT_EQ(PreferencesFiles::read(file)["moviesRootDirectory"], defaultRoot);
}

// The file keeps the narrow 200 through an unrelated save, while the getter reads 291. The resize
// itself is not saved at once and is written only when the instance is destroyed.
TEST_F(PreferencesManagerTest, NarrowSidePanelStaysInTheFileUntilResized)
{
    auto values = defaultValues();
    PreferencesManager::deleteInstance();
    values.set("startupSidebarSize", "200");
    PreferencesFiles::write(file, values);

    connect();
    auto* p = PreferencesManager::getInstance();
    // This setter saves at once, and the test uses it to show that a save rewrites the narrow side
    // panel size unchanged.
    p->setLoggingEnabled(true);
    EXPECT_EQ(PreferencesFiles::read(file)["startupSidebarSize"], "200");
    EXPECT_EQ(PreferencesFiles::read(file)["loggingEnabled"], "1");

    p->setStartupSidePanelSize(330);
    EXPECT_EQ(PreferencesFiles::read(file)["startupSidebarSize"], "200"); // kept until the next save

    PreferencesManager::deleteInstance();
    EXPECT_EQ(PreferencesFiles::read(file)["startupSidebarSize"], "330");
}

TEST_F(PreferencesManagerTest, WindowSizeIsWrittenAtDestructionOnly)
{
    auto values = defaultValues();
    PreferencesFiles::write(file, values);
    connect();
    auto* p = PreferencesManager::getInstance();
    // Adding 17 makes the new width differ from the stored one, so an early write would be
    // visible.
    const int width = p->getStartupWindowWidth() + 17;

    p->setStartupWindowSize(width, p->getStartupWindowHeight());
    EXPECT_EQ(PreferencesFiles::read(file)["editorStartupWidth"], values["editorStartupWidth"]);

    PreferencesManager::deleteInstance();
    const auto written = PreferencesFiles::read(file);
    EXPECT_EQ(written["editorStartupWidth"], juce::String(width));
    EXPECT_EQ(written["editorStartupHeight"], values["editorStartupHeight"]);
}

// One setter case: savesAtOnce tells whether the setter writes the file immediately, and a null
// text skips the value check.
struct SetterCase
{
    const char* name;
    std::function<void(PreferencesManager&)> set;
    bool savesAtOnce;
    const char* key;
    const char* text;
};

TEST_F(PreferencesManagerTest, SavingSettersWriteAllTenKeysAndNeverTheDigest)
{
    // The language case toggles between 0 and 1 so the value always changes, and it has no
    // expected text because the written number depends on the starting language.
    const SetterCase cases[] = {
        {"maximise", [](auto& p) { p.setStartupMaximiseWindow(true); }, true, "maximiseWindowAtStartup", "1"},
        {"credentials", [](auto& p) { p.setStartupCredentials("anna", digest); }, true, "startupUsername",
         "anna"},
        {"user id", [](auto& p) { p.setStartupUserId("u42"); }, true, "startupUserId", "u42"},
        {"side panel visibility", [](auto& p) { p.setStartupSidePanelVisibility(false); }, true,
         "startupSidebarVisibility", "0"},
        {"language", [](auto& p) { p.setLanguage(p.getLanguage() == 0 ? 1 : 0); }, true, "language", nullptr},
        {"movies root", [](auto& p) { p.setMoviesRootDirectory(juce::File("/srv/m")); }, true,
         "moviesRootDirectory", "/srv/m"},
        {"logging", [](auto& p) { p.setLoggingEnabled(true); }, true, "loggingEnabled", "1"},
        {"window size", [](auto& p) { p.setStartupWindowSize(990, 550); }, false, "editorStartupWidth",
         "990"},
        {"side panel size", [](auto& p) { p.setStartupSidePanelSize(300); }, false, "startupSidebarSize",
         "300"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PreferencesManager::deleteInstance();
        file.deleteFile();
        // The credentials case puts the digest in the store, so the store is cleared for each
        // case.
        store.remove();

        connect();
        c.set(*PreferencesManager::getInstance());
        // The file was deleted above, and connecting without a file does not create one, so its
        // existence shows whether the setter saved. ASSERT stops the test there, because the reads
        // below need a file.
        ASSERT_EQ(file.existsAsFile(), c.savesAtOnce);

        PreferencesManager::deleteInstance();
        const auto written = PreferencesFiles::read(file);
        // Every save writes the full set of keys, not only the one that changed.
        EXPECT_EQ(PreferencesFiles::sortedKeys(written), PreferencesFiles::sortedAllKeys());
        if (c.text != nullptr)
        {
            EXPECT_EQ(written[c.key], c.text);
        }
        EXPECT_FALSE(file.loadFileAsString().contains(digest));
    }
}

// On a full disk the file keeps its last whole content, and what could not be
// saved goes with the next save that can.
TEST_F(PreferencesManagerTest, AFullDiskNeverCostsTheSavedFile)
{
    // There is no file yet; the logging setter's save creates it, and this text is the baseline.
    connect();
    auto* p = PreferencesManager::getInstance();
    p->setLoggingEnabled(true);
    const auto saved = file.loadFileAsString();
    ASSERT_EQ(PreferencesFiles::read(file)["loggingEnabled"], "1");

    {
        // While fullDisk is in scope, the user id save fails, and the file must still match the
        // baseline exactly.
        const FileSizeLimit fullDisk(100);
        p->setStartupUserId("u42");
        EXPECT_EQ(file.loadFileAsString(), saved);
    }

    // This save succeeds and also carries the user id whose own save failed, so the failed change
    // was kept in memory.
    p->setStartupMaximiseWindow(true);
    auto written = PreferencesFiles::read(file);
    EXPECT_EQ(written["startupUserId"], "u42");
    EXPECT_EQ(written["maximiseWindowAtStartup"], "1");

    // The save at the end fails too, and leaves the file as it was.
    const auto before = file.loadFileAsString();
    // The window size setter does not save by itself, so the only attempt to write it is the save
    // at destruction below.
    p->setStartupWindowSize(999, 555);
    {
        const FileSizeLimit fullDisk(100);
        PreferencesManager::deleteInstance();
    }
    EXPECT_EQ(file.loadFileAsString(), before);
    // A single child shows that the failed save left no temporary file in the folder.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// Without connectToFile, setters only change fields: no file appears and nothing reaches the
// store, not even the digest.
TEST_F(PreferencesManagerTest, UnconnectedInstanceChangesFieldsOnly)
{
    auto* p = PreferencesManager::getInstance();
    p->setStartupCredentials("anna", digest);
    p->setLoggingEnabled(true);
    EXPECT_EQ(p->getStartupPasswordHash(), digest);
    EXPECT_TRUE(p->isLoggingEnabled());

    PreferencesManager::deleteInstance();
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ(store.load(), "");
}

// What a damaged file still holds is kept; the rest takes its default, and
// the whole file is written anew.
TEST_F(PreferencesManagerTest, DamagedFileKeepsWhatCanBeReadAndIsRewrittenWhole)
{
    // The two values differ from the defaults (400 against 291, logging on against off), so each
    // case shows which of them survived the damage.
    auto changed = defaultValues();
    PreferencesManager::deleteInstance();
    changed.set("startupSidebarSize", "400");
    changed.set("loggingEnabled", "1"); // the last value in the file
    PreferencesFiles::write(file, changed);
    const auto complete = file.loadFileAsString();
    // Everything before the last VALUE element, which holds loggingEnabled; appending text to it
    // damages only that value.
    const auto withoutLast = complete.upToLastOccurrenceOf("<VALUE", false, false);

    struct Case
    {
        const char* name;
        std::function<void()> damage;
        int sidebarSize; // what is read back
        bool logging;
    };
    // Builds a damage action that overwrites the file with the given text.
    const auto withText = [this](const juce::String& text)
    { return [this, text] { file.replaceWithText(text); }; };
    // When the file is cut short, the values before the cut are kept. When one bad value sits in
    // the side panel entry, that entry becomes 291 and logging is kept. When the text is wholly
    // unusable, every value takes its default.
    const Case cases[] = {
        {"end tag of the document cut off",
         withText(complete.upToLastOccurrenceOf("</PROPERTIES>", false, false)), 400, true},
        {"cut off inside the last value", withText(withoutLast + "<VALUE name=\"loggingEnabled\" va"), 400,
         false},
        {"character reference cut off at the end", withText(withoutLast + "&#X"), 400, false},
        // Texts on which the toolkit's own XML reader never returns.
        {"processing instruction among the values",
         withText(complete.replace("</PROPERTIES>", "<?a?>x</PROPERTIES>")), 400, true},
        {"deep nesting among the values",
         withText(complete.replace("</PROPERTIES>",
                                   juce::String::repeatedString("<a>", 100000) + "</PROPERTIES>")),
         400, true},
        {"one value that is not well-formed", withText(complete.replace("val=\"400\"", "val=\"&#xD800;\"")),
         291, true},
        {"one value that is not UTF-8",
         [this, complete]
         {
             auto bytes = complete.replace("val=\"400\"", "val=\"4@0\"").toStdString();
             // Replaces the middle character with the byte 0xff, which is never valid in UTF-8.
             bytes[bytes.find("4@0") + 1] = '\xff';
             file.replaceWithData(bytes.data(), bytes.size());
         },
         291, true},
        {"not XML", withText("editorStartupWidth=900\nloggingEnabled=1\n"), 291, false},
        {"another root element", withText(complete.replace("PROPERTIES", "SETTINGS")), 291, false},
        {"empty", withText(""), 291, false},
        {"larger than any preferences file",
         [this, complete]
         {
             file.replaceWithText(complete);
             // POSIX truncate extends the file with zero bytes to 65 * 1024 * 1024 = 68,157,440
             // bytes.
             ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), 65 * 1024 * 1024), 0);
         },
         291, false},
        // Read whole, these would never end or never return.
        {"a link to an endless device",
         [this] { ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(file, true)); }, 291, false},
        {"a named pipe that nobody writes",
         [this] { ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0); }, 291, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PreferencesManager::deleteInstance();
        file.deleteFile();
        c.damage();

        auto* p = PreferencesManager::getInstance();
        PreferencesFiles::MessageLog log;
        p->addActionListener(&log);
        withinTimeLimit("loading the preferences", [this, p] { p->connectToFile(&file, true); });
        log.deliverPending();
        p->removeActionListener(&log);

        // One message is expected exactly when something differs from the defaults: a side panel
        // size other than 291, or logging on.
        EXPECT_EQ(log.messages.joinIntoString(" "), c.sidebarSize != 291 || c.logging ? "cp" : "");
        EXPECT_EQ(p->getStartupSidePanelSize(), c.sidebarSize);
        EXPECT_EQ(p->isLoggingEnabled(), c.logging);
        // None of the cases sets a username, so this must stay empty whatever the damage.
        EXPECT_EQ(p->getStartupUsername(), "");

        PreferencesManager::deleteInstance();
        bool wellFormed = false;
        // The out-parameter reports whether the rewritten file parsed as well-formed.
        const auto written = PreferencesFiles::read(file, &wellFormed);
        EXPECT_TRUE(wellFormed);
        EXPECT_EQ(PreferencesFiles::sortedKeys(written), PreferencesFiles::sortedAllKeys());
        EXPECT_EQ(written["loggingEnabled"], c.logging ? "1" : "0");

        // Written through a temporary file that is gone again.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    }
}

// Texts from outside (the user id comes from the server's answer) are
// written and read back unchanged, whatever they hold.
TEST_F(PreferencesManagerTest, EveryTextIsWrittenAndReadBackUnchanged)
{
    const juce::String texts[] = {
        // Markup, as the server may send it escaped: the toolkit's XML reader
        // never returns from the first and runs out of stack on the second.
        "<a><?a?>x</a>",
        juce::String::repeatedString("<a>", 100000) + juce::String::repeatedString("</a>", 100000),
        "<a  b='1'/>",
        "<![CDATA[x]]> ]]> <!-- c --> &amp; &#65; &unknown;",
        juce::CharPointer_UTF8("quotes \" ' tabs \t\t line ends \r\n\n control \x01\x1f\x7f"),
        "  leading and trailing blanks  ",
        juce::CharPointer_UTF8("perch\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \xef\xbf\xbe"),
        juce::String::repeatedString("long ", 40000),
    };

    // A folder's name is as long as a name may be.
    const auto folderNamed = [](const juce::String& text)
    { return juce::File("/srv/" + text.removeCharacters("/").substring(0, 255)); };

    for (const auto& text : texts)
    {
        SCOPED_TRACE(text.substring(0, 60).toStdString());
        PreferencesManager::deleteInstance();
        file.deleteFile();
        connect();

        // The instance is deleted inside the timed work, so the save done at destruction is
        // covered by the time limit too.
        withinTimeLimit("saving the preferences",
                        [&text, &folderNamed]
                        {
                            auto* p = PreferencesManager::getInstance();
                            p->setStartupUserId(text);
                            p->setStartupCredentials(text, {});
                            p->setMoviesRootDirectory(folderNamed(text));
                            PreferencesManager::deleteInstance();
                        });

        // Each text is loaded back by a fresh instance, since the saving one was deleted inside
        // the timed work.
        withinTimeLimit("loading the preferences",
                        [this] { PreferencesManager::getInstance()->connectToFile(&file, false); });
        const auto* p = PreferencesManager::getInstance();
        EXPECT_TRUE(p->getStartupUserId() == text);
        EXPECT_TRUE(p->getStartupUsername() == text);
        EXPECT_EQ(p->getMoviesRootDirectory(), folderNamed(text));
    }
}

// A save cut short by a kill leaves its temporary file; the next start
// removes it and nothing else of the folder.
TEST_F(PreferencesManagerTest, LeftoverOfASaveCutShortGoesAtTheNextConnection)
{
    // Names in leftovers must be deleted by connecting and names in others kept; both sets hold
    // similar-looking names, so the test shows the removal picks only the former.
    PreferencesFiles::write(file, defaultValues());
    const juce::StringArray leftovers{"preferences_temp1f2e3d4c.xml", ".preferences_tempbeef.xml"};
    const juce::StringArray others{"preferences_old.xml", "preferences.xml.bak", "other_temp12.xml"};

    for (const auto* names : {&leftovers, &others})
        for (const auto& name : *names)
            folder.getChildFile(name).replaceWithText("<PROPERTIES/>");

    // Connecting to an existing file is what triggers the cleanup; nothing else runs between
    // writing the files and the checks.
    connect();

    for (const auto& name : leftovers)
        EXPECT_FALSE(folder.getChildFile(name).exists()) << name;
    for (const auto& name : others)
        EXPECT_TRUE(folder.getChildFile(name).existsAsFile()) << name;
}

// One digest case: inStoreBefore is stored before the file is written, inFile goes under
// startupPasswordHash, and storeRefuses makes the store refuse during connecting. The last three
// fields give the expected getter value, the store content afterwards and the message count.
struct DigestCase
{
    const char* name;
    const char* inStoreBefore;
    const char* inFile; // null: the file lacks the key
    bool storeRefuses;
    const char* expected;
    const char* inStoreAfter;
    int expectedMessages;
};

TEST_F(PreferencesManagerTest, DigestMovesFromTheFileToTheCredentialStore)
{
    // A digest in the file replaces the stored one and counts as a change. If the store refuses,
    // the digest is kept only in memory. An empty digest in the file clears the store and sends no
    // message, while a digest found only in the store is loaded and sends one.
    const DigestCase cases[] = {
        {"digest in the file", "", digest.toRawUTF8(), false, digest.toRawUTF8(), digest.toRawUTF8(), 1},
        {"file's digest replaces the stored one", "feedfeedfeedfeedfeedfeedfeedfeed", digest.toRawUTF8(),
         false, digest.toRawUTF8(), digest.toRawUTF8(), 1},
        {"store unavailable", "", digest.toRawUTF8(), true, digest.toRawUTF8(), "", 1},
        {"empty digest in the file", digest.toRawUTF8(), "", false, "", "", 0},
        {"digest only in the store", digest.toRawUTF8(), nullptr, false, digest.toRawUTF8(),
         digest.toRawUTF8(), 1},
        {"digest nowhere", "", nullptr, false, "", "", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PreferencesManager::deleteInstance();
        // Refusal is switched off so that storing the case's starting digest succeeds.
        store.setRefusing(false);
        store.store(c.inStoreBefore);

        auto values = defaultValues();
        PreferencesManager::deleteInstance();
        if (c.inFile != nullptr)
            values.set("startupPasswordHash", c.inFile);
        PreferencesFiles::write(file, values);

        // Refusal is switched on only after the file is written and before connecting, so only the
        // move during connecting is refused.
        store.setRefusing(c.storeRefuses);
        EXPECT_EQ(connect().joinIntoString(" "), c.expectedMessages == 1 ? "cp" : "");
        EXPECT_EQ(PreferencesManager::getInstance()->getStartupPasswordHash(), c.expected);

        // Gone from the file at once, not only at the next save.
        const auto onDisk = PreferencesFiles::read(file);
        EXPECT_FALSE(onDisk.containsKey("startupPasswordHash"));
        EXPECT_FALSE(file.loadFileAsString().contains(digest));
        // Removing the digest key still leaves every other key in the file.
        EXPECT_EQ(PreferencesFiles::sortedKeys(onDisk), PreferencesFiles::sortedAllKeys());

        // Refusal is switched off again so that load returns what the store actually holds.
        store.setRefusing(false);
        EXPECT_EQ(store.load(), c.inStoreAfter);
    }
}

// Setting or clearing credentials changes the digest in memory and in the store, but the file is
// not rewritten.
TEST_F(PreferencesManagerTest, DigestChangesGoToTheStoreAndLeaveTheFileAlone)
{
    auto values = defaultValues();
    PreferencesManager::deleteInstance();
    values.set("startupUsername", "anna");
    PreferencesFiles::write(file, values);
    connect();
    const auto before = file.loadFileAsString();
    // The modification time also catches a rewrite that produces identical text.
    const auto modified = file.getLastModificationTime();

    auto* p = PreferencesManager::getInstance();
    p->setStartupCredentials("anna", digest);
    EXPECT_EQ(p->getStartupPasswordHash(), digest);
    EXPECT_EQ(store.load(), digest);

    p->setStartupCredentials("anna", "");
    EXPECT_EQ(p->getStartupPasswordHash(), "");
    EXPECT_EQ(store.load(), "");

    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_EQ(file.getLastModificationTime(), modified);
}

// Eight threads race on the first getInstance call after SetUp deleted the instance; every result
// must equal the pointer returned afterwards.
TEST_F(PreferencesManagerTest, ConcurrentFirstCallsShareOneInstance)
{
    PreferencesManager* seen[8] = {};
    std::vector<std::thread> threads;

    for (auto& s : seen)
        threads.emplace_back([&s] { s = PreferencesManager::getInstance(); });
    for (auto& t : threads)
        t.join();

    for (auto* s : seen)
        EXPECT_EQ(s, PreferencesManager::getInstance());
}
} // namespace
