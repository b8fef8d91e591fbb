#include "platform/SecretServiceCredentialStore.h"

#include <juce_events/juce_events.h>
#include <libsecret/secret.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

const char* const SecretServiceCredentialStore::schemaName = "org.quillora.OrvexPlayer";
const char* const SecretServiceCredentialStore::kindAttribute = "kind";
const char* const SecretServiceCredentialStore::kindValue = "startup-password-hash";
const char* const SecretServiceCredentialStore::ownerAttribute = "preferences";

namespace
{
// The look-up matches the entry by its own attributes alone. The library
// would otherwise add the schema's name ("xdg:schema") to every search, and a
// keyring that was locked when the session started (any keyring but the one
// the login unlocks) does not know its entries' schema until it is unlocked:
// such a search finds nothing, so the keyring never asks to be unlocked and
// the stored sign-in is lost at every start. Storing still writes the name, so
// entries written before and after this are the same and both are found.
const SecretSchema& getSchema()
{
    static const SecretSchema schema = {
        SecretServiceCredentialStore::schemaName,
        SECRET_SCHEMA_DONT_MATCH_NAME,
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

struct PendingCall;
using CallHolder = std::shared_ptr<PendingCall>;

// Starts the operation on the opened service; `callbackData` is a new
// CallHolder that the operation's completion callback takes over.
using StartOperation = std::function<void(SecretService*, GCancellable*, gpointer callbackData)>;

// One operation on the service, run on a thread and a main context of its
// own. It is shared with the completion callbacks, so that a call given up
// after its time-out can still complete (or never) without touching freed
// memory.
//
// The time-out is for a service that does not answer. While the service
// shows a prompt (a new keyring's password, unlocking a keyring) the call
// waits for the user instead, however long that takes; the time-out starts
// afresh when the prompt is over.
struct PendingCall
{
    PendingCall(int timeoutMs_, StartOperation start_) : timeoutMs(timeoutMs_), start(std::move(start_))
    {
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        cancellable = g_cancellable_new();
    }

    ~PendingCall()
    {
        if (value != nullptr)
            secret_value_unref(value);
        g_clear_error(&error);
        g_clear_object(&service);
        g_object_unref(cancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // The rest runs on the call's own thread, but for `waitingForUser`,
    // `requestCancel` and `done`.

    void armTimers()
    {
        disarmTimers();
        cancelTimer = attachTimeout(timeoutMs, cancelCall);
        giveUpTimer = attachTimeout(timeoutMs + giveUpAfterCancelMs, giveUpCall);
    }

    void disarmTimers()
    {
        for (auto** timer : {&cancelTimer, &giveUpTimer})
        {
            if (*timer != nullptr)
            {
                g_source_destroy(*timer);
                g_source_unref(*timer);
                *timer = nullptr;
            }
        }
    }

    void promptStarted()
    {
        ++promptsShowing;
        disarmTimers();
        waitingForUser = true;
    }

    void promptEnded()
    {
        if (--promptsShowing > 0)
            return;

        waitingForUser = false;
        if (cancelRequested)
            armGiveUpTimer();
        else
            armTimers();
    }

    // After a cancel: only a short time for the call to end.
    void armGiveUpTimer()
    {
        disarmTimers();
        giveUpTimer = attachTimeout(giveUpAfterCancelMs, giveUpCall);
    }

    void finish()
    {
        finished = true;
        g_main_loop_quit(loop);
    }

    // From any thread: cancels the call (which dismisses a prompt that shows)
    // and gives it a short time to end.
    void requestCancel()
    {
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean
            {
                auto& call = *static_cast<PendingCall*>(data);
                call.cancelRequested = true;
                call.armGiveUpTimer();
                g_cancellable_cancel(call.cancellable);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(source, context);
        g_source_unref(source);
    }

    static gboolean cancelCall(gpointer data)
    {
        auto& call = *static_cast<PendingCall*>(data);
        forget(call.cancelTimer);
        g_cancellable_cancel(call.cancellable);
        return G_SOURCE_REMOVE;
    }

    static gboolean giveUpCall(gpointer data)
    {
        auto& call = *static_cast<PendingCall*>(data);
        forget(call.giveUpTimer);
        g_main_loop_quit(call.loop);
        return G_SOURCE_REMOVE;
    }

    // A timer that fires once: its context drops it after this dispatch.
    static void forget(GSource*& timer)
    {
        g_source_unref(timer);
        timer = nullptr;
    }

    GSource* attachTimeout(int ms, GSourceFunc function)
    {
        GSource* source = g_timeout_source_new((guint)ms);
        g_source_set_callback(source, function, this, nullptr);
        g_source_attach(source, context);
        return source;
    }

    // A call that does not even answer its cancellation within this time is
    // given up and left to its holder.
    static constexpr int giveUpAfterCancelMs = 1000;

    GMainContext* context;
    GMainLoop* loop;
    GCancellable* cancellable;
    const int timeoutMs;
    StartOperation start;
    SecretService* service = nullptr;

    GSource* cancelTimer = nullptr;
    GSource* giveUpTimer = nullptr;
    int promptsShowing = 0;
    bool cancelRequested = false;

    bool finished = false;
    gboolean succeeded = FALSE;
    SecretValue* value = nullptr;
    GError* error = nullptr;

    std::atomic<bool> waitingForUser{false};
    juce::WaitableEvent done;

    JUCE_DECLARE_NON_COPYABLE(PendingCall)
};

// Our own kind of service proxy: the same as the library's, but it tells the
// call when a prompt starts and ends, so that the time-out leaves the user be.
const char* const callKey = "orvex-pending-call";
SecretServiceClass* libraryServiceClass = nullptr;

struct PromptWait
{
    std::weak_ptr<PendingCall> call;
    GAsyncReadyCallback callback;
    gpointer userData;
};

void onPromptEnded(GObject* source, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<PromptWait> wait(static_cast<PromptWait*>(data));
    if (auto call = wait->call.lock())
        call->promptEnded();
    wait->callback(source, result, wait->userData);
}

void promptAsync(SecretService* self, SecretPrompt* prompt, const GVariantType* returnType,
                 GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData)
{
    std::weak_ptr<PendingCall> call;
    if (auto* held = static_cast<std::weak_ptr<PendingCall>*>(g_object_get_data(G_OBJECT(self), callKey)))
        call = *held;
    if (auto pending = call.lock())
        pending->promptStarted();

    // The library's own prompting shows the prompt and waits for its end;
    // its finishing half is inherited unchanged.
    libraryServiceClass->prompt_async(self, prompt, returnType, cancellable, onPromptEnded,
                                      new PromptWait{call, callback, userData});
}

void initialisePromptAwareClass(gpointer serviceClass, gpointer)
{
    libraryServiceClass = static_cast<SecretServiceClass*>(g_type_class_peek_parent(serviceClass));
    static_cast<SecretServiceClass*>(serviceClass)->prompt_async = promptAsync;
}

GType getPromptAwareServiceType()
{
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "OrvexPromptAwareSecretService", sizeof(SecretServiceClass),
        initialisePromptAwareClass, sizeof(SecretService), nullptr, GTypeFlags(0));
    return type;
}

void onServiceOpened(GObject*, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<CallHolder> holder(static_cast<CallHolder*>(data));
    auto& call = **holder;

    call.service = secret_service_open_finish(result, &call.error);
    if (call.service == nullptr)
    {
        call.finish();
        return;
    }

    g_object_set_data_full(G_OBJECT(call.service), callKey, new std::weak_ptr<PendingCall>(*holder),
                           [](gpointer weak) { delete static_cast<std::weak_ptr<PendingCall>*>(weak); });
    // What the operation refers to lives only while the caller waits.
    const auto start = std::move(call.start);
    call.start = nullptr;
    start(call.service, call.cancellable, new CallHolder(*holder));
}

// On the call's own thread: opens a service proxy of our kind and runs the
// operation on it until it completes or is given up.
void runOnCallThread(const CallHolder& call)
{
    g_main_context_push_thread_default(call->context);
    call->armTimers();
    secret_service_open(getPromptAwareServiceType(), nullptr, SECRET_SERVICE_OPEN_SESSION, call->cancellable,
                        onServiceOpened, new CallHolder(call));

    if (!call->finished)
        g_main_loop_run(call->loop);

    call->disarmTimers();
    if (call->finished)
    {
        // The proxy's teardown hands its last clean-ups (its signal
        // subscriptions) to this context: run them now, or they are never run
        // and what they free stays allocated. A call given up keeps its proxy
        // for the operation that may still complete.
        g_clear_object(&call->service);
        while (g_main_context_iteration(call->context, FALSE))
        {
        }
    }
    g_main_context_pop_thread_default(call->context);
}

// Waits for the call's thread. On the message thread, while the service
// waits for the user, the program goes on delivering its messages, so its
// windows paint and answer; a quit meanwhile cancels the call.
void waitForCall(PendingCall& call)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messages != nullptr && messages->isThisTheMessageThread();
    bool quitting = false;

    for (;;)
    {
        const bool deliverMessages = onMessageThread && !quitting && call.waitingForUser;
        if (call.done.wait(deliverMessages ? 0 : 20))
            return;

        if (deliverMessages && !messages->runDispatchLoopUntil(20))
        {
            quitting = true;
            call.requestCancel();
        }
    }
}

// Runs one operation: `start` is called on the call's own thread with the
// opened service.
CallHolder runCall(int timeoutMs, StartOperation start)
{
    auto call = std::make_shared<PendingCall>(timeoutMs, std::move(start));
    std::thread worker(
        [call]
        {
            runOnCallThread(call);
            call->done.signal();
        });
    waitForCall(*call);
    worker.join();
    return call;
}

enum class Operation
{
    store,
    lookup,
    clear
};

template <Operation operation> void onCallFinished(GObject* source, GAsyncResult* result, gpointer userData)
{
    const std::unique_ptr<CallHolder> holder(static_cast<CallHolder*>(userData));
    auto& call = **holder;
    auto* service = SECRET_SERVICE(source);

    if constexpr (operation == Operation::store)
        call.succeeded = secret_service_store_finish(service, result, &call.error);
    else if constexpr (operation == Operation::lookup)
        call.value = secret_service_lookup_finish(service, result, &call.error);
    else
        call.succeeded = secret_service_clear_finish(service, result, &call.error);

    call.finish();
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
    if (call.cancelRequested)
        return "the program quit while the keyring was asking";

    if (!call.finished ||
        (call.error != nullptr && g_error_matches(call.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)))
        return "no answer within the time allowed";

    if (call.error != nullptr)
        return juce::String::fromUTF8(call.error->message);

    return "the service refused the request";
}

bool hasAnswered(const PendingCall& call)
{
    return call.finished && call.error == nullptr;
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
        SecretValue* value = secret_value_new(digest.toRawUTF8(), -1, "text/plain");
        const auto call =
            runCall(timeoutMs,
                    [&](SecretService* service, GCancellable* cancellable, gpointer data)
                    {
                        secret_service_store(service, &getSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                             "Orvex-Player sign-in", value, cancellable,
                                             onCallFinished<Operation::store>, data);
                    });
        secret_value_unref(value);
        g_hash_table_unref(attributes);

        if (hasAnswered(*call) && call->succeeded)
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
                                  [&](SecretService* service, GCancellable* cancellable, gpointer data)
                                  {
                                      secret_service_lookup(service, &getSchema(), attributes, cancellable,
                                                            onCallFinished<Operation::lookup>, data);
                                  });
        g_hash_table_unref(attributes);

        if (hasAnswered(*call))
        {
            if (call->value == nullptr)
                return {};

            gsize length = 0;
            const auto* text = secret_value_get(call->value, &length);
            return juce::String::fromUTF8(text, (int)length);
        }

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
                                  [&](SecretService* service, GCancellable* cancellable, gpointer data)
                                  {
                                      secret_service_clear(service, &getSchema(), attributes, cancellable,
                                                           onCallFinished<Operation::clear>, data);
                                  });
        g_hash_table_unref(attributes);

        // Clearing an entry that is not there is no failure.
        if (hasAnswered(*call))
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
