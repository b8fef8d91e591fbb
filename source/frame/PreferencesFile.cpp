#include "frame/PreferencesFile.h"

#include "engine/SafeFileCopy.h"
#include "engine/SmallFileReader.h"
#include "engine/StrictXml.h"
#include "engine/Utf8Check.h"

#include <cstring>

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

bool isNameEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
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

        if (afterName < next && isNameEnd(*afterName))
        {
            const auto* elementEnd = findElementEnd(afterName, next);

            if (elementEnd != nullptr)
                if (const auto element = StrictXml::parse(start, (size_t)(elementEnd - start));
                    element != nullptr && element->hasTagName(valueTag))
                    take(*element, values);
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
    if (const auto root = StrictXml::parse(data, size))
    {
        // A well-formed document of another kind holds no preferences.
        if (root->hasTagName(fileTag))
            for (const auto* element : root->getChildWithTagNameIterator(valueTag))
                take(*element, values);

        return root->hasTagName(fileTag);
    }

    if (data != nullptr)
        salvage(static_cast<const char*>(data), size, values);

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
