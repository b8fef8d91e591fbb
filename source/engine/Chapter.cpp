#include "engine/Chapter.h"

#include "engine/DecimalText.h"

namespace
{
void setError(juce::String* error, const juce::String& message)
{
    if (error != nullptr)
        *error = juce::translate(message);
}

// "yyyy-mm-dd" as local midnight. The month goes to juce::Time as written,
// although juce::Time counts months from 0: every date is held one month
// late. Stored info files hold dates made the same way and are compared with
// these, so the offset has to stay.
juce::Time convertDate(const juce::String& text)
{
    const int year = text.substring(0, 4).getIntValue();
    const int month = text.substring(5, 7).getIntValue();
    const int day = text.substring(8, 10).getIntValue();

    return juce::Time(year, month, day, 0, 0, 0, 0, true);
}

// The conversion (mktime) is slow and a catalog repeats few distinct dates,
// so each thread keeps the ones it has made.
juce::Time parseDate(const juce::String& text)
{
    thread_local juce::HashMap<juce::String, juce::int64> made;

    if (made.contains(text))
        return juce::Time(made[text]);

    if (made.size() >= 4096)
        made.clear();

    const auto time = convertDate(text);
    made.set(text, time.toMilliseconds());
    return time;
}
enum Attribute
{
    idAttribute,
    orderAttribute,
    titleAttribute,
    descriptionAttribute,
    durationAttribute,
    resolutionAttribute,
    checksumAttribute,
    sizeAttribute,
    dateAttribute,
    numAttributes
};

const juce::Identifier* attributeNames()
{
    static const juce::Identifier names[numAttributes] = {
        "id", "order", "title", "description", "duration", "native_resolution", "md5", "size", "date"};
    return names;
}
} // namespace

bool Chapter::initialiseFromXml(const juce::XmlElement& element, juce::String* error)
{
    if (element.getTagName() != "chapter")
    {
        setError(error, "Wrong tag, \"chapter\" expected");
        return false;
    }

    const auto* names = attributeNames();
    const juce::String* values[numAttributes] = {};

    // One walk over the attributes instead of one search per attribute. The
    // element's attribute names are pooled identifiers, like ours: equal
    // names share their text. The first of a repeated name counts.
    for (int i = 0, count = element.getNumAttributes(); i < count; ++i)
    {
        const auto* name = element.getAttributeName(i).getCharPointer().getAddress();

        for (int a = 0; a < numAttributes; ++a)
        {
            if (values[a] == nullptr && name == names[a].getCharPointer().getAddress())
            {
                values[a] = &element.getAttributeValue(i);
                break;
            }
        }
    }

    static const juce::String none;
    const auto valueOf = [&](Attribute a) -> const juce::String&
    { return values[a] != nullptr ? *values[a] : none; };

    if (values[idAttribute] == nullptr)
    {
        setError(error, "Missing \"id\" attribute for chapter");
        return false;
    }

    id = valueOf(idAttribute);

    if (id.isEmpty())
    {
        setError(error, "\"id\" attribute must not be empty in chapter");
        return false;
    }

    order = valueOf(orderAttribute).getIntValue();
    title = valueOf(titleAttribute);
    description = valueOf(descriptionAttribute);
    duration = (float)DecimalText::toDouble(valueOf(durationAttribute));

    // "width x height"; without an "x" both halves are the whole text.
    // The leading integer stops at the first "x" anyway, so neither half
    // needs a copy of its own.
    const auto& resolution = valueOf(resolutionAttribute);
    const auto lastX = resolution.lastIndexOfChar('x');
    nativeWidth = resolution.getIntValue();
    nativeHeight = juce::CharacterFunctions::getIntValue<int>(resolution.getCharPointer() + (lastX + 1));

    checksum = valueOf(checksumAttribute);
    size = valueOf(sizeAttribute).getIntValue();
    date = parseDate(valueOf(dateAttribute));

    return true;
}
