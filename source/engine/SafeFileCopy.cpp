#include "engine/SafeFileCopy.h"

#include "engine/LeftoverFiles.h"

bool SafeFileCopy::copy(const juce::File& source, const juce::File& target)
{
    if (!source.existsAsFile())
        return false;

    if (source == target)
        return true;

    juce::FileInputStream in(source);
    return in.openedOk() && copy(in, target);
}

bool SafeFileCopy::copy(juce::InputStream& in, const juce::File& target)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    const auto expected = in.getNumBytesRemaining();

    if (expected < 0)
        return false;

    // Hidden, so that nobody listing the folder's files takes it for a copy;
    // registered, so that no clean-up of leftovers takes it for one.
    const LeftoverFiles::InUse inUse(LeftoverFiles::makeTemporaryFor(target));
    const juce::TemporaryFile temporary(target, inUse.getFile());

    {
        juce::FileOutputStream out(temporary.getFile());

        if (!out.openedOk())
            return false;

        const auto copied = out.writeFromInputStream(in, -1);
        out.flush();

        if (copied != expected || !out.getStatus().wasOk())
            return false;
    }

    // A short write (disk full) sets no error on the stream; the size tells.
    if (temporary.getFile().getSize() != expected)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
