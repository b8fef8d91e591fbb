#pragma once

#include <juce_core/juce_core.h>

// Reads a small file from outside whole, never more than a bound. The
// toolkit's loaders read until the end, which a link to an endless device
// never reaches, and block on a named pipe that nobody writes; here the
// file is opened without waiting and at most one byte past the bound is read.
class SmallFileReader
{
public:
    SmallFileReader() = delete;

    enum class Result
    {
        read,     // `data` holds the whole file
        missing,  // no such file, or a folder
        tooLarge, // more than maxBytes (a regular file is not read then)
        failed    // it could not be opened or read
    };

    static Result read(const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);
};
