#pragma once

#include "platform/InMemoryCredentialStore.h"

// The digest in the desktop's Secret Service (the keyring), in an entry of
// our own schema, "org.quillora.OrvexPlayer", told apart by what it holds and
// by the preferences file it belongs to.
//
// Every call waits at most a short time for the service: a locked keyring
// may wait for a password prompt that nobody answers, and start-up must not
// hang on it. When the service does not answer, the store says so once in
// the log and keeps the digest in memory until the program ends; it never
// falls back to a plain file.
class SecretServiceCredentialStore : public CredentialStore
{
public:
    // `owner` names what the digest belongs to (the preferences file's path).
    explicit SecretServiceCredentialStore(const juce::String& owner, int timeoutMs = defaultTimeoutMs);

    bool store(const juce::String& digest) override;
    juce::String load() override;
    bool remove() override;

    // False once the service has failed to answer; from then on the digest
    // lives in memory only.
    bool isUsingSecretService() const { return usingSecretService; }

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
