#pragma once

#include <juce_graphics/juce_graphics.h>

// Decodes images that came from outside. The toolkit's PNG and JPEG readers
// take the whole process down on damaged data (their libpng and libjpeg error
// handlers return where the libraries expect them to jump out), so PNG and
// JPEG go through libpng's and libjpeg's own safe error handling here, and a
// damaged image simply gives a null image. The toolkit's GIF reader
// allocates whatever size the file declares and writes past its buffer on a
// damaged stream, so GIF goes through giflib, after a look at the size.
class SafeImageDecoder
{
public:
    SafeImageDecoder() = delete;

    // Largest image decoded: a side of at most this many pixels, and at most
    // maxPixels in all.
    static constexpr int maxSide = 16384;
    static constexpr juce::int64 maxPixels = 64 * 1024 * 1024;

    // The image, or a null image for damaged data, an unknown format or an
    // image that is too large.
    static juce::Image decode(const void* data, size_t size);
    static juce::Image decodeFile(const juce::File& file);
};
