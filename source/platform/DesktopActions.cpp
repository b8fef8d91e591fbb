#include "platform/DesktopActions.h"

namespace
{
DesktopActions* replacement = nullptr;

// How long the file manager service may take to answer before the folder is opened instead.
constexpr int fileManagerTimeoutMs = 5000;
} // namespace

DesktopActions::~DesktopActions() = default;

DesktopActions& DesktopActions::getCurrent()
{
    static DesktopActions desktop;
    return replacement != nullptr ? *replacement : desktop;
}

void DesktopActions::setCurrent(DesktopActions* actions)
{
    replacement = actions;
}

juce::String DesktopActions::toFileUri(const juce::File& file)
{
    juce::String uri("file://");
    const auto path = file.getFullPathName();
    const char* hex = "0123456789ABCDEF";

    for (auto* bytes = path.toRawUTF8(); *bytes != 0; ++bytes)
    {
        const auto c = (unsigned char)*bytes;

        if (juce::CharacterFunctions::isLetterOrDigit((char)c) && c < 128)
            uri << (char)c;
        else if (c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            uri << (char)c;
        else
            uri << '%' << hex[c >> 4] << hex[c & 15];
    }

    return uri;
}

bool DesktopActions::internal_launch(const juce::StringArray& arguments)
{
    // Reap the children that have ended (isRunning waits for them without blocking).
    for (int i = children.size(); --i >= 0;)
        if (!children.getUnchecked(i)->isRunning())
            children.remove(i);

    auto child = std::make_unique<juce::ChildProcess>();

    if (!child->start(arguments, 0))
        return false;

    children.add(child.release());
    return true;
}

bool DesktopActions::openDocument(const juce::File& file)
{
    return internal_launch({"xdg-open", file.getFullPathName()});
}

bool DesktopActions::openAddress(const juce::URL& address)
{
    const auto scheme = address.getScheme().toLowerCase();

    if (scheme != "http" && scheme != "https" && scheme != "file")
        return false;

    return internal_launch({"xdg-open", address.toString(true)});
}

bool DesktopActions::revealFile(const juce::File& file)
{
    juce::ChildProcess fileManager;
    const juce::StringArray arguments{"dbus-send",
                                      "--session",
                                      "--print-reply",
                                      "--dest=org.freedesktop.FileManager1",
                                      "--type=method_call",
                                      "/org/freedesktop/FileManager1",
                                      "org.freedesktop.FileManager1.ShowItems",
                                      "array:string:" + toFileUri(file),
                                      "string:"};

    if (fileManager.start(arguments, 0))
    {
        if (!fileManager.waitForProcessToFinish(fileManagerTimeoutMs))
            fileManager.kill();
        else if (fileManager.getExitCode() == 0)
            return true;
    }

    return openDocument(file.getParentDirectory());
}
