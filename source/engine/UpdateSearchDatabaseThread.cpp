#include "engine/UpdateSearchDatabaseThread.h"

#include "engine/CatalogRetrieval.h"
#include "engine/Core.h"
#include "engine/SearchDatabaseBuilder.h"
#include "engine/StrictXml.h"
#include "frame/ApplicationConstants.h"
#include "frame/SharedRes.h"

namespace
{
// The answer is read in pieces of this size, with a look at the stop request
// between two of them.
constexpr int readChunkSize = 65536;
} // namespace

UpdateSearchDatabaseThread::UpdateSearchDatabaseThread() : juce::Thread("updateSearchDatabase")
{
    addListener(this);
}

UpdateSearchDatabaseThread::~UpdateSearchDatabaseThread()
{
    stopThread(10000);
    removeListener(this);
}

juce::URL UpdateSearchDatabaseThread::getTranscriptsUrl()
{
    return SharedRes::getInstance()
        ->getCatalogUrl()
        .withParameter("nocache", "1")
        .withParameter("auth", "0")
        .withParameter("min", "1");
}

void UpdateSearchDatabaseThread::exitSignalSent()
{
    const juce::ScopedLock sl(requestLock);

    if (request != nullptr)
        request->cancel();
}

bool UpdateSearchDatabaseThread::internal_readAnswer(juce::MemoryBlock& text)
{
    juce::WebInputStream stream(getTranscriptsUrl(), false);
    stream.withConnectionTimeout(CatalogRetrieval::getConnectionTimeoutMs());

    {
        const juce::ScopedLock sl(requestLock);
        request = &stream;
    }

    // Once the stream is published, a stop request either finds it here or
    // cancels it from exitSignalSent.
    juce::MemoryOutputStream answer;
    bool complete = false;

    if (!threadShouldExit() && stream.connect(nullptr))
    {
        juce::HeapBlock<char> buffer(readChunkSize);

        while (!threadShouldExit())
        {
            const auto numRead = stream.read(buffer.get(), readChunkSize);

            if (numRead <= 0)
            {
                complete = true;
                break;
            }

            if (answer.getDataSize() + (size_t)numRead > maxTranscriptsBytes)
                break;

            answer.write(buffer.get(), (size_t)numRead);
        }
    }

    {
        const juce::ScopedLock sl(requestLock);
        request = nullptr;
    }

    // Nobody else reaches the stream now. A transfer that broke off is no
    // answer, even when what came so far happens to parse.
    if (!complete || threadShouldExit() || stream.isError() || answer.getDataSize() == 0)
        return false;

    text = answer.getMemoryBlock();
    return true;
}

std::unique_ptr<juce::XmlElement> UpdateSearchDatabaseThread::internal_fetchTranscripts()
{
    juce::MemoryBlock text;

    if (!internal_readAnswer(text))
        return {};

    auto root = StrictXml::parse(text.getData(), text.getSize());

    if (root == nullptr || !root->getTagName().equalsIgnoreCase("catalog"))
        return {};

    return root;
}

void UpdateSearchDatabaseThread::run()
{
    jassert(owner != nullptr);

    const auto transcripts = internal_fetchTranscripts();

    if (transcripts == nullptr || threadShouldExit())
        return;

    // Beside "data.dat", so that the swap is one rename on the same disk.
    const auto folder = SharedRes::getInstance()->getApplicationDataDirectory();

    // A build that a crash or a kill cut short leaves its file behind, as
    // large as an index; the program runs once per user, so none is in use.
    for (const auto& leftover : folder.findChildFiles(
             juce::File::findFiles, false, ApplicationConstants::s_searchDatabaseFileName + "-new*.tmp"))
        leftover.deleteFile();

    const auto temporary = folder.getNonexistentChildFile(
        ApplicationConstants::s_searchDatabaseFileName + "-new", ".tmp", false);

    SearchDatabaseBuilder builder(temporary, [this] { return threadShouldExit(); });
    const bool built = builder.build(*transcripts);

    // Also after a failure, which has removed the file already: the engine
    // removes whatever is left over.
    owner->searchDatabaseUpdateCompleted(built, temporary, notify);
}
