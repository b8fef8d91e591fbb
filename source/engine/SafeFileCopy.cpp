#include "engine/SafeFileCopy.h"

bool SafeFileCopy::copy(const juce::File& source, const juce::File& target)
{
    if (!source.existsAsFile() || target == juce::File() || target.isDirectory())
        return false;

    if (source == target)
        return true;

    juce::FileInputStream in(source);

    if (!in.openedOk())
        return false;

    // Hidden, so that nobody listing the folder's files takes it for a copy.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    const auto expected = in.getTotalLength();

    {
        juce::FileOutputStream out(temporary.getFile());

        if (!out.openedOk())
            return false;

        const auto copied = out.writeFromInputStream(in, -1);
        out.flush();

        if (copied != expected || !in.getStatus().wasOk() || !out.getStatus().wasOk())
            return false;
    }

    // A short write (disk full) sets no error on the stream; the size tells.
    if (temporary.getFile().getSize() != expected)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
