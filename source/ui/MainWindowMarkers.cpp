// The markers and the search hits along the position bar.
#include "ui/MainWindow.h"

#include "engine/Core.h"

void MainWindow::markerClicked(MarkerComponent*) {}

void MainWindow::markerDeleteTriggered(MarkerComponent*) {}

void MainWindow::markerRenameTriggered(MarkerComponent*) {}

void MainWindow::_onAddMarkerButtonClick() {}

void MainWindow::_onRenameMarkerEvent(int) {}

void MainWindow::_updateMarkersAndSearchOccurrences() {}
