/*
 * Start-up code reaches its dialogs through getCurrent, which returns the object last given to
 * setCurrent or, when none is set, a process-wide default. Each prompt builds its text from the
 * paths and addresses it is given and shows it through ModalDialogs' current instance.
 */
#include "frame/StartupPrompts.h"

#include "frame/ModalDialogs.h"

namespace
{
// Not owned; setCurrent(nullptr) brings the default back.
StartupPrompts* replacement = nullptr;
}

StartupPrompts& StartupPrompts::getCurrent()
{
    static StartupPrompts boxes;
    return replacement != nullptr ? *replacement : boxes;
}

void StartupPrompts::setCurrent(StartupPrompts* prompts)
{
    replacement = prompts;
}

bool StartupPrompts::askReplaceFileWithFolder(const juce::File& directory)
{
    // True when the user picks the delete button; the caller then deletes the file and makes the
    // folder.
    return ModalDialogs::getCurrent().showOkCancelBox(
        ModalDialogs::Icon::warning, "Error",
        "The following path must be a folder, but it appears to be a file instead:\n" +
            directory.getFullPathName() +
            "\nDo you want to delete the file and create a folder in its place?",
        "Delete file and create folder", "Cancel", nullptr);
}

void StartupPrompts::announceTestSite(const juce::String& baseAddress, const juce::File& overrideFile)
{
    // The address shown is the file's trimmed text, before the scheme is lower-cased and a final
    // "/" added.
    ModalDialogs::getCurrent().showMessageBox(
        ModalDialogs::Icon::info, "Test site",
        baseAddress + " will be used as base address for the tests. To change this, edit the file " +
            overrideFile.getFullPathName() + " or delete it to use the default address",
        "OK", nullptr);
}

void StartupPrompts::reportInvalidTestSite(const juce::String& content, const juce::File& overrideFile,
                                           const juce::String& defaultAddress)
{
    // The content sits in quotes so that empty text still shows.
    ModalDialogs::getCurrent().showMessageBox(
        ModalDialogs::Icon::warning, "Test site",
        "The file " + overrideFile.getFullPathName() +
            " does not hold a web address (http or https with a host):\n\"" + content +
            "\"\nThe default address " + defaultAddress + " will be used.",
        "OK", nullptr);
}

void StartupPrompts::reportUnusableDataDirectory(const juce::File& directory)
{
    // Only this message passes its text through translate.
    ModalDialogs::getCurrent().showMessageBox(
        ModalDialogs::Icon::warning, juce::translate("Error"),
        juce::translate("The program cannot keep its data in this folder and will quit:") + "\n" +
            directory.getFullPathName(),
        juce::translate("OK"), nullptr);
}
