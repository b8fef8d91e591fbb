// One start with the server unreachable and a local copy of a large catalog:
// from the main window's construction until the catalog is installed and
// the window has handled its "catalog changed" message (the tree filled).
// Usage: orvex_catalog_startup_bench <chapters> <downloaded>; prints one line
// of JSON. catalog_startup_bench.py runs it in fresh homes and reports medians.
#include "../BenchCatalog.h"

#include "engine/CatalogRetrieval.h"
#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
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

// Hears "cc" after the window (listeners are called in the order they were added).
class CatalogWatch : public juce::ActionListener
{
public:
    bool installed = false;
    void actionListenerCallback(const juce::String& message) override
    {
        installed = installed || message.startsWith(ApplicationConstants::s_actionCatalogChanged);
    }
};
} // namespace

int main(int argc, char** argv)
{
    const int chapters = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int downloaded = argc > 2 ? std::atoi(argv[2]) : 2000;

    juce::ScopedJuceInitialiser_GUI toolkit;
    QuietStartupPrompts prompts; // the test-site box
    // Nothing listens on port 9 here: every request is refused at once.
    SharedRes::getTestSiteOverrideFile().replaceWithText("http://127.0.0.1:9/");

    BenchCatalog catalog(chapters, downloaded);
    InMemoryCredentialStore credentials;
    PreferencesManager::setCredentialStore(&credentials);
    Core::beforeFirstInstanceCreation();

    auto* preferences = PreferencesManager::getInstance();
    preferences->setLanguage(1);
    preferences->setStartupUserId("u1");
    preferences->setStartupCredentials("bench@example.com",
                                       juce::MD5(juce::String("x").toUTF8()).toHexString());
    preferences->setMoviesRootDirectory(catalog.getUsersDirectory().getParentDirectory());
    CatalogRetrieval::_getCatalogFile(false, "u1", 1).replaceWithText(catalog.getText());

    auto core = std::make_unique<Core>();
    const double t0 = nowMs();
    auto window = std::make_unique<MainWindow>(ApplicationConstants::s_programName, core.get());
    CatalogWatch watch;
    core->addActionListener(&watch);
    window->setVisible(true);

    while (!watch.installed && nowMs() - t0 < 60000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    const double installedMs = nowMs() - t0;

    std::printf("{\"installed\": %s, \"courses\": %d, \"installed_ms\": %.2f}\n",
                watch.installed ? "true" : "false", core->getNumCourses(), installedMs);
    std::fflush(stdout);

    core->removeActionListener(&watch);
    window.reset();
    core.reset();
    Core::afterLastInstanceDestruction();
    SharedRes::getTestSiteOverrideFile().deleteFile();
    PreferencesManager::setCredentialStore(nullptr);
    return watch.installed ? 0 : 1;
}
