#include "ui/CatalogUpdateThread.h"

#include "engine/Core.h"
#include "ui/MainWindow.h"

CatalogUpdateThread::CatalogUpdateThread(MainWindow* owner_, Core* core_)
    : juce::Thread("catalog-update"), owner(owner_), core(core_)
{
}

CatalogUpdateThread::~CatalogUpdateThread() = default;

void CatalogUpdateThread::run()
{
    // The refresh loop is not built yet: the thread ends at once.
    juce::ignoreUnused(owner, core);
}
