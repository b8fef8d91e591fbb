#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A folder of this user's own inside a folder that every user may write to
// (the temporary folder). Another user could have put a folder or a link of
// their own at its name to make the program write where they choose; such a
// folder is never used, and files in it are only ever made new.
class PrivateFolder
{
public:
    PrivateFolder() = delete;

    enum class Outcome
    {
        ready,      // the folder exists, is empty, and only this user can use it
        notOwn,     // a link, or a folder or file of another user, is at its name: left alone
        notEmptied, // what this user had at its name could not be deleted
        notCreated  // the folder could not be made
    };

    // Deletes what this user has at the folder's name, with everything in it,
    // and makes the folder anew, open to this user only.
    static Outcome makeEmpty(const juce::File& folder);

    // A stream that writes a new file, readable by this user only, made only
    // when nothing at all (no file, folder or link) is at that name yet: an
    // existing one is neither followed nor replaced. Null when it cannot be
    // made.
    static std::unique_ptr<juce::OutputStream> createNewFile(const juce::File& file);
};
