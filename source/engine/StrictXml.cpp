#include "engine/StrictXml.h"

#include "engine/SmallFileReader.h"
#include "engine/Utf8Check.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsWith(const char* p, const char* end, const char* literal)
{
    const auto length = std::strlen(literal);
    return (size_t)(end - p) >= length && std::memcmp(p, literal, length) == 0;
}

// The start of the first occurrence of the literal, or null.
const char* find(const char* p, const char* end, const char* literal)
{
    const auto* found = std::search(p, end, literal, literal + std::strlen(literal));
    return found == end ? nullptr : found;
}

int digitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';

    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    return -1;
}

// Checks the reference that starts at the "&"; the position after its ";",
// or null when it is not whole or names nothing the toolkit expands safely.
const char* skipReference(const char* p, const char* end)
{
    ++p;

    if (p < end && *p == '#')
    {
        ++p;
        int base = 10;

        if (p < end && (*p == 'x' || *p == 'X'))
        {
            base = 16;
            ++p;
        }

        long value = 0;
        int digits = 0;

        for (; p < end && *p != ';'; ++p)
        {
            const auto digit = digitValue(*p, base);

            // The toolkit reads at most 8 hexadecimal or 12 decimal digits.
            if (digit < 0 || ++digits > (base == 16 ? 8 : 12))
                return nullptr;

            value = value * base + digit;

            if (value > 0x10ffff)
                return nullptr;
        }

        if (p == end || digits == 0 || value == 0 || (value >= 0xd800 && value <= 0xdfff))
            return nullptr;

        return p + 1;
    }

    for (const auto* name : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        if (startsWith(p, end, name))
            return p + std::strlen(name);

    return nullptr;
}

bool isNameEnd(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'' || c == '&';
}

const char* skipName(const char* p, const char* end)
{
    while (p < end && !isNameEnd(*p))
        ++p;

    return p;
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;

    return p;
}

class Scanner
{
public:
    Scanner(const char* data, size_t size) : p(data), end(data + size) {}

    const char* run()
    {
        if (startsWith(p, end, "\xef\xbb\xbf"))
            p += 3;

        while (p < end)
        {
            if (*p == '<')
            {
                if (const auto* problem = markup())
                    return problem;
            }
            else if (*p == '&')
            {
                if (open.empty())
                    return "text outside the document element";

                p = skipReference(p, end);

                if (p == nullptr)
                    return "broken or unknown reference after \"&\"";
            }
            else
            {
                if (open.empty() && !isSpace(*p))
                    return "text outside the document element";

                ++p;
            }
        }

        if (!seenRoot)
            return "no document element";

        if (!open.empty())
            return "unexpected end of input";

        return nullptr;
    }

private:
    struct Name
    {
        const char* start;
        size_t length;
    };

    const char* markup()
    {
        if (startsWith(p, end, "<!--"))
            return skipPast(p + 4, "-->", "unterminated comment");

        if (startsWith(p, end, "<?"))
        {
            // The toolkit loops for ever on one inside an element.
            if (!open.empty())
                return "processing instruction inside the document element";

            return skipPast(p + 2, "?>", "unterminated processing instruction");
        }

        if (startsWith(p, end, "<![CDATA["))
        {
            if (open.empty())
                return "CDATA section outside the document element";

            return skipPast(p + 9, "]]>", "unterminated CDATA section");
        }

        if (startsWith(p, end, "<!DOCTYPE"))
            return doctype();

        if (startsWith(p, end, "<!"))
            return "unknown declaration";

        if (startsWith(p, end, "</"))
            return endTag();

        return startTag();
    }

    const char* skipPast(const char* from, const char* terminator, const char* problem)
    {
        const auto* found = find(from, end, terminator);

        if (found == nullptr)
            return problem;

        p = found + std::strlen(terminator);
        return nullptr;
    }

    // Only the plain form: declarations of its own would bring entities.
    const char* doctype()
    {
        if (seenRoot || seenDoctype)
            return "misplaced document type declaration";

        seenDoctype = true;

        for (p += 9; p < end; ++p)
        {
            if (*p == '[' || *p == '<')
                return "document type declaration with declarations";

            if (*p == '>')
            {
                ++p;
                return nullptr;
            }
        }

        return "unterminated document type declaration";
    }

    const char* endTag()
    {
        if (open.empty())
            return "end tag outside the document element";

        const auto* start = p + 2;
        const auto* nameEnd = skipName(start, end);
        const auto& expected = open.back();

        if ((size_t)(nameEnd - start) != expected.length ||
            std::memcmp(start, expected.start, expected.length) != 0)
            return "end tag does not match its start tag";

        p = skipSpace(nameEnd, end);

        if (p == end || *p != '>')
            return "unterminated end tag";

        ++p;
        open.pop_back();
        return nullptr;
    }

    const char* startTag()
    {
        if (seenRoot && open.empty())
            return "second document element";

        const auto* start = p + 1;
        const auto* nameEnd = skipName(start, end);

        if (nameEnd == start)
            return "tag name missing";

        p = nameEnd;

        for (;;)
        {
            p = skipSpace(p, end);

            if (p == end)
                return "unterminated start tag";

            if (*p == '/')
            {
                if (p + 1 == end || p[1] != '>')
                    return "unterminated start tag";

                p += 2;
                seenRoot = true;
                return nullptr;
            }

            if (*p == '>')
            {
                ++p;
                seenRoot = true;

                if ((int)open.size() >= StrictXml::maxDepth)
                    return "elements nested too deeply";

                open.push_back({start, (size_t)(nameEnd - start)});
                return nullptr;
            }

            if (const auto* problem = attribute())
                return problem;
        }
    }

    const char* attribute()
    {
        const auto* nameEnd = skipName(p, end);

        if (nameEnd == p)
            return "illegal character in a start tag";

        p = skipSpace(nameEnd, end);

        if (p == end || *p != '=')
            return "attribute without a value";

        p = skipSpace(p + 1, end);

        if (p == end || (*p != '"' && *p != '\''))
            return "attribute value without quotes";

        const auto quote = *p++;

        while (p < end && *p != quote)
        {
            if (*p == '<')
                return "\"<\" in an attribute value";

            if (*p == '&')
            {
                p = skipReference(p, end);

                if (p == nullptr)
                    return "broken or unknown reference after \"&\"";
            }
            else
            {
                ++p;
            }
        }

        if (p == end)
            return "unterminated attribute value";

        ++p;
        return nullptr;
    }

    const char* p;
    const char* const end;
    std::vector<Name> open;
    bool seenRoot = false;
    bool seenDoctype = false;
};

std::unique_ptr<juce::XmlElement> refuse(const juce::String& message, juce::String* error)
{
    if (error != nullptr)
        *error = message;

    return {};
}
} // namespace

namespace StrictXml
{
const char* findDanger(const char* data, size_t size)
{
    if (data == nullptr || size == 0)
        return "not enough input";

    if (size > (size_t)std::numeric_limits<int>::max())
        return "document too large";

    if (!Utf8Check::isValid(data, size))
        return "not valid UTF-8";

    return Scanner(data, size).run();
}

std::unique_ptr<juce::XmlElement> parse(const void* data, size_t size, juce::String* error)
{
    const auto* bytes = static_cast<const char*>(data);

    if (const auto* problem = findDanger(bytes, size))
        return refuse(problem, error);

    if (startsWith(bytes, bytes + size, "\xef\xbb\xbf"))
    {
        bytes += 3;
        size -= 3;
    }

    juce::XmlDocument document(juce::String::fromUTF8(bytes, (int)size));
    auto element = document.getDocumentElement();
    const auto message = document.getLastParseError();

    if (message.isNotEmpty())
        return refuse(message, error);

    if (element == nullptr)
        return refuse("no document element", error);

    if (error != nullptr)
        error->clear();

    return element;
}

std::unique_ptr<juce::XmlElement> parse(const juce::String& text, juce::String* error)
{
    const auto* bytes = text.toRawUTF8();
    return parse(bytes, std::strlen(bytes), error);
}

std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, juce::int64 maxBytes, juce::String* error)
{
    juce::MemoryBlock data;

    switch (SmallFileReader::read(file, (size_t)juce::jmax((juce::int64)0, maxBytes), data))
    {
    case SmallFileReader::Result::read:
        return parse(data.getData(), data.getSize(), error);
    case SmallFileReader::Result::missing:
        return refuse("no such file", error);
    case SmallFileReader::Result::tooLarge:
        return refuse("file too large", error);
    case SmallFileReader::Result::failed:
        break;
    }

    return refuse("file cannot be read", error);
}
} // namespace StrictXml
