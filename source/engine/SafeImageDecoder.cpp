/*
 * Decodes PNG, JPEG and GIF bytes into toolkit images, choosing the decoder from the leading
 * signature bytes, and gives a null image on any failure. Each decoder checks the declared size
 * against the limits before it allocates pixels. PNG goes through libpng's simplified reader
 * straight into the image's bitmap. JPEG decodes into a vector held in a job struct, so libjpeg's
 * jumping error exit skips no destructor, and is copied into the image afterwards. GIF reads from
 * memory through a callback and stops at the first image descriptor, using the transparent index
 * from any graphics control block before it.
 */
#include "engine/SafeImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace
{
// Larger files are not read at all.
constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

bool isAcceptableSize(juce::int64 width, juce::int64 height)
{
    // The sides come in as int64, so the product cannot overflow: 16384 x 16384 passes both side
    // checks, but its 268,435,456 pixels exceed maxPixels (67,108,864), so it is refused.
    return width > 0 && height > 0 && width <= SafeImageDecoder::maxSide &&
           height <= SafeImageDecoder::maxSide && width * height <= SafeImageDecoder::maxPixels;
}

//==============================================================================
// libpng's simplified reader catches every fault itself and reports it.
juce::Image decodePng(const void* data, size_t size)
{
    png_image png;
    // The simplified reader needs a zeroed struct with its version set before begin_read.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;

    if (!png_image_begin_read_from_memory(&png, data, size))
        return {};

    if (!isAcceptableSize(png.width, png.height))
    {
        // A successful begin_read holds library state, which must be freed on every later exit.
        png_image_free(&png);
        return {};
    }

    // The toolkit's pixel layouts on a little-endian machine.
    const auto hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Asking for BGRA or BGR makes libpng write the byte order the toolkit's pixels use, so the
    // bitmap itself can be the output buffer.
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    juce::Image image(hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int)png.width, (int)png.height, false,
                      juce::SoftwareImageType());
    bool decoded = false;

    {
        const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
        // With 8-bit channels, libpng's row stride in components equals the bitmap's stride in
        // bytes.
        decoded = png_image_finish_read(&png, nullptr, bitmap.data, bitmap.lineStride, nullptr) != 0;

        // The toolkit keeps colours multiplied by their alpha.
        if (decoded && hasAlpha)
            for (int y = 0; y < bitmap.height; ++y)
                for (int x = 0; x < bitmap.width; ++x)
                    reinterpret_cast<juce::PixelARGB*>(bitmap.getPixelPointer(x, y))->premultiply();
    }

    png_image_free(&png);
    return decoded ? image : juce::Image();
}

//==============================================================================
// libjpeg's errors jump back out of the library, as it expects.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info)
{
    // The error manager is the first member of JpegErrors, so the library's pointer to it also
    // points at the struct holding the jump buffer.
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings and trace messages are dropped, not printed.
void onJpegMessage(j_common_ptr) {}

// Everything the decoding touches lives here, outside the function that
// jumps, so the jump skips no destructor and loses no value.
struct JpegJob
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    std::vector<unsigned char> pixels; // RGB, row after row
    int width = 0;
    int height = 0;
};

bool runJpeg(JpegJob& job, const unsigned char* data, unsigned long size)
{
    job.info.err = jpeg_std_error(&job.errors.manager);
    job.errors.manager.error_exit = onJpegError;
    job.errors.manager.output_message = onJpegMessage;

    // A nonzero return means onJpegError jumped back here. The job is reached by reference, so
    // what it holds keeps its value across the jump, which non-volatile locals changed after
    // setjmp would not.
    if (setjmp(job.errors.jump) != 0)
    {
        jpeg_destroy_decompress(&job.info);
        return false;
    }

    jpeg_create_decompress(&job.info);
    jpeg_mem_src(&job.info, data, size);
    // Passing TRUE makes a stream with no image an error, which jumps back to the setjmp.
    jpeg_read_header(&job.info, TRUE);

    if (!isAcceptableSize(job.info.image_width, job.info.image_height))
    {
        jpeg_destroy_decompress(&job.info);
        return false;
    }

    job.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job.info);

    job.width = (int)job.info.output_width;
    job.height = (int)job.info.output_height;

    // The output size is checked again after start_decompress, and the copying loop below reads
    // exactly three bytes per pixel, so any other component count is refused.
    if (job.info.output_components != 3 || !isAcceptableSize(job.width, job.height))
    {
        jpeg_destroy_decompress(&job.info);
        return false;
    }

    // The product is taken in size_t and is bounded by maxPixels times 3.
    job.pixels.resize((size_t)job.width * (size_t)job.height * 3);

    while (job.info.output_scanline < job.info.output_height)
    {
        JSAMPROW row = job.pixels.data() + (size_t)job.info.output_scanline * (size_t)job.width * 3;
        jpeg_read_scanlines(&job.info, &row, 1);
    }

    jpeg_finish_decompress(&job.info);
    jpeg_destroy_decompress(&job.info);
    return true;
}

juce::Image decodeJpeg(const void* data, size_t size)
{
    JpegJob job;

    if (!runJpeg(job, static_cast<const unsigned char*>(data), (unsigned long)size))
        return {};

    // The image is made only after runJpeg has returned, outside the function that holds the
    // setjmp.
    juce::Image image(juce::Image::RGB, job.width, job.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < job.height; ++y)
    {
        const auto* source = job.pixels.data() + (size_t)y * (size_t)job.width * 3;

        for (int x = 0; x < job.width; ++x, source += 3)
            reinterpret_cast<juce::PixelRGB*>(bitmap.getPixelPointer(x, y))
                ->setARGB(255, source[0], source[1], source[2]);
    }

    return image;
}

//==============================================================================
// giflib reports every fault through its return values. Like the toolkit's
// reader, this one decodes the first image only, with its transparent colour.
struct GifSource
{
    const unsigned char* data;
    size_t size;
    size_t position = 0;
};

int readGif(GifFileType* gif, GifByteType* buffer, int length)
{
    auto& source = *static_cast<GifSource*>(gif->UserData);
    // A negative length counts as zero, and a read past the end gives fewer bytes than asked,
    // never bytes beyond the data.
    const auto count = juce::jmin((size_t)juce::jmax(length, 0), source.size - source.position);
    std::memcpy(buffer, source.data + source.position, count);
    source.position += count;
    return (int)count;
}

struct GifCloser
{
    // The unique_ptr closes the file on every return path of decodeGif.
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// Reads the rows of the current image into `indices`, in display order.
bool readGifRows(GifFileType* gif, std::vector<GifByteType>& indices)
{
    const auto width = gif->Image.Width;
    const auto height = gif->Image.Height;
    // The caller has already checked these sides against the limits.
    indices.resize((size_t)width * (size_t)height);

    const auto readRow = [&](int y)
    { return DGifGetLine(gif, indices.data() + (size_t)y * (size_t)width, width) == GIF_OK; };

    if (!gif->Image.Interlace)
    {
        for (int y = 0; y < height; ++y)
            if (!readRow(y))
                return false;

        return true;
    }

    // The four interlace passes: e.g. a height of 10 reads rows 0, 8, then 4, then 2, 6, then 1,
    // 3, 5, 7, 9.
    static const int firstRows[] = {0, 4, 2, 1};
    static const int steps[] = {8, 8, 4, 2};

    for (int pass = 0; pass < 4; ++pass)
        for (int y = firstRows[pass]; y < height; y += steps[pass])
            if (!readRow(y))
                return false;

    return true;
}

juce::Image decodeGif(const void* data, size_t size)
{
    GifSource source{static_cast<const unsigned char*>(data), size};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, readGif, &error));

    if (gif == nullptr)
        return {};

    int transparent = NO_TRANSPARENT_COLOR;

    for (;;)
    {
        GifRecordType record;

        if (DGifGetRecordType(gif.get(), &record) != GIF_OK)
            return {};

        // Reaching the end before any image descriptor means there is no picture.
        if (record == TERMINATE_RECORD_TYPE)
            return {};

        if (record == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* extension = nullptr;

            if (DGifGetExtension(gif.get(), &code, &extension) != GIF_OK)
                return {};

            GraphicsControlBlock control;

            // extension[0] is the block's length, and a graphics control block needs four bytes. A
            // later block replaces an earlier transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4 &&
                DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;

            // The rest of the extension's sub-blocks are read through, so the next record type is
            // read from the right place.
            while (extension != nullptr)
                if (DGifGetExtensionNext(gif.get(), &extension) != GIF_OK)
                    return {};

            continue;
        }

        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;

        if (DGifGetImageDesc(gif.get()) != GIF_OK)
            return {};

        // The size is checked before anything of that size is allocated.
        const auto width = gif->Image.Width;
        const auto height = gif->Image.Height;
        // A local colour map wins over the global one. With neither, indices have no colours and
        // the image is refused.
        const auto* colours = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;

        if (!isAcceptableSize(width, height) || colours == nullptr)
            return {};

        std::vector<GifByteType> indices;

        if (!readGifRows(gif.get(), indices))
            return {};

        const auto hasAlpha = transparent != NO_TRANSPARENT_COLOR;
        // The image starts cleared, so skipped transparent pixels are left fully clear.
        juce::Image image(hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true,
                          juce::SoftwareImageType());
        const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto index = indices[(size_t)y * (size_t)width + (size_t)x];
                auto* pixel = bitmap.getPixelPointer(x, y);

                // Transparent pixels stay clear; an index beyond the palette reads as black.
                if (hasAlpha && index == transparent)
                    continue;

                const auto colour =
                    index < colours->ColorCount ? colours->Colors[index] : GifColorType{0, 0, 0};

                if (hasAlpha)
                    reinterpret_cast<juce::PixelARGB*>(pixel)->setARGB(255, colour.Red, colour.Green,
                                                                       colour.Blue);
                else
                    reinterpret_cast<juce::PixelRGB*>(pixel)->setARGB(255, colour.Red, colour.Green,
                                                                      colour.Blue);
            }
        }

        return image;
    }
}

bool startsWith(const void* data, size_t size, const void* signature, size_t length)
{
    return size >= length && std::memcmp(data, signature, length) == 0;
}
} // namespace

juce::Image SafeImageDecoder::decode(const void* data, size_t size)
{
    static const unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const unsigned char jpegSignature[] = {0xff, 0xd8, 0xff};

    // A null pointer is refused before any signature is compared.
    if (data == nullptr)
        return {};

    if (startsWith(data, size, pngSignature, sizeof(pngSignature)))
        return decodePng(data, size);

    if (startsWith(data, size, jpegSignature, sizeof(jpegSignature)))
        return decodeJpeg(data, size);

    // Both GIF versions share one decoder.
    if (startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6))
        return decodeGif(data, size);

    return {};
}

juce::Image SafeImageDecoder::decodeFile(const juce::File& file)
{
    // The size is checked before anything is read, since the whole file is loaded into memory.
    if (!file.existsAsFile() || file.getSize() > maxFileBytes)
        return {};

    juce::MemoryBlock data;

    if (!file.loadFileAsData(data))
        return {};

    return decode(data.getData(), data.getSize());
}
