#pragma once

#include "engine/Core.h"
#include "support/ActionRecorder.h"
#include "support/GTestPrinters.h"
#include "support/RecordingLogger.h"
#include "support/ServerSite.h"

#include <gtest/gtest.h>

#include <functional>

// The catalog server with SharedRes pointed at it, and a fresh engine with a
// listener whose users folder lies in a sandbox. Network time-outs and the
// pause between download attempts are short for the test's life.
class ServerCoreFixture : public testing::Test
{
protected:
    ServerCoreFixture();
    ~ServerCoreFixture() override;

    void SetUp() override { ASSERT_TRUE(site.server.isRunning()); }

    // Anna's catalog (every course) in English, as the server gives it.
    std::unique_ptr<const Catalog> fetchCatalog() const;

    // Points the engine at the users folder and installs Anna's catalog.
    void installServerCatalog();

    // What the server knows of a movie: "file", "md5", "size", "course" ...
    juce::var getMovie(const juce::String& movieId) const;

    // The recorded requests of a route ("movie", "cover" ...), oldest first,
    // for one target or for all when the target is empty.
    juce::Array<juce::var> getRequests(const juce::String& route, const juce::String& target = {}) const;

    // Runs the message loop until the condition holds; false when it still
    // does not after the time.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

    // The chapter's movie file in Anna's folder.
    juce::File movieFile(const juce::String& movieId) const;

    ServerSite site;
    RecordingLogger log;
    juce::File sandbox;
    juce::File users;

    // Owned here so that the engine (and with it every thread it runs) is
    // gone before the sandbox is removed; a test may end it early.
    std::unique_ptr<Core> engine{std::make_unique<Core>()};
    Core& core{*engine};
    std::unique_ptr<ActionRecorder> listener{std::make_unique<ActionRecorder>(core)};
    ActionRecorder& recorder{*listener};

private:
    int previousTimeoutMs;
    int previousPauseMs;
};
