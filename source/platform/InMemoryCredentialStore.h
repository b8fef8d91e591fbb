#pragma once

#include "platform/CredentialStore.h"

// A store that lives as long as the object: the fallback when the desktop
// offers none, and a stand-in for the desktop's store in tests.
class InMemoryCredentialStore : public CredentialStore
{
public:
    InMemoryCredentialStore() = default;

    bool store(const juce::String& digest) override;
    juce::String load() override;
    bool remove() override;

    // While refusing, the store acts like one that cannot be reached: it keeps
    // nothing and finds nothing.
    void setRefusing(bool shouldRefuse);

private:
    juce::String digest;
    bool refusing = false;

    JUCE_DECLARE_NON_COPYABLE(InMemoryCredentialStore)
};
