/*
 * Holds one marker and converts it to and from a "marker" element, accepting only the type normal
 * and clamping the time it reads.
 */
#include "engine/MovieMarker.h"

#include "engine/DecimalText.h"

#include <charconv>
#include <cmath>

MovieMarker::MovieMarker(Type type_, const juce::String& text_, double time_)
    : type(type_), text(text_), time(time_)
{
}

bool MovieMarker::initialiseFromXml(const juce::XmlElement& element, juce::String* error)
{
    if (element.getTagName() != "marker")
    {
        if (error != nullptr)
            *error = juce::translate("Wrong tag, \"marker\" expected");
        return false;
    }

    // A missing type attribute reads as empty and also fails here.
    if (element.getStringAttribute("type") != "normal")
    {
        if (error != nullptr)
            *error = juce::translate("Unknown marker type");
        return false;
    }

    type = normal;
    text = element.getStringAttribute("text");
    time = DecimalText::toDouble(element.getStringAttribute("time"));
    // NaN would pass through jlimit, so it is caught first. For example "-5" becomes 0 and
    // "400000" becomes maxTime, 360000.
    time = std::isnan(time) ? 0.0 : juce::jlimit(0.0, maxTime, time);
    return true;
}

std::unique_ptr<juce::XmlElement> MovieMarker::getXml() const
{
    auto element = std::make_unique<juce::XmlElement>("marker");
    element->setAttribute("type", "normal");
    element->setAttribute("text", text);
    element->setAttribute("time", formatTime(time));
    return element;
}

bool MovieMarker::setText(const juce::String& newText)
{
    if (text == newText)
        return false;

    text = newText;
    return true;
}

juce::String MovieMarker::formatTime(double seconds)
{
    // std::to_chars ignores the C locale, unlike printf, so a decimal comma
    // can never reach the file.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), seconds, std::chars_format::general, 9);
    // Only the written characters are copied, since to_chars adds no terminating zero.
    return juce::String(buffer, (size_t)(result.ptr - buffer));
}
