// The search section of the bottom bar.
#include "ui/MainWindow.h"

#include "engine/Core.h"

void MainWindow::textEditorTextChanged(juce::TextEditor&) {}

void MainWindow::textEditorReturnKeyPressed(juce::TextEditor&) {}

void MainWindow::textEditorEscapeKeyPressed(juce::TextEditor&) {}

void MainWindow::textEditorFocusLost(juce::TextEditor&) {}

void MainWindow::_updateSearchSection() {}
