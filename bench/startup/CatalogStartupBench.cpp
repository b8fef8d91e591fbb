// One start of the program, from the main window's construction:
// - offline (no server address given): the server unreachable and a local
//   copy of a large catalog; until the tree shows the catalog's courses;
// - online (a server address given): signed in with a stored sign-in against
//   that server; until the tree shows the catalog's courses, and until the
//   web panel reports the home page loaded.
// Usage: orvex_catalog_startup_bench <chapters> <downloaded> [server address];
// prints one line of JSON. catalog_startup_bench.py runs it in fresh homes
// and reports medians.
#include "../BenchCatalog.h"

#include "engine/CatalogRetrieval.h"
#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "platform/EmbeddedWebBrowser.h"
#include "platform/InMemoryCredentialStore.h"
#include "support/QuietStartupPrompts.h"
#include "ui/MainWindow.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>

namespace
{
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window, with what the benchmark watches.
class WatchedWindow : public MainWindow
{
public:
    using MainWindow::MainWindow;

    // Once the catalog is installed: the tree's root holds a row for each of its courses.
    bool isTreeFilled() const
    {
        const auto* root = treeView != nullptr ? treeView->getRootItem() : nullptr;
        return root != nullptr && root->getNumSubItems() - firstCourseItemIndex == core->getNumCourses();
    }

    // Calls back when the web panel has loaded a page (the first is the home page).
    void watchPageLoads(std::function<void(const juce::String&)> loaded)
    {
        auto previous = browser->onPageFinishedLoading;
        browser->onPageFinishedLoading = [previous, loaded](const juce::String& url)
        {
            if (previous)
                previous(url);
            loaded(url);
        };
    }
};

// Hears "cc": the catalog is installed.
class CatalogWatch : public juce::ActionListener
{
public:
    bool installed = false;
    void actionListenerCallback(const juce::String& message) override
    {
        installed = installed || message.startsWith(ApplicationConstants::s_actionCatalogChanged);
    }
};

juce::String digestOf(const char* password)
{
    return juce::MD5(juce::String(password).toUTF8()).toHexString();
}
} // namespace

int main(int argc, char** argv)
{
    const int chapters = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int downloaded = argc > 2 ? std::atoi(argv[2]) : 2000;
    const juce::String server = argc > 3 ? argv[3] : "";
    const bool online = server.isNotEmpty();

    juce::ScopedJuceInitialiser_GUI toolkit;
    QuietStartupPrompts prompts; // the test-site box
    // Offline, nothing listens on port 9: every request is refused at once.
    SharedRes::getTestSiteOverrideFile().replaceWithText(online ? server : "http://127.0.0.1:9/");

    BenchCatalog catalog(online ? 0 : chapters, online ? 0 : downloaded);
    InMemoryCredentialStore credentials;
    PreferencesManager::setCredentialStore(&credentials);
    Core::beforeFirstInstanceCreation();

    auto* preferences = PreferencesManager::getInstance();
    preferences->setLanguage(1);
    preferences->setMoviesRootDirectory(catalog.getUsersDirectory().getParentDirectory());

    if (online)
    {
        // The sample server's user Anna, signed in before.
        preferences->setStartupUserId("1001");
        preferences->setStartupCredentials("anna@example.com", digestOf("stelle"));
    }
    else
    {
        preferences->setStartupUserId("u1");
        preferences->setStartupCredentials("bench@example.com", digestOf("x"));
        CatalogRetrieval::_getCatalogFile(false, "u1", 1).replaceWithText(catalog.getText());
    }

    auto core = std::make_unique<Core>();
    const double t0 = nowMs();
    auto window = std::make_unique<WatchedWindow>(ApplicationConstants::s_programName, core.get());
    double homeMs = -1.0;
    window->watchPageLoads(
        [&homeMs, t0](const juce::String&)
        {
            if (homeMs < 0.0)
                homeMs = nowMs() - t0;
        });
    CatalogWatch watch;
    core->addActionListener(&watch);
    window->setVisible(true);

    double treeMs = -1.0;
    while (nowMs() - t0 < 60000.0 && (treeMs < 0.0 || (online && homeMs < 0.0)))
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        if (treeMs < 0.0 && watch.installed && window->isTreeFilled())
            treeMs = nowMs() - t0;
    }

    std::printf("{\"filled\": %s, \"courses\": %d, \"tree_ms\": %.2f, \"home_ms\": %.2f}\n",
                treeMs >= 0.0 ? "true" : "false", core->getNumCourses(), treeMs, homeMs);
    std::fflush(stdout);

    core->removeActionListener(&watch);
    window.reset();
    core.reset();
    Core::afterLastInstanceDestruction();
    SharedRes::getTestSiteOverrideFile().deleteFile();
    PreferencesManager::setCredentialStore(nullptr);
    return treeMs >= 0.0 ? 0 : 1;
}
