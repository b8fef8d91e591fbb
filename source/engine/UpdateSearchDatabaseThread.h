#pragma once

#include <juce_core/juce_core.h>

class Core;

// Builds a fresh search index once per engine: fetches the transcript
// catalog, writes a new index file beside "data.dat" and hands it to the
// engine, which swaps it in. A stop request ends the work quickly at any
// step, the transfer included, so the thread is never killed.
class UpdateSearchDatabaseThread : public juce::Thread, private juce::Thread::Listener
{
public:
    UpdateSearchDatabaseThread();
    ~UpdateSearchDatabaseThread() override;

    void run() override;

    // Passed on to the swap: whether it sends "cd".
    bool notify = false;

    // The engine that created the thread (not owned).
    Core* owner = nullptr;

    // A larger transcript catalog is refused: far above any real one (all
    // transcripts of a large library), and a bound on what a hostile server
    // can make the program hold.
    static constexpr size_t maxTranscriptsBytes = 256 * 1024 * 1024;

    // The address of the transcript catalog.
    static juce::URL getTranscriptsUrl();

    // Reads the transcript catalog; null without an answer, for an answer
    // that is not one whole XML document with the root "catalog", or when a
    // stop was requested.
    std::unique_ptr<juce::XmlElement> internal_fetchTranscripts();

private:
    // Called by whoever asks the thread to stop: breaks off a transfer that
    // is waiting for the network.
    void exitSignalSent() override;

    // The whole answer; false without one, for one larger than
    // maxTranscriptsBytes, or after a stop request.
    bool internal_readAnswer(juce::MemoryBlock& answer);

    juce::CriticalSection requestLock;
    juce::WebInputStream* request = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateSearchDatabaseThread)
};
