#include "engine/DownloadExtrasThread.h"

#include "engine/Core.h"
#include "engine/HttpGet.h"
#include "engine/LeftoverFiles.h"
#include "engine/SafeDirectory.h"
#include "engine/SafeFileCopy.h"
#include "engine/SafeZipExtractor.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
// What a kill left in a course's folder of an earlier fetch: an image cut
// short, or a partners page half unpacked.
void removeLeftovers(const juce::File& folder)
{
    LeftoverFiles::removeAllIn(folder, ".oxi");

    for (const auto& staging :
         SafeDirectory::findChildFiles(folder, juce::File::findDirectories, ".*.unpacking"))
        SafeDirectory::deleteRecursively(staging);
}

// The name an address gives its file: the last part of its path, up to the
// first ".".
juce::String nameFromAddress(const juce::URL& url)
{
    return url.getSubPath().fromLastOccurrenceOf("/", false, false).upToFirstOccurrenceOf(".", false, false);
}
} // namespace

DownloadExtrasThread::DownloadExtrasThread(Core* owner_) : juce::Thread("downloadExtras"), owner(owner_) {}

DownloadExtrasThread::~DownloadExtrasThread() = default;

void DownloadExtrasThread::internal_put(URLSet set, const juce::String& courseId, const juce::URL& url)
{
    auto& queue = queues[set];
    const juce::ScopedLock queueLock(queue.lock);
    // Copied in anew rather than assigned: the toolkit's copy assignment of
    // an address without post data hands null to memcpy.
    queue.entries.erase(courseId);
    queue.entries.emplace(courseId, url);
    restartFromCovers = true;
    notify();
}

bool DownloadExtrasThread::internal_pick(URLSet set, juce::String& courseId, juce::URL& url)
{
    auto& queue = queues[set];
    const juce::ScopedLock queueLock(queue.lock);

    if (queue.entries.empty())
        return false;

    const auto first = queue.entries.begin();
    courseId = first->first;
    url = std::move(first->second);
    queue.entries.erase(first);
    return true;
}

void DownloadExtrasThread::run()
{
    auto current = covers;
    int emptyPicks = 0;

    while (!threadShouldExit())
    {
        if (restartFromCovers.exchange(false))
        {
            current = covers;
            emptyPicks = 0;
        }

        juce::String courseId;
        juce::URL url;

        if (!internal_pick(current, courseId, url))
        {
            // Each queue is emptied before the next one is visited; once all
            // three are empty, the thread looks again every 5 s, or when a
            // catalog installation wakes it.
            if (++emptyPicks >= 3)
                wait(5000);

            current = (URLSet)((current + 1) % 3);
            continue;
        }

        emptyPicks = 0;

        if (threadShouldExit())
            return;

        fetch(current, courseId, url);
    }
}

void DownloadExtrasThread::fetch(URLSet set, const juce::String& courseId, const juce::URL& url)
{
    const auto folder = getDirectory(set, courseId);

    if (folder == juce::File())
        return;

    removeLeftovers(folder);

    // No name: the course has no such extra.
    const auto name = nameFromAddress(url);

    if (name.isEmpty() || isInPlace(set, courseId, name))
        return;

    juce::MemoryBlock content;

    if (!HttpGet::fetch(
            url, maxExtraBytes, [this] { return threadShouldExit(); }, content))
        return;

    // The name is the content's checksum, so only the announced file passes;
    // that also makes the name a safe one.
    if (content.isEmpty() || !juce::MD5(content).toHexString().equalsIgnoreCase(name))
        return;

    if (!folder.createDirectory())
        return;

    if (set == partners)
    {
        // Unpacked into a hidden folder first, which the getters pass over,
        // then put in the place of the earlier content.
        const auto staging = folder.getNonexistentChildFile("." + name, ".unpacking", false);
        const auto target = folder.getChildFile(name);

        // A stop request ends the unpacking too: ending the program must
        // not wait for an archive.
        SafeZipExtractor::LeftOut leftOut;
        const auto unpacked = SafeZipExtractor::extract(content, staging, maxPartnersBytes, &leftOut,
                                                        [this] { return threadShouldExit(); });

        // Otherwise nothing would tell why the page misses a picture.
        if (!leftOut.names.isEmpty())
            juce::Logger::writeToLog("partners archive " + name + " of course " + courseId + ": entries " +
                                     leftOut.describe(maxLeftOutListed));

        if (unpacked)
        {
            SafeDirectory::deleteChildrenExcept(folder, staging);

            if (staging.moveFileTo(target))
                return;
        }

        SafeDirectory::deleteRecursively(staging);
        return;
    }

    const auto target = folder.getChildFile(name + ".oxi");

    // Through a checked temporary file: the toolkit's replaceWithData would
    // rename a copy cut short by a full disk into place under the checksum's
    // name, taken for complete ever after.
    juce::MemoryInputStream bytes(content, false);

    if (SafeFileCopy::copy(bytes, target))
        SafeDirectory::deleteChildrenExcept(folder, target);
}

bool DownloadExtrasThread::isInPlace(URLSet set, const juce::String& courseId, const juce::String& name) const
{
    if (set == partners)
    {
        const auto content = owner->getCoursePartnersContentDirectory(courseId);
        return content.isDirectory() && content.getFileNameWithoutExtension().equalsIgnoreCase(name);
    }

    const auto file =
        set == covers ? owner->getCourseCoverFile(courseId) : owner->getCourseCreditsFile(courseId);
    return file.existsAsFile() && file.getFileNameWithoutExtension().equalsIgnoreCase(name);
}

juce::File DownloadExtrasThread::getDirectory(URLSet set, const juce::String& courseId) const
{
    switch (set)
    {
    case covers:
        return owner->getCourseCoverDirectory(courseId);
    case credits:
        return owner->getCourseCreditsDirectory(courseId);
    case partners:
        return owner->getCoursePartnersDirectory(courseId);
    }

    return {};
}
