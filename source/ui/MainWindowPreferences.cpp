// The preferences panel and its backup, restore and move tasks.
#include "ui/MainWindow.h"

#include "engine/Core.h"

void MainWindow::comboBoxChanged(juce::ComboBox*) {}

void MainWindow::filenameComponentChanged(juce::FilenameComponent*) {}

void MainWindow::_onBackupButtonClicked() {}

void MainWindow::_onRestoreButtonClicked() {}

void MainWindow::_updatePreferences() {}
