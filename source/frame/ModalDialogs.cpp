#include "frame/ModalDialogs.h"

namespace
{
ModalDialogs* replacement = nullptr;

// Runs the window modally and reports whether the first button (result 1) was chosen.
bool runOkCancel(juce::AlertWindow& window, const juce::String& okText, const juce::String& cancelText)
{
    window.addButton(okText, 1, juce::KeyPress(juce::KeyPress::returnKey));
    window.addButton(cancelText, 0, juce::KeyPress(juce::KeyPress::escapeKey));
    return window.runModalLoop() != 0;
}
} // namespace

int ModalDialogs::showMenu(const juce::PopupMenu& menu)
{
    auto shown = menu; // show() is not const
    return shown.show();
}

ModalDialogs& ModalDialogs::getCurrent()
{
    static ModalDialogs boxes;
    return replacement != nullptr ? *replacement : boxes;
}

void ModalDialogs::setCurrent(ModalDialogs* dialogs)
{
    replacement = dialogs;
}

juce::MessageBoxIconType ModalDialogs::toToolkitIcon(Icon icon)
{
    switch (icon)
    {
    case Icon::info:
        return juce::MessageBoxIconType::InfoIcon;
    case Icon::warning:
        return juce::MessageBoxIconType::WarningIcon;
    case Icon::question:
        return juce::MessageBoxIconType::QuestionIcon;
    case Icon::none:
        break;
    }

    return juce::MessageBoxIconType::NoIcon;
}

void ModalDialogs::showMessageBox(Icon icon, const juce::String& title, const juce::String& text,
                                  const juce::String& buttonText, juce::Component* associatedComponent)
{
    juce::AlertWindow::showMessageBox(toToolkitIcon(icon), title, text, buttonText, associatedComponent);
}

bool ModalDialogs::showOkCancelBox(Icon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& button1Text, const juce::String& button2Text,
                                   juce::Component* associatedComponent)
{
    return juce::AlertWindow::showOkCancelBox(toToolkitIcon(icon), title, text, button1Text, button2Text,
                                              associatedComponent, nullptr);
}

int ModalDialogs::showYesNoCancelBox(Icon icon, const juce::String& title, const juce::String& text,
                                     const juce::String& button1Text, const juce::String& button2Text,
                                     const juce::String& button3Text, juce::Component* associatedComponent)
{
    return juce::AlertWindow::showYesNoCancelBox(toToolkitIcon(icon), title, text, button1Text, button2Text,
                                                 button3Text, associatedComponent, nullptr);
}

bool ModalDialogs::askForText(const juce::String& title, const juce::String& message, juce::String& text,
                              const juce::String& okText, const juce::String& cancelText,
                              juce::Component* associatedComponent)
{
    juce::AlertWindow window(title, message, juce::MessageBoxIconType::NoIcon, associatedComponent);
    window.addTextEditor("label", text, {}, false);
    // As in the sign-in box: the field, not the first button, takes the
    // keyboard when the box opens, so a label can be typed and confirmed
    // with Return at once.
    window.getTextEditor("label")->setExplicitFocusOrder(1);

    if (!runOkCancel(window, okText, cancelText))
        return false;

    text = window.getTextEditorContents("label");
    return true;
}

bool ModalDialogs::askForSignIn(const juce::String& title, const juce::String& message,
                                const juce::String& usernameLabel, const juce::String& passwordLabel,
                                juce::String& username, juce::String& password, const juce::String& okText,
                                const juce::String& skipText, juce::Component* associatedComponent)
{
    juce::AlertWindow window(title, message, juce::MessageBoxIconType::NoIcon, associatedComponent);
    window.addTextEditor("username", {}, usernameLabel, false);
    window.addTextEditor("password", {}, passwordLabel, true);

    // The toolkit puts the box's buttons first in the focus order, so the
    // box would open with OK focused and typing would go nowhere. Giving the
    // fields the buttons' order sorts all four top to bottom: the e-mail
    // field takes the focus when the box opens, Tab leads to the password,
    // then to the buttons, and Return signs in from either field.
    for (auto* name : {"username", "password"})
        window.getTextEditor(name)->setExplicitFocusOrder(1);

    if (!runOkCancel(window, okText, skipText))
        return false;

    username = window.getTextEditorContents("username");
    password = window.getTextEditorContents("password");
    return true;
}

bool ModalDialogs::askForFolder(const juce::String& title, const juce::String& message,
                                const juce::StringArray& choices, juce::Array<bool>& ticked,
                                const juce::String& folderPrompt, juce::File& folder,
                                const juce::String& okText, const juce::String& cancelText,
                                juce::Component* associatedComponent)
{
    juce::AlertWindow window(title, message, juce::MessageBoxIconType::NoIcon, associatedComponent);

    juce::OwnedArray<juce::ToggleButton> toggles;
    for (int i = 0; i < choices.size(); ++i)
    {
        auto* toggle = toggles.add(new juce::ToggleButton(choices[i]));
        toggle->setSize(400, 20);
        toggle->setToggleState(i < ticked.size() && ticked[i], juce::dontSendNotification);
        window.addCustomComponent(toggle);
    }

    juce::FilenameComponent chooser({}, {}, false, true, true, {}, {}, folderPrompt);
    chooser.setSize(400, 25);
    if (folder != juce::File())
        chooser.setCurrentFile(folder, false, juce::dontSendNotification);
    window.addCustomComponent(&chooser);

    const bool ok = runOkCancel(window, okText, cancelText);

    // The window must not outlive the components it shows, nor delete them.
    while (window.getNumCustomComponents() > 0)
        window.removeCustomComponent(0);

    if (!ok)
        return false;

    ticked.clearQuick();
    for (auto* toggle : toggles)
        ticked.add(toggle->getToggleState());

    folder = chooser.getCurrentFile();
    return true;
}
