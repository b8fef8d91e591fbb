#include "frame/MyApplication.h"

#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "frame/StartupPrompts.h"
#include "platform/XEventQueueWatcher.h"
#include "ui/MainWindow.h"

MyApplication::~MyApplication() = default;

const juce::String MyApplication::getApplicationName()
{
    return ApplicationConstants::s_programName;
}

const juce::String MyApplication::getApplicationVersion()
{
    return ApplicationConstants::s_programVersion;
}

bool MyApplication::moreThanOneInstanceAllowed()
{
    // The program is single-instance, but the check is made in main() with a
    // per-user lock before the toolkit starts: the toolkit's own lock is one
    // file shared by every user of the machine, which anybody could hold to
    // keep everyone else from starting the program.
    return true;
}

void MyApplication::anotherInstanceStarted(const juce::String&) {}

void MyApplication::initialise(const juce::String&)
{
    if (Core::getInstances().isEmpty())
        Core::beforeFirstInstanceCreation();

    auto* shared = SharedRes::getInstance();
    xEventQueueWatcher = std::make_unique<XEventQueueWatcher>();

    // Every component, alert boxes and menus included, wears the program's
    // own look from here on.
    juce::Desktop::getInstance().setDefaultLookAndFeel(shared->getLookAndFeel("/custom"));

    // Without a data folder nothing the user does could be kept.
    if (!shared->isApplicationDataDirectoryUsable())
    {
        StartupPrompts::getCurrent().reportUnusableDataDirectory(shared->getApplicationDataDirectory());
        quit();
        return;
    }

    core = std::make_unique<Core>();

    mainWindow = std::make_unique<MainWindow>(
        ApplicationConstants::s_programName + " " + ApplicationConstants::s_programVersion, core.get());
    mainWindow->setVisible(true);

    if (PreferencesManager::getInstance()->shouldMaximiseWindowAtStartup())
        mainWindow->setFullScreen(true);
}

void MyApplication::shutdown()
{
    mainWindow.reset();
    core.reset();
    xEventQueueWatcher.reset();

    // The look belongs to the shared resources, which the tear-down deletes.
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);

    if (Core::getInstances().isEmpty())
        Core::afterLastInstanceDestruction();
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new MyApplication();
}
