#pragma once

#include "webhelper/WebOrigin.h"

#include <string>
#include <utility>
#include <vector>

// Keeps the program's headers and the user's sign-in parameters on the
// program's site. The web helper's extension asks it about every request the
// page is about to send (main frame, frames, resources, reloads, scripts,
// forms and each hop of a redirect), so one rule holds whatever started the
// request: a request to the site carries the program's headers, a request to
// any other site carries neither them nor the sign-in parameters.
//
// The site is that of the program's last load. A redirect that moves it from
// http to https on the same host moves it for good: from then on http on that
// host is another site, so a later hop or link back to http goes out bare.
class SignInGuard
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // The message by which the helper tells its extension the site and the
    // headers, and the form of its parameters (also the extension's start-up
    // data): the address of the program's load, then the headers' names and
    // values.
    static constexpr const char* siteMessage = "orvex-site";
    static constexpr const char* siteFormat = "(sa(ss))";

    // The program loads `address` with `headers`: its site becomes the site.
    void setSite(const std::string& address, Headers headers);

    const Headers& getHeaders() const { return headers; }

    // What one request must be sent as.
    struct Decision
    {
        // True when the request goes to the site: it carries the headers.
        bool toSite = false;
        // The address to send: `address` without the sign-in parameters when
        // the request leaves the site, else `address` unchanged.
        std::string address;
    };

    // Decides a request for `address`; `previousHop` is the address whose
    // answer redirected to it, or null for a request that no redirect made.
    // Each hop of a redirect is judged from the hop before it.
    Decision decide(const char* address, const char* previousHop);

    // True when a request for `address` would go to the site.
    bool isSite(const char* address) const;

    // `address` without the parameters that sign the user in on the site
    // ("loginbutton", "username", "password"), the others and the fragment
    // kept.
    static std::string withoutSignIn(const std::string& address);

private:
    WebOrigin site;
    Headers headers;
};
