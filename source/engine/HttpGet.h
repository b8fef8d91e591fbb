#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A GET request over http or https for the engine's background threads.
//
// The toolkit's streams can wait for ever on a server that stops sending, and
// a blocked read can only be ended by killing its thread. Here every wait is
// bounded: the connection and each stall (no new byte) by the time-out, and a
// stop check, asked at least once a second, ends the transfer early. Other
// schemes than http and https are refused, also behind a redirection. A
// request that carries the user's sign-in follows redirects only within its
// site, and none leads off the site with sign-in parameters (the web
// helper's rule, SignInGuard): elsewhere the request ends with no answer.
class HttpGet
{
public:
    HttpGet() = delete;

    // Takes the answer while it arrives, on the requesting thread.
    class Receiver
    {
    public:
        virtual ~Receiver() = default;

        // The final answer's status and headers (redirections followed), once,
        // before its body. False refuses the answer: no body is delivered.
        virtual bool answerStarted(int statusCode, const juce::StringPairArray& headers) = 0;

        // The next bytes of the body. False ends the transfer.
        virtual bool bodyReceived(const char* data, size_t size) = 0;
    };

    enum class Result
    {
        completed,   // the whole body arrived
        unreachable, // no server reached: name not resolved, connection refused or timed out,
                     // or no answer before the time-out
        noAnswer,    // no answer from a server that took the connection, or a refused address
        refused,     // the receiver refused the answer or ended the transfer
        interrupted, // the answer started, then the connection broke or stalled
        stopped      // the stop check asked to stop
    };

    // Runs the request on the calling thread. `shouldStop` may be empty.
    static Result perform(const juce::URL& url, Receiver& receiver, const std::function<bool()>& shouldStop);
    // The same with a time-out of its own for the connection and each stall.
    static Result perform(const juce::URL& url, Receiver& receiver, const std::function<bool()>& shouldStop,
                          int timeoutMs);

    // The whole body of a 200 answer, when it is at most maxBytes long.
    static bool fetch(const juce::URL& url, size_t maxBytes, const std::function<bool()>& shouldStop,
                      juce::MemoryBlock& body);

    // True for an address with the scheme http or https.
    static bool isWebAddress(const juce::String& address);

    // The connection and stall time-out (30 s unless changed; tests shorten it).
    static int getTimeoutMs();
    static void setTimeoutMs(int milliseconds);
};
