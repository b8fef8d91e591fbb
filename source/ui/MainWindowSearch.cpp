// The search section of the bottom bar.
#include "ui/MainWindow.h"

#include "engine/Core.h"

// Typing alone does not search, Escape does not clear, and leaving the field keeps its text.
void MainWindow::textEditorTextChanged(juce::TextEditor&) {}

void MainWindow::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (zt::TokenList::fromString(editor.getName()).getToken(0) != "searchEditor")
        return;

    // Adjacent separators give empty words, which stay: the engine decides what they mean.
    juce::StringArray words;
    const auto text = editor.getText().trim();
    if (text.isNotEmpty())
        words.addTokens(text, " \t\r\n", {});

    core->performSearch(words, true);
}

void MainWindow::textEditorEscapeKeyPressed(juce::TextEditor&) {}

void MainWindow::textEditorFocusLost(juce::TextEditor&) {}

void MainWindow::_updateSearchSection()
{
    auto* editor = _getComponent<juce::TextEditor>("bottomPanel/searchPanel/searchEditor");
    auto* clear = _getComponent("bottomPanel/searchPanel/clearSearchButton");
    auto* result = _getComponent<juce::Label>("bottomPanel/searchPanel/searchResultLabel");

    if (editor == nullptr || clear == nullptr || result == nullptr)
        return;

    const bool open = core->isSearchDatabaseOpen();
    clear->setEnabled(open);
    editor->setEnabled(open);
    editor->setTextToShowWhenEmpty(open ? juce::String() : TRANS("     Indexing..."), juce::Colours::grey);

    const auto keywords = core->getSearchKeywords();

    if (keywords.size() > 0)
    {
        editor->setText(keywords.joinIntoString(" "), false);
        result->setText(juce::String(core->getNumSearchOccurrences()) + TRANS(" found"),
                        juce::dontSendNotification);
    }
    else
    {
        editor->setText({}, false);
        result->setText({}, juce::dontSendNotification);
    }
}
