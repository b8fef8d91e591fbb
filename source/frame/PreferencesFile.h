#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The preferences as key and text pairs, kept in a file in the toolkit's XML
// properties layout: root "PROPERTIES", one "VALUE" element per key with the
// attributes "name" and "val".
//
// The values are texts from outside (a user id that the server sent, a folder
// the user chose), so neither reading nor writing ever hands one to the
// toolkit's XML parser, which loops for ever on some texts and recurses once
// per level of nesting: every value is written escaped as a "val" attribute
// and read back by the strict reader, unchanged whatever its text. A file
// that is damaged still gives every "VALUE" element that is whole in it.
class PreferencesFile : public juce::PropertySet
{
public:
    // Loads the file when there is one; a missing or unreadable file gives
    // no values.
    explicit PreferencesFile(const juce::File& file);

    const juce::File& getFile() const { return file; }

    // Whether the file was found damaged when it was loaded, so that only
    // part of it (maybe nothing) could be read.
    bool wasDamaged() const { return damaged; }

    bool needsToBeSaved() const { return pending; }
    void setNeedsToBeSaved(bool needsSaving) { pending = needsSaving; }

    // Writes every value. The file is replaced only by a copy checked to be
    // whole: a write cut short by a full disk leaves the old file, and the
    // values stay pending. False when it could not be written.
    bool save();

    // Saves when a value is pending; true when nothing is pending afterwards.
    bool saveIfNeeded();

    // The document that holds these values. A text that is not well-formed
    // UTF-8 (a file name from the disk may be anything) is written with each
    // broken sequence replaced by U+FFFD, since no XML document can hold it.
    static juce::MemoryBlock makeDocument(const juce::StringPairArray& values);

    // The values of a document. True when the whole document was read; false
    // when it was damaged, and then `values` holds what could be read.
    static bool readDocument(const void* data, size_t size, juce::StringPairArray& values);

    // Larger files are no preferences file and are not read. As large as
    // the largest answer a server may send, so that any text it sent fits.
    static constexpr size_t maxFileBytes = 64 * 1024 * 1024;

protected:
    void propertyChanged() override { pending = true; }

private:
    const juce::File file;
    bool pending = false;
    bool damaged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PreferencesFile)
};
