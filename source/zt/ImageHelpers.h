#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zt
{

// True for an image without pixel data (a null image), such as a failed decode.
bool isInvalidImage(const juce::Image& image);

} // namespace zt
