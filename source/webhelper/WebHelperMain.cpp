// orvex-web-helper: shows web pages for Orvex-Player's embedded browser.
//
// The program starts this helper beside itself with one end of a socket pair
// as file descriptor 3 ("--channel 3") and talks to it in the line protocol of
// WebHelperProtocol.h. The helper puts one WebKit view into a GtkPlug, hands
// the plug's X window to the program, which embeds it, and then loads what it
// is told. It keeps nothing on disk (an ephemeral web context: no cache,
// cookies, history or local storage files), opens no windows of its own, and
// ends when told to, when the channel closes or when the program dies. The
// program's headers go to the site of its last load only, redirects included
// (a redirect may move that site from http to https on the same host).

#include "platform/WebHelperProtocol.h"
#include "webhelper/WebOrigin.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <glib-unix.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
struct Helper
{
    int channel = -1;
    std::string incoming;
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    // Set when the load in progress failed, so that its end is not also
    // reported as finished.
    bool currentLoadFailed = false;
    // The address whose failure WebKit is showing its error page for: that
    // page's own load is not a page the program asked for.
    std::string errorPageFor;
    std::string committedURI;
    // Redirects to another site that were loaded anew without the headers,
    // whose interrupted loads WebKit has yet to report.
    int redirectsLoadedAnew = 0;
    // The headers of the program's last load, and the origin of its address.
    std::vector<std::pair<std::string, std::string>> headers;
    WebOrigin origin;
};

Helper helper;

void send(const std::vector<std::string>& fields)
{
    const auto line = WebHelperProtocol::makeLine(fields);
    size_t written = 0;

    while (written < line.size())
    {
        const auto n = ::send(helper.channel, line.data() + written, line.size() - written, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the program is gone; the end of the channel ends the helper
        written += (size_t)n;
    }
}

WebKitURIRequest* makeRequest(const char* uri)
{
    auto* request = webkit_uri_request_new(uri);

    // A request for a file:// address carries no HTTP headers.
    if (auto* headers = webkit_uri_request_get_http_headers(request))
        for (const auto& [name, value] : helper.headers)
            soup_message_headers_replace(headers, name.c_str(), value.c_str());

    return request;
}

void load(const std::vector<std::string>& fields)
{
    const auto& url = fields[1];
    std::vector<std::pair<std::string, std::string>> headers;

    for (size_t i = 2; i < fields.size(); i += 2)
    {
        // The program checks headers too; a line that could end a header and
        // start another one is never sent, whoever wrote it.
        if (i + 1 >= fields.size() || !WebHelperProtocol::isValidHeaderName(fields[i]) ||
            !WebHelperProtocol::isValidHeaderValue(fields[i + 1]))
        {
            send({"failed", url, "invalid header"});
            return;
        }

        headers.emplace_back(fields[i], fields[i + 1]);
    }

    helper.headers = std::move(headers);
    helper.origin = WebOrigin::of(url.c_str());
    helper.errorPageFor.clear();

    auto* request = makeRequest(url.c_str());
    webkit_web_view_load_request(helper.view, request);
    g_object_unref(request);
}

void handleLine(const std::string& line)
{
    std::vector<std::string> fields;

    if (!WebHelperProtocol::parseLine(line, fields))
        return;

    const auto& command = fields[0];

    if (command == "load" && fields.size() >= 2)
        load(fields);
    else if (command == "stop")
        webkit_web_view_stop_loading(helper.view);
    else if (command == "unload")
        webkit_web_view_load_uri(helper.view, "about:blank");
    else if (command == "quit")
        gtk_main_quit();
}

gboolean onChannel(gint fd, GIOCondition, gpointer)
{
    char buffer[4096];
    const auto n = ::read(fd, buffer, sizeof(buffer));

    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return G_SOURCE_CONTINUE;

    if (n <= 0)
    {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }

    helper.incoming.append(buffer, (size_t)n);

    for (auto end = helper.incoming.find('\n'); end != std::string::npos; end = helper.incoming.find('\n'))
    {
        const auto line = helper.incoming.substr(0, end);
        helper.incoming.erase(0, end + 1);
        handleLine(line);
    }

    return G_SOURCE_CONTINUE;
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_STARTED)
    {
        helper.currentLoadFailed = false;
        helper.committedURI.clear();

        const auto* uri = webkit_web_view_get_uri(view);
        send({"started", uri != nullptr ? uri : ""});
    }

    // The view's address moves on as soon as another load is asked for; the
    // page that finishes is the one that was committed.
    if (event == WEBKIT_LOAD_COMMITTED)
    {
        const auto* uri = webkit_web_view_get_uri(view);
        helper.committedURI = uri != nullptr ? uri : "";
        // The page came: a load that started but brings none is told apart.
        send({"started", helper.committedURI, "committed"});
    }

    if (event == WEBKIT_LOAD_FINISHED && !helper.currentLoadFailed)
    {
        const auto address = helper.committedURI;

        if (!helper.errorPageFor.empty() && address == helper.errorPageFor)
            helper.errorPageFor.clear();
        else
            send({"finished", address});
    }
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    helper.currentLoadFailed = true;

    // The redirect that was loaded anew without the headers ends the load
    // that led to it: that is no failure.
    if (helper.redirectsLoadedAnew > 0 &&
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    {
        --helper.redirectsLoadedAnew;
        return TRUE;
    }

    const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    send({"failed", uri != nullptr ? uri : "", cancelled ? "cancelled" : error->message});

    // A stopped load keeps what was shown; other failures show WebKit's error
    // page (the reason only, not the address).
    if (cancelled)
        return TRUE;

    helper.errorPageFor = uri != nullptr ? uri : "";
    return FALSE;
}

// A link followed by the user to a page of the same site as the program's
// last load is loaded with that load's headers too, so the site knows the
// program on every page of its own; other sites never see them. Forms that
// post are left as they are: their data cannot be sent again.
bool carriesHeadersOver(WebKitNavigationPolicyDecision* decision)
{
    auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);

    if (helper.headers.empty() || helper.origin.isEmpty() ||
        webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
        return false;

    auto* request = webkit_navigation_action_get_request(action);
    const auto* method = webkit_uri_request_get_http_method(request);
    const auto* uri = webkit_uri_request_get_uri(request);

    if ((method != nullptr && g_ascii_strcasecmp(method, "GET") != 0) || WebOrigin::of(uri) != helper.origin)
        return false;

    // A link within the page only scrolls it.
    const auto* current = webkit_web_view_get_uri(helper.view);
    const auto withoutFragment = [](const char* address)
    {
        const std::string text = address != nullptr ? address : "";
        return text.substr(0, text.find('#'));
    };

    if (current != nullptr && withoutFragment(current) == withoutFragment(uri))
        return false;

    auto* withHeaders = makeRequest(uri);
    helper.errorPageFor.clear();
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    webkit_web_view_load_request(helper.view, withHeaders);
    g_object_unref(withHeaders);
    return true;
}

// The address without the parameters that sign the user in on the site.
std::string withoutSignIn(const std::string& address)
{
    const auto queryStart = address.find('?');

    if (queryStart == std::string::npos)
        return address;

    const auto fragmentStart = address.find('#', queryStart);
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
        const auto name = piece.substr(0, piece.find('='));

        if (!piece.empty() && name != "loginbutton" && name != "username" && name != "password")
            kept += (kept.empty() ? "" : "&") + piece;

        start = end + 1;
    }

    return address.substr(0, queryStart) + (kept.empty() ? "" : "?" + kept) +
           (fragmentStart == std::string::npos ? "" : address.substr(fragmentStart));
}

// WebKit follows a redirect with the headers of the request that led to it.
// When a request that carries the program's headers is redirected to another
// site, that redirect is not followed; its address is loaded anew without the
// headers and without the sign-in parameters, which belong to the program's
// site only. The site's own move from http to https on the same host keeps
// them: a publisher that serves its pages over https still knows the program.
bool followsRedirectWithoutHeaders(WebKitNavigationPolicyDecision* decision)
{
    auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);

    if (!webkit_navigation_action_is_redirect(action))
        return false;

    auto* request = webkit_navigation_action_get_request(action);
    const auto* uri = webkit_uri_request_get_uri(request);
    auto* headers = webkit_uri_request_get_http_headers(request);

    if (uri == nullptr || headers == nullptr || helper.origin.keepsSignInOnRedirectTo(WebOrigin::of(uri)))
        return false;

    bool carriesHeaders = false;

    for (const auto& header : helper.headers)
        carriesHeaders =
            carriesHeaders || soup_message_headers_get_one(headers, header.first.c_str()) != nullptr;

    if (!carriesHeaders)
        return false;

    auto* plain = webkit_uri_request_new(withoutSignIn(uri).c_str());
    ++helper.redirectsLoadedAnew;
    helper.errorPageFor.clear();
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    webkit_web_view_load_request(helper.view, plain);
    g_object_unref(plain);
    return true;
}

// Links that ask for a new window open in this view instead, when the user
// followed them; pages cannot open windows of their own.
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
{
    if (webkit_navigation_action_is_user_gesture(action))
    {
        const auto* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));

        if (uri != nullptr)
        {
            auto* request =
                WebOrigin::of(uri) == helper.origin ? makeRequest(uri) : webkit_uri_request_new(uri);
            webkit_web_view_load_request(view, request);
            g_object_unref(request);
        }
    }

    return nullptr;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        return followsRedirectWithoutHeaders(navigation) || carriesHeadersOver(navigation) ? TRUE : FALSE;
    }

    // What the view cannot show is not saved to disk either.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
        !webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
    {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    return FALSE;
}

void onPlugDestroyed(GtkWidget*, gpointer)
{
    helper.plug = nullptr;

    if (gtk_main_level() > 0)
        gtk_main_quit();
}

int channelFromArguments(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--channel") == 0)
            return std::atoi(argv[i + 1]);

    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    helper.channel = channelFromArguments(argc, argv);

    if (helper.channel < 0 || ::fcntl(helper.channel, F_GETFD) < 0)
    {
        std::fprintf(stderr, "orvex-web-helper is started by Orvex-Player, not by hand.\n");
        return 2;
    }

    // The program sets this before starting the helper; setting it again
    // covers a helper started by something else with the same channel.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);

    // The plug is embedded by X window id.
    gdk_set_allowed_backends("x11");

    if (!gtk_init_check(&argc, &argv))
    {
        std::fprintf(stderr, "orvex-web-helper: no X display.\n");
        return 3;
    }

    auto* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    helper.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    // Kept until the end, whatever happens to the plug that shows it.
    g_object_ref_sink(helper.view);

    auto* settings = webkit_web_view_get_settings(helper.view);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(helper.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    g_signal_connect(helper.view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
    g_signal_connect(helper.view, "create", G_CALLBACK(onCreate), nullptr);
    g_signal_connect(helper.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);

    helper.plug = gtk_plug_new(0);
    // A plug that the program lets go of destroys itself: with nothing left
    // to show in, the helper ends.
    g_signal_connect(helper.plug, "destroy", G_CALLBACK(onPlugDestroyed), nullptr);
    gtk_container_add(GTK_CONTAINER(helper.plug), GTK_WIDGET(helper.view));
    gtk_widget_show_all(helper.plug);

    send({"ready", std::to_string((unsigned long)gtk_plug_get_id(GTK_PLUG(helper.plug)))});

    g_unix_fd_add(helper.channel, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), onChannel, nullptr);

    gtk_main();

    if (helper.plug != nullptr)
        gtk_widget_destroy(helper.plug);
    g_object_unref(helper.view);
    g_object_unref(context);
    ::close(helper.channel);
    return 0;
}
