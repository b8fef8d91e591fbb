#include "webhelper/SignInGuard.h"

#include <glib.h>

namespace
{
// The name of one query parameter as a server reads it: percent escapes
// decoded, so "pass%77ord" is "password" too.
std::string decodedName(const std::string& piece)
{
    const auto name = piece.substr(0, piece.find('='));
    auto* decoded = g_uri_unescape_string(name.c_str(), nullptr);

    if (decoded == nullptr)
        return name;

    std::string result = decoded;
    g_free(decoded);
    return result;
}

bool isSignInParameter(const std::string& piece)
{
    const auto name = decodedName(piece);

    for (const auto* secret : {"loginbutton", "username", "password"})
        if (g_ascii_strcasecmp(name.c_str(), secret) == 0)
            return true;

    return false;
}
} // namespace

void SignInGuard::setSite(const std::string& address, Headers headersToSend)
{
    site = WebOrigin::of(address.c_str());
    headers = std::move(headersToSend);
}

bool SignInGuard::isSite(const char* address) const
{
    return site.keepsSignInOnRedirectTo(WebOrigin::of(address));
}

SignInGuard::Decision SignInGuard::decide(const char* address, const char* previousHop)
{
    const auto target = WebOrigin::of(address);
    bool toSite = site.keepsSignInOnRedirectTo(target);

    if (previousHop != nullptr)
        toSite = toSite && WebOrigin::of(previousHop).keepsSignInOnRedirectTo(target);

    // The site answered that it lives at https now: http on its host is no
    // longer the site, for this chain's later hops and for every request after.
    if (toSite && previousHop != nullptr && target != site)
        site = target;

    const std::string text = address != nullptr ? address : "";
    return {toSite, toSite ? text : withoutSignIn(text)};
}

std::string SignInGuard::withoutSignIn(const std::string& address)
{
    // A "?" in the fragment starts no query.
    const auto fragmentStart = address.find('#');
    const auto queryStart = address.substr(0, fragmentStart).find('?');

    if (queryStart == std::string::npos)
        return address;

    const auto query =
        address.substr(queryStart + 1, fragmentStart == std::string::npos ? std::string::npos
                                                                          : fragmentStart - queryStart - 1);
    std::string kept;

    for (size_t start = 0; start <= query.size();)
    {
        auto end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();

        const auto piece = query.substr(start, end - start);

        if (!piece.empty() && !isSignInParameter(piece))
            kept += (kept.empty() ? "" : "&") + piece;

        start = end + 1;
    }

    return address.substr(0, queryStart) + (kept.empty() ? "" : "?" + kept) +
           (fragmentStart == std::string::npos ? "" : address.substr(fragmentStart));
}
