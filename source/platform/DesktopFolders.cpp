/*
 * Finds the program's folders on a Linux desktop: per-user data under the XDG data home, the
 * running executable through the kernel's link, shared read-only data beside the program or at the
 * build prefix, the runtime folder and the Desktop. An environment value counts only when it is an
 * absolute path.
 */
#include "platform/DesktopFolders.h"

#include "frame/ApplicationConstants.h"

namespace
{
juce::File absoluteFolderFromEnvironment(const char* name)
{
    // An unset, empty or relative value yields a default File, which callers treat as "not given".
    const juce::String value(juce::SystemStats::getEnvironmentVariable(name, {}));
    return juce::File::isAbsolutePath(value) ? juce::File(value) : juce::File();
}
} // namespace

namespace DesktopFolders
{
juce::File getUserDataHome()
{
    const auto fromEnvironment = absoluteFolderFromEnvironment("XDG_DATA_HOME");

    if (fromEnvironment != juce::File())
        return fromEnvironment;

    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share");
}

juce::File getApplicationDataDirectory()
{
    return getUserDataHome()
        .getChildFile(ApplicationConstants::s_companyDirectoryName)
        .getChildFile(ApplicationConstants::s_productDirectoryName);
}

juce::File getRunningProgram()
{
    // The toolkit's own answer is argv[0] taken from the working folder, which
    // is wrong for a program found through PATH; the kernel's link is not.
    const juce::File link("/proc/self/exe");
    if (link.isSymbolicLink())
    {
        const auto target = link.getLinkedTarget();
        // A target equal to the link means nothing was read from it.
        if (target != link && target.existsAsFile())
            return target;
    }

    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}

juce::File getCommonDataDirectory()
{
    // For /usr/bin/orvex-player this gives /usr/share/orvex-player.
    const auto besideProgram =
        getRunningProgram().getParentDirectory().getSiblingFile("share").getChildFile("orvex-player");
    return besideProgram.isDirectory() ? besideProgram : juce::File(ORVEX_COMMON_DATA_DIR);
}

juce::File getRuntimeDirectory()
{
    // There is no fallback: callers must handle a default File.
    return absoluteFolderFromEnvironment("XDG_RUNTIME_DIR");
}

juce::File getDesktopFolderOr(const juce::File& fallback)
{
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : fallback;
}
} // namespace DesktopFolders
