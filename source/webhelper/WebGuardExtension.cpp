// The web helper's extension, loaded by WebKit into the process that renders
// the pages. Every request a page sends passes here just before it goes out
// (the main frame's, a frame's, a resource's, a script's, a form's, a
// reload's, and each hop of a redirect), so this is the one place where the
// program's headers and the user's sign-in are kept on the program's site:
// see SignInGuard. The helper tells it the site with each load the program
// asks for.

#include "platform/WebHelperProtocol.h"
#include "webhelper/SignInGuard.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace
{
SignInGuard guard;

void takeSite(GVariant* site)
{
    if (site == nullptr || !g_variant_is_of_type(site, G_VARIANT_TYPE(SignInGuard::siteFormat)))
        return;

    const char* address = nullptr;
    GVariantIter* iterator = nullptr;
    g_variant_get(site, "(&sa(ss))", &address, &iterator);

    SignInGuard::Headers headers;
    const char* name = nullptr;
    const char* value = nullptr;

    // The helper checked them; a header that could end a line is never sent.
    while (g_variant_iter_next(iterator, "(&s&s)", &name, &value))
        if (WebHelperProtocol::isValidHeaderName(name) && WebHelperProtocol::isValidHeaderValue(value))
            headers.emplace_back(name, value);

    g_variant_iter_free(iterator);
    guard.setSite(address, std::move(headers));
}

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse* redirectedResponse,
                       gpointer)
{
    const auto* address = webkit_uri_request_get_uri(request);
    const auto* previousHop =
        redirectedResponse != nullptr ? webkit_uri_response_get_uri(redirectedResponse) : nullptr;
    const auto decision = guard.decide(address, previousHop);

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
            const auto bare = SignInGuard::withoutSignIn(referrer);

            if (bare != referrer)
                soup_message_headers_replace(headers, "Referer", bare.c_str());
        }
    }

    return FALSE;
}

gboolean onUserMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer)
{
    if (std::strcmp(webkit_user_message_get_name(message), SignInGuard::siteMessage) != 0)
        return FALSE;

    takeSite(webkit_user_message_get_parameters(message));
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
