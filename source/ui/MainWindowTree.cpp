// The catalog tree with its tabs.
#include "ui/MainWindow.h"

#include "engine/Core.h"

void MainWindow::_updateTreeView() {}

void MainWindow::collapseAllItems() {}

void MainWindow::setTreeViewMode(TreeViewMode) {}
