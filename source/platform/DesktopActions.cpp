#include "platform/DesktopActions.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace
{
DesktopActions* replacement = nullptr;

// How long the file manager service may take to answer before the folder is opened instead.
constexpr int fileManagerTimeoutMs = 5000;

// How often the openers that still run are looked at.
constexpr int openerPollMs = 100;

void reportFailure(const DesktopActions::FailureCallback& onFailure, DesktopActions::Failure failure)
{
    if (onFailure != nullptr)
        juce::MessageManager::callAsync([onFailure, failure] { onFailure(failure); });
}
} // namespace

// Waits for the tools the program started: each one that ends is reaped at
// once, and an opener that ends with an error (xdg-open found no program for
// the document) is reported to whoever asked. An opener may run as long as
// the program it opened (xdg-open waits for it on some desktops), so nobody
// waits for it on the message thread, and the program leaves the ones still
// running alone when it quits.
class DesktopActions::OpenerWatch : private juce::Thread
{
public:
    OpenerWatch() : juce::Thread("desktop-openers") {}

    ~OpenerWatch() override
    {
        signalThreadShouldExit();
        notify();
        stopThread(2000);
    }

    void watch(std::unique_ptr<juce::ChildProcess> child, FailureCallback onFailure)
    {
        {
            const juce::ScopedLock sl(lock);
            openers.push_back({std::move(child), std::move(onFailure)});
        }

        if (!isThreadRunning())
            startThread();
        notify();
    }

private:
    struct Opener
    {
        std::unique_ptr<juce::ChildProcess> child;
        FailureCallback onFailure;
    };

    void run() override
    {
        while (!threadShouldExit())
        {
            bool anyRunning = false;
            {
                const juce::ScopedLock sl(lock);

                // isRunning reaps a child that has ended, without blocking.
                for (auto opener = openers.begin(); opener != openers.end();)
                {
                    if (opener->child->isRunning())
                    {
                        ++opener;
                        continue;
                    }

                    if (opener->child->getExitCode() != 0)
                        reportFailure(opener->onFailure, Failure::noProgram);
                    opener = openers.erase(opener);
                }

                anyRunning = !openers.empty();
            }

            wait(anyRunning ? openerPollMs : -1);
        }
    }

    juce::CriticalSection lock;
    std::vector<Opener> openers;
};

DesktopActions::DesktopActions() : openerWatch(std::make_unique<OpenerWatch>()) {}

DesktopActions::~DesktopActions() = default;

DesktopActions& DesktopActions::getCurrent()
{
    static DesktopActions desktop;
    return replacement != nullptr ? *replacement : desktop;
}

void DesktopActions::setCurrent(DesktopActions* actions)
{
    replacement = actions;
}

juce::String DesktopActions::toFileUri(const juce::File& file)
{
    juce::String uri("file://");
    const auto path = file.getFullPathName();
    const char* hex = "0123456789ABCDEF";

    for (auto* bytes = path.toRawUTF8(); *bytes != 0; ++bytes)
    {
        const auto c = (unsigned char)*bytes;

        if (juce::CharacterFunctions::isLetterOrDigit((char)c) && c < 128)
            uri << (char)c;
        else if (c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            uri << (char)c;
        else
            uri << '%' << hex[c >> 4] << hex[c & 15];
    }

    return uri;
}

bool DesktopActions::internal_launch(const juce::StringArray& arguments, FailureCallback onFailure)
{
    auto child = std::make_unique<juce::ChildProcess>();

    if (!child->start(arguments, 0))
    {
        reportFailure(onFailure, Failure::noProgram);
        return false;
    }

    openerWatch->watch(std::move(child), std::move(onFailure));
    return true;
}

bool DesktopActions::openDocument(const juce::File& file, FailureCallback onFailure)
{
    if (!file.exists())
    {
        reportFailure(onFailure, Failure::missing);
        return false;
    }

    return internal_launch({"xdg-open", file.getFullPathName()}, std::move(onFailure));
}

bool DesktopActions::openAddress(const juce::URL& address)
{
    const auto scheme = address.getScheme().toLowerCase();

    if (scheme != "http" && scheme != "https" && scheme != "file")
        return false;

    return internal_launch({"xdg-open", address.toString(true)}, nullptr);
}

bool DesktopActions::revealFile(const juce::File& file)
{
    juce::ChildProcess fileManager;
    const juce::StringArray arguments{"dbus-send",
                                      "--session",
                                      "--print-reply",
                                      "--dest=org.freedesktop.FileManager1",
                                      "--type=method_call",
                                      "/org/freedesktop/FileManager1",
                                      "org.freedesktop.FileManager1.ShowItems",
                                      "array:string:" + toFileUri(file),
                                      "string:"};

    if (fileManager.start(arguments, 0))
    {
        if (!fileManager.waitForProcessToFinish(fileManagerTimeoutMs))
        {
            // Killed, it still has to be waited for, or it stays a zombie.
            fileManager.kill();
            fileManager.waitForProcessToFinish(1000);
        }
        else if (fileManager.getExitCode() == 0)
            return true;
    }

    return openDocument(file.getParentDirectory(), nullptr);
}
