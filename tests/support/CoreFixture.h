#pragma once

#include "engine/Core.h"
#include "support/ActionRecorder.h"
#include "support/CatalogFixtures.h"
#include "support/GTestPrinters.h"

#include <gtest/gtest.h>

// A fresh engine with a listener, working in a sandbox folder of the test's
// home folder that holds the users folder "users".
class CoreFixture : public testing::Test
{
protected:
    CoreFixture();
    ~CoreFixture() override;

    // Points the engine at the users folder and installs a catalog made of
    // the courses, both without a message.
    void install(const juce::String& userId, const std::vector<CatalogFixtures::CourseLessons>& courses);

    // The chapter's folder and files as the engine lays them out.
    juce::File chapterFolder(const juce::String& userFolderName, const juce::String& movieFolderName) const;

    // Writes a downloaded chapter: its movie file with the bytes and, unless
    // the text is empty, its info file with the text.
    void putChapter(const juce::String& userFolderName, const juce::String& movieFolderName,
                    const juce::MemoryBlock& movie, const juce::String& infoText) const;

    juce::File sandbox;
    juce::File users;
    Core core;
    ActionRecorder recorder{core};
};

// Bytes of the length, every value 0..255 among them.
juce::MemoryBlock makeBytes(size_t length, int seed);
