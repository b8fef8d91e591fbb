// The download list panel.
#include "ui/MainWindow.h"

#include "engine/Core.h"

bool MainWindow::appendDownload(int, const juce::String&, const juce::String&)
{
    return false;
}

juce::String MainWindow::createDownloadLabel(int, int, int) const
{
    return {};
}

void MainWindow::_updateDownloadList() {}

void MainWindow::_onRemoveDownloadButtonClicked(int) {}
