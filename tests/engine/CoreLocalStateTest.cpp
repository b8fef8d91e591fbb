/*
 * Table-driven tests of the engine's per-movie local state. Each case of the first test resets the
 * users folder and installs a user with movies m1 and m2. It then runs a quiet setup step and
 * deletes the info file that step wrote. Finally it applies one change and checks the returned
 * value, the recorded messages, and whether exactly one info file now exists whose contents match
 * the engine. The second test places markers at known times and checks which index the before and
 * after lookups return.
 */
#include "support/CoreFixture.h"

#include <functional>

namespace
{
using CoreLocalState = CoreFixture;

TEST_F(CoreLocalState, SettersWriteAndReportOnlyChanges)
{
    struct Case
    {
        const char* name;
        juce::String userId;
        std::function<void(Core&)> before; // run quietly, its info file then deleted
        std::function<bool(Core&)> change; // returns the setter's result (true for void setters)
        // Expected return of change; written says whether u1/m1/m1.xml must exist afterwards.
        bool result;
        bool written;
        juce::String messages; // joined with "|"
    };
    auto nothing = [](Core&) {};
    auto oneMarker = [](Core& e) { e.addMarker("m1", MovieMarker::normal, "first", 5.0, false); };

    // Per the cases, removing an index outside the list still notifies and writes, while renaming
    // outside the list or to the same text writes nothing; with an empty user id a favourite still
    // notifies but no file is written.
    const Case cases[] = {
        {"favourite on", "u1", nothing, [](Core& e) { return e.setFavorite("m1", true, true); }, true, true,
         "cf;m1"},
        {"favourite unchanged", "u1", nothing, [](Core& e) { return e.setFavorite("m1", false, true); },
         false, false, ""},
        {"favourite on, quiet", "u1", nothing, [](Core& e) { return e.setFavorite("m1", true, false); }, true,
         true, ""},
        {"not yet seen on", "u1", nothing, [](Core& e) { return e.setYetToBeSeen("m1", true, true); }, true,
         true, "cs;m1"},
        {"not yet seen off again", "u1", [](Core& e) { e.setYetToBeSeen("m1", true, false); },
         [](Core& e) { return e.setYetToBeSeen("m1", false, true); }, true, true, "cs;m1"},
        {"unknown movie", "u1", nothing, [](Core& e) { return e.setYetToBeSeen("zz", true, true); }, false,
         false, ""},
        {"add marker", "u1", nothing,
         [](Core& e)
         {
             e.addMarker("m1", MovieMarker::normal, "a", 1.5, true);
             return true;
         },
         true, true, "mc;m1"},
        {"remove marker", "u1", oneMarker,
         [](Core& e)
         {
             e.removeMarker("m1", 0, true);
             return e.getNumMarkers("m1") == 0;
         },
         true, true, "mc;m1"},
        {"remove marker outside the list", "u1", oneMarker,
         [](Core& e)
         {
             e.removeMarker("m1", 5, true);
             return e.getNumMarkers("m1") == 1;
         },
         true, true, "mc;m1"},
        {"rename marker", "u1", oneMarker,
         [](Core& e)
         {
             e.renameMarker("m1", 0, "second", true);
             return e.getMarkerText("m1", 0) == "second";
         },
         true, true, "mm;m1;0"},
        {"rename marker to its text", "u1", oneMarker,
         [](Core& e)
         {
             e.renameMarker("m1", 0, "first", true);
             return true;
         },
         true, false, ""},
        {"rename marker outside the list", "u1", oneMarker,
         [](Core& e)
         {
             e.renameMarker("m1", 3, "x", true);
             return true;
         },
         true, false, ""},
        {"anonymous favourite", "", nothing, [](Core& e) { return e.setFavorite("m1", true, true); }, true,
         false, "cf;m1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Recreating the folder empties it, so the recursive file count below sees only this
        // case's output.
        users.deleteRecursively();
        users.createDirectory();
        install(c.userId, {{{"m1", "m2"}}});
        c.before(core);
        // Removes what the setup step wrote, so the existence check measures only the change
        // itself.
        users.getChildFile("u1/m1/m1.xml").deleteFile();
        // Discards messages from install and the setup step.
        recorder.take();

        EXPECT_EQ(c.change(core), c.result);
        EXPECT_EQ(recorder.take().joinIntoString("|"), c.messages);

        const auto infoFile = users.getChildFile("u1/m1/m1.xml");
        EXPECT_EQ(infoFile.existsAsFile(), c.written);
        // Exactly one file anywhere under users when written, so no other file may be touched.
        EXPECT_EQ(users.findChildFiles(juce::File::findFiles, true).size(), c.written ? 1 : 0);

        if (c.written)
        {
            // The file holds what the engine holds.
            MovieLocalInfo stored;
            ASSERT_TRUE(stored.readFromFile(infoFile));
            EXPECT_EQ(stored.isFavorite(), core.isFavorite("m1"));
            EXPECT_EQ(stored.isYetToBeSeen(), core.isYetToBeSeen(0, 0, 0));
            EXPECT_EQ(stored.getNumMarkers(), core.getNumMarkers("m1"));
            EXPECT_EQ(stored.getMarkerText(0), core.getMarkerText("m1", 0));
        }
    }
}

// m1 has markers at 10, 20 and 20, and m2 one far out at 2000000. After 15 gives 1, the first of
// the tied pair. Before 25 also gives 1. A marker at exactly the given time counts on either side,
// so before 10 gives 0. An unknown id gives -1.
TEST_F(CoreLocalState, MarkerNavigationFindsTheNearestMarkerOnEachSide)
{
    install("u1", {{{"m1", "m2"}}});
    core.addMarker("m1", MovieMarker::normal, "a", 10.0, false);
    core.addMarker("m1", MovieMarker::normal, "b", 20.0, false);
    core.addMarker("m1", MovieMarker::normal, "c", 20.0, false);
    core.addMarker("m2", MovieMarker::normal, "far", 2000000.0, false);

    struct Case
    {
        const char* id;
        bool after;
        double time;
        int index;
    };
    const Case cases[] = {
        {"m1", true, 15.0, 1},  {"m1", true, 20.0, 1},      {"m1", true, 20.5, -1},
        {"m1", true, 0.0, 0},   {"m1", true, 10.0, 0},      {"m1", false, 25.0, 1},
        {"m1", false, 9.0, -1}, {"m1", false, 10.0, 0},     {"m1", false, 19.9, 0},
        {"m2", true, 0.0, -1},  {"m2", true, 1500000.0, 0}, {"m2", false, 3000000.5, -1},
        {"zz", true, 0.0, -1},
    };

    for (const auto& c : cases)
    {
        // Names the case by id, direction and time, since the table rows have no names.
        SCOPED_TRACE(juce::String(c.id) + (c.after ? " after " : " before ") + juce::String(c.time));
        const auto index = c.after ? core.getMarkerIndexAfter(c.id, c.time, MovieMarker::normal)
                                   : core.getMarkerIndexBefore(c.id, c.time, MovieMarker::normal);
        EXPECT_EQ(index, c.index);
    }
}
} // namespace
