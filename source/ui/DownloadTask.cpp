#include "ui/DownloadTask.h"

#include "engine/HttpGet.h"
#include "platform/PrivateFolder.h"

namespace
{
// Writes the answer's body into the file and reports the progress. An answer
// longer than announced is cut off as soon as it passes the announced size,
// so that an endless one cannot fill the disk; without an announced size no
// length can pass, so nothing is written.
class FileReceiver : public HttpGet::Receiver
{
public:
    FileReceiver(juce::OutputStream& out_, juce::ThreadWithProgressWindow& task_, juce::int64 expected_)
        : out(out_), task(task_), expected(expected_)
    {
    }

    bool answerStarted(int statusCode, const juce::StringPairArray&) override { return statusCode == 200; }

    bool bodyReceived(const char* data, size_t size) override
    {
        if ((juce::int64)size > juce::jmax((juce::int64)0, expected - total))
        {
            tooLong = true;
            return false;
        }

        if (!out.write(data, size))
        {
            writeFailed = true;
            return false;
        }

        total += (juce::int64)size;
        task.setProgress(expected > 0 ? (double)total / (double)expected : -1.0);
        return true;
    }

    juce::OutputStream& out;
    juce::ThreadWithProgressWindow& task;
    juce::int64 expected;
    juce::int64 total = 0;
    bool writeFailed = false;
    bool tooLong = false;
};
} // namespace

DownloadTask::DownloadTask(const juce::String& title, const juce::File& destination_,
                           const juce::URL& address_, juce::int64 expectedSize_)
    : juce::ThreadWithProgressWindow(title, true, true, 10000, TRANS("Cancel"), nullptr),
      destination(destination_), address(address_), expectedSize(expectedSize_)
{
}

DownloadTask::~DownloadTask() = default;

void DownloadTask::run()
{
    // The folder was emptied just before: whatever is at the destination now
    // was put there by someone else, and is neither followed nor replaced.
    auto out = PrivateFolder::createNewFile(destination);

    if (out == nullptr)
    {
        juce::Logger::writeToLog("upgrade download failed: the file cannot be created");
        error = true;
        return;
    }

    FileReceiver receiver(*out, *this, expectedSize);
    // The announced address may hold blanks, which a request line cannot.
    const juce::URL request(address.toString(true).replace(" ", "%20"));
    const auto result = HttpGet::perform(request, receiver, [this] { return threadShouldExit(); });

    if (result == HttpGet::Result::stopped)
        return; // cancelled: no box

    out.reset();

    if (result != HttpGet::Result::completed || receiver.writeFailed || expectedSize <= 0 ||
        receiver.total != expectedSize)
    {
        juce::Logger::writeToLog("upgrade download failed: " + juce::String(receiver.total) + " of " +
                                 juce::String(expectedSize) + " bytes" +
                                 (receiver.tooLong ? ", the answer is longer" : "") + ", result " +
                                 juce::String((int)result));
        error = true;
    }
}
