// Movie playback: the movie panel, its controls, their timer and the keys.
#include "ui/MainWindow.h"

#include "engine/Core.h"

void MainWindow::sliderValueChanged(juce::Slider*) {}

void MainWindow::sliderDragStarted(juce::Slider*) {}

void MainWindow::sliderDragEnded(juce::Slider*) {}

void MainWindow::timerCallback(int) {}

bool MainWindow::keyPressed(const juce::KeyPress&, juce::Component*)
{
    return false;
}

void MainWindow::_onNextButtonClick() {}

void MainWindow::_onPreviousButtonClick() {}

void MainWindow::_updateMovieControls() {}

void MainWindow::_onOriginalSizeButtonClick() {}

void MainWindow::_loadCurrentMovieIfNeeded() {}

void MainWindow::_showMovie(const juce::String&, bool) {}

void MainWindow::_loadAndPlayCurrentMovie() {}

void MainWindow::_hideAndStopMovie() {}
