// The start-up catalog flow with sign-in and the program upgrade, and the
// hand-over of a refreshed catalog from the refresh thread.
#include "ui/MainWindow.h"

#include "engine/Core.h"

void MainWindow::updateCatalogCallback(const Catalog* catalog, bool isOnline, bool isInMaintenance)
{
    online = isOnline;
    maintenance = isInMaintenance;

    if (catalog != nullptr)
        core->setCatalog(catalog, true);
}

bool MainWindow::_startupCatalogInitialisation()
{
    // No catalog is fetched yet: the ready step stops before the views that need one.
    return false;
}
