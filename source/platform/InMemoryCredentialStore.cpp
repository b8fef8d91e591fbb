/*
 * Keeps one digest in memory; while refusing, store and remove fail and load returns an empty
 * string.
 */
#include "platform/InMemoryCredentialStore.h"

bool InMemoryCredentialStore::store(const juce::String& newDigest)
{
    if (refusing)
        return false;

    digest = newDigest;
    return true;
}

juce::String InMemoryCredentialStore::load()
{
    return refusing ? juce::String() : digest;
}

bool InMemoryCredentialStore::remove()
{
    if (refusing)
        return false;

    digest.clear();
    return true;
}

// The kept digest stays while refusing and loads again once refusing ends.
void InMemoryCredentialStore::setRefusing(bool shouldRefuse)
{
    refusing = shouldRefuse;
}
