#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// What the program asks of the desktop: open a document or a web address
// with the user's default application, and show a file in the file manager.
// The program's own instance runs the desktop's tools (xdg-open, and the file
// manager's D-Bus interface through dbus-send) as child processes with an
// argument list, never through a shell, and waits for every one of them to
// end, so that none is left behind as a zombie; a test puts in an instance of
// its own with `setCurrent` that records the requests.
class DesktopActions
{
public:
    DesktopActions();
    virtual ~DesktopActions();

    // Why a document could not be opened.
    enum class Failure
    {
        missing,  // there is no such file
        noProgram // no program on the desktop could open it (or there is no opener)
    };
    using FailureCallback = std::function<void(Failure)>;

    // Opens the document with the user's default application. When it cannot
    // be opened, `onFailure` (when given) is called on the message thread:
    // for a missing file or an opener that cannot be started soon after the
    // call, else when the opener ends with an error. False when nothing was
    // started.
    virtual bool openDocument(const juce::File& file, FailureCallback onFailure);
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
    class OpenerWatch;

    // Starts the program with the arguments and hands it to the watch; false
    // (after reporting the failure) when it could not be started.
    bool internal_launch(const juce::StringArray& arguments, FailureCallback onFailure);

    std::unique_ptr<OpenerWatch> openerWatch;
};
