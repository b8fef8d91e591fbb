/*
 * Tests the process-wide start and end steps in Core: where the log file goes, whether one is
 * written at all, how an oversized old log is cut, and that nothing is written when the data
 * folder cannot be used. SetUp resets the SharedRes and PreferencesManager singletons and installs
 * an in-memory credential store. clean() deletes the data directory and every home folder the
 * cases create, so each case starts with no files. A test writes preferences.xml first, then calls
 * beforeFirstInstanceCreation and afterLastInstanceDestruction in that order, and then checks the
 * files left behind.
 */
#include "engine/Core.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "frame/StartupPrompts.h"
#include "platform/DesktopFolders.h"
#include "platform/InMemoryCredentialStore.h"
#include "support/PreferencesFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The same name is looked for both in a desktop folder and in the data directory.
const char* const logName = "Orvex-Player Log.txt";

class ProcessSetUpTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Both singletons are deleted before the store is set, so that no state from an earlier
        // test carries into this one.
        SharedRes::deleteInstance();
        PreferencesManager::deleteInstance();
        PreferencesManager::setCredentialStore(&store);
        home = TestEnvironment::getHome();
        dataDirectory = DesktopFolders::getApplicationDataDirectory();
        clean();
    }

    void TearDown() override
    {
        // The store is a member of the fixture, so the pointer to it is cleared before the fixture
        // and its store go away.
        PreferencesManager::setCredentialStore(nullptr);
        clean();
    }

    void clean()
    {
        dataDirectory.deleteRecursively();
        // ".config" holds the user-dirs file written by nameDesktopInUserDirs, and it must go too,
        // or a later case would still see a desktop named by an earlier one.
        for (auto* name : {"Desktop", "Scrivania", "Gone", ".config"})
            home.getChildFile(name).deleteRecursively();
    }

    void writePreferences(bool loggingEnabled)
    {
        auto values = PreferencesFiles::makeValues();
        // The setting is stored as the text "1" or "0".
        values.set("loggingEnabled", loggingEnabled ? "1" : "0");
        PreferencesFiles::write(dataDirectory.getChildFile("preferences.xml"), values);
    }

    void nameDesktopInUserDirs(const juce::String& folderName)
    {
        const auto config = home.getChildFile(".config/user-dirs.dirs");
        config.getParentDirectory().createDirectory();
        // Only the config line is written, not the folder, so a case can name a folder that does
        // not exist.
        config.replaceWithText("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/" + folderName +
                               "\"\n");
    }

    // One run of the program as far as these steps go.
    static void runProcess()
    {
        Core::beforeFirstInstanceCreation();
        // This line is expected between "Program started" and "Program terminated".
        juce::Logger::writeToLog("running");
        Core::afterLastInstanceDestruction();
    }

    InMemoryCredentialStore store;
    juce::File home, dataDirectory;
};

struct LogPlaceCase
{
    const char* name;
    std::function<void(ProcessSetUpTest&)> prepare;
    // A non-null value is joined to home; null selects dataDirectory in the check below.
    const char* expectedFolder; // relative to home; null: the data directory
    // These folders must not exist after the run, so the program may not create a desktop folder
    // of its own.
    juce::StringArray absentFolders;
};

TEST_F(ProcessSetUpTest, LogGoesToAnExistingDesktopElseTheDataFolder)
{
    // The cases cover an existing Desktop, a desktop named in user-dirs with no Desktop made, no
    // desktop at all (the log falls back to the data directory), and user-dirs naming a missing
    // folder (fallback, with neither folder created).
    const LogPlaceCase cases[] = {
        {"Desktop folder", [](auto& t) { t.home.getChildFile("Desktop").createDirectory(); }, "Desktop", {}},
        {"desktop named in user-dirs",
         [](auto& t)
         {
             t.nameDesktopInUserDirs("Scrivania");
             t.home.getChildFile("Scrivania").createDirectory();
         },
         "Scrivania",
         {"Desktop"}},
        {"no desktop", [](auto&) {}, nullptr, {"Desktop"}},
        {"user-dirs names a missing folder",
         [](auto& t) { t.nameDesktopInUserDirs("Gone"); },
         nullptr,
         {"Desktop", "Gone"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        clean();
        c.prepare(*this);
        writePreferences(true);

        runProcess();

        const auto folder = c.expectedFolder != nullptr ? home.getChildFile(c.expectedFolder) : dataDirectory;
        const auto log = folder.getChildFile(logName);
        ASSERT_TRUE(log.existsAsFile());

        juce::StringArray lines;
        log.readLines(lines);
        // Blank lines are dropped so that the last entry checked below is the final message.
        lines.removeEmptyStrings();
        const int started = lines.indexOf("Program started");
        EXPECT_GE(started, 0);
        EXPECT_GT(lines.indexOf("running"), started);
        EXPECT_EQ(lines[lines.size() - 1], "Program terminated");

        for (const auto& absent : c.absentFolders)
            EXPECT_FALSE(home.getChildFile(absent).exists()) << absent;
        // After the tear-down no logger is left installed, so the next case starts without one.
        EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr);
    }
}

TEST_F(ProcessSetUpTest, WithoutLoggingNoLogIsWrittenAndTheTearDownSaves)
{
    home.getChildFile("Desktop").createDirectory();
    writePreferences(false);

    Core::beforeFirstInstanceCreation();
    EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr);
    // The size set between the two steps must reach preferences.xml even with logging off.
    PreferencesManager::getInstance()->setStartupWindowSize(977, 533);
    Core::afterLastInstanceDestruction();

    EXPECT_FALSE(home.getChildFile("Desktop").getChildFile(logName).exists());
    EXPECT_FALSE(dataDirectory.getChildFile(logName).exists());

    const auto saved = PreferencesFiles::read(dataDirectory.getChildFile("preferences.xml"));
    EXPECT_EQ(saved["editorStartupWidth"], "977");
    EXPECT_EQ(saved["editorStartupHeight"], "533");
}

TEST_F(ProcessSetUpTest, LargeLogIsCutToItsLastFourMebibytes)
{
    // 4194304 is 4 × 1024 × 1024.
    constexpr int limit = 4194304;
    const auto desktop = home.getChildFile("Desktop");
    desktop.createDirectory();
    writePreferences(true);

    // 100-byte lines, 5 MB in all.
    juce::MemoryOutputStream old;
    // Each line is 8 digits + 91 "x" + a newline = 100 bytes, and 50000 lines give 5,000,000
    // bytes, above the limit.
    for (int i = 0; i < 50000; ++i)
        old << juce::String(i).paddedLeft('0', 8) << juce::String::repeatedString("x", 91) << "\n";
    const auto oldText = old.toString();
    desktop.getChildFile(logName).replaceWithText(oldText, false, false, "\n");

    Core::beforeFirstInstanceCreation();
    Core::afterLastInstanceDestruction();

    const auto text = desktop.getChildFile(logName).loadFileAsString();
    // Everything before the new banner is what survived from the old log.
    const auto kept = text.upToFirstOccurrenceOf("\r\n*****", false, false); // the logger's banner
    EXPECT_LE(kept.length(), limit);
    // A shortfall of under one 100-byte line is allowed.
    EXPECT_GT(kept.length(), limit - 100);
    // What is kept must be a tail of the old text.
    EXPECT_TRUE(oldText.endsWith(kept));
    EXPECT_TRUE(text.contains("Program started"));
}

// Answers "Cancel" when a file stands where the data folder belongs.
struct KeepTheFile : public StartupPrompts
{
    bool askReplaceFileWithFolder(const juce::File&) override { return false; }
};

TEST_F(ProcessSetUpTest, NothingIsWrittenWithoutAUsableDataFolder)
{
    const auto blocked = home.getChildFile("blocked");
    blocked.createDirectory();
    // A plain file takes the place where the data folder would be made under XDG_DATA_HOME.
    blocked.getChildFile("Quillora").replaceWithText("not a folder");
    KeepTheFile prompts;
    StartupPrompts::setCurrent(&prompts);
    TestEnvironment::setVariable("XDG_DATA_HOME", blocked.getFullPathName());

    Core::beforeFirstInstanceCreation();
    EXPECT_FALSE(SharedRes::getInstance()->isApplicationDataDirectoryUsable());
    // Logging is turned on after start-up, and still nothing may be written.
    PreferencesManager::getInstance()->setLoggingEnabled(true);
    Core::afterLastInstanceDestruction();

    // The variable and the prompts are restored before the checks, so that a failed check cannot
    // leave them set.
    TestEnvironment::setVariable("XDG_DATA_HOME", {});
    StartupPrompts::setCurrent(nullptr);

    juce::Array<juce::File> written;
    blocked.findChildFiles(written, juce::File::findFilesAndDirectories, true);
    // Only the blocking file itself may be found under the folder.
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(blocked.getChildFile("Quillora").loadFileAsString(), "not a folder");
    blocked.deleteRecursively();
}
} // namespace
