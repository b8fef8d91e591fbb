#include "engine/StrictXml.h"

#include "engine/SmallFileReader.h"
#include "engine/Utf8Check.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// Reads the reference that starts at the "&": the position after its ";",
// or null when it is not whole or names nothing but the five predefined
// entities and characters that exist. The character goes to `character`.
const char* readReference(const char* p, const char* end, juce::juce_wchar& character)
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

        character = (juce::juce_wchar)value;
        return p + 1;
    }

    static const struct
    {
        const char* name;
        char character;
    } entities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

    for (const auto& entity : entities)
        if (startsWith(p, end, entity.name))
        {
            character = (juce::juce_wchar)entity.character;
            return p + std::strlen(entity.name);
        }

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

                juce::juce_wchar character;
                p = readReference(p, end, character);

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
                juce::juce_wchar character;
                p = readReference(p, end, character);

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

// The code point of the UTF-8 sequence at `p`, which the text's check has
// found whole, and `p` moved past it.
juce::juce_wchar decode(const char*& p)
{
    const auto first = (unsigned char)*p++;

    if (first < 0x80)
        return first;

    const int extra = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : 1;
    auto value = (juce::juce_wchar)(first & (0x3f >> extra));

    for (int i = 0; i < extra; ++i)
        value = (value << 6) | ((unsigned char)*p++ & 0x3f);

    return value;
}

void appendUtf8(std::string& text, juce::juce_wchar c)
{
    if (c < 0x80)
    {
        text += (char)c;
        return;
    }

    char bytes[4];
    const auto length = (size_t)juce::CharPointer_UTF8::getBytesRequiredFor(c);
    juce::CharPointer_UTF8(bytes).write(c);
    text.append(bytes, length);
}

// The characters that the toolkit's parser takes into element and attribute
// names; the same test, so that a name ends where it always ended.
bool isNameCharacter(juce::juce_wchar c)
{
    static const juce::uint32 ascii[] = {0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0};

    if (c < 160)
        return (ascii[c >> 5] & (1u << (c & 31))) != 0;

    return juce::CharacterFunctions::isLetterOrDigit(c);
}

// The toolkit's own test (the C library's, so the locale decides beyond
// ASCII): white space ends names and text runs where it always ended them.
bool isWhitespace(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace(c);
}

// Builds the element tree of a text that the scanner has passed, reading it
// exactly as the toolkit's parser reads it (where names end, which text
// becomes a text element, how line ends and references come out), so that
// callers see the same tree; but in one pass whose work grows with the text
// alone: values are decoded into a buffer that grows by doubling, children
// are linked once their parent closes, the open elements are a stack rather
// than a recursion, and each name is made into an identifier once.
class Builder
{
public:
    Builder(const char* data, size_t size) : p(data), end(data + size) {}

    std::unique_ptr<juce::XmlElement> run(juce::String& error)
    {
        std::unique_ptr<juce::XmlElement> root;

        if (!build(root))
            root.reset();

        error = problem;
        return root;
    }

private:
    bool build(std::unique_ptr<juce::XmlElement>& root)
    {
        skipSpaceAndMarkup();

        if (startsWith(p, end, "<!DOCTYPE"))
        {
            // The scanner passes only the plain form: it ends at the first ">".
            const auto* close = std::find(p, end, '>');

            if (close == end)
                return refuse("malformed DTD");

            p = close + 1;
        }

        if (!skipSpaceAndMarkup() || *p != '<')
            return refuse("no document element");

        bool hasContent = false;

        if (!readStartTag(root, hasContent))
            return false;

        if (hasContent)
            open.push_back({std::move(root), 0});

        while (!open.empty())
        {
            const auto* beforeSpace = p;

            if (!skipSpaceAndMarkup())
                return refuse("unmatched tags");

            if (*p != '<')
            {
                p = beforeSpace;

                if (!readText())
                    return false;
            }
            else if (startsWith(p, end, "</"))
            {
                const auto* close = std::find(p, end, '>');

                if (close == end)
                    return refuse("unmatched tags");

                p = close + 1;
                closeElement(root);
            }
            else if (startsWith(p, end, "<![CDATA["))
            {
                const auto* start = p + 9;
                const auto* close = find(start, end, "]]>");

                if (close == nullptr)
                    return refuse("unterminated CDATA section");

                children.emplace_back(juce::XmlElement::createTextElement(makeString(start, close)));
                p = close + 3;
            }
            else
            {
                std::unique_ptr<juce::XmlElement> element;

                if (!readStartTag(element, hasContent))
                    return false;

                // The tree is deleted and walked recursively: its depth stays
                // bounded however this pass and the check may read the tags.
                if (hasContent && (int)open.size() >= StrictXml::maxDepth)
                    return refuse("elements nested too deeply");

                if (hasContent)
                    open.push_back({std::move(element), children.size()});
                else
                    children.push_back(std::move(element));
            }
        }

        return true;
    }

    // Links the innermost open element's children and closes it; the last
    // one to close is the document element.
    void closeElement(std::unique_ptr<juce::XmlElement>& root)
    {
        auto element = std::move(open.back().element);
        const auto firstChild = open.back().firstChild;
        open.pop_back();

        // Prepending costs the same for every child; appending walks the list.
        for (auto i = children.size(); i > firstChild; --i)
            element->prependChildElement(children[i - 1].release());

        children.resize(firstChild);

        if (open.empty())
            root = std::move(element);
        else
            children.push_back(std::move(element));
    }

    // White space, comments and processing instructions, as the toolkit
    // skips them; false at the end of the text.
    bool skipSpaceAndMarkup()
    {
        for (;;)
        {
            while (p < end)
            {
                auto* next = p;

                if (!isWhitespace(decode(next)))
                    break;

                p = next;
            }

            const char* terminator = nullptr;
            const char* from = nullptr;

            if (startsWith(p, end, "<!--"))
                terminator = "-->", from = p + 4;
            else if (startsWith(p, end, "<?"))
                terminator = "?>", from = p + 2;
            else
                return p < end;

            const auto* found = find(from, end, terminator);

            if (found == nullptr)
                return false;

            p = found + std::strlen(terminator);
        }
    }

    const char* skipNameCharacters(const char* from) const
    {
        while (from < end)
        {
            auto* next = from;

            if (!isNameCharacter(decode(next)))
                break;

            from = next;
        }

        return from;
    }

    // At the "<" of a start tag: the element with its attributes, and
    // whether content and an end tag follow.
    bool readStartTag(std::unique_ptr<juce::XmlElement>& element, bool& hasContent)
    {
        ++p;
        auto* nameEnd = skipNameCharacters(p);

        if (nameEnd == p)
        {
            // The toolkit allows white space between "<" and the name.
            skipSpaceAndMarkup();
            nameEnd = skipNameCharacters(p);

            if (nameEnd == p)
                return refuse("tag name missing");
        }

        const auto tag = nameIndex(p, nameEnd);

        if (tag < 0)
            return false;

        element = std::make_unique<juce::XmlElement>(names[(size_t)tag]);
        p = nameEnd;
        ++elementCount;
        int numAttributes = 0;

        for (;;)
        {
            if (!skipSpaceAndMarkup())
                return refuse("unterminated start tag");

            if (startsWith(p, end, "/>"))
            {
                p += 2;
                hasContent = false;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                hasContent = true;
                return true;
            }

            const auto* attributeName = p;
            const auto* attributeNameEnd = skipNameCharacters(p);

            if (attributeNameEnd == p)
                return refuse("illegal character found in " + element->getTagName());

            p = attributeNameEnd;

            if (!skipSpaceAndMarkup() || *p != '=')
                return refuse("expected '=' after attribute '" + makeString(attributeName, attributeNameEnd) +
                              "'");

            ++p;

            if (!skipSpaceAndMarkup() || (*p != '"' && *p != '\''))
                return refuse("attribute value without quotes");

            if (!readQuotedValue())
                return false;

            const auto name = nameIndex(attributeName, attributeNameEnd);

            if (name < 0)
                return false;

            // Which value would count is anybody's guess.
            if (std::exchange(lastElementWith[(size_t)name], elementCount) == elementCount)
                return refuse("attribute '" + names[(size_t)name].toString() + "' repeated in a start tag");

            // Each new attribute is compared with every one before it.
            if (++numAttributes > StrictXml::maxAttributes)
                return refuse("too many attributes in a start tag");

            element->setAttribute(names[(size_t)name], makeString(buffer));
        }
    }

    // At the opening quote: the value, references decoded, into `buffer`.
    bool readQuotedValue()
    {
        const auto quote = *p++;
        buffer.clear();

        for (;;)
        {
            const auto* stop = p;

            while (stop < end && *stop != quote && *stop != '&')
                ++stop;

            buffer.append(p, stop);
            p = stop;

            if (p == end)
                return refuse("unmatched quotes");

            if (*p == quote)
            {
                ++p;
                return true;
            }

            juce::juce_wchar character = 0;

            if (!appendReference(character))
                return false;
        }
    }

    // At a "&": its character appended to `buffer`.
    bool appendReference(juce::juce_wchar& character)
    {
        const auto* after = readReference(p, end, character);

        if (after == nullptr)
            return refuse("illegal escape sequence");

        appendUtf8(buffer, character);
        p = after;
        return true;
    }

    // A run of text up to the next markup that is not a comment, with its
    // line ends made "\n"; it becomes a text element unless it is only white
    // space.
    bool readText()
    {
        buffer.clear();
        bool hasContent = false;

        for (;;)
        {
            if (p == end)
                return refuse("unmatched tags");

            if (*p == '<')
            {
                if (!startsWith(p, end, "<!--"))
                    break;

                const auto* close = find(p + 4, end, "-->");

                if (close == nullptr)
                    return refuse("unterminated comment");

                p = close + 3;
            }
            else if (*p == '&')
            {
                juce::juce_wchar character = 0;

                if (!appendReference(character))
                    return false;

                hasContent = hasContent || !isWhitespace(character);
            }
            else if (*p == '\r')
            {
                buffer += '\n';
                ++p;

                if (p < end && *p == '\n')
                    ++p;
            }
            else if (!hasContent)
            {
                const auto* start = p;
                hasContent = !isWhitespace(decode(p));
                buffer.append(start, p);
            }
            else
            {
                const auto* stop = p;

                while (stop < end && *stop != '<' && *stop != '&' && *stop != '\r')
                    ++stop;

                buffer.append(p, stop);
                p = stop;
            }
        }

        if (hasContent)
            children.emplace_back(juce::XmlElement::createTextElement(makeString(buffer)));

        return true;
    }

    // The index in `names` of a name's identifier, or -1 when the text names
    // more than StrictXml::maxNames.
    int nameIndex(const char* start, const char* nameEnd)
    {
        const std::string_view name(start, (size_t)(nameEnd - start));
        const auto found = indices.find(name);

        if (found != indices.end())
            return found->second;

        // The toolkit keeps every identifier in one sorted table that grows
        // by insertion, so each new one costs more than the one before.
        if ((int)names.size() >= StrictXml::maxNames)
        {
            refuse("too many different names");
            return -1;
        }

        indices.emplace(name, (int)names.size());
        names.emplace_back(makeString(start, nameEnd));
        lastElementWith.push_back(0);
        return (int)names.size() - 1;
    }

    static juce::String makeString(const char* start, const char* stop)
    {
        return juce::String::fromUTF8(start, (int)(stop - start));
    }

    static juce::String makeString(const std::string& text)
    {
        return makeString(text.data(), text.data() + text.size());
    }

    bool refuse(const juce::String& message)
    {
        problem = message;
        return false;
    }

    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        size_t firstChild; // its first child's place in `children`
    };

    const char* p;
    const char* const end;
    std::vector<OpenElement> open;
    std::vector<std::unique_ptr<juce::XmlElement>> children; // of every open element, in order
    std::string buffer;
    std::unordered_map<std::string_view, int> indices;
    std::vector<juce::Identifier> names;
    std::vector<juce::uint64> lastElementWith; // per name: the last element with it as an attribute
    juce::uint64 elementCount = 0;
    juce::String problem;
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

    juce::String problem;
    auto element = Builder(bytes, size).run(problem);

    if (element == nullptr)
        return refuse(problem, error);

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
