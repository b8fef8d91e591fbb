/*
 * Tests MovieLocalInfo, the per-movie state of a timestamp, the yet-to-be-seen and favorite flags
 * and an ordered marker list, kept as a "local" XML element. The checks run from the setters
 * through getXml() and updateFromXml() to writeToFile() and readFromFile(). They cover the
 * attributes and number format written, how a read treats bad roots, bad markers and out-of-range
 * times, and that a save replaces the file whole or leaves the earlier one.
 */
#include "engine/MovieLocalInfo.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
// Callers dereference the result straight away, so every text passed here must be well-formed XML.
std::unique_ptr<juce::XmlElement> parse(const char* text)
{
    return juce::parseXML(juce::String(text));
}

TEST(MovieLocalInfo, FreshStateWritesZerosAndNoMarkers)
{
    MovieLocalInfo info;
    const auto xml = info.getXml();
    EXPECT_EQ(xml->getTagName(), "local");
    EXPECT_EQ(xml->getStringAttribute("timestamp"), "0");
    EXPECT_EQ(xml->getStringAttribute("yetToBeSeen"), "0");
    EXPECT_EQ(xml->getStringAttribute("favorite"), "0");
    EXPECT_EQ(xml->getNumChildElements(), 0);
    // Attribute order is fixed, timestamp then yetToBeSeen then favorite, and checked by index.
    EXPECT_EQ(xml->getAttributeName(0), "timestamp");
    EXPECT_EQ(xml->getAttributeName(1), "yetToBeSeen");
    EXPECT_EQ(xml->getAttributeName(2), "favorite");
}

TEST(MovieLocalInfo, SettersReportOnlyChanges)
{
    MovieLocalInfo info;
    // Setters return true only when the value changes: favorite starts false, so setting false
    // reports nothing.
    EXPECT_FALSE(info.setFavorite(false));
    EXPECT_TRUE(info.setFavorite(true));
    EXPECT_FALSE(info.setFavorite(true));
    EXPECT_TRUE(info.setYetToBeSeen(true));
    EXPECT_TRUE(info.setMovieFileAvailable(true));
    // The fresh date is Time(0), matching the timestamp "0" written above, so setting 0 is no
    // change.
    EXPECT_FALSE(info.setMovieDate(juce::Time(0)));
    EXPECT_TRUE(info.setMovieDate(juce::Time(1000)));
    EXPECT_FALSE(info.setMovieDate(juce::Time(1000)));

    info.addMarker(MovieMarker::normal, "a", 1.0);
    EXPECT_FALSE(info.setMarkerText(0, "a"));
    EXPECT_TRUE(info.setMarkerText(0, "b"));
    // Out-of-range indices, 1 past the single marker and -1, change nothing and report false.
    EXPECT_FALSE(info.setMarkerText(1, "c"));
    EXPECT_FALSE(info.setMarkerText(-1, "c"));
}

TEST(MovieLocalInfo, MarkersKeepInsertionOrderAndIgnoreBadIndices)
{
    MovieLocalInfo info;
    // Markers are not sorted by time: 30 stays before 10.
    info.addMarker(MovieMarker::normal, "thirty", 30.0);
    info.addMarker(MovieMarker::normal, "ten", 10.0);
    EXPECT_EQ(info.getMarkerTime(0), 30.0);
    EXPECT_EQ(info.getMarkerTime(1), 10.0);

    info.removeMarker(5);
    info.removeMarker(-1);
    EXPECT_EQ(info.getNumMarkers(), 2);

    info.removeMarker(0);
    ASSERT_EQ(info.getNumMarkers(), 1);
    EXPECT_EQ(info.getMarkerText(0), "ten");

    // Out-of-range getters return defaults: empty text, 0.0 and the normal type.
    EXPECT_EQ(info.getMarkerText(3), "");
    EXPECT_EQ(info.getMarkerTime(3), 0.0);
    EXPECT_EQ(info.getMarkerType(3), MovieMarker::normal);
}

TEST(MovieLocalInfo, TimesAreWrittenWithNineSignificantDigitsInAnyLocale)
{
    struct Case
    {
        double time;
        const char* text;
    };
    // Nine significant digits, with trailing zeros dropped: 3723.123456789 has 4 integer digits
    // plus 5 decimals, giving 3723.12346, and 123456789012 becomes 1.23456789e+11.
    const Case cases[] = {
        {3723.123456789, "3723.12346"},     {12.5, "12.5"}, {0.0, "0"}, {1.0e-7, "1e-07"},
        {123456789012.0, "1.23456789e+11"},
    };

    // A locale with a decimal comma must not leak into the file. The test
    // command makes one (tools/test-session.sh); without it the case would
    // silently run in "C".
    struct NumericLocale
    {
        // The destructor puts "C" back even when an assertion below returns early, so later tests
        // are not run under the comma locale.
        ~NumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "no German locale: run the tests through tools/test.sh";
    // Confirms the locale really uses a decimal comma, so the cases test something.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    for (const auto& c : cases)
    {
        MovieLocalInfo info;
        info.addMarker(MovieMarker::normal, "m", c.time);
        EXPECT_EQ(info.getXml()->getChildElement(0)->getStringAttribute("time"), juce::String(c.text))
            << c.time;
    }
}

// Expected outcome of one read: the return value, the error text (checked only on failure) and the
// state afterwards.
struct ReadCase
{
    const char* name;
    const char* xml;
    bool result;
    const char* error;
    juce::int64 millis;
    bool yetToBeSeen;
    bool favorite;
    juce::StringArray markerTexts;
};

TEST(MovieLocalInfo, ReadingInfoFiles)
{
    // Results worth noting: "12abc" gives 12 from its leading digits, and a bad marker stops the
    // read, so "three" is never reached while the root's flags and timestamp are still taken.
    const ReadCase cases[] = {
        {"whole file",
         R"(<local timestamp="1334440800000" yetToBeSeen="1" favorite="0">
              <marker type="normal" text="intro" time="12.5"/><marker type="normal" text="end" time="90"/></local>)",
         true,
         "",
         1334440800000,
         true,
         false,
         {"intro", "end"}},
        {"no timestamp", R"(<local favorite="1"/>)", true, "", 0, false, true, {}},
        {"malformed timestamp", R"(<local timestamp="12abc"/>)", true, "", 12, false, false, {}},
        {"other children skipped",
         R"(<local><note/><marker type="normal" text="x" time="1"/></local>)",
         true,
         "",
         0,
         false,
         false,
         {"x"}},
        // The child search ignores case, the marker's own tag test does not.
        {"upper-case marker tag",
         R"(<local><MARKER type="normal" text="x" time="1"/></local>)",
         false,
         "Wrong tag, \"marker\" expected",
         0,
         false,
         false,
         {}},
        {"bad second marker keeps the first",
         R"(<local timestamp="5" yetToBeSeen="1" favorite="1"><marker type="normal" text="one" time="1"/>
              <marker type="special" text="two" time="2"/><marker type="normal" text="three" time="3"/></local>)",
         false,
         "Unknown marker type",
         5,
         true,
         true,
         {"one"}},
        {"missing marker type",
         R"(<local><marker text="x" time="1"/></local>)",
         false,
         "Unknown marker type",
         0,
         false,
         false,
         {}},
    };

    for (const auto& c : cases)
    {
        MovieLocalInfo info;
        // Every case starts with an "old" marker and none expects it back, so a read replaces the
        // markers even when it fails on one of them.
        info.addMarker(MovieMarker::normal, "old", 7.0);
        juce::String error;
        const bool result = info.updateFromXml(*parse(c.xml), &error);

        EXPECT_EQ(result, c.result) << c.name;
        if (!c.result)
        {
            EXPECT_EQ(error, juce::String(c.error)) << c.name;
        }
        EXPECT_EQ(info.getMovieDate().toMilliseconds(), c.millis) << c.name;
        EXPECT_EQ(info.isYetToBeSeen(), c.yetToBeSeen) << c.name;
        EXPECT_EQ(info.isFavorite(), c.favorite) << c.name;

        juce::StringArray texts;
        for (int i = 0; i < info.getNumMarkers(); ++i)
            texts.add(info.getMarkerText(i));
        EXPECT_EQ(texts, c.markerTexts) << c.name;
    }
}

// A damaged or hostile info file gives marker times that no movie has: they
// are held to 0 to the longest movie, so that no later arithmetic meets them.
TEST(MovieLocalInfo, MarkerTimesAreHeldToTheLengthOfAMovie)
{
    // Times are held to the range 0 to 360000: overflow and inf give the top, while -inf, nan,
    // negatives and text give 0.
    const std::pair<const char*, double> cases[] = {
        {"12.5", 12.5},
        {"0", 0.0},
        {"359999.5", 359999.5},
        {"1e300", 360000.0},
        {"1e99999999", 360000.0},
        {"inf", 360000.0},
        {"-inf", 0.0},
        {"nan", 0.0},
        {"-5", 0.0},
        {"x", 0.0},
    };

    for (const auto& [text, expected] : cases)
    {
        MovieLocalInfo info;
        // A null error pointer is accepted.
        ASSERT_TRUE(info.updateFromXml(
            *parse(("<local><marker type=\"normal\" text=\"m\" time=\"" + juce::String(text) + "\"/></local>")
                       .toRawUTF8()),
            nullptr));
        EXPECT_EQ(info.getMarkerTime(0), expected) << text;
    }
}

// Unlike a bad marker, a wrong root fails before anything is touched: the flag and the marker
// stay.
TEST(MovieLocalInfo, WrongRootLeavesStateUnchanged)
{
    MovieLocalInfo info;
    info.setFavorite(true);
    info.addMarker(MovieMarker::normal, "keep", 3.0);
    juce::String error;
    EXPECT_FALSE(info.updateFromXml(*parse(R"(<info timestamp="9" favorite="0"/>)"), &error));
    EXPECT_EQ(error, "Wrong tag, \"local\" expected");
    EXPECT_TRUE(info.isFavorite());
    EXPECT_EQ(info.getNumMarkers(), 1);
}

TEST(MovieLocalInfo, FileRoundTripAndFailedReads)
{
    const auto folder = TestEnvironment::getHome().getChildFile("info-roundtrip");
    folder.createDirectory();
    const auto file = folder.getChildFile("movie.xml");

    MovieLocalInfo written;
    // A date with milliseconds, ...123, must come back exactly.
    written.setMovieDate(juce::Time(1334440800123));
    written.setYetToBeSeen(true);
    // Non-ASCII text, an ampersand, angle brackets and quotes must survive the XML escaping on the
    // round trip.
    written.addMarker(MovieMarker::normal, "Ünïcode & <markup> \"quoted\"", 3723.123456789);
    written.addMarker(MovieMarker::normal, "", 0.25);
    ASSERT_TRUE(written.writeToFile(file));
    EXPECT_TRUE(file.loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    MovieLocalInfo read;
    ASSERT_TRUE(read.readFromFile(file));
    EXPECT_EQ(read.getMovieDate(), written.getMovieDate());
    EXPECT_TRUE(read.isYetToBeSeen());
    EXPECT_FALSE(read.isFavorite());
    ASSERT_EQ(read.getNumMarkers(), 2);
    EXPECT_EQ(read.getMarkerText(0), written.getMarkerText(0));
    // The time comes back with nine digits, as written, not as set.
    EXPECT_DOUBLE_EQ(read.getMarkerTime(0), 3723.12346);
    EXPECT_EQ(read.getMarkerTime(1), 0.25);

    // Absent and malformed files read nothing.
    MovieLocalInfo other;
    EXPECT_FALSE(other.readFromFile(folder.getChildFile("absent.xml")));
    // Cut-off elements, empty text, non-XML, a cut-off character reference and a processing
    // instruction in content all make the read fail.
    for (const char* broken : {"<local timestamp=\"1\"", "<local timestamp=\"1\"><marker type=\"normal\"", "",
                               "garbage", "<local timestamp=\"&#X", "<local><?x?>y</local>"})
    {
        folder.getChildFile("broken.xml").replaceWithText(broken);
        EXPECT_FALSE(other.readFromFile(folder.getChildFile("broken.xml"))) << broken;
    }

    // Too large to be an info file: refused unread (sparse: nothing is written).
    {
        juce::FileOutputStream huge(folder.getChildFile("huge.xml"));
        ASSERT_TRUE(huge.openedOk());
        // Seeking to maxFileBytes and then writing makes a file 8 bytes over the limit without
        // writing its body.
        ASSERT_TRUE(huge.setPosition(MovieLocalInfo::maxFileBytes) &&
                    huge.writeText("<local/>", false, false, nullptr));
    }
    EXPECT_FALSE(other.readFromFile(folder.getChildFile("huge.xml")));
}

TEST(MovieLocalInfo, SavingLeavesNoTemporaryFilesAndReplacesWhole)
{
    const auto folder = TestEnvironment::getHome().getChildFile("info-atomic");
    folder.createDirectory();
    const auto file = folder.getChildFile("movie.xml");

    MovieLocalInfo info;
    for (int i = 0; i < 50; ++i)
        info.addMarker(MovieMarker::normal, "marker " + juce::String(i), i);
    ASSERT_TRUE(info.writeToFile(file));

    MovieLocalInfo smaller;
    smaller.addMarker(MovieMarker::normal, "only", 1.0);
    ASSERT_TRUE(smaller.writeToFile(file));

    // Only movie.xml remains: no temporary file is left beside it.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    MovieLocalInfo read;
    ASSERT_TRUE(read.readFromFile(file));
    // One marker, not the tail of the 50 written before: the smaller save replaced the whole file.
    EXPECT_EQ(read.getNumMarkers(), 1);
}
TEST(MovieLocalInfo, ASaveCutShortByAFullDiskKeepsTheEarlierFile)
{
    const auto folder = TestEnvironment::getHome().getChildFile("info-disk-full");
    folder.createDirectory();
    const auto file = folder.getChildFile("movie.xml");

    MovieLocalInfo saved;
    saved.setFavorite(true);
    saved.addMarker(MovieMarker::normal, "kept", 12.5);
    ASSERT_TRUE(saved.writeToFile(file));
    const auto before = file.loadFileAsString();

    MovieLocalInfo larger;
    for (int i = 0; i < 50; ++i)
        larger.addMarker(MovieMarker::normal, "marker " + juce::String(i), i);

    bool written = true;
    {
        // Room for the earlier file, not for the new one.
        const FileSizeLimit limit((rlim_t)before.getNumBytesAsUTF8() + 100);
        written = larger.writeToFile(file);
    }

    EXPECT_FALSE(written);
    // A failed save returns false and leaves the earlier file byte for byte, with no temporary
    // file beside it.
    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);

    MovieLocalInfo read;
    ASSERT_TRUE(read.readFromFile(file));
    EXPECT_TRUE(read.isFavorite());
    EXPECT_EQ(read.getNumMarkers(), 1);
}
} // namespace
