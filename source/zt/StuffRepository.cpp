/*
 * Decodes archive entries into typed maps keyed by makeKey and serves lookups from those maps.
 * setFromZipFile drops folder and dot-file entries and hands each remaining stream to
 * setFromEntry. setFromEntry picks the image, XML, SVG, typeface, point or rectangle path from the
 * entry name's extension and folder. A later entry under the same key replaces the earlier one.
 * Getters return pointers or references into the maps, which stay valid until that key is replaced
 * or the repository is destroyed.
 */
#include "zt/StuffRepository.h"

#include "engine/StrictXml.h"

namespace zt
{

namespace
{
// Returns the raw pointer held by the map's unique_ptr, or null; ownership stays in the map.
template <typename Map> typename Map::mapped_type::pointer findOwned(const Map& map, const juce::String& key)
{
    const auto found = map.find(key);
    return found != map.end() ? found->second.get() : nullptr;
}

// Returns a copy of the stored value, or nothing when the key is missing.
template <typename Map>
std::optional<typename Map::mapped_type> findValue(const Map& map, const juce::String& key)
{
    const auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

// Each non-empty line of a point or rectangle list, comments removed, split
// into its name and the text after the ":". Lines without ":" are skipped.
template <typename Callback> void forEachNamedLine(juce::InputStream& stream, Callback&& callback)
{
    while (!stream.isExhausted())
    {
        // Text from "#" on is a comment. For example, "play: 10, 20 # note" gives the name "play"
        // and the values " 10, 20 ".
        const auto line = stream.readNextLine().upToFirstOccurrenceOf("#", false, false).trim();

        if (line.isEmpty() || !line.containsChar(':'))
            continue;

        callback(line.upToFirstOccurrenceOf(":", false, false).trim(),
                 line.fromFirstOccurrenceOf(":", false, false));
    }
}
} // namespace

StuffRepository::StuffRepository() = default;

StuffRepository::~StuffRepository()
{
    // Drawables go before the look-and-feels, which may keep pointers to
    // some of them but never use them while being deleted.
    xmlElements.clear();
    images.clear();
    drawables.clear();
    lookAndFeels.clear();
    typefaces.clear();
}

juce::String StuffRepository::makeKey(const juce::String& entryName)
{
    // Only the last dot is cut, and a name without one is kept whole. For example,
    // "images/play-norm.png" gives "images/play-norm" and then "/images/play-norm".
    auto key = entryName.upToLastOccurrenceOf(".", false, false);

    if (!key.startsWithChar('/'))
        key = "/" + key;

    return key;
}

void StuffRepository::setFromZipFile(juce::ZipFile& zipFile)
{
    for (int i = 0; i < zipFile.getNumEntries(); ++i)
    {
        const auto* entry = zipFile.getEntry(i);
        if (entry == nullptr)
            continue;

        const auto& name = entry->filename;

        // Folder entries end with "/" and have no content to decode.
        if (name.endsWithIgnoreCase("/"))
            continue;

        // Files such as "images/.DS_Store" that file managers leave behind.
        if (name.fromLastOccurrenceOf("/", false, false).startsWithChar('.'))
            continue;

        // The stream is owned here and closed after setFromEntry returns.
        const std::unique_ptr<juce::InputStream> stream(zipFile.createStreamForEntry(i));
        if (stream == nullptr)
            continue;

        setFromEntry(makeKey(name), name, stream.get());
    }
}

void StuffRepository::setFromEntry(const juce::String& key, const juce::String& entryName,
                                   juce::InputStream* stream)
{
    if (stream == nullptr)
        return;

    // XML and SVG go through the strict reader: the toolkit's own parser
    // loops for ever on some damaged texts.
    if (entryName.endsWithIgnoreCase(".xml"))
    {
        juce::MemoryBlock data;
        stream->readIntoMemoryBlock(data);

        // A parse failure stores nothing, so an earlier element under the key stays.
        if (auto element = StrictXml::parse(data.getData(), data.getSize()))
            xmlElements[key] = std::move(element);
    }
    else if (entryName.endsWithIgnoreCase(".png"))
    {
        juce::PNGImageFormat format;
        internal_storeImage(key, format, *stream);
    }
    else if (entryName.endsWithIgnoreCase(".jpg") || entryName.endsWithIgnoreCase(".jpeg"))
    {
        juce::JPEGImageFormat format;
        internal_storeImage(key, format, *stream);
    }
    else if (entryName.startsWithIgnoreCase("fonts/") && entryName.endsWithIgnoreCase(".bin"))
    {
        typefaces[key] = new juce::CustomTypeface(*stream);
    }
    else if (entryName.endsWithIgnoreCase("/points.txt") || entryName == "points.txt")
    {
        internal_readPoints(key, *stream);
    }
    else if (entryName.endsWithIgnoreCase("/rectangles.txt") || entryName == "rectangles.txt")
    {
        internal_readRectangles(key, *stream);
    }
    else if (entryName.endsWithIgnoreCase(".svg"))
    {
        juce::MemoryBlock data;
        stream->readIntoMemoryBlock(data);
        const auto svg = StrictXml::parse(data.getData(), data.getSize());

        // Only a document whose root tag is "svg" becomes a drawable.
        if (svg != nullptr && svg->hasTagName("svg"))
            if (auto drawable = juce::Drawable::createFromSVG(*svg))
                drawables[key] = std::move(drawable);
    }
}

void StuffRepository::internal_storeImage(const juce::String& key, juce::ImageFileFormat& format,
                                          juce::InputStream& stream)
{
    // The decoders built on the system's libpng and libjpeg crash on data
    // they cannot parse: give them only data that starts like their format.
    const auto start = stream.getPosition();
    const bool understood = format.canUnderstand(stream);
    if (!understood || !stream.setPosition(start))
        return;

    const auto image = format.decodeImage(stream);
    if (image.isValid()) // only images with pixel data
        images[key] = image;
}

void StuffRepository::internal_readPoints(const juce::String& key, juce::InputStream& stream)
{
    // For example, the key "/layout/points" gives the prefix "/layout/", and the line "play: 10,
    // 20" stores (10, 20) under "/layout/play". A root "points.txt" gives the prefix "/".
    const auto prefix = key.upToLastOccurrenceOf("/", true, false);

    forEachNamedLine(stream,
                     [&](const juce::String& name, const juce::String& values)
                     {
                         // Lines without a comma are skipped; a non-numeric value reads as 0.
                         if (!values.containsChar(','))
                             return;

                         const auto x = values.upToFirstOccurrenceOf(",", false, false).trim().getIntValue();
                         const auto y = values.fromFirstOccurrenceOf(",", false, false).trim().getIntValue();
                         points[prefix + name] = {x, y};
                     });
}

void StuffRepository::internal_readRectangles(const juce::String& key, juce::InputStream& stream)
{
    const auto prefix = key.upToLastOccurrenceOf("/", true, false);

    forEachNamedLine(stream,
                     [&](const juce::String& name, const juce::String& values)
                     {
                         // A missing token reads as an empty string and so as 0, and tokens past
                         // the fourth are ignored. For example, "bar: 1, 2, 30" gives (1, 2, 30,
                         // 0).
                         const auto tokens = juce::StringArray::fromTokens(values, ",", "");
                         const auto number = [&](int index) { return tokens[index].trim().getIntValue(); };
                         // This goes through the public setter, so a later entry with the same
                         // name replaces the rectangle.
                         setIntRectangle(prefix + name, {number(0), number(1), number(2), number(3)});
                     });
}

void StuffRepository::setIntRectangle(const juce::String& key, const juce::Rectangle<int>& rectangle)
{
    rectangles[key] = rectangle;
}

void StuffRepository::setDrawable(const juce::String& key, std::unique_ptr<juce::Drawable> drawable)
{
    // A null object is ignored and leaves the stored one in place.
    if (drawable != nullptr)
        drawables[key] = std::move(drawable);
}

void StuffRepository::setLookAndFeel(const juce::String& key, std::unique_ptr<juce::LookAndFeel> lookAndFeel)
{
    if (lookAndFeel != nullptr)
        lookAndFeels[key] = std::move(lookAndFeel);
}

const juce::Image& StuffRepository::getImage(const juce::String& name) const
{
    // A static null image gives misses a reference that outlives the call.
    static const juce::Image noImage;
    // For example, "play-norm" is looked up as "/images/play-norm".
    const auto found = images.find(name.startsWithChar('/') ? name : "/images/" + name);
    return found != images.end() ? found->second : noImage;
}

juce::Drawable* StuffRepository::getDrawable(const juce::String& key) const
{
    return findOwned(drawables, key);
}

juce::LookAndFeel* StuffRepository::getLookAndFeel(const juce::String& key) const
{
    return findOwned(lookAndFeels, key);
}

juce::XmlElement* StuffRepository::getXmlElement(const juce::String& key) const
{
    return findOwned(xmlElements, key);
}

const juce::Typeface::Ptr& StuffRepository::getTypeface(const juce::String& name) const
{
    // A static null pointer gives misses a reference that outlives the call; for example, "sans"
    // is looked up as "/fonts/sans".
    static const juce::Typeface::Ptr noTypeface;
    const auto found = typefaces.find(name.startsWithChar('/') ? name : "/fonts/" + name);
    return found != typefaces.end() ? found->second : noTypeface;
}

std::optional<juce::Point<int>> StuffRepository::getIntPoint(const juce::String& key) const
{
    return findValue(points, key);
}

std::optional<juce::Rectangle<int>> StuffRepository::getIntRectangle(const juce::String& key) const
{
    return findValue(rectangles, key);
}

} // namespace zt
