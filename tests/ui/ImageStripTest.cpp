// Film strips: loading, frame grids, frame rectangles, the failure log line,
// and the frame a strip component shows.
#include "HvImageWidgets.h"
#include "HvPluginDesc.h"
#include "LogCapture.h"
#include "ProbePictures.h"
#include "TestWindow.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
juce::Colour CentreOf(juce::Component& c)
{
    return Snapshot(c).getPixelAt(c.getWidth() / 2, c.getHeight() / 2);
}

// Blank means fully transparent: one pixel with any alpha at all makes it false. An image without
// pixels counts as blank too, so the snapshot needs a size for the answer to mean something.
bool IsBlank(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}
}

TEST(ImageStrip, LoadsEveryStripAsOneColumnOfItsFrames)
{
    struct Case { const char* name; int frames; };
    const Case cases[] = { { kDial, 131 }, { kSelectButton, 2 }, { kMonitorButton, 4 }, { kVerticalLabels, 14 },
                           { kMarker, 1 }, { kBypassButton, 4 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HvImageStrip strip(HvGetGuiImageFile(c.name), ProbeFit(c.name, c.frames));
        EXPECT_TRUE(strip.hasImage());
        EXPECT_EQ(strip.getColumns(), 1);
        EXPECT_EQ(strip.getRows(), c.frames);
        EXPECT_EQ(strip.getFrameCount(), c.frames);
        EXPECT_EQ(strip.getFrameWidth(), ProbeImage(c.name).getWidth());
        // With a single column a frame is as wide as the picture, and its height is the picture's
        // divided by the frames: 9432 / 131 = 72 for the dial.
        EXPECT_EQ(strip.getFrameHeight(), ProbeImage(c.name).getHeight() / c.frames);
    }
}

TEST(ImageStrip, MissingOrUnreadableFileIsLoggedAndGivesOneEmptyFrame)
{
    const juce::File folder = NewFolder("strips-");
    const juce::File unreadable = folder.getChildFile("broken.png");
    // If the file could not be written, the second case would only test a missing file again.
    ASSERT_TRUE(unreadable.replaceWithText("not a picture"));
    const juce::File files[] = { folder.getChildFile("missing.png"), unreadable };
    for (const juce::File& file : files)
    {
        SCOPED_TRACE(file.getFileName());
        LogCapture log(kHvLogCritical);
        const HvImageStrip strip(file, HvPictureFit::scaledInto(1, 131, 44, 36));
        EXPECT_FALSE(strip.hasImage());
        // One frame, although the fit above was given 131: after a failed load the count falls
        // back to 1 and the frame size to 0 x 0.
        EXPECT_EQ(strip.getFrameCount(), 1);
        EXPECT_EQ(strip.getFrameWidth(), 0);
        EXPECT_EQ(strip.getFrameHeight(), 0);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("HvComponents"), std::string::npos);
        EXPECT_NE(log.lines[0].find("image load failed: " + file.getFullPathName().toStdString()), std::string::npos);

        // It draws nothing, and a control showing it still works.
        HvImageStripComponent shown;
        shown.setImageStrip(&strip);
        shown.setBounds(0, 0, 20, 20);
        EXPECT_TRUE(IsBlank(Snapshot(shown)));
    }
}

TEST(ImageStrip, NoLogLineBelowCriticalLevel)
{
    // The file is missing just as in the test above, so the log level alone accounts for the
    // absent line.
    LogCapture log(kHvLogNone);
    const HvImageStrip strip(NewFolder("strips-").getChildFile("missing.png"), HvPictureFit::scaledInto(1, 2, 40, 20));
    EXPECT_TRUE(log.lines.empty());
}

TEST(ImageStrip, GridDerivesSquareFramesFromAZeroCount)
{
    // The dial picture is 88 wide and 131 x 72 = 9432 high.
    struct Case { int columns, rows; int expectColumns, expectRows, expectWidth, expectHeight; };
    // A count of 0 is derived from the picture with whole-number division. One column gives frames
    // 88 wide, so 9432 / 88 = 107 rows, each 9432 / 107 = 88 high. The order of the cases matters,
    // as they share one strip: 0 x 0 keeps the 44 x 2358 that the 2 x 4 case has set.
    const Case cases[] = {
        { 1, 131, 1, 131, 88, 72 },
        { 1, 0, 1, 9432 / 88, 88, 9432 / (9432 / 88) },
        { 0, 1, 1, 1, 88, 9432 },         // 1 x 88 / 9432 rounds down to 0, and at least 1
        { 2, 4, 2, 4, 44, 9432 / 4 },
        { 0, 0, 1, 1, 44, 9432 / 4 },     // one frame, the frame size of before
    };
    HvImageStrip strip(HvGetGuiImageFile(kDial), ProbeFit(kDial, 131));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        strip.setGrid(c.columns, c.rows);
        EXPECT_EQ(strip.getColumns(), c.expectColumns);
        EXPECT_EQ(strip.getRows(), c.expectRows);
        EXPECT_EQ(strip.getFrameCount(), c.expectColumns * c.expectRows);
        EXPECT_EQ(strip.getFrameWidth(), c.expectWidth);
        EXPECT_EQ(strip.getFrameHeight(), c.expectHeight);
    }
}

TEST(ImageStrip, DerivedGridWithoutAPictureIsOneFrame)
{
    HvImageStrip strip;
    strip.setGrid(1, 0);
    EXPECT_EQ(strip.getFrameCount(), 1);
    // There is no picture size to derive the columns from, so they become 1, and the 3 given rows
    // make 3 frames.
    strip.setGrid(0, 3);
    EXPECT_EQ(strip.getFrameCount(), 3);
    EXPECT_EQ(strip.getFrameWidth(), 0);
}

TEST(ImageStrip, FramesRunDownAColumnThenTheNext)
{
    HvImageStrip strip(HvGetGuiImageFile(kDial), ProbeFit(kDial, 131));
    strip.setGrid(2, 4);  // frames of 44 x 2358
    struct Case { int frame; int x, y; };
    // With 4 rows, frame f is in column f / 4 and row f % 4: frame 7 is in column 1 and row 3, at
    // (44, 7074). Numbers outside 0 to 7 are limited, so -5 gives the first frame, and 8 and 1000
    // give the last.
    const Case cases[] = { { 0, 0, 0 }, { 3, 0, 3 * 2358 }, { 4, 44, 0 }, { 7, 44, 3 * 2358 },
                           { -5, 0, 0 }, { 8, 44, 3 * 2358 }, { 1000, 44, 3 * 2358 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(strip.getFrameBounds(c.frame), juce::Rectangle<int>(c.x, c.y, 44, 2358));
    }
}

TEST(ImageStripComponent, ShowsItsFrameScaledIntoItself)
{
    const HvImageStrip strip(HvGetGuiImageFile(kVerticalLabels), ProbeFit(kVerticalLabels, 14));
    HvImageStripComponent shown;
    shown.setImageStrip(&strip);
    shown.setBounds(0, 0, 11, 92);  // half the frame size
    for (const int frame : { 0, 3, 5, 13 })
    {
        shown.setFrame(frame);
        const juce::Image image = Snapshot(shown);
        // The centre and two points near opposite corners must all show the same frame, so a frame
        // that fills only part of the component or lets a neighbour in would fail.
        EXPECT_EQ(FrameOf(kVerticalLabels, image.getPixelAt(5, 46)), frame);
        EXPECT_EQ(FrameOf(kVerticalLabels, image.getPixelAt(1, 1)), frame);
        EXPECT_EQ(FrameOf(kVerticalLabels, image.getPixelAt(9, 90)), frame);
    }
    HvImageStripComponent empty;
    empty.setBounds(0, 0, 11, 92);
    EXPECT_TRUE(IsBlank(Snapshot(empty)));
}

TEST(ImageStripComponent, RepaintsOnlyWhenTheFrameChanges)
{
    const HvImageStrip strip(HvGetGuiImageFile(kVerticalLabels), ProbeFit(kVerticalLabels, 14));
    HvImageStripComponent shown;
    shown.setImageStrip(&strip);
    shown.setBounds(0, 0, 22, 184);
    shown.setVisible(true);
    // Installed after the strip, the bounds and the visibility are set, so that repaints caused by
    // those are not counted.
    RepaintCounter& repaints = RepaintCounter::InstallOn(shown);

    // Frame 0 is the one shown from the start, so setting it is no change.
    shown.setFrame(0);
    EXPECT_EQ(repaints.count, 0);
    shown.setFrame(3);
    EXPECT_EQ(repaints.count, 1);
    shown.setFrame(3);
    EXPECT_EQ(repaints.count, 1);
    EXPECT_EQ(FrameOf(kVerticalLabels, CentreOf(shown)), 3);
}
