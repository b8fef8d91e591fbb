// Hostile and damaged input for every parser of outside data: each input runs
// in a child process (the fuzz targets' replay driver) with a time and memory
// limit, so a hang or a crash fails its case instead of the whole run. Every
// input must be read or refused, as the table says.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "support/HandMadeArchive.h"
#include "support/TestEnvironment.h"

namespace
{
struct HostileCase
{
    const char* target;
    const char* name;
    std::string bytes;
    const char* outcome; // "read" or "refused"
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c)
{
    return out << c.target << "/" << c.name;
}

std::string repeat(const std::string& piece, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

// A ZIP archive of stored entries with these names, any bytes.
std::string makeArchive(const std::vector<std::string>& names)
{
    const std::string text = "content";
    const juce::MemoryBlock content(text.data(), text.size());
    std::vector<HandMadeArchive::Entry> entries;

    for (const auto& name : names)
        entries.push_back(
            {name, content, 0, HandMadeArchive::crc32Of(content), (juce::uint32)content.getSize()});

    const auto archive = HandMadeArchive::write(entries);
    return {static_cast<const char*>(archive.getData()), archive.getSize()};
}

std::string corpusFile(const char* target, const char* name)
{
    juce::MemoryBlock data;
    juce::File(ORVEX_SOURCE_DIR)
        .getChildFile("fuzz/corpus")
        .getChildFile(target)
        .getChildFile(name)
        .loadFileAsData(data);
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

const std::string catalog = R"(<?xml version="1.0" encoding="UTF-8"?>
<catalog baseurl="http://h/" mac_app_size="12">
  <course id="c1" title="A &amp; B &#233;&#x4E2D;"><lesson order="1">
    <chapter id="m1" date="2012-03-15"><text>[00:01] ciao <![CDATA[a < b]]></text></chapter>
  </lesson></course>
</catalog>)";

std::vector<HostileCase> xmlCases()
{
    return {
        {"catalog_xml", "whole catalog", catalog, "read"},
        {"catalog_xml", "processing instruction in the prolog", "<?xml version='1.0'?><?pi x?><catalog/>",
         "read"},
        {"catalog_xml", "comment and nesting within the limit",
         "<!-- c --><catalog>" + repeat("<x>", 200) + repeat("</x>", 200) + "</catalog>", "read"},
        {"catalog_xml", "byte-order mark", "\xef\xbb\xbf<catalog/>", "read"},
        // The toolkit's parser loops for ever on these.
        {"catalog_xml", "processing instruction in content", "<a><?a?>t</a>", "refused"},
        {"catalog_xml", "processing instruction in a catalog",
         "<catalog><course id='c'><?x?> t</course></catalog>", "refused"},
        // ... and reads past the end of the text on these.
        {"catalog_xml", "cut-off hexadecimal reference", "<catalog>&#X", "refused"},
        {"catalog_xml", "cut-off reference in a value", "<catalog a=\"&#x", "refused"},
        {"catalog_xml", "cut-off decimal reference", "<catalog>&#12", "refused"},
        {"catalog_xml", "cut-off named reference", "<catalog>&am", "refused"},
        {"catalog_xml", "reference to character 0", "<catalog a='&#0;'/>", "refused"},
        {"catalog_xml", "reference beyond Unicode", "<catalog a='&#xFFFFFFFF;'/>", "refused"},
        {"catalog_xml", "reference to a surrogate", "<catalog a='&#55296;'/>", "refused"},
        {"catalog_xml", "unknown entity", "<catalog a='&nbsp;'/>", "refused"},
        {"catalog_xml", "invalid UTF-8 at the end", "<catalog a='x'>\xf0", "refused"},
        {"catalog_xml", "invalid UTF-8 in a value", "<catalog a='\xf0'/>", "refused"},
        {"catalog_xml", "overlong UTF-8", "<catalog a='\xc0\xaf'/>", "refused"},
        {"catalog_xml", "0 byte", std::string("<catalog>\0</catalog>", 20), "refused"},
        // Entities grow a small document without limit.
        {"catalog_xml", "entity expansion",
         "<!DOCTYPE catalog [<!ENTITY a \"" + std::string(1000, 'x') + "\">]><catalog>" +
             repeat("&a;", 2000) + "</catalog>",
         "refused"},
        {"catalog_xml", "entity expanding into elements",
         "<!DOCTYPE catalog [<!ENTITY c \"<course id='x'/>\">]><catalog>&c;</catalog>", "refused"},
        // The toolkit's parser copies a value read so far once per reference
        // in it: minutes for these 4 MB.
        {"catalog_xml", "value full of references", corpusFile("catalog_xml", "value-full-of-references.xml"),
         "read"},
        // One recursion per level of nesting.
        {"catalog_xml", "deep nesting",
         "<catalog>" + repeat("<a>", 100000) + repeat("</a>", 100000) + "</catalog>", "refused"},
        {"catalog_xml", "deep nesting cut off", repeat("<a>", 100000), "refused"},
        // Cut off or not well-formed.
        {"catalog_xml", "empty", "", "refused"},
        {"catalog_xml", "only white space", " \n ", "refused"},
        {"catalog_xml", "cut off in a start tag", "<catalog><course id=\"c1\" tit", "refused"},
        {"catalog_xml", "cut off in content", "<catalog><course id=\"c1\">", "refused"},
        {"catalog_xml", "unterminated comment", "<catalog><!-- x", "refused"},
        {"catalog_xml", "unterminated CDATA section", "<catalog><![CDATA[x", "refused"},
        {"catalog_xml", "end tag that does not match", "<catalog><course id='c'></lesson></catalog>",
         "refused"},
        {"catalog_xml", "second document element", "<catalog/><catalog/>", "refused"},
        {"catalog_xml", "course without id", "<catalog><course/></catalog>", "refused"},
        // The toolkit's number reader overflows an int on long exponents.
        {"catalog_xml", "durations with long exponents",
         "<catalog><course id='c' duration='1e99999999999'><lesson><chapter id='m' "
         "duration='-5E-0000012345678901'/>"
         "</lesson></course></catalog>",
         "read"},
        {"info_xml", "info file",
         "<local timestamp=\"1331766000000\" favorite=\"1\"><marker type=\"normal\" text=\"a&#13;&#10;b\" "
         "time=\"12.5\"/></local>",
         "read"},
        {"info_xml", "absurd numbers",
         "<local timestamp=\"99999999999999999999999\"><marker type=\"normal\" time=\"1e999\"/></local>",
         "read"},
        {"info_xml", "marker time with a long exponent",
         "<local><marker type=\"normal\" time=\"1e-99999999999\"/></local>", "read"},
        {"info_xml", "cut-off reference", "<local timestamp=\"&#X", "refused"},
        {"info_xml", "processing instruction in content", "<local><?x?>y</local>", "refused"},
        {"info_xml", "cut off", "<local timestamp=\"1\"><marker type=\"normal\"", "refused"},
    };
}

std::vector<HostileCase> otherCases()
{
    return {
        {"transcript", "marks beyond every integer",
         "[99999999999999999999:99999999999999999999] a [-2147483648:-9] b [:] c", "read"},
        {"transcript", "brackets never closed", "(( [[ {{ ** a", "read"},
        {"transcript", "invalid UTF-8", "abc \xf0", "refused"},
        {"token_list", "empty tokens", ";;a;;", "read"},
        {"token_list", "invalid UTF-8", "a;\xc3", "refused"},
        {"zip", "ordinary archive", makeArchive({"index.html", "img/logo.txt"}), "read"},
        // The toolkit's path functions recurse for ever, read past the end
        // or copy a negative size on these names.
        {"zip", "lone lead byte", makeArchive({"\xf0", "index.html"}), "read"},
        {"zip", "lead byte at the end", makeArchive({"a\xf0", "index.html"}), "read"},
        {"zip", "bytes that are never UTF-8", makeArchive({"dir/\xff\xfe.html", "index.html"}), "read"},
        {"zip", "overlong form", makeArchive({"\xe0\x80\x80x", "index.html"}), "read"},
        {"zip", "surrogate", makeArchive({"\xed\xa0\x80", "index.html"}), "read"},
        {"zip", "control character", makeArchive({"a\x01b", "index.html"}), "read"},
        {"zip", "climbing out", makeArchive({"../x", "/abs", "a/../../b", "index.html"}), "read"},
        {"zip", "not an archive", "PK\x05\x06", "refused"},
        {"zip", "empty", "", "refused"},
        {"image", "PNG", corpusFile("image", "small.png"), "read"},
        {"image", "JPEG", corpusFile("image", "small.jpg"), "read"},
        {"image", "GIF", corpusFile("image", "small.gif"), "read"},
        {"image", "interlaced GIF with transparency", corpusFile("image", "interlaced-transparent.gif"),
         "read"},
        // The toolkit's GIF reader allocates 12.9 GB for this header ...
        {"image", "GIF declaring 65535 x 65535", corpusFile("image", "gif-huge-declared.gif"), "refused"},
        // ... and writes past its buffer on a damaged stream.
        {"image", "GIF with damaged data", corpusFile("image", "gif-damaged-lzw.gif"), "refused"},
        {"image", "GIF with a bad code size", corpusFile("image", "gif-bad-code-size.gif"), "refused"},
        {"image", "GIF cut off", corpusFile("image", "gif-truncated.gif"), "refused"},
        {"image", "PNG cut off", corpusFile("image", "png-truncated.png"), "refused"},
        {"image", "JPEG cut off", corpusFile("image", "jpeg-truncated.jpg"), "refused"},
        {"image", "unknown format", "BM\x01\x02", "refused"},
    };
}

class HostileInput : public testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileInput, IsReadOrRefusedWithoutHangOrCrash)
{
    const auto& c = GetParam();
    const auto input = TestEnvironment::getHome().getNonexistentChildFile("hostile", ".bin", false);
    {
        // Not replaceWithData: it deletes the file for empty data.
        juce::FileOutputStream out(input);
        ASSERT_TRUE(out.openedOk() && out.write(c.bytes.data(), c.bytes.size()));
    }

    // The driver ends itself after 20 s of one input and cannot map more
    // than 4 GB (under AddressSanitizer its allocator refuses such sizes);
    // the wait here is the last resort.
    juce::ChildProcess child;
    ASSERT_TRUE(child.start(juce::StringArray{ORVEX_FUZZ_REPLAY, "--seconds", "20", "--memory-mb", "4096",
                                              c.target, input.getFullPathName()},
                            juce::ChildProcess::wantStdOut));

    juce::MemoryOutputStream output;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (child.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        char buffer[256];
        const auto n = child.readProcessOutput(buffer, sizeof(buffer));
        if (n > 0)
            output.write(buffer, (size_t)n);
        else
            juce::Thread::sleep(5);
    }

    const auto finished = !child.isRunning();
    if (!finished)
        child.kill();

    output << child.readAllProcessOutput();
    input.deleteFile();

    ASSERT_TRUE(finished) << "hung";
    EXPECT_EQ(child.getExitCode(), 0u) << "crashed or was stopped";
    EXPECT_EQ(output.toString().trim(), juce::String(c.outcome));
}

std::string caseName(const testing::TestParamInfo<HostileCase>& info)
{
    std::string name = std::string(info.param.target) + "_" + info.param.name;
    for (auto& ch : name)
        if (!std::isalnum((unsigned char)ch))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Xml, HostileInput, testing::ValuesIn(xmlCases()), caseName);
INSTANTIATE_TEST_SUITE_P(TextArchivesImages, HostileInput, testing::ValuesIn(otherCases()), caseName);
} // namespace
