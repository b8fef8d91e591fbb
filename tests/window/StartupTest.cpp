// The start-up catalog flow: sign-in, local copies, the boxes when there is
// no catalog, and the upgrade offer.
#include "window/WindowFixture.h"

#include "frame/FakeSecretService.h"
#include "support/DelayedCall.h"
#include "support/MessageLoop.h"

#include "engine/CatalogRetrieval.h"
#include "frame/PreferencesManager.h"
#include "platform/SecretServiceCredentialStore.h"
#include "ui/CatalogUpdateThread.h"
#include "ui/DownloadTask.h"

#include <juce_cryptography/juce_cryptography.h>

#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
juce::String digestOf(const juce::String& password)
{
    return juce::MD5(password.toUTF8()).toHexString();
}

class StartupTest : public WindowFixture
{
protected:
    StartupTest() { runCatalogFlow = true; }

    // The catalog requests the server saw: "anon" or the user name signing in.
    juce::StringArray catalogRequests() const
    {
        juce::StringArray seen;
        for (const auto& request : site.server.getRequests())
        {
            if (request["route"].toString() != "catalog")
                continue;
            juce::String who = "anon";
            if (auto* query = request["query"].getArray())
                for (const auto& pair : *query)
                    if (pair[0].toString() == "username" && pair[1].toString().isNotEmpty())
                        who = pair[1].toString();
            seen.add(who);
        }
        return seen;
    }

    // Leaves a local copy of Anna's English catalog, as an earlier online start does.
    void makeLocalCopy(bool anonymous)
    {
        std::unique_ptr<const Catalog> catalog;
        ASSERT_EQ(CatalogRetrieval::_retrieveCatalog(true, 1, {}, anonymous ? "" : "anna@example.com",
                                                     anonymous ? "" : digestOf("stelle"), true, nullptr,
                                                     catalog),
                  catalogRetrieved);
        site.server.post("_control/requests/clear", "{}");
    }

    juce::StringArray boxesAsked() const
    {
        juce::StringArray boxes;
        for (const auto& box : dialogs.asked)
            boxes.add(box.kind + ": " + box.title);
        return boxes;
    }
};
} // namespace

TEST_F(StartupTest, SignInLocalCopiesAndBoxes)
{
    enum Server
    {
        up,
        down,
        inMaintenance,
        dbError
    };

    struct Case
    {
        const char* name;
        bool storedSignIn;
        juce::String storedDigest;                                  // with storedSignIn
        std::vector<std::pair<juce::String, juce::String>> signIns; // answers; "" name: Skip
        Server server;
        int localCopy; // 0 none, 1 Anna's, 2 anonymous
        juce::StringArray boxes;
        juce::StringArray requests;
        const char* installedUser; // nullptr: nothing installed
        bool online;
        bool maintenance;
    };

    const auto stelle = digestOf("stelle");
    const Case cases[] = {
        {"stored sign-in", true, stelle, {}, up, 0, {}, {"anna@example.com"}, "1001", true, false},
        {"dialog then ok",
         false,
         {},
         {{"anna@example.com", "stelle"}},
         up,
         0,
         {"signIn: Login"},
         {"anna@example.com"},
         "1001",
         true,
         false},
        {"skip, server up", false, {}, {{"", ""}}, up, 0, {"signIn: Login"}, {"anon"}, "", true, false},
        {"server down, copy", true, stelle, {}, down, 1, {}, {}, "1001", false, false},
        {"server down, no copy",
         true,
         stelle,
         {},
         down,
         0,
         {"message: Connection missing upon first launch"},
         {},
         nullptr,
         false,
         false},
        {"first sign-in offline reads the anonymous copy",
         false,
         {},
         {{"anna@example.com", "stelle"}},
         down,
         2,
         {"signIn: Login"},
         {},
         "",
         false,
         false},
        {"maintenance, copy",
         true,
         stelle,
         {},
         inMaintenance,
         1,
         {},
         {"anna@example.com"},
         "1001",
         false,
         true},
        {"maintenance, no copy",
         true,
         stelle,
         {},
         inMaintenance,
         0,
         {"message: Server maintenance upon first launch"},
         {"anna@example.com"},
         nullptr,
         false,
         true},
        {"wrong credentials then right",
         true,
         digestOf("wrong"),
         {{"anna@example.com", "stelle"}},
         up,
         0,
         {"signIn: Login"},
         {"anna@example.com", "anna@example.com"},
         "1001",
         true,
         false},
        {"another account is refused, then skip",
         true,
         {},
         {{"marco@example.com", "pane"}, {"", ""}},
         up,
         0,
         {"signIn: Login", "signIn: Login"},
         {"marco@example.com", "anon"},
         "",
         true,
         false},
        // A server fault leaves no catalog: the local copy, never a crash.
        {"database error, copy",
         true,
         stelle,
         {},
         dbError,
         1,
         {},
         {"anna@example.com"},
         "1001",
         false,
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        closeWindow();
        dialogs.asked.clear();
        site.server.reset();
        if (!site.server.isRunning())
        {
            ASSERT_TRUE(site.server.restart());
        }
        for (const auto& file : site.shared->getApplicationDataDirectory().findChildFiles(
                 juce::File::findFiles, false, "cat*.xml"))
            file.deleteFile();

        // The sign-in stored by an earlier start (the refused account case signs in as Anna first).
        if (c.storedSignIn)
        {
            preferences.set("startupUsername", "anna@example.com");
            preferences.set("startupUserId", "1001");
            if (c.storedDigest.isEmpty())
                credentials.remove();
            else
                credentials.store(c.storedDigest);
        }
        else
            forgetSignIn();

        if (c.localCopy != 0)
            makeLocalCopy(c.localCopy == 2);

        if (c.server == down)
            site.server.stop();
        else if (c.server == inMaintenance)
            site.server.addFault(R"({"route": "catalog", "kind": "maintenance"})");
        else if (c.server == dbError)
            site.server.addFault(R"({"route": "catalog", "kind": "error", "code": "dberror"})");

        for (const auto& [name, password] : c.signIns)
        {
            if (name.isEmpty())
                dialogs.answer(0);
            else
                dialogs.answerSignIn(name, password);
        }

        ASSERT_TRUE(openWindow());
        EXPECT_FALSE(dialogs.hasUnusedAnswers());
        EXPECT_EQ(boxesAsked().joinIntoString(" | "), c.boxes.joinIntoString(" | "));
        if (c.server != down)
        {
            EXPECT_EQ(catalogRequests().joinIntoString(" | "), c.requests.joinIntoString(" | "));
        }

        if (c.installedUser == nullptr)
        {
            EXPECT_EQ(engine->getNumCourses(), 0);
            EXPECT_EQ(window->quitRequests, 1);
            EXPECT_FALSE(window->catalogUpdateThread->isThreadRunning());
        }
        else
        {
            EXPECT_GT(engine->getNumCourses(), 0);
            EXPECT_EQ(engine->getUserId(), c.installedUser);
            EXPECT_EQ(window->quitRequests, 0);
            EXPECT_EQ(window->online.load(), c.online);
            EXPECT_EQ(window->maintenance.load(), c.maintenance);
            EXPECT_TRUE(window->catalogUpdateThread->isThreadRunning());
        }

        // Neither the digest nor the catalog answers are logged.
        EXPECT_FALSE(log.getLines().joinIntoString("\n").contains(stelle));
        EXPECT_FALSE(log.getLines().joinIntoString("\n").contains("<catalog"));

        // Only an accepted online sign-in is stored; a refused one leaves the stored digest.
        auto* stored = PreferencesManager::getInstance();
        if (c.installedUser != nullptr && juce::String(c.installedUser) == "1001" && c.online)
        {
            EXPECT_EQ(stored->getStartupUserId(), "1001");
            EXPECT_EQ(stored->getStartupPasswordHash(), stelle);
        }
        else if (c.storedSignIn)
        {
            EXPECT_EQ(stored->getStartupPasswordHash(), c.storedDigest);
        }
    }
}

TEST_F(StartupTest, TheStartFillsTheTreeOnceAndALaterCatalogRefillsIt)
{
    ASSERT_TRUE(openWindow());
    auto* rows = window->treeView->getRootItem();
    ASSERT_NE(rows, nullptr);
    ASSERT_GT(rows->getNumSubItems(), window->firstCourseItemIndex);

    // The "cc" of the start's own catalog arrives after the ready step has
    // filled the tree: the rows stay as they are.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(window->treeView->getRootItem(), rows);

    // A catalog from the refresh thread is shown.
    std::unique_ptr<const Catalog> refreshed;
    ASSERT_EQ(CatalogRetrieval::_retrieveCatalog(true, 1, {}, "anna@example.com", digestOf("stelle"), true,
                                                 nullptr, refreshed),
              catalogRetrieved);
    window->updateCatalogCallback(refreshed.release(), true, false);
    EXPECT_TRUE(waitFor([&] { return window->treeView->getRootItem() != rows; }));
}

namespace
{
// The program's real sign-in box, worked with real keys through the display
// as a user does it; every other box stays scripted.
class KeyboardSignIn : public ScriptedDialogs
{
public:
    // Each step is one xdotool command ("type", text) or ("key", name).
    std::vector<std::pair<juce::String, juce::String>> steps;
    juce::String focusedWhenOpened;
    bool timedOut = false;

    bool askForSignIn(const juce::String& title, const juce::String& message,
                      const juce::String& usernameLabel, const juce::String& passwordLabel,
                      juce::String& username, juce::String& password, const juce::String& okText,
                      const juce::String& skipText, juce::Component* associatedComponent) override
    {
        asked.push_back(
            {"signIn", Icon::none, title, message, {okText, skipText}, {}, {}, associatedComponent});

        // Runs inside the box's modal loop, once the box is on screen. The
        // keys queue up in the display and arrive when the loop goes on.
        calls.push_back(std::make_unique<DelayedCall>(
            300,
            [this]
            {
                if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                    focusedWhenOpened = focused->getName();
                for (const auto& [command, argument] : steps)
                {
                    juce::ChildProcess xdotool;
                    if (xdotool.start(juce::StringArray{"xdotool", command, "--delay", "20", argument}, 0))
                        xdotool.waitForProcessToFinish(10000);
                }
            }));
        // Keys that went nowhere would leave the box open for ever.
        calls.push_back(
            std::make_unique<DelayedCall>(15000,
                                          [this, box = asked.size()]
                                          {
                                              if (asked.size() != box)
                                                  return;
                                              if (auto* modal = juce::Component::getCurrentlyModalComponent())
                                              {
                                                  timedOut = true;
                                                  modal->exitModalState(0);
                                              }
                                          }));

        return ModalDialogs::askForSignIn(title, message, usernameLabel, passwordLabel, username, password,
                                          okText, skipText, associatedComponent);
    }

private:
    // Its timers go with it: one still due when the test goes on must not
    // act on it.
    std::vector<std::unique_ptr<DelayedCall>> calls;
};
} // namespace

TEST_F(StartupTest, SignInBoxWorksWithTheKeyboardAlone)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> steps;
        juce::StringArray requests;
        const char* installedUser;
        bool signInStored;
    };

    const Case cases[] = {
        {"e-mail, Tab, password, Return",
         {{"type", "anna@example.com"}, {"key", "Tab"}, {"type", "stelle"}, {"key", "Return"}},
         {"anna@example.com"},
         "1001",
         true},
        {"Escape skips", {{"type", "anna@example.com"}, {"key", "Escape"}}, {"anon"}, "", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        closeWindow();
        site.server.reset();
        forgetSignIn();

        {
            KeyboardSignIn keyboard;
            keyboard.steps = c.steps;
            ASSERT_TRUE(openWindow());
            EXPECT_FALSE(keyboard.timedOut) << "the keys never closed the sign-in box";
            EXPECT_EQ(keyboard.focusedWhenOpened, juce::String("username"));
            EXPECT_EQ(keyboard.asked.size(), 1u);
        }
        ModalDialogs::setCurrent(&dialogs);

        EXPECT_EQ(catalogRequests().joinIntoString(" | "), c.requests.joinIntoString(" | "));
        EXPECT_EQ(engine->getUserId(), juce::String(c.installedUser));
        EXPECT_EQ(PreferencesManager::getInstance()->getStartupPasswordHash(),
                  c.signInStored ? digestOf("stelle") : juce::String());
    }
}

TEST_F(StartupTest, UpgradeOfferIsKeptAndShownNeverRun)
{
    // What is at the upgrade folder's name before the window opens.
    enum Folder
    {
        nothing,
        ownOlder,     // an older folder of this user's, with a file left in it
        link,         // a link to another folder
        anotherUsers, // a folder of another user, with a file of theirs in it
    };

    struct Case
    {
        const char* name;
        const char* offer; // the server's upgrade offer
        int answer;        // 1 Yes, 2 No
        juce::StringArray boxes;
        bool revealed;
        Folder folder = nothing;
    };

    const juce::StringArray refused{"okCancel: New version available", "message: Download error"};
    const Case cases[] = {
        {"not newer (1.100 reads 1.1)", R"({"version": "1.100"})", 0, {}, false},
        {"declined", R"({"version": "1.40"})", 2, {"okCancel: New version available"}, false},
        {"short file", R"({"version": "1.40", "size": 999999999})", 1, refused, false},
        {"no size", R"({"version": "1.40", "omit_size": true})", 1, refused, false},
        {"good file",
         R"({"version": "1.40", "extension": "zip"})",
         1,
         {"okCancel: New version available", "message: New version downloaded"},
         true},
        {"good file, older folder emptied",
         R"({"version": "1.40", "extension": "zip"})",
         1,
         {"okCancel: New version available", "message: New version downloaded"},
         true,
         ownOlder},
        {"a link at the folder's name", R"({"version": "1.40", "extension": "zip"})", 1, refused, false,
         link},
        {"another user's folder", R"({"version": "1.40", "extension": "zip"})", 1, refused, false,
         anotherUsers},
    };

    // A temporary folder of this test's own: the one the computer shares
    // may hold a real user's upgrade folder.
    const auto previousTemp = juce::SystemStats::getEnvironmentVariable("TMPDIR", {});
    const auto temp = TestEnvironment::getHome().getChildFile("tmp");
    ASSERT_TRUE(temp.createDirectory());
    TestEnvironment::setVariable("TMPDIR", temp.getFullPathName());
    const auto folder = temp.getChildFile("orvex-upgrade");
    const auto elsewhere = temp.getChildFile("elsewhere");
    struct Probe : MainWindow
    {
        using MainWindow::_getUpgradeFolder;
    };
    ASSERT_EQ(Probe::_getUpgradeFolder(), folder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        closeWindow();
        dialogs.asked.clear();
        desktop.requests.clear();
        folder.deleteRecursively();
        elsewhere.deleteRecursively();
        site.server.reset();
        site.server.post("_control/upgrade", c.offer);
        if (c.answer != 0)
            dialogs.answer(c.answer);

        if (c.folder == ownOlder)
        {
            ASSERT_TRUE(folder.createDirectory());
            ASSERT_TRUE(folder.getChildFile("left-over").replaceWithText("old"));
        }
        else if (c.folder == link)
        {
            ASSERT_TRUE(elsewhere.createDirectory());
            ASSERT_TRUE(elsewhere.createSymbolicLink(folder, true));
        }
        else if (c.folder == anotherUsers)
        {
            ASSERT_TRUE(folder.createDirectory());
            ASSERT_TRUE(folder.getChildFile("theirs").replaceWithText("theirs"));
            if (::chown(folder.getFullPathName().toRawUTF8(), 65534, 65534) != 0)
            {
                std::cout << "not run (only root can give a folder to another user): " << c.name << "\n";
                continue;
            }
        }

        ASSERT_TRUE(openWindow());
        EXPECT_EQ(boxesAsked().joinIntoString(" | "), c.boxes.joinIntoString(" | "));
        EXPECT_EQ(window->quitRequests, c.revealed ? 1 : 0)
            << log.getLineStartingWith("upgrade download failed");
        // The catalog is installed whatever the upgrade came to.
        EXPECT_EQ(engine->getUserId(), "1001");

        if (c.revealed)
        {
            const auto kept = folder.getChildFile("archive.zip");
            EXPECT_EQ(desktop.requests, juce::StringArray{"reveal " + kept.getFullPathName()});
            EXPECT_TRUE(kept.existsAsFile());
            // Nothing is unpacked beside it, and nothing older is left.
            EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
            // Only this user can change what will be installed.
            struct stat info;
            ASSERT_EQ(::lstat(folder.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        else
            EXPECT_TRUE(desktop.requests.isEmpty());

        if (c.folder == link || c.folder == anotherUsers)
        {
            // The user is told which folder, and it is left as it was.
            ASSERT_EQ(dialogs.asked.size(), 2u);
            EXPECT_TRUE(dialogs.asked[1].text.contains(folder.getFullPathName())) << dialogs.asked[1].text;
            EXPECT_EQ(folder.isSymbolicLink(), c.folder == link);
            EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
            if (c.folder == anotherUsers)
            {
                EXPECT_EQ(folder.getChildFile("theirs").loadFileAsString(), "theirs");
            }
        }
    }

    folder.deleteRecursively();
    TestEnvironment::setVariable("TMPDIR", previousTemp);
}

namespace
{
// Runs once, from the message loop, when the keyring shows its prompt: the
// start-up's wait for the keyring runs the loop while the prompt shows.
class WhenThePromptShows : private juce::Timer
{
public:
    WhenThePromptShows(const FakeSecretService& service_, std::function<void()> action_)
        : service(service_), action(std::move(action_))
    {
        startTimer(10);
    }

    ~WhenThePromptShows() override { stopTimer(); }

    bool hasRun() const { return ran; }

private:
    void timerCallback() override
    {
        if (service.getPrompts().isEmpty())
            return;

        stopTimer();
        action();
        ran = true;
    }

    const FakeSecretService& service;
    std::function<void()> action;
    bool ran = false;
};

// Holds the key down and lets it go with real keys (xdotool); true once the
// toolkit has taken both events from the display: its record of the keys
// held down, which the buttons' shortcut keys read, showed the key down and
// then up again.
bool keyWentDownAndUp(const char* key, int keyCode)
{
    auto xdotool = [](const char* action, const char* name)
    {
        juce::ChildProcess process;
        return process.start(juce::StringArray{"xdotool", action, name}, 0) &&
               process.waitForProcessToFinish(5000);
    };

    const bool down =
        xdotool("keydown", key) &&
        MessageLoop::runUntil([&] { return juce::KeyPress::isKeyCurrentlyDown(keyCode); }, 5000);
    const bool up = xdotool("keyup", key) &&
                    MessageLoop::runUntil([&] { return !juce::KeyPress::isKeyCurrentlyDown(keyCode); }, 5000);
    return down && up;
}
} // namespace

TEST_F(StartupTest, WhileTheKeyringAsksTheWindowStartsNothingElse)
{
    // A keyring that asks the user to make it when it is first used, and
    // keeps asking until the test lets the "user" answer.
    FakeSecretService service(FakeSecretService::State::noKeyring, -1, {});
    ASSERT_TRUE(service.isRunning());
    SecretServiceCredentialStore keyring(preferencesFile.getFullPathName());
    credentialStore = &keyring;

    // The first start skips the sign-in: the anonymous catalog in English.
    forgetSignIn();
    dialogs.answer(0);
    ASSERT_TRUE(openWindow());
    ASSERT_EQ(engine->getUserId(), "");
    ASSERT_GT(engine->getNumCourses(), 0);

    window->switchToPreferences();
    auto* combo = find<juce::ComboBox>("preferencesPanel/coursesLanguageCombo");
    ASSERT_NE(combo, nullptr);
    // The window comes to the front with a key of no meaning here.
    pressKey("x");
    combo->grabKeyboardFocus();
    ASSERT_TRUE(combo->hasKeyboardFocus(false));

    ASSERT_NE(window->treeView->getRootItem()->getSubItem(window->firstCourseItemIndex), nullptr);
    const int runsBefore = window->catalogFlowRuns;
    const bool sidePanelShown = window->sidePanelVisible;

    // While the keyring asks to keep the new sign-in, the user chooses English
    // again, presses the side panel's key, minimises the window and shows it
    // again, and clicks a course; then answers the keyring.
    bool keysArrived = false;
    bool sidePanelToggled = false;
    int courseShown = -2;
    bool preferencesShown = false;
    WhenThePromptShows user(
        service,
        [&]
        {
            pressKey("Down");
            keysArrived = keyWentDownAndUp("h", 'h');
            sidePanelToggled = window->sidePanelVisible != sidePanelShown;

            // The window minimised and shown again (the display has no window
            // manager to minimise it: hidden and shown) stays as it was.
            window->setVisible(false);
            MessageLoop::deliverPosted();
            window->setVisible(true);
            MessageLoop::deliverPosted();

            auto* course = window->treeView->getRootItem()->getSubItem(window->firstCourseItemIndex);
            auto* rows = window->treeView->getViewport()->getViewedComponent();
            click(*rows, course->getItemPosition(false).getPosition() + juce::Point<int>(40, 10));
            courseShown = window->currentCourseIndex;
            preferencesShown = find("preferencesPanel")->isVisible();
            service.completePrompts();
        });

    // Italian: the flow asks for the sign-in, the server accepts it, and the
    // keyring asks the user before it keeps it.
    dialogs.answerSignIn("anna@example.com", "stelle");
    pressKey("Up");
    EXPECT_TRUE(waitFor([&] { return user.hasRun(); }));
    EXPECT_TRUE(keysArrived) << "the keys never reached the window";
    EXPECT_FALSE(sidePanelToggled) << "a shortcut key acted under the cover";
    EXPECT_EQ(service.getPrompts().joinIntoString(" "), "CreateCollection");

    // One flow, which installed the catalog of the stored language.
    EXPECT_EQ(window->catalogFlowRuns, runsBefore + 1);
    EXPECT_EQ(PreferencesManager::getInstance()->getLanguage(), italian);
    EXPECT_TRUE(engine->getHomeUrl().toString(true).contains("lang=it"))
        << engine->getHomeUrl().toString(true);
    EXPECT_EQ(engine->getUserId(), "1001");
    EXPECT_EQ(service.getEntry().secret, digestOf("stelle"));
    EXPECT_TRUE(waitFor([&] { return combo->getSelectedId() == italian + 1; }));

    // The click on the course did nothing: the preferences stayed on show.
    EXPECT_EQ(courseShown, -1);
    EXPECT_TRUE(preferencesShown);
    EXPECT_FALSE(dialogs.hasUnusedAnswers());

    // Once the flow has ended, the shortcut keys act again.
    EXPECT_EQ(PreferencesManager::getInstance()->getStartupSidePanelVisibility(), sidePanelShown);
    pressKey("h");
    EXPECT_TRUE(waitFor([&] { return window->sidePanelVisible != sidePanelShown; }, 5000));
    EXPECT_EQ(PreferencesManager::getInstance()->getStartupSidePanelVisibility(), !sidePanelShown);
}

namespace
{
// A start-up box that the user quits the program from, by closing the window
// while the box is open (the keyring's prompt included); each ends the
// message loop for good, so each runs as the one test of its process (as
// ctest runs them).
struct QuitBox
{
    const char* name;
    const char* title;
    juce::StringArray boxes;    // the boxes up to and including it
    juce::StringArray requests; // the catalog requests made before it
};

const char* const keyringPrompt = "keyring prompt";

// A keyring that asks the user while it keeps the digest.
class PromptingCredentialStore : public InMemoryCredentialStore
{
public:
    bool store(const juce::String& kept) override
    {
        whilePrompting();
        return InMemoryCredentialStore::store(kept);
    }

    std::function<void()> whilePrompting;
};

class QuitDuringStartupTest : public StartupTest, public testing::WithParamInterface<QuitBox>
{
protected:
    PromptingCredentialStore keyring;
};

void PrintTo(const QuitBox& box, std::ostream* out)
{
    *out << box.name;
}
} // namespace

TEST_P(QuitDuringStartupTest, EndsTheStartUpAtOnce)
{
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1)
        GTEST_SKIP() << "ends the message loop; run it on its own";

    const auto& box = GetParam();
    const juce::String title(box.title);
    if (title == "Logging enabled")
        preferences.set("loggingEnabled", "1");
    if (title == "Login" || title == keyringPrompt)
        forgetSignIn();
    if (title == keyringPrompt)
    {
        dialogs.answerSignIn("anna@example.com", "stelle");
        keyring.whilePrompting = [this] { window->userTriedToCloseWindow(); };
        credentialStore = &keyring;
    }
    if (title == "New version available")
        site.server.post("_control/upgrade", R"({"version": "1.40"})");

    // A box closed by the quit answers with its last button (Skip, No).
    if (title != keyringPrompt)
        dialogs.answer(0);
    dialogs.whileOpen = [this, title](const ScriptedDialogs::Box& open)
    {
        if (open.title == title)
            window->userTriedToCloseWindow();
    };

    ASSERT_TRUE(openWindow());
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_EQ(boxesAsked().joinIntoString(" | "), box.boxes.joinIntoString(" | "));

    // Nothing more is asked of the server, nothing is installed, no refresh starts.
    EXPECT_EQ(catalogRequests().joinIntoString(" | "), box.requests.joinIntoString(" | "));
    EXPECT_EQ(log.getLineStartingWith("retrieving cached"), "");
    EXPECT_EQ(engine->getNumCourses(), 0);
    EXPECT_FALSE(window->catalogUpdateThread->isThreadRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, QuitDuringStartupTest,
    testing::Values(QuitBox{"LoggingBox", "Logging enabled", {"message: Logging enabled"}, {}},
                    QuitBox{"SignInBox", "Login", {"signIn: Login"}, {}},
                    QuitBox{"KeyringPrompt", keyringPrompt, {"signIn: Login"}, {"anna@example.com"}},
                    QuitBox{"UpgradeOffer",
                            "New version available",
                            {"okCancel: New version available"},
                            {"anna@example.com"}}),
    [](const testing::TestParamInfo<QuitBox>& param) { return std::string(param.param.name); });

TEST(UpgradeExtension, OnlyShortRunsOfLettersAndDigits)
{
    struct Probe : MainWindow
    {
        using MainWindow::_getUpgradeExtension;
    };

    const std::pair<const char*, const char*> cases[] = {
        {"http://h/upgrade/Orvex%20Player%201.40.zip", "zip"},
        {"http://h/upgrade/package.dmg", "dmg"},
        {"http://h/upgrade/package", "bin"},
        {"http://h/upgrade/package.tar.gz", "gz"},
        {"http://h/upgrade/a.verylongext", "bin"},
        {"http://h/upgrade/a.sh%2F..%2Fx", "bin"},
        {"http://h/upgrade/a.", "bin"},
    };

    for (const auto& [address, extension] : cases)
        EXPECT_EQ(Probe::_getUpgradeExtension(juce::URL(address)), extension) << address;
}

// The upgrade download on its own, run on the test's thread.
TEST(UpgradeDownload, WritesOnlyANewFileAndNeverMoreThanAnnounced)
{
    CatalogServer server;
    ASSERT_TRUE(server.isRunning());
    server.post("_control/upgrade", R"({"version": "1.40", "extension": "zip"})");
    const juce::URL address(server.getBaseAddress() + "upgrade/Orvex%20Player%201.40.zip");
    juce::MemoryBlock package;
    ASSERT_TRUE(address.readEntireBinaryStream(package));
    const auto packageSize = (juce::int64)package.getSize();
    ASSERT_GT(packageSize, 100);

    enum Destination
    {
        free,
        file,        // a file is already there
        link,        // a link to another file
        danglingLink // a link to a file that does not exist
    };

    struct Case
    {
        const char* name;
        juce::int64 announced; // -1: the package's size
        const char* fault;
        Destination destination;
        bool error;
    };

    const Case cases[] = {
        {"the announced size", -1, nullptr, free, false},
        {"a longer answer that does not end", 100,
         R"({"route": "upgrade", "kind": "stall", "after_bytes": 10000000, "seconds": 30})", free, true},
        {"no size announced", 0, nullptr, free, true},
        {"a file already there", -1, nullptr, file, true},
        {"a link to another file", -1, nullptr, link, true},
        {"a link to nowhere", -1, nullptr, danglingLink, true},
    };

    const auto folder = TestEnvironment::getHome().getChildFile("upgrade-download");
    const auto destination = folder.getChildFile("archive.zip");
    const auto other = folder.getChildFile("other");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.reset();
        server.post("_control/upgrade", R"({"version": "1.40", "extension": "zip"})");
        if (c.fault != nullptr)
            server.addFault(c.fault);
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());

        if (c.destination == file)
        {
            ASSERT_TRUE(destination.replaceWithText("already there"));
        }
        if (c.destination == link || c.destination == danglingLink)
        {
            ASSERT_TRUE(other.createSymbolicLink(destination, true));
        }
        if (c.destination == link)
        {
            ASSERT_TRUE(other.replaceWithText("another file"));
        }

        DownloadTask task("Downloading", destination, address, c.announced < 0 ? packageSize : c.announced);
        task.run();
        EXPECT_EQ(task.hasError(), c.error);

        switch (c.destination)
        {
        case free:
            EXPECT_LE(destination.getSize(),
                      juce::jmax((juce::int64)0, c.announced < 0 ? packageSize : c.announced));
            if (!c.error)
            {
                juce::MemoryBlock written;
                EXPECT_TRUE(destination.loadFileAsData(written));
                EXPECT_EQ(written, package);
            }
            break;
        case file:
            EXPECT_EQ(destination.loadFileAsString(), "already there");
            break;
        case link:
            EXPECT_TRUE(destination.isSymbolicLink());
            EXPECT_EQ(other.loadFileAsString(), "another file");
            break;
        case danglingLink:
            EXPECT_TRUE(destination.isSymbolicLink());
            EXPECT_FALSE(other.exists());
            break;
        }
    }

    folder.deleteRecursively();
}
