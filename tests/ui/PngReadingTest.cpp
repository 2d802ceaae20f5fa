// The module's own PNG reading: a sound picture comes out exactly as JUCE's
// loader gives it, in every PNG layout (bit depths, palettes, grey,
// transparency, interlacing) and for every picture the build draws; a picture
// is taken only within the sizes of its use and the file-size bound. (What
// damaged, cut-short or foreign files and things that are no files do to the
// editor is tested through the built module: tests/host/editor.)
#include "HostilePictures.h"
#include "HvPictureFile.h"
#include "PngLayouts.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <vector>

#include <unistd.h>

using namespace uitest;

namespace
{
bool WriteLayout(const juce::File& file, const pnglayouts::Layout& layout, int width, int height)
{
    std::vector<unsigned char> bytes;
    return pnglayouts::EncodeLayout(layout, width, height, bytes) && file.replaceWithData(bytes.data(), bytes.size());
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
    for (const pnglayouts::Layout& layout : pnglayouts::kLayouts)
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
