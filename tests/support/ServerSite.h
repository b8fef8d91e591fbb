#pragma once

#include "frame/SharedRes.h"
#include "support/CatalogServer.h"
#include "support/QuietStartupPrompts.h"
#include "support/TestEnvironment.h"

// Starts the catalog server and points a fresh SharedRes at it through the
// test-site file, without showing any box.
class ServerSite
{
public:
    ServerSite()
    {
        SharedRes::deleteInstance();
        TestEnvironment::getHome().getChildFile(".local/share").deleteRecursively();
        pointAtServer();
    }

    // Starts the stopped server again (on a fresh port) and points a new
    // SharedRes at it; no engine may be alive across this.
    bool restartServer()
    {
        const bool started = server.restart(false);
        SharedRes::deleteInstance();
        pointAtServer();
        return started;
    }

    ~ServerSite()
    {
        SharedRes::deleteInstance();
        SharedRes::getTestSiteOverrideFile().deleteFile();
    }

    QuietStartupPrompts prompts;
    CatalogServer server;
    SharedRes* shared = nullptr;

private:
    void pointAtServer()
    {
        SharedRes::getTestSiteOverrideFile().replaceWithText(server.getBaseAddress());
        shared = SharedRes::getInstance();
    }
};
