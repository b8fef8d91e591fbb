#pragma once

#include <juce_core/juce_core.h>

// A large catalog for the benchmarks, and a users folder in which part of its
// chapters are downloaded.
class BenchCatalog
{
public:
    // numChapters chapters in courses of lessonsPerCourse lessons of
    // chaptersPerLesson chapters; every (numChapters / numDownloaded)-th
    // chapter is downloaded for user "u1" below a temporary folder, with a
    // movie file and an info file.
    BenchCatalog(int numChapters, int numDownloaded, int lessonsPerCourse = 10, int chaptersPerLesson = 10);
    ~BenchCatalog();

    const juce::String& getText() const { return text; }
    const juce::File& getUsersDirectory() const { return users; }

    // The downloaded chapters' files leave the system's cache, as after a
    // restart (their folders' entries stay).
    void dropFilePages() const;

private:
    juce::String text;
    juce::File root;
    juce::File users;

    JUCE_DECLARE_NON_COPYABLE(BenchCatalog)
};
