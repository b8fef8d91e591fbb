#include "FuzzTargets.h"

#include "engine/Catalog.h"
#include "engine/CatalogRetrieval.h"
#include "engine/MovieLocalInfo.h"
#include "engine/MovieMarker.h"
#include "engine/SafeDirectory.h"
#include "engine/SafeImageDecoder.h"
#include "engine/SafeZipExtractor.h"
#include "engine/SearchDatabaseBuilder.h"
#include "engine/SearchIndexQuery.h"
#include "engine/StrictXml.h"
#include "engine/TranscriptTokenizer.h"
#include "engine/Utf8Check.h"
#include "frame/PreferencesFile.h"
#include "frame/SharedRes.h"
#include "zt/TokenList.h"

#include <sqlite3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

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
    const auto refreshTime = CatalogRetrieval::readRefreshTime(root->getStringAttribute("refreshtime"));
    require(refreshTime >= 0 && refreshTime <= CatalogRetrieval::maxRefreshTime);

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

// What the walk over an unpacked folder found.
std::int64_t unpackedBytes = 0;
int unpackedFiles = 0;
int unpackedFolders = 0;

int requireUsableName(const char* path, const struct stat* status, int, struct FTW* position)
{
    const auto* name = path + position->base;
    require(Utf8Check::isValidName(name, std::strlen(name)));
    // No web page needs a name more than 32 levels deep.
    require(position->level <= 32);

    if (S_ISREG(status->st_mode))
    {
        ++unpackedFiles;
        unpackedBytes += status->st_size;
    }
    else if (S_ISDIR(status->st_mode) && position->level > 0)
    {
        ++unpackedFolders;
    }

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
    constexpr std::int64_t limit = 1024 * 1024;
    SafeZipExtractor::LeftOut leftOut;
    const auto unpacked = SafeZipExtractor::extract(archive, folder, limit, &leftOut);

    // The log's line on the entries left out names each with its reason.
    require(leftOut.names.size() == leftOut.reasons.size() && !leftOut.reasons.contains(juce::String()));
    require(leftOut.names.isEmpty() || leftOut.describe(20).isNotEmpty());

    // Nothing unpacked bears a name that the toolkit cannot handle, and the
    // archive got no more than its limits allow, its folders included.
    // Each folder takes a disk block of 4096 bytes.
    unpackedBytes = 0;
    unpackedFiles = 0;
    unpackedFolders = 0;

    if (folder.isDirectory())
        nftw(folder.getFullPathName().toRawUTF8(), requireUsableName, 16, FTW_PHYS);

    require(unpackedBytes + unpackedFolders * 4096 <= limit && unpackedFiles <= SafeZipExtractor::maxEntries);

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
// A file of this process's own in the temporary folder, holding the bytes.
juce::File writeTemporaryFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("orvex-fuzz-" + juce::String(::getpid()) + "-" + name);
    file.deleteFile();
    auto* out = std::fopen(file.getFullPathName().toRawUTF8(), "wb");
    require(out != nullptr && (size == 0 || std::fwrite(data, 1, size, out) == size));
    std::fclose(out);
    return file;
}

bool haveSameValues(const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    return a.getAllKeys() == b.getAllKeys() && a.getAllValues() == b.getAllValues();
}

// A text that the program keeps in its preferences (the user id that the
// server sent, a folder's name): written and read back unchanged, beside the
// values around it. A text that is not UTF-8 (a name on the disk may be
// anything) comes back with U+FFFD for each broken sequence.
const char* preferencesValue(const std::uint8_t* data, std::size_t size)
{
    const auto length = ::strnlen(text(data), size); // no text holds a 0
    const auto value = juce::String::fromUTF8(text(data), (int)length);
    const bool isText = Utf8Check::isValid(text(data), length);

    juce::StringPairArray values(false);
    values.set("startupUsername", "anna");
    values.set("startupUserId", value);
    values.set("loggingEnabled", "1");

    const auto document = PreferencesFile::makeDocument(values);
    juce::StringPairArray again(false);
    require(PreferencesFile::readDocument(document.getData(), document.getSize(), again));
    require(again.size() == 3 && again["startupUsername"] == "anna" && again["loggingEnabled"] == "1");
    require(again["startupUserId"] == (isText ? value : Utf8Check::toText(text(data), length)));
    return isText ? read : refused;
}

// The preferences file as the start reads it: what was read (all of it, or
// what a damaged file still holds) is written so that it reads back whole.
const char* preferencesFile(const std::uint8_t* data, std::size_t size)
{
    const auto file = writeTemporaryFile("preferences.xml", data, size);
    PreferencesFile preferences(file);
    file.deleteFile();

    const auto& values = preferences.getAllProperties();
    const auto document = PreferencesFile::makeDocument(values);
    juce::StringPairArray again(false);
    require(PreferencesFile::readDocument(document.getData(), document.getSize(), again));
    require(haveSameValues(values, again));
    return preferences.wasDamaged() ? refused : read;
}

// One value of a row of the index: an integer where the text is one, else
// the text itself, as a damaged file may hold anything in any column.
void bindValue(sqlite3_stmt* statement, int index, const std::string& value)
{
    long long number = 0;
    const auto* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, number);

    if (!value.empty() && parsed.ec == std::errc() && parsed.ptr == end)
        sqlite3_bind_int64(statement, index, number);
    else
        sqlite3_bind_text(statement, index, value.data(), (int)value.size(), SQLITE_TRANSIENT);
}

// Fills an index from text: the first line holds the keywords (split at
// every blank, as the search field does), each further line one row:
//   w <movie> <word index> <word>     (words)
//   t <movie> <seconds> <word index>  (timestamps)
//   r <movie> <first> <last>          (wordruns)
// and a line "-runs" leaves the table of runs out (an older index).
juce::StringArray fillIndex(sqlite3* database, const std::string& input)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start <= input.size();)
    {
        const auto end = std::min(input.find('\n', start), input.size());
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }

    const bool withRuns = std::find(lines.begin(), lines.end(), "-runs") == lines.end();
    sqlite3_exec(database, SearchDatabaseBuilder::createWordsTable, nullptr, nullptr, nullptr);
    sqlite3_exec(database, SearchDatabaseBuilder::createTimestampsTable, nullptr, nullptr, nullptr);
    if (withRuns)
        sqlite3_exec(database, SearchDatabaseBuilder::createWordRunsTable, nullptr, nullptr, nullptr);

    for (size_t i = 1; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const char* sql = line.rfind("w ", 0) == 0   ? "INSERT INTO words VALUES (?1, ?2, ?3)"
                          : line.rfind("t ", 0) == 0 ? "INSERT INTO timestamps VALUES (?1, ?2, ?3)"
                          : line.rfind("r ", 0) == 0 ? "INSERT INTO wordruns VALUES (?1, ?2, ?3)"
                                                     : nullptr;
        if (sql == nullptr)
            continue;

        // Three fields after the kind; the last one takes the rest of the line.
        std::vector<std::string> fields;
        size_t at = 2;
        for (int f = 0; f < 3 && at <= line.size(); ++f)
        {
            const auto end = f == 2 ? line.size() : std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        if (fields.size() < 3)
            continue;

        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database, sql, -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, fields[0].data(), (int)fields[0].size(), SQLITE_TRANSIENT);
        bindValue(insert, 2, fields[1]);
        if (line[0] == 'w')
            sqlite3_bind_text(insert, 3, fields[2].data(), (int)fields[2].size(), SQLITE_TRANSIENT);
        else
            bindValue(insert, 3, fields[2]);
        sqlite3_step(insert);
        sqlite3_finalize(insert);
    }

    return juce::StringArray::fromTokens(juce::String::fromUTF8(lines[0].data(), (int)lines[0].size()), " ",
                                         "");
}

// A search over an index that may be damaged anywhere: either rows given as
// text (see fillIndex) or a whole index file. Whatever the file holds, no
// hits are made up (never more than stored words) and every hit lies at a
// time a movie can have.
const char* searchIndex(const std::uint8_t* data, std::size_t size)
{
    static const char header[] = "SQLite format 3";
    const bool isFile = size >= sizeof(header) && std::memcmp(data, header, sizeof(header)) == 0;

    if (!isFile && !Utf8Check::isValid(text(data), size))
        return refused;

    sqlite3* database = nullptr;
    require(sqlite3_open_v2(":memory:", &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK);
    std::vector<juce::StringArray> searches;

    if (isFile)
    {
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(size));
        require(copy != nullptr);
        std::memcpy(copy, data, size);

        if (sqlite3_deserialize(database, "main", copy, (sqlite3_int64)size, (sqlite3_int64)size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
        {
            sqlite3_close(database);
            return refused;
        }

        searches = {{"e"}, {"ciao"}, {"ciao", "mondo"}, {"e", "mondo"}, {"mondo", "e"}};
    }
    else
    {
        searches = {fillIndex(database, std::string(text(data), size))};
    }

    // Hits that stand for stored words: no more than the words a built index
    // holds, or, in a damaged file whose table may not count, than it has bytes.
    juce::int64 maxHits = (juce::int64)size;

    if (!isFile)
    {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(database, "SELECT count(*) FROM main.words", -1, &count, nullptr);
        require(count != nullptr && sqlite3_step(count) == SQLITE_ROW);
        maxHits = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }

    for (const auto& keywords : searches)
    {
        SearchIndexQuery::Occurrences occurrences;
        SearchIndexQuery::run(database, keywords, occurrences);
        juce::int64 numHits = 0;

        for (const auto& [movieId, hits] : occurrences)
            for (const auto time : hits)
            {
                require(std::isfinite(time) && time >= 0.0 && time <= MovieMarker::maxTime);
                ++numHits;
            }

        require(numHits <= maxHits);
    }

    sqlite3_close(database);
    return read;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts(1);
    for (const auto c : text)
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

// The rule for a test-site address, stated apart from the checker that the
// program uses: "http" or "https" in any case and "://"; a host that is a
// name of dot-separated labels of 1 to 63 ASCII letters, digits and hyphens
// (253 at most, the last label starting with a letter), four decimal numbers
// from 0 to 255 without leading zeros, or an IPv6 address in brackets that
// the system parses; optionally ":" and a port from 1 to 65535 without
// leading zeros; optionally a path of "/", letters, digits, the characters
// "-._~!$&'()*+,;=:@" and "%" with two hexadecimal digits. Nothing else.
bool isAllowedAddress(const std::string& text)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", digits = "0123456789",
                      hex = digits + "abcdefABCDEF", pathCharacters = letters + digits + "/-._~!$&'()*+,;=:@";
    const auto only = [](const std::string& part, const std::string& set)
    { return part.find_first_not_of(set) == std::string::npos; };
    const auto number = [&](const std::string& part, size_t maxDigits, long min, long max)
    {
        return !part.empty() && part.size() <= maxDigits && only(part, digits) &&
               (part == "0" || part[0] != '0') && std::stol(part) >= min && std::stol(part) <= max;
    };

    const auto schemeEnd = text.find("://");
    std::string scheme = text.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return (char)std::tolower(c); });
    if (schemeEnd == std::string::npos || (scheme != "http" && scheme != "https"))
        return false;

    // Host, port and path.
    const auto rest = text.substr(schemeEnd + 3);
    const auto authority = rest.substr(0, rest.find('/'));
    const auto path = rest.substr(authority.size());
    const auto colon = authority.rfind(':'), bracket = authority.rfind(']');
    const auto hostEnd = colon == std::string::npos || (bracket != std::string::npos && colon < bracket)
                             ? authority.size()
                             : colon;
    const auto host = authority.substr(0, hostEnd);

    if (hostEnd < authority.size() && !number(authority.substr(hostEnd + 1), 5, 1, 65535))
        return false;

    bool allowed = false;
    const auto labels = split(host, '.');
    unsigned char address[16];

    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        allowed = only(host.substr(1, host.size() - 2), hex + ":.") &&
                  inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), address) == 1;
    else if (labels.size() == 4 && std::all_of(labels.begin(), labels.end(),
                                               [&](const std::string& n) { return number(n, 3, 0, 255); }))
        allowed = true;
    else
        allowed = host.size() <= 253 && letters.find(labels.back().substr(0, 1)) != std::string::npos &&
                  std::all_of(labels.begin(), labels.end(),
                              [&](const std::string& label) {
                                  return !label.empty() && label.size() <= 63 &&
                                         only(label, letters + digits + "-");
                              });

    for (size_t i = 0; allowed && i < path.size(); ++i)
    {
        if (path[i] != '%')
            allowed = pathCharacters.find(path[i]) != std::string::npos;
        else if (i + 2 < path.size() && only(path.substr(i + 1, 2), hex))
            i += 2;
        else
            allowed = false;
    }

    return allowed;
}

// The test-site file in the home folder: used when it holds an address that
// the rule above allows, and only then, which then names the server.
const char* testSite(const std::uint8_t* data, std::size_t size)
{
    const auto file = writeTemporaryFile("testurl.txt", data, size);
    bool used = false, refusedHere = false;
    juce::String content;
    const auto base =
        SharedRes::resolveBaseAddress(file, "http://default.example/", used, refusedHere, content);
    file.deleteFile();

    require(used != refusedHere && base.endsWithChar('/') && content.length() <= 4096);

    // A longer file is no override at all, whatever its start holds.
    require(used == (size <= 4096 && isAllowedAddress(content.toStdString())));

    if (!used)
        return refused;

    require(base.startsWith("http://") || base.startsWith("https://"));
    // The toolkit finds a host in it, with no user's name before it.
    const auto domain = juce::URL(base).getDomain();
    require(domain.isNotEmpty() && !domain.containsChar('@'));
    return read;
}
} // namespace

namespace FuzzTargets
{
const Target all[] = {
    {"catalog_xml", catalogXml},
    {"info_xml", infoXml},
    {"transcript", transcript},
    {"token_list", tokenList},
    {"zip", zip},
    {"image", image},
    {"preferences_value", preferencesValue},
    {"preferences_file", preferencesFile},
    {"search_index", searchIndex},
    {"test_site", testSite},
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
