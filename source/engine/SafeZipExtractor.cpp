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
    leftOut, // beyond what is left of the size limit, or unreadable: left out
    failed   // the folder's disk refused it: the archive cannot be unpacked whole
};

// Copies the entry's bytes into the file while the budget lasts.
Copy copyEntry(juce::InputStream& in, const juce::File& target, juce::int64& budget)
{
    juce::FileOutputStream out(target);

    if (!out.openedOk() || !out.setPosition(0) || !out.truncate().wasOk())
        return Copy::failed;

    juce::HeapBlock<char> buffer(65536);

    for (;;)
    {
        const auto n = in.read(buffer, 65536);

        if (n <= 0)
            break;

        if (n > budget)
            return Copy::leftOut;

        budget -= n;

        if (!out.write(buffer, (size_t)n))
            return Copy::failed;
    }

    out.flush();
    return out.getStatus().wasOk() ? Copy::written : Copy::failed;
}
} // namespace

bool SafeZipExtractor::extract(const juce::MemoryBlock& archive, const juce::File& folder,
                               juce::int64 maxTotalBytes, juce::StringArray* skipped)
{
    juce::ZipFile zip(new juce::MemoryInputStream(archive, false), true);

    // An archive with no entries at all is not one we can use.
    if (zip.getNumEntries() == 0 || !folder.createDirectory())
        return false;

    auto budget = maxTotalBytes;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);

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
            else if (target.getParentDirectory().createDirectory().wasOk() && !target.isDirectory())
            {
                const std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
                const auto copy = in != nullptr ? copyEntry(*in, target, budget) : Copy::leftOut;
                written = copy == Copy::written;

                if (!written)
                    target.deleteFile();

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
