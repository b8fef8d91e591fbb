/*
 * Turns an address into a lower-case scheme, host and port through GLib's parser, and decides
 * whether sign-in data may follow a request or redirect from one such origin to another.
 */
#include "siterule/WebOrigin.h"

#include <glib.h>

#include <utility>

namespace
{
constexpr int httpPort = 80;
constexpr int httpsPort = 443;

std::string lowerCase(const char* text)
{
    std::string result = text;

    for (auto& c : result)
        c = g_ascii_tolower(c);

    return result;
}
} // namespace

WebOrigin::WebOrigin(std::string schemeToUse, std::string hostToUse, int portToUse)
    : scheme(std::move(schemeToUse)), host(std::move(hostToUse)), port(portToUse)
{
}

WebOrigin WebOrigin::of(const char* address)
{
    // A null address skips the parser. A parse failure also gives the empty origin, and no error
    // is kept.
    auto* parsed = address != nullptr ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;

    if (parsed == nullptr)
        return {};

    WebOrigin origin;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);

    if (scheme != nullptr && host != nullptr && *host != 0)
    {
        auto port = g_uri_get_port(parsed);

        if (port < 0)
            port = g_ascii_strcasecmp(scheme, "https") == 0 ? httpsPort : httpPort;

        origin = WebOrigin(lowerCase(scheme), lowerCase(host), port);
    }

    g_uri_unref(parsed);
    return origin;
}

bool WebOrigin::keepsSignInOnRedirectTo(const WebOrigin& target) const
{
    if (isEmpty() || target.isEmpty())
        return false;

    if (*this == target)
        return true;

    // Only the move to https: a move back to http would send them in clear.
    if (scheme != "http" || target.scheme != "https" || host != target.host)
        return false;

    return target.port == port || (port == httpPort && target.port == httpsPort);
}
