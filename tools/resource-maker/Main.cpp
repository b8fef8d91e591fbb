// Makes the program's resource archive at build time: our own SVG drawings
// and icons of the installed Tango icon theme, copied or rendered into PNG,
// and the glyphs of an installed font, written into one ZIP archive. Also
// writes a Makefile-style list of every file it read, so that the build
// remakes the archive when one of them changes.
//
// resource-maker --output=<zip> --depfile=<file> --resources=<our folder>
//                --icons=<icon theme's scalable folder> --fonts=<font folder>
#include "ArchiveContents.h"
#include "Pictures.h"
#include "Typefaces.h"

#include <iostream>

namespace
{
struct Folders
{
    juce::File resources, icons, fonts;
};

juce::File sourceFile(const ArchiveContents::Entry& entry, const Folders& folders)
{
    using ArchiveContents::Source;
    switch (entry.source)
    {
    case Source::iconTheme:
        return folders.icons.getChildFile(entry.sourcePath);
    case Source::ownDrawing:
        return folders.resources.getChildFile(entry.sourcePath);
    case Source::fontFile:
        return folders.fonts.getChildFile(entry.sourcePath);
    }
    return {};
}

juce::Result makeEntry(const ArchiveContents::Entry& entry, const juce::File& source, juce::MemoryBlock& data)
{
    using ArchiveContents::Output;

    if (!source.existsAsFile())
        return juce::Result::fail("missing " + source.getFullPathName());

    if (entry.output == Output::typeface)
        return Typefaces::serialise(source, data);

    auto svgText = source.loadFileAsString();

    if (auto result = Pictures::recolour(svgText, entry.recolouring); result.failed())
        return result;

    if (entry.output == Output::png)
        return Pictures::renderPng(svgText, entry.width, entry.height, entry.tone, data);

    if (auto result = Pictures::checkSvg(svgText); result.failed())
        return result;

    data.replaceAll(svgText.toRawUTF8(), svgText.getNumBytesAsUTF8());
    return juce::Result::ok();
}

// Make's escaping of a file name in a dependency list.
juce::String forDepfile(const juce::File& file)
{
    return file.getFullPathName().replace("$", "$$").replace(" ", "\\ ").replace("#", "\\#");
}

juce::Result writeDepfile(const juce::File& depfile, const juce::File& target,
                          const juce::Array<juce::File>& inputs)
{
    juce::String text = forDepfile(target) + ":";
    for (const auto& input : inputs)
        text << " \\\n  " << forDepfile(input);
    text << "\n";

    return depfile.replaceWithText(text, false, false, "\n")
               ? juce::Result::ok()
               : juce::Result::fail("cannot write " + depfile.getFullPathName());
}

juce::Result makeArchive(const juce::File& target, const juce::File& depfile, const Folders& folders)
{
    // A fixed date, so that the same sources give the same archive.
    const juce::Time entryTime(2020, 0, 1, 0, 0, 0, 0, false);

    juce::ZipFile::Builder builder;
    juce::Array<juce::File> inputs;

    for (const auto& entry : ArchiveContents::getEntries())
    {
        const auto source = sourceFile(entry, folders);
        inputs.addIfNotAlreadyThere(source);

        juce::MemoryBlock data;
        if (const auto result = makeEntry(entry, source, data); result.failed())
            return juce::Result::fail(entry.name + ": " + result.getErrorMessage());

        // PNG and serialised typefaces are compressed already.
        const int compression = entry.output == ArchiveContents::Output::svg ? 9 : 0;
        builder.addEntry(new juce::MemoryInputStream(data, true), compression, entry.name, entryTime);
    }

    if (!target.getParentDirectory().createDirectory())
        return juce::Result::fail("cannot create " + target.getParentDirectory().getFullPathName());

    juce::TemporaryFile temporary(target);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (out.failedToOpen() || !builder.writeToStream(out, nullptr))
            return juce::Result::fail("cannot write " + temporary.getFile().getFullPathName());
    }

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot replace " + target.getFullPathName());

    return writeDepfile(depfile, target, inputs);
}

juce::File absoluteFile(const juce::ArgumentList& arguments, const char* option)
{
    const auto value = arguments.getValueForOption(option);
    return juce::File::isAbsolutePath(value) ? juce::File(value)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile(value);
}
} // namespace

int main(int argc, char* argv[])
{
    const juce::ArgumentList arguments(argc, argv);

    for (const auto* option : {"--output", "--depfile", "--resources", "--icons", "--fonts"})
    {
        if (arguments.getValueForOption(option).isEmpty())
        {
            std::cerr << "resource-maker: " << option << " is missing\n";
            return 2;
        }
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    const Folders folders{absoluteFile(arguments, "--resources"), absoluteFile(arguments, "--icons"),
                          absoluteFile(arguments, "--fonts")};
    const auto result =
        makeArchive(absoluteFile(arguments, "--output"), absoluteFile(arguments, "--depfile"), folders);

    if (result.failed())
    {
        std::cerr << "resource-maker: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
