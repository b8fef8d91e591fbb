#include "frame/PreferencesFile.h"

#include "engine/SafeFileCopy.h"
#include "engine/SmallFileReader.h"
#include "engine/StrictXml.h"
#include "engine/Utf8Check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// Takes one "VALUE" element, as the toolkit's properties file does: a value
// that an older version kept as an element stands as that element's text.
void take(const juce::XmlElement& element, juce::StringPairArray& values)
{
    const auto name = element.getStringAttribute(nameAttribute);

    if (name.isEmpty())
        return;

    if (const auto* child = element.getFirstChildElement())
        values.set(name, child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    else
        values.set(name, element.getStringAttribute(valueAttribute));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameEnd(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=';
}

bool startsWith(const char* p, const char* end, const char* literal)
{
    const auto length = std::strlen(literal);
    return (size_t)(end - p) >= length && std::memcmp(p, literal, length) == 0;
}

const char* skipPast(const char* p, const char* end, const char* terminator)
{
    const auto length = std::strlen(terminator);
    const auto* found = std::search(p, end, terminator, terminator + length);
    return found == end ? end : found + length;
}

void appendUtf8(std::string& out, juce::juce_wchar c)
{
    char bytes[8] = {};
    const auto n = juce::CharPointer_UTF8::getBytesRequiredFor(c);
    juce::CharPointer_UTF8(bytes).write(c);
    out.append(bytes, n);
}

// An attribute value with its references replaced, in one pass: the
// toolkit's reader copies the whole value again for every reference, which
// makes a long value full of them take minutes. The strict reader has
// checked every reference already.
juce::String decodeValue(const char* p, const char* end)
{
    std::string text;
    text.reserve((size_t)(end - p));

    while (p < end)
    {
        const auto* amp = std::find(p, end, '&');
        text.append(p, amp);
        p = amp;

        if (p == end)
            break;

        const auto* semicolon = std::find(p, end, ';');
        const std::string_view name(p + 1, (size_t)(semicolon - p - 1));
        p = semicolon + 1;

        if (name == "amp")
            text += '&';
        else if (name == "lt")
            text += '<';
        else if (name == "gt")
            text += '>';
        else if (name == "quot")
            text += '"';
        else if (name == "apos")
            text += '\'';
        else if (name.size() > 1 && name[0] == '#')
        {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            appendUtf8(text, (juce::juce_wchar)std::strtoul(std::string(name.substr(hex ? 2 : 1)).c_str(),
                                                            nullptr, hex ? 16 : 10));
        }
    }

    return juce::String::fromUTF8(text.data(), (int)text.size());
}

// A start tag of a document that the strict reader has passed, read from its
// "<": its name, the two attributes a "VALUE" element may have, and where
// it ends.
struct StartTag
{
    std::string_view name;
    const char* nameValue = nullptr; // the raw value of "name", or null
    const char* nameValueEnd = nullptr;
    const char* valValue = nullptr; // of "val"
    const char* valValueEnd = nullptr;
    bool isEmpty = false; // "/>"
    const char* end = nullptr;
};

StartTag readStartTag(const char* p, const char* end)
{
    StartTag tag;
    const auto* nameStart = ++p;

    while (p < end && !isNameEnd(*p))
        ++p;

    tag.name = std::string_view(nameStart, (size_t)(p - nameStart));

    while (p < end)
    {
        while (p < end && isSpace(*p))
            ++p;

        if (p < end && (*p == '>' || *p == '/'))
        {
            tag.isEmpty = *p == '/';
            tag.end = skipPast(p, end, ">");
            return tag;
        }

        const auto* attributeStart = p;

        while (p < end && !isNameEnd(*p))
            ++p;

        const std::string_view attribute(attributeStart, (size_t)(p - attributeStart));
        p = std::find(p, end, '=');
        p = std::find_if(p, end, [](char c) { return c == '"' || c == '\''; });

        if (p == end)
            break;

        const auto* valueStart = p + 1;
        const auto* valueEnd = std::find(valueStart, end, *p);
        p = valueEnd == end ? end : valueEnd + 1;

        // The first of two attributes of one name counts, as for the toolkit.
        if (attribute == nameAttribute && tag.nameValue == nullptr)
            std::tie(tag.nameValue, tag.nameValueEnd) = std::make_pair(valueStart, valueEnd);
        else if (attribute == valueAttribute && tag.valValue == nullptr)
            std::tie(tag.valValue, tag.valValueEnd) = std::make_pair(valueStart, valueEnd);
    }

    tag.end = end;
    return tag;
}

bool isValueTag(std::string_view name)
{
    return juce::String::fromUTF8(name.data(), (int)name.size()).equalsIgnoreCase(valueTag);
}

// Takes the "VALUE" element that starts at `start` and ends at `end`, in a
// document the strict reader has passed. The usual, empty element is read
// here; one with content (a value that an older version kept as an element)
// is rare and small, and goes through the strict reader whole.
void takeElement(const char* start, const char* end, const StartTag& tag, juce::StringPairArray& values)
{
    if (!tag.isEmpty)
    {
        if (const auto element = StrictXml::parse(start, (size_t)(end - start)))
            take(*element, values);

        return;
    }

    if (tag.nameValue == nullptr)
        return;

    const auto name = decodeValue(tag.nameValue, tag.nameValueEnd);

    if (name.isNotEmpty())
        values.set(name,
                   tag.valValue != nullptr ? decodeValue(tag.valValue, tag.valValueEnd) : juce::String());
}

// The values of a document that the strict reader has passed; false when it
// is no properties document.
bool readValues(const char* data, const char* end, juce::StringPairArray& values)
{
    int depth = 0;
    const char* valueStart = nullptr; // of a "VALUE" element with content
    StartTag valueStartTag;

    for (auto* p = std::find(data, end, '<'); p != end; p = std::find(p, end, '<'))
    {
        if (startsWith(p, end, "<!--"))
            p = skipPast(p, end, "-->");
        else if (startsWith(p, end, "<![CDATA["))
            p = skipPast(p, end, "]]>");
        else if (startsWith(p, end, "<?"))
            p = skipPast(p, end, "?>");
        else if (startsWith(p, end, "<!"))
            p = skipPast(p, end, ">");
        else if (startsWith(p, end, "</"))
        {
            p = skipPast(p, end, ">");

            if (--depth == 1 && valueStart != nullptr)
                takeElement(valueStart, p, valueStartTag, values);

            if (depth == 1)
                valueStart = nullptr;
        }
        else
        {
            const auto tag = readStartTag(p, end);

            if (depth == 0 &&
                !juce::String::fromUTF8(tag.name.data(), (int)tag.name.size()).equalsIgnoreCase(fileTag))
                return false;

            if (depth == 1 && isValueTag(tag.name))
            {
                if (tag.isEmpty)
                    takeElement(p, tag.end, tag, values);
                else
                    std::tie(valueStart, valueStartTag) = std::make_pair(p, tag);
            }

            depth += tag.isEmpty ? 0 : 1;
            p = tag.end;
        }
    }

    return true;
}

// The end of the element whose start tag begins at `p` (just after its
// closing ">"), or null when it is not whole. Quoted values may hold ">".
const char* findElementEnd(const char* p, const char* end)
{
    char quote = 0;

    for (; p < end; ++p)
    {
        if (quote != 0)
        {
            if (*p == quote)
                quote = 0;
        }
        else if (*p == '"' || *p == '\'')
        {
            quote = *p;
        }
        else if (*p == '>')
        {
            if (p[-1] == '/')
                return p + 1;

            static const char endTag[] = "</VALUE>";
            const auto* found = std::search(p, end, endTag, endTag + std::strlen(endTag));
            return found == end ? nullptr : found + std::strlen(endTag);
        }
    }

    return nullptr;
}

// What a damaged file still holds: every "VALUE" element in it that is whole
// and well-formed on its own, each checked by the strict reader by itself.
// No whole element holds the start of another ("<" is escaped in values), so
// each is looked for only up to the next start: the file is read once.
void salvage(const char* data, size_t size, juce::StringPairArray& values)
{
    const auto* end = data + size;
    static const char startTag[] = "<VALUE";
    const auto startLength = std::strlen(startTag);
    const auto findStart = [&](const char* from)
    { return std::search(from, end, startTag, startTag + startLength); };

    for (const auto* start = findStart(data); start != end;)
    {
        const auto* afterName = start + startLength;
        const auto* next = findStart(afterName);

        if (afterName < next && isNameEnd(*afterName) && *afterName != '=')
        {
            const auto* elementEnd = findElementEnd(afterName, next);

            if (elementEnd != nullptr &&
                StrictXml::findDanger(start, (size_t)(elementEnd - start)) == nullptr)
                takeElement(start, elementEnd, readStartTag(start, elementEnd), values);
        }

        start = next;
    }
}

juce::String writable(const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto size = std::strlen(bytes);
    return Utf8Check::isValid(bytes, size) ? text : Utf8Check::toText(bytes, size);
}
} // namespace

PreferencesFile::PreferencesFile(const juce::File& file_) : file(file_)
{
    juce::MemoryBlock data;
    const auto result = SmallFileReader::read(file, maxFileBytes, data);

    if (result == SmallFileReader::Result::missing)
        return;

    // An empty file is a save cut short as much as a cut-off one is.
    damaged = result != SmallFileReader::Result::read ||
              !readDocument(data.getData(), data.getSize(), getAllProperties());
}

juce::MemoryBlock PreferencesFile::makeDocument(const juce::StringPairArray& values)
{
    juce::XmlElement document(fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement(valueTag);
        element->setAttribute(nameAttribute, writable(values.getAllKeys()[i]));
        element->setAttribute(valueAttribute, writable(values.getAllValues()[i]));
    }

    juce::MemoryOutputStream text;
    document.writeTo(text, {});
    return text.getMemoryBlock();
}

bool PreferencesFile::readDocument(const void* data, size_t size, juce::StringPairArray& values)
{
    const auto* bytes = static_cast<const char*>(data);

    // A well-formed document of another kind holds no preferences.
    if (StrictXml::findDanger(bytes, size) == nullptr)
        return readValues(bytes, bytes + size, values);

    if (bytes != nullptr)
        salvage(bytes, size, values);

    return false;
}

bool PreferencesFile::save()
{
    const juce::ScopedLock sl(getLock());

    if (file == juce::File() || file.isDirectory() || !file.getParentDirectory().createDirectory())
        return false;

    const auto document = makeDocument(getAllProperties());
    juce::MemoryInputStream in(document, false);

    if (!SafeFileCopy::copy(in, file))
        return false;

    pending = false;
    return true;
}

bool PreferencesFile::saveIfNeeded()
{
    return !pending || save();
}
