// The start-up catalog flow: sign-in, local copies, the boxes when there is
// no catalog, and the upgrade offer.
#include "window/WindowFixture.h"

#include "support/DelayedCall.h"

#include "engine/CatalogRetrieval.h"
#include "frame/PreferencesManager.h"
#include "ui/CatalogUpdateThread.h"

#include <juce_cryptography/juce_cryptography.h>

#include <memory>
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
    struct Case
    {
        const char* name;
        const char* offer; // the server's upgrade offer
        int answer;        // 1 Yes, 2 No
        juce::StringArray boxes;
        bool revealed;
    };

    const Case cases[] = {
        {"not newer (1.100 reads 1.1)", R"({"version": "1.100"})", 0, {}, false},
        {"declined", R"({"version": "1.40"})", 2, {"okCancel: New version available"}, false},
        {"short file",
         R"({"version": "1.40", "size": 999999999})",
         1,
         {"okCancel: New version available", "message: Download error"},
         false},
        {"no size",
         R"({"version": "1.40", "omit_size": true})",
         1,
         {"okCancel: New version available", "message: Download error"},
         false},
        {"good file",
         R"({"version": "1.40", "extension": "zip"})",
         1,
         {"okCancel: New version available", "message: New version downloaded"},
         true},
    };

    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("orvex-upgrade");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        closeWindow();
        dialogs.asked.clear();
        desktop.requests.clear();
        folder.deleteRecursively();
        site.server.reset();
        site.server.post("_control/upgrade", c.offer);
        if (c.answer != 0)
            dialogs.answer(c.answer);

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
            // Nothing is unpacked beside it.
            EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        }
        else
            EXPECT_TRUE(desktop.requests.isEmpty());
    }

    folder.deleteRecursively();
}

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
