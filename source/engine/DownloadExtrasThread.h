#pragma once

#include <atomic>

#include <juce_core/juce_core.h>

#include <map>

class Core;

// Fetches the courses' cover images, credits images and partners archives in
// the background, for the Core's whole life, and keeps one copy of each per
// course in the application data directory, named by the MD5 checksum of its
// content (which is also the file name in its address), so a copy is fetched
// again only when the catalog names another file.
//
// Three queues, one address per course each, worked off in ascending order of
// course id; writing a course's address again replaces the earlier one. A
// copy is fetched and checked first and only then replaces the one in place,
// so a failed fetch keeps what the course had. Sends no message.
class DownloadExtrasThread : public juce::Thread
{
public:
    enum URLSet
    {
        covers = 0,
        credits = 1,
        partners = 2
    };

    // Largest extra fetched, and largest content unpacked from one partners
    // archive.
    static constexpr size_t maxExtraBytes = 16 * 1024 * 1024;
    static constexpr juce::int64 maxPartnersBytes = 64 * 1024 * 1024;

    // The entries left out of a partners archive that the log names; the
    // others it counts.
    static constexpr int maxLeftOutListed = 20;

    explicit DownloadExtrasThread(Core* owner);

    // The Core has stopped the thread before.
    ~DownloadExtrasThread() override;

    void run() override;

    // Writes a course's address into a queue and wakes the thread.
    void internal_put(URLSet set, const juce::String& courseId, const juce::URL& url);

    // Takes the entry with the smallest course id out of the queue; false
    // when the queue is empty.
    bool internal_pick(URLSet set, juce::String& courseId, juce::URL& url);

private:
    struct Queue
    {
        std::map<juce::String, juce::URL> entries;
        juce::CriticalSection lock;
    };

    void fetch(URLSet set, const juce::String& courseId, const juce::URL& url);
    bool isInPlace(URLSet set, const juce::String& courseId, const juce::String& name) const;
    juce::File getDirectory(URLSet set, const juce::String& courseId) const;

    Core* const owner;
    Queue queues[3];

    // Set when a catalog queues new extras: the thread then starts over with
    // the covers, so a new catalog's extras come covers, credits, partners.
    std::atomic<bool> restartFromCovers{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DownloadExtrasThread)
};
