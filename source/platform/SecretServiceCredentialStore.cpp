#include "platform/SecretServiceCredentialStore.h"

#include <libsecret/secret.h>

#include <memory>

const char* const SecretServiceCredentialStore::schemaName = "org.quillora.OrvexPlayer";
const char* const SecretServiceCredentialStore::kindAttribute = "kind";
const char* const SecretServiceCredentialStore::kindValue = "startup-password-hash";
const char* const SecretServiceCredentialStore::ownerAttribute = "preferences";

namespace
{
const SecretSchema& getSchema()
{
    static const SecretSchema schema = {
        SecretServiceCredentialStore::schemaName,
        SECRET_SCHEMA_NONE,
        {
            {SecretServiceCredentialStore::kindAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {SecretServiceCredentialStore::ownerAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return schema;
}

// One asynchronous call to the service, run on a main context of its own.
// It is shared with the completion callback, so that a call given up after
// its time-out can still complete (or never) without touching freed memory.
struct PendingCall
{
    PendingCall()
    {
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        cancellable = g_cancellable_new();
    }

    ~PendingCall()
    {
        if (password != nullptr)
            secret_password_free(password);
        g_clear_error(&error);
        g_object_unref(cancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    GMainContext* context;
    GMainLoop* loop;
    GCancellable* cancellable;
    bool finished = false;
    gboolean succeeded = FALSE;
    gchar* password = nullptr;
    GError* error = nullptr;

    JUCE_DECLARE_NON_COPYABLE(PendingCall)
};

using CallHolder = std::shared_ptr<PendingCall>;

enum class Operation
{
    store,
    lookup,
    clear
};

template <Operation operation> void onCallFinished(GObject*, GAsyncResult* result, gpointer userData)
{
    const std::unique_ptr<CallHolder> holder(static_cast<CallHolder*>(userData));
    auto& call = **holder;

    if constexpr (operation == Operation::store)
        call.succeeded = secret_password_store_finish(result, &call.error);
    else if constexpr (operation == Operation::lookup)
        call.password = secret_password_lookup_finish(result, &call.error);
    else
        call.succeeded = secret_password_clear_finish(result, &call.error);

    call.finished = true;
    g_main_loop_quit(call.loop);
}

gboolean cancelCall(gpointer userData)
{
    g_cancellable_cancel(static_cast<PendingCall*>(userData)->cancellable);
    return G_SOURCE_REMOVE;
}

gboolean giveUpCall(gpointer userData)
{
    g_main_loop_quit(static_cast<PendingCall*>(userData)->loop);
    return G_SOURCE_REMOVE;
}

GSource* attachTimeout(PendingCall& call, int ms, GSourceFunc function)
{
    GSource* source = g_timeout_source_new((guint)ms);
    g_source_set_callback(source, function, &call, nullptr);
    g_source_attach(source, call.context);
    return source;
}

void detach(GSource* source)
{
    g_source_destroy(source);
    g_source_unref(source);
}

// Starts the call with `start(cancellable, callbackData)` and runs the call's
// own context until it completes. After `timeoutMs` the call is cancelled;
// a call that does not even answer its cancellation within a second more is
// given up and left to its holder.
template <typename Start> CallHolder runCall(int timeoutMs, Start&& start)
{
    auto call = std::make_shared<PendingCall>();
    g_main_context_push_thread_default(call->context);

    start(call->cancellable, (gpointer) new CallHolder(call));

    auto* cancelTimer = attachTimeout(*call, timeoutMs, cancelCall);
    auto* giveUpTimer = attachTimeout(*call, timeoutMs + 1000, giveUpCall);

    if (!call->finished)
        g_main_loop_run(call->loop);

    detach(cancelTimer);
    detach(giveUpTimer);
    g_main_context_pop_thread_default(call->context);
    return call;
}

GHashTable* makeAttributes(const juce::String& owner)
{
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup(SecretServiceCredentialStore::kindAttribute),
                        g_strdup(SecretServiceCredentialStore::kindValue));
    g_hash_table_insert(attributes, g_strdup(SecretServiceCredentialStore::ownerAttribute),
                        g_strdup(owner.toRawUTF8()));
    return attributes;
}

// Why a call failed, for the log; never anything of the digest.
juce::String describeFailure(const PendingCall& call)
{
    if (!call.finished ||
        (call.error != nullptr && g_error_matches(call.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)))
        return "no answer within the time allowed";

    if (call.error != nullptr)
        return juce::String::fromUTF8(call.error->message);

    return "the service refused the request";
}
} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(const juce::String& owner_, int timeoutMs_)
    : owner(owner_), timeoutMs(timeoutMs_)
{
}

bool SecretServiceCredentialStore::store(const juce::String& digest)
{
    if (usingSecretService)
    {
        GHashTable* attributes = makeAttributes(owner);
        const auto call =
            runCall(timeoutMs,
                    [&](GCancellable* cancellable, gpointer data)
                    {
                        secret_password_storev(&getSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                               "Orvex-Player sign-in", digest.toRawUTF8(), cancellable,
                                               onCallFinished<Operation::store>, data);
                    });
        g_hash_table_unref(attributes);

        if (call->finished && call->error == nullptr && call->succeeded)
            return true;

        internal_fallBackToMemory(describeFailure(*call));
    }

    memory.store(digest);
    return false;
}

juce::String SecretServiceCredentialStore::load()
{
    if (usingSecretService)
    {
        GHashTable* attributes = makeAttributes(owner);
        const auto call = runCall(timeoutMs,
                                  [&](GCancellable* cancellable, gpointer data) {
                                      secret_password_lookupv(&getSchema(), attributes, cancellable,
                                                              onCallFinished<Operation::lookup>, data);
                                  });
        g_hash_table_unref(attributes);

        if (call->finished && call->error == nullptr)
            return call->password != nullptr ? juce::String::fromUTF8(call->password) : juce::String();

        internal_fallBackToMemory(describeFailure(*call));
    }

    return memory.load();
}

bool SecretServiceCredentialStore::remove()
{
    if (usingSecretService)
    {
        GHashTable* attributes = makeAttributes(owner);
        const auto call = runCall(timeoutMs,
                                  [&](GCancellable* cancellable, gpointer data) {
                                      secret_password_clearv(&getSchema(), attributes, cancellable,
                                                             onCallFinished<Operation::clear>, data);
                                  });
        g_hash_table_unref(attributes);

        // Clearing an entry that is not there is no failure.
        if (call->finished && call->error == nullptr)
            return true;

        internal_fallBackToMemory(describeFailure(*call));
    }

    memory.remove();
    return false;
}

void SecretServiceCredentialStore::internal_fallBackToMemory(const juce::String& reason)
{
    usingSecretService = false;
    juce::Logger::writeToLog("The desktop's credential store cannot be used (" + reason +
                             "): the stored sign-in is kept in memory until the program ends");
}
