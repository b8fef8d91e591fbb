/*
 * Holds a chapter's local state and markers, and converts them to and from a "local" XML element
 * and an info file. Setters compare before assigning, so a caller can tell whether anything
 * changed. Marker access by index goes through OwnedArray's bounds-checked operator[] and gives a
 * default value for a bad index. Reading parses the file and then replaces the fields; writing
 * serialises to memory first and hands the bytes to SafeFileCopy.
 */
#include "engine/MovieLocalInfo.h"

#include "engine/SafeFileCopy.h"
#include "engine/StrictXml.h"

bool MovieLocalInfo::setMovieFileAvailable(bool available)
{
    if (movieFileAvailable == available)
        return false;

    movieFileAvailable = available;
    return true;
}

bool MovieLocalInfo::setMovieDate(const juce::Time& date)
{
    if (movieDate == date)
        return false;

    movieDate = date;
    return true;
}

bool MovieLocalInfo::setYetToBeSeen(bool value)
{
    if (yetToBeSeen == value)
        return false;

    yetToBeSeen = value;
    return true;
}

bool MovieLocalInfo::setFavorite(bool value)
{
    if (favorite == value)
        return false;

    favorite = value;
    return true;
}

void MovieLocalInfo::addMarker(MovieMarker::Type type, const juce::String& text, double time)
{
    markers.add(new MovieMarker(type, text, time));
}

bool MovieLocalInfo::setMarkerText(int index, const juce::String& text)
{
    // An index out of range gives null, so the call returns false and changes nothing.
    if (auto* marker = markers[index])
        return marker->setText(text);

    return false;
}

void MovieLocalInfo::removeMarker(int index)
{
    // OwnedArray::remove also deletes the marker object.
    if (juce::isPositiveAndBelow(index, markers.size()))
        markers.remove(index);
}

MovieMarker::Type MovieLocalInfo::getMarkerType(int index) const
{
    auto* marker = markers[index];
    // Out of range gives the normal type, empty text or time 0, which look the same as a real
    // marker with those values.
    return marker != nullptr ? marker->getType() : MovieMarker::normal;
}

juce::String MovieLocalInfo::getMarkerText(int index) const
{
    auto* marker = markers[index];
    return marker != nullptr ? marker->getText() : juce::String();
}

double MovieLocalInfo::getMarkerTime(int index) const
{
    auto* marker = markers[index];
    return marker != nullptr ? marker->getTime() : 0.0;
}

std::unique_ptr<juce::XmlElement> MovieLocalInfo::getXml() const
{
    auto element = std::make_unique<juce::XmlElement>("local");
    // The date is written as milliseconds since the epoch in decimal text; a default Time writes
    // 0.
    element->setAttribute("timestamp", juce::String(movieDate.toMilliseconds()));
    // Flags are written as 1 or 0, which getBoolAttribute reads back as true and false.
    element->setAttribute("yetToBeSeen", yetToBeSeen ? 1 : 0);
    element->setAttribute("favorite", favorite ? 1 : 0);

    for (auto* marker : markers)
        element->addChildElement(marker->getXml().release());

    return element;
}

bool MovieLocalInfo::updateFromXml(const juce::XmlElement& element, juce::String* error)
{
    if (element.getTagName() != "local")
    {
        if (error != nullptr)
            *error = "Wrong tag, \"local\" expected";
        return false;
    }

    // A missing timestamp parses as 0, and a missing flag reads as false.
    movieDate = juce::Time(element.getStringAttribute("timestamp").getLargeIntValue());
    yetToBeSeen = element.getBoolAttribute("yetToBeSeen");
    favorite = element.getBoolAttribute("favorite");
    markers.clear();

    // Only children named marker are read; any other child is passed over.
    for (auto* child = element.getChildByName("marker"); child != nullptr;
         child = child->getNextElementWithTagName("marker"))
    {
        // Held in a unique_ptr so that a marker which fails to read is freed; it is released into
        // the array only on success.
        auto marker = std::make_unique<MovieMarker>();

        if (!marker->initialiseFromXml(*child, error))
            return false;

        markers.add(marker.release());
    }

    return true;
}

bool MovieLocalInfo::readFromFile(const juce::File& file)
{
    // A missing file, or a folder in its place, fails the read.
    const auto element = StrictXml::parseFile(file, maxFileBytes);
    // A null element leaves every field as it was.
    return element != nullptr && updateFromXml(*element, nullptr);
}

bool MovieLocalInfo::writeToFile(const juce::File& file) const
{
    // Not XmlElement::writeTo(File): it takes a write cut short by a full
    // disk for a whole file and renames it over the good one.
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    juce::MemoryOutputStream document;
    getXml()->writeTo(document, format);

    // The stream reads document's buffer in place, so document has to outlive it, as it does
    // within this scope.
    juce::MemoryInputStream in(document.getData(), document.getDataSize(), false);
    return SafeFileCopy::copy(in, file);
}
