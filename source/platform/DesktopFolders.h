#pragma once

#include <juce_core/juce_core.h>

// The desktop's folders, as the XDG base-directory rules define them.
namespace DesktopFolders
{
// $XDG_DATA_HOME, else ~/.local/share.
juce::File getUserDataHome();

// The program's own per-user folder: the user data home, "Quillora", "Orvex-Player".
juce::File getApplicationDataDirectory();

// The running program's own file, whatever name or link started it.
juce::File getRunningProgram();

// The installed program's read-only data folder (manuals), made by the
// installation, never at start-up: "share/orvex-player" beside the folder of
// the running program (<prefix>/bin/.. when installed; the build folder holds
// the same layout), else the folder of the prefix the program was built for.
juce::File getCommonDataDirectory();

// $XDG_RUNTIME_DIR when it is set and absolute; otherwise a non-existent file.
juce::File getRuntimeDirectory();

// The user's Desktop folder (XDG_DESKTOP_DIR of ~/.config/user-dirs.dirs,
// else ~/Desktop) when it exists as a folder, else `fallback`. A Desktop that
// is not there is never created: not every desktop has one.
juce::File getDesktopFolderOr(const juce::File& fallback);
} // namespace DesktopFolders
