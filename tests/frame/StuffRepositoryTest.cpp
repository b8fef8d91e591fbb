#include "zt/StuffRepository.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <vector>

namespace
{
struct ZipEntry
{
    juce::String name;
    juce::MemoryBlock data;
};

juce::MemoryBlock textData(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

juce::MemoryBlock imageData(juce::ImageFileFormat&& format, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    image.clear(image.getBounds(), juce::Colours::orange);
    juce::MemoryBlock data;
    juce::MemoryOutputStream stream(data, false);
    format.writeImageToStream(image, stream);
    stream.flush();
    return data;
}

juce::MemoryBlock pngData(int width = 2, int height = 2)
{
    return imageData(juce::PNGImageFormat(), width, height);
}

juce::MemoryBlock jpegData(int width = 3, int height = 3)
{
    return imageData(juce::JPEGImageFormat(), width, height);
}

juce::MemoryBlock svgData()
{
    return textData("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                    "<rect x=\"1\" y=\"1\" width=\"8\" height=\"8\" fill=\"#ff0000\"/></svg>");
}

juce::MemoryBlock typefaceData()
{
    juce::CustomTypeface typeface;
    juce::Path square;
    square.addRectangle(0.0f, 0.0f, 0.5f, 0.5f);
    typeface.addGlyph('A', square, 0.6f);
    juce::MemoryBlock data;
    juce::MemoryOutputStream stream(data, false);
    typeface.writeToStream(stream);
    stream.flush();
    return data;
}

// Alternates stored and deflated entries, as a real archive may hold both.
juce::MemoryBlock makeZip(const std::vector<ZipEntry>& entries)
{
    juce::ZipFile::Builder builder;
    int index = 0;
    for (const auto& entry : entries)
        builder.addEntry(new juce::MemoryInputStream(entry.data, true), (index++ % 2) * 9, entry.name,
                         juce::Time::getCurrentTime());

    juce::MemoryBlock zip;
    juce::MemoryOutputStream stream(zip, false);
    builder.writeToStream(stream, nullptr);
    stream.flush();
    return zip;
}

void load(zt::StuffRepository& repository, const std::vector<ZipEntry>& entries)
{
    const auto zip = makeZip(entries);
    juce::MemoryInputStream stream(zip, false);
    juce::ZipFile archive(stream);
    ASSERT_EQ(archive.getNumEntries(), (int)entries.size());
    repository.setFromZipFile(archive);
}

TEST(StuffRepository, KeysAreEntryNamesWithoutExtensionAndKeepTheirCase)
{
    zt::StuffRepository repository;
    load(repository, {{"images/logo.jpg", jpegData()},
                      {"IMAGES/ICON.PNG", pngData()},
                      {"top.png", pngData()},
                      {"vector/go-home.svg", svgData()},
                      {"fonts/Lucida Grande Regular.bin", typefaceData()},
                      {"data/doc.xml", textData("<root answer=\"42\"/>")}});

    EXPECT_TRUE(repository.getImage("logo").isValid());
    EXPECT_TRUE(repository.getImage("/images/logo").isValid());
    EXPECT_EQ(repository.getImage("logo").getWidth(), 3);

    EXPECT_TRUE(repository.getImage("/IMAGES/ICON").isValid());
    EXPECT_FALSE(repository.getImage("/images/icon").isValid());
    EXPECT_FALSE(repository.getImage("ICON").isValid());

    EXPECT_TRUE(repository.getImage("/top").isValid());
    EXPECT_FALSE(repository.getImage("top").isValid());

    EXPECT_NE(repository.getDrawable("/vector/go-home"), nullptr);
    EXPECT_EQ(repository.getDrawable("vector/go-home"), nullptr);

    EXPECT_NE(repository.getTypeface("Lucida Grande Regular"), nullptr);
    EXPECT_EQ(repository.getTypeface("Lucida Grande Regular"),
              repository.getTypeface("/fonts/Lucida Grande Regular"));

    ASSERT_NE(repository.getXmlElement("/data/doc"), nullptr);
    EXPECT_EQ(repository.getXmlElement("/data/doc")->getIntAttribute("answer"), 42);
}

TEST(StuffRepository, SkipsFoldersHiddenFilesAndUnknownEntries)
{
    zt::StuffRepository repository;
    load(repository, {{"images/", {}},
                      {"fonts/", {}},
                      {"images/.DS_Store", pngData()},
                      {"images/.hidden.png", pngData()},
                      {"sounds/x.bin", typefaceData()},
                      {"images/fonts/x.bin", typefaceData()},
                      {"vector/notes.txt", textData("a: 1, 2")},
                      {"images/kept.png", pngData()}});

    EXPECT_FALSE(repository.getImage("/images/").isValid());
    EXPECT_FALSE(repository.getImage("/images/.hidden").isValid());
    EXPECT_EQ(repository.getTypeface("/sounds/x"), nullptr);
    EXPECT_EQ(repository.getTypeface("/images/fonts/x"), nullptr);
    EXPECT_FALSE(repository.getIntPoint("/vector/a").has_value());
    EXPECT_TRUE(repository.getImage("kept").isValid());
}

TEST(StuffRepository, EntryNamesAreMatchedWithoutCase)
{
    zt::StuffRepository repository;
    load(repository, {{"Images/Upper.PNG", pngData()},
                      {"vector/Upper.SVG", svgData()},
                      {"images/photo.JPEG", jpegData()},
                      {"FONTS/Face.BIN", typefaceData()}});

    EXPECT_TRUE(repository.getImage("/Images/Upper").isValid());
    EXPECT_NE(repository.getDrawable("/vector/Upper"), nullptr);
    EXPECT_TRUE(repository.getImage("photo").isValid());
    EXPECT_NE(repository.getTypeface("/FONTS/Face"), nullptr);
}

TEST(StuffRepository, LaterEntryWinsAKeySharedByTwoEntries)
{
    struct Case
    {
        const char* first;
        juce::MemoryBlock firstData;
        const char* second;
        juce::MemoryBlock secondData;
        int expectedWidth;
    };
    const Case cases[] = {
        {"images/a.png", pngData(2, 2), "images/a.jpg", jpegData(5, 5), 5},
        {"images/a.jpg", jpegData(5, 5), "images/a.png", pngData(2, 2), 2},
        // A broken later entry leaves the earlier image in place.
        {"images/a.png", pngData(2, 2), "images/a.jpg", textData("not a picture"), 2},
    };

    for (const auto& c : cases)
    {
        zt::StuffRepository repository;
        load(repository, {{c.first, c.firstData}, {c.second, c.secondData}});
        EXPECT_EQ(repository.getImage("a").getWidth(), c.expectedWidth) << c.first << " then " << c.second;
    }
}

TEST(StuffRepository, CorruptEntriesAreSkippedAndTheRestLoads)
{
    zt::StuffRepository repository;
    load(repository, {{"images/bad.png", textData("not a png")},
                      {"images/bad.jpg", textData("not a jpeg")},
                      {"vector/bad.svg", textData("<svg unclosed")},
                      {"data/bad.xml", textData("<root><open></root>")},
                      {"images/good.png", pngData()},
                      {"vector/good.svg", svgData()}});

    EXPECT_FALSE(repository.getImage("bad").isValid());
    EXPECT_EQ(repository.getDrawable("/vector/bad"), nullptr);
    EXPECT_EQ(repository.getXmlElement("/data/bad"), nullptr);
    EXPECT_TRUE(repository.getImage("good").isValid());
    EXPECT_NE(repository.getDrawable("/vector/good"), nullptr);
}

// The toolkit's own XML parser never returns from these texts: the entry
// is skipped instead of the program hanging at start.
TEST(StuffRepository, XmlOnWhichTheToolkitsParserHangsIsSkipped)
{
    zt::StuffRepository repository;
    auto loading = std::async(std::launch::async,
                              [&repository]
                              {
                                  load(repository, {{"data/hang.xml", textData("<a><?a?>x</a>")},
                                                    {"vector/hang.svg", textData("<svg><?a?>x</svg>")},
                                                    {"data/good.xml", textData("<root><item/></root>")},
                                                    {"vector/good.svg", svgData()}});
                              });

    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "loading the entries never returned";
        std::_Exit(1);
    }

    EXPECT_EQ(repository.getXmlElement("/data/hang"), nullptr);
    EXPECT_EQ(repository.getDrawable("/vector/hang"), nullptr);
    EXPECT_NE(repository.getXmlElement("/data/good"), nullptr);
    EXPECT_NE(repository.getDrawable("/vector/good"), nullptr);
}

TEST(StuffRepository, PointListsStoreEachNamedLineUnderTheEntrysFolder)
{
    zt::StuffRepository repository;
    load(repository, {{"layout/points.txt", textData("start: 3, 4 # where it begins\n"
                                                     "# only a comment\n"
                                                     "\n"
                                                     "  end :  -5 ,x7  \r\n"
                                                     "no colon here\n"
                                                     "single: 9\n"
                                                     "start: 6, 7")},
                      {"points.txt", textData("origin: 1,2")},
                      {"Other/POINTS.TXT", textData("upper: 8, 9")},
                      {"POINTS.TXT", textData("ignored: 1, 1")}});

    struct Case
    {
        const char* key;
        std::optional<juce::Point<int>> point;
    };
    const Case cases[] = {
        {"/layout/start", juce::Point<int>(6, 7)}, // the later line wins
        {"/layout/end", juce::Point<int>(-5, 0)},  {"/origin", juce::Point<int>(1, 2)},
        {"/Other/upper", juce::Point<int>(8, 9)},  {"/layout/no colon here", std::nullopt},
        {"/layout/single", std::nullopt},          {"/ignored", std::nullopt},
    };

    for (const auto& c : cases)
        EXPECT_EQ(repository.getIntPoint(c.key), c.point) << c.key;
}

TEST(StuffRepository, RectangleListsFillMissingNumbersWithZero)
{
    zt::StuffRepository repository;
    load(repository, {{"rectangles.txt", textData("box: 1, 2, 30 # no height\n"
                                                  "full: 1,2,3,4,5\n"
                                                  "   # indented comment\n"
                                                  "empty:")},
                      {"panel/rectangles.txt", textData("inner : 10 , 20 , 30 , 40")}});

    EXPECT_EQ(repository.getIntRectangle("/box"), juce::Rectangle<int>(1, 2, 30, 0));
    EXPECT_EQ(repository.getIntRectangle("/full"), juce::Rectangle<int>(1, 2, 3, 4));
    EXPECT_EQ(repository.getIntRectangle("/empty"), juce::Rectangle<int>());
    EXPECT_EQ(repository.getIntRectangle("/panel/inner"), juce::Rectangle<int>(10, 20, 30, 40));
    EXPECT_FALSE(repository.getIntRectangle("/panel/missing").has_value());
}

TEST(StuffRepository, MissingKeysGiveNullResults)
{
    const zt::StuffRepository repository;
    EXPECT_FALSE(repository.getImage("nothing").isValid());
    EXPECT_EQ(repository.getDrawable("/vector/nothing"), nullptr);
    EXPECT_EQ(repository.getLookAndFeel("/custom"), nullptr);
    EXPECT_EQ(repository.getTypeface("nothing"), nullptr);
}

// Records the order in which owned objects are deleted.
struct DeletionLog
{
    juce::StringArray deleted;
};

struct LoggedDrawable : juce::DrawablePath
{
    LoggedDrawable(DeletionLog& l, juce::String n) : log(l), name(std::move(n)) {}
    ~LoggedDrawable() override { log.deleted.add(name); }
    DeletionLog& log;
    juce::String name;
};

struct LoggedLookAndFeel : juce::LookAndFeel_V2
{
    LoggedLookAndFeel(DeletionLog& l, juce::String n) : log(l), name(std::move(n)) {}
    ~LoggedLookAndFeel() override { log.deleted.add(name); }
    DeletionLog& log;
    juce::String name;
};

TEST(StuffRepository, OwnsWhatIsSetAndDeletesDrawablesBeforeLookAndFeels)
{
    DeletionLog log;
    {
        zt::StuffRepository repository;
        repository.setLookAndFeel("/custom", std::make_unique<LoggedLookAndFeel>(log, "look"));
        repository.setDrawable("/vector/a", std::make_unique<LoggedDrawable>(log, "first"));
        repository.setDrawable("/vector/a", std::make_unique<LoggedDrawable>(log, "replacement"));
        repository.setIntRectangle("/box", {1, 2, 3, 4});

        EXPECT_EQ(log.deleted, juce::StringArray("first"));
        EXPECT_EQ(repository.getIntRectangle("/box"), juce::Rectangle<int>(1, 2, 3, 4));
        EXPECT_NE(repository.getLookAndFeel("/custom"), nullptr);
    }
    EXPECT_EQ(log.deleted, juce::StringArray("first", "replacement", "look"));
}
} // namespace
