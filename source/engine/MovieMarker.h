#pragma once

#include <juce_core/juce_core.h>

// A mark the user set inside a movie.
class MovieMarker
{
public:
    enum Type
    {
        normal = 0
    };

    MovieMarker() = default;
    MovieMarker(Type type, const juce::String& text, double time);
    virtual ~MovieMarker() = default;

    // Reads one "marker" element; on failure stores a message when asked.
    bool initialiseFromXml(const juce::XmlElement& element, juce::String* error);

    // A new "marker" element with "type", "text" and "time", owned by the caller.
    std::unique_ptr<juce::XmlElement> getXml() const;

    Type getType() const { return type; }
    const juce::String& getText() const { return text; }
    double getTime() const { return time; }

    // Returns true when the text changed.
    bool setText(const juce::String& newText);

    // The time as "%.9g" writes it, whatever the process locale.
    static juce::String formatTime(double seconds);

    // No movie runs longer: a time read beyond it (or below 0, or not a
    // number at all) is damage and is held to 0 to this.
    static constexpr double maxTime = 100.0 * 60.0 * 60.0;

private:
    Type type = normal;
    juce::String text;
    double time = 0.0;
};
