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
        SharedRes::getTestSiteOverrideFile().replaceWithText(server.getBaseAddress());
        shared = SharedRes::getInstance();
    }

    ~ServerSite()
    {
        SharedRes::deleteInstance();
        SharedRes::getTestSiteOverrideFile().deleteFile();
    }

    QuietStartupPrompts prompts;
    CatalogServer server;
    SharedRes* shared = nullptr;
};
