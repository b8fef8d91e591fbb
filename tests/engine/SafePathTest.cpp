#include "engine/SafePath.h"
#include "engine/SafeFileCopy.h"
#include "support/CoreFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
TEST(SafePath, NamesOrdinaryIdsByTheirLegalFormAndRefusesTheRest)
{
    struct Case
    {
        juce::String id;
        juce::String name; // "" = refused
    };
    const Case cases[] = {
        {"m42", "m42"}, {"a:b", "ab"}, {"a/b", "ab"}, {"a\\b", "ab"}, {"a.b", "a.b"}, {"x~", "x~"},
        {"", ""},       {".", ""},     {"..", ""},    {"~", ""},      {"~root", ""},  {".hidden", ""},
        {"/", ""},      {"::", ""},    {"/..", ""},   {":~root", ""}, {"@.", ""},     {"./x", ""},
        {"a b", "a b"}, {"è", "è"},    {"..a", ""},   {"a..", "a.."},
    };

    const auto parent = TestEnvironment::getHome().getChildFile("parent");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(SafePath::getName(c.id), c.name);

        const auto child = SafePath::getChild(parent, c.id);

        EXPECT_EQ(child, c.name.isEmpty() ? juce::File() : parent.getChildFile(c.name));
    }
}

TEST(SafePath, HasNoChildWithoutParentAndKeepsLongNamesBelowTheLimit)
{
    EXPECT_EQ(SafePath::getChild(juce::File(), "m42"), juce::File());

    const auto longId = juce::String::repeatedString("x", 300);
    EXPECT_EQ(SafePath::getName(longId).length(), 128);
    EXPECT_EQ(SafePath::getChild(TestEnvironment::getHome(), longId).getParentDirectory(),
              TestEnvironment::getHome());
}

// A failed copy must never cost the file that was at the target.
TEST(SafeFileCopy, ReplacesOnlyWithAWholeCopy)
{
    const auto folder = TestEnvironment::getHome().getNonexistentChildFile("copy", "", false);
    const auto old = makeBytes(1000, 1);
    const auto fresh = makeBytes(70000, 2);

    struct Case
    {
        const char* name;
        std::function<juce::File(const juce::File&)> makeSource;
        bool targetFolderExists;
        bool copied;
    };
    const Case cases[] = {
        {"whole copy",
         [&](const juce::File& f)
         {
             f.replaceWithData(fresh.getData(), fresh.getSize());
             return f;
         },
         true, true},
        {"missing source", [](const juce::File& f) { return f; }, true, false},
        {"source is a folder",
         [](const juce::File& f)
         {
             f.getChildFile("inside").create();
             return f;
         },
         true, false},
        {"target folder missing",
         [&](const juce::File& f)
         {
             f.replaceWithData(fresh.getData(), fresh.getSize());
             return f;
         },
         false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        folder.deleteRecursively();
        const auto targetFolder = folder.getChildFile("target");
        const auto target = targetFolder.getChildFile("movie.bin");

        if (c.targetFolderExists)
        {
            targetFolder.createDirectory();
            target.replaceWithData(old.getData(), old.getSize());
        }

        folder.createDirectory();
        const auto source = c.makeSource(folder.getChildFile("source.bin"));

        EXPECT_EQ(SafeFileCopy::copy(source, target), c.copied);

        juce::MemoryBlock now;

        if (c.targetFolderExists)
        {
            EXPECT_TRUE(target.loadFileAsData(now) && now == (c.copied ? fresh : old));
        }

        // Nothing but the target is left in its folder.
        EXPECT_EQ(targetFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"),
                  c.targetFolderExists ? 1 : 0);
    }

    folder.deleteRecursively();
}
} // namespace
