#pragma once

#include "engine/Catalog.h"

#include <juce_core/juce_core.h>

#include <memory>

// The two ways of reading a catalog text that the catalog benchmarks set
// side by side, each timed in seconds. Both free the parsed document, as the
// retrieval does; the catalog that the program's read leaves is kept for the
// caller and freed outside the measure.
namespace CatalogReads
{
// The toolkit's bare parse of the text (juce::XmlDocument): the reference.
double toolkitParse(const juce::String& text);

// The program's own parse of the bytes (StrictXml: the check, then the tree).
// Negative when the text was refused.
double programParse(const juce::MemoryBlock& bytes);

// What the program does with a catalog answer or local copy: its own parse of
// the bytes, then the catalog built from the tree (Catalog::initialiseFromXml).
// Negative when the text was refused or did not make a catalog.
double programRead(const juce::MemoryBlock& bytes, std::unique_ptr<Catalog>& catalog);

// The UTF-8 bytes of a text, as an answer or a copy holds them.
juce::MemoryBlock utf8Of(const juce::String& text);
} // namespace CatalogReads
