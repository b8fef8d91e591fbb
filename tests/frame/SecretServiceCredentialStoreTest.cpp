// Runs against the session's real keyring: the test command starts an
// unlocked gnome-keyring inside its own session bus.
#include "platform/SecretServiceCredentialStore.h"
#include "frame/FakeSecretService.h"
#include "frame/PreferencesManager.h"
#include "support/ChildEntry.h"
#include "support/MessageLoop.h"
#include "support/PreferencesFiles.h"
#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
const juce::String digest("0123456789abcdef0123456789abcdef");
const juce::String otherDigest("fedcba9876543210fedcba9876543210");
const char* const fallbackNotice = "credential store cannot be used";

// What the keyring holds for the owner, read with the desktop's own tool.
juce::String lookUpWithSecretTool(const juce::String& owner)
{
    juce::ChildProcess tool;
    const juce::StringArray command{
        "secret-tool",           "lookup",      "xdg:schema", "org.quillora.OrvexPlayer", "kind",
        "startup-password-hash", "preferences", owner};
    if (!tool.start(command, juce::ChildProcess::wantStdOut))
        return "(secret-tool missing)";

    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish(10000);
    return output;
}

juce::File preferencesFile()
{
    return TestEnvironment::getHome().getChildFile("keyring-test").getChildFile("preferences.xml");
}

TEST(SecretServiceCredentialStore, StoresReadsAndRemovesInTheKeyring)
{
    const auto owner = preferencesFile().getFullPathName();
    const auto elsewhere = owner + ".other";
    SecretServiceCredentialStore store(owner);

    EXPECT_TRUE(store.store(otherDigest));
    EXPECT_TRUE(store.store(digest));
    EXPECT_EQ(SecretServiceCredentialStore(owner).load(), digest);
    EXPECT_EQ(lookUpWithSecretTool(owner), digest);
    EXPECT_EQ(SecretServiceCredentialStore(elsewhere).load(), "");

    EXPECT_TRUE(store.remove());
    EXPECT_EQ(store.load(), "");
    EXPECT_EQ(lookUpWithSecretTool(owner), "");
    EXPECT_TRUE(store.remove()); // nothing left to remove is no failure
    EXPECT_TRUE(store.isUsingSecretService());
}

TEST(SecretServiceCredentialStore, PreferencesMoveTheDigestIntoTheKeyring)
{
    const auto file = preferencesFile();
    auto values = PreferencesFiles::makeValues();
    values.set("startupUsername", "anna");
    values.set("startupPasswordHash", digest);
    PreferencesFiles::write(file, values);
    PreferencesManager::deleteInstance();
    PreferencesManager::setCredentialStore(nullptr);

    PreferencesManager::getInstance()->connectToFile(&file, true);
    EXPECT_EQ(PreferencesManager::getInstance()->getStartupPasswordHash(), digest);
    EXPECT_EQ(lookUpWithSecretTool(file.getFullPathName()), digest);
    EXPECT_FALSE(file.loadFileAsString().contains(digest));
    PreferencesManager::deleteInstance();

    // The next run finds it in the keyring.
    PreferencesFiles::MessageLog log;
    auto* next = PreferencesManager::getInstance();
    next->addActionListener(&log);
    next->connectToFile(&file, true);
    log.deliverPending();
    next->removeActionListener(&log);
    EXPECT_EQ(next->getStartupPasswordHash(), digest);
    EXPECT_EQ(log.messages.joinIntoString(" "), "cp");
    PreferencesManager::deleteInstance();

    EXPECT_FALSE(file.loadFileAsString().contains(digest));
    SecretServiceCredentialStore(file.getFullPathName()).remove();
    file.getParentDirectory().deleteRecursively();
}

TEST(SecretServiceCredentialStore, APromptWaitsForTheUserAndOnlyASilentServiceTimesOut)
{
    using State = FakeSecretService::State;
    const auto owner = preferencesFile().getFullPathName();

    FakeSecretService::Entry held;
    held.attributes.set("xdg:schema", SecretServiceCredentialStore::schemaName);
    held.attributes.set(SecretServiceCredentialStore::kindAttribute, SecretServiceCredentialStore::kindValue);
    held.attributes.set(SecretServiceCredentialStore::ownerAttribute, owner);
    held.secret = digest;

    struct Case
    {
        const char* name;
        State state;
        bool stores;            // store() the digest, else load() it
        const char* prompt;     // the prompt shown (nullptr: none)
        bool answeredByKeyring; // the result came from the service
    };

    const Case cases[] = {
        {"first use: a new keyring's password is asked for", State::noKeyring, true, "CreateCollection",
         true},
        {"start with a locked keyring: unlocking is asked for", State::lockedEntry, false, "Unlock", true},
        {"a service that never answers", State::silent, true, nullptr, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The prompt takes longer than a service may take to answer: only a
        // user is allowed that long.
        FakeSecretService service(c.state, SecretServiceCredentialStore::defaultTimeoutMs + 1500, held);
        ASSERT_TRUE(service.isRunning());
        RecordingLogger log;
        SecretServiceCredentialStore store(owner);

        // Posted before the wait: it is delivered during the wait only when the
        // program's windows stay responsive while the keyring asks.
        auto delivered = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([delivered] { *delivered = true; });

        if (c.stores)
            EXPECT_EQ(store.store(digest), c.answeredByKeyring);
        else
            EXPECT_EQ(store.load(), digest);

        EXPECT_EQ(store.isUsingSecretService(), c.answeredByKeyring);
        EXPECT_EQ(log.getLineStartingWith("The desktop's credential store cannot be used").isEmpty(),
                  c.answeredByKeyring);
        EXPECT_EQ(service.getPrompts().joinIntoString(" "), c.prompt != nullptr ? c.prompt : "");

        if (c.prompt != nullptr)
        {
            EXPECT_TRUE(*delivered) << "the message loop stood still while the prompt showed";
            // The next start finds the digest without asking again.
            EXPECT_EQ(service.getEntry().secret, digest);
            EXPECT_EQ(SecretServiceCredentialStore(owner).load(), digest);
            EXPECT_EQ(service.getPrompts().size(), 1);
        }

        MessageLoop::deliverPosted();
    }
}

TEST(SecretServiceCredentialStore, AQuitEndsTheWaitForAPrompt)
{
    // Quitting ends the process's message loop for good: only as the one test
    // of its process (as ctest runs it).
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1)
        GTEST_SKIP() << "ends the message loop; run it on its own";

    // A prompt that the user leaves open.
    FakeSecretService service(FakeSecretService::State::noKeyring, 20000, FakeSecretService::Entry());
    ASSERT_TRUE(service.isRunning());
    RecordingLogger log;
    SecretServiceCredentialStore store(preferencesFile().getFullPathName());

    // The user quits the program instead (the window's close button).
    juce::Timer::callAfterDelay(300, [] { juce::JUCEApplicationBase::quit(); });

    EXPECT_FALSE(store.store(digest));
    EXPECT_EQ(service.getPrompts().joinIntoString(" "), "CreateCollection");
    EXPECT_EQ(service.getEntry().secret, "");
    EXPECT_TRUE(log.getLineStartingWith("The desktop's credential store cannot be used").contains("quit"));
}

// A listening socket that never accepts: a session bus that does not answer.
class SilentSocket
{
public:
    explicit SilentSocket(const juce::File& path_) : path(path_)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.getFullPathName().copyToUTF8(address.sun_path, sizeof(address.sun_path));
        const bool listening =
            fd >= 0 && ::bind(fd, (sockaddr*)&address, sizeof(address)) == 0 && ::listen(fd, 8) == 0;
        EXPECT_TRUE(listening);
    }

    ~SilentSocket()
    {
        if (fd >= 0)
            ::close(fd);
        // Not File::deleteFile: the toolkit takes a socket for a folder (its
        // mode shares a bit with a folder's) and fails to remove it, which
        // would leave the test's home behind.
        ::unlink(path.getFullPathName().toRawUTF8());
    }

private:
    juce::File path;
    int fd = -1;
};

// Run in a child process by the test below, whose session bus it cannot
// reach: the digest that the preferences file held stays in memory, and so
// does a new one. Neither value may reach the output.
int connectWithoutTheKeyring()
{
    const char* path = std::getenv("ORVEX_CHILD_PREFERENCES");
    const char* expected = std::getenv("ORVEX_CHILD_DIGEST");
    if (path == nullptr || expected == nullptr)
        return 2;

    PreferencesManager::setCredentialStore(nullptr);
    const juce::File file(path);
    auto* p = PreferencesManager::getInstance();
    p->connectToFile(&file, true);
    int failures = 0;
    if (p->getStartupPasswordHash() != juce::String(expected))
    {
        std::puts("child: the digest of the preferences file was not kept");
        ++failures;
    }

    p->setStartupCredentials("anna", otherDigest);
    if (p->getStartupPasswordHash() != otherDigest)
    {
        std::puts("child: the new digest was not kept");
        ++failures;
    }
    PreferencesManager::deleteInstance();
    std::fflush(stdout);
    return failures;
}

const bool childRegistered = ChildEntry::add("connectWithoutTheKeyring", connectWithoutTheKeyring);

struct NoServiceCase
{
    const char* name;
    std::function<std::unique_ptr<SilentSocket>(const juce::File&)> makeBus; // null: nothing there
};

TEST(SecretServiceCredentialStore, WithoutAServiceTheDigestStaysInMemory)
{
    const NoServiceCase cases[] = {
        {"no session bus", nullptr},
        {"a bus that never answers", [](const juce::File& at) { return std::make_unique<SilentSocket>(at); }},
    };

    const auto busPath = TestEnvironment::getHome().getChildFile("bus");
    const auto file = preferencesFile();
    const juce::String savedBus(std::getenv("DBUS_SESSION_BUS_ADDRESS"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto values = PreferencesFiles::makeValues();
        values.set("startupUsername", "anna");
        values.set("startupPasswordHash", digest);
        PreferencesFiles::write(file, values);
        const auto bus = c.makeBus != nullptr ? c.makeBus(busPath) : nullptr;

        TestEnvironment::setVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busPath.getFullPathName());
        TestEnvironment::setVariable("ORVEX_CHILD_PREFERENCES", file.getFullPathName());
        TestEnvironment::setVariable("ORVEX_CHILD_DIGEST", digest);
        juce::ChildProcess child;
        const bool started = child.start(ChildEntry::command("connectWithoutTheKeyring"));
        TestEnvironment::setVariable("DBUS_SESSION_BUS_ADDRESS", savedBus);
        TestEnvironment::setVariable("ORVEX_CHILD_PREFERENCES", {});
        TestEnvironment::setVariable("ORVEX_CHILD_DIGEST", {});
        ASSERT_TRUE(started);

        const bool finished = child.waitForProcessToFinish(60000);
        if (!finished)
            child.kill();
        const auto output = child.readAllProcessOutput();

        EXPECT_TRUE(finished) << "the child hung:\n" << output;
        EXPECT_EQ(child.getExitCode(), 0u) << output;
        EXPECT_EQ(output.indexOf(fallbackNotice), output.lastIndexOf(fallbackNotice));
        EXPECT_TRUE(output.contains(fallbackNotice)) << output;
        EXPECT_FALSE(output.contains(digest) || output.contains(otherDigest));

        const auto onDisk = file.loadFileAsString();
        EXPECT_FALSE(onDisk.contains("startupPasswordHash"));
        EXPECT_FALSE(onDisk.contains(digest) || onDisk.contains(otherDigest));
        EXPECT_TRUE(onDisk.contains("anna"));
    }

    file.getParentDirectory().deleteRecursively();
}
} // namespace
