#pragma once

#include <juce_core/juce_core.h>

// What the program asks of the desktop: open a document or a web address
// with the user's default application, and show a file in the file manager.
// The program's own instance runs the desktop's tools (xdg-open, and the file
// manager's D-Bus interface through dbus-send) as child processes with an
// argument list, never through a shell; a test puts in an instance of its own
// with `setCurrent` that records the requests.
class DesktopActions
{
public:
    virtual ~DesktopActions();

    // False when the request could not be started.
    virtual bool openDocument(const juce::File& file);
    // Only http, https and file addresses are handed on; false for others.
    virtual bool openAddress(const juce::URL& address);
    // Shows the file selected in the file manager, or (when the desktop has
    // no file manager service) opens the folder that holds it.
    virtual bool revealFile(const juce::File& file);

    static DesktopActions& getCurrent();

    // Replaces the desktop (null restores the real one); the caller keeps ownership.
    static void setCurrent(DesktopActions* actions);

    // "file://" + the path with every character but letters, digits, "/" and
    // "-._~" escaped, so that no separator of a tool's argument syntax (such
    // as dbus-send's ",") can split it.
    static juce::String toFileUri(const juce::File& file);

private:
    // Starts the program with the arguments and keeps the process until it
    // ends, so that no finished child is left unreaped.
    bool internal_launch(const juce::StringArray& arguments);

    juce::OwnedArray<juce::ChildProcess> children;
};
