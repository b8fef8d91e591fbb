// Navigation between the views: the home page and course pages in the
// browser, the course extras, the download list, the preferences, the
// message panel and the manual.
#include "ui/MainWindow.h"

#include "engine/Core.h"

void MainWindow::switchToHome(bool) {}

void MainWindow::switchToDownloads() {}

void MainWindow::switchToPreferences() {}

void MainWindow::switchToCourse(int) {}

void MainWindow::switchToLesson(int, int) {}

void MainWindow::switchToChapter(int, int, int, bool) {}

void MainWindow::openManual() {}

void MainWindow::_showAndPointBrowser(const juce::URL&, bool) {}

void MainWindow::_showDownloads() {}

void MainWindow::_showPreferences() {}

void MainWindow::_showExtra(const juce::String&, Extra) {}

void MainWindow::_showImage(const juce::Image&, bool) {}

void MainWindow::_updateExtrasControls() {}

void MainWindow::_showMessagePanel(const juce::String&, float, int, int) {}
