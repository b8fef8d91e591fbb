// Course covers, credits images and partners pages fetched in the background
// from the local catalog server, and the engine's getters that find them.
#include "engine/DownloadExtrasThread.h"
#include "engine/HttpGet.h"
#include "support/CatalogFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/HandMadeArchive.h"
#include "support/RecordingLogger.h"
#include "support/ServerCoreFixture.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct CourseExtras
{
    juce::String id;
    juce::URL cover;
    juce::URL credits;
    juce::URL partners;
};

class Extras : public ServerCoreFixture
{
protected:
    void SetUp() override
    {
        ServerCoreFixture::SetUp();
        const auto catalog = fetchCatalog();
        ASSERT_NE(catalog, nullptr);

        for (int c = 0; c < catalog->getNumCourses(); ++c)
        {
            const auto id = catalog->getCourseId(c);
            covers.set(id, catalog->getCourseCoverUrl(c).toString(true));
            credits.set(id, catalog->getCourseCreditsUrl(c).toString(true));
            partners.set(id, catalog->getCoursePartnersUrl(c).toString(true));
        }

        core.setUsersDirectory(users, false);
    }

    // Installs a catalog of these courses, and last a course "zz" with the
    // astro partners page: after an installation the thread works the covers,
    // the credits, then the partners, each queue in order of course id, so once
    // zz's page is in place every other extra was handled.
    void installAndWait(std::vector<CourseExtras> courses)
    {
        courses.push_back({"zz", {}, {}, juce::URL(partners["astro"])});
        install(courses);
        const auto name = nameOf(partners["astro"]);
        ASSERT_TRUE(
            waitFor([&] { return core.getCoursePartnersContentDirectory("zz").getFileName() == name; }));
    }

    void install(const std::vector<CourseExtras>& courses)
    {
        std::vector<CatalogFixtures::CourseLessons> lessons;
        for (size_t c = 0; c < courses.size(); ++c)
            lessons.push_back({{"m" + juce::String((int)c)}});

        const auto root = juce::parseXML(CatalogFixtures::makeDocument("1001", lessons));
        int c = 0;
        for (auto* course : root->getChildWithTagNameIterator("course"))
        {
            const auto& extras = courses[(size_t)c++];
            course->setAttribute("id", extras.id);
            course->setAttribute("coverurl", extras.cover.toString(true));
            course->setAttribute("creditsurl", extras.credits.toString(true));
            course->setAttribute("partnersurl", extras.partners.toString(true));
        }

        core.setCatalog(CatalogFixtures::read(root->toString()).release(), false);
    }

    juce::File dataFolder() const { return site.shared->getApplicationDataDirectory(); }

    static juce::String nameOf(const juce::String& address)
    {
        return address.fromLastOccurrenceOf("/", false, false).upToFirstOccurrenceOf(".", false, false);
    }

    void place(const juce::File& file, const juce::String& text) const
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    }

    juce::StringPairArray covers, credits, partners;
};

struct CoverCase
{
    juce::String course;
    juce::String address; // a course's cover on the server, "missing" (404), or "" for none
    juce::String before;  // name of a copy in place before, or ""
    juce::String after;   // name of the copy in place after: "new" (the address's), the earlier one, or ""
};

int countFiles(const juce::File& folder, const juce::String& pattern)
{
    int count = 0;
    for (const auto& item : juce::RangedDirectoryIterator(folder, true, pattern))
        count += item.isDirectory() ? 0 : 1;
    return count;
}

TEST_F(Extras, ACopyIsReplacedOnlyByAFetchedFileThatMatchesItsName)
{
    const juce::String old = "0123456789abcdef0123456789abcdef";
    const auto breadName = nameOf(covers["bread"]);
    site.server.addFault(R"({"route":"cover","target":"photo","kind":"corrupt"})");

    // The names are in upper case in one place: names are compared ignoring case.
    const CoverCase cases[] = {
        {"c1", "astro", "", "new"},
        {"c2", "bread", "", "new"},
        {"c3", "bread", breadName.toUpperCase(), breadName.toUpperCase()},
        {"c4", "astro", old, "new"},
        {"c5", "photo", old, old},
        {"c6", "missing", old, old},
        {"c7", "", old, old},
    };

    std::vector<CourseExtras> courses;
    for (const auto& c : cases)
    {
        const auto missing =
            covers["astro"].replace(nameOf(covers["astro"]), juce::String::repeatedString("f", 32));
        courses.push_back(
            {c.course, juce::URL(c.address == "missing" ? missing : covers[c.address]), {}, {}});

        if (c.before.isNotEmpty())
            place(dataFolder().getChildFile("covers").getChildFile(c.course).getChildFile(c.before + ".oxi"),
                  "placed");
    }

    installAndWait(courses);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.course);
        const auto folder = core.getCourseCoverDirectory(c.course);
        EXPECT_EQ(folder, dataFolder().getChildFile("covers").getChildFile(c.course));

        const auto file = core.getCourseCoverFile(c.course);
        const auto& after = c.after;
        const auto expected = after == "new" ? nameOf(covers[c.address]) : after;
        EXPECT_EQ(file.getFileNameWithoutExtension(), expected);

        // One copy and nothing else (no temporary file) in the folder.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories),
                  expected.isEmpty() ? 0 : 1);

        if (after == "new")
        {
            EXPECT_EQ(juce::MD5(file).toHexString(), expected);
            const auto image = core.getCourseCover(c.course);
            EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(480, 270));
        }
        else if (expected.isNotEmpty())
        {
            EXPECT_EQ(file.loadFileAsString(), "placed");
            EXPECT_TRUE(core.getCourseCover(c.course).isNull());
        }
    }

    // A copy in place costs no transfer: bread's cover was fetched once, for c2.
    EXPECT_EQ(getRequests("cover", "bread").size(), 1);
}

TEST_F(Extras, CreditsAndPartnersPagesArriveInTheirFolders)
{
    const auto oldPage = dataFolder().getChildFile("partners/zz/0123456789abcdef0123456789abcdef/index.html");
    place(oldPage, "old page");

    installAndWait({{"astro", {}, juce::URL(credits["astro"]), {}}});

    const auto creditsFile = core.getCourseCreditsFile("astro");
    EXPECT_EQ(creditsFile.getFileName(), nameOf(credits["astro"]) + ".oxi");
    EXPECT_TRUE(core.getCourseCredits("astro").isValid());
    EXPECT_TRUE(core.getCourseCover("astro").isNull());

    // Unpacked into partners / course / name; the archive itself is not kept.
    const auto content = core.getCoursePartnersContentDirectory("zz");
    EXPECT_EQ(content, dataFolder().getChildFile("partners/zz").getChildFile(nameOf(partners["astro"])));
    EXPECT_TRUE(content.getChildFile("index.html").existsAsFile());
    EXPECT_TRUE(content.getChildFile("logo.png").existsAsFile());
    EXPECT_FALSE(oldPage.exists());
    EXPECT_EQ(content.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ(countFiles(dataFolder(), "*.zip"), 0);

    EXPECT_TRUE(core.hasCoursePartners(1));
    EXPECT_FALSE(core.hasCoursePartners(0));
}

// A course id names its folders as it stands: every id that stays inside its
// folder gets its extras, each other one nothing (logged once), and nothing
// outside the extras folders is touched.
TEST_F(Extras, EveryCourseIdThatStaysInItsFolderGetsItsExtras)
{
    struct Case
    {
        juce::String id;
        bool kept;
    };
    const Case cases[] = {
        {".intro", true}, {"c#1", true},
        {"c:1", true},    {"a,b", true},
        {"x@y", true},    {juce::String::repeatedString("l", 200), true},
        {"..", false},    {"a/b", false},
        {"~x", false},    {juce::String::repeatedString("l", 300), false},
    };

    const auto marker = dataFolder().getChildFile("marker.txt");
    place(marker, "stays");
    const auto before = dataFolder().findChildFiles(juce::File::findFilesAndDirectories, false);

    std::vector<CourseExtras> courses;
    for (const auto& c : cases)
        courses.push_back({c.id, juce::URL(covers["astro"]), {}, {}});

    installAndWait(courses);

    int numKept = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE("course id \"" + c.id.toStdString() + "\"");
        const auto cover = core.getCourseCoverFile(c.id);

        if (c.kept)
        {
            ++numKept;
            EXPECT_EQ(cover.getParentDirectory(), dataFolder().getChildFile("covers").getChildFile(c.id));
            EXPECT_EQ(cover.getFileNameWithoutExtension(), nameOf(covers["astro"]));
        }
        else
        {
            EXPECT_EQ(cover, juce::File());
            EXPECT_EQ(core.getCourseCoverDirectory(c.id), juce::File());
            EXPECT_EQ(core.getCoursePartnersDirectory(c.id), juce::File());
        }

        const auto refusal = "Course id " + juce::JSON::toString(c.id) + " cannot name a folder";
        const auto lines = log.getLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const juce::String& line) { return line.startsWith(refusal); }),
                  c.kept ? 0 : 1);
    }

    EXPECT_EQ(getRequests("cover").size(), numKept);
    EXPECT_TRUE(marker.existsAsFile());

    // Only the course folders of the extras were made.
    for (const auto& f : dataFolder().findChildFiles(juce::File::findFilesAndDirectories, false))
        EXPECT_TRUE(before.contains(f) || f.getFileName() == "covers" || f.getFileName() == "partners")
            << f.getFullPathName();
    EXPECT_EQ(dataFolder().getChildFile("covers").getNumberOfChildFiles(juce::File::findDirectories),
              numKept);
}

TEST_F(Extras, OnlyTheLatestAddressOfACourseIsFetched)
{
    // The thread is busy with "a0" while two catalogs follow each other.
    site.server.addFault(R"({"route":"cover","target":"astro","kind":"delay","seconds":1,"times":1})");

    install({{"a0", juce::URL(covers["astro"]), {}, {}}, {"c1", juce::URL(covers["bread"]), {}, {}}});
    installAndWait({{"a0", juce::URL(covers["astro"]), {}, {}}, {"c1", juce::URL(covers["photo"]), {}, {}}});

    EXPECT_EQ(core.getCourseCoverFile("c1").getFileNameWithoutExtension(), nameOf(covers["photo"]));
    EXPECT_TRUE(getRequests("cover", "bread").isEmpty());
    EXPECT_EQ(getRequests("cover", "astro").size(), 1);
}
TEST_F(Extras, AnImageCutShortByAFullDiskIsNotKeptAndIsFetchedAgain)
{
    const auto missingCredits =
        credits["astro"].replace(nameOf(credits["astro"]), juce::String::repeatedString("f", 32));

    {
        const FileSizeLimit fullDisk(100);

        // c2's credits are asked for only once c1's cover was dealt with.
        install({{"c1", juce::URL(covers["astro"]), {}, {}}, {"c2", {}, juce::URL(missingCredits), {}}});
        ASSERT_TRUE(waitFor([&] { return !getRequests("credits").isEmpty(); }));

        EXPECT_EQ(core.getCourseCoverFile("c1"), juce::File());
        EXPECT_EQ(core.getCourseCoverDirectory("c1").getNumberOfChildFiles(juce::File::findFiles |
                                                                           juce::File::ignoreHiddenFiles),
                  0);
    }

    // With room again, the next catalog fetches the cover whole.
    installAndWait({{"c1", juce::URL(covers["astro"]), {}, {}}});

    EXPECT_EQ(juce::MD5(core.getCourseCoverFile("c1")).toHexString(), nameOf(covers["astro"]));
    EXPECT_TRUE(core.getCourseCover("c1").isValid());
    EXPECT_EQ(getRequests("cover", "astro").size(), 2);
}

TEST_F(Extras, AnAnswerLargerThanItsCapIsNotKeptAndTheNextExtraFollows)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "16 MB through the instrumented receiver take minutes; the main build runs this case";
#endif
    // One byte more than an extra may have.
    site.server.addFault(R"({"route":"cover","target":"astro","kind":"body","content_type":"image/png",)"
                         R"("body":"x","repeat":)" +
                         juce::String((juce::int64)DownloadExtrasThread::maxExtraBytes + 1) + "}");

    installAndWait({{"c1", juce::URL(covers["astro"]), {}, {}}, {"c2", juce::URL(covers["bread"]), {}, {}}});

    ASSERT_EQ(getRequests("cover", "astro").size(), 1); // the oversized answer was sent
    EXPECT_EQ(core.getCourseCoverFile("c1"), juce::File());
    EXPECT_EQ(countFiles(dataFolder().getChildFile("covers/c1"), "*"), 0);
    EXPECT_EQ(core.getCourseCoverFile("c2").getFileNameWithoutExtension(), nameOf(covers["bread"]));
}

TEST_F(Extras, DestroyingTheEngineStopsAStalledFetchAtOnce)
{
    // The stop must not wait for the transfer's time-out.
    HttpGet::setTimeoutMs(60000);
    site.server.addFault(R"({"route":"cover","kind":"stall","after_bytes":100,"seconds":60})");

    install({{"c1", juce::URL(covers["astro"]), {}, {}}});
    ASSERT_TRUE(waitFor([&] { return !getRequests("cover").isEmpty(); }));

    const auto started = juce::Time::getMillisecondCounter();
    listener.reset();
    engine.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 5000u);

    EXPECT_EQ(countFiles(dataFolder().getChildFile("covers"), "*"), 0);
}

// A small ZIP archive of 294 stored entries of 100 bytes, each one apart
// from the others and each 32 levels deep in a folder of its own ("aaa/d/d/
// .../x", "aab/d/..."), that unpack into over 9,000 folders and as many
// files as entries, each file synced to the disk: every field is chosen so
// that each of its bytes stays below 0x80, for the server's answers that
// carry text (the entries lie at multiples of 256 whose bytes do), the
// checksum included, which the content's last letters are chosen for.
std::string makeTextArchive()
{
    constexpr juce::uint32 numEntries = 294, contentBytes = 100, nameBytes = 65;
    const auto offsetOf = [](juce::uint32 i) { return ((i / 128) * 256 + i % 128) * 256; };
    const auto put = [](std::string& out, juce::uint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back((char)((value >> (8 * i)) & 0xff));
    };
    // The CRC-32 of ZIP archives, bit by bit, from a state without its final inversion.
    const auto crcOf = [](juce::uint32 state, const std::string& bytes)
    {
        for (const auto c : bytes)
        {
            state ^= (juce::uint8)c;
            for (int k = 0; k < 8; ++k)
                state = (state >> 1) ^ (0xedb88320u & (0u - (state & 1)));
        }
        return state;
    };

    std::string content(contentBytes - 4, 'x');
    const auto prefixState = crcOf(0xffffffff, content);
    juce::uint32 checksum = 0;

    for (juce::uint32 n = 0;; ++n)
    {
        std::string last;
        for (int i = 0; i < 4; ++i)
            last.push_back((char)('a' + (n >> (5 * i)) % 26));
        checksum = ~crcOf(prefixState, last);
        if ((checksum & 0x80808080) == 0)
        {
            content += last;
            break;
        }
    }

    const auto putCommon = [&](std::string& out)
    {
        put(out, 10, 2); // version needed
        put(out, 0, 2);  // flags
        put(out, 0, 2);  // stored
        put(out, 0, 4);  // time and date
        put(out, checksum, 4);
        put(out, contentBytes, 4);
        put(out, contentBytes, 4);
        put(out, nameBytes, 2);
        put(out, 0, 2); // extra field
    };
    const auto nameOf = [](juce::uint32 i)
    {
        std::string name{(char)('a' + i / 676), (char)('a' + i / 26 % 26), (char)('a' + i % 26), '/'};
        for (int level = 0; level < 30; ++level)
            name += "d/";
        return name + "x";
    };

    std::string local, central;
    for (juce::uint32 i = 0; i < numEntries; ++i)
    {
        put(local, 0x04034b50, 4);
        putCommon(local);
        local += nameOf(i) + content;
        local.resize(offsetOf(i + 1), 'x');

        put(central, 0x02014b50, 4);
        put(central, 10, 2); // version made by
        putCommon(central);
        put(central, 0, 2); // comment
        put(central, 0, 2); // disk
        put(central, 0, 2); // internal attributes
        put(central, 0, 4); // external attributes
        put(central, offsetOf(i), 4);
        central += nameOf(i);
    }

    std::string end;
    put(end, 0x06054b50, 4);
    put(end, 0, 4);
    put(end, numEntries, 2);
    put(end, numEntries, 2);
    put(end, (juce::uint32)central.size(), 4);
    put(end, (juce::uint32)local.size(), 4);
    put(end, 0, 2);
    return local + central + end;
}

// The bytes as a JSON string, one character each.
juce::String toJsonString(const std::string& bytes)
{
    std::string out = "\"";
    for (const auto c : bytes)
    {
        if (c < 0x20 || c == '"' || c == '\\')
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", (unsigned)(juce::uint8)c);
            out += escaped;
        }
        else
        {
            out.push_back(c);
        }
    }
    return juce::String(out + "\"");
}

TEST_F(Extras, DestroyingTheEngineEndsAnUnpackingUnderWay)
{
    const auto archive = makeTextArchive();
    ASSERT_TRUE(std::all_of(archive.begin(), archive.end(), [](char c) { return c >= 0; }));
    const auto digest = juce::MD5(archive.data(), archive.size()).toHexString();
    site.server.addFault(R"({"route":"partners","kind":"body","content_type":"application/zip","body":)" +
                         toJsonString(archive) + "}");

    const auto address = partners["astro"].replace(nameOf(partners["astro"]), digest);
    install({{"p1", {}, {}, juce::URL(address)}});

    // Caught once the first entries are unpacked into the hidden staging folder.
    const auto courseFolder = dataFolder().getChildFile("partners/p1");
    const auto unpacking = [&]
    {
        for (const auto& staging :
             courseFolder.findChildFiles(juce::File::findDirectories, false, ".*.unpacking"))
            if (staging.getNumberOfChildFiles(juce::File::findFilesAndDirectories) > 0)
                return true;
        return false;
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    bool caught = false;

    while (!(caught = unpacking()) && !courseFolder.getChildFile(digest).exists() &&
           juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(1);

    if (!caught && courseFolder.getChildFile(digest).exists())
        GTEST_SKIP() << "the page was unpacked before the test looked";
    ASSERT_TRUE(caught);

    listener.reset();
    engine.reset();

    // The unpacking ended early, and nothing of it is left.
    EXPECT_FALSE(courseFolder.getChildFile(digest).exists());
    EXPECT_TRUE(courseFolder.findChildFiles(juce::File::findFilesAndDirectories, false, "*").isEmpty());
}

// The log names the entries left out of a partners archive, and why: the
// first ones, then how many more.
TEST_F(Extras, TheEntriesLeftOutOfAPartnersArchiveAreLogged)
{
    const auto entry = [](const std::string& name, const juce::MemoryBlock& content)
    {
        return HandMadeArchive::Entry{name, content, 0, HandMadeArchive::crc32Of(content),
                                      (juce::uint32)content.getSize()};
    };
    const juce::MemoryBlock page("<html>", 6);
    std::vector<HandMadeArchive::Entry> entries{entry("index.html", page), entry("a//b.png", page),
                                                entry("../up.html", page)};
    auto damaged = entry("damaged.png", page);
    damaged.crc ^= 1;
    entries.push_back(damaged);
    for (int i = 0; i < DownloadExtrasThread::maxLeftOutListed; ++i)
        entries.push_back(entry("./" + std::to_string(i) + ".png", page));

    const auto archive = HandMadeArchive::write(entries);
    const auto digest = juce::MD5(archive).toHexString();
    site.server.addFault(
        R"({"route":"partners","kind":"body","bytes":true,"content_type":"application/zip","body":)" +
        toJsonString({static_cast<const char*>(archive.getData()), archive.getSize()}) + "}");
    const RecordingLogger log;

    install({{"p1", {}, {}, juce::URL(partners["astro"].replace(nameOf(partners["astro"]), digest))}});

    ASSERT_TRUE(
        waitFor([&] { return core.getCoursePartnersContentDirectory("p1").getFileName() == digest; }));
    EXPECT_TRUE(core.getCoursePartnersContentDirectory("p1").getChildFile("index.html").existsAsFile());
    const auto line = log.getLineStartingWith("partners archive " + digest);
    EXPECT_EQ(line.fromFirstOccurrenceOf("course p1: entries ", false, false)
                  .upToFirstOccurrenceOf(" (", false, false),
              "23 left out: \"a//b.png\"");
    for (const auto* listed :
         {"\"a//b.png\" (a name with empty or \".\" parts)", "\"../up.html\" (a name outside the folder)",
          "\"damaged.png\" (another checksum than it declares)", "\"./16.png\""})
        EXPECT_TRUE(line.contains(listed)) << listed;
    EXPECT_FALSE(line.contains("./17.png"));
    EXPECT_TRUE(line.endsWith(", and 3 more"));
}
} // namespace

// Names that are not valid UTF-8 make the toolkit's directory listing write
// past its buffer. This program never writes them, but a folder may hold them
// (an older copy, another program): they are passed over when a copy is
// looked for, and go with the rest when the folder is emptied.
TEST_F(Extras, FoldersHoldingBrokenNamesAreListedAndEmptiedWithoutHarm)
{
    const auto make = [](const juce::File& folder, const std::string& rawName, bool directory)
    {
        folder.createDirectory();
        const auto path = folder.getFullPathName().toStdString() + "/" + rawName;
        if (directory)
            return ::mkdir(path.c_str(), 0755) == 0;
        const auto fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        return fd >= 0 && ::close(fd) == 0;
    };

    const juce::String old = "0123456789abcdef0123456789abcdef";
    const auto oldContent = dataFolder().getChildFile("partners/zz").getChildFile(old);
    ASSERT_TRUE(make(oldContent, "\xf0.html", false));
    ASSERT_TRUE(make(oldContent, "dir\xff", true));
    ASSERT_TRUE(make(oldContent.getChildFile("sub"), "a\xe0\x80", false));
    ASSERT_TRUE(make(dataFolder().getChildFile("partners/zz"), "\xc3", true));

    const auto coverFolder = dataFolder().getChildFile("covers/astro");
    ASSERT_TRUE(make(coverFolder, "\xff\xfe.oxi", false));
    place(coverFolder.getChildFile(old + ".oxi"), "placed");

    EXPECT_EQ(core.getCoursePartnersContentDirectory("zz"), oldContent);
    EXPECT_EQ(core.getCourseCoverFile("astro"), coverFolder.getChildFile(old + ".oxi"));

    // The new partners page takes the place of the old folder and of the
    // stray one, broken names and all; the cover folder is left as it is.
    installAndWait({{"astro", {}, {}, {}}});

    const auto content = core.getCoursePartnersContentDirectory("zz");
    EXPECT_EQ(content.getFileName(), nameOf(partners["astro"]));
    EXPECT_FALSE(oldContent.exists());
    EXPECT_EQ(
        ::access((content.getParentDirectory().getFullPathName().toStdString() + "/\xc3").c_str(), F_OK), -1);
    EXPECT_EQ(core.getCourseCoverFile("astro"), coverFolder.getChildFile(old + ".oxi"));
}
