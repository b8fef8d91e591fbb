#include "platform/EmbeddedWebBrowser.h"
#include "platform/WebHelperProtocol.h"
#include "support/CatalogServer.h"
#include "support/MessageLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace
{
const juce::String identity = "X-Orvex-Customuseragent";

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    return MessageLoop::runUntil(condition, timeoutMs);
}

void pumpFor(int ms)
{
    MessageLoop::runFor(ms);
}

// Every value of the header `name` in a recorded request.
juce::StringArray headerValues(const juce::var& request, const juce::String& name)
{
    juce::StringArray values;

    if (auto* headers = request["headers"].getArray())
        for (auto& header : *headers)
            if (header[0].toString().equalsIgnoreCase(name))
                values.add(header[1].toString());

    return values;
}

juce::Array<juce::var> pageRequests(const CatalogServer& server)
{
    juce::Array<juce::var> pages;

    for (auto& request : server.getRequests())
        if (request["route"] == "home" || request["route"] == "course")
            pages.add(request);

    return pages;
}

// The processes whose parent is `pid` (WebKit's own web and network processes).
juce::Array<int> childrenOf(int pid)
{
    juce::Array<int> children;

    for (const auto& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile("stat").loadFileAsString();
        // "pid (name) state ppid ...": the name may hold blanks, the rest does not.
        const auto fields =
            juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");

        if (fields.size() > 2 && fields[2].getIntValue() == pid)
            children.add(entry.getFileName().getIntValue());
    }

    return children;
}

// The colour on the screen at a point, as the X server has it (0xRRGGBB).
juce::uint32 screenPixel(juce::Point<int> point)
{
    auto* display = XOpenDisplay(nullptr);

    if (display == nullptr)
        return 0;

    juce::uint32 pixel = 0;

    if (auto* image =
            XGetImage(display, DefaultRootWindow(display), point.x, point.y, 1, 1, AllPlanes, ZPixmap))
    {
        pixel = (juce::uint32)XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
    }

    XCloseDisplay(display);
    return pixel;
}

juce::String asHex(juce::uint32 colour)
{
    return "0x" + juce::String::toHexString((int)colour).paddedLeft('0', 6);
}

// How long a page's colour may take to reach the screen once the page has
// loaded, or to leave it: the web helper paints through its own processes
// and the X server, which a machine running several sanitized test runs at
// once (load 25) has made take far longer than 10 s.
constexpr int paintWaitMs = 60000;

// A window drawn in one colour, to tell it from the page on the screen.
struct Backdrop : juce::Component
{
    static constexpr juce::uint32 colour = 0x336699;
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff000000 | colour)); }
};

bool processExists(int pid)
{
    return juce::File("/proc/" + juce::String(pid)).isDirectory();
}

// A stand-in for the web helper, in the home folder: it speaks the helper's
// side of the channel and runs `onLoad` (Python, with `loads`, the load's
// number, `fields`, the load line's fields, `send` and `fetch`) for each load.
juce::File writeStandInHelper(const juce::String& name, const juce::String& onLoad)
{
    const auto script = TestEnvironment::getHome().getChildFile(name);
    const auto written = script.replaceWithText("#!" ORVEX_PYTHON R"(
import os, sys, urllib.parse, urllib.request
def send(*fields):
    os.write(3, (" ".join(urllib.parse.quote(f, safe="") for f in fields) + "\n").encode())
def fetch(fields):
    request = urllib.request.Request(fields[1], headers=dict(zip(fields[2::2], fields[3::2])))
    urllib.request.urlopen(request).read()
send("ready", "0")
loads, pending = 0, b""
while True:
    data = os.read(3, 4096)
    if not data:
        sys.exit(0)
    pending += data
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        fields = [urllib.parse.unquote(f) for f in line.decode().split(" ")]
        if fields[0] == "quit":
            sys.exit(0)
        if fields[0] != "load":
            continue
        loads += 1
)" + onLoad,
                                                false, false, "\n");
    return written && script.setExecutePermission(true) ? script : juce::File();
}

// The program, a JUCE application, has the toolkit install an X error handler
// that logs and goes on; a test program has Xlib's default one, which ends the
// process on the first harmless error (a window gone a moment early).
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class EmbeddedWebBrowserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        XSetErrorHandler(ignoreXError);
        server = std::make_unique<CatalogServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning());
        server->reset();

        window.setBounds(40, 40, 900, 700);
        window.addAndMakeVisible(panel);
        panel.setBounds(window.getLocalBounds());
        panel.addAndMakeVisible(browser);
        browser.setBounds(panel.getLocalBounds());
        window.addToDesktop(0);
        window.setVisible(true);

        startMs = juce::Time::getMillisecondCounter();
        EmbeddedWebBrowser::setTraceForTests([this](const juce::String& text)
                                             { helperTrace.add(sinceStart() + text); });

        browser.onPageFinishedLoading = [this](const juce::String& url) { finished.add(url); };
        browser.onPageLoadFailed = [this](const juce::String& url, const juce::String& reason)
        { failed.add(url + " | " + reason); };
    }

    // A test may start a helper of its own or shorten the time a load may
    // take; the next test starts with the real helper and the usual limit.
    void TearDown() override
    {
        EmbeddedWebBrowser::setTraceForTests({});
        EmbeddedWebBrowser::setHelperExecutableForTests({});
        EmbeddedWebBrowser::setStartTimeLimitMs(EmbeddedWebBrowser::defaultStartTimeLimitMs);
        server->post("_control/faults/clear", "{}");
        dropOwnBrowser();
    }

    // A browser of the test's own in the panel, in place of the fixture's,
    // that reports to the same lists; it goes when the next one comes or the
    // test ends.
    EmbeddedWebBrowser& ownBrowser()
    {
        dropOwnBrowser();
        own = std::make_unique<EmbeddedWebBrowser>();
        own->onPageFinishedLoading = [this](const juce::String& url) { finished.add(url); };
        own->onPageLoadFailed = [this](const juce::String& url, const juce::String& reason)
        { failed.add(url + " | " + reason); };
        own->setBounds(panel.getLocalBounds());
        browser.setVisible(false);
        panel.addAndMakeVisible(*own);
        return *own;
    }

    void dropOwnBrowser()
    {
        if (own == nullptr)
            return;

        panel.removeChildComponent(own.get());
        own.reset();
        browser.setVisible(true);
    }

    // "+12.345 s: ", the time since the test started.
    juce::String sinceStart() const
    {
        return "+" + juce::String((juce::Time::getMillisecondCounter() - startMs) / 1000.0, 3) + " s: ";
    }

    // Waits until the screen shows `colour` at `point`. When it does not in
    // time, says what the pixel showed and what went between the browsers and
    // their web helpers.
    testing::AssertionResult screenShows(juce::Point<int> point, juce::uint32 colour)
    {
        juce::uint32 seen = 0;
        if (pumpUntil([&] { return (seen = screenPixel(point)) == colour; }, paintWaitMs))
            return testing::AssertionSuccess();

        auto failure = testing::AssertionFailure();
        failure << sinceStart() << "the screen at " << point.toString() << " still shows " << asHex(seen)
                << " after " << paintWaitMs / 1000 << " s, not " << asHex(colour) << "\n"
                << whatHappened();
        return failure;
    }

    // What went between the browsers and their web helpers, for a wait that
    // ran out.
    juce::String whatHappened() const
    {
        juce::String text(sinceStart() + "the browser and its web helper:\n");
        for (const auto& line : helperTrace)
            text << "  " << line << "\n";
        return text;
    }

    juce::String page(const juce::String& path) const { return server->getBaseAddress() + path; }

    void loadAndWait(const juce::String& url, const juce::StringArray& headers)
    {
        const auto before = finished.size();
        browser.goToURL(url, &headers);
        ASSERT_TRUE(pumpUntil([&] { return finished.size() > before; }))
            << failed.joinIntoString("\n") << "\n"
            << whatHappened();
        EXPECT_EQ(finished[finished.size() - 1], url);
    }

    // A second browser in the panel, in place of the fixture's, once it has
    // loaded `url`; null if it never did.
    std::unique_ptr<EmbeddedWebBrowser> showInABrowserOfItsOwn(const juce::String& url)
    {
        auto owned = std::make_unique<EmbeddedWebBrowser>();
        owned->onPageFinishedLoading = [this](const juce::String& loaded) { finished.add(loaded); };
        owned->setBounds(panel.getLocalBounds());
        browser.setVisible(false);
        panel.addAndMakeVisible(*owned);

        owned->goToURL(url);
        if (!pumpUntil([&] { return finished.contains(url); }))
            return nullptr;
        return owned;
    }

    static std::unique_ptr<CatalogServer> server;

    Backdrop window;
    juce::Component panel;
    EmbeddedWebBrowser browser;
    std::unique_ptr<EmbeddedWebBrowser> own;
    juce::StringArray finished, failed;
    juce::uint32 startMs = 0;
    juce::StringArray helperTrace;
};

std::unique_ptr<CatalogServer> EmbeddedWebBrowserTest::server;

TEST(WebHelperProtocol, FieldsSurviveTheLineWhateverTheyHold)
{
    const std::vector<std::string> fields{
        "load", "http://h/p?a=1&b=%20c d", "", "tab\there", "line\r\nbreak", "100%", "caf\xc3\xa9"};

    const auto line = WebHelperProtocol::makeLine(fields);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), std::string::npos);

    std::vector<std::string> parsed;
    ASSERT_TRUE(WebHelperProtocol::parseLine(line.substr(0, line.size() - 1), parsed));
    EXPECT_EQ(parsed, fields);

    for (const auto* broken : {"load %4", "load %zz", "load a\tb", ""})
        EXPECT_FALSE(WebHelperProtocol::parseLine(broken, parsed)) << broken;
}

TEST(WebHelperProtocol, HeaderLinesThatCouldInjectAnotherHeaderAreRefused)
{
    struct Case
    {
        std::string line;
        bool accepted;
        std::string name, value;
    };

    const Case cases[] = {
        {"X-Orvex-Customuseragent: Orvex-Player v1.36 UID=0", true, "X-Orvex-Customuseragent",
         "Orvex-Player v1.36 UID=0"},
        {"  Name :  spaced value\t", true, "Name", "spaced value"},
        {"Empty:", true, "Empty", ""},
        {"Name: a\r\nX-Injected: 1", false, "", ""},
        {"Name: a\nX-Injected: 1", false, "", ""},
        {"Name: a\r", false, "", ""},
        {std::string("Name: a\0b", 9), false, "", ""},
        {"Na\r\nme: a", false, "", ""},
        {"Two words: a", false, "", ""},
        {": no name", false, "", ""},
        {"no colon", false, "", ""},
    };

    for (const auto& c : cases)
    {
        std::string name, value;
        EXPECT_EQ(WebHelperProtocol::splitHeaderLine(c.line, name, value), c.accepted) << c.line;

        if (c.accepted)
        {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(EmbeddedWebBrowserTest, PageRequestsCarryTheHeaderExactlyAsGiven)
{
    const struct
    {
        juce::String path, value;
    } cases[] = {
        {"home.php?lang=en&loginbutton=1&username=Anna%20Rossi&password=%24%24"
         "5d41402abc4b2a76b9719d911017c592",
         "Orvex-Player v1.36 UID=1001"},
        {"course.php?id=bread&lang=it", "Orvex-Player v1.36 UID=0"},
    };

    for (const auto& c : cases)
    {
        server->post("_control/requests/clear", "{}");
        loadAndWait(page(c.path), {identity + ": " + c.value});

        const auto requests = pageRequests(*server);
        ASSERT_EQ(requests.size(), 1) << c.path;
        EXPECT_EQ(headerValues(requests[0], identity), juce::StringArray(c.value)) << c.path;
        EXPECT_EQ(browser.getCurrentURL(), page(c.path));
    }

    // The address with the password digest left nothing on disk.
    for (const auto& file : TestEnvironment::getHome().findChildFiles(juce::File::findFiles, true, "*",
                                                                      juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock content;
        file.loadFileAsData(content);
        EXPECT_FALSE(content.toString().contains("5d41402abc4b2a76b9719d911017c592"))
            << file.getFullPathName();
    }
}

TEST_F(EmbeddedWebBrowserTest, StopCancelsTheLoadInProgress)
{
    server->addFault(R"({"route": "home", "kind": "delay", "seconds": 30})");
    const auto url = page("home.php?lang=en");
    browser.goToURL(url);

    ASSERT_TRUE(pumpUntil([&] { return pageRequests(*server).size() == 1; }));
    browser.stop();

    ASSERT_TRUE(pumpUntil([&] { return failed.size() == 1; }, 15000));
    EXPECT_EQ(failed[0], url + " | cancelled");
    pumpFor(300);
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(EmbeddedWebBrowserTest, FailedLoadIsReportedAsFailedOnly)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE(listener.createListener(0, "127.0.0.1"));
    const auto closedPort = listener.getBoundPort();
    listener.close();

    const auto url = "http://127.0.0.1:" + juce::String(closedPort) + "/home.php?lang=en";
    browser.goToURL(url);

    ASSERT_TRUE(pumpUntil([&] { return failed.size() == 1; }));
    EXPECT_TRUE(failed[0].startsWith(url + " | ")) << failed[0];
    EXPECT_FALSE(failed[0].endsWith(" | cancelled"));
    pumpFor(1000);
    EXPECT_TRUE(finished.isEmpty()) << "the error page is no page of the program's";

    // The browser goes on with the next address.
    loadAndWait(page("home.php?lang=en"), {});
}

TEST_F(EmbeddedWebBrowserTest, HidingUnloadsThePageAndShowingLoadsTheLastAddressAgain)
{
    const auto home = page("home.php?lang=en");
    const juce::StringArray header{identity + ": Orvex-Player v1.36 UID=0"};
    loadAndWait(home, header);
    server->post("_control/requests/clear", "{}");

    // The panel holding the browser is hidden, not the browser itself.
    panel.setVisible(false);
    ASSERT_TRUE(pumpUntil([&] { return browser.getShownPageURL() == "about:blank"; }));
    pumpFor(300);
    EXPECT_EQ(finished, juce::StringArray(home)) << "the blank page is not reported";
    EXPECT_TRUE(pageRequests(*server).isEmpty());

    panel.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished[1], home);
    auto requests = pageRequests(*server);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(headerValues(requests[0], identity), juce::StringArray("Orvex-Player v1.36 UID=0"));

    // An address given while hidden is loaded on show, without the old one first.
    server->post("_control/requests/clear", "{}");
    panel.setVisible(false);
    const auto course = page("course.php?id=astro&lang=en");
    browser.goToURL(course, &header);
    pumpFor(300);
    EXPECT_TRUE(pageRequests(*server).isEmpty());

    panel.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return finished.size() == 3; }));
    EXPECT_EQ(finished[2], course);
    requests = pageRequests(*server);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["route"].toString(), "course");
}

// A course's partners page is a file on the computer, asked for with the same
// header line as the server's pages; a blank in its path is written "%20".
TEST_F(EmbeddedWebBrowserTest, LocalPageWithBlanksInItsPathLoads)
{
    const auto folder = TestEnvironment::getHome().getChildFile("partners content/astro");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(folder.getChildFile("index.html").replaceWithText("<p>Partners</p>"));

    const auto url = "file://" + folder.getChildFile("index.html").getFullPathName().replace(" ", "%20");
    loadAndWait(url, {identity + ": Orvex-Player v1.36 UID=1001"});
    EXPECT_TRUE(failed.isEmpty()) << failed.joinIntoString("\n");
}

// The home page's background, in its left margin.
TEST_F(EmbeddedWebBrowserTest, PageShowsInsideItsPanelAndFollowsIt)
{
    constexpr juce::uint32 pageColour = 0xf7f7f4;
    const juce::Point<int> inMargin(10, 200);
    panel.setBounds(100, 80, 500, 400);
    browser.setBounds(panel.getLocalBounds());
    loadAndWait(page("home.php?lang=en"), {});

    // Each step starts from what the one before showed; the first that does
    // not come ends the test, so that its waits add up to one.
    const auto first = browser.getScreenPosition() + inMargin;
    ASSERT_TRUE(screenShows(first, pageColour));

    // Moving the panel, not the browser, takes the page along.
    panel.setTopLeftPosition(300, 150);
    const auto second = browser.getScreenPosition() + inMargin;
    ASSERT_TRUE(screenShows(second, pageColour));
    ASSERT_TRUE(screenShows(first, Backdrop::colour));

    // A hidden panel leaves the window's own drawing where the page was.
    panel.setVisible(false);
    ASSERT_TRUE(screenShows(second, Backdrop::colour));

    panel.setVisible(true);
    ASSERT_TRUE(screenShows(second, pageColour));
}

TEST_F(EmbeddedWebBrowserTest, HeaderWithLineBreakRefusesTheWholeLoad)
{
    loadAndWait(page("course.php?id=photo&lang=en"), {identity + ": Orvex-Player v1.36 UID=0"});
    server->post("_control/requests/clear", "{}");

    const juce::String injected[] = {identity + ": Orvex-Player v1.36 UID=0\r\nX-Injected: 1",
                                     identity + ": Orvex-Player v1.36 UID=0\nX-Injected: 1",
                                     "X-Injected: 1\r\n" + identity + ": x"};

    for (const auto& line : injected)
    {
        const juce::StringArray headers{line};
        failed.clear();
        browser.goToURL(page("home.php?lang=en"), &headers);

        EXPECT_EQ(failed, juce::StringArray(page("home.php?lang=en") + " | refused")) << line;
        EXPECT_TRUE(browser.getCurrentURL().isEmpty());
    }

    // The old page went too.
    ASSERT_TRUE(pumpUntil([&] { return browser.getShownPageURL() == "about:blank"; }));
    pumpFor(300);
    EXPECT_TRUE(pageRequests(*server).isEmpty());
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(EmbeddedWebBrowserTest, HelperAndItsProcessesEndWithTheBrowser)
{
    auto owned = showInABrowserOfItsOwn(page("home.php?lang=it"));
    ASSERT_NE(owned, nullptr);

    const int helper = owned->getHelperProcessId();
    ASSERT_GT(helper, 0);
    const auto webKitProcesses = childrenOf(helper);
    EXPECT_FALSE(webKitProcesses.isEmpty());

    owned.reset();

    // Waited for: not even a zombie is left.
    EXPECT_FALSE(processExists(helper));
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            for (auto pid : webKitProcesses)
                if (processExists(pid))
                    return false;
            return true;
        },
        20000));
}

namespace
{
// The page's own window: the one window inside a window inside `topLevel`.
Window pageWindowIn(Window topLevel)
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 0;

    const auto childrenOf = [display](Window parent)
    {
        std::vector<Window> found;
        Window root, parentOfParent, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) != 0 &&
            children != nullptr)
        {
            found.assign(children, children + count);
            XFree(children);
        }
        return found;
    };

    Window page = 0;
    for (auto holder : childrenOf(topLevel))
        for (auto inner : childrenOf(holder))
            page = inner;

    XCloseDisplay(display);
    return page;
}
} // namespace

TEST_F(EmbeddedWebBrowserTest, ABrowserDeletedJustAfterItsPageChangedSizeLeavesNothingToRunLater)
{
    auto owned = showInABrowserOfItsOwn(page("home.php?lang=en"));
    ASSERT_NE(owned, nullptr);

    const auto pageWindow = pageWindowIn((Window)window.getPeer()->getNativeHandle());
    ASSERT_NE(pageWindow, 0u);

    // The X server reports that the page's window changed size (the toolkit
    // hands such events to its embedding components), and the browser goes
    // before the loop runs again.
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = pageWindow;
    event.xconfigure.window = pageWindow;
    event.xconfigure.width = 320;
    event.xconfigure.height = 240;
    ASSERT_TRUE(juce::juce_handleXEmbedEvent(nullptr, &event));
    owned.reset();

    // What the toolkit posted for the embedded window runs now; it must not
    // reach into the browser's parts (a use after free, under the address
    // sanitizer).
    pumpFor(200);

    // The other browser in the window still shows pages.
    browser.setVisible(true);
    loadAndWait(page("home.php?lang=it"), {});
}

// A helper held back at its start (here by a script that waits before it
// starts the real one) past the time limit: the browser says in its place
// that the page could not be shown, and the page still replaces the text
// once the helper loads it.
TEST_F(EmbeddedWebBrowserTest, PageNotStartedInTimeIsReportedInItsPlaceAndShowsWhenItComes)
{
    const auto script = TestEnvironment::getHome().getChildFile("held-back-helper");
    ASSERT_TRUE(script.replaceWithText("#!/bin/sh\nsleep 6\nexec '" +
                                           EmbeddedWebBrowser::findHelperExecutable().getFullPathName() +
                                           "' \"$@\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE(script.setExecutePermission(true));

    EmbeddedWebBrowser::setHelperExecutableForTests(script);
    EmbeddedWebBrowser::setStartTimeLimitMs(1500);

    constexpr juce::uint32 pageColour = 0xf7f7f4;
    const auto inMargin = browser.getScreenPosition() + juce::Point<int>(10, 200);
    const auto url = page("home.php?lang=en");
    browser.goToURL(url);

    ASSERT_TRUE(pumpUntil([&] { return failed.size() == 1; }, 5000)) << "nothing said the page is missing\n"
                                                                     << whatHappened();
    EXPECT_EQ(failed[0], url + " | the web helper does not answer");
    EXPECT_TRUE(pageRequests(*server).isEmpty());

    // The text is drawn where the page would be.
    const auto drawn = browser.createComponentSnapshot(browser.getLocalBounds());
    int dark = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            dark += drawn.getPixelAt(x, y).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT(dark, 0) << browser.getProblemText();

    ASSERT_TRUE(pumpUntil([&] { return finished.contains(url); })) << whatHappened();
    EXPECT_TRUE(browser.getProblemText().isEmpty());
    EXPECT_TRUE(screenShows(inMargin, pageColour));
}

// A helper that reports a load as started and then brings nothing, as
// WebKit did on a busy machine (it never sent the request): the page is
// asked for once more when the time limit has passed, and when that brings
// nothing either, the browser says so in its place.
TEST_F(EmbeddedWebBrowserTest, ALoadThatStartsButBringsNoPageIsAskedForOnceMore)
{
    // Long enough for the script and its fetch on a busy machine.
    EmbeddedWebBrowser::setStartTimeLimitMs(5000);

    struct Case
    {
        int lost; // loads the helper starts and then drops
        bool shown;
    };
    for (const auto& c : {Case{1, true}, Case{2, false}})
    {
        SCOPED_TRACE(c.lost);
        // A load it does not drop is fetched with its headers and reported as a page.
        const auto script = writeStandInHelper("helper-losing-" + juce::String(c.lost), R"(
        send("started", fields[1], str(loads))
        if loads > )" + juce::String(c.lost) + R"(:
            fetch(fields)
            send("committed", fields[1], str(loads))
            send("finished", fields[1], str(loads))
)");
        ASSERT_TRUE(script.existsAsFile());
        EmbeddedWebBrowser::setHelperExecutableForTests(script);
        server->post("_control/requests/clear", "{}");
        finished.clear();
        failed.clear();

        auto& other = ownBrowser();

        const auto url = page("home.php?lang=en");
        const juce::StringArray headers{identity + ": Orvex-Player v1.36 UID=0"};
        other.goToURL(url, &headers);

        ASSERT_TRUE(pumpUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 40000))
            << whatHappened();
        if (c.shown)
        {
            EXPECT_EQ(finished, juce::StringArray(url)) << whatHappened();
            EXPECT_TRUE(failed.isEmpty()) << failed.joinIntoString("\n");
            const auto requests = pageRequests(*server);
            ASSERT_EQ(requests.size(), 1);
            EXPECT_EQ(headerValues(requests[0], identity), juce::StringArray("Orvex-Player v1.36 UID=0"));
            EXPECT_TRUE(other.getProblemText().isEmpty());
        }
        else
        {
            EXPECT_EQ(failed, juce::StringArray(url + " | the web helper does not answer")) << whatHappened();
            EXPECT_TRUE(pageRequests(*server).isEmpty());
            EXPECT_FALSE(other.getProblemText().isEmpty());
        }
    }
}

// A load that the next one replaced may still report its page, in the form of
// today or of before its messages were numbered: neither ends the wait for
// the page asked for now, which is asked for again when it does not come.
TEST_F(EmbeddedWebBrowserTest, OnlyTheCurrentLoadsMessagesEndItsWait)
{
    // Long enough for the script and its fetch on a busy machine.
    EmbeddedWebBrowser::setStartTimeLimitMs(5000);

    // The first load starts and brings nothing; when the second comes, the
    // first one's page comes late and the second brings nothing; from the
    // third on, loads bring their pages.
    const auto script = writeStandInHelper("helper-late", R"(
        if loads == 1:
            first = fields[1]
            send("started", first, "1")
        elif loads == 2:
            send("committed", first)
            send("committed", first, "1")
            send("finished", first, "1")
        else:
            fetch(fields)
            send("started", fields[1], str(loads))
            send("committed", fields[1], str(loads))
            send("finished", fields[1], str(loads))
)");
    ASSERT_TRUE(script.existsAsFile());
    EmbeddedWebBrowser::setHelperExecutableForTests(script);

    auto& other = ownBrowser();
    const auto replaced = page("home.php?lang=it");
    const auto current = page("home.php?lang=en");
    other.goToURL(replaced);
    other.goToURL(current);

    EXPECT_TRUE(pumpUntil([&] { return finished.contains(current); }, 40000)) << whatHappened();
    int loadsSent = 0;
    for (const auto& line : helperTrace)
        loadsSent += line.contains("to helper: load ") ? 1 : 0;
    EXPECT_EQ(3, loadsSent) << whatHappened();
    EXPECT_TRUE(failed.isEmpty()) << failed.joinIntoString("\n");
    EXPECT_TRUE(other.getProblemText().isEmpty());
}

// A helper whose extension is no extension loads no page: the process that
// would render it never answers that the sign-in is guarded.
TEST_F(EmbeddedWebBrowserTest, WithoutItsGuardTheHelperLoadsNoPageAndThePanelSaysSo)
{
    const auto prefix = TestEnvironment::getHome().getChildFile("unguarded");
    const auto helper = prefix.getChildFile("bin/orvex-web-helper");
    const auto extension = prefix.getChildFile("lib/orvex-player/web-extensions/liborvex-web-guard.so");
    ASSERT_TRUE(helper.getParentDirectory().createDirectory() &&
                extension.getParentDirectory().createDirectory());
    ASSERT_TRUE(EmbeddedWebBrowser::findHelperExecutable().copyFileTo(helper) &&
                helper.setExecutePermission(true));
    ASSERT_TRUE(extension.replaceWithText("not a library"));
    EmbeddedWebBrowser::setHelperExecutableForTests(helper);

    auto& other = ownBrowser();

    const auto url = page("home.php?lang=en");
    other.goToURL(url);

    EXPECT_TRUE(pumpUntil([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed, juce::StringArray(url + " | " + WebHelperProtocol::guardMissing));
    EXPECT_FALSE(other.getProblemText().isEmpty());
    EXPECT_TRUE(pageRequests(*server).isEmpty());
}

TEST_F(EmbeddedWebBrowserTest, HelperThatDiedIsReplacedOnTheNextLoad)
{
    loadAndWait(page("home.php?lang=en"), {});
    const int first = browser.getHelperProcessId();
    ASSERT_GT(first, 0);

    ::kill(first, SIGKILL);
    ASSERT_TRUE(pumpUntil([&] { return browser.getHelperProcessId() == 0; }, 15000));
    EXPECT_FALSE(processExists(first));
    // The page went with it, and the browser says so in its place.
    EXPECT_FALSE(browser.getProblemText().isEmpty());

    loadAndWait(page("course.php?id=bread&lang=en"), {identity + ": Orvex-Player v1.36 UID=0"});
    EXPECT_NE(browser.getHelperProcessId(), first);
}
} // namespace
