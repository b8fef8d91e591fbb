// The per-process set-up and tear-down around the engines' lifetime.
#include "engine/Core.h"

#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "platform/DesktopFolders.h"

namespace
{
// An existing log larger than this is cut to its last part at start-up.
constexpr juce::int64 maximumLogSizeAtStart = 4194304;

std::unique_ptr<juce::FileLogger>& fileLogger()
{
    static std::unique_ptr<juce::FileLogger> logger;
    return logger;
}
} // namespace

void Core::beforeFirstInstanceCreation()
{
    auto* shared = SharedRes::getInstance();
    auto* preferences = PreferencesManager::getInstance();

    // Without a usable data folder the preferences keep their defaults and
    // nothing is written.
    if (shared->isApplicationDataDirectoryUsable())
    {
        const auto file = shared->getApplicationDataDirectory().getChildFile("preferences.xml");
        preferences->connectToFile(&file, true);
    }

    if (preferences->isLoggingEnabled())
    {
        const auto folder = DesktopFolders::getDesktopFolderOr(shared->getApplicationDataDirectory());
        fileLogger() = std::make_unique<juce::FileLogger>(folder.getChildFile("Orvex-Player Log.txt"),
                                                          juce::String(), maximumLogSizeAtStart);
        juce::Logger::setCurrentLogger(fileLogger().get());
    }

    juce::Logger::writeToLog("Program started");
}

void Core::afterLastInstanceDestruction()
{
    SharedRes::deleteInstance();
    PreferencesManager::deleteInstance();
    juce::Logger::writeToLog("Program terminated");
    juce::Logger::setCurrentLogger(nullptr);
    fileLogger().reset();
}
