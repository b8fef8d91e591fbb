#pragma once

#include "siterule/WebOrigin.h"

#include <string>
#include <utility>
#include <vector>

// Keeps the program's headers and the user's sign-in on the program's site.
// The web helper's extension asks it about every request the page is about to
// send (main frame, frames, resources, reloads, scripts, forms and each hop of
// a redirect), so one rule holds whatever started the request: a request to
// the site carries the program's headers, a request to any other site carries
// neither them nor the user's sign-in, in whatever form its address holds it.
//
// The rule keeps no memory of earlier requests, so every process that renders
// pages judges alike: the site is that of the program's last load, and https
// on the same host (same port, or http's default port to https's) is the site
// too. A request that no redirect made is judged against the site alone; each
// hop of a redirect is also judged from the hop before it, so a hop from https
// back to http, or back from another site, leaves the site.
class SignInGuard
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // The message by which the helper tells its extension the site, and the
    // form of its parameters (also the extension's start-up data): the
    // address of the program's load, the headers' names and values, and the
    // sign-in values that must not leave the site. The extension answers the
    // message with the site's address once it is in force.
    static constexpr const char* siteMessage = "orvex-site";
    static constexpr const char* siteFormat = "(sa(ss)as)";
    // The message by which the extension tells the helper that it did not
    // send a request, since no form of it was free of the sign-in.
    static constexpr const char* refusedMessage = "orvex-refused";

    // The program loads `address` with `headers`: its site becomes the site.
    // `signIn` holds the values that sign the user in (see signInOf()).
    void setSite(const std::string& address, Headers headers, std::vector<std::string> signIn);

    const std::string& getSiteAddress() const { return siteAddress; }
    const Headers& getHeaders() const { return headers; }
    const std::vector<std::string>& getSignIn() const { return signIn; }

    // What one request must be sent as.
    struct Decision
    {
        // True when the request goes to the site: it carries the headers.
        bool toSite = false;
        // False when the request leaves the site and no form of its address
        // is free of the sign-in, or its address names a user or password
        // (which would go along as credentials): it is not sent at all.
        bool send = true;
        // The address to send: `address` unchanged on the site, else without
        // the parts that hold the sign-in.
        std::string address;
    };

    // Decides a request for `address`; `previousHop` is the address whose
    // answer redirected to it, or null for a request that no redirect made.
    Decision decide(const char* address, const char* previousHop) const;

    // True when a request that no redirect made for `address` goes to the site.
    bool isSite(const char* address) const;

    // The values in `address` that sign the user in: the e-mail of its
    // "username" parameter and the digest of its "password" parameter
    // (without the "$$" the home page's sign-in puts before it), decoded.
    static std::vector<std::string> signInOf(const std::string& address);

    // How often holdsSignIn() decodes a text at the most: a return address
    // inside a return address is escaped a few times, not more.
    static constexpr int maxDecodingRounds = 6;

    // True when `text` holds one of `signIn` (any case) as it stands or
    // percent-decoded up to maxDecodingRounds times, or when it is still
    // escaped after that many rounds and `signIn` is not empty. Its cost is
    // linear in the text's length.
    static bool holdsSignIn(const std::string& text, const std::vector<std::string>& signIn);

    // True when `address` holds one of `signIn` anywhere, or its query or
    // fragment has a piece named "loginbutton", "username" or "password":
    // what withoutSignIn() leaves out or refuses.
    static bool carriesSignIn(const std::string& address, const std::vector<std::string>& signIn);

    // `address` without the parts that sign the user in: the query's and the
    // fragment's pieces named "loginbutton", "username" or "password" or
    // holding one of `signIn`. Empty when what is left, the scheme, host or
    // path, still holds one of `signIn`: no form of it may leave the site.
    static std::string withoutSignIn(const std::string& address, const std::vector<std::string>& signIn);

private:
    std::string siteAddress;
    WebOrigin site;
    Headers headers;
    std::vector<std::string> signIn;
};
