// One start-up of the program, stage by stage, as the application object
// runs it: the toolkit and its display, the shared resources (the resource
// archive and the drawables), the preferences with the credential store, the
// engine, and the main window until it is shown and its ready step has run.
// Prints one line of JSON with the milliseconds of each stage as soon as the
// ready step has run; startup_bench.py measures from the launch to that line,
// runs it many times, each in a fresh process, and reports medians.
#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "ui/MainWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>

namespace
{
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Notes the window's ready step: it ends with this log line.
class ReadyWatch : public juce::Logger
{
public:
    bool ready = false;

protected:
    void logMessage(const juce::String& message) override
    {
        if (message.startsWith("main window ready"))
            ready = true;
    }
};
} // namespace

int main()
{
    double t0 = nowMs();

    juce::ScopedJuceInitialiser_GUI toolkit;
    juce::Desktop::getInstance().getDisplays(); // the display connection
    const double toolkitMs = nowMs() - t0;

    t0 = nowMs();
    SharedRes::getInstance();
    const double resourcesMs = nowMs() - t0;

    // The preferences file and the stored password digest (credential store).
    ReadyWatch watch;
    t0 = nowMs();
    Core::beforeFirstInstanceCreation();
    juce::Logger::setCurrentLogger(&watch);
    const double preferencesMs = nowMs() - t0;

    t0 = nowMs();
    auto core = std::make_unique<Core>();
    const double engineMs = nowMs() - t0;

    t0 = nowMs();
    auto window = std::make_unique<MainWindow>(
        ApplicationConstants::s_programName + " " + ApplicationConstants::s_programVersion, core.get());
    window->setVisible(true);
    const double windowBuiltMs = nowMs() - t0;

    while (!watch.ready && nowMs() - t0 < 30000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    const double windowMs = nowMs() - t0;

    std::printf("{\"ready\": %s, \"toolkit_ms\": %.2f, \"resources_ms\": %.2f, \"preferences_ms\": %.2f, "
                "\"engine_ms\": %.2f, \"window_built_ms\": %.2f, \"window_ms\": %.2f}\n",
                watch.ready ? "true" : "false", toolkitMs, resourcesMs, preferencesMs, engineMs, windowBuiltMs,
                windowMs);
    std::fflush(stdout);

    window.reset();
    core.reset();
    juce::Logger::setCurrentLogger(nullptr);
    Core::afterLastInstanceDestruction();
    return watch.ready ? 0 : 1;
}
