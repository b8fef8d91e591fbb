/*
 * Gives each window test its own sandbox home with preferences and a stored credential, opens the
 * main window on a fresh engine, and drives it with mouse events posted through the window's peer
 * and with real keys sent by xdotool. The constructor only fills the preferences and the
 * credential store; openWindow writes the preferences to file, connects the preferences manager to
 * it and waits for the window's ready log line, so tests change preferences before they call it.
 * Each input helper runs the message loop briefly afterwards so handlers have run before the test
 * checks. On failure TearDown saves a screenshot; the destructor closes the window, then the
 * engine, then removes the sandbox.
 */
#include "window/WindowFixture.h"

#include "engine/CatalogRetrieval.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "support/MessageLoop.h"
#include "support/PreferencesFiles.h"
#include "support/TestEnvironment.h"

#include <juce_cryptography/juce_cryptography.h>

// A child name that does not exist yet gives each fixture a fresh folder under the test home.
WindowFixture::WindowFixture()
    : sandbox(TestEnvironment::getHome().getNonexistentChildFile("window", "", false)),
      preferencesFile(sandbox.getChildFile("preferences.xml"))
{
    sandbox.createDirectory();
    TestEnvironment::setVariable("ORVEX_AUDIO_OUTPUT", "null");
    preferences.set("moviesRootDirectory", sandbox.getChildFile("movies").getFullPathName());
    preferences.set("language", "1");
    preferences.set("startupUsername", "anna@example.com");
    preferences.set("startupUserId", "1001");
    // The credential is the MD5 hex digest of the password, the same digest installServerCatalog
    // sends.
    credentials.store(juce::MD5(juce::String("stelle").toUTF8()).toHexString());
}

// Only affects a window opened afterwards, since openWindow is what writes the preferences to
// file.
void WindowFixture::forgetSignIn()
{
    preferences.remove("startupUsername");
    preferences.remove("startupUserId");
    credentials.remove();
}

WindowFixture::~WindowFixture()
{
    // The window and engine go before the preferences instance is deleted and the credential store
    // is detached.
    closeWindow();
    PreferencesManager::deleteInstance();
    PreferencesManager::setCredentialStore(nullptr);
    sandbox.deleteRecursively();
}

void WindowFixture::TearDown()
{
    // Only failed tests that still have a window get a screenshot, named "Suite.Test".
    if (HasFailure() && window != nullptr)
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        const auto file = saveScreenshot(juce::String(info->test_suite_name()) + "." + info->name());
        std::cerr << "screenshot of the window: " << file.getFullPathName() << std::endl;
    }
}

bool WindowFixture::openWindow()
{
    // The instance writes its file when it goes: first let it go.
    PreferencesManager::deleteInstance();
    PreferencesFiles::write(preferencesFile, preferences);
    PreferencesManager::setCredentialStore(credentialStore);
    PreferencesManager::getInstance()->connectToFile(&preferencesFile, false);

    engine = std::make_unique<Core>();
    // Counted before the window exists, so the wait below scans only the lines this window writes.
    const int linesBefore = log.getLines().size();
    window = std::make_unique<WindowUnderTest>(
        ApplicationConstants::s_programName + " " + ApplicationConstants::s_programVersion, engine.get());
    // Copied before the window is shown, so tests set runCatalogFlow before openWindow.
    window->runCatalogFlow = runCatalogFlow;
    window->setVisible(true);
    // whenShown runs right after the window is shown, before its ready step is awaited.
    if (whenShown)
        whenShown();

    // A window opened before this one left its own line.
    const bool ready = waitFor(
        [this, linesBefore]
        {
            const auto lines = log.getLines();
            for (int i = linesBefore; i < lines.size(); ++i)
                if (lines[i].startsWith("main window ready"))
                    return true;
            return false;
        });
    // EXPECT rather than ASSERT, so the caller decides whether to stop via the returned value.
    EXPECT_TRUE(ready) << "the window's ready step did not run";
    return ready;
}

void WindowFixture::closeWindow()
{
    // Messages the window or the engine still has in flight are delivered first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // The window goes first, as it was built holding the engine's pointer.
    window.reset();
    engine.reset();
}

int WindowFixture::installServerCatalog()
{
    const auto digest = juce::MD5(juce::String("stelle").toUTF8()).toHexString();
    std::unique_ptr<const Catalog> catalog;
    // The out parameter stays null if retrieval fails; then nothing is installed and the count
    // reflects the engine's current catalog.
    CatalogRetrieval::_retrieveCatalog(true, 1, {}, "anna@example.com", digest, true, nullptr, catalog);
    EXPECT_NE(catalog, nullptr);
    if (catalog != nullptr)
        engine->setCatalog(catalog.release(), false);
    return engine->getNumCourses();
}

juce::Component* WindowFixture::findRow(const juce::String& kind, int row) const
{
    if (window == nullptr || window->downloadList == nullptr)
        return nullptr;

    // Rows are named "kind;row", so kind "x" and row 3 look up the child "x;3".
    auto* node = window->downloadList->getRoot().getContainedChild(kind + ";" + juce::String(row));
    return node != nullptr ? node->getComponent() : nullptr;
}

void WindowFixture::internal_mouse(juce::Component& component, juce::Point<int> point,
                                   juce::ModifierKeys modifiers, juce::int64 time)
{
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    // Converts the point from the component's coordinates to those of the peer's top component.
    const auto inPeer = peer->getComponent().getLocalPoint(&component, point).toFloat();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inPeer, modifiers,
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation,
                           time != 0 ? time : juce::Time::currentTimeMillis());
}

void WindowFixture::click(const juce::String& path)
{
    if (auto* component = find(path))
        click(*component, component->getLocalBounds().getCentre());
}

void WindowFixture::click(juce::Component& component, juce::Point<int> point)
{
    // A move without buttons comes first so the component sees the mouse arrive before the press.
    internal_mouse(component, point, {});
    internal_mouse(component, point, juce::ModifierKeys::leftButtonModifier);
    internal_mouse(component, point, {});
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

void WindowFixture::doubleClick(juce::Component& component, juce::Point<int> point)
{
    // Stamped as a user's quick double click, however long the first click
    // takes to handle (the display stamps real events when they happen).
    const auto start = juce::Time::currentTimeMillis();
    for (int i = 0; i < 2; ++i)
    {
        // With start at 0: press at 0, release at 40, press at 100, release at 140.
        internal_mouse(component, point, juce::ModifierKeys::leftButtonModifier, start + i * 100);
        internal_mouse(component, point, {}, start + i * 100 + 40);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

void WindowFixture::drag(juce::Component& component, juce::Point<int> start, juce::Point<int> offset,
                         int steps)
{
    // Positions are taken in the component's coordinates at the start, as
    // the mouse moves on the screen while the component may move with it.
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    // Converted once, so later steps are offsets from this screen-fixed origin.
    const auto origin = peer->getComponent().getLocalPoint(&component, start);

    auto send = [peer](juce::Point<int> at, juce::ModifierKeys modifiers)
    {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), modifiers,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    send(origin, {});
    send(origin, juce::ModifierKeys::leftButtonModifier);
    // Integer steps along the offset: steps 4 and offset (100,0) move to +25, +50, +75 and +100;
    // steps 0 goes straight to the release.
    for (int i = 1; i <= steps; ++i)
        send(origin + offset * i / steps, juce::ModifierKeys::leftButtonModifier);
    // The release lands exactly at origin plus offset, whatever the rounding of the steps.
    send(origin + offset, {});
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

void WindowFixture::pressKey(const juce::String& keys)
{
    // Real key events through the display (XTest): buttons see their
    // shortcut keys only as keys that are down on the keyboard.
    ASSERT_NE(window, nullptr);
    // Keys go to the active window, so the window is raised first; if it never becomes active
    // within 2 s the keys are still sent.
    if (!window->isActiveWindow())
    {
        window->toFront(true);
        waitFor([this] { return window->isActiveWindow(); }, 2000);
    }

    juce::ChildProcess xdotool;
    ASSERT_TRUE(xdotool.start(juce::StringArray{"xdotool", "key", "--delay", "20", keys}, 0));
    // A slow xdotool is waited for at most 5 s before the loop runs.
    xdotool.waitForProcessToFinish(5000);
    // The events arrive through the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
}

void WindowFixture::typeText(const juce::String& path, const juce::String& text)
{
    auto* component = find(path);
    if (component == nullptr)
        return;

    // Focus is taken first so the typed characters reach this component; an unknown path types
    // nothing.
    component->grabKeyboardFocus();
    juce::ChildProcess xdotool;
    ASSERT_TRUE(xdotool.start(juce::StringArray{"xdotool", "type", "--delay", "20", text}, 0));
    xdotool.waitForProcessToFinish(10000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
}

juce::Rectangle<int> WindowFixture::boundsOf(const juce::String& path) const
{
    auto* component = find(path);
    // An empty rectangle when the path finds no component.
    return component != nullptr ? component->getBounds() : juce::Rectangle<int>();
}

void WindowFixture::send(const juce::String& message)
{
    // The engine's own broadcaster posts it to the window, on the message
    // thread; everything posted before the loop's marker has been delivered
    // once the marker is (a slow handler ahead of it does not cut it short).
    engine->sendActionMessage(message);
    EXPECT_TRUE(MessageLoop::deliverPosted()) << "\"" << message << "\" was not delivered";
}

bool WindowFixture::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return MessageLoop::runUntil(condition, timeoutMs);
}

juce::File WindowFixture::saveScreenshot(const juce::String& name) const
{
    const juce::File folder(ORVEX_SCREENSHOT_DIR);
    folder.createDirectory();
    // Any earlier file of that name is deleted so a failed write leaves no stale screenshot.
    const auto file = folder.getChildFile(juce::File::createLegalFileName(name) + ".png");
    file.deleteFile();

    // The snapshot includes the window's child components.
    const auto image = window->createComponentSnapshot(window->getLocalBounds(), true);
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return file;
}
