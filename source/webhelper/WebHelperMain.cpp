// orvex-web-helper: shows web pages for Orvex-Player's embedded browser.
//
// The program starts this helper beside itself with one end of a socket pair
// as file descriptor 3 ("--channel 3") and talks to it in the line protocol of
// WebHelperProtocol.h. The helper puts one WebKit view into a GtkPlug, hands
// the plug's X window to the program, which embeds it, and then loads what it
// is told. It keeps nothing on disk (an ephemeral web context: no cache,
// cookies, history or local storage files), opens no windows of its own, and
// ends when told to, when the channel closes or when the program dies. The
// program's headers and the user's sign-in go to the site of its last load
// only: its extension (WebGuardExtension.cpp), in the process that renders the
// pages, sees every request before it is sent and keeps them on that site.

#include "platform/WebHelperProtocol.h"
#include "siterule/SignInGuard.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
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
    // The address and headers of the program's last load: the extension's
    // site.
    std::string siteAddress;
    SignInGuard::Headers headers;
    // Every sign-in value a load of the program has carried: a page loaded
    // with one may still send it on after the next load.
    std::vector<std::string> signIn;
    // The same rule as the extension's, for the navigations this process
    // sees whole: their addresses with the fragment, which the extension's
    // requests lack.
    SignInGuard guard;
    // The program's loads are numbered in the order they come, from 1; the
    // messages about a page carry the number of the load whose page it is,
    // so the program tells the current load's from a replaced one's.
    unsigned long loadsReceived = 0;
    // The load that waits for the extension's answer before its page is
    // asked for; 0 when none does (a stop or unload calls it off).
    unsigned long awaitingAnswer = 0;
    // The load whose page the view was last asked for (0: a blank page); the
    // navigations of that page belong to it, whenever WebKit reports them.
    unsigned long requestedLoad = 0;
    unsigned long navigationLoad = 0;
    // A page of another site was not shown since its address held the
    // sign-in: the end of its load is no failure, the bare address goes on.
    bool pageWithheld = false;
    // The program asked to stop the load in progress.
    bool stopAsked = false;
    // The guard did not send a request since the current load started.
    bool refusedSinceStart = false;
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

// The site and headers in the form the extension reads.
GVariant* siteVariant()
{
    GVariantBuilder headers;
    g_variant_builder_init(&headers, G_VARIANT_TYPE("a(ss)"));

    for (const auto& [name, value] : helper.headers)
        g_variant_builder_add(&headers, "(ss)", name.c_str(), value.c_str());

    GVariantBuilder signIn;
    g_variant_builder_init(&signIn, G_VARIANT_TYPE("as"));

    for (const auto& value : helper.signIn)
        g_variant_builder_add(&signIn, "s", value.c_str());

    return g_variant_new(SignInGuard::siteFormat, helper.siteAddress.c_str(), &headers, &signIn);
}

std::string loadNumber(unsigned long load)
{
    return std::to_string(load);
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

// The extension's answer to the site message of load `load`: the page is
// loaded only when the process that renders it has the guard in force with
// this load's site. A load that a later one replaced meanwhile is dropped.
void onSiteAnswered(GObject* view, GAsyncResult* result, gpointer load)
{
    GError* error = nullptr;
    auto* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const auto number = (unsigned long)(uintptr_t)load;
    std::string answeredSite;

    if (reply != nullptr)
    {
        auto* parameters = webkit_user_message_get_parameters(reply);

        if (std::strcmp(webkit_user_message_get_name(reply), SignInGuard::siteMessage) == 0 &&
            parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
            answeredSite = g_variant_get_string(parameters, nullptr);

        g_object_unref(reply);
    }

    // A later load replaced it, or a stop or unload called it off.
    if (number != helper.loadsReceived || number != helper.awaitingAnswer)
    {
        g_clear_error(&error);
        return;
    }

    helper.awaitingAnswer = 0;

    if (answeredSite.empty() || answeredSite != helper.siteAddress)
    {
        std::fprintf(stderr,
                     "orvex-web-helper: the sign-in guard is not in force (%s): the page is not loaded.\n",
                     error != nullptr ? error->message : "no answer with the site");
        g_clear_error(&error);
        send({"failed", helper.siteAddress, WebHelperProtocol::guardMissing, loadNumber(number)});
        return;
    }

    auto* request = makeRequest(helper.siteAddress.c_str());
    helper.requestedLoad = number;
    webkit_web_view_load_request(helper.view, request);
    g_object_unref(request);
}

void load(const std::vector<std::string>& fields)
{
    const auto& url = fields[1];
    const auto number = ++helper.loadsReceived;
    helper.stopAsked = false;
    std::vector<std::pair<std::string, std::string>> headers;

    for (size_t i = 2; i < fields.size(); i += 2)
    {
        // The program checks headers too; a line that could end a header and
        // start another one is never sent, whoever wrote it.
        if (i + 1 >= fields.size() || !WebHelperProtocol::isValidHeaderName(fields[i]) ||
            !WebHelperProtocol::isValidHeaderValue(fields[i + 1]))
        {
            send({"failed", url, "invalid header", loadNumber(number)});
            return;
        }

        headers.emplace_back(fields[i], fields[i + 1]);
    }

    helper.headers = std::move(headers);
    helper.siteAddress = url;
    helper.errorPageFor.clear();

    for (auto& value : SignInGuard::signInOf(url))
        if (std::find(helper.signIn.begin(), helper.signIn.end(), value) == helper.signIn.end())
            helper.signIn.push_back(std::move(value));

    helper.guard.setSite(url, helper.headers, helper.signIn);
    helper.awaitingAnswer = number;

    // The process that renders the page learns the site before the load, and
    // the load goes out when it has answered. A process started later gets
    // the site as its start-up data.
    webkit_web_view_send_message_to_page(helper.view,
                                         webkit_user_message_new(SignInGuard::siteMessage, siteVariant()),
                                         nullptr, onSiteAnswered, (gpointer)(uintptr_t)number);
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
    {
        helper.stopAsked = true;

        // A load still waiting for the extension's answer ends here, as a
        // stopped one does.
        if (helper.awaitingAnswer != 0)
        {
            send({"failed", helper.siteAddress, "cancelled", loadNumber(helper.awaitingAnswer)});
            helper.awaitingAnswer = 0;
        }

        webkit_web_view_stop_loading(helper.view);
    }
    else if (command == "unload")
    {
        helper.awaitingAnswer = 0;
        helper.requestedLoad = 0;
        webkit_web_view_load_uri(helper.view, "about:blank");
    }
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
        helper.navigationLoad = helper.requestedLoad;
        helper.refusedSinceStart = false;

        const auto* uri = webkit_web_view_get_uri(view);
        send({"started", uri != nullptr ? uri : "", loadNumber(helper.navigationLoad)});
    }

    // The view's address moves on as soon as another load is asked for; the
    // page that finishes is the one that was committed.
    if (event == WEBKIT_LOAD_COMMITTED)
    {
        const auto* uri = webkit_web_view_get_uri(view);
        helper.committedURI = uri != nullptr ? uri : "";
        // The page came: a load that started but brings none is told apart.
        send({"committed", helper.committedURI, loadNumber(helper.navigationLoad)});
    }

    if (event == WEBKIT_LOAD_FINISHED && !helper.currentLoadFailed)
    {
        const auto address = helper.committedURI;

        if (!helper.errorPageFor.empty() && address == helper.errorPageFor)
            helper.errorPageFor.clear();
        else
            send({"finished", address, loadNumber(helper.navigationLoad)});
    }
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    helper.currentLoadFailed = true;

    // Its bare address is loaded in its place.
    if (helper.pageWithheld && g_error_matches(error, WEBKIT_POLICY_ERROR,
                                               WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    {
        helper.pageWithheld = false;
        return TRUE;
    }

    const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    // The guard cancels a request that no form of could leave the sign-in
    // behind; the page that asked for it is not one that was stopped.
    const bool refused = cancelled && helper.refusedSinceStart && !helper.stopAsked;
    send({"failed", uri != nullptr ? uri : "",
          refused     ? WebHelperProtocol::signInKept
          : cancelled ? "cancelled"
                      : error->message,
          loadNumber(helper.navigationLoad)});

    // A stopped load keeps what was shown; other failures show WebKit's error
    // page (the reason only, not the address).
    if (cancelled)
        return TRUE;

    helper.errorPageFor = uri != nullptr ? uri : "";
    return FALSE;
}

// The address a navigation to `uri` may go to: `uri` itself on the site or
// where it holds no sign-in, else its bare form; empty when it may go nowhere.
std::string navigationTarget(const std::string& uri)
{
    if (helper.guard.isSite(uri.c_str()) || !SignInGuard::carriesSignIn(uri, helper.signIn))
        return uri;

    return helper.guard.decide(uri.c_str(), nullptr).address;
}

// Tells the program that the page of its current load was not asked for: it
// would take the sign-in to another site.
void reportSignInKept(const std::string& uri)
{
    send({"failed", uri, WebHelperProtocol::signInKept, loadNumber(helper.requestedLoad)});
}

// Links that ask for a new window open in this view instead, when the user
// followed them; pages cannot open windows of their own.
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
{
    if (webkit_navigation_action_is_user_gesture(action))
    {
        const auto* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));

        // The extension gives it the program's headers when it goes to the site.
        if (uri != nullptr)
        {
            const auto target = navigationTarget(uri);

            if (target.empty())
                reportSignInKept(uri);
            else
                webkit_web_view_load_uri(view, target.c_str());
        }
    }

    return nullptr;
}

// The bare address of a withheld page, loaded once the view has let go of
// the page, unless the program asked for something else meanwhile.
struct BareLoad
{
    std::string address;
    unsigned long load;
};

gboolean loadBare(gpointer data)
{
    const std::unique_ptr<BareLoad> bare(static_cast<BareLoad*>(data));

    if (bare->load == helper.requestedLoad && helper.awaitingAnswer == 0 && !helper.stopAsked)
        webkit_web_view_load_uri(helper.view, bare->address.c_str());

    return G_SOURCE_REMOVE;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;

    auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);

    // What the view cannot show is not saved to disk either.
    if (!webkit_response_policy_decision_is_mime_type_supported(responseDecision))
    {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // The last moment before a page of another site is shown, where this
    // process sees its whole address: the extension's request went without
    // the fragment, which the page reads when it shows. A page whose address
    // still holds the sign-in is not shown, in any frame; the main frame goes
    // to the bare address instead, when there is one.
    const auto* requested =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(responseDecision));
    const std::string uri = requested != nullptr ? requested : "";
    const auto target = navigationTarget(uri);

    if (target == uri)
        return FALSE;

    webkit_policy_decision_ignore(decision);

    if (webkit_response_policy_decision_is_main_frame_main_resource(responseDecision))
    {
        if (target.empty())
            reportSignInKept(uri);
        else
        {
            helper.pageWithheld = true;
            g_idle_add(loadBare, new BareLoad{target, helper.requestedLoad});
        }
    }

    return TRUE;
}

gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer)
{
    if (std::strcmp(webkit_user_message_get_name(message), SignInGuard::refusedMessage) != 0)
        return FALSE;

    helper.refusedSinceStart = true;
    return TRUE;
}

void onPlugDestroyed(GtkWidget*, gpointer)
{
    helper.plug = nullptr;

    if (gtk_main_level() > 0)
        gtk_main_quit();
}

// The folder of the extension, "lib/orvex-player/web-extensions" beside the
// helper's own "bin" folder; empty when the extension is not there. Without it
// nothing would keep the sign-in on the site, so the helper does not start.
std::string extensionsFolder()
{
    char self[PATH_MAX];
    const auto length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);

    if (length <= 0)
        return {};

    self[length] = 0;
    auto* bin = g_path_get_dirname(self);
    auto* prefix = g_path_get_dirname(bin);
    auto* folder = g_build_filename(prefix, "lib", "orvex-player", "web-extensions", nullptr);
    auto* extension = g_build_filename(folder, "liborvex-web-guard.so", nullptr);
    std::string result = g_file_test(extension, G_FILE_TEST_IS_REGULAR) ? folder : "";

    for (auto* text : {bin, prefix, folder, extension})
        g_free(text);

    return result;
}

// Each new process that renders pages loads the extension with the site in force.
void onInitializeExtensions(WebKitWebContext* context, gpointer folder)
{
    webkit_web_context_set_web_extensions_directory(context, (const char*)folder);
    webkit_web_context_set_web_extensions_initialization_user_data(context, siteVariant());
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

    const auto extensions = extensionsFolder();

    if (extensions.empty())
    {
        std::fprintf(stderr, "orvex-web-helper: its extension is missing beside it.\n");
        return 4;
    }

    // One process renders every page of the view, so the site the extension
    // was told is the one in force for every request, across sites too.
    auto* dataManager = webkit_website_data_manager_new_ephemeral();
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager,
                                        "process-swap-on-cross-site-navigation-enabled", FALSE, nullptr));
    g_object_unref(dataManager);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(onInitializeExtensions),
                     (gpointer)extensions.c_str());

    helper.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    // Kept until the end, whatever happens to the plug that shows it.
    g_object_ref_sink(helper.view);

    auto* settings = webkit_web_view_get_settings(helper.view);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(helper.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    g_signal_connect(helper.view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
    g_signal_connect(helper.view, "create", G_CALLBACK(onCreate), nullptr);
    g_signal_connect(helper.view, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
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
