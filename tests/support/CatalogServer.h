#pragma once

#include <juce_core/juce_core.h>

// The project's local catalog server, started on 127.0.0.1 on a free port
// for the life of this object and stopped with SIGTERM at its end.
class CatalogServer
{
public:
    // Starts the server; `port` 0 takes a free one. Fails the calling test's
    // expectations (isRunning false) when it could not start. `options` go to
    // the server's command line (such as "--cache", folder).
    explicit CatalogServer(int port = 0, const juce::StringArray& options = {});
    ~CatalogServer();

    bool isRunning() const { return pid > 0; }
    int getPort() const { return port; }

    // "http://127.0.0.1:PORT/"
    juce::String getBaseAddress() const;

    void stop();
    // Starts a stopped server again. On the same port only for a client that
    // holds the old address (another test's server may take the port while
    // it is free, and the start then fails); otherwise on a fresh port, and
    // whatever points at the server is pointed at it again
    // (ServerSite::restartServer).
    bool restart(bool samePort = true);

    // The control interface. Each returns the parsed JSON answer (void on failure).
    juce::var get(const juce::String& path) const;
    juce::var post(const juce::String& path, const juce::String& json) const;

    void reset() const { post("_control/reset", "{}"); }
    void addFault(const juce::String& json) const { post("_control/fault", json); }

    // The recorded requests, oldest first.
    juce::Array<juce::var> getRequests() const;

private:
    bool start();

    int port = 0;
    int pid = -1;
    juce::StringArray options;

    JUCE_DECLARE_NON_COPYABLE(CatalogServer)
};
