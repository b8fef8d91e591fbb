/*
 * Every box method packs its arguments into a Box and hands it to internal_ask, which records it,
 * runs the test's whileOpen hook and takes the next queued Answer; the method then turns that
 * Answer into its own return value and out-parameters. Message boxes never use a script entry, and
 * any other box finding the queue empty fails the test and gets button 0. Answers are taken
 * strictly in the order boxes are asked, so a test must queue them in that order.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

ScriptedDialogs::Answer ScriptedDialogs::internal_ask(Box box)
{
    // Recorded before the hook runs, so whileOpen sees this box as the last one in `asked`.
    asked.push_back(box);

    if (whileOpen)
        whileOpen(asked.back());

    // A message box has a single button, so it gets 1 and leaves the script untouched.
    if (box.kind == "message")
        return {1, {}, {}, {}, {}};

    if (script.empty())
    {
        ADD_FAILURE() << "A box was asked that the test has no answer for: \"" << box.title << "\" / \""
                      << box.text << "\"";
        // Button 0 counts as the last button or a closed box: false from the OK/Cancel and ask
        // methods.
        return {0, {}, {}, {}, {}};
    }

    auto next = script.front();
    script.pop_front();
    return next;
}

void ScriptedDialogs::showMessageBox(Icon icon, const juce::String& title, const juce::String& text,
                                     const juce::String& buttonText, juce::Component* associatedComponent)
{
    internal_ask({"message", icon, title, text, {buttonText}, {}, {}, associatedComponent});
}

bool ScriptedDialogs::showOkCancelBox(Icon icon, const juce::String& title, const juce::String& text,
                                      const juce::String& button1Text, const juce::String& button2Text,
                                      juce::Component* associatedComponent)
{
    // Only button 1 is OK; an answer of 2 or 0 gives false.
    return internal_ask(
               {"okCancel", icon, title, text, {button1Text, button2Text}, {}, {}, associatedComponent})
               .button == 1;
}

int ScriptedDialogs::showYesNoCancelBox(Icon icon, const juce::String& title, const juce::String& text,
                                        const juce::String& button1Text, const juce::String& button2Text,
                                        const juce::String& button3Text, juce::Component* associatedComponent)
{
    return internal_ask({"yesNoCancel",
                         icon,
                         title,
                         text,
                         {button1Text, button2Text, button3Text},
                         {},
                         {},
                         associatedComponent})
        .button;
}

bool ScriptedDialogs::askForText(const juce::String& title, const juce::String& message, juce::String& text,
                                 const juce::String& okText, const juce::String& cancelText,
                                 juce::Component* associatedComponent)
{
    const auto answer = internal_ask(
        {"text", Icon::none, title, message, {okText, cancelText}, {}, text, associatedComponent});

    // Anything but button 1 leaves `text` as the caller had it; a bare answer(1) replaces it with
    // an empty string, since its Answer carries no text.
    if (answer.button != 1)
        return false;

    text = answer.text;
    return true;
}

bool ScriptedDialogs::askForSignIn(const juce::String& title, const juce::String& message,
                                   const juce::String& usernameLabel, const juce::String& passwordLabel,
                                   juce::String& username, juce::String& password, const juce::String& okText,
                                   const juce::String& skipText, juce::Component* associatedComponent)
{
    const auto answer = internal_ask({"signIn",
                                      Icon::none,
                                      title,
                                      message,
                                      {okText, skipText},
                                      {usernameLabel, passwordLabel},
                                      {},
                                      associatedComponent});

    // The queued username and password reach the caller's strings only on button 1.
    if (answer.button != 1)
        return false;

    username = answer.text;
    password = answer.secondText;
    return true;
}

bool ScriptedDialogs::askForFolder(const juce::String& title, const juce::String& message,
                                   const juce::StringArray& choices, juce::Array<bool>& ticked,
                                   const juce::String& folderPrompt, juce::File& folder,
                                   const juce::String& okText, const juce::String& cancelText,
                                   juce::Component* associatedComponent)
{
    juce::ignoreUnused(folderPrompt);
    const auto answer = internal_ask(
        {"folder", Icon::none, title, message, {okText, cancelText}, choices, {}, associatedComponent});

    if (answer.button != 1)
        return false;

    // Missing ticks are padded with false up to the number of choices: three choices answered with
    // {true} give {true, false, false}; extra ticks stay.
    ticked = answer.ticks;
    while (ticked.size() < choices.size())
        ticked.add(false);
    folder = answer.folder;
    return true;
}

int ScriptedDialogs::showMenu(const juce::PopupMenu& menu)
{
    Box box;
    box.kind = "menu";

    // Built without recursion, the iterator walks only the menu's top level; separators are left
    // out, and disabled items appear both in buttons and in choices.
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
    {
        const auto& item = items.getItem();
        if (item.isSeparator)
            continue;
        box.buttons.add(item.text);
        if (!item.isEnabled)
            box.choices.add(item.text);
    }

    // The answer's button is returned as the chosen item's id, 0 meaning dismissed.
    return internal_ask(box).button;
}
