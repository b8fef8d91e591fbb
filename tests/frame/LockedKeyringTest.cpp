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
#include <thread>

namespace
{
const juce::String digest("00112233445566778899aabbccddeeff");
const char* const keyringPassword = "keyring-secret";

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
    // In a session of its own, as at a login, and writing to nothing of the test's.
    const juce::String command =
        juce::String("setsid gnome-keyring-daemon ") + arguments + " >/dev/null 2>&1";
    FILE* daemon = ::popen(command.toRawUTF8(), "w");
    if (daemon == nullptr)
        return false;
    std::fputs(input, daemon);
    if (::pclose(daemon) != 0)
        return false;

    for (int i = 0; i < 300; ++i)
    {
        const auto owner = secretServiceOwner(bus);
        if (owner.isNotEmpty() && owner != previousOwner)
            return true;
        juce::Thread::sleep(50);
    }
    return false;
}

bool promptShows()
{
    return run({"xdotool", "search", "--onlyvisible", "--name", "Unlock"}).trim().isNotEmpty();
}

// Waits up to `ms` for the prompt to show (or to go).
bool waitForPrompt(bool shows, int ms, const std::atomic<bool>& stopped)
{
    for (int waited = 0; waited < ms && !stopped; waited += 100)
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
                  if (!waitForPrompt(true, 60000, stopped))
                      return;
                  run({"xdotool", "type", "--delay", "20", keyringPassword});
                  run({"xdotool", "key", "Return"});
                  answered = true;
                  while (!waitForPrompt(false, 20000, stopped) && !stopped)
                  {
                      stayed = true;
                      run({"xdotool", "key", "Escape"});
                  }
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

// What the child found wrong, for the test to show.
void report(const char* line)
{
    if (const char* path = std::getenv("ORVEX_CHILD_REPORT"))
        juce::File(path).appendText(juce::String(line) + "\n");
}

// Run in a child process with a session bus and a display of its own.
int findTheSignInOfALockedKeyring()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
    {
        report("no session bus");
        return 2;
    }

    const auto file = TestEnvironment::getHome().getChildFile("data").getChildFile("preferences.xml");
    file.getParentDirectory().createDirectory();
    PreferencesManager::setCredentialStore(nullptr);
    int failures = 0;

    // One session: the login unlocks the keyring, and the user signs in.
    if (!startKeyring(bus, "--unlock --components=secrets", keyringPassword, {}))
    {
        report("the keyring did not start");
        return 2;
    }
    const auto firstDaemon = secretServiceOwner(bus);
    PreferencesManager::getInstance()->connectToFile(&file, false);
    PreferencesManager::getInstance()->setStartupCredentials("anna@example.com", digest);
    PreferencesManager::deleteInstance();

    // The next session: the keyring starts locked, as loaded from its file.
    if (!startKeyring(bus, "--replace --components=secrets", "", firstDaemon))
    {
        report("the keyring did not start again");
        return 2;
    }

    {
        User user;
        PreferencesManager::getInstance()->connectToFile(&file, false);
        if (PreferencesManager::getInstance()->getStartupPasswordHash() != digest)
        {
            report("the stored sign-in was not found");
            ++failures;
        }
        PreferencesManager::deleteInstance();

        if (!user.answered)
        {
            report("the keyring did not ask to be unlocked");
            ++failures;
        }
        if (user.stayed)
        {
            report("the unlock prompt took the password but stayed");
            ++failures;
        }
    }

    g_object_unref(bus);
    return failures;
}

const bool childRegistered = ChildEntry::add("findTheSignInOfALockedKeyring", findTheSignInOfALockedKeyring);

TEST(LockedKeyring, TheStoredSignInIsFoundOnceTheUserUnlocksTheKeyring)
{
    juce::StringArray command{"bash", ORVEX_OWN_DISPLAY_SCRIPT, "dbus-run-session", "--"};
    command.addArray(ChildEntry::command("findTheSignInOfALockedKeyring"));
    const auto reportFile = TestEnvironment::getHome().getChildFile("locked-keyring-report.txt");
    TestEnvironment::setVariable("ORVEX_CHILD_REPORT", reportFile.getFullPathName());

    // No pipe to the child: the services its session starts may outlive it.
    juce::ChildProcess child;
    const bool started = child.start(command, 0);
    TestEnvironment::setVariable("ORVEX_CHILD_REPORT", {});
    ASSERT_TRUE(started);
    const bool finished = child.waitForProcessToFinish(180000);
    if (!finished)
        child.kill();

    const auto found = reportFile.loadFileAsString();
    EXPECT_TRUE(finished) << found;
    EXPECT_EQ(child.getExitCode(), 0u) << found;
}
} // namespace
