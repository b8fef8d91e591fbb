/*
 * Tests SafePath, which turns an identifier into a file name, and SafeFileCopy, which must leave
 * the target untouched unless the whole copy succeeds. For each identifier, both name forms are
 * checked against getName and getChild. An empty name means a refusal, which must come with a
 * refusal text and a default File. Each SafeFileCopy case rebuilds its folder, optionally limits
 * how large a file may grow during the copy, and then checks the target's bytes and that nothing
 * else is left beside it.
 */
#include "engine/SafePath.h"
#include "engine/SafeFileCopy.h"
#include "support/CoreFixture.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
TEST(SafePath, KeepsEveryNameThatStaysInItsFolderInEitherForm)
{
    struct Case
    {
        juce::String id;
        // An empty value means the id must be refused.
        juce::String legal;      // "" = refused
        juce::String asItStands; // "" = refused
    };
    const auto long200 = juce::String::repeatedString("x", 200);
    const auto long300 = juce::String::repeatedString("x", 300);
    // Stripping can expose a forbidden name: in the legal form ":~root" loses ":" and becomes
    // "~root", "@." becomes ".", and "/.." becomes "..", so all three are refused. The legal form
    // cuts long200 to 128 characters; the as-it-stands form keeps long200 but refuses long300.
    const Case cases[] = {
        {"m42", "m42", "m42"},
        {"a:b", "ab", "a:b"},
        {"c#1", "c1", "c#1"},
        {"a,b", "ab", "a,b"},
        {"x@y", "xy", "x@y"},
        {"a/b", "ab", ""},
        {"a\\b", "ab", "a\\b"},
        {"a.b", "a.b", "a.b"},
        {"x~", "x~", "x~"},
        {".hidden", ".hidden", ".hidden"},
        {"..a", "..a", "..a"},
        {"a..", "a..", "a.."},
        {"./x", ".x", ""},
        {"a b", "a b", "a b"},
        {"è", "è", "è"},
        {long200, long200.substring(0, 128), long200},
        {long300, long300.substring(0, 128), ""},
        {"", "", ""},
        {".", "", ""},
        {"..", "", ""},
        {"~", "", ""},
        {"~root", "", ""},
        {"/", "", ""},
        {"::", "", "::"},
        {"/..", "", ""},
        {":~root", "", ":~root"},
        {"@.", "", "@."},
    };

    const auto parent = TestEnvironment::getHome().getChildFile("parent");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id.toStdString());

        for (const auto form : {SafePath::Form::legal, SafePath::Form::asItStands})
        {
            const auto& name = form == SafePath::Form::legal ? c.legal : c.asItStands;
            juce::String refusal;

            EXPECT_EQ(SafePath::getName(c.id, form, &refusal), name);
            // A refusal text is set exactly when no name comes back.
            EXPECT_EQ(refusal.isEmpty(), name.isNotEmpty());

            const auto child = SafePath::getChild(parent, c.id, form, &refusal);

            // A refused id yields a default File, never the parent itself.
            EXPECT_EQ(child, name.isEmpty() ? juce::File() : parent.getChildFile(name));
            EXPECT_EQ(refusal.isEmpty(), name.isNotEmpty());
            if (name.isNotEmpty())
            {
                // An accepted name must sit directly in parent, so no form can climb out or reach
                // deeper.
                EXPECT_EQ(child.getParentDirectory(), parent);
            }
        }
    }
}

TEST(SafePath, HasNoChildWithoutParentAndRefusesNothingThen)
{
    juce::String refusal = "before";
    // Without a parent the result is empty and the earlier refusal text is cleared, although ".."
    // would be refused with a parent.
    EXPECT_EQ(SafePath::getChild(juce::File(), "..", SafePath::Form::legal, &refusal), juce::File());
    EXPECT_TRUE(refusal.isEmpty());
}

// A failed copy must never cost the file that was at the target.
TEST(SafeFileCopy, ReplacesOnlyWithAWholeCopy)
{
    // A fresh folder under home, so the cases never touch existing files.
    const auto folder = TestEnvironment::getHome().getNonexistentChildFile("copy", "", false);
    const auto old = makeBytes(1000, 1);
    const auto fresh = makeBytes(70000, 2);

    struct Case
    {
        const char* name;
        std::function<juce::File(const juce::File&)> makeSource;
        bool targetFolderExists;
        bool copied;
        // The 30000 used below is less than the 70000 source bytes, so the copy fails partway.
        rlim_t room = 0; // how large a file may grow while copying (0: no limit)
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
             // Making a child inside turns source.bin into a folder.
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
        {"disk full halfway",
         [&](const juce::File& f)
         {
             f.replaceWithData(fresh.getData(), fresh.getSize());
             return f;
         },
         true, false, 30000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts over, so a target left by an earlier case cannot affect the next one.
        folder.deleteRecursively();
        const auto targetFolder = folder.getChildFile("target");
        const auto target = targetFolder.getChildFile("movie.bin");

        if (c.targetFolderExists)
        {
            targetFolder.createDirectory();
            target.replaceWithData(old.getData(), old.getSize());
        }

        // Needed for the case where the target folder is missing: the source still has to be made.
        folder.createDirectory();
        const auto source = c.makeSource(folder.getChildFile("source.bin"));

        {
            // The size limit exists only inside this block, so it no longer applies when the
            // target is read back below.
            std::optional<FileSizeLimit> fullDisk;
            if (c.room > 0)
                fullDisk.emplace(c.room);
            EXPECT_EQ(SafeFileCopy::copy(source, target), c.copied);
        }

        juce::MemoryBlock now;

        if (c.targetFolderExists)
        {
            // On success the target holds the new bytes; on any failure it still holds the old
            // 1000 bytes.
            EXPECT_TRUE(target.loadFileAsData(now) && now == (c.copied ? fresh : old));
        }

        // Nothing but the target is left in its folder.
        EXPECT_EQ(targetFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"),
                  c.targetFolderExists ? 1 : 0);
    }

    // Removes everything the cases made.
    folder.deleteRecursively();
}
} // namespace
