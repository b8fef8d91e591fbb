#pragma once

#include "platform/InMemoryCredentialStore.h"

// The digest in the desktop's Secret Service (the keyring), in an entry of
// our own schema, "org.quillora.OrvexPlayer", told apart by what it holds and
// by the preferences file it belongs to.
//
// A service that does not answer is given a short time only, so that the
// program never hangs on it. A prompt that the service shows (the password
// of a new keyring, unlocking a locked one) waits for the user instead, as
// long as it takes; called on the message thread, the store goes on
// delivering the program's messages meanwhile, so its windows stay
// responsive, and a quit ends the wait. When the service does not answer,
// the store says so once in the log and keeps the digest in memory until the
// program ends; it never falls back to a plain file.
class SecretServiceCredentialStore : public CredentialStore
{
public:
    // `owner` names what the digest belongs to (the preferences file's path).
    explicit SecretServiceCredentialStore(const juce::String& owner, int timeoutMs = defaultTimeoutMs);

    bool store(const juce::String& digest) override;
    juce::String load() override;
    bool remove() override;

    // False once the service has failed to answer (or a quit ended a prompt);
    // from then on the digest lives in memory only.
    bool isUsingSecretService() const { return usingSecretService; }

    // How long the service may take to answer a call, a prompt's time with
    // the user not counted.
    static constexpr int defaultTimeoutMs = 2000;

    static const char* const schemaName;
    static const char* const kindAttribute;
    static const char* const kindValue;
    static const char* const ownerAttribute;

private:
    void internal_fallBackToMemory(const juce::String& reason);

    const juce::String owner;
    const int timeoutMs;
    bool usingSecretService = true;
    InMemoryCredentialStore memory;

    JUCE_DECLARE_NON_COPYABLE(SecretServiceCredentialStore)
};
