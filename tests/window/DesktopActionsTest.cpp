// What the program hands to the desktop's tools, and what it hears back.
#include "platform/DesktopActions.h"
#include "support/MessageLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

TEST(DesktopActions, FileAddressesEscapeEveryCharacterThatCouldSplitAnArgument)
{
    struct Case
    {
        const char* path;
        const char* uri;
    };

    const Case cases[] = {
        {"/tmp/plain-name_1.0~x", "file:///tmp/plain-name_1.0~x"},
        {"/tmp/a b,c", "file:///tmp/a%20b%2Cc"}, // dbus-send splits arrays at ","
        {"/tmp/q?x#y%z", "file:///tmp/q%3Fx%23y%25z"},
        {"/tmp/caff\xc3\xa8", "file:///tmp/caff%C3%A8"}, // UTF-8 bytes one by one
    };

    for (const auto& c : cases)
        EXPECT_EQ(DesktopActions::toFileUri(juce::File(juce::String::fromUTF8(c.path))), c.uri) << c.path;
}

TEST(DesktopActions, OnlyWebAndFileAddressesAreOpened)
{
    DesktopActions desktop;
    // Refused before anything is started.
    EXPECT_FALSE(desktop.openAddress(juce::URL("javascript:alert(1)")));
    EXPECT_FALSE(desktop.openAddress(juce::URL("ftp://example.com/x")));
    EXPECT_FALSE(desktop.openAddress(juce::URL("--help")));
}

namespace
{
// The desktop's opener for the test, alone on the PATH while it lives: it
// notes its process id and ends with the given exit code, as xdg-open does
// (3: no program for the document's type). Without an exit code there is no
// opener at all.
class FakeOpener
{
public:
    explicit FakeOpener(std::optional<int> exitCode)
        : folder(TestEnvironment::getHome().getNonexistentChildFile("opener", "", false)),
          savedPath(std::getenv("PATH"))
    {
        folder.createDirectory();
        if (exitCode.has_value())
        {
            const auto script = folder.getChildFile("xdg-open");
            script.replaceWithText("#!/bin/sh\necho $$ >> '" + getRunsFile().getFullPathName() + "'\nexit " +
                                       juce::String(*exitCode) + "\n",
                                   false, false, "\n");
            script.setExecutePermission(true);
        }
        TestEnvironment::setVariable("PATH", folder.getFullPathName());
    }

    ~FakeOpener()
    {
        TestEnvironment::setVariable("PATH", savedPath);
        folder.deleteRecursively();
    }

    // The process ids of the openers that ran.
    juce::StringArray getRuns() const
    {
        auto runs = juce::StringArray::fromLines(getRunsFile().loadFileAsString());
        runs.removeEmptyStrings();
        return runs;
    }

private:
    juce::File getRunsFile() const { return folder.getChildFile("runs"); }

    juce::File folder;
    juce::String savedPath;
};

// A finished child that nobody waited for stays in the process table as a zombie.
bool isInProcessTable(const juce::String& pid)
{
    return juce::File("/proc/" + pid).exists();
}
} // namespace

TEST(DesktopActions, EveryOpenerIsReapedAndAFailureIsReported)
{
    using Failure = DesktopActions::Failure;

    struct Case
    {
        const char* name;
        std::optional<int> openerExitCode; // none: no opener on the desktop
        bool documentExists;
        bool started;
        std::optional<Failure> reported;
    };

    const Case cases[] = {
        {"a program opens it", 0, true, true, std::nullopt},
        {"no program for its type", 3, true, true, Failure::noProgram},
        {"a missing file", 0, false, false, Failure::missing},
        // The child that was to run it ends at once.
        {"no opener on the desktop", std::nullopt, true, true, Failure::noProgram},
    };

    const auto document = TestEnvironment::getHome().getChildFile("notes.orvex-unknown");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        document.deleteFile();
        if (c.documentExists)
        {
            ASSERT_TRUE(document.replaceWithText("notes"));
        }

        FakeOpener opener(c.openerExitCode);
        auto desktop = std::make_unique<DesktopActions>();
        int reports = 0;
        std::optional<Failure> reported;

        EXPECT_EQ(desktop->openDocument(document,
                                        [&](Failure failure)
                                        {
                                            ++reports;
                                            reported = failure;
                                        }),
                  c.started);

        if (c.started && c.openerExitCode.has_value())
        {
            // The opener ends at once; it is waited for without another open.
            EXPECT_TRUE(MessageLoop::runUntil([&] { return opener.getRuns().size() == 1; }, 10000));
            const auto pid = opener.getRuns()[0];
            EXPECT_TRUE(MessageLoop::runUntil([&] { return !isInProcessTable(pid); }, 10000))
                << "the finished opener is left a zombie";
        }
        else
            EXPECT_TRUE(opener.getRuns().isEmpty());

        if (c.reported.has_value())
        {
            EXPECT_TRUE(MessageLoop::runUntil([&] { return reports > 0; }, 10000));
        }

        // Nothing more is said once the desktop is gone.
        desktop.reset();
        MessageLoop::deliverPosted();
        EXPECT_EQ(reports, c.reported.has_value() ? 1 : 0);
        EXPECT_EQ(reported, c.reported);
    }

    document.deleteFile();
}
