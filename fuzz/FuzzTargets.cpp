#include "FuzzTargets.h"

#include "engine/Catalog.h"
#include "engine/MovieLocalInfo.h"
#include "engine/SafeDirectory.h"
#include "engine/SafeImageDecoder.h"
#include "engine/SafeZipExtractor.h"
#include "engine/StrictXml.h"
#include "engine/TranscriptTokenizer.h"
#include "engine/Utf8Check.h"
#include "zt/TokenList.h"

#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <unistd.h>

namespace
{
const char* const read = "read";
const char* const refused = "refused";

// A broken promise of the code under test: as loud as a crash.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

const char* text(const std::uint8_t* data)
{
    return reinterpret_cast<const char*>(data);
}

class CountingListener : public TranscriptTokenizer::Listener
{
public:
    void wordFound(int wordIndex, const char* utf8, int numBytes) override
    {
        require(wordIndex >= lastIndex && numBytes > 0 && Utf8Check::isValid(utf8, (size_t)numBytes));
        lastIndex = wordIndex;
    }

    void timeMarkFound(juce::int64, int wordIndex) override { require(wordIndex >= lastIndex); }

private:
    int lastIndex = 0;
};

// The catalog as the retrieval reads it (answer or local copy), and the
// transcripts of its chapters as the search index builder walks them.
const char* catalogXml(const std::uint8_t* data, std::size_t size)
{
    const auto root = StrictXml::parse(data, size);

    if (root == nullptr)
        return refused;

    root->getBoolAttribute("cached");
    root->getIntAttribute("refreshtime");

    // The program stores an answer as its local copy: what it writes, it
    // must read again.
    require(StrictXml::parse(root->toString()) != nullptr);

    for (auto* course = root->getChildByName("course"); course != nullptr;
         course = course->getNextElementWithTagName("course"))
        for (auto* lesson = course->getChildByName("lesson"); lesson != nullptr;
             lesson = lesson->getNextElementWithTagName("lesson"))
            for (auto* chapter = lesson->getChildByName("chapter"); chapter != nullptr;
                 chapter = chapter->getNextElementWithTagName("chapter"))
            {
                CountingListener listener;
                TranscriptTokenizer::tokenize(chapter->getChildElementAllSubText("text", {}).trim(),
                                              listener);
            }

    Catalog catalog;
    juce::String error;

    if (!catalog.initialiseFromXml(*root, true, &error))
        return refused;

    for (int c = 0; c < catalog.getNumCourses(); ++c)
        for (int l = 0; l < catalog.getNumLessons(c); ++l)
            for (int m = 0; m < catalog.getNumChapters(c, l); ++m)
                catalog.getChapterDate(catalog.getMovieId(c, l, m));

    return read;
}

// A chapter's info file, read and written back.
const char* infoXml(const std::uint8_t* data, std::size_t size)
{
    const auto root = StrictXml::parse(data, size);

    if (root == nullptr)
        return refused;

    MovieLocalInfo info;

    if (!info.updateFromXml(*root, nullptr))
        return refused;

    // What was read is written so that it reads back the same.
    const auto written = info.getXml()->toString();
    MovieLocalInfo again;
    const auto reread = StrictXml::parse(written);
    require(reread != nullptr && again.updateFromXml(*reread, nullptr));
    require(again.getNumMarkers() == info.getNumMarkers() && again.isFavorite() == info.isFavorite() &&
            again.getMovieDate() == info.getMovieDate());
    return read;
}

// One chapter's transcript text.
const char* transcript(const std::uint8_t* data, std::size_t size)
{
    if (!Utf8Check::isValid(text(data), size))
        return refused;

    CountingListener listener;
    require(TranscriptTokenizer::tokenize(juce::String::fromUTF8(text(data), (int)size), listener));
    return read;
}

// Action message texts: split and joined back unchanged.
const char* tokenList(const std::uint8_t* data, std::size_t size)
{
    if (!Utf8Check::isValid(text(data), size))
        return refused;

    const auto original = juce::String::fromUTF8(text(data), (int)size);
    const auto list = zt::TokenList::fromString(original);

    for (int i = -1; i <= list.size(); ++i)
        list.getToken(i);

    require(list.toString() == original);
    return read;
}

int requireUsableName(const char* path, const struct stat*, int, struct FTW* position)
{
    const auto* name = path + position->base;
    require(Utf8Check::isValidName(name, std::strlen(name)));
    return 0;
}

// A partners archive, unpacked into a folder that is then listed and removed.
const char* zip(const std::uint8_t* data, std::size_t size)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("orvex-fuzz-zip-" + juce::String(::getpid()))
                            .getChildFile("content");
    SafeDirectory::deleteRecursively(folder.getParentDirectory());

    const juce::MemoryBlock archive(data, size);
    const auto unpacked = SafeZipExtractor::extract(archive, folder, 1024 * 1024);

    // Nothing unpacked bears a name that the toolkit cannot handle.
    if (folder.isDirectory())
        nftw(folder.getFullPathName().toRawUTF8(), requireUsableName, 16, FTW_PHYS);

    SafeDirectory::findChildFiles(folder, juce::File::findFilesAndDirectories);
    require(SafeDirectory::deleteRecursively(folder.getParentDirectory()));
    return unpacked ? read : refused;
}

// A cover or credits image.
const char* image(const std::uint8_t* data, std::size_t size)
{
    const auto decoded = SafeImageDecoder::decode(data, size);

    if (!decoded.isValid())
        return refused;

    require(decoded.getWidth() <= SafeImageDecoder::maxSide &&
            decoded.getHeight() <= SafeImageDecoder::maxSide);
    return read;
}
} // namespace

namespace FuzzTargets
{
const Target all[] = {
    {"catalog_xml", catalogXml}, {"info_xml", infoXml}, {"transcript", transcript},
    {"token_list", tokenList},   {"zip", zip},          {"image", image},
    {nullptr, nullptr},
};

const Target* find(const char* name)
{
    for (const auto* target = all; target->name != nullptr; ++target)
        if (std::strcmp(target->name, name) == 0)
            return target;

    return nullptr;
}
} // namespace FuzzTargets
