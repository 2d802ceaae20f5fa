// The module's own PNG reading: a sound picture comes out exactly as JUCE's
// loader gives it, in every PNG layout (bit depths, palettes, grey,
// transparency, interlacing) and for every picture the build draws; a picture
// is taken only within the sizes of its use and the file-size bound. (What
// damaged, cut-short or foreign files and things that are no files do to the
// editor is tested through the built module: tests/host/editor.)
#include "HostilePictures.h"
#include "HvPictureFile.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <vector>

#include <unistd.h>

using namespace uitest;

namespace
{
struct Layout
{
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    bool transparency;  // a tRNS chunk: palette alphas, or one transparent grey or colour
};

const Layout kLayouts[] = {
    { "RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false },
    { "RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false },
    { "RGB 8", PNG_COLOR_TYPE_RGB, 8, false, false },
    { "RGB 16", PNG_COLOR_TYPE_RGB, 16, false, false },
    { "RGB 8, transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true },
    { "grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false },
    { "grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false },
    { "grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false },
    { "grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false },
    { "grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false },
    { "grey 8, transparent grey", PNG_COLOR_TYPE_GRAY, 8, false, true },
    { "grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false },
    { "grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false },
    { "palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, false },
    { "palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false },
    { "palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, false },
    { "palette 8 with alphas", PNG_COLOR_TYPE_PALETTE, 8, false, true },
    { "RGBA 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false },
    { "palette 4 with alphas, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true },
};

void PNGCBAPI AppendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PNGCBAPI FlushNothing(png_structp) {}

// Pixels that vary in every channel: a fixed pseudo-random sequence.
void FillRows(std::vector<unsigned char>& pixels, const Layout& layout)
{
    unsigned int state = 12345u;
    for (unsigned char& byte : pixels)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 16);
    }
    // Indexes within the palette: with 8 bits, keep them below its 200 entries.
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE && layout.bitDepth == 8)
        for (unsigned char& byte : pixels)
            byte = static_cast<unsigned char>(byte % 200);
}

// libpng's errors jump back here; the buffers live in the caller.
bool EncodeRows(png_structp png, png_infop info, const Layout& layout, int width, int height, png_bytep* rows,
                std::vector<unsigned char>* out, const png_color* palette, int paletteSize, const png_byte* alphas)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), layout.bitDepth,
                 layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, paletteSize);
    if (layout.transparency)
    {
        // The colour or grey of the first pixel is the transparent one.
        png_color_16 colour {};
        const int maxValue = (1 << layout.bitDepth) - 1;
        colour.gray = static_cast<png_uint_16>(rows[0][0] & maxValue);
        colour.red = rows[0][0];
        colour.green = rows[0][1];
        colour.blue = rows[0][2];
        png_set_tRNS(png, info, alphas, layout.colourType == PNG_COLOR_TYPE_PALETTE ? paletteSize : 0, &colour);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

bool WriteLayout(const juce::File& file, const Layout& layout, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const int channels = layout.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : layout.colourType == PNG_COLOR_TYPE_RGB     ? 3
                         : layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                          : 1;
    const size_t rowBytes = (static_cast<size_t>(width) * channels * layout.bitDepth + 7) / 8;
    std::vector<unsigned char> pixels(rowBytes * static_cast<size_t>(height));
    FillRows(pixels, layout);
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(pixels.data() + rowBytes * static_cast<size_t>(y));
    const int paletteSize = layout.bitDepth == 8 ? 200 : 1 << layout.bitDepth;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    for (int i = 0; i < paletteSize; ++i)
    {
        palette.push_back(
            { static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11) });
        alphas.push_back(static_cast<png_byte>(i * 53));
    }
    std::vector<unsigned char> out;
    const bool ok = info != nullptr
                    && EncodeRows(png, info, layout, width, height, rows.data(), &out, palette.data(), paletteSize,
                                  alphas.data());
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return ok && file.replaceWithData(out.data(), out.size());
}

HvPictureFit AnySizeUpTo(int size)
{
    return HvPictureFit::within(1, size, 1, size);
}

// The same format, size, transparency and pixel bytes.
void ExpectSameImage(const juce::Image& ours, const juce::Image& juces)
{
    ASSERT_TRUE(juces.isValid());
    ASSERT_TRUE(ours.isValid());
    EXPECT_EQ(ours.getFormat(), juces.getFormat());
    ASSERT_EQ(ours.getBounds(), juces.getBounds());
    EXPECT_EQ(ours.getProperties()->getWithDefault("originalImageHadAlpha", -1),
              juces.getProperties()->getWithDefault("originalImageHadAlpha", -1));
    const juce::Image::BitmapData a(ours, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(juces, juce::Image::BitmapData::readOnly);
    ASSERT_EQ(a.pixelStride, b.pixelStride);
    for (int y = 0; y < a.height; ++y)
        ASSERT_EQ(std::memcmp(a.getLinePointer(y), b.getLinePointer(y), static_cast<size_t>(a.width * a.pixelStride)),
                  0)
            << "row " << y;
}
}

TEST(PngReading, EveryPngLayoutComesOutAsJucesLoaderGivesIt)
{
    const juce::File folder = NewFolder("layouts-");
    for (const Layout& layout : kLayouts)
    {
        SCOPED_TRACE(layout.name);
        const juce::File file = folder.getChildFile("picture.png");
        ASSERT_TRUE(WriteLayout(file, layout, 37, 23));
        juce::String reason;
        const juce::Image ours = HvReadPicture(file, AnySizeUpTo(64), reason);
        EXPECT_TRUE(reason.isEmpty()) << reason;
        ExpectSameImage(ours, juce::ImageFileFormat::loadFrom(file));
    }
}

TEST(PngReading, EveryPictureTheBuildDrawsComesOutAsJucesLoaderGivesIt)
{
    for (const juce::File& set : { juce::File(VLM_GUI_FOLDER), juce::File(VLM_GUI_PROBE_FOLDER) })
        for (const juce::File& file : set.findChildFiles(juce::File::findFiles, false, "*.png"))
        {
            SCOPED_TRACE(file.getFullPathName());
            juce::String reason;
            ExpectSameImage(HvReadPicture(file, AnySizeUpTo(10000), reason), juce::ImageFileFormat::loadFrom(file));
        }
}

TEST(PngReading, ASizeIsTakenFromHalfToFourTimesItsControlInWholeFrames)
{
    // A strip of 4 frames for a control of 40 x 30.
    const HvPictureFit fit = HvPictureFit::scaledInto(1, 4, 40, 30);
    struct Case { int width, height; bool fits; };
    const Case cases[] = {
        { 40, 120, true },  { 20, 60, true },    { 160, 480, true }, { 19, 120, false }, { 161, 120, false },
        { 40, 56, false },  { 40, 484, false },  { 40, 121, false }, { 1, 1, false },    { 4000, 3, false },
    };
    const juce::File folder = NewFolder("sizes-");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        const juce::File file = folder.getChildFile("strip.png");
        ASSERT_TRUE(hostilepictures::WritePicture(file, c.width, c.height));
        juce::String reason;
        EXPECT_EQ(HvReadPicture(file, fit, reason).isValid(), c.fits);
        if (!c.fits)
        {
            EXPECT_EQ(reason, "its size, " + juce::String(c.width) + " x " + juce::String(c.height)
                                  + ", does not fit: 4 frames in one column, each 20 to 160 wide and 15 to 120 high");
        }
    }
}

TEST(PngReading, ADeclaredSizeBeyondTheUseIsRefusedFromTheHeader)
{
    const juce::File file = NewFolder("declared-").getChildFile("panel.png");
    ASSERT_TRUE(hostilepictures::WriteDeclaredSize(file, 20000, 20000));
    juce::String reason;
    EXPECT_FALSE(HvReadPicture(file, HvPictureFit::scaledInto(1, 1, 768, 268), reason).isValid());
    EXPECT_TRUE(reason.startsWith("its size, 20000 x 20000, does not fit")) << reason;
    // Within the use, the same few bytes of pixels are damage.
    ASSERT_TRUE(hostilepictures::WriteDeclaredSize(file, 768, 268));
    EXPECT_FALSE(HvReadPicture(file, HvPictureFit::scaledInto(1, 1, 768, 268), reason).isValid());
    EXPECT_TRUE(reason.startsWith("damaged: ")) << reason;
}

TEST(PngReading, PixelDataThatInflatesBeyondThePicturesSizeIsRefusedBeforeDecoding)
{
    const juce::File file = NewFolder("inflating-").getChildFile("grid.png");
    // About 128 kB of file for 128 MB of pixels, where 786 x 354 holds 1.1 MB.
    ASSERT_TRUE(hostilepictures::WriteInflatingTo(file, 786, 354, 128u << 20));
    juce::String reason;
    EXPECT_FALSE(HvReadPicture(file, HvPictureFit::scaledInto(1, 1, 393, 177), reason).isValid());
    EXPECT_EQ(reason, "damaged: more pixel data than its size holds");
}

TEST(PngReading, AFileLargerThanAnyPictureIsNotRead)
{
    const juce::File file = NewFolder("large-").getChildFile("panel.png");
    ASSERT_TRUE(hostilepictures::WritePicture(file, 768, 268));
    // Sparse: the size is what counts, and no disk is spent on it.
    ASSERT_EQ(truncate(file.getFullPathName().toRawUTF8(), static_cast<off_t>(kHvPictureFileMaxBytes) + 1), 0);
    juce::String reason;
    EXPECT_FALSE(HvReadPicture(file, HvPictureFit::scaledInto(1, 1, 768, 268), reason).isValid());
    EXPECT_EQ(reason, "larger than 33554432 bytes");
}
