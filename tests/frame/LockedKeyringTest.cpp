// The stored sign-in in a keyring that is locked when the program starts, as
// every keyring but the login's is at the start of a desktop session. Runs
// against the real gnome-keyring, on a session bus and a display of the
// test's own: the keyring is restarted there, and its unlock prompt (the
// desktop's own prompter) is answered with real keys.
#include "frame/PreferencesManager.h"
#include "support/ChildEntry.h"
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
const juce::String digest("00112233445566778899aabbccddeeff");
const char* const keyringPassword = "keyring-secret";

// The child's whole run (two keyring starts, the prompt, the user's keys)
// takes `childLimitSeconds` at most; `timeout` ends it and what it started then. The
// frame tests' sanitizer run must hold this test and all the others within
// its limit (tests/CMakeLists.txt), so every wait below fits inside it.
constexpr int childLimitSeconds = 75;
// A keyring daemon taking the Secret Service's name.
constexpr int keyringStartMs = 20000;
// The unlock prompt showing once the program asked, and going once the
// password was typed.
constexpr int promptShowsMs = 40000;
constexpr int promptGoesMs = 15000;

// The child's steps, each with its time since the child started, appended to
// the report file as they happen: a child ended midway still tells where it
// stopped, and a slow run tells which step took the time.
void note(const juce::String& text)
{
    static std::mutex lock;
    static const double start = juce::Time::getMillisecondCounterHiRes();
    const std::lock_guard<std::mutex> hold(lock);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    if (const char* path = std::getenv("ORVEX_CHILD_REPORT"))
        juce::File(path).appendText("+" + juce::String(seconds, 1) + " s: " + text + "\n");
}

// The program's log lines (the credential store says there when it gives up
// on the keyring), among the steps.
struct NotingLogger : juce::Logger
{
    void logMessage(const juce::String& message) override { note("log: " + message); }
};

juce::String run(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(10000);
    return output;
}

// Who holds the Secret Service's name on this session bus now ("" : nobody).
juce::String secretServiceOwner(GDBusConnection* bus)
{
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply == nullptr)
        return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    const juce::String result(owner);
    g_variant_unref(reply);
    return result;
}

// Starts a keyring daemon with these arguments (and this text on its
// standard input) and waits until it holds the Secret Service's name in place
// of `previousOwner`.
bool startKeyring(GDBusConnection* bus, const char* arguments, const char* input,
                  const juce::String& previousOwner)
{
    // In a session of its own, as at a login; what it says goes to the
    // child's output, which the test shows when it fails.
    const juce::String command = juce::String("setsid gnome-keyring-daemon ") + arguments + " >/dev/null";
    FILE* daemon = ::popen(command.toRawUTF8(), "w");
    if (daemon == nullptr)
        return false;
    std::fputs(input, daemon);
    const int status = ::pclose(daemon);
    if (status != 0)
    {
        note("gnome-keyring-daemon " + juce::String(arguments) + " ended with status " +
             juce::String(status));
        return false;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)keyringStartMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto owner = secretServiceOwner(bus);
        if (owner.isNotEmpty() && owner != previousOwner)
            return true;
        juce::Thread::sleep(50);
    }
    note("nobody new took the Secret Service's name within " + juce::String(keyringStartMs / 1000) +
         " s (it is held by \"" + secretServiceOwner(bus) + "\")");
    return false;
}

// The unlock prompt's window ("" while none shows).
juce::String promptWindow()
{
    return run({"xdotool", "search", "--onlyvisible", "--name", "Unlock"}).trim();
}

bool promptShows()
{
    return promptWindow().isNotEmpty();
}

// Where real keys go now: the window with the keyboard's focus (1: the
// window under the pointer), the window under the pointer, and the prompt.
juce::String keyboardFocus()
{
    const auto focus = run({"xdotool", "getwindowfocus", "-f"}).trim();
    const auto pointer = run({"xdotool", "getmouselocation"}).trim();
    const auto prompt = promptWindow();
    return "focus " + focus + ", pointer " + pointer + ", prompt " +
           (prompt.isEmpty() ? juce::String("none") : prompt);
}

// Waits up to `ms` for the prompt to show (or to go).
bool waitForPrompt(bool shows, int ms, const std::atomic<bool>& stopped)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)ms;
    while (!stopped && juce::Time::getMillisecondCounter() < deadline)
    {
        if (promptShows() == shows)
            return true;
        juce::Thread::sleep(100);
    }
    return false;
}

// The user: waits for the keyring's unlock prompt to show, then types the
// keyring's password into it and presses Return. A prompt that is still there
// after that is cancelled, so that a failing test ends.
class User
{
public:
    User()
        : thread(
              [this]
              {
                  note("the user waits for the unlock prompt");
                  if (!waitForPrompt(true, promptShowsMs, stopped))
                  {
                      if (!stopped)
                          note("the unlock prompt did not show within " + juce::String(promptShowsMs / 1000) +
                               " s");
                      return;
                  }
                  note("the unlock prompt shows; the user types the password (" + keyboardFocus() + ")");
                  run({"xdotool", "type", "--delay", "20", keyringPassword});
                  run({"xdotool", "key", "Return"});
                  answered = true;
                  note("the user typed the password and pressed Return");
                  while (!waitForPrompt(false, promptGoesMs, stopped) && !stopped)
                  {
                      stayed = true;
                      note("the unlock prompt is still there " + juce::String(promptGoesMs / 1000) +
                           " s after the password; the user presses Escape (" + keyboardFocus() + ")");
                      run({"xdotool", "key", "Escape"});
                  }
                  if (!stayed)
                      note("the unlock prompt went");
              })
    {
    }

    ~User()
    {
        stopped = true;
        thread.join();
    }

    std::atomic<bool> answered{false};
    std::atomic<bool> stayed{false};

private:
    std::atomic<bool> stopped{false};
    std::thread thread;
};

// Run in a child process with a session bus and a display of its own.
int findTheSignInOfALockedKeyring()
{
    note("the child starts");
    NotingLogger logger;
    juce::Logger::setCurrentLogger(&logger);
    const int failures = []
    {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus == nullptr)
        {
            note("failed: no session bus");
            return 2;
        }

        const auto file = TestEnvironment::getHome().getChildFile("data").getChildFile("preferences.xml");
        file.getParentDirectory().createDirectory();
        PreferencesManager::setCredentialStore(nullptr);
        int failed = 0;

        // One session: the login unlocks the keyring, and the user signs in.
        note("the keyring starts, unlocked as at a login");
        if (!startKeyring(bus, "--unlock --components=secrets", keyringPassword, {}))
        {
            note("failed: the keyring did not start");
            return 2;
        }
        const auto firstDaemon = secretServiceOwner(bus);
        note("the keyring runs; the user signs in");
        PreferencesManager::getInstance()->connectToFile(&file, false);
        PreferencesManager::getInstance()->setStartupCredentials("anna@example.com", digest);
        PreferencesManager::deleteInstance();

        // The next session: the keyring starts locked, as loaded from its file.
        note("the sign-in is stored; the keyring starts again, locked");
        if (!startKeyring(bus, "--replace --components=secrets", "", firstDaemon))
        {
            note("failed: the keyring did not start again");
            return 2;
        }

        {
            User user;
            note("the program asks the keyring for the stored sign-in");
            PreferencesManager::getInstance()->connectToFile(&file, false);
            const bool found = PreferencesManager::getInstance()->getStartupPasswordHash() == digest;
            note(found ? "the program has the sign-in" : "failed: the stored sign-in was not found");
            failed += found ? 0 : 1;
            PreferencesManager::deleteInstance();

            if (!user.answered)
            {
                note("failed: the keyring did not ask to be unlocked");
                ++failed;
            }
            if (user.stayed)
            {
                note("failed: the unlock prompt took the password but stayed");
                ++failed;
            }
        }

        g_object_unref(bus);
        return failed;
    }();
    juce::Logger::setCurrentLogger(nullptr);
    note("the child ends");
    return failures;
}

const bool childRegistered = ChildEntry::add("findTheSignInOfALockedKeyring", findTheSignInOfALockedKeyring);

// The last `characters` of a text, for a log that might be long.
juce::String lastPart(const juce::String& text, int characters)
{
    return text.length() <= characters ? text : "..." + text.substring(text.length() - characters);
}

TEST(LockedKeyring, TheStoredSignInIsFoundOnceTheUserUnlocksTheKeyring)
{
    const auto reportFile = TestEnvironment::getHome().getChildFile("locked-keyring-steps.txt");
    const auto outputFile = TestEnvironment::getHome().getChildFile("locked-keyring-output.txt");
    // The parent waits a little longer than the child may take; both wait
    // less when the process's own time limit is nearer.
    const int waitMs = TestEnvironment::limitWait((childLimitSeconds + 20) * 1000);
    const int limitSeconds = juce::jmax(1, waitMs / 1000 - 20);

    // `timeout` runs the child in a process group of its own and ends the
    // whole group (display, session bus, child) when the time is up. No pipe
    // to the child: the services its session starts may outlive it; their
    // output and the child's (a sanitizer's report) go to a file.
    juce::StringArray command{"timeout",
                              "--kill-after=10",
                              juce::String(limitSeconds),
                              "bash",
                              "-c",
                              "exec \"$@\" >\"$0\" 2>&1",
                              outputFile.getFullPathName(),
                              "bash",
                              ORVEX_OWN_DISPLAY_SCRIPT,
                              "dbus-run-session",
                              "--"};
    command.addArray(ChildEntry::command("findTheSignInOfALockedKeyring"));
    TestEnvironment::setVariable("ORVEX_CHILD_REPORT", reportFile.getFullPathName());

    const auto startMs = juce::Time::getMillisecondCounter();
    juce::ChildProcess child;
    const bool started = child.start(command, 0);
    TestEnvironment::setVariable("ORVEX_CHILD_REPORT", {});
    ASSERT_TRUE(started);
    // `timeout` ends the child before this.
    const bool finished = child.waitForProcessToFinish(waitMs);
    if (!finished)
        child.kill();
    const auto status = child.getExitCode();

    const auto tookMs = juce::Time::getMillisecondCounter() - startMs;

    // The child's own times start once its process is up, after the display
    // and the session bus; its end is followed by theirs.
    auto found = "the child's steps:\n" + reportFile.loadFileAsString();
    found << "the child, its display and its session bus took " << juce::String(tookMs / 1000.0, 1)
          << " s in all\n";
    if (status == 124 || status == 137)
        found << "the child was ended after " << limitSeconds << " s"
              << (limitSeconds < childLimitSeconds ? " (less than its own limit: the process's was near)"
                                                   : "")
              << "\n";
    // How long each step took, in the log of a passing run too.
    std::cout << found;
    found << "its output:\n" << lastPart(outputFile.loadFileAsString(), 6000);
    EXPECT_TRUE(finished) << found;
    EXPECT_EQ(status, 0u) << found;
}
} // namespace
