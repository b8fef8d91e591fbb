/*
 * The constructor saves the HTTP time-out and download restart pause before shortening them; the
 * destructor ends the listener, then the engine, then restores both values and removes the
 * sandbox. Helpers fetch the test account's catalog from the server, read the server's recorded
 * requests and movie data, and locate downloaded movie files.
 */
#include "support/ServerCoreFixture.h"

#include "engine/CatalogRetrieval.h"
#include "engine/DownloadThread.h"
#include "engine/HttpGet.h"
#include "support/MessageLoop.h"

#include <juce_cryptography/juce_cryptography.h>

// getNonexistentChildFile picks a name not yet in use, so each fixture gets its own folder.
ServerCoreFixture::ServerCoreFixture()
    : sandbox(TestEnvironment::getHome().getNonexistentChildFile("sandbox", "", false)),
      users(sandbox.getChildFile("users")), previousTimeoutMs(HttpGet::getTimeoutMs()),
      previousPauseMs(DownloadThread::getRestartPauseMs())
{
    users.createDirectory();
    HttpGet::setTimeoutMs(5000);
    DownloadThread::setRestartPauseMs(50);
}

ServerCoreFixture::~ServerCoreFixture()
{
    // The listener goes before the engine it was built on, and both before the sandbox is deleted.
    if (listener != nullptr)
        listener->take();

    listener.reset();
    engine.reset();
    HttpGet::setTimeoutMs(previousTimeoutMs);
    DownloadThread::setRestartPauseMs(previousPauseMs);
    sandbox.deleteRecursively();
}

std::unique_ptr<const Catalog> ServerCoreFixture::fetchCatalog() const
{
    const auto digest = juce::MD5(juce::String("stelle").toUTF8()).toHexString();
    std::unique_ptr<const Catalog> catalog;
    CatalogRetrieval::_retrieveCatalog(true, 1, {}, "anna@example.com", digest, true, nullptr, catalog);
    return catalog;
}

void ServerCoreFixture::installServerCatalog()
{
    auto catalog = fetchCatalog();
    // ASSERT_NE returns from this function on failure, so nothing is installed then.
    ASSERT_NE(catalog, nullptr);
    core.setUsersDirectory(users, false);
    core.setCatalog(catalog.release(), false);
}

juce::var ServerCoreFixture::getMovie(const juce::String& movieId) const
{
    return site.server.get("_control/content")["movies"][juce::Identifier(movieId)];
}

juce::Array<juce::var> ServerCoreFixture::getRequests(const juce::String& route,
                                                      const juce::String& target) const
{
    juce::Array<juce::var> found;

    // An empty target matches every request of the route.
    for (const auto& request : site.server.getRequests())
        if (request["route"].toString() == route &&
            (target.isEmpty() || request["target"].toString() == target))
            found.add(request);

    return found;
}

bool ServerCoreFixture::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return MessageLoop::runUntil(condition, timeoutMs);
}

juce::File ServerCoreFixture::movieFile(const juce::String& movieId) const
{
    // For movie id m7 this is users/1001/m7/m7.bin.
    return users.getChildFile("1001").getChildFile(movieId).getChildFile(movieId + ".bin");
}
