#include "siterule/SignInGuard.h"

#include <glib.h>

namespace
{
std::string lowerCase(std::string text)
{
    for (auto& c : text)
        c = g_ascii_tolower(c);

    return text;
}

// `text` with each "%XX" of two hex digits replaced by its byte, once; other
// characters, and a "%" that starts no escape, as they stand.
std::string percentDecoded(const std::string& text)
{
    std::string result;
    result.reserve(text.size());

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
            g_ascii_isxdigit(text[i + 2]))
        {
            result += (char)(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
            i += 2;
        }
        else
            result += text[i];
    }

    return result;
}

// The name of one query parameter as a server reads it: percent escapes
// decoded, so "pass%77ord" is "password" too.
std::string decodedName(const std::string& piece)
{
    return percentDecoded(piece.substr(0, piece.find('=')));
}

bool isSignInName(const std::string& piece)
{
    const auto name = decodedName(piece);

    for (const auto* secret : {"loginbutton", "username", "password"})
        if (g_ascii_strcasecmp(name.c_str(), secret) == 0)
            return true;

    return false;
}

// Calls `visit` with each piece of a query or fragment between "&".
template <typename Visit> void forEachPiece(const std::string& text, Visit&& visit)
{
    for (size_t start = 0; start <= text.size();)
    {
        auto end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();

        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// An address split where a server splits it: the scheme, host and path; the
// query; the fragment. A "?" in the fragment starts no query.
struct AddressParts
{
    std::string base;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

AddressParts partsOf(const std::string& address)
{
    AddressParts parts;
    const auto fragmentStart = address.find('#');
    const auto beforeFragment = address.substr(0, fragmentStart);
    const auto queryStart = beforeFragment.find('?');
    parts.base = beforeFragment.substr(0, queryStart);

    if (queryStart != std::string::npos)
    {
        parts.hasQuery = true;
        parts.query = beforeFragment.substr(queryStart + 1);
    }

    if (fragmentStart != std::string::npos)
    {
        parts.hasFragment = true;
        parts.fragment = address.substr(fragmentStart + 1);
    }

    return parts;
}

// True when the address names a user (or a password) before its host. The
// authority ends where a web view ends it, at "/", "\\", "?" or "#".
bool hasUserInfo(const std::string& address)
{
    const auto authorityStart = address.find("//");

    if (authorityStart == std::string::npos || address.find_first_of("/?#") < authorityStart)
        return false;

    const auto authorityEnd = address.find_first_of("/\\?#", authorityStart + 2);
    return address.substr(authorityStart + 2, authorityEnd - authorityStart - 2).find('@') !=
           std::string::npos;
}

// True when a piece of a query or fragment names the sign-in or holds it.
bool pieceCarriesSignIn(const std::string& piece, const std::vector<std::string>& signIn)
{
    return isSignInName(piece) || SignInGuard::holdsSignIn(piece, signIn);
}

// The pieces of a query or fragment that carry no sign-in, empty ones left out.
std::string keptPieces(const std::string& text, const std::vector<std::string>& signIn)
{
    std::string kept;

    forEachPiece(text,
                 [&](const std::string& piece)
                 {
                     if (!piece.empty() && !pieceCarriesSignIn(piece, signIn))
                         kept += (kept.empty() ? "" : "&") + piece;
                 });

    return kept;
}
} // namespace

void SignInGuard::setSite(const std::string& address, Headers headersToSend, std::vector<std::string> values)
{
    siteAddress = address;
    site = WebOrigin::of(address.c_str());
    headers = std::move(headersToSend);
    signIn = std::move(values);
}

bool SignInGuard::isSite(const char* address) const
{
    return site.keepsSignInOnRedirectTo(WebOrigin::of(address));
}

SignInGuard::Decision SignInGuard::decide(const char* address, const char* previousHop) const
{
    const auto target = WebOrigin::of(address);
    bool toSite = site.keepsSignInOnRedirectTo(target);

    if (previousHop != nullptr)
        toSite = toSite && WebOrigin::of(previousHop).keepsSignInOnRedirectTo(target);

    const std::string text = address != nullptr ? address : "";

    if (toSite)
        return {true, true, text};

    // A user name or password in the address is sent to the other site as
    // its credentials, whoever put it there; the web view takes it off the
    // address and cannot be told to drop it, so the request is not sent.
    if (hasUserInfo(text))
        return {false, false, {}};

    auto bare = withoutSignIn(text, signIn);
    const bool send = !bare.empty();
    return {false, send, std::move(bare)};
}

std::vector<std::string> SignInGuard::signInOf(const std::string& address)
{
    const auto parts = partsOf(address);
    std::vector<std::string> values;

    forEachPiece(parts.query,
                 [&](const std::string& piece)
                 {
                     const auto equals = piece.find('=');

                     if (equals == std::string::npos)
                         return;

                     const auto name = decodedName(piece);
                     auto value = percentDecoded(piece.substr(equals + 1));

                     if (g_ascii_strcasecmp(name.c_str(), "password") == 0 && value.rfind("$$", 0) == 0)
                         value.erase(0, 2);

                     if (!value.empty() && (g_ascii_strcasecmp(name.c_str(), "username") == 0 ||
                                            g_ascii_strcasecmp(name.c_str(), "password") == 0))
                         values.push_back(value);
                 });

    return values;
}

bool SignInGuard::holdsSignIn(const std::string& text, const std::vector<std::string>& signIn)
{
    std::vector<std::string> lowerSignIn;

    for (const auto& value : signIn)
        if (!value.empty())
            lowerSignIn.push_back(lowerCase(value));

    if (lowerSignIn.empty())
        return false;

    // Each round costs the text's length, so the rounds are few: text still
    // escaped after them is taken to hold the sign-in, as nobody can tell
    // what it holds without decoding it further.
    auto layer = text;

    for (int round = 0; round <= maxDecodingRounds; ++round)
    {
        const auto lower = lowerCase(layer);

        for (const auto& value : lowerSignIn)
            if (lower.find(value) != std::string::npos)
                return true;

        auto decoded = percentDecoded(layer);

        if (decoded == layer)
            return false;

        layer = std::move(decoded);
    }

    return true;
}

bool SignInGuard::carriesSignIn(const std::string& address, const std::vector<std::string>& signIn)
{
    const auto parts = partsOf(address);
    bool found = holdsSignIn(parts.base, signIn);

    for (const auto* text : {&parts.query, &parts.fragment})
        forEachPiece(*text,
                     [&](const std::string& piece) { found = found || pieceCarriesSignIn(piece, signIn); });

    return found;
}

std::string SignInGuard::withoutSignIn(const std::string& address, const std::vector<std::string>& signIn)
{
    const auto parts = partsOf(address);

    // The scheme, host and path cannot be left out of a request.
    if (holdsSignIn(parts.base, signIn))
        return {};

    auto result = parts.base;

    if (parts.hasQuery)
    {
        const auto query = keptPieces(parts.query, signIn);

        if (!query.empty())
            result += "?" + query;
    }

    // The fragment goes to no server, but the page that comes reads it.
    if (parts.hasFragment)
    {
        const auto fragment = keptPieces(parts.fragment, signIn);

        if (!fragment.empty())
            result += "#" + fragment;
    }

    // The parts kept are looked at together once more: a sign-in may span
    // the join of the path and the query.
    return holdsSignIn(result, signIn) ? std::string() : result;
}
