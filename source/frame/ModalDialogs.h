#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Every modal question and box the program shows goes through the current
// instance of this class. The program's own instance opens the toolkit's real
// windows, synchronously (modal loops); a test puts in an instance of its own
// with `setCurrent` that answers from a script and records what was asked.
//
// Texts arrive already translated where the program translates them. Modal
// loops keep delivering messages: a caller that works on catalog indices or
// movie ids copies them before it asks and checks them again afterwards.
class ModalDialogs
{
public:
    enum class Icon
    {
        none,
        info,
        warning,
        question
    };

    virtual ~ModalDialogs() = default;

    // A box with one button; an empty button text gives the toolkit's own.
    virtual void showMessageBox(Icon icon, const juce::String& title, const juce::String& text,
                                const juce::String& buttonText, juce::Component* associatedComponent);

    // True for the first button, false for the second or when the box is closed.
    virtual bool showOkCancelBox(Icon icon, const juce::String& title, const juce::String& text,
                                 const juce::String& button1Text, const juce::String& button2Text,
                                 juce::Component* associatedComponent);

    enum YesNoCancel
    {
        cancelChosen = 0,
        yesChosen = 1,
        noChosen = 2
    };

    // The toolkit's answer: 1 for the first button, 2 for the second, 0 for
    // the third or when the box is closed.
    virtual int showYesNoCancelBox(Icon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& button1Text, const juce::String& button2Text,
                                   const juce::String& button3Text, juce::Component* associatedComponent);

    // One line of text to enter (a marker's label). True on OK, with the text
    // in `text`; false on Cancel, leaving `text` as it was.
    virtual bool askForText(const juce::String& title, const juce::String& message, juce::String& text,
                            const juce::String& okText, const juce::String& cancelText,
                            juce::Component* associatedComponent);

    // The sign-in box: user name and password (masked). True on OK with both
    // fields in the arguments; false on Skip, leaving them as they were.
    virtual bool askForSignIn(const juce::String& title, const juce::String& message,
                              const juce::String& usernameLabel, const juce::String& passwordLabel,
                              juce::String& username, juce::String& password, const juce::String& okText,
                              const juce::String& skipText, juce::Component* associatedComponent);

    // A box with a tick box per choice (none: the folder alone) and a folder
    // field whose empty text is `folderPrompt`; `ticked` and `folder` hold
    // what the box starts with, so a box asked again keeps the user's choice.
    // True on OK with the ticks (one per choice) and the chosen folder
    // (juce::File() when none); false on Cancel.
    virtual bool askForFolder(const juce::String& title, const juce::String& message,
                              const juce::StringArray& choices, juce::Array<bool>& ticked,
                              const juce::String& folderPrompt, juce::File& folder,
                              const juce::String& okText, const juce::String& cancelText,
                              juce::Component* associatedComponent);

    // A context menu at the mouse, synchronously; the chosen item's id, 0 when dismissed.
    virtual int showMenu(const juce::PopupMenu& menu);

    static ModalDialogs& getCurrent();

    // Replaces the boxes (null restores the real ones); the caller keeps ownership.
    static void setCurrent(ModalDialogs* dialogs);

    static juce::MessageBoxIconType toToolkitIcon(Icon icon);
};
