// Images from the server are decoded without trusting them: damaged PNG and
// JPEG data must give a null image, never take the process down (the
// toolkit's own readers crash on the same bytes).
#include "engine/SafeImageDecoder.h"

#include <gtest/gtest.h>

namespace
{
juce::Image makePicture(juce::Image::PixelFormat format)
{
    juce::Image image(format, 64, 48, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff2060a0));
    g.setColour(juce::Colour(0x80ff8000));
    g.fillRect(8, 8, 32, 24);
    return image;
}

juce::MemoryBlock encode(juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream(image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock truncated(const juce::MemoryBlock& data, size_t length)
{
    return juce::MemoryBlock(data.getData(), juce::jmin(length, data.getSize()));
}

// Inverts a run of bytes from the middle of the data on.
juce::MemoryBlock flipped(const juce::MemoryBlock& data, size_t from, size_t count)
{
    auto copy = data;
    for (size_t i = from; i < juce::jmin(from + count, copy.getSize()); ++i)
        copy[i] = (char)~copy[i];
    return copy;
}

juce::Image decode(const juce::MemoryBlock& data)
{
    return SafeImageDecoder::decode(data.getData(), data.getSize());
}

TEST(SafeImageDecoder, ReadsWholePngAndJpegImages)
{
    const auto picture = makePicture(juce::Image::ARGB);

    const auto png = decode(encode(juce::PNGImageFormat(), picture));
    ASSERT_TRUE(png.isValid());
    EXPECT_EQ(png.getBounds(), picture.getBounds());
    EXPECT_EQ(png.getPixelAt(2, 2), picture.getPixelAt(2, 2));
    EXPECT_EQ(png.getPixelAt(20, 20), picture.getPixelAt(20, 20));

    const auto opaque = decode(encode(juce::PNGImageFormat(), makePicture(juce::Image::RGB)));
    ASSERT_TRUE(opaque.isValid());
    EXPECT_EQ(opaque.getFormat(), juce::Image::RGB);

    juce::JPEGImageFormat jpegFormat;
    jpegFormat.setQuality(0.95f);
    const auto jpeg = decode(encode(std::move(jpegFormat), makePicture(juce::Image::RGB)));
    ASSERT_TRUE(jpeg.isValid());
    EXPECT_EQ(jpeg.getBounds(), picture.getBounds());
    const auto pixel = jpeg.getPixelAt(2, 2);
    EXPECT_NEAR(pixel.getRed(), 0x20, 6);
    EXPECT_NEAR(pixel.getGreen(), 0x60, 6);
    EXPECT_NEAR(pixel.getBlue(), 0xa0, 6);
}

TEST(SafeImageDecoder, DamagedDataGivesANullImage)
{
    const auto png = encode(juce::PNGImageFormat(), makePicture(juce::Image::ARGB));
    const auto jpeg = encode(juce::JPEGImageFormat(), makePicture(juce::Image::RGB));

    // A PNG keeps a checksum over each chunk, so every damage is seen.
    for (const auto& damaged : {truncated(png, 8), truncated(png, 40), truncated(png, png.getSize() - 20),
                                flipped(png, png.getSize() / 2, 4), flipped(png, 16, 4)})
        EXPECT_TRUE(decode(damaged).isNull()) << damaged.getSize();

    // A damaged JPEG may still give a picture of some sort; it must not crash.
    for (const auto& damaged : {truncated(jpeg, 3), truncated(jpeg, 200), truncated(jpeg, jpeg.getSize() / 2),
                                flipped(jpeg, jpeg.getSize() / 2, 64), flipped(jpeg, 20, 200)})
    {
        const auto image = decode(damaged);
        EXPECT_TRUE(image.isNull() || image.getBounds() == juce::Rectangle<int>(64, 48)) << damaged.getSize();
    }

    const juce::String text("not an image at all");
    EXPECT_TRUE(SafeImageDecoder::decode(text.toRawUTF8(), text.getNumBytesAsUTF8()).isNull());
    EXPECT_TRUE(SafeImageDecoder::decode(nullptr, 0).isNull());
    EXPECT_TRUE(SafeImageDecoder::decodeFile(juce::File("/nonexistent/cover.oxi")).isNull());
}
} // namespace

namespace
{
juce::Image decodeSample(const char* name)
{
    return SafeImageDecoder::decodeFile(
        juce::File(ORVEX_SOURCE_DIR).getChildFile("fuzz/corpus/image").getChildFile(name));
}

// The samples: an 8 x 6 gradient from red (top) to blue (bottom) in 16
// colours, stored row by row and interlaced, and once with red transparent.
TEST(SafeImageDecoder, GifImagesKeepTheirRowsColoursAndTransparency)
{
    const auto plain = decodeSample("small.gif");
    const auto interlaced = decodeSample("interlaced.gif");
    const auto transparent = decodeSample("interlaced-transparent.gif");

    ASSERT_EQ(plain.getBounds(), juce::Rectangle<int>(8, 6));
    ASSERT_EQ(interlaced.getBounds(), plain.getBounds());
    ASSERT_EQ(transparent.getBounds(), plain.getBounds());
    EXPECT_FALSE(plain.hasAlphaChannel());
    EXPECT_TRUE(transparent.hasAlphaChannel());

    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(interlaced.getPixelAt(x, y), plain.getPixelAt(x, y)) << x << "," << y;

    EXPECT_GT(plain.getPixelAt(3, 0).getRed(), 200);
    EXPECT_LT(plain.getPixelAt(3, 0).getBlue(), 50);
    EXPECT_GT(plain.getPixelAt(3, 5).getBlue(), 200);
    EXPECT_EQ(transparent.getPixelAt(3, 0).getAlpha(), 0);
    EXPECT_EQ(transparent.getPixelAt(3, 5).getAlpha(), 255);
}
} // namespace
