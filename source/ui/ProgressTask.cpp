#include "ui/ProgressTask.h"

#include <memory>

namespace
{
// A negative time-out makes the toolkit wait for the worker rather than kill it.
constexpr int waitForTheWorker = -1;

// The pause before each file keeps the window responsive and the disk shared.
constexpr int pauseMs = 50;

std::function<void()> beforeEachFile;
} // namespace

void ProgressTask::setBeforeEachFileForTests(std::function<void()> hook)
{
    beforeEachFile = std::move(hook);
}

ProgressTask::ProgressTask(const juce::String& title, bool hasProgressBar, bool hasCancelButton)
    : juce::ThreadWithProgressWindow(title, hasProgressBar, hasCancelButton, waitForTheWorker,
                                     TRANS("Cancel"), nullptr)
{
    // The toolkit notices a cancel on its next timer tick only; the worker
    // hears of it at once, before it starts another file.
    for (auto* child : getAlertWindow()->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            button->addListener(this);
}

ProgressTask::~ProgressTask()
{
    for (auto* child : getAlertWindow()->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            button->removeListener(this);
}

bool ProgressTask::runTask()
{
    // The toolkit counts a cancel only when the worker was still running at its next timer tick.
    return runThread(juce::Thread::Priority::normal) && !wasCancelled();
}

void ProgressTask::buttonClicked(juce::Button*)
{
    cancelled = true;
    signalThreadShouldExit();
    notify();
}

bool ProgressTask::pauseBeforeNextFile()
{
    if (!mayStartNextFile())
        return false;

    wait(pauseMs);
    return !threadShouldExit();
}

bool ProgressTask::mayStartNextFile()
{
    if (beforeEachFile)
        beforeEachFile();

    return !threadShouldExit();
}

bool ProgressTask::runOnMessageThread(std::function<void()> function)
{
    struct Call
    {
        std::function<void()> function;
        juce::WaitableEvent done;
    };

    auto call = std::make_shared<Call>();
    call->function = std::move(function);

    juce::MessageManager::callAsync(
        [call]
        {
            call->function();
            call->done.signal();
        });

    // The message thread waits for this thread once it has been asked to stop.
    while (!call->done.wait(20))
        if (threadShouldExit())
            return false;

    return true;
}

bool ProgressTask::isCopyWhole(const juce::File& original, const juce::File& copy)
{
    const auto size = original.getSize();

    if (!original.existsAsFile() || !copy.existsAsFile() || copy.getSize() != size)
        return false;

    if (size > 1024 * 1024)
        return true;

    juce::MemoryBlock a, b;
    return original.loadFileAsData(a) && copy.loadFileAsData(b) && a == b;
}
