#pragma once

#include "frame/ModalDialogs.h"

#include <deque>
#include <functional>
#include <vector>

// Answers every modal box of the program from a script, without showing it,
// and records what was asked. While it lives it is the program's
// ModalDialogs (the start-up boxes included).
//
//     ScriptedDialogs dialogs;
//     dialogs.answer(1);                       // the next box: its first button
//     dialogs.answerText("Intro");             // a text box: OK with this text
//     dialogs.answerSignIn("anna@example.com", "stelle");
//     dialogs.answerFolder(folder, {true, false});
//     ... the program asks ...
//     EXPECT_EQ(dialogs.asked[0].title, "New marker");
//
// A box that finds no answer left fails the running test and is answered
// with its last button (Cancel, No, Skip); a message box needs no answer.
class ScriptedDialogs : public ModalDialogs
{
public:
    // What one box showed.
    struct Box
    {
        juce::String kind; // "message", "okCancel", "yesNoCancel", "text", "signIn", "folder"
        Icon icon = Icon::none;
        juce::String title;
        juce::String text;
        juce::StringArray buttons; // a menu: its items' texts, in order
        juce::StringArray choices; // the tick boxes of a folder box; a menu's items that cannot be chosen
        juce::String initialText;  // what a text box started with
        juce::Component* associated = nullptr;
    };

    ScriptedDialogs() { ModalDialogs::setCurrent(this); }
    ~ScriptedDialogs() override { ModalDialogs::setCurrent(nullptr); }

    // The next box answers with its button (1 first, 2 second, 0 the last one / closed);
    // a menu with the id of the item chosen (0: dismissed).
    void answer(int button) { script.push_back({button, {}, {}, {}, {}}); }
    void answerText(const juce::String& text) { script.push_back({1, text, {}, {}, {}}); }
    void answerSignIn(const juce::String& username, const juce::String& password)
    {
        script.push_back({1, username, password, {}, {}});
    }
    void answerFolder(const juce::File& folder, const juce::Array<bool>& ticks = {})
    {
        script.push_back({1, {}, {}, folder, ticks});
    }

    // Runs while a box is "open", before it answers: a test may send messages
    // or change the engine here, as the message loop would during a real box.
    std::function<void(const Box&)> whileOpen;

    bool hasUnusedAnswers() const { return !script.empty(); }

    std::vector<Box> asked;

    void showMessageBox(Icon icon, const juce::String& title, const juce::String& text,
                        const juce::String& buttonText, juce::Component* associatedComponent) override;
    bool showOkCancelBox(Icon icon, const juce::String& title, const juce::String& text,
                         const juce::String& button1Text, const juce::String& button2Text,
                         juce::Component* associatedComponent) override;
    int showYesNoCancelBox(Icon icon, const juce::String& title, const juce::String& text,
                           const juce::String& button1Text, const juce::String& button2Text,
                           const juce::String& button3Text, juce::Component* associatedComponent) override;
    bool askForText(const juce::String& title, const juce::String& message, juce::String& text,
                    const juce::String& okText, const juce::String& cancelText,
                    juce::Component* associatedComponent) override;
    bool askForSignIn(const juce::String& title, const juce::String& message,
                      const juce::String& usernameLabel, const juce::String& passwordLabel,
                      juce::String& username, juce::String& password, const juce::String& okText,
                      const juce::String& skipText, juce::Component* associatedComponent) override;
    bool askForFolder(const juce::String& title, const juce::String& message,
                      const juce::StringArray& choices, juce::Array<bool>& ticked,
                      const juce::String& folderPrompt, juce::File& folder, const juce::String& okText,
                      const juce::String& cancelText, juce::Component* associatedComponent) override;
    int showMenu(const juce::PopupMenu& menu) override;

private:
    struct Answer
    {
        int button;
        juce::String text;
        juce::String secondText;
        juce::File folder;
        juce::Array<bool> ticks;
    };

    // Records the box and takes the next answer (button 0 when the script is empty).
    Answer internal_ask(Box box);

    std::deque<Answer> script;
};
