#pragma once

#include <juce_core/juce_core.h>

// Where the stored sign-in's password digest is kept, away from the
// preferences file. One store holds one digest.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // Keeps the digest in place of the one held before. Returns false when it
    // could not be kept for later runs.
    virtual bool store(const juce::String& digest) = 0;

    // The digest held, or an empty text when there is none.
    virtual juce::String load() = 0;

    // Forgets the digest. Returns false when the store could not be reached.
    virtual bool remove() = 0;
};
