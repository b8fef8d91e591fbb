#pragma once

// The real main window under a virtual display, for window tests.
//
// What the fixture sets up, in this order: the local catalog server with the
// shared resources pointed at it (a fresh application data folder in the
// test's home), a sandbox folder, the preferences read from a file written
// from `preferences` (with an in-memory credential store), a fresh engine,
// and then, when a test calls openWindow(), the real MainWindow, shown,
// with its ready step run. Boxes never open: `dialogs` answers them from a
// script and records them; `desktop` records what would go to the desktop.
// The window starts signed in as the server's user Anna (her stored sign-in:
// no box); a test of the sign-in clears it with forgetSignIn() first.
//
//     TEST_F(WindowFixture, SomethingHappens)
//     {
//         preferences.set("startupSidebarVisibility", "0");  // before openWindow()
//         ASSERT_TRUE(openWindow());
//         click("bottomPanel/toggleLeftPanelButton");          // a real mouse click
//         EXPECT_TRUE(waitFor([&] { return find("leftPanel")->isVisible(); }));
//         dialogs.answer(1);                                 // the next box: first button
//         pressKey("h");                                   // a real key press
//         EXPECT_EQ(window->sidePanelSize, 291);              // fields are reachable
//     }
//
// - find<T>(path) looks a component up by its path in the content container
//   ("bottomPanel/movieControlsPanel/positionSlider"); a missing path or a
//   component of another class fails the test and gives null.
// - click, doubleClick and drag go through the window's peer, so the toolkit
//   does its own hit testing; pressKey and typeText send real keys through
//   the display (xdotool), so focus and shortcut keys work as for a user.
// - waitFor(condition) runs the message loop until the condition holds;
//   only the time-out fails (it returns false).
// - send(message) hands an action message to the window as the engine's
//   broadcaster would, and waits until it has been delivered.
// - A failed test leaves a screenshot of the window in
//   <build>/window-screenshots/<suite>.<test>.png.

#include "engine/Core.h"
#include "platform/EmbeddedWebBrowser.h"
#include "platform/InMemoryCredentialStore.h"
#include "platform/MovieComponent.h"
#include "support/RecordingDesktop.h"
#include "support/RecordingLogger.h"
#include "support/ScriptedDialogs.h"
#include "support/ServerSite.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <functional>

// The program's MainWindow, with the fields and operations that tests look at made public.
class WindowUnderTest : public MainWindow
{
public:
    using MainWindow::_onRemoveDownloadButtonClicked;
    using MainWindow::MainWindow;

    using MainWindow::_getComponent;
    using MainWindow::_updateInterface;
    using MainWindow::browser;
    using MainWindow::catalogUpdateThread;
    using MainWindow::content;
    using MainWindow::core;
    using MainWindow::currentCourseIndex;
    using MainWindow::currentExtra;
    using MainWindow::downloadList;
    using MainWindow::downloadProgress;
    using MainWindow::downloadsItemIndex;
    using MainWindow::firstCourseItemIndex;
    using MainWindow::homeItemIndex;
    using MainWindow::imagePanel;
    using MainWindow::maintenance;
    using MainWindow::maxNumDownloads;
    using MainWindow::movieChapterId;
    using MainWindow::movieComponent;
    using MainWindow::online;
    using MainWindow::preferencesItemIndex;
    using MainWindow::sidePanelSize;
    using MainWindow::sidePanelVisible;
    using MainWindow::treeView;
    using MainWindow::viewsShown;
    using MainWindow::volume;

    // Playback and markers.
    using MainWindow::_findSteppedChapter;
    using MainWindow::_findTreeRow;
    using MainWindow::_hideAndStopMovie;
    using MainWindow::_showMovie;
    using MainWindow::currentChapterIndex;
    using MainWindow::currentLessonIndex;
    using MainWindow::markerComponents;
    using MainWindow::positionSliderDragging;
    using MainWindow::searchOccurrenceComponents;

    // How often the start-up catalog flow was asked for; it runs only when
    // the test asked for it (WindowFixture::runCatalogFlow), so that a test
    // of another view starts from a window without a catalog and installs
    // the one it needs itself.
    int catalogFlowRuns = 0;
    bool runCatalogFlow = false;
    bool _startupCatalogInitialisation() override
    {
        ++catalogFlowRuns;
        return runCatalogFlow && MainWindow::_startupCatalogInitialisation();
    }

    // Quitting would stop the test's message loop: it is counted instead.
    void _requestQuit() override { ++quitRequests; }
    int quitRequests = 0;
};

class WindowFixture : public testing::Test
{
protected:
    WindowFixture();
    ~WindowFixture() override;

    void SetUp() override { ASSERT_TRUE(site.server.isRunning()); }
    void TearDown() override;

    // Connects the preferences, builds and shows the window and waits for
    // its ready step; false (the test has failed) when it did not run.
    bool openWindow();

    // No stored sign-in: the window will ask with the sign-in box.
    void forgetSignIn();

    // Closes the window (as the application's shut-down does).
    void closeWindow();

    // Installs the catalog of the server's user Anna (every course, in
    // English) in the engine, without a message; the users folder is the one
    // the ready step set. Returns the engine's number of courses.
    int installServerCatalog();

    template <typename T = juce::Component> T* find(const juce::String& path) const
    {
        auto* component = window != nullptr ? window->_getComponent<juce::Component>(path) : nullptr;
        auto* typed = dynamic_cast<T*>(component);
        if (typed == nullptr)
            ADD_FAILURE() << "no component of the expected class at \"" << path << "\"";
        return typed;
    }

    // A download row's component: "downloadLabel", "downloadProgress" or "downloadRemove".
    juce::Component* findRow(const juce::String& kind, int row) const;

    // Mouse down and up at the centre of the component (or at the point in its coordinates).
    void click(const juce::String& path);
    void click(juce::Component& component, juce::Point<int> point);
    void doubleClick(juce::Component& component, juce::Point<int> point);
    // Press at the component's point, move by (dx, dy) in steps, release.
    void drag(juce::Component& component, juce::Point<int> start, juce::Point<int> offset, int steps = 4);
    // Real keys through the display, in xdotool's names: "h", "shift+l",
    // "space", "plus", "Return", "Escape". The window is brought to the front first.
    void pressKey(const juce::String& keys);
    // Focuses the component and types the text with real keys.
    void typeText(const juce::String& path, const juce::String& text);

    // The component's bounds in its parent.
    juce::Rectangle<int> boundsOf(const juce::String& path) const;

    void send(const juce::String& message);

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

    // Writes a PNG of the window into the screenshots folder; returns the file.
    juce::File saveScreenshot(const juce::String& name) const;

    ServerSite site;
    RecordingLogger log;
    InMemoryCredentialStore credentials;
    // Where the preferences keep the digest: `credentials` unless a test puts
    // its own before openWindow().
    CredentialStore* credentialStore = &credentials;
    ScriptedDialogs dialogs;
    RecordingDesktop desktop;
    juce::File sandbox;
    juce::File preferencesFile;
    // The preferences file's values, written by openWindow().
    juce::StringPairArray preferences{false};

    std::unique_ptr<Core> engine;
    std::unique_ptr<WindowUnderTest> window;
    // Whether the window's ready step runs the start-up catalog flow (sign-in,
    // catalog from the server or the local copy); set before openWindow().
    bool runCatalogFlow = false;
    // Called by openWindow() right after it shows the window, before the
    // message loop has handled anything: the window as a window manager
    // first meets it.
    std::function<void()> whenShown;

private:
    // time: when the event happened (now when 0).
    void internal_mouse(juce::Component& component, juce::Point<int> point, juce::ModifierKeys modifiers,
                        juce::int64 time = 0);
};
