#pragma once

#include <string>

// The site of a web address: its scheme, host and port, the port filled in
// from the scheme when the address names none. The web helper sends the
// program's headers and sign-in parameters to the site of the program's last
// load only; this says which addresses belong to it, for every request and
// every hop of a redirect alike (SignInGuard). Plain C++ outside, GLib's
// address parser inside.
class WebOrigin
{
public:
    WebOrigin() = default;

    // The origin of `address`; empty when it is no address or has no host.
    static WebOrigin of(const char* address);

    bool isEmpty() const { return host.empty(); }

    bool operator==(const WebOrigin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }

    bool operator!=(const WebOrigin& other) const { return !(*this == other); }

    // True when a request to `target`, or a redirect from this site to it,
    // may keep the site's headers and sign-in parameters: `target` is this
    // site, or this site moved from http to https on the same host. A move to
    // https keeps the port, or goes from http's default port to https's (a
    // site at http://host/ answers at https://host/); nothing else does.
    // Never true for an empty origin.
    bool keepsSignInOnRedirectTo(const WebOrigin& target) const;

private:
    WebOrigin(std::string scheme, std::string host, int port);

    std::string scheme; // lower case
    std::string host;   // lower case
    int port = -1;
};
