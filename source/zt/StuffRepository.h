#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <optional>

namespace zt
{

// Named resources kept in memory: images, drawables, typefaces,
// look-and-feels, XML documents, points and rectangles. It is filled from a
// ZIP archive, whose entries are decoded by their names, and by setters.
// Keys look like absolute paths without extension: the entry
// images/play-norm.png is stored under "/images/play-norm".
//
// Filled once and then only read; the getters hand out what is stored,
// which stays owned by the repository.
class StuffRepository
{
public:
    StuffRepository();
    virtual ~StuffRepository();

    // Loads every file entry of the archive, in archive order. The archive
    // stays the caller's; nothing stored refers to it afterwards.
    void setFromZipFile(juce::ZipFile& zipFile);

    // Decodes one entry by its name and stores the result under the key. The
    // stream stays the caller's. An entry that cannot be decoded, or whose
    // name matches no rule, stores nothing.
    virtual void setFromEntry(const juce::String& key, const juce::String& entryName,
                              juce::InputStream* stream);

    void setIntRectangle(const juce::String& key, const juce::Rectangle<int>& rectangle);

    // Takes ownership; an object stored before under the key is deleted.
    void setDrawable(const juce::String& key, std::unique_ptr<juce::Drawable> drawable);
    void setLookAndFeel(const juce::String& key, std::unique_ptr<juce::LookAndFeel> lookAndFeel);

    // A name without a leading "/" is a bare image name looked up under
    // "/images/". A missing image is a null image.
    const juce::Image& getImage(const juce::String& name) const;

    // Exact keys only; null when missing.
    juce::Drawable* getDrawable(const juce::String& key) const;
    juce::LookAndFeel* getLookAndFeel(const juce::String& key) const;
    juce::XmlElement* getXmlElement(const juce::String& key) const;

    // A name without a leading "/" is looked up under "/fonts/". A missing
    // typeface is a null pointer.
    const juce::Typeface::Ptr& getTypeface(const juce::String& name) const;

    // Empty when missing.
    std::optional<juce::Point<int>> getIntPoint(const juce::String& key) const;
    std::optional<juce::Rectangle<int>> getIntRectangle(const juce::String& key) const;

    // The repository key of an archive entry: its name without extension,
    // with a leading "/".
    static juce::String makeKey(const juce::String& entryName);

private:
    void internal_storeImage(const juce::String& key, juce::ImageFileFormat& format,
                             juce::InputStream& stream);
    void internal_readPoints(const juce::String& key, juce::InputStream& stream);
    void internal_readRectangles(const juce::String& key, juce::InputStream& stream);

    std::map<juce::String, std::unique_ptr<juce::XmlElement>> xmlElements;
    std::map<juce::String, juce::Point<int>> points;
    std::map<juce::String, juce::Rectangle<int>> rectangles;
    std::map<juce::String, juce::Image> images;
    std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables;
    std::map<juce::String, std::unique_ptr<juce::LookAndFeel>> lookAndFeels;
    std::map<juce::String, juce::Typeface::Ptr> typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StuffRepository)
};

} // namespace zt
