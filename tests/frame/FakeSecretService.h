#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A Secret Service of the test's own on the session bus, under a bus name of
// its own; while it lives, SECRET_SERVICE_BUS_NAME points the credential
// store at it. It holds at most one keyring with at most one entry, and it
// asks the "user" the way a desktop keyring does: through a prompt object
// that completes by itself after `promptDelayMs` (a negative delay: when the
// test calls completePrompts()).
//
// - noKeyring: there is no keyring yet; storing creates one, which prompts
//   for the new keyring's password.
// - lockedEntry: a keyring that was locked when the session started already
//   holds `entry`; reading it prompts to unlock the keyring. As with
//   gnome-keyring, a search that names the schema ("xdg:schema") misses the
//   entry until the keyring is unlocked.
// - silent: owns the name but answers none of the service's calls.
class FakeSecretService
{
public:
    enum class State
    {
        noKeyring,
        lockedEntry,
        silent
    };

    // An entry's attributes (as the store writes them) and its secret.
    struct Entry
    {
        juce::StringPairArray attributes{false};
        juce::String secret;
    };

    FakeSecretService(State state, int promptDelayMs, const Entry& entry);
    ~FakeSecretService();

    // False when the service could not take its bus name.
    bool isRunning() const;

    // The entry held now (an empty secret: none).
    Entry getEntry() const;

    // The prompts shown so far, each as the call that needed it
    // ("CreateCollection", "Unlock").
    juce::StringArray getPrompts() const;

    // The "user" answers the prompts that show, of a service made with a
    // negative delay.
    void completePrompts();

private:
    struct Service;
    std::unique_ptr<Service> service;
};
