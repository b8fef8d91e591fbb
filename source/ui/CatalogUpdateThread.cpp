#include "ui/CatalogUpdateThread.h"

#include "engine/CatalogRetrieval.h"
#include "engine/Core.h"
#include "frame/PreferencesManager.h"
#include "ui/MainWindow.h"

namespace
{
constexpr int minimumInterval = 10; // seconds
std::atomic<int> secondLengthMs{1000};
} // namespace

CatalogUpdateThread::CatalogUpdateThread(MainWindow* owner_, Core* core_)
    : juce::Thread("catalog-update"), owner(owner_), core(core_)
{
}

CatalogUpdateThread::~CatalogUpdateThread() = default;

void CatalogUpdateThread::setSecondLengthMs(int milliseconds)
{
    secondLengthMs = milliseconds;
}

void CatalogUpdateThread::run()
{
    interval = 0;

    while (!threadShouldExit())
    {
        interval = juce::jmax(interval.load(), minimumInterval);
        wait(interval.load() * secondLengthMs.load());

        if (threadShouldExit())
            return;

        internal_pass();
        ++passes;
    }
}

void CatalogUpdateThread::internal_pass()
{
    // Copies of what the request needs; the engine's getters take its lock themselves.
    const int language = PreferencesManager::getInstance()->getLanguage();
    const bool wasOnline = owner->isOnline();
    const bool signedIn = core->hasIdentity();
    const auto userId = signedIn ? core->getUserId() : juce::String();
    const auto username = signedIn ? core->getUsername() : juce::String();
    const auto digest = signedIn ? owner->getPasswordHash() : juce::String();

    juce::Logger::writeToLog(signedIn ? "retrieving online user catalog" : "retrieving online anon catalog");

    std::unique_ptr<const Catalog> catalog;
    int refreshTime = 0;
    const int result =
        CatalogRetrieval::_retrieveCatalog(true, language, {}, username, digest, !wasOnline, &refreshTime,
                                           catalog, [this] { return threadShouldExit(); });

    if (threadShouldExit())
        return;

    if (result == catalogRetrieved && catalog != nullptr && catalog->getUserId() != userId)
        catalog.reset(); // another account's catalog

    // Never waits for the lock: a reader (a backup) or a writer keeps it, and
    // the pass is tried again later.
    auto& lock = core->getLock();
    if (!lock.tryEnterWrite())
    {
        interval = minimumInterval;
        return;
    }

    // The installed catalog may have changed during the request (a language
    // change ran the start-up flow again): an answer for another user or
    // language is dropped.
    const bool stillCurrent = core->hasIdentity() == signedIn && core->getUserId() == userId &&
                              PreferencesManager::getInstance()->getLanguage() == language;

    if (stillCurrent)
    {
        if (result == noResponse)
            owner->updateCatalogCallback(nullptr, false, false);
        else if (result == serverMaintenance)
            owner->updateCatalogCallback(nullptr, false, true);
        else if (result == catalogRetrieved && catalog != nullptr)
            owner->updateCatalogCallback(catalog.release(), true, false);
        else if (result == catalogUnchanged)
            interval = refreshTime;
    }

    lock.exitWrite();
}
