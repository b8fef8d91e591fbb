// Navigation: the home page and course pages with the program's header, the
// course extras, the offline texts and the manual.
#include "window/WindowFixture.h"

#include "frame/SharedRes.h"
#include "ui/BackgroundPanel.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
// Turns on the catalog flow at start-up and records a timestamped trace of what passes between the
// browser and its web helper, so failed page checks can print a timeline.
class NavigationTest : public WindowFixture
{
protected:
    // runCatalogFlow must be set here, before any test body calls openWindow().
    NavigationTest()
    {
        runCatalogFlow = true;
        // The hook is set through a static call and captures this, so the destructor clears it;
        // otherwise a later test's trace would reach a fixture that has already been destroyed.
        EmbeddedWebBrowser::setTraceForTests(
            [this](const juce::String& text)
            { browserTrace.add(sinceStart(juce::Time::currentTimeMillis()) + text); });
    }

    ~NavigationTest() override { EmbeddedWebBrowser::setTraceForTests({}); }

    // "+12.345 s: ", the time since the test started.
    juce::String sinceStart(juce::int64 epochMs) const
    {
        // Milliseconds since the fixture was built, shown as seconds with three decimals: a
        // startMs of 1000 and an epochMs of 13345 give "+12.345 s: ".
        return "+" + juce::String((double)(epochMs - startMs) / 1000.0, 3) + " s: ";
    }

    // What the server saw and what went between the window and its web helper, to tell a page that was never
    // asked for from one asked for without the header, or one that the helper lost.
    juce::String whatHappened() const
    {
        juce::String text("requests the server saw:\n");
        for (const auto& request : site.server.getRequests())
        {
            // The server gives a request's time in seconds since the epoch; converted to
            // milliseconds, it shares the same origin as the browser trace, so the two lists can
            // be read side by side.
            text << "  " << sinceStart((juce::int64)((double)request["time"] * 1000.0))
                 << request["method"].toString() << " " << request["path"].toString();
            // Query pairs are stored as [name, value] arrays; the first is prefixed with "?" and
            // the rest with "&".
            if (auto* query = request["query"].getArray())
                for (int i = 0; i < query->size(); ++i)
                    text << (i == 0 ? "?" : "&") << (*query)[i][0].toString() << "="
                         << (*query)[i][1].toString();
            text << " (" << request["route"].toString() << ")";
            // Each header goes on its own indented line under its request.
            if (auto* headers = request["headers"].getArray())
                for (const auto& pair : *headers)
                    text << "\n      " << pair[0].toString() << ": " << pair[1].toString();
            text << "\n";
        }
        text << "the browser and its web helper:\n";
        for (const auto& line : browserTrace)
            text << "  " << line << "\n";
        return text;
    }

    // Waits until the window's own tree lists every installed course (the
    // start-up flow installs the catalog and builds it); false when it never does.
    bool waitForTree()
    {
        // Waits until the number of root items equals the items placed before the courses plus one
        // item per installed course.
        return waitFor(
            [this]
            {
                auto* root = window->treeView->getRootItem();
                // The catalog must hold at least one course, so an empty catalog with an empty
                // tree does not pass.
                return engine->getNumCourses() > 0 && root != nullptr &&
                       root->getNumSubItems() == window->firstCourseItemIndex + engine->getNumCourses();
            });
    }

    // A downloaded chapter whose stored date is older than the catalog's.
    void makeOutdatedChapter(const juce::String& movieId)
    {
        // 1001 is the same user id that the signed-in header carries ("UID=1001"); each chapter
        // gets its own folder named after its id.
        const auto folder = sandbox.getChildFile("movies/users/1001").getChildFile(movieId);
        folder.createDirectory();
        folder.getChildFile(movieId + ".bin").replaceWithText("movie");
        folder.getChildFile(movieId + ".xml").replaceWithText("<local timestamp=\"1000\"/>");
    }

    // The header of the last request for the route, once it arrived.
    juce::String headerOfLast(const juce::String& route)
    {
        // Stays empty until a matching request carries a non-empty header.
        juce::String header;
        const bool arrived = waitFor(
            [&]
            {
                // Every poll rescans all requests and overwrites header, so the last matching
                // request wins.
                for (const auto& request : site.server.getRequests())
                    if (request["route"].toString() == route)
                        if (auto* headers = request["headers"].getArray())
                            for (const auto& pair : *headers)
                                if (pair[0].toString().equalsIgnoreCase("X-Orvex-Customuseragent"))
                                    header = pair[1].toString();
                return header.isNotEmpty();
            },
            // The web helper of a sanitizer build on a busy machine takes long to start.
            120000);
        // On timeout the test records a failure with the full timeline and goes on with an empty
        // header, which then fails the caller's comparison as well.
        if (!arrived)
            ADD_FAILURE() << "no request for \"" << route << "\" with the header arrived\n" << whatHappened();
        return header;
    }

    // Copies the address's query parameters in their order in the address; the key lists that the
    // tests compare as joined strings depend on that order.
    juce::StringPairArray parametersOf(const juce::String& address)
    {
        juce::URL url(address);
        juce::StringPairArray parameters;
        for (int i = 0; i < url.getParameterNames().size(); ++i)
            parameters.set(url.getParameterNames()[i], url.getParameterValues()[i]);
        return parameters;
    }

    // Reads the component's own visibility flag, not whether its parents are showing.
    bool shows(const char* panel) { return find(panel)->isVisible(); }

    // Taken when the fixture is built, before the window opens, so every trace time counts from
    // the start of the test.
    const juce::int64 startMs = juce::Time::currentTimeMillis();
    juce::StringArray browserTrace;
};
} // namespace

// Signed in with two outdated chapters on disk: the home address must carry the credentials and
// list both chapters to update.
TEST_F(NavigationTest, SignedInHomeCarriesTheSignInAndTheChaptersToUpdate)
{
    makeOutdatedChapter("astro-1-1-en");
    makeOutdatedChapter("astro-1-2-en");
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(waitForTree());
    window->switchToHome(true);

    ASSERT_TRUE(shows("webPanel"));
    const auto parameters = parametersOf(window->browser->getCurrentURL());
    // Compared as one joined string, so both the set of keys and their order must match.
    EXPECT_EQ(parameters.getAllKeys().joinIntoString(","), "lang,loginbutton,username,password,needupdate");
    EXPECT_EQ(parameters["loginbutton"], "1");
    EXPECT_EQ(parameters["username"], engine->getUsername());
    // The password is sent as "$$" followed by the hex MD5 digest of the stored password.
    EXPECT_EQ(parameters["password"], "$$" + juce::MD5(juce::String("stelle").toUTF8()).toHexString());
    EXPECT_EQ(parameters["needupdate"], "astro-1-1-en,astro-1-2-en");
    EXPECT_EQ(headerOfLast("home"), "Orvex-Player v1.36 UID=1001");
    // The address with the digest never reaches the log.
    EXPECT_FALSE(log.getLines().joinIntoString("\n").contains(parameters["password"].substring(2)));
}

TEST_F(NavigationTest, AnonymousHomeAndCoursePage)
{
    forgetSignIn();
    // Queued before the window opens because the sign-in box is asked during start-up.
    dialogs.answer(0); // Skip
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(waitForTree());
    window->switchToHome(true);

    // Anonymous home pages carry only the language.
    EXPECT_EQ(parametersOf(window->browser->getCurrentURL()).getAllKeys().joinIntoString(","), "lang");
    EXPECT_EQ(headerOfLast("home"), "Orvex-Player v1.36 UID=0");

    // Without a sign-in a course shows its web page.
    window->switchToCourse(1);
    EXPECT_TRUE(shows("webPanel"));
    EXPECT_FALSE(shows("bottomPanel/extrasControlsPanel"));
    EXPECT_EQ(window->browser->getCurrentURL(), engine->getCourseUrl(1).toString(true));
    EXPECT_EQ(headerOfLast("course"), "Orvex-Player v1.36 UID=0");
    EXPECT_EQ(window->currentCourseIndex, 1);
    // The tree item of course i is at firstCourseItemIndex + i, after the items that come before
    // the courses.
    EXPECT_TRUE(window->treeView->getRootItem()->getSubItem(window->firstCourseItemIndex + 1)->isSelected());
}

TEST_F(NavigationTest, CourseExtrasManualAndViews)
{
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(waitForTree());
    const auto astro = engine->getCourseId(0);
    // Cover and credits load in the background; switching before they arrive would leave the image
    // panel without a picture to compare.
    ASSERT_TRUE(waitFor(
        [&]
        { return engine->getCourseCover(astro).isValid() && engine->getCourseCredits(astro).isValid(); }));

    // A signed-in course shows its cover with the extras buttons.
    window->switchToCourse(0);
    EXPECT_TRUE(shows("imagePanel"));
    EXPECT_FALSE(shows("webPanel"));
    EXPECT_TRUE(shows("bottomPanel/extrasControlsPanel"));
    EXPECT_EQ(window->imagePanel->getImage().getWidth(), engine->getCourseCover(astro).getWidth());
    // Switching to a course shows its cover first, with the cover button on.
    EXPECT_TRUE(find<juce::Button>("bottomPanel/extrasControlsPanel/coverButton")->getToggleState());

    click("bottomPanel/extrasControlsPanel/creditsButton");
    EXPECT_EQ(window->currentExtra, MainWindow::credits);
    EXPECT_TRUE(window->imagePanel->getImage().isValid());

    // Partners: the unpacked page in the browser, once it is on the computer.
    ASSERT_TRUE(waitFor([&] { return engine->getCoursePartnersContentDirectory(astro) != juce::File(); }));
    EXPECT_TRUE(shows("bottomPanel/extrasControlsPanel/partnersButton"));
    click("bottomPanel/extrasControlsPanel/partnersButton");
    EXPECT_TRUE(shows("webPanel"));
    EXPECT_TRUE(window->browser->getCurrentURL().startsWith("file://"));
    EXPECT_TRUE(window->browser->getCurrentURL().endsWith("/index.html"));

    // A course without partners falls back on its cover.
    window->switchToCourse(2);
    EXPECT_EQ(window->currentExtra, MainWindow::cover);
    EXPECT_TRUE(shows("imagePanel"));
    EXPECT_FALSE(shows("bottomPanel/extrasControlsPanel/partnersButton"));

    // Downloads and preferences replace the view.
    window->switchToDownloads();
    EXPECT_TRUE(shows("downloadPanel"));
    EXPECT_FALSE(shows("imagePanel"));
    window->switchToPreferences();
    EXPECT_TRUE(shows("preferencesPanel"));
    EXPECT_FALSE(shows("downloadPanel"));

    // The manual of the courses language (English) goes to the desktop.
    window->openManual();
    // The scripted desktop records each request as "open <path>"; the manual lives in the common
    // data directory.
    EXPECT_EQ(desktop.requests, juce::StringArray{"open " + SharedRes::getInstance()
                                                                ->getCommonDataDirectory()
                                                                .getChildFile("Orvex-Player Manual.pdf")
                                                                .getFullPathName()});
}

// The extras buttons: the one of the extra on show is on, and only that one;
// a click shows its extra, once, and nothing else before it.
TEST_F(NavigationTest, ExactlyTheExtrasButtonOfTheExtraOnShowIsOn)
{
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(waitForTree());
    const auto astro = engine->getCourseId(0), photo = engine->getCourseId(2);
    // Every image and the partners folder must be present, or the pixel comparisons in
    // extraOnShow() could not tell which extra is shown.
    ASSERT_TRUE(waitFor(
        [&]
        {
            return engine->getCoursePartnersContentDirectory(astro) != juce::File() &&
                   engine->getCourseCover(astro).isValid() && engine->getCourseCredits(astro).isValid() &&
                   engine->getCourseCover(photo).isValid() && engine->getCourseCredits(photo).isValid();
        }));
    // The steps below rely on course 2 having no partners.
    ASSERT_FALSE(engine->hasCoursePartners(2));

    const juce::String path("bottomPanel/extrasControlsPanel/");
    // Names of the buttons that are on, in a fixed order and joined with commas; two buttons on
    // give "cover,credits" and fail the single-name check.
    auto buttonsOn = [&]
    {
        juce::StringArray on;
        for (auto* name : {"cover", "credits", "partners"})
            if (find<juce::Button>(path + name + "Button")->getToggleState())
                on.add(name);
        return on.joinIntoString(",");
    };
    // Compares pixel by pixel; invalid images or different sizes never match, so a rescaled copy
    // counts as a different image.
    auto samePixels = [](const juce::Image& a, const juce::Image& b)
    {
        if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    // The extra that the window shows, by what it draws.
    auto extraOnShow = [&]() -> juce::String
    {
        const auto course = engine->getCourseId(window->currentCourseIndex);
        // Partners are recognised by the browser being visible on an address ending in
        // "/index.html".
        if (shows("webPanel") && window->browser->getCurrentURL().endsWith("/index.html"))
            return "partners";
        if (!shows("imagePanel"))
            return "none";
        const auto image = window->imagePanel->getImage();
        return samePixels(image, engine->getCourseCover(course))     ? "cover"
               : samePixels(image, engine->getCourseCredits(course)) ? "credits"
                                                                     : "another image";
    };

    struct Step
    {
        const char* name;
        std::function<void()> act;
        const char* shown;
    };
    // The inner lambda takes extra by value because the argument is gone once clickOn returns;
    // path and this stay valid for the whole test.
    auto clickOn = [&](const char* extra) { return [&, extra] { click(path + extra + "Button"); }; };
    // Covers clicking the button that is already on, returning to partners, a course without
    // partners, and a lesson, which must keep the extra shown before it (credits).
    const Step steps[] = {
        {"a course", [&] { window->switchToCourse(0); }, "cover"},
        {"credits", clickOn("credits"), "credits"},
        {"partners", clickOn("partners"), "partners"},
        {"cover", clickOn("cover"), "cover"},
        {"cover again", clickOn("cover"), "cover"},
        {"partners again", clickOn("partners"), "partners"},
        {"a course without partners", [&] { window->switchToCourse(2); }, "cover"},
        {"credits there", clickOn("credits"), "credits"},
        {"a lesson of the first course", [&] { window->switchToLesson(0, 0); }, "credits"},
        {"partners there", clickOn("partners"), "partners"},
        {"credits from partners", clickOn("credits"), "credits"},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Each action must raise the view counter by exactly one, so an action that shows its view
        // twice, or not at all, fails.
        const int viewsBefore = window->viewsShown;
        step.act();
        EXPECT_EQ(window->viewsShown, viewsBefore + 1) << "one action, one view";
        EXPECT_EQ(extraOnShow(), juce::String(step.shown));
        EXPECT_TRUE(shows("bottomPanel/extrasControlsPanel"));
        EXPECT_EQ(buttonsOn(), juce::String(step.shown)) << "the extras buttons shown as on";
    }
}

TEST_F(NavigationTest, AManualThatCannotBeOpenedIsToldInABox)
{
    ASSERT_TRUE(openWindow());
    const auto manual =
        SharedRes::getInstance()->getCommonDataDirectory().getChildFile("Orvex-Player Manual.pdf");

    // Each failure kind the desktop can report is paired with the first line of its box text.
    const std::pair<DesktopActions::Failure, const char*> cases[] = {
        {DesktopActions::Failure::missing, "The manual could not be opened because its file is missing:"},
        {DesktopActions::Failure::noProgram, "No program on this computer could open the manual:"},
    };

    for (const auto& [failure, text] : cases)
    {
        SCOPED_TRACE(text);
        // Cleared so that the size check counts only this case's box.
        dialogs.asked.clear();
        // The scripted desktop reports this failure on the next open request.
        desktop.openFailure = failure;

        window->openManual();
        // The box can appear after openManual() returns, so the test waits for it.
        ASSERT_TRUE(waitFor([&] { return !dialogs.asked.empty(); }));
        ASSERT_EQ(dialogs.asked.size(), 1u);
        const auto& box = dialogs.asked[0];
        EXPECT_EQ(box.kind, "message");
        EXPECT_EQ(box.icon, ModalDialogs::Icon::warning);
        EXPECT_EQ(box.title, "Error");
        // The text's first line is followed by the manual's full path on a line of its own.
        EXPECT_EQ(box.text, juce::String(text) + "\n" + manual.getFullPathName());
        EXPECT_EQ(box.buttons, juce::StringArray("OK"));
    }
}

TEST_F(NavigationTest, OfflineAndMaintenanceShowTheirTexts)
{
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(waitForTree());

    for (bool inMaintenance : {false, true})
    {
        // The flags are set directly, without changing the network state; switchToHome() reads
        // them to pick the message.
        window->online = false;
        window->maintenance = inMaintenance;
        window->switchToHome(true);
        EXPECT_TRUE(shows("messagePanel"));
        EXPECT_FALSE(shows("webPanel"));
        auto* label = find<juce::Label>("messagePanel/messageLabel");
        EXPECT_EQ(label->getText(),
                  inMaintenance ? "Servers are currently undergoing some maintenance, please retry later"
                                : "Please connect to the internet to view the page");
        EXPECT_EQ(label->getFont().getHeight(), 20.0f);
        // The message label keeps a fixed 400-pixel width and a 20-point font in both cases.
        EXPECT_EQ(label->getWidth(), 400);
    }
}
