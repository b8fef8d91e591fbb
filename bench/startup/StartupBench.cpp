// One start-up of the program, stage by stage, as the application object
// runs it: the toolkit and its display, the shared resources (the resource
// archive and the drawables), the preferences with the credential store, the
// engine, and the main window until it is shown and its ready step has run.
// Prints one line of JSON with the milliseconds of each stage and the time
// since the process was started (read from /proc). startup_bench.py runs it
// many times, each in a fresh process, and reports medians.
#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "ui/MainWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace
{
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds since this process started, from its start time in /proc
// (clock ticks since boot) and the system's uptime.
double msSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto afterName = text.rfind(')');
    std::string field;
    double startTicks = 0;
    size_t position = afterName + 2;

    for (int index = 3; index <= 22; ++index)
    {
        const auto next = text.find(' ', position);
        field = text.substr(position, next - position);
        position = next + 1;
        if (index == 22)
            startTicks = std::stod(field);
    }

    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    uptimeFile >> uptime;
    return (uptime - startTicks / (double)sysconf(_SC_CLK_TCK)) * 1000.0;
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
    const double processAtStart = msSinceProcessStart();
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
    const double totalMs = msSinceProcessStart();

    std::printf("{\"ready\": %s, \"process_to_main_ms\": %.2f, \"toolkit_ms\": %.2f, \"resources_ms\": %.2f, "
                "\"preferences_ms\": %.2f, \"engine_ms\": %.2f, \"window_built_ms\": %.2f, \"window_ms\": %.2f, "
                "\"total_ms\": %.2f}\n",
                watch.ready ? "true" : "false", processAtStart, toolkitMs, resourcesMs, preferencesMs, engineMs,
                windowBuiltMs, windowMs, totalMs);
    std::fflush(stdout);

    window.reset();
    core.reset();
    juce::Logger::setCurrentLogger(nullptr);
    Core::afterLastInstanceDestruction();
    return watch.ready ? 0 : 1;
}
