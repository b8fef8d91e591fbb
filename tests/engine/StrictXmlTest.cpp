// The strict reader builds its trees itself; the toolkit's parser, given only
// text that passed the reader's checks (which is all it was ever given), is
// the reference: every caller reads the tree it built.
#include "engine/StrictXml.h"
#include "support/CatalogFixtures.h"
#include "support/CatalogServer.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <clocale>
#include <random>
#include <set>

namespace
{
const char* const bom = "\xef\xbb\xbf";

std::string repeat(const std::string& piece, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += piece;

    return result;
}

// Which characters beyond ASCII are white space or letters depends on the
// locale's character classes; both readers follow them. Each locale is set
// for the length of the call, then the one before comes back.
template <typename Check> void inEachLocale(Check check)
{
    const std::string before = std::setlocale(LC_CTYPE, nullptr);

    for (const auto* locale : {"C", "C.UTF-8"})
    {
        ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
        SCOPED_TRACE(locale);
        check();
    }

    std::setlocale(LC_CTYPE, before.c_str());
}

std::unique_ptr<juce::XmlElement> toolkitParse(const std::string& bytes)
{
    if (StrictXml::findDanger(bytes.data(), bytes.size()) != nullptr)
        return {};

    const auto text = bytes.rfind(bom, 0) == 0 ? bytes.substr(3) : bytes;
    juce::XmlDocument document(juce::String::fromUTF8(text.data(), (int)text.size()));
    auto root = document.getDocumentElement();
    return document.getLastParseError().isEmpty() ? std::move(root) : nullptr;
}

// Counts what the reader refuses beyond the toolkit: an element that
// repeats an attribute or has more than the allowed number, and more
// different names than allowed.
bool exceedsLimits(const juce::XmlElement& element, std::set<juce::String>& names)
{
    if (!element.isTextElement())
    {
        names.insert(element.getTagName());
        std::set<juce::String> attributes;

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (!attributes.insert(element.getAttributeName(i)).second)
                return true;

        if (element.getNumAttributes() > StrictXml::maxAttributes)
            return true;

        names.insert(attributes.begin(), attributes.end());
    }

    for (auto* child : element.getChildIterator())
        if (exceedsLimits(*child, names))
            return true;

    return (int)names.size() > StrictXml::maxNames;
}

// The reader gives the toolkit's tree, or refuses where the toolkit refuses
// or the tree passes the limits. True when the document was read.
bool expectToolkitTree(const std::string& bytes, const std::string& name)
{
    juce::String error;
    const auto ours = StrictXml::parse(bytes.data(), bytes.size(), &error);
    const auto theirs = toolkitParse(bytes);
    std::set<juce::String> names;

    if (theirs == nullptr || exceedsLimits(*theirs, names))
    {
        EXPECT_EQ(ours, nullptr) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
        return false;
    }

    EXPECT_NE(ours, nullptr) << name << ": " << error;

    if (ours == nullptr)
        return false;

    EXPECT_TRUE(ours->isEquivalentTo(theirs.get(), false)) << name;
    EXPECT_EQ(ours->toString(), theirs->toString()) << name;
    return true;
}

std::string fileBytes(const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE(file.loadFileAsData(data)) << file.getFullPathName();
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

std::string fetch(const CatalogServer& server, const juce::String& query)
{
    juce::MemoryBlock data;
    EXPECT_TRUE(juce::URL(server.getBaseAddress() + "catalog.php?" + query).readEntireBinaryStream(data))
        << query;
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

// Every XML document of the fuzz corpora and the program's own: its
// resources, the tests' catalogs and every kind of answer the local server
// gives.
std::vector<std::pair<std::string, std::string>> sampleDocuments()
{
    std::vector<std::pair<std::string, std::string>> documents;
    const juce::File source(ORVEX_SOURCE_DIR);

    // Every corpus file, whatever its target: what is not a document must
    // be refused by both.
    for (const auto& [folder, pattern] :
         {std::pair{"fuzz/corpus", "*"}, std::pair{"resources", "*.svg;*.xml"}})
        for (const auto& file :
             source.getChildFile(folder).findChildFiles(juce::File::findFiles, true, pattern))
            // The toolkit takes time that grows with the square of a value's
            // length; the one large case is there for that.
            if (file.getSize() < 1024 * 1024)
                documents.emplace_back(file.getRelativePathFrom(source).toStdString(), fileBytes(file));

    documents.emplace_back(
        "test catalog", CatalogFixtures::makeDocument("1001", {{{"a", "b"}, {"c"}}, {{"d"}}}).toStdString());

    const CatalogServer server;
    EXPECT_TRUE(server.isRunning());
    const auto digest = juce::MD5(juce::String("stelle").toUTF8()).toHexString();

    // A catalog, a signed-in one, two error answers and the transcripts.
    for (const auto& query :
         juce::StringArray{"auth=0&lang=it", "auth=0&lang=en&nocache=1",
                           "auth=1&username=anna@example.com&password=" + digest + "&lang=en",
                           "auth=0&lang=xx", "auth=1&lang=it", "nocache=1&auth=0&min=1"})
        documents.emplace_back("server " + query.toStdString(), fetch(server, query));

    return documents;
}

TEST(StrictXmlTest, EveryCorpusDocumentAndSampleCatalogGivesTheToolkitsTree)
{
    int read = 0;

    for (const auto& [name, bytes] : sampleDocuments())
        read += expectToolkitTree(bytes, name) ? 1 : 0;

    // The corpora hold broken documents as well, but most of them read.
    EXPECT_GT(read, 20);
}

// What a caller may meet in a text element, an attribute or a name, read as
// the toolkit reads it; each of these documents is read.
TEST(StrictXmlTest, ReadsTextWhiteSpaceNamesAndReferencesAsTheToolkitDoes)
{
    const std::vector<std::string> documents = {
        // White space alone between elements makes no text element; around
        // text it belongs to the text, and comments inside it drop out.
        "<a> <b/>\n\t<c/> </a>",
        "<a>  <!-- x -->  y <!-- z --> w <b/>  </a>",
        "<a> &#32; <b/> &#10; </a>",
        "<a> &#65; </a>",
        "<a> <![CDATA[ x ]]> <![CDATA[]]>y<![CDATA[<&>]]></a>",
        // Line ends in text become "\n"; in values and CDATA they stay.
        "<a>x\r\ny\rz\r\r\nw\n</a>",
        "<a v='x\r\ny\tz\n'><![CDATA[\r\n]]></a>",
        // References in text and values, next to each other and to raw text.
        "<a v=\"&lt;&gt;&amp;&quot;&apos;&#x41;&#66;&#X10FFFF;&#0233;\">&amp;x&lt;&#x4E2D;&#128512;</a>",
        "<a v='\"' w=\"'\" x='>' y='' z=\"a&amp;b\"/>",
        // Names end where the toolkit's name characters end (which letters
        // beyond ASCII count depends on the locale: the changed documents
        // below try some).
        "<a.b-c_d:e f.g-h='1' i_j:k='2'/>",
        "<a\x0b b\x0c='1'>x</a\x0b>",
        "<\x0b"
        "a/>",
        "<a b='1'c='2'/>",
        "<a b = '1' ></a >",
        // Text in a value and in content beyond ASCII.
        "<a v='\xe4\xb8\xad \xf0\x9f\x98\x80'>\xe3\x80\x80\xe4\xb8\xad\xe3\x80\x80</a>",
        "<a>\xe3\x80\x80</a>",
        // What may stand around the document element.
        "\xef\xbb\xbf<?xml version='1.0'?>\n<!-- c --><!DOCTYPE a SYSTEM 'x.dtd'>\n<?p x?>\n<a/> <!-- e "
        "-->\n",
        "<!DOCTYPE a><a>x</a>",
        // Nesting, siblings and mixed content.
        "<a><b><c><d>x</d></c>y</b>z<e/>w</a>",
        "<a>" + std::string(300, 'x') + "<b/>" + std::string(300, ' ') + "<c>" + repeat("&amp;", 300) +
            "</c></a>",
    };

    inEachLocale(
        [&]
        {
            for (const auto& document : documents)
                EXPECT_TRUE(expectToolkitTree(document, document)) << document;
        });
}

// Small changes to real documents, made at random but the same in every run:
// whatever the change, the reader gives the toolkit's tree or refuses as the
// toolkit refuses.
TEST(StrictXmlTest, ChangedDocumentsGiveTheToolkitsTreeOrAreRefusedAsTheToolkitRefusesThem)
{
    const std::vector<std::string> pieces = {" ",
                                             "\t",
                                             "\r",
                                             "\r\n",
                                             "\x0b",
                                             "\xc2\xa0",
                                             "\xe3\x80\x80",
                                             "&amp;",
                                             "&#32;",
                                             "&#x41;",
                                             "&#10;",
                                             "<!-- c -->",
                                             "<![CDATA[ x ]]>",
                                             "<?p?>",
                                             "<b/>",
                                             "<b>t</b>",
                                             "</b>",
                                             "\"",
                                             "'",
                                             "=",
                                             "x",
                                             "\xc3\xa9",
                                             "&",
                                             "<",
                                             ">",
                                             "/",
                                             "x=\"1\"",
                                             " y='2'",
                                             "\xe4\xb8\xad",
                                             "-->",
                                             "]]>",
                                             "\x0c",
                                             "&#12288;",
                                             "\xe2\x80\xa8",
                                             "&#xA0;"};

    std::vector<std::string> originals;
    const juce::File corpus = juce::File(ORVEX_SOURCE_DIR).getChildFile("fuzz/corpus");

    for (const auto* name : {"catalog_xml/catalog.xml", "info_xml/info.xml", "preferences_file/whole.xml",
                             "catalog_xml/error.xml"})
        originals.push_back(fileBytes(corpus.getChildFile(name)));

    originals.push_back("<a> x <b c='d'>e&amp;f</b> <![CDATA[g]]> </a>");

    inEachLocale(
        [&]
        {
            std::mt19937 random(25);
            int read = 0;

            for (const auto& original : originals)
                for (int round = 0; round < 2000; ++round)
                {
                    auto changed = original;

                    for (int change = 1 + (int)(random() % 3); change > 0; --change)
                    {
                        const auto at = random() % (changed.size() + 1);

                        switch (random() % 3)
                        {
                        case 0:
                            changed.insert(at, pieces[random() % pieces.size()]);
                            break;
                        case 1:
                            changed.erase(at, 1 + random() % 4);
                            break;
                        default:
                            changed.insert(at,
                                           changed.substr(random() % (changed.size() + 1), random() % 12));
                            break;
                        }
                    }

                    read += expectToolkitTree(changed, changed) ? 1 : 0;

                    if (testing::Test::HasFailure())
                        return;
                }

            // Enough of them are still documents for the comparison to mean
            // something.
            EXPECT_GT(read, 2000);
        });
}

std::string manyAttributes(int count, const std::string& prefix = "a")
{
    std::string tag = "<e";

    for (int i = 0; i < count; ++i)
        tag += " " + prefix + std::to_string(i) + "='" + std::to_string(i) + "'";

    return tag + "/>";
}

std::string manyNames(int count)
{
    std::string document = "<root>";

    for (int i = 1; i < count; ++i)
        document += "<n" + std::to_string(i) + "/>";

    return document + "</root>";
}

TEST(StrictXmlTest, RefusesRepeatedAttributesAndMoreAttributesOrNamesThanItsLimits)
{
    struct Case
    {
        const char* what;
        std::string document;
        bool read;
    };

    const Case cases[] = {
        {"an attribute repeated", "<a x='1' y='2' x='3'/>", false},
        {"an attribute repeated in a child", "<a x='1'><b y='1' y='1'/></a>", false},
        {"the same attribute in two elements", "<a x='1'><a x='2'/></a>", true},
        {"as many attributes as allowed", manyAttributes(StrictXml::maxAttributes), true},
        {"one attribute more", manyAttributes(StrictXml::maxAttributes + 1), false},
        {"as many names as allowed", manyNames(StrictXml::maxNames), true},
        {"one name more", manyNames(StrictXml::maxNames + 1), false},
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto root = StrictXml::parse(c.document.data(), c.document.size(), &error);
        EXPECT_EQ(root != nullptr, c.read) << c.what << ": " << error;
        EXPECT_EQ(error.isEmpty(), c.read) << c.what;

        // Within the limits, the tree is the toolkit's.
        if (c.read)
        {
            EXPECT_TRUE(expectToolkitTree(c.document, c.what));
        }
    }
}
} // namespace
