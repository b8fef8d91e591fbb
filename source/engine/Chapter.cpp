#include "engine/Chapter.h"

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
} // namespace

bool Chapter::initialiseFromXml(const juce::XmlElement& element, juce::String* error)
{
    if (element.getTagName() != "chapter")
    {
        setError(error, "Wrong tag, \"chapter\" expected");
        return false;
    }

    if (!element.hasAttribute("id"))
    {
        setError(error, "Missing \"id\" attribute for chapter");
        return false;
    }

    id = element.getStringAttribute("id");

    if (id.isEmpty())
    {
        setError(error, "\"id\" attribute must not be empty in chapter");
        return false;
    }

    order = element.getStringAttribute("order").getIntValue();
    title = element.getStringAttribute("title");
    description = element.getStringAttribute("description");
    duration = element.getStringAttribute("duration").getFloatValue();

    // "width x height"; without an "x" both halves are the whole text.
    // The leading integer stops at the first "x" anyway, so neither half
    // needs a copy of its own.
    const auto& resolution = element.getStringAttribute("native_resolution");
    const auto lastX = resolution.lastIndexOfChar('x');
    nativeWidth = resolution.getIntValue();
    nativeHeight = juce::CharacterFunctions::getIntValue<int>(resolution.getCharPointer() + (lastX + 1));

    checksum = element.getStringAttribute("md5");
    size = element.getStringAttribute("size").getIntValue();
    date = parseDate(element.getStringAttribute("date"));

    return true;
}
