#include "frame/StartupPrompts.h"

namespace
{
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
    return juce::AlertWindow::showOkCancelBox(
        juce::AlertWindow::WarningIcon, "Error",
        "The following path must be a folder, but it appears to be a file instead:\n" +
            directory.getFullPathName() +
            "\nDo you want to delete the file and create a folder in its place?",
        "Delete file and create folder", "Cancel", nullptr, nullptr);
}

void StartupPrompts::announceTestSite(const juce::String& baseAddress, const juce::File& overrideFile)
{
    juce::AlertWindow::showMessageBox(
        juce::AlertWindow::InfoIcon, "Test site",
        baseAddress + " will be used as base address for the tests. To change this, edit the file " +
            overrideFile.getFullPathName() + " or delete it to use the default address",
        "OK");
}

void StartupPrompts::reportInvalidTestSite(const juce::String& content, const juce::File& overrideFile,
                                           const juce::String& defaultAddress)
{
    juce::AlertWindow::showMessageBox(juce::AlertWindow::WarningIcon, "Test site",
                                      "The file " + overrideFile.getFullPathName() +
                                          " does not hold a web address (http or https with a host):\n\"" +
                                          content + "\"\nThe default address " + defaultAddress +
                                          " will be used.",
                                      "OK");
}

void StartupPrompts::reportUnusableDataDirectory(const juce::File& directory)
{
    juce::AlertWindow::showMessageBox(
        juce::AlertWindow::WarningIcon, juce::translate("Error"),
        juce::translate("The program cannot keep its data in this folder and will quit:") + "\n" +
            directory.getFullPathName(),
        juce::translate("OK"));
}
