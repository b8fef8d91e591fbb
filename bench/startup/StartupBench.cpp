// One first start of the program, stage by stage, as the application object
// runs it: the toolkit and its display, the shared resources (the resource
// archive and the drawables), the preferences with the credential store, the
// engine, and the main window until it is shown and its ready step has run,
// then on to the sign-in box that a first start opens. The boxes are answered
// through the dialogs seam, as the window tests answer them: the sign-in is
// skipped, and with the server unreachable the start ends at the box that says
// so. Prints one line of JSON with the milliseconds of each stage and the
// moments (on the monotonic clock) the ready step ran and the sign-in box
// opened; startup_bench.py measures from the launch to those, runs it many
// times, each in a fresh process, and reports medians.
#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "support/QuietStartupPrompts.h"
#include "support/ScriptedDialogs.h"
#include "ui/MainWindow.h"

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

// The first of this program's own static initialisers: by then the dynamic
// loader has mapped and relocated every library and run their initialisers;
// what follows until main() is the program's own static set-up.
double librariesReadyAt = -1.0;
__attribute__((constructor(101))) void noteLibrariesReady()
{
    librariesReadyAt = nowMs();
}

// Notes when the window's ready step runs: it begins with this log line.
class ReadyWatch : public juce::Logger
{
public:
    double readyAt = -1.0;

protected:
    void logMessage(const juce::String& message) override
    {
        if (readyAt < 0.0 && message.startsWith("main window ready"))
            readyAt = nowMs();
    }
};
} // namespace

int main()
{
    const double mainAt = nowMs();
    double t0 = mainAt;

    juce::ScopedJuceInitialiser_GUI toolkit;
    juce::Desktop::getInstance().getDisplays(); // the display connection
    const double toolkitMs = nowMs() - t0;

    // Nothing listens on port 9: the catalog request is refused at once, so
    // that the start ends the same way wherever the benchmark runs.
    QuietStartupPrompts prompts; // the test-site box
    SharedRes::getTestSiteOverrideFile().replaceWithText("http://127.0.0.1:9/");
    ScriptedDialogs dialogs;
    dialogs.answer(0); // the sign-in box: Skip
    double signInBoxAt = -1.0;
    dialogs.whileOpen = [&signInBoxAt](const ScriptedDialogs::Box& box)
    {
        if (signInBoxAt < 0.0 && box.kind == "signIn")
            signInBoxAt = nowMs();
    };

    const double promptsMs = nowMs() - t0 - toolkitMs;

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

    // The ready step runs the start-up flow, boxes and all, before the loop
    // gets control back.
    while ((watch.readyAt < 0.0 || signInBoxAt < 0.0) && nowMs() - t0 < 30000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    const bool ready = watch.readyAt >= 0.0 && signInBoxAt >= 0.0;
    const double windowMs = ready ? watch.readyAt - t0 : -1.0;

    std::printf("{\"ready\": %s, \"toolkit_ms\": %.2f, \"resources_ms\": %.2f, \"preferences_ms\": %.2f, "
                "\"engine_ms\": %.2f, \"window_built_ms\": %.2f, \"window_ms\": %.2f, \"ready_at_ms\": %.2f, "
                "\"sign_in_box_at_ms\": %.2f, \"boxes\": %d, \"libraries_ready_at_ms\": %.2f, "
                "\"main_at_ms\": %.2f, \"bench_set_up_ms\": %.2f}\n",
                ready ? "true" : "false", toolkitMs, resourcesMs, preferencesMs, engineMs, windowBuiltMs,
                windowMs, watch.readyAt, signInBoxAt, (int)dialogs.asked.size(), librariesReadyAt, mainAt,
                promptsMs);
    std::fflush(stdout);

    window.reset();
    core.reset();
    juce::Logger::setCurrentLogger(nullptr);
    Core::afterLastInstanceDestruction();
    SharedRes::getTestSiteOverrideFile().deleteFile();
    return ready ? 0 : 1;
}
