// The web helper's extension, loaded by WebKit into the process that renders
// the pages. Every request a page sends passes here just before it goes out
// (the main frame's, a frame's, a resource's, a script's, a form's, a
// reload's, and each hop of a redirect), so this is the one place where the
// program's headers and the user's sign-in are kept on the program's site:
// see SignInGuard. The helper tells it the site with each load the program
// asks for.

#include "platform/WebHelperProtocol.h"
#include "siterule/SignInGuard.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace
{
SignInGuard guard;

// Takes the site the helper sends; false when `site` is not of its form.
bool takeSite(GVariant* site)
{
    if (site == nullptr || !g_variant_is_of_type(site, G_VARIANT_TYPE(SignInGuard::siteFormat)))
        return false;

    const char* address = nullptr;
    GVariantIter* headerIterator = nullptr;
    GVariantIter* signInIterator = nullptr;
    g_variant_get(site, "(&sa(ss)as)", &address, &headerIterator, &signInIterator);

    SignInGuard::Headers headers;
    const char* name = nullptr;
    const char* value = nullptr;

    // The helper checked them; a header that could end a line is never sent.
    while (g_variant_iter_next(headerIterator, "(&s&s)", &name, &value))
        if (WebHelperProtocol::isValidHeaderName(name) && WebHelperProtocol::isValidHeaderValue(value))
            headers.emplace_back(name, value);

    std::vector<std::string> signIn;

    while (g_variant_iter_next(signInIterator, "&s", &value))
        signIn.emplace_back(value);

    g_variant_iter_free(headerIterator);
    g_variant_iter_free(signInIterator);
    guard.setSite(address, std::move(headers), std::move(signIn));
    return true;
}

// A hyperlink's ping: a POST of "text/ping", which names the page it came
// from and the link's target in headers of its own.
bool isPing(WebKitURIRequest* request)
{
    auto* headers = webkit_uri_request_get_http_headers(request);

    if (headers == nullptr)
        return false;

    const auto* type = soup_message_headers_get_content_type(headers, nullptr);
    return (type != nullptr && g_ascii_strcasecmp(type, "text/ping") == 0) ||
           soup_message_headers_get_one(headers, "Ping-From") != nullptr ||
           soup_message_headers_get_one(headers, "Ping-To") != nullptr;
}

// Where the redirect of `response` leads, as its "Location" says, resolved
// against the address that answered: WebKit hands on the hop without the
// user name and password the answer put in it, and keeps those as
// credentials for the other site. Empty when the answer names no place.
std::string redirectTarget(WebKitURIResponse* response)
{
    auto* headers = webkit_uri_response_get_http_headers(response);
    const auto* location = headers != nullptr ? soup_message_headers_get_one(headers, "Location") : nullptr;
    const auto* base = webkit_uri_response_get_uri(response);

    if (location == nullptr || base == nullptr)
        return {};

    auto* resolved = g_uri_resolve_relative(base, location, G_URI_FLAGS_NONE, nullptr);
    std::string target = resolved != nullptr ? resolved : "";
    g_free(resolved);
    return target;
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirectedResponse,
                       gpointer)
{
    const auto* address = webkit_uri_request_get_uri(request);
    const auto* previousHop =
        redirectedResponse != nullptr ? webkit_uri_response_get_uri(redirectedResponse) : nullptr;
    // A link's "ping" sends the page's address, sign-in and all, and WebKit
    // follows its redirects without asking here again; a tutorial page has no
    // use for it. (WebKit's setting for pings no longer turns them off.)
    if (isPing(request))
        return TRUE;

    auto decision = guard.decide(address, previousHop);

    // The hop as the answer named it, user name and password included.
    if (redirectedResponse != nullptr && !decision.toSite)
    {
        const auto named = redirectTarget(redirectedResponse);

        if (!named.empty() && !guard.decide(named.c_str(), previousHop).send)
            decision.send = false;
    }

    // No form of the address leaves the sign-in behind: the request is not sent.
    if (!decision.send)
    {
        webkit_web_page_send_message_to_view(
            page, webkit_user_message_new(SignInGuard::refusedMessage, nullptr), nullptr, nullptr, nullptr);
        return TRUE;
    }

    if (address == nullptr || decision.address != address)
        webkit_uri_request_set_uri(request, decision.address.c_str());

    // A request for a file:// or data: address carries no HTTP headers.
    auto* headers = webkit_uri_request_get_http_headers(request);

    if (headers == nullptr)
        return FALSE;

    for (const auto& [name, value] : guard.getHeaders())
    {
        if (decision.toSite)
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        else
            soup_message_headers_remove(headers, name.c_str());
    }

    // The page that sends it may be one the program loaded with the sign-in:
    // its address, sent along as the referrer, must not take it elsewhere.
    if (!decision.toSite)
    {
        if (const auto* referrer = soup_message_headers_get_one(headers, "Referer"))
        {
            const auto bare = SignInGuard::withoutSignIn(referrer, guard.getSignIn());

            if (bare.empty())
                soup_message_headers_remove(headers, "Referer");
            else if (bare != referrer)
                soup_message_headers_replace(headers, "Referer", bare.c_str());
        }
    }

    return FALSE;
}

gboolean onUserMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer)
{
    if (std::strcmp(webkit_user_message_get_name(message), SignInGuard::siteMessage) != 0)
        return FALSE;

    // A site of another form is not taken: unanswered, the helper loads no page.
    if (!takeSite(webkit_user_message_get_parameters(message)))
        return FALSE;

    // The answer tells the helper that the guard is in force, and with which
    // site: it loads the page only then.
    webkit_user_message_send_reply(
        message, webkit_user_message_new(SignInGuard::siteMessage,
                                         g_variant_new_string(guard.getSiteAddress().c_str())));
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
}
} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* site)
{
    takeSite(const_cast<GVariant*>(site));
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
