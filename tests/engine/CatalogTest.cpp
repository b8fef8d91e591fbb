/*
 * Tests reading a catalog document into Catalog, Course and Chapter: the root attributes, the
 * course, lesson and chapter tree, the chapter map keyed by movie id, and how broken or partial
 * documents fail. Each test turns XML text into an element with parse(), hands it to
 * initialiseFromXml and checks the getters; read() wraps both steps and collects the error
 * message. Some tests reuse one Catalog across two reads to show what a failing or credential-less
 * read leaves behind. Lookups by index or by id outside the catalog are expected to give empty or
 * zero values.
 */
#include "engine/Catalog.h"

#include <gtest/gtest.h>

namespace
{
// Returns null for text that is not XML, after recording a non-fatal failure, so the caller's own
// null check or later assertion shows the cause.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text)
{
    auto xml = juce::parseXML(text);
    // A broken fixture would otherwise show up as a crash further down.
    if (xml == nullptr)
        ADD_FAILURE() << "fixture is not XML: " << text;
    return xml;
}

// Two courses; the first has two lessons, the second none. The movie ids
// are chosen so that the chapter map's order differs from document order.
const char* const goodCatalog = R"(<?xml version="1.0" encoding="UTF-8"?>
<catalog userid="42" username="Ada Rossi" baseurl="http://media.example.test/movies/"
         homeurl="http://www.example.test/home.php?lang=en" mac_version="1.40"
         mac_app="http://www.example.test/download/Orvex Player 1.40.zip" mac_app_size="5242880"
         cached="0" refreshtime="600">
  <note>skipped: not a course</note>
  <course id="c-photo" title="Photo basics" description="From the camera to print"
          keywords="photo, print,&quot;colour grading&quot;" duration="5400.5" resolution="1280x720"
          language="en" platform="any" url="http://www.example.test/courses/photo"
          coverurl="http://media.example.test/covers/photo.jpg"
          creditsurl="http://media.example.test/credits/photo.png"
          partnersurl="http://media.example.test/partners/photo.zip">
    <lesson title="Getting started" order="1">
      <chapter id="zeta" order="1" title="Welcome" description="What the course covers" duration="62.5"
               native_resolution="1280x720" md5="0123456789abcdef0123456789abcdef" size="1048576"
               date="2012-03-15">
        <text>spoken words, ignored by the catalog</text>
      </chapter>
      <chapter id="alpha" order="2" title="The camera" duration="300" md5="fedcba9876543210fedcba9876543210"
               size="2097152" date="2012-12-05"/>
    </lesson>
    <lesson title="Empty for now" order="2"/>
  </course>
  <course id="c-sound" title="Sound" url="http://www.example.test/courses/sound"/>
</catalog>
)";

// Outcome of one read: ok is initialiseFromXml's return value and message the text it wrote
// through its pointer; both stay at their defaults when the fixture does not parse.
struct ReadResult
{
    bool ok = false;
    juce::String message;
};

// Parses text and reads it into catalog, passing the result's message as the out pointer;
// withCredentials is forwarded, and WithoutCredentialsTheUserIsIgnored shows it decides whether
// the user id and name are kept.
ReadResult read(Catalog& catalog, const juce::String& text, bool withCredentials = true)
{
    ReadResult result;
    if (auto xml = parse(text))
        result.ok = catalog.initialiseFromXml(*xml, withCredentials, &result.message);
    return result;
}

// ASSERT inside a helper only returns from the helper, so a caller goes on with whatever the
// catalog holds after a failed read.
void readGoodCatalog(Catalog& catalog)
{
    const auto result = read(catalog, goodCatalog);
    ASSERT_TRUE(result.ok) << result.message;
}
} // namespace

TEST(Catalog, ReadsAWholeDocument)
{
    Catalog catalog;
    readGoodCatalog(catalog);

    EXPECT_TRUE(catalog.hasIdentity());
    EXPECT_EQ(catalog.getUserId(), "42");
    EXPECT_EQ(catalog.getUsername(), "Ada Rossi");
    EXPECT_EQ(catalog.getBaseUrl(), "http://media.example.test/movies/");
    EXPECT_EQ(catalog.getHomeUrl().toString(true), "http://www.example.test/home.php?lang=en");
    EXPECT_EQ(catalog.getAvailableClientVersion(), "1.40");
    // The blanks in the mac_app attribute come back percent-encoded as %20.
    EXPECT_EQ(catalog.getAvailableClientUrl().toString(true),
              "http://www.example.test/download/Orvex%20Player%201.40.zip");
    EXPECT_EQ(catalog.getAvailableClientSize(), 5242880);

    ASSERT_EQ(catalog.getNumCourses(), 2);
    EXPECT_EQ(catalog.getCourseId(0), "c-photo");
    EXPECT_EQ(catalog.getCourseTitle(0), "Photo basics");
    EXPECT_EQ(catalog.getCourseUrl(0).toString(true), "http://www.example.test/courses/photo");
    EXPECT_EQ(catalog.getCourseCoverUrl(0).toString(true), "http://media.example.test/covers/photo.jpg");
    EXPECT_EQ(catalog.getCourseCreditsUrl(0).toString(true), "http://media.example.test/credits/photo.png");
    EXPECT_EQ(catalog.getCoursePartnersUrl(0).toString(true), "http://media.example.test/partners/photo.zip");
    EXPECT_EQ(catalog.getCourseId(1), "c-sound");
    // A course without a coverurl attribute gives an empty URL.
    EXPECT_TRUE(catalog.getCourseCoverUrl(1).isEmpty());

    ASSERT_EQ(catalog.getNumLessons(0), 2);
    EXPECT_EQ(catalog.getNumLessons(1), 0);
    EXPECT_EQ(catalog.getLessonOrder(0, 0), 1);
    EXPECT_EQ(catalog.getLessonTitle(0, 0), "Getting started");
    EXPECT_EQ(catalog.getLessonOrder(0, 1), 2);
    EXPECT_EQ(catalog.getNumChapters(0, 0), 2);
    EXPECT_EQ(catalog.getNumChapters(0, 1), 0);

    // Document order in the lessons, string order in the map.
    EXPECT_EQ(catalog.getMovieId(0, 0, 0), "zeta");
    EXPECT_EQ(catalog.getMovieId(0, 0, 1), "alpha");
    EXPECT_EQ(catalog.getMovieIds(), juce::StringArray({"alpha", "zeta"}));
    EXPECT_EQ(catalog.getNumMovieIds(), 2);

    EXPECT_EQ(catalog.getChapterOrder("zeta"), 1);
    EXPECT_EQ(catalog.getChapterTitle("zeta"), "Welcome");
    EXPECT_FLOAT_EQ(catalog.getChapterDuration("zeta"), 62.5f);
    EXPECT_EQ(catalog.getChapterMovieChecksum("zeta"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(catalog.getChapterMovieSize("zeta"), 1048576);
    // The date attribute is held one month later at local midnight; see
    // DatesAreHeldOneMonthLateAtLocalMidnight.
    EXPECT_EQ(catalog.getChapterDate("zeta").toISO8601(true), "2012-04-15T00:00:00.000+02:00");
    EXPECT_EQ(catalog.getChapterOrder("alpha"), 2);
    EXPECT_EQ(catalog.getChapterMovieSize("alpha"), 2097152);

    int course = -1, lesson = -1, chapter = -1;
    // findMovieId fills the three indexes by reference: alpha is the second chapter of the first
    // lesson of the first course.
    ASSERT_TRUE(catalog.findMovieId("alpha", course, lesson, chapter));
    EXPECT_EQ(std::make_tuple(course, lesson, chapter), std::make_tuple(0, 0, 1));
}

TEST(Catalog, CourseAndChapterHoldTheAttributesNothingElseReads)
{
    const auto xml = parse(goodCatalog);
    ASSERT_NE(xml, nullptr);
    const auto* courseXml = xml->getChildByName("course");
    const auto* chapterXml = courseXml->getChildByName("lesson")->getChildByName("chapter");

    // Course::initialiseFromXml adds each chapter it reads to the map passed in, so a course read
    // on its own still fills it with its two chapters.
    ChapterMap chapters;
    Course course;
    ASSERT_TRUE(course.initialiseFromXml(*courseXml, nullptr, chapters));
    EXPECT_EQ(course.getDescription(), "From the camera to print");
    // Comma and blank both break, the double quote keeps a phrase together.
    EXPECT_EQ(course.getKeywords(), juce::StringArray({"photo", "", "print", "\"colour grading\""}));
    EXPECT_FLOAT_EQ(course.getDuration(), 5400.5f);
    EXPECT_EQ(course.getResolution(), "1280x720");
    EXPECT_EQ(course.getLanguage(), "en");
    EXPECT_EQ(course.getPlatform(), "any");
    EXPECT_EQ(chapters.size(), 2u);

    Chapter chapter;
    ASSERT_TRUE(chapter.initialiseFromXml(*chapterXml, nullptr));
    EXPECT_EQ(chapter.getDescription(), "What the course covers");
    // native_resolution 1280x720 is split into a width and a height.
    EXPECT_EQ(chapter.getNativeWidth(), 1280);
    EXPECT_EQ(chapter.getNativeHeight(), 720);
}

// One document that must fail: its name for the trace, the text, the message expected, and how
// many courses the reused catalog holds afterwards.
struct BrokenCase
{
    const char* name;
    const char* xml;
    const char* message;
    int coursesLeft; // courses read before the failing element
};

TEST(Catalog, BrokenDocumentsFailWithTheirMessage)
{
    // Every document carries baseurl='new', also those with a wrong root, so the base URL shows
    // whether the root attributes were taken before the failure.
    const BrokenCase cases[] = {
        {"root differs in case", "<Catalog baseurl='new'/>", "Wrong tag, \"catalog\" expected", 2},
        {"unrelated root", "<error code='3' baseurl='new'/>", "Wrong tag, \"catalog\" expected", 2},
        {"course differs in case", "<catalog baseurl='new'><Course id='c'/></catalog>",
         "Wrong tag, \"course\" expected", 0},
        {"course without id", "<catalog baseurl='new'><course id='a'/><course title='t'/></catalog>",
         "Missing \"id\" attribute for course", 1},
        {"course with empty id", "<catalog baseurl='new'><course id=''/></catalog>",
         "\"id\" attribute must not be empty in course", 0},
        {"lesson differs in case", "<catalog baseurl='new'><course id='c'><LESSON/></course></catalog>",
         "Wrong tag, \"lesson\" expected", 0},
        {"chapter differs in case",
         "<catalog baseurl='new'><course id='c'><lesson><Chapter id='m'/></lesson></course></catalog>",
         "Wrong tag, \"chapter\" expected", 0},
        {"chapter without id",
         "<catalog baseurl='new'><course id='a'/><course id='c'><lesson><chapter id='m'/><chapter/>"
         "</lesson></course></catalog>",
         "Missing \"id\" attribute for chapter", 1},
        {"chapter with empty id",
         "<catalog baseurl='new'><course id='c'><lesson><chapter id=''/></lesson></course></catalog>",
         "\"id\" attribute must not be empty in chapter", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);

        Catalog catalog;
        // Each case starts from a catalog that holds the good document, so what survives the
        // failed read can be seen.
        readGoodCatalog(catalog);

        const auto result = read(catalog, c.xml);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);

        // Only the wrong-root message names "catalog"; those cases are expected to leave the good
        // catalog whole, with its two courses.
        const bool wrongRoot = juce::String(c.message).contains("\"catalog\"");
        // A wrong root leaves everything as it was; later failures leave the
        // new root attributes and what was read before the failing element.
        EXPECT_EQ(catalog.getBaseUrl(), wrongRoot ? "http://media.example.test/movies/" : "new");
        // Courses before the failing one stay: a course without id after a good course leaves one.
        EXPECT_EQ(catalog.getNumCourses(), c.coursesLeft);
        // Any read that gets past the root drops the old chapter map, even when the failure comes
        // later in the document.
        EXPECT_EQ(catalog.getChapterTitle("zeta").isNotEmpty(), wrongRoot);
        // None of these roots has a userid, so once the root attributes are taken the identity is
        // gone.
        EXPECT_EQ(catalog.hasIdentity(), wrongRoot);

        // Without a message pointer the read fails the same way.
        Catalog silent;
        const auto xml = parse(c.xml);
        ASSERT_NE(xml, nullptr);
        EXPECT_FALSE(silent.initialiseFromXml(*xml, true, nullptr));
    }
}

TEST(Catalog, MessagesPassThroughTheTranslation)
{
    // Installs a mapping from the English chapter-id message to another text; LocalisedStrings
    // takes ownership of the object passed in.
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
        "language: Test\n\"Missing \\\"id\\\" attribute for chapter\" = \"Attributo \\\"id\\\" mancante\"\n",
        false));

    Catalog catalog;
    const auto result =
        read(catalog, "<catalog><course id='c'><lesson><chapter/></lesson></course></catalog>");
    // Cleared straight after the read, so later tests see untranslated messages.
    juce::LocalisedStrings::setCurrentMappings(nullptr);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Attributo \"id\" mancante");
}

TEST(Catalog, EmptyPartsReadSuccessfully)
{
    // None of these holds a chapter: an empty root, a root with only text and an unrelated element
    // (skipped even though its id is empty), a course without lessons, and a lesson without
    // chapters.
    const char* const documents[] = {
        "<catalog/>",
        "<catalog>text only<other id=''/></catalog>",
        "<catalog><course id='c'/></catalog>",
        "<catalog><course id='c'><lesson/></course></catalog>",
    };

    for (const auto* document : documents)
    {
        Catalog catalog;
        const auto result = read(catalog, document);
        EXPECT_TRUE(result.ok) << document << ": " << result.message;
        EXPECT_EQ(catalog.getNumMovieIds(), 0) << document;
    }
}

struct DateCase
{
    const char* date; // nullptr: no "date" attribute
    const char* held; // local time, ISO 8601
};

TEST(Catalog, DatesAreHeldOneMonthLateAtLocalMidnight)
{
    // The held time is one month after the attribute, at local midnight. A day past the end of
    // that month runs on into the next, and a missing month or day counts as zero, which the
    // toolkit takes as the last day of the month before.
    const DateCase cases[] = {
        {"2012-03-15", "2012-04-15T00:00:00.000+02:00"}, {"2012-12-05", "2013-01-05T00:00:00.000+01:00"},
        {"2012-01-31", "2012-03-02T00:00:00.000+01:00"}, // 31 February runs on
        {"2012-03", "2012-03-31T00:00:00.000+02:00"},    // day 0: last day of the month before
        {"2012", "2011-12-31T00:00:00.000+01:00"},
    };

    for (const auto& c : cases)
    {
        Catalog catalog;
        // Builds a one-chapter catalog whose chapter has the case's date attribute.
        const auto result = read(catalog, "<catalog><course id='c'><lesson><chapter id='m' date='" +
                                              juce::String(c.date) + "'/></lesson></course></catalog>");
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(catalog.getChapterDate("m").toISO8601(true), c.held) << c.date;
    }

    // No date at all is the toolkit's time for year 0, month 0, day 0 (the
    // last day of 1 BC, local midnight), not the 1970 epoch.
    Catalog catalog;
    ASSERT_TRUE(
        read(catalog, "<catalog><course id='c'><lesson><chapter id='m'/></lesson></course></catalog>").ok);
    EXPECT_EQ(catalog.getChapterDate("m"), juce::Time(0, 0, 0, 0, 0, 0, 0, true));
    // The same time lies before the start of year 1 in UTC.
    EXPECT_LT(catalog.getChapterDate("m").toMilliseconds(),
              juce::Time(1, 0, 1, 0, 0, 0, 0, false).toMilliseconds());
}

TEST(Catalog, RepeatedMovieIdKeepsTheLastChapterAndTheFirstPlace)
{
    Catalog catalog;
    // Movie id x appears in two courses; the later chapter carries a title and a size.
    const auto result = read(catalog, R"(<catalog>
        <course id='a'><lesson><chapter id='x' title='early'/></lesson></course>
        <course id='b'><lesson><chapter id='y'/><chapter id='x' title='late' size='7'/></lesson></course>
      </catalog>)");
    ASSERT_TRUE(result.ok) << result.message;

    EXPECT_EQ(catalog.getMovieId(0, 0, 0), "x");
    EXPECT_EQ(catalog.getMovieId(1, 0, 1), "x");
    // The map holds x once, beside y, so there are two ids.
    EXPECT_EQ(catalog.getNumMovieIds(), 2);
    // The later chapter's attributes replace the earlier one's in the map.
    EXPECT_EQ(catalog.getChapterTitle("x"), "late");
    EXPECT_EQ(catalog.getChapterMovieSize("x"), 7);

    int course = -1, lesson = -1, chapter = -1;
    // findMovieId reports the first place x appears in document order, not the chapter the map
    // kept.
    ASSERT_TRUE(catalog.findMovieId("x", course, lesson, chapter));
    EXPECT_EQ(std::make_tuple(course, lesson, chapter), std::make_tuple(0, 0, 0));
}

TEST(Catalog, WithoutCredentialsTheUserIsIgnored)
{
    Catalog catalog;
    readGoodCatalog(catalog);

    // Reading the same document again with credentials off drops the identity read before but
    // keeps the courses.
    ASSERT_TRUE(read(catalog, goodCatalog, false).ok);
    EXPECT_FALSE(catalog.hasIdentity());
    EXPECT_EQ(catalog.getUserId(), "");
    EXPECT_EQ(catalog.getUsername(), "");
    EXPECT_EQ(catalog.getNumCourses(), 2);
}

TEST(Catalog, RootAttributesDefaultWhenMissing)
{
    Catalog catalog;
    // Only mac_app is given; each blank is encoded on its own, so two blanks give two %20.
    ASSERT_TRUE(read(catalog, "<catalog mac_app='http://h.test/a b  c.pkg'/>").ok);
    EXPECT_EQ(catalog.getAvailableClientUrl().toString(false), "http://h.test/a%20b%20%20c.pkg");
    // A missing mac_app_size reads as 0.
    EXPECT_EQ(catalog.getAvailableClientSize(), 0);
    EXPECT_TRUE(catalog.getHomeUrl().isEmpty());
    EXPECT_FALSE(catalog.hasIdentity());
}

struct ResolutionCase
{
    const char* text;
    int width, height;
};

TEST(Catalog, NativeResolutionSplitsAtTheFirstAndLastX)
{
    // Width is read from the text before the first x and height from the text after the last x;
    // with no x both come from the whole text. Each part is read as a leading integer: a leading
    // blank is skipped, a sign is kept, and reading stops at the first non-digit, so 12a34x5 gives
    // 12 and 5. An uppercase X is not a separator, so 640X480 gives 640 for both.
    const ResolutionCase cases[] = {
        {"1280x720", 1280, 720},
        {"720", 720, 720},
        {"1x2x3", 1, 3},
        {"", 0, 0},
        {"x", 0, 0},
        {"640X480", 640, 640},
        {"x720", 0, 720},
        {"1280x", 1280, 0},
        {" 12 x 34", 12, 34},
        {"-5x-6", -5, -6},
        {"12a34x5", 12, 5},
    };

    for (const auto& c : cases)
    {
        // Each chapter is read on its own, with no message pointer.
        const auto xml = parse("<chapter id='m' native_resolution='" + juce::String(c.text) + "'/>");
        ASSERT_NE(xml, nullptr);
        Chapter chapter;
        ASSERT_TRUE(chapter.initialiseFromXml(*xml, nullptr));
        EXPECT_EQ(chapter.getNativeWidth(), c.width) << c.text;
        EXPECT_EQ(chapter.getNativeHeight(), c.height) << c.text;
    }
}

// The chapter map compares movie ids by their UTF-8 bytes: the same order as
// the string's less-than, which compares code points.
TEST(Catalog, MovieIdsAreOrderedByTheStringsLessThan)
{
    // Ids given as UTF-8 byte strings, including one repeated id, in unsorted order.
    const char* const ids[] = {
        "b", "a", "Z", "z", "\xc3\xa9", "\xc3\xa4", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "a0", "a"};
    juce::XmlElement root("catalog");
    auto* course = root.createNewChildElement("course");
    course->setAttribute("id", "c");
    auto* lesson = course->createNewChildElement("lesson");
    juce::StringArray expected;

    for (const auto* id : ids)
    {
        lesson->createNewChildElement("chapter")->setAttribute("id", juce::String::fromUTF8(id));
        // The expected list leaves out the repeated a, because the map holds each id once.
        expected.addIfNotAlreadyThere(juce::String::fromUTF8(id));
    }

    Catalog catalog;
    ASSERT_TRUE(catalog.initialiseFromXml(root, false, nullptr));
    // sort(false) is case-sensitive, which matches the map's order.
    expected.sort(false);
    EXPECT_EQ(catalog.getMovieIds(), expected);
}

TEST(Catalog, LookupsOutsideTheCatalogGiveEmptyValues)
{
    Catalog catalog;
    readGoodCatalog(catalog);

    // -1 and the course count, one past the last index.
    const int badCourses[] = {-1, 2};
    for (const int c : badCourses)
    {
        EXPECT_EQ(catalog.getCourseId(c), "");
        EXPECT_EQ(catalog.getCourseTitle(c), "");
        EXPECT_TRUE(catalog.getCourseUrl(c).isEmpty());
        EXPECT_TRUE(catalog.getCourseCoverUrl(c).isEmpty());
        EXPECT_TRUE(catalog.getCourseCreditsUrl(c).isEmpty());
        EXPECT_TRUE(catalog.getCoursePartnersUrl(c).isEmpty());
        EXPECT_EQ(catalog.getNumLessons(c), 0);
    }

    // Lesson indexes out of range, and courses that are out of range or have no lessons (course 1
    // has none).
    const std::pair<int, int> badLessons[] = {{-1, 0}, {0, -1}, {0, 2}, {1, 0}, {2, 0}};
    for (const auto& [c, l] : badLessons)
    {
        EXPECT_EQ(catalog.getLessonOrder(c, l), 0);
        EXPECT_EQ(catalog.getLessonTitle(c, l), "");
        EXPECT_EQ(catalog.getNumChapters(c, l), 0);
        EXPECT_EQ(catalog.getMovieId(c, l, 0), "");
    }
    // Chapter indexes on either side of the lesson's two chapters.
    EXPECT_EQ(catalog.getMovieId(0, 0, -1), "");
    EXPECT_EQ(catalog.getMovieId(0, 0, 2), "");

    // Movie ids compare exactly, with case.
    for (const auto* id : {"missing", "ZETA", ""})
    {
        EXPECT_EQ(catalog.getChapterOrder(id), 0);
        EXPECT_EQ(catalog.getChapterTitle(id), "");
        EXPECT_EQ(catalog.getChapterDuration(id), 0.0f);
        EXPECT_EQ(catalog.getChapterMovieChecksum(id), "");
        EXPECT_EQ(catalog.getChapterMovieSize(id), 0);
        // Unknown ids give the default Time, which differs from the time held for a chapter that
        // has no date.
        EXPECT_EQ(catalog.getChapterDate(id), juce::Time());

        // The preset values show that findMovieId leaves its outputs untouched when the id is not
        // found.
        int course = 7, lesson = 8, chapter = 9;
        EXPECT_FALSE(catalog.findMovieId(id, course, lesson, chapter));
        EXPECT_EQ(std::make_tuple(course, lesson, chapter), std::make_tuple(7, 8, 9));
    }
}
