#include "engine/SafeZipExtractor.h"

#include "engine/Utf8Check.h"

#include <cstring>

namespace
{
// The entry's path inside the folder, or "" when it must not be written there.
juce::String usablePath(const juce::String& entryName)
{
    const auto path = entryName.replaceCharacter('\\', '/');

    // The toolkit reads a path starting with "/" or "~" as an absolute one.
    if (path.isEmpty() || path.startsWithChar('/') || path.startsWithChar('~'))
        return {};

    for (const auto& part : juce::StringArray::fromTokens(path, "/", ""))
        if (part == "..")
            return {};

    return path;
}

enum class Copy
{
    written,
    leftOut, // holds more than it declared, or unreadable: left out
    failed,  // the folder's disk refused it: the archive cannot be unpacked whole
    stopped  // the stop check asked to stop
};

constexpr int chunkSize = 65536;

// Copies the entry's bytes into the file, never more than it declared; every
// byte read is taken from the budget.
Copy copyEntry(juce::InputStream& in, juce::int64 declaredSize, const juce::File& target, juce::int64& budget,
               const std::function<bool()>& shouldStop)
{
    juce::FileOutputStream out(target);

    if (!out.openedOk() || !out.setPosition(0) || !out.truncate().wasOk())
        return Copy::failed;

    juce::HeapBlock<char> buffer(chunkSize);
    auto left = declaredSize;

    while (left > 0)
    {
        if (shouldStop && shouldStop())
            return Copy::stopped;

        const auto n = in.read(buffer, (int)juce::jmin((juce::int64)chunkSize, left));

        if (n <= 0)
            break;

        budget -= n;
        left -= n;

        if (!out.write(buffer, (size_t)n))
            return Copy::failed;
    }

    // An entry longer than it declared would get past the limit's check
    // before inflating: it is left out. The toolkit's stream knows that the
    // content ended without being read further in nearly every case.
    if (left == 0 && !in.isExhausted())
    {
        char extra;

        if (in.read(&extra, 1) > 0)
        {
            budget -= 1;
            return Copy::leftOut;
        }
    }

    out.flush();
    return out.getStatus().wasOk() ? Copy::written : Copy::failed;
}

// How a left-out entry is named in the list: its name as it stands, or with
// each broken sequence replaced when it is not valid UTF-8.
juce::String nameToShow(const juce::String& name)
{
    const auto* raw = name.toRawUTF8();
    const auto length = std::strlen(raw);
    return Utf8Check::isValid(raw, length) ? name : Utf8Check::toText(raw, length);
}
} // namespace

bool SafeZipExtractor::extract(const juce::MemoryBlock& archive, const juce::File& folder,
                               juce::int64 maxTotalBytes, juce::StringArray* skipped,
                               const std::function<bool()>& shouldStop)
{
    juce::ZipFile zip(new juce::MemoryInputStream(archive, false), true);
    const auto numEntries = zip.getNumEntries();

    // An archive with no entries at all is not one we can use, nor one with
    // more than a site of ours holds.
    if (numEntries == 0 || numEntries > maxEntries || !folder.createDirectory())
        return false;

    auto budget = maxTotalBytes;

    for (int i = 0; i < numEntries; ++i)
    {
        if (shouldStop && shouldStop())
            return false;

        const auto* entry = zip.getEntry(i);

        // Nothing more fits: the rest is left out without being looked at.
        if (budget <= 0)
        {
            if (skipped != nullptr)
                skipped->add(nameToShow(entry->filename));

            continue;
        }

        // The toolkit keeps a name's bytes as they were, and its path
        // functions loop for ever or read past the end on broken UTF-8: such
        // a name is refused before anything else looks at it.
        const auto* rawName = entry->filename.toRawUTF8();
        const auto rawLength = std::strlen(rawName);

        if (!Utf8Check::isValidName(rawName, rawLength))
        {
            if (skipped != nullptr)
                skipped->add(Utf8Check::toText(rawName, rawLength));

            continue;
        }

        const auto path = usablePath(entry->filename);
        const auto target = folder.getChildFile(path);
        auto written = false;

        if (path.isNotEmpty() && !entry->isSymbolicLink && target.isAChildOf(folder))
        {
            if (path.endsWithChar('/'))
            {
                written = target.createDirectory().wasOk();
            }
            else if (entry->uncompressedSize <= budget &&
                     target.getParentDirectory().createDirectory().wasOk() && !target.isDirectory())
            {
                const std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
                const auto copy = in != nullptr
                                      ? copyEntry(*in, entry->uncompressedSize, target, budget, shouldStop)
                                      : Copy::leftOut;
                written = copy == Copy::written;

                if (!written)
                    target.deleteFile();

                if (copy == Copy::stopped)
                    return false;

                // A content cut short must not pass for the whole one.
                if (copy == Copy::failed)
                {
                    if (skipped != nullptr)
                        skipped->add(entry->filename);

                    return false;
                }
            }
        }

        if (!written && skipped != nullptr)
            skipped->add(entry->filename);
    }

    return true;
}
