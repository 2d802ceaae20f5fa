// Bitmap fonts and static texts: measuring, drawing, justification and
// truncation.
#include "HvBitmapFont.h"
#include "HvPluginDesc.h"
#include "HvTextWidgets.h"
#include "LogCapture.h"
#include "ProbePictures.h"
#include "TestWindow.h"
#include "TextReading.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

using namespace uitest;

// Checks the bitmap font's measuring and drawing first, then the static text that lays out one
// string with such a font. Drawn text is read back from the pixels: ReadText turns a row of the
// image into characters, FirstGlyphColumn gives the x where the text starts, and GlyphOf names the
// glyph a pixel belongs to. The spacing used for drawing has to be passed to ReadText as well, or
// the glyphs would be looked for at the wrong advances.
TEST(BitmapFont, StringWidthCountsTheSpacingAfterEveryByte)
{
    std::string allPrintable;
    for (int c = 32; c <= 126; ++c)
        allPrintable += static_cast<char>(c);
    struct Case { juce::String text; int spacing; int width; };
    // Spacing is added after the last byte too: "12" at -1 is 6 - 1 + 6 - 1 = 10. The printable
    // range 32 to 126 holds 95 characters, hence 567 + 95 at spacing 1.
    const Case cases[] = {
        { "12", 0, 12 },
        { "12", -1, 10 },
        { "", 0, 0 },
        { juce::String(allPrintable), 0, 567 },
        { juce::String(allPrintable), 1, 567 + 95 },
        { " ~", 2, 6 + 2 + 9 + 2 },
        { "\x01", 0, 6 },                               // a control character measures as the space
        { juce::String::charToString(0x7f), 0, 9 },     // above 126: the tilde
        { juce::String::fromUTF8("\xc3\xa9"), 0, 12 },  // two UTF-8 bytes: two spaces
    };
    HvBitmapFont font(HvGetGuiImageFile(kBlueFont));
    for (const Case& c : cases)
    {
        font.setSpacing(c.spacing);
        EXPECT_EQ(font.stringWidth(c.text), c.width) << c.text << " spacing " << c.spacing;
    }
    EXPECT_EQ(font.getHeight(), FontHeight());
    font.setSpacing(2);
    EXPECT_EQ(font.charAdvance('@'), 10 + 2);
}

TEST(BitmapFont, DrawsEachGlyphAtItsAdvance)
{
    HvBitmapFont font(HvGetGuiImageFile(kBlueFont));
    for (const int spacing : { 0, -1, 2 })
    {
        SCOPED_TRACE(spacing);
        font.setSpacing(spacing);
        juce::Image image(juce::Image::ARGB, 100, 20, true);
        {
            juce::Graphics g(image);
            // The return value is the x after the text, trailing spacing included, so a further
            // string could be drawn from there.
            EXPECT_EQ(font.drawString(g, 5, 3, "A1~\x01x"), 5 + font.stringWidth("A1~\x01x"));
        }
        // Row 8 lies inside the glyph rows 3 to 14. The control character was drawn as a space and
        // reads back as one.
        EXPECT_EQ(ReadText(image, 8, { kBlueFont }, spacing), "A1~ x");
        EXPECT_EQ(FirstGlyphColumn(image, 8, { kBlueFont }), 5);
        EXPECT_EQ(image.getPixelAt(6, 2).getAlpha(), 0);  // natural size: 12 rows from y 3
        // Glyphs are numbered from the space, character 32, so 'A' is glyph 33.
        EXPECT_EQ(GlyphOf(kBlueFont, image.getPixelAt(6, 3)), 'A' - 32);
        EXPECT_EQ(GlyphOf(kBlueFont, image.getPixelAt(6, 14)), 'A' - 32);
        EXPECT_EQ(image.getPixelAt(6, 15).getAlpha(), 0);
    }
}

TEST(BitmapFont, WithoutAPictureMeasuresButDrawsNothing)
{
    LogCapture log(kHvLogDetailed);
    const juce::File missing = NewFolder("fonts-").getChildFile("missing.png");
    HvBitmapFont font(missing);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("image load failed: " + missing.getFullPathName().toStdString() + " (no such file)"),
              std::string::npos);
    EXPECT_EQ(font.getHeight(), 0);
    // The widths do not come from the picture: without it the height is 0, yet "12" still measures
    // 12.
    EXPECT_EQ(font.stringWidth("12"), 12);
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(image);
        font.drawString(g, 0, 0, "12");
    }
    EXPECT_EQ(FirstGlyphColumn(image, 5, { kBlueFont }), -1);
}

TEST(StaticText, JustificationPlacesTheText)
{
    HvBitmapFont font(HvGetGuiImageFile(kBlueFont));
    HvStaticText text(&font);
    text.setBounds(0, 0, 60, 20);
    text.setText("12");  // 12 x 12
    struct Case { int horizontal, vertical; int x, y; };
    // 0, 1 and 2 mean left, centre, right and top, middle, bottom. The 12 x 12 text leaves 48
    // columns and 8 rows free, so centring gives 24 and 4, and the far edge 48 and 8.
    const Case cases[] = { { 0, 0, 0, 0 },  { 1, 0, 24, 0 }, { 2, 0, 48, 0 }, { 0, 1, 0, 4 },
                           { 1, 1, 24, 4 }, { 2, 2, 48, 8 }, { 1, 2, 24, 8 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.horizontal << " " << c.vertical);
        text.setJustification(c.horizontal, c.vertical);
        const juce::Image image = Snapshot(text);
        EXPECT_EQ(FirstGlyphColumn(image, c.y, { kBlueFont }), c.x);
        // Reads the last of the text's 12 rows, which shows that the bottom is not cut off.
        EXPECT_EQ(ReadText(image, c.y + 11, { kBlueFont }), "12");
        if (c.y > 0)
        {
            EXPECT_EQ(image.getPixelAt(c.x, c.y - 1).getAlpha(), 0);
        }
    }
}

TEST(StaticText, StartsCentredBothWays)
{
    HvBitmapFont font(HvGetGuiImageFile(kBlueFont));
    font.setSpacing(-1);
    HvStaticText text(&font);
    text.setBounds(0, 0, 61, 21);
    text.setText("12");  // 10 wide
    const juce::Image image = Snapshot(text);
    // Odd remainders round down: (61 - 10) / 2 is 25, and (21 - 12) / 2 is 4, so row 3 is still
    // empty.
    EXPECT_EQ(FirstGlyphColumn(image, 4, { kBlueFont }), (61 - 10) / 2);
    EXPECT_EQ(image.getPixelAt(30, 3).getAlpha(), 0);
    EXPECT_EQ(ReadText(image, 4, { kBlueFont }, -1), "12");
}

TEST(StaticText, TruncationCutsTheTextAndEndsItInDots)
{
    HvBitmapFont font(HvGetGuiImageFile(kBlueFont));
    HvStaticText text(&font);
    text.setJustification(0, 0);
    text.setBounds(0, 0, 30, 12);
    text.setText("ABCDEFG");  // 42 wide; room 30 - 3 x 3 = 21 holds "ABC"
    EXPECT_EQ(ReadText(Snapshot(text), 5, { kBlueFont }), "ABCDE");  // cut by the edge only
    text.setTruncation(true);
    EXPECT_EQ(ReadText(Snapshot(text), 5, { kBlueFont }), "ABC...");
    // Room for the dots is set aside only when the whole text does not fit: "ABCD" is 24 wide,
    // more than the 21 left beside dots, but below it fits the 30 and stays whole.
    text.setText("ABCD");  // 24 fits
    EXPECT_EQ(ReadText(Snapshot(text), 5, { kBlueFont }), "ABCD");
}

TEST(StaticText, SameTextDoesNotRepaint)
{
    HvBitmapFont font(HvGetGuiImageFile(kBlueFont));
    HvStaticText text(&font);
    text.setBounds(0, 0, 60, 20);
    text.setVisible(true);
    text.setText("a");
    // Installed after the first setText, so that the repaint for "a" is not counted.
    RepaintCounter& repaints = RepaintCounter::InstallOn(text);
    text.setText("a");
    EXPECT_EQ(repaints.count, 0);
    text.setText("b");
    EXPECT_EQ(repaints.count, 1);
    EXPECT_EQ(text.getTextWidth(), 6);
}
