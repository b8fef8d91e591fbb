/*
 * Answers the freedesktop Secret Service calls that a credential store makes, on a session-bus
 * connection owned by a thread of its own, holding at most one stored entry. The constructor
 * starts run() on that thread. It waits up to 10 s for run() to connect, claim a bus name unique
 * to this process and register the service object, and only then publishes the name in
 * SECRET_SERVICE_BUS_NAME. run() serves calls on its own GLib main loop until the destructor posts
 * a quit into that loop's context and joins. Prompts for creating the keyring and for unlocking
 * finish after promptDelayMs. When the delay is negative, they finish only when completePrompts()
 * is called.
 */
#include "frame/FakeSecretService.h"

#include "support/TestEnvironment.h"

#include <gio/gio.h>

#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Gives gio the interfaces and method signatures that objects are registered with; only the
// methods this service answers are declared.
const char* const introspection = R"xml(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/>
      <arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/>
      <arg type="a{o(oayays)}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/><arg type="b" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>)xml";

// Fixed object paths: one session and one item, so the service holds at most one entry.
const char* const servicePath = "/org/freedesktop/secrets";
const char* const sessionPath = "/org/freedesktop/secrets/session/s1";
const char* const itemPath = "/org/freedesktop/secrets/collection/login/i1";
// The collection is registered under its own path and under the default alias, so a client using
// either reaches the same handler.
const char* const collectionPaths[] = {"/org/freedesktop/secrets/collection/login",
                                       "/org/freedesktop/secrets/aliases/default"};
} // namespace

struct FakeSecretService::Service
{
    // The bus name carries the process id, so test processes sharing a session bus do not compete
    // for it. If run() does not signal within 10 s, or reports failure, the variable stays unset
    // and isRunning() reports false.
    Service(State state_, int promptDelayMs_, const Entry& entry_)
        : state(state_), promptDelayMs(promptDelayMs_),
          busName("org.quillora.test.SecretService.p" + juce::String((int)::getpid())), entry(entry_),
          locked(state_ == State::lockedEntry)
    {
        thread = std::thread([this] { run(); });
        started.wait(10000);
        if (running)
            TestEnvironment::setVariable("SECRET_SERVICE_BUS_NAME", busName);
    }

    ~Service()
    {
        // Cleared first, so nothing started after this point finds a service that is going away.
        // The quit runs inside the service's context, on its thread. When run() never entered the
        // loop, it returns by itself and the join still ends.
        TestEnvironment::setVariable("SECRET_SERVICE_BUS_NAME", {});
        if (loop != nullptr)
            g_main_context_invoke(
                context,
                [](gpointer self) -> gboolean
                {
                    g_main_loop_quit(static_cast<Service*>(self)->loop);
                    return G_SOURCE_REMOVE;
                },
                this);
        thread.join();
    }

    void run()
    {
        context = g_main_context_new();
        // Pushing the context as this thread's default makes gio dispatch method calls for the
        // objects registered below to this loop.
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        nodeInfo = g_dbus_node_info_new_for_xml(introspection, nullptr);

        // A connection of its own, so that the service answers on this
        // thread while the test's thread waits in the credential store.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // The flags make gio authenticate and greet the bus as a message-bus connection, so
        // RequestName can follow on it.
        connection = address == nullptr
                         ? nullptr
                         : g_dbus_connection_new_for_address_sync(
                               address,
                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                               nullptr, nullptr, nullptr);
        g_free(address);

        if (connection != nullptr)
        {
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", busName.toRawUTF8(), 4u /* do not queue */),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            guint32 answer = 0;
            if (reply != nullptr)
            {
                g_variant_get(reply, "(u)", &answer);
                g_variant_unref(reply);
            }

            // Any failure on the way, a missing reply included, leaves answer at 0 and running
            // false, and the loop is then never run.
            running = answer == 1 /* primary owner */ &&
                      registerObject(servicePath, "org.freedesktop.Secret.Service");
            // In the locked state the keyring exists from the start; otherwise its collection
            // objects appear only once a CreateCollection prompt completes.
            if (running && state == State::lockedEntry)
                registerCollection();
        }

        // Signalled after running is settled, so the constructor, which waits on this, reads its
        // final value.
        started.signal();
        if (running)
            g_main_loop_run(loop);

        // After the loop ends: calls held back in the silent state are dropped without a reply,
        // the results the prompts hold are released, and objects are unregistered before the
        // connection is closed.
        for (auto* invocation : unanswered)
            g_object_unref(invocation);
        for (auto& prompt : prompts)
            g_variant_unref(prompt->result);
        for (auto id : registrations)
            g_dbus_connection_unregister_object(connection, id);
        if (connection != nullptr)
        {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_dbus_node_info_unref(nodeInfo);
        g_main_context_pop_thread_default(context);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    bool registerObject(const juce::String& path, const char* interfaceName)
    {
        // Only method calls are handled; there are no properties. The Service is passed as user
        // data. Each id is kept so run() can unregister it, and an id of 0 means gio refused the
        // registration.
        static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
        const auto id = g_dbus_connection_register_object(
            connection, path.toRawUTF8(), g_dbus_node_info_lookup_interface(nodeInfo, interfaceName), &vtable,
            this, nullptr, nullptr);
        if (id == 0)
            return false;
        registrations.push_back(id);
        return true;
    }

    void registerCollection()
    {
        // Failures are ignored, so a second call for paths that are already registered leaves
        // things as they were.
        for (auto* path : collectionPaths)
            registerObject(path, "org.freedesktop.Secret.Collection");
    }

    static void onMethodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self)
    {
        static_cast<Service*>(self)->answer(path, method, parameters, invocation);
    }

    void answer(const juce::String& path, const juce::String& method, GVariant* parameters,
                GDBusMethodInvocation* invocation)
    {
        // In the silent state no call is answered: a reference keeps the invocation alive, and the
        // caller waits for a reply that does not come.
        if (state == State::silent)
        {
            unanswered.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
            return;
        }

        if (method == "OpenSession")
        {
            const gchar* algorithm = nullptr;
            g_variant_get(parameters, "(&sv)", &algorithm, nullptr);
            // Only the "plain" algorithm is accepted, so secrets travel as plain bytes; the
            // session's output is an empty string.
            if (juce::String(algorithm) != "plain")
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.NotSupported", "only plain sessions");
            else
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(vo)", g_variant_new_string(""), sessionPath));
        }
        else if (method == "CreateCollection")
        {
            // The keyring comes once the user has chosen its password.
            const auto prompt = startPrompt("CreateCollection", g_variant_new_object_path(collectionPaths[0]),
                                            [this] { registerCollection(); });
            // The collection path returned is "/". The keyring's path comes instead as the
            // prompt's result, carried in its Completed signal.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", "/", prompt.toRawUTF8()));
        }
        else if (method == "CreateItem")
        {
            storeItem(parameters);
            // No prompt is needed here: the item path is returned, with "/" in place of a prompt.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", itemPath, "/"));
        }
        else if (method == "SearchItems")
        {
            answerSearch(parameters, invocation);
        }
        else if (method == "Unlock")
        {
            const gchar* const unlocked[] = {itemPath, nullptr};
            // Nothing is unlocked at once. The item's path comes in the prompt's result, and
            // locked is cleared only when the prompt completes.
            const auto prompt = startPrompt("Unlock", g_variant_new_objv(unlocked, -1),
                                            [this]
                                            {
                                                const juce::ScopedLock sl(lock);
                                                locked = false;
                                            });
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@aoo)", g_variant_new_objv(nullptr, 0), prompt.toRawUTF8()));
        }
        else if (method == "GetSecrets")
        {
            answerGetSecrets(invocation);
        }
        else if (method == "Prompt")
        {
            // The reply goes first and the prompt completes later, so Completed always follows the
            // return of Prompt().
            g_dbus_method_invocation_return_value(invocation, nullptr);
            completePromptLater(path);
        }
        else if (method == "Dismiss")
        {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // Dismissing reports dismissed with an empty result and runs no onAccepted, so the
            // keyring stays locked or uncreated.
            emitCompleted(path, true, g_variant_new_string(""));
        }
        else
        {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       method.toRawUTF8());
        }
    }

    // Held by unique_ptr, so the address handed to a timer stays valid while prompts grows.
    // service lets the static callbacks reach the connection. result holds a sunk reference, which
    // run() releases.
    struct Prompt
    {
        Service* service;
        juce::String path;
        GVariant* result;
        std::function<void()> onAccepted;
        bool showing = false; // waits for completePrompts()
    };

    // Registers a prompt object; Prompt() on it completes after the delay.
    juce::String startPrompt(const juce::String& why, GVariant* result, std::function<void()> onAccepted)
    {
        // Numbered from p1 up, so each prompt gets its own object path. why records which method
        // asked, under the lock, for getPrompts().
        const juce::String path = "/org/freedesktop/secrets/prompt/p" + juce::String(++promptCount);
        registerObject(path, "org.freedesktop.Secret.Prompt");
        prompts.push_back(
            std::make_unique<Prompt>(Prompt{this, path, g_variant_ref_sink(result), std::move(onAccepted)}));
        const juce::ScopedLock sl(lock);
        promptsShown.add(why);
        return path;
    }

    void completePromptLater(const juce::String& path)
    {
        for (auto& prompt : prompts)
        {
            if (prompt->path != path)
                continue;
            // A negative delay leaves the prompt showing until the test's thread calls
            // completePrompts().
            if (promptDelayMs < 0)
            {
                prompt->showing = true;
                continue;
            }
            // The timer is attached to the service's context, so the completion runs once, on the
            // service's thread.
            GSource* timer = g_timeout_source_new((guint)promptDelayMs);
            g_source_set_callback(
                timer,
                [](gpointer data) -> gboolean
                {
                    complete(*static_cast<Prompt*>(data));
                    return G_SOURCE_REMOVE;
                },
                prompt.get(), nullptr);
            g_source_attach(timer, context);
            g_source_unref(timer);
        }
    }

    static void complete(Prompt& prompt)
    {
        prompt.showing = false;
        // Runs before Completed is emitted, so the unlocked state or the collection objects are
        // already in place when the client sees the signal.
        prompt.onAccepted();
        prompt.service->emitCompleted(prompt.path, false, prompt.result);
    }

    // Runs on the service's thread, posted there by completePrompts(). Each showing prompt
    // completes, and the source is removed after this one run.
    static gboolean completeShowingPrompts(gpointer self)
    {
        for (auto& prompt : static_cast<Service*>(self)->prompts)
            if (prompt->showing)
                complete(*prompt);
        return G_SOURCE_REMOVE;
    }

    void emitCompleted(const juce::String& path, bool dismissed, GVariant* result)
    {
        // With no destination the signal goes to every listener on the prompt's path; dismissed is
        // false for a completion and true for Dismiss.
        g_dbus_connection_emit_signal(connection, nullptr, path.toRawUTF8(), "org.freedesktop.Secret.Prompt",
                                      "Completed", g_variant_new("(bv)", dismissed, result), nullptr);
    }

    void storeItem(GVariant* parameters)
    {
        GVariant* properties = nullptr;
        GVariant* secret = nullptr;
        gboolean replace = FALSE;
        // The "@" formats hand back new references to the properties and the secret, which are
        // released below.
        g_variant_get(parameters, "(@a{sv}@(oayays)b)", &properties, &secret, &replace);

        Entry stored;
        GVariant* attributes = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes",
                                                      G_VARIANT_TYPE("a{ss}"));
        if (attributes != nullptr)
        {
            GVariantIter iter;
            const gchar* key = nullptr;
            const gchar* value = nullptr;
            g_variant_iter_init(&iter, attributes);
            while (g_variant_iter_next(&iter, "{&s&s}", &key, &value))
                stored.attributes.set(key, value);
            g_variant_unref(attributes);
        }

        // The secret struct holds session, parameters, value and content type; child 2 is the
        // value's bytes, decoded as UTF-8.
        GVariant* bytes = g_variant_get_child_value(secret, 2);
        gsize length = 0;
        const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &length, 1));
        stored.secret = juce::String::fromUTF8(data, (int)length);
        g_variant_unref(bytes);
        g_variant_unref(secret);
        g_variant_unref(properties);

        const juce::ScopedLock sl(lock);
        // The single entry is replaced whole, under the lock, since getEntry() copies it from the
        // test's thread.
        entry = stored;
    }

    bool entryMatches(GVariant* parameters) const
    {
        GVariant* query = g_variant_get_child_value(parameters, 0);
        GVariantIter iter;
        const gchar* key = nullptr;
        const gchar* value = nullptr;
        // An empty secret means no entry, and nothing matches it. Otherwise each queried attribute
        // must be stored with the same value, so an empty query matches. For example, {"user":
        // "u"} matches an entry stored with "user" and "xdg:schema"; adding "xdg:schema" to that
        // query while locked does not. Called with the lock held.
        bool matches = entry.secret.isNotEmpty();
        g_variant_iter_init(&iter, query);
        while (g_variant_iter_next(&iter, "{&s&s}", &key, &value))
        {
            // As gnome-keyring does: a keyring that is locked since it was
            // loaded knows its entries' other attributes but not their schema
            // name, so a search that names the schema misses a locked entry.
            if (locked && juce::String(key) == "xdg:schema")
                matches = false;
            matches =
                matches && entry.attributes.getAllKeys().contains(key) && entry.attributes[key] == value;
        }
        g_variant_unref(query);
        return matches;
    }

    void answerSearch(GVariant* parameters, GDBusMethodInvocation* invocation)
    {
        const juce::ScopedLock sl(lock);
        const gchar* const found[] = {itemPath, nullptr};
        const gchar* const none[] = {nullptr};
        // A match goes into the unlocked list or the locked list, depending on locked; the other
        // list is empty.
        const bool matches = entryMatches(parameters);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ao@ao)", g_variant_new_objv(matches && !locked ? found : none, -1),
                                      g_variant_new_objv(matches && locked ? found : none, -1)));
    }

    void answerGetSecrets(GDBusMethodInvocation* invocation)
    {
        const juce::ScopedLock sl(lock);
        GVariantBuilder secrets;
        g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
        // Nothing is returned while locked or without an entry. The requested items and session
        // are not consulted, the parameters are empty and the content type is text/plain.
        if (!locked && entry.secret.isNotEmpty())
        {
            const auto utf8 = entry.secret.toRawUTF8();
            g_variant_builder_add(&secrets, "{o(o@ay@ays)}", itemPath, sessionPath,
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, utf8, std::strlen(utf8), 1),
                                  "text/plain");
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{o(oayays)})", &secrets));
    }

    const State state;
    const int promptDelayMs;
    const juce::String busName;

    // Guards entry, locked and promptsShown, which the test's thread reads through the accessors
    // below.
    juce::CriticalSection lock;
    Entry entry;
    bool locked;
    juce::StringArray promptsShown;

    // The service's own thread only.
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* nodeInfo = nullptr;
    std::vector<guint> registrations;
    std::vector<GDBusMethodInvocation*> unanswered;
    std::vector<std::unique_ptr<Prompt>> prompts;
    int promptCount = 0;

    // Written by run() before started is signalled.
    bool running = false;
    juce::WaitableEvent started;
    std::thread thread;
};

// Blocks until the service is up or 10 s have passed.
FakeSecretService::FakeSecretService(State state, int promptDelayMs, const Entry& entry)
    : service(std::make_unique<Service>(state, promptDelayMs, entry))
{
}

FakeSecretService::~FakeSecretService() = default;

bool FakeSecretService::isRunning() const
{
    // False when no session bus was reached, the name was already taken, or the service object
    // could not be registered.
    return service->running;
}

FakeSecretService::Entry FakeSecretService::getEntry() const
{
    const juce::ScopedLock sl(service->lock);
    return service->entry;
}

juce::StringArray FakeSecretService::getPrompts() const
{
    const juce::ScopedLock sl(service->lock);
    return service->promptsShown;
}

void FakeSecretService::completePrompts()
{
    // Queues the completion on the service's thread and returns at once; the Completed signals are
    // emitted there afterwards.
    g_main_context_invoke(service->context, Service::completeShowingPrompts, service.get());
}
