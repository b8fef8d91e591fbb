#pragma once

#include "ArchiveContents.h"

#include <juce_gui_basics/juce_gui_basics.h>

// SVG pictures for the archive: recoloured as text, or rendered into PNG.
namespace Pictures
{
// The SVG text with each "from" colour replaced; fails when one is missing,
// so that a changed source cannot silently keep its old colours.
juce::Result recolour(juce::String& svgText, const ArchiveContents::Recolouring& recolouring);

// Fails unless the text makes a drawable.
juce::Result checkSvg(const juce::String& svgText);

// The whole SVG canvas (not only its drawn content) fitted into a
// width x height PNG, toned as asked.
juce::Result renderPng(const juce::String& svgText, int width, int height, ArchiveContents::Tone tone,
                       juce::MemoryBlock& png);
} // namespace Pictures
