#include "HvPictureFile.h"

#include "HvLog.h"
#include "HvPlatform.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace
{
const char kTag[] = "HvComponents";
const size_t kPngErrorSize = 160;
const size_t kPngSignatureSize = 8;

// ---------------------------------------------------------------------------
// Decoding with libpng. libpng reports an error by long-jumping back to the
// setjmp of the function that called it, so the functions that hold a setjmp
// are plain C in all but name: between their setjmp and the libpng calls
// nothing is constructed that has a destructor to skip, and every buffer
// libpng writes into was allocated by their caller before.

// The file's bytes as libpng reads them, and libpng's message when it gives up.
struct PngSource
{
    const unsigned char* data;
    size_t size;
    size_t position;
    char error[kPngErrorSize];
};

void PNGCBAPI OnPngError(png_structp png, png_const_charp message)
{
    PngSource* source = static_cast<PngSource*>(png_get_error_ptr(png));
    size_t n = 0;
    for (; message != nullptr && message[n] != '\0' && n + 1 < kPngErrorSize; ++n)
        source->error[n] = message[n];
    source->error[n] = '\0';
    png_longjmp(png, 1);
}

// Warnings (an ancillary chunk with a bad checksum is dropped, for instance)
// leave the picture usable; JUCE's own loader ignores them too.
void PNGCBAPI OnPngWarning(png_structp, png_const_charp) {}

void PNGCBAPI ReadPngBytes(png_structp png, png_bytep out, size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

struct PngHeader
{
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    int interlace;
    int channels;      // in the file
    bool transparent;  // an alpha channel or a transparent colour
};

// Reads everything up to the pixels. False when libpng gave up.
bool ReadPngHeader(png_structp png, png_infop info, PngSource* source, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, source, ReadPngBytes);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colourType,
                 &header->interlace, nullptr, nullptr);
    header->channels = png_get_channels(png, info);
    png_bytep transparentIndexes = nullptr;
    int transparentCount = 0;
    png_color_16p transparentColour = nullptr;
    png_get_tRNS(png, info, &transparentIndexes, &transparentCount, &transparentColour);
    header->transparent = (header->colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentCount != 0;
    return true;
}

// Decodes the pixels into rows of 8-bit RGBA, rowBytes each, with the
// transformations of JUCE's own PNG loader, so that a picture comes out as
// JUCE would have given it: 16 bits cut to 8, palette and fewer bits expanded,
// grey made RGB, a transparent colour made alpha, opaque alpha added.
bool ReadPngRows(png_structp png, png_infop info, const PngHeader* header, png_bytep* rows, size_t rowBytes)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    if (header->bitDepth == 16)
        png_set_strip_16(png);
    if (header->colourType == PNG_COLOR_TYPE_PALETTE || header->bitDepth < 8)
        png_set_expand(png);
    if (header->colourType == PNG_COLOR_TYPE_GRAY || header->colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_expand(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Never more than the rows hold, whatever the file says.
    if (png_get_rowbytes(png, info) != rowBytes)
        png_error(png, "unexpected pixel layout");
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// ---------------------------------------------------------------------------
// The pixel data's size. libpng stops filling rows when the picture is full,
// but inflates whatever compressed data follows to its end: a few megabytes
// of it can stand for many gigabytes of pixels, which would hold the message
// thread for minutes. Where the compressed data could stand for that much
// (deflate packs at most 1032 bytes into one), it is inflated once here,
// without keeping anything, and a picture whose data holds more than its size
// is refused before libpng decodes it. Smaller data is left to libpng alone:
// the most it can add costs a few tens of milliseconds.
const uint64_t kDeflateMaxRatio = 1032;
const uint64_t kExtraInflateBound = 64u << 20;

// The bytes of filtered rows a picture of this header holds (each row starts
// with its filter byte), over the seven passes when it is interlaced.
uint64_t PixelDataBytes(const PngHeader& header)
{
    const uint64_t bitsPerPixel = uint64_t(header.bitDepth) * uint64_t(header.channels);
    auto passBytes = [bitsPerPixel](uint64_t width, uint64_t height) {
        return width == 0 || height == 0 ? 0 : height * (1 + (width * bitsPerPixel + 7) / 8);
    };
    if (header.interlace == PNG_INTERLACE_NONE)
        return passBytes(header.width, header.height);
    static const int kAdam7[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                      { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    uint64_t total = 0;
    for (const auto& pass : kAdam7)
    {
        const uint64_t w = header.width > uint32_t(pass[0]) ? (header.width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint64_t h = header.height > uint32_t(pass[1]) ? (header.height - pass[1] + pass[3] - 1) / pass[3] : 0;
        total += passBytes(w, h);
    }
    return total;
}

// Calls use(bytes, count) for the data of each IDAT chunk in file order, as
// far as the file holds them, while it returns true.
template <typename Use>
void ForEachPixelDataChunk(const unsigned char* data, size_t size, Use use)
{
    // A chunk is its length, its type, its data and a checksum (4 bytes each
    // but the data); the last one may be cut short.
    for (size_t at = kPngSignatureSize; at + 12 <= size;)
    {
        const uint32_t length = juce::ByteOrder::bigEndianInt(data + at);
        const unsigned char* type = data + at + 4;
        const size_t available = std::min<size_t>(length, size - at - 8);
        if (std::memcmp(type, "IEND", 4) == 0
            || (std::memcmp(type, "IDAT", 4) == 0 && !use(data + at + 8, available)) || available < length)
            return;
        at += 12 + size_t(length);
    }
}

// True unless the compressed pixel data inflates to more than `limit` bytes.
// Damage of any other kind is left for libpng to find.
bool PixelDataWithin(const unsigned char* data, size_t size, uint64_t limit)
{
    uint64_t compressed = 0;
    ForEachPixelDataChunk(data, size, [&compressed](const unsigned char*, size_t n) {
        compressed += n;
        return true;
    });
    if (compressed * kDeflateMaxRatio <= limit + kExtraInflateBound)
        return true;
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    unsigned char scratch[16384];
    uint64_t inflated = 0;
    bool ended = false;
    ForEachPixelDataChunk(data, size, [&](const unsigned char* bytes, size_t n) {
        stream.next_in = const_cast<unsigned char*>(bytes);
        stream.avail_in = static_cast<uInt>(n);
        while (stream.avail_in > 0 && inflated <= limit && !ended)
        {
            stream.next_out = scratch;
            stream.avail_out = sizeof scratch;
            ended = inflate(&stream, Z_NO_FLUSH) != Z_OK;  // its end, or damage
            inflated += sizeof scratch - stream.avail_out;
        }
        return inflated <= limit && !ended;
    });
    inflateEnd(&stream);
    return inflated <= limit;
}

// ---------------------------------------------------------------------------

// JUCE's own conversion of decoded rows: premultiplied ARGB when the file has
// transparency, RGB otherwise.
juce::Image MakeImage(bool transparent, int width, int height, const png_byte* pixels, size_t rowBytes)
{
    juce::Image image(transparent ? juce::Image::ARGB : juce::Image::RGB, width, height, transparent);
    image.getProperties()->set("originalImageHadAlpha", image.hasAlphaChannel());
    const bool withAlpha = image.hasAlphaChannel();
    const juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const png_byte* src = pixels + rowBytes * static_cast<size_t>(y);
        juce::uint8* dest = out.getLinePointer(y);
        for (int x = 0; x < width; ++x, src += 4, dest += out.pixelStride)
        {
            if (withAlpha)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*>(dest);
                pixel->setARGB(src[3], src[0], src[1], src[2]);
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*>(dest)->setARGB(0, src[0], src[1], src[2]);
            }
        }
    }
    return image;
}

juce::String Damaged(const PngSource& source)
{
    return "damaged: " + juce::String::fromUTF8(source.error);
}

juce::String SizeText(png_uint_32 width, png_uint_32 height)
{
    return juce::String(static_cast<juce::uint64>(width)) + " x " + juce::String(static_cast<juce::uint64>(height));
}

juce::Image DecodeFitting(png_structp png, png_infop info, PngSource& source, const HvPictureFit& fit,
                          juce::String& reason)
{
    PngHeader header {};
    if (!ReadPngHeader(png, info, &source, &header))
    {
        reason = Damaged(source);
        return {};
    }
    if (header.width > INT_MAX || header.height > INT_MAX
        || !fit.fits(static_cast<int>(header.width), static_cast<int>(header.height)))
    {
        reason = "its size, " + SizeText(header.width, header.height) + ", does not fit: " + fit.describe();
        return {};
    }
    if (!PixelDataWithin(source.data, source.size, PixelDataBytes(header)))
    {
        reason = "damaged: more pixel data than its size holds";
        return {};
    }
    const size_t rowBytes = static_cast<size_t>(header.width) * 4;
    std::unique_ptr<png_byte[]> pixels(new (std::nothrow) png_byte[rowBytes * header.height]);
    std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[header.height]);
    if (pixels == nullptr || rows == nullptr)
    {
        reason = "not enough memory";
        return {};
    }
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = pixels.get() + rowBytes * y;
    if (!ReadPngRows(png, info, &header, rows.get(), rowBytes))
    {
        reason = Damaged(source);
        return {};
    }
    return MakeImage(header.transparent, static_cast<int>(header.width), static_cast<int>(header.height),
                     pixels.get(), rowBytes);
}

struct FreeWithFree
{
    void operator()(char* p) const { std::free(p); }
};

juce::String RangeText(int low, int high)
{
    return low == high ? juce::String(low) : juce::String(low) + " to " + juce::String(high);
}
}

// ---------------------------------------------------------------------------
// HvPictureFit

HvPictureFit HvPictureFit::scaledInto(int columns, int rows, int width, int height)
{
    HvPictureFit fit;
    fit.columns = juce::jmax(1, columns);
    fit.rows = juce::jmax(1, rows);
    fit.minFrameWidth = juce::jmax(1, width / 2);
    fit.maxFrameWidth = juce::jmax(1, width * 4);
    fit.minFrameHeight = juce::jmax(1, height / 2);
    fit.maxFrameHeight = juce::jmax(1, height * 4);
    return fit;
}

HvPictureFit HvPictureFit::within(int minWidth, int maxWidth, int minHeight, int maxHeight)
{
    HvPictureFit fit;
    fit.minFrameWidth = minWidth;
    fit.maxFrameWidth = maxWidth;
    fit.minFrameHeight = minHeight;
    fit.maxFrameHeight = maxHeight;
    return fit;
}

bool HvPictureFit::fits(int imageWidth, int imageHeight) const
{
    if (imageWidth <= 0 || imageHeight <= 0 || imageWidth % columns != 0 || imageHeight % rows != 0)
        return false;
    const int frameWidth = imageWidth / columns;
    const int frameHeight = imageHeight / rows;
    return frameWidth >= minFrameWidth && frameWidth <= maxFrameWidth && frameHeight >= minFrameHeight
           && frameHeight <= maxFrameHeight;
}

juce::String HvPictureFit::describe() const
{
    juce::String text;
    if (columns == 1 && rows > 1)
        text << rows << " frames in one column, each ";
    else if (columns * rows > 1)
        text << columns << " x " << rows << " frames, each ";
    text << RangeText(minFrameWidth, maxFrameWidth) << " wide and " << RangeText(minFrameHeight, maxFrameHeight)
         << " high";
    return text;
}

// ---------------------------------------------------------------------------

juce::Image HvReadPicture(const juce::File& file, const HvPictureFit& fit, juce::String& reason)
{
    char* bytes = nullptr;
    size_t size = 0;
    switch (HvPlatformReadWholeRegularFile(file.getFullPathName().toRawUTF8(), kHvPictureFileMaxBytes, &bytes, &size))
    {
    case kHvFileReadMissing:
        reason = "no such file";
        return {};
    case kHvFileReadNotRegular:
        reason = "not a regular file";
        return {};
    case kHvFileReadTooLarge:
        reason = "larger than " + juce::String(static_cast<juce::uint64>(kHvPictureFileMaxBytes)) + " bytes";
        return {};
    case kHvFileReadFailed:
        reason = "cannot be read";
        return {};
    case kHvFileReadOk:
        break;
    }
    const std::unique_ptr<char, FreeWithFree> owned(bytes);
    return HvDecodePicture(bytes, size, fit, reason);
}

juce::Image HvDecodePicture(const void* data, size_t size, const HvPictureFit& fit, juce::String& reason)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (size < kPngSignatureSize || png_sig_cmp(bytes, 0, kPngSignatureSize) != 0)
    {
        reason = "not a PNG file";
        return {};
    }
    PngSource source { bytes, size, 0, {} };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        reason = "not enough memory";
        return {};
    }
    juce::Image image = DecodeFitting(png, info, source, fit, reason);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

juce::Image HvLoadPicture(const juce::File& file, const HvPictureFit& fit)
{
    juce::String reason;
    juce::Image image = HvReadPicture(file, fit, reason);
    if (!image.isValid())
        HV_LOG(kHvLogCritical, kTag, "image load failed: %s (%s)", file.getFullPathName().toRawUTF8(),
               reason.toRawUTF8());
    return image;
}
