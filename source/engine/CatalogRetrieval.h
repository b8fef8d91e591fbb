#pragma once

#include "engine/Catalog.h"

#include <functional>

// What a catalog request came to. The start-up flow and the refresh thread
// act on it.
enum CatalogRetrievalResult
{
    catalogRetrieved = 0,
    serverError = 1,
    noResponse = 2,
    credentialsMissing = 3,
    wrongCredentials = 4,
    localCopyMissing = 5,
    localCopyUnreadable = 6,
    invalidCatalog = 7,
    unsupportedLanguage = 8,
    serverDatabaseError = 9,
    catalogUnchanged = 10,
    serverMaintenance = 11
};

// Obtains a catalog from the server or from the local copy that the last
// successful online request for the same user and language left behind.
namespace CatalogRetrieval
{
// How long a request may wait for the connection, and for the next bytes of
// an answer that has stalled (15 s unless changed; tests shorten it).
int getConnectionTimeoutMs();
void setConnectionTimeoutMs(int milliseconds);

// Answers and local copies larger than this are refused unread: far above
// any real catalog, and a bound on what a hostile server can make us hold.
constexpr size_t maxCatalogBytes = 64 * 1024 * 1024;

// The longest wait between two catalog requests that the server's refresh
// time may ask for, in seconds: a larger value would overflow the wait.
constexpr int maxRefreshTime = 24 * 60 * 60;

// The server's refresh time from its attribute text: the leading decimal
// integer, as the toolkit reads it, held to 0 to maxRefreshTime. Read here:
// the toolkit's reader wraps values beyond an int and overflows on the
// smallest one.
int readRefreshTime(const juce::String& text);

// The local copy: "cat" + legal(user id) + "it"/"en"/"" + ".xml" in the
// application data directory. The user id is ignored for the anonymous copy.
juce::File _getCatalogFile(bool anonymous, const juce::String& userId, int language);

// Online (`online` true) or from the local copy. `catalog` receives a new
// catalog with `catalogRetrieved` only; `refreshTime` receives the server's
// refresh interval (0 to maxRefreshTime) with `catalogUnchanged` only. With `shouldStop` the
// request also ends (as no response) soon after it returns true, and waits
// no longer than HttpGet's time-out for the connection or a stalled answer.
int _retrieveCatalog(bool online, int language, const juce::String& userId, const juce::String& username,
                     const juce::String& passwordHash, bool nocache, int* refreshTime,
                     std::unique_ptr<const Catalog>& catalog, const std::function<bool()>& shouldStop = {});
} // namespace CatalogRetrieval
