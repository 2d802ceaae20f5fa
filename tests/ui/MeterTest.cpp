// Meters: the scale maps, the value ballistics on the driven clock (validity,
// hold and fall), how much of a bar is lit, the peak readouts and the reset
// area.
#include "HvBitmapFont.h"
#include "HvMeters.h"
#include "HvPluginDesc.h"
#include "LogCapture.h"
#include "ProbePictures.h"
#include "RecordingHooks.h"
#include "TestWindow.h"
#include "TextReading.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace uitest;

namespace
{
// The result points into the spec's own table instead of copying it, so the spec must outlive the
// scale.
HvMeterScale ScaleOf(const HvMeterBarSpec& spec)
{
    return { spec.points, spec.numPoints };
}

// Sets the driven clock to 1000 s before a test runs, so time moves only when the test calls
// SetNow or Advance. From this start an offset of 0.5 s is exact in a double, which lets a test
// stand right on a limit.
struct ClockFixture : public ::testing::Test
{
    ClockFixture() { SetNow(1000.0); }
};
}

TEST(MeterScale, OutputScaleMapsLevelsToPositions)
{
    struct Case { float dB; float position; };
    // The dB points lie unevenly while their positions are a sixth apart, and levels in between
    // are interpolated: -30 dB is 18 dB above the -48 dB point and lands at 1.75 / 6 = 0.2916667.
    // Levels beyond either end are clamped to 0 or 1, and a NaN goes to the bottom.
    const Case cases[] = { { -96.0f, 0.0f },        { -48.0f, 1.0f / 6 }, { -30.0f, 0.2916667f }, { -3.0f, 5.0f / 6 },
                           { 5.0f, 1.0f },          { -120.0f, 0.0f },    { 0.0f, 1.0f },         { -12.0f, 0.5f },
                           { std::nanf(""), 0.0f } };
    for (const Case& c : cases)
        EXPECT_NEAR(HvMeterScaleMap(ScaleOf(outputMeterSpec), c.dB), c.position, 1e-6) << c.dB;
}

TEST(MeterScale, EveryScalePointMapsToItsPosition)
{
    for (const HvMeterBarSpec* spec : { &outputMeterSpec, &gateLevelMeterSpec, &gateGainMeterSpec })
    {
        // Asserted, not just expected, because the loop below indexes seven points.
        ASSERT_EQ(spec->numPoints, 7);
        for (int k = 0; k < 7; ++k)
        {
            EXPECT_FLOAT_EQ(spec->points[k].position, static_cast<float>(k) / 6.0f);
            EXPECT_FLOAT_EQ(HvMeterScaleMap(ScaleOf(*spec), spec->points[k].dB), spec->points[k].position);
        }
    }
    // A scale without points hands the level back unchanged, so the result is then still in dB and
    // not a position from 0 to 1.
    const HvMeterScale none { nullptr, 0 };
    EXPECT_FLOAT_EQ(HvMeterScaleMap(none, -7.5f), -7.5f);
}

TEST(MeterScale, TheThreeBarsAsTheEditorUsesThem)
{
    // The columns tie a picture to the direction its bar fills, whether it carries a peak line,
    // and the dB values at the two ends of its scale.
    struct Case { const HvMeterBarSpec* spec; const char* image; bool fromTop; bool peakLine; float first, last; };
    const Case cases[] = { { &outputMeterSpec, kOutputMeter, false, true, -96, 0 },
                           { &gateLevelMeterSpec, kGateLevelMeter, false, false, -72, 0 },
                           { &gateGainMeterSpec, kGateGainMeter, true, false, -36, 0 } };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.spec->imageName, c.image);
        EXPECT_FALSE(c.spec->horizontal);
        EXPECT_EQ(c.spec->fillFromTop, c.fromTop);
        EXPECT_EQ(c.spec->peakLine, c.peakLine);
        EXPECT_FLOAT_EQ(c.spec->points[0].dB, c.first);
        EXPECT_FLOAT_EQ(c.spec->points[6].dB, c.last);
    }
}

TEST(RangeMap, LinearLogarithmicAndInverted)
{
    HvRange range;
    HvRangeInit(range, 0.0f, 1.0f, 200);
    EXPECT_FALSE(range.logarithmic);
    EXPECT_FALSE(range.inverted);
    EXPECT_EQ(range.size, 200);
    // Inversion mirrors the mapped position, not the input value: 0.25 becomes 1 - 0.25 = 0.75.
    range.inverted = true;
    EXPECT_FLOAT_EQ(HvRangeMap(range, 0.25f), 0.75f);

    // Initialising again has to clear the inverted flag set above. Were it left on, 2000 would map
    // to 1/3 and not to the 2/3 expected below.
    HvRangeInit(range, 20.0f, 20000.0f, 100);
    range.logarithmic = true;
    // 2000 is two of the three decades from 20 to 20000, hence 2/3. A linear map would give about
    // 0.1.
    EXPECT_NEAR(HvRangeMap(range, 2000.0f), 2.0f / 3.0f, 1e-6);
    EXPECT_NEAR(HvRangeMap(range, 20.0f), 0.0f, 1e-6);

    HvRangeDefault(range);
    EXPECT_FLOAT_EQ(range.min, 0.0f);
    EXPECT_FLOAT_EQ(range.max, 1.0f);
    EXPECT_EQ(range.size, 100);
    EXPECT_FALSE(range.logarithmic);
    EXPECT_FALSE(range.inverted);
    EXPECT_FLOAT_EQ(HvRangeMap(range, 0.3f), 0.3f);
}

TEST(MeterValue, PlainValueTakesValidReadingsOnly)
{
    HvMeterVal value(-96.0f);
    EXPECT_FLOAT_EQ(value.getValue(), -96.0f);
    // The starting value is no change; a caller that repaints on changes has nothing to do yet.
    EXPECT_FALSE(value.takeChanged());
    // A reading marked not valid is dropped altogether: it neither replaces the value nor raises
    // the change flag.
    value.setValue(-10.0f, false);
    EXPECT_FLOAT_EQ(value.getValue(), -96.0f);
    EXPECT_FALSE(value.takeChanged());
    value.setValue(-10.0f, true);
    EXPECT_TRUE(value.takeChanged());
    EXPECT_FALSE(value.takeChanged());  // taking clears it
    value.setValue(-10.0f, true);
    EXPECT_FALSE(value.takeChanged());  // the same value is no change
    // Going back to the floor counts as a change, since the value shown was -10.
    value.reset();
    EXPECT_FLOAT_EQ(value.getValue(), -96.0f);
    EXPECT_TRUE(value.takeChanged());
}

TEST_F(ClockFixture, ValidValueDropsToTheFloor200msAfterTheLastValidReading)
{
    HvValidMeterVal level(-96.0f);
    level.setValue(-20.0f, true);
    EXPECT_TRUE(level.takeChanged());
    struct Step { double at; float shown; bool changed; };
    // readings marked not valid every 50 ms from the valid one
    const Step steps[] = { { 0.05, -20.0f, false }, { 0.10, -20.0f, false }, { 0.15, -20.0f, false },
                           { 0.199, -20.0f, false }, { 0.25, -96.0f, true }, { 0.30, -96.0f, false } };
    // Offsets in the table count from the one valid reading above, not from the step before.
    const double start = Now();
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.at);
        SetNow(start + s.at);
        // The -3 must never show, and the call must not extend the validity either. If it did,
        // readings 50 ms apart would keep -20 alive for ever.
        level.setValue(-3.0f, false);
        // The change is asked for before the value is read, so the drop has to be noticed without
        // the help of getValue. It is reported once, at 0.25, and not again at 0.30.
        EXPECT_EQ(level.takeChanged(), s.changed);
        EXPECT_FLOAT_EQ(level.getValue(), s.shown);
    }
    EXPECT_FALSE(level.isValid());
}

TEST_F(ClockFixture, ValidValueExpiresOnReadingToo)
{
    HvValidMeterVal level(-96.0f);
    level.setValue(-20.0f, true);
    // No further setValue call is made here, so the expiry must come from reading alone: 0.199 s
    // is still within the 200 ms, and 0.201 s is past them.
    Advance(0.199);
    EXPECT_FLOAT_EQ(level.getValue(), -20.0f);
    Advance(0.002);
    EXPECT_FLOAT_EQ(level.getValue(), -96.0f);
    // A fresh valid reading restarts the validity.
    level.setValue(-30.0f, true);
    Advance(0.15);
    level.setValue(-31.0f, true);
    // Now 0.30 s after the -30 reading but only 0.15 s after the -31 one, so the value holds only
    // if the second reading restarted the time.
    Advance(0.15);
    EXPECT_FLOAT_EQ(level.getValue(), -31.0f);
    level.reset();
    EXPECT_FLOAT_EQ(level.getValue(), -96.0f);
    EXPECT_FALSE(level.isValid());
}

TEST_F(ClockFixture, PeakHoldsHalfASecondThenFalls24dBPerSecond)
{
    HvPeakIndMeterVal peak(-96.0f, 24.0f);
    const double t0 = Now();
    peak.setValue(-6.0f, true);
    EXPECT_EQ(peak.getState(), HvPeakIndMeterVal::kHolding);

    struct Step { double at; float shown; int state; };
    const double fall = 0.55;  // the first step more than 0.5 s after the peak
    // At 24 dB per second the fall is 6 dB in 0.25 s, 12 dB in 0.5 s and 72 dB in 3 s, which gives
    // -12, -18 and -78 from a peak of -6. After 3.75 s it has covered 90 dB and meets the floor,
    // where the state turns idle. The fall is timed from the read that first finds the hold over,
    // so at 0.55 the value is still -6 and not 1.2 dB lower.
    const Step steps[] = {
        { 0.4, -6.0f, HvPeakIndMeterVal::kHolding },
        { 0.5, -6.0f, HvPeakIndMeterVal::kHolding },  // not yet: strictly more than the hold
        { fall, -6.0f, HvPeakIndMeterVal::kFalling },  // the fall begins here, from -6
        { fall + 0.25, -12.0f, HvPeakIndMeterVal::kFalling },
        { fall + 0.5, -18.0f, HvPeakIndMeterVal::kFalling },
        { fall + 3.0, -78.0f, HvPeakIndMeterVal::kFalling },
        { fall + 3.75, -96.0f, HvPeakIndMeterVal::kIdle },
        { fall + 5.0, -96.0f, HvPeakIndMeterVal::kIdle },
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.at);
        SetNow(t0 + s.at);
        // The value is read before the state, so the state checked is the one left after that read
        // has moved the hold or the fall on.
        EXPECT_NEAR(peak.getValue(), s.shown, 1e-3);
        EXPECT_EQ(peak.getState(), s.state);
    }
}

TEST_F(ClockFixture, PeakAtOrAboveTheValueRestartsTheHold)
{
    HvPeakIndMeterVal peak(-96.0f, 24.0f);
    const double t0 = Now();
    peak.setValue(-6.0f, true);
    SetNow(t0 + 0.4);
    peak.setValue(-6.0f, true);  // equal: holds again from here
    // 0.85 s after the first peak but 0.45 s after its repeat, so it still holds. The next step,
    // 0.55 s after the repeat, is past the hold and starts the fall.
    SetNow(t0 + 0.85);
    EXPECT_FLOAT_EQ(peak.getValue(), -6.0f);
    EXPECT_EQ(peak.getState(), HvPeakIndMeterVal::kHolding);
    SetNow(t0 + 0.95);
    EXPECT_FLOAT_EQ(peak.getValue(), -6.0f);
    EXPECT_EQ(peak.getState(), HvPeakIndMeterVal::kFalling);

    // Falling: a lower reading leaves the fall running, a higher one holds again.
    SetNow(t0 + 1.45);
    // Half a second after the fall was noticed at 0.95: -6 - 12 = -18. This is the value new
    // readings are compared with, not the old peak of -6, so -30 changes nothing while -17 takes
    // over.
    EXPECT_NEAR(peak.getValue(), -18.0f, 1e-3);
    peak.setValue(-30.0f, true);
    EXPECT_EQ(peak.getState(), HvPeakIndMeterVal::kFalling);
    EXPECT_NEAR(peak.getValue(), -18.0f, 1e-3);
    peak.setValue(-17.0f, true);
    EXPECT_EQ(peak.getState(), HvPeakIndMeterVal::kHolding);
    EXPECT_FLOAT_EQ(peak.getValue(), -17.0f);

    // Readings that are not valid only let the hold and the fall go on.
    peak.setValue(0.0f, false);
    EXPECT_FLOAT_EQ(peak.getValue(), -17.0f);
    // 1.51 s after the -17 peak, long past its hold. The fall nevertheless starts with this call,
    // so half a second later it has covered 12 dB, whatever time went by unobserved.
    SetNow(t0 + 1.45 + 0.51 + 1.0);
    peak.setValue(0.0f, false);
    EXPECT_EQ(peak.getState(), HvPeakIndMeterVal::kFalling);
    SetNow(t0 + 1.45 + 0.51 + 1.5);
    peak.setValue(0.0f, false);
    EXPECT_NEAR(peak.getValue(), -17.0f - 12.0f, 1e-3);
}

TEST_F(ClockFixture, PeakWithoutFallDropsToTheFloorAfterTheHold)
{
    HvPeakIndMeterVal peak(-96.0f, 24.0f);
    peak.setFallAfterHold(false);
    peak.setValue(-6.0f, true);
    // Clears the change raised by the peak itself, so that the one found below can only come from
    // the drop to the floor.
    peak.takeChanged();
    Advance(0.51);
    EXPECT_FLOAT_EQ(peak.getValue(), -96.0f);
    EXPECT_EQ(peak.getState(), HvPeakIndMeterVal::kIdle);
    EXPECT_TRUE(peak.takeChanged());
    // Resets during a hold, to show that the reset does not wait for the hold to run out.
    peak.setValue(-20.0f, true);
    peak.reset();
    EXPECT_FLOAT_EQ(peak.getValue(), -96.0f);
    EXPECT_EQ(peak.getState(), HvPeakIndMeterVal::kIdle);
}

namespace
{
// The rows of a vertical bar that are lit, and which picture row each shows.
struct LitRows
{
    int first = -1;  // -1: none lit
    int last = -1;
    int count = 0;
    bool rowsMatchPicture = true;  // component row y shows picture row y + offset
};

// Draws the bar and walks down its middle column, asking RowOf which picture row has the pixel's
// colour; a negative answer counts as unlit. This relies on a probe picture whose rows can be told
// apart by colour.
LitRows ReadBar(HvMeterBar& bar, const char* picture, int pictureRowOffset = 0, int pictureRowsPerPixel = 1)
{
    LitRows lit;
    const juce::Image image = Snapshot(bar);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const int row = RowOf(picture, image.getPixelAt(image.getWidth() / 2, y));
        if (row < 0)
            continue;
        if (lit.first < 0)
            lit.first = y;
        lit.last = y;
        ++lit.count;
        const int expected = y * pictureRowsPerPixel + pictureRowOffset;
        // With one picture row per pixel the tolerance is 0, so the row must match exactly. With
        // two rows per pixel either neighbour of the expected row is accepted.
        if (std::abs(row - expected) > pictureRowsPerPixel - 1)
            lit.rowsMatchPicture = false;
    }
    return lit;
}
}

TEST(MeterBar, LitPartFollowsTheScaleFromItsEnd)
{
    struct Case { const HvMeterBarSpec* spec; const char* picture; int height; float dB; int first, count; };
    // The lit length is the position times the height, rounded: -48 dB gives 109 / 6 = 18.17, so
    // 18 rows starting at row 109 - 18 = 91. For the bar that fills from the top the rounding
    // applies to the dark part: at -18 dB 36.5 rounds up to 37 dark rows, which leaves 73 - 37 =
    // 36 lit.
    const Case cases[] = {
        // output meters fill from the bottom
        { &outputMeterSpec, kOutputMeter, 109, -96.0f, -1, 0 },
        { &outputMeterSpec, kOutputMeter, 109, -120.0f, -1, 0 },
        { &outputMeterSpec, kOutputMeter, 109, 0.0f, 0, 109 },
        { &outputMeterSpec, kOutputMeter, 109, 6.0f, 0, 109 },
        { &outputMeterSpec, kOutputMeter, 109, -12.0f, 54, 55 },  // 54.5 rounds up
        { &outputMeterSpec, kOutputMeter, 109, -48.0f, 91, 18 },
        { &outputMeterSpec, kOutputMeter, 109, -3.0f, 18, 91 },
        { &gateLevelMeterSpec, kGateLevelMeter, 73, -36.0f, 36, 37 },
        { &gateLevelMeterSpec, kGateLevelMeter, 73, -72.0f, -1, 0 },
        // the gate gain meter is dark at 0 dB and fills downward as the gain falls
        { &gateGainMeterSpec, kGateGainMeter, 73, -36.0f, 0, 73 },
        { &gateGainMeterSpec, kGateGainMeter, 73, -60.0f, 0, 73 },
        { &gateGainMeterSpec, kGateGainMeter, 73, 0.0f, -1, 0 },
        { &gateGainMeterSpec, kGateGainMeter, 73, -18.0f, 0, 36 },
        { &gateGainMeterSpec, kGateGainMeter, 73, -6.0f, 0, 12 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.picture << " at " << c.dB);
        HvMeterVal value(-96.0f);
        // The bar is given a pointer to the value, so the level set after construction is the one
        // drawn. The value must be declared first to outlive the bar.
        HvMeterBar bar(*c.spec, &value, nullptr, 11, c.height);
        bar.setBounds(0, 0, 11, c.height);
        value.setValue(c.dB, true);
        const LitRows lit = ReadBar(bar, c.picture);
        EXPECT_EQ(lit.count, c.count);
        EXPECT_EQ(lit.first, c.first);
        if (c.count > 0)
        {
            // First, last and count agree like this only when there is no gap between the lit
            // rows.
            EXPECT_EQ(lit.last, c.first + c.count - 1);  // one piece
            EXPECT_TRUE(lit.rowsMatchPicture);           // the picture's own rows
        }
    }
}

TEST(MeterBar, PeakLineSitsOnTheTopRowThePeakWouldLight)
{
    // The level stays at its floor during the table, so the one row that is lit can only be the
    // peak line.
    HvMeterVal level(-96.0f);
    HvMeterVal peak(-96.0f);
    HvMeterBar bar(outputMeterSpec, &level, &peak, 11, 109);
    bar.setBounds(0, 0, 11, 109);
    struct Case { float peak; int row; };
    // q = position; h = trunc(q x 109) - 1; the line is component row 109 - (h + 1)
    const Case cases[] = { { -6.0f, 109 - 72 }, { 0.0f, 0 }, { -12.0f, 109 - 54 }, { -96.0f, -1 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.peak);
        peak.setValue(c.peak, true);
        const LitRows lit = ReadBar(bar, kOutputMeter);
        if (c.row < 0)
        {
            EXPECT_EQ(lit.count, 0);  // at the bottom the line falls outside the bar
            continue;
        }
        EXPECT_EQ(lit.count, 1);
        EXPECT_EQ(lit.first, c.row);
        EXPECT_TRUE(lit.rowsMatchPicture);
    }
    // With a level the line stands above its lit part.
    level.setValue(-48.0f, true);
    peak.setValue(-6.0f, true);
    const LitRows lit = ReadBar(bar, kOutputMeter);
    // The level lights rows 91 to 108, and the line stands apart from them on row 37, with dark
    // rows between.
    EXPECT_EQ(lit.count, 18 + 1);
    EXPECT_EQ(lit.first, 109 - 72);
}

TEST(MeterBar, PictureTwiceTheBarsLengthIsTakenInProportion)
{
    const juce::File folder = NewFolder("meters-");
    // Twice as many rows: row r of the probe drawn as rows 2r and 2r + 1.
    const juce::Image probe = juce::ImageFileFormat::loadFrom(HvGetGuiImageFile(kOutputMeter));
    // Low quality resampling repeats pixels without blending them. Blended rows would have colours
    // that RowOf cannot assign to a probe row.
    const juce::Image tall = probe.rescaled(22, 218, juce::Graphics::lowResamplingQuality);
    {
        // The stream lives in its own block so that it is flushed and closed before the bar loads
        // the file.
        juce::FileOutputStream out(folder.getChildFile("tall.png"));
        ASSERT_TRUE(out.openedOk() && juce::PNGImageFormat().writeImageToStream(tall, out));
    }
    HvMeterBarSpec spec = outputMeterSpec;
    // The override is needed only while the bar is constructed, as that is when the picture is
    // loaded. It goes back to the probe folder before the bar is read, so that later lookups find
    // the usual pictures.
    HvSetGuiFolderOverride(folder);
    spec.imageName = "tall.png";
    HvMeterVal level(-96.0f);
    HvMeterBar bar(spec, &level, nullptr, 11, 109);
    HvSetGuiFolderOverride(ProbeFolder());
    bar.setBounds(0, 0, 11, 109);
    level.setValue(-12.0f, true);
    const LitRows lit = ReadBar(bar, kOutputMeter);
    // The same 55 rows from row 54 as with a picture of the bar's own length, and in the probe's
    // row order.
    EXPECT_EQ(lit.count, 55);
    EXPECT_EQ(lit.first, 54);
    EXPECT_TRUE(lit.rowsMatchPicture);
}

TEST(MeterBar, AMissingPictureOrOneThatDoesNotFitTheBarIsLoggedAndDrawsNothing)
{
    const juce::File folder = NewFolder("meters-");
    {
        juce::FileOutputStream out(folder.getChildFile("dot.png"));
        const juce::Image dot = ProbeImage(kOutputMeter).rescaled(1, 1);
        ASSERT_TRUE(out.openedOk() && juce::PNGImageFormat().writeImageToStream(dot, out));
    }
    struct Case { const char* file; const char* reason; };
    // The second reason stops before its closing bracket, because the log line goes on with the
    // sizes that would fit; the check below looks for a part of the line.
    const Case cases[] = { { "missing.png", "(no such file)" }, { "dot.png", "(its size, 1 x 1, does not fit" } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        HvMeterBarSpec spec = outputMeterSpec;
        spec.imageName = c.file;
        HvSetGuiFolderOverride(folder);
        HvMeterVal level(-96.0f);
        // Capturing starts before the bar is built, since the constructor is what loads the
        // picture and logs the failure. Exactly one line is expected from it.
        LogCapture log(kHvLogDetailed);
        HvMeterBar bar(spec, &level, &level, 11, 109);
        HvSetGuiFolderOverride(ProbeFolder());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("image load failed: " + folder.getChildFile(c.file).getFullPathName().toStdString()
                                    + " " + c.reason),
                  std::string::npos)
            << log.lines[0];
        bar.setBounds(0, 0, 11, 109);
        // At 0 dB a bar with a picture would light all 109 rows and its peak line too, as the same
        // value serves for both. Transparent pixels therefore mean that nothing was drawn.
        level.setValue(0.0f, true);
        const juce::Image image = Snapshot(bar);
        for (int y = 0; y < 109; ++y)
            ASSERT_EQ(image.getPixelAt(5, y).getAlpha(), 0) << y;
        EXPECT_FLOAT_EQ(level.getValue(), 0.0f);  // the values still work
    }
}

namespace
{
struct PeakTextFixture : public ::testing::Test
{
    PeakTextFixture()
    {
        // Both fonts get the spacing that shown() passes to ReadText; the two must stay equal for
        // the glyphs to be told apart.
        blue.setSpacing(-1);
        red.setSpacing(-1);
        text.setBounds(0, 0, 40, 15);
    }
    std::string shown() { return ReadText(Snapshot(text), 7, { kBlueFont, kRedFont }, -1); }
    // Takes the pixel one column into the first glyph and asks whether its colour belongs to the
    // red font. Some text has to be showing for this to mean anything, as it is wherever the tests
    // call it.
    bool inRed() { return GlyphOf(kRedFont, Snapshot(text).getPixelAt(FirstGlyphColumn(Snapshot(text), 7, { kBlueFont, kRedFont }) + 1, 7)) >= 0; }

    HvBitmapFont blue { HvGetGuiImageFile(kBlueFont) };
    HvBitmapFont red { HvGetGuiImageFile(kRedFont) };
    // Declared after the fonts because it is handed pointers to them, and so it is also destroyed
    // before them.
    HvPeakText text { &blue, &red };
};
}

TEST_F(PeakTextFixture, StartsAtMinus96AndShowsEachNewPeak)
{
    EXPECT_EQ(text.getText(), "-96");
    EXPECT_EQ(shown(), "-96");
    struct Case { std::vector<float> peaks; const char* text; bool red; };
    // One decimal is shown below 10 and none from there on: -9.96 would round to -10.0 and so
    // reads "-10". Red follows the peak itself and not the text, which is why 0.03 shows a red "0"
    // and -0.04 a normal one. A NaN leaves the reset value standing.
    const Case cases[] = {
        { { 0.03f }, "0", true },  // above 0 dB, if only just
        { { -0.04f }, "0", false },
        { { -9.94f }, "-9.9", false },
        { { -9.96f }, "-10", false },
        { { -12.34f }, "-12", false },
        { { -4.0f }, "-4.0", false },
        { { 0.5f }, "0.5", true },
        { { 0.5f, -20.0f }, "0.5", true },  // lower peaks are ignored
        { { -20.0f, -30.0f, -15.5f }, "-16", false },
        { { 12.0f }, "12", true },
        { { std::nanf("") }, "-96", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A peak only gives way to a higher one in this mode, so without the reset the case before
        // would hide the next.
        text.resetPeak();
        for (const float p : c.peaks)
            text.setPeak(p);
        EXPECT_EQ(text.getText(), juce::String(c.text));
        EXPECT_EQ(shown(), c.text);
        EXPECT_EQ(inRed(), c.red);
    }
}

TEST_F(PeakTextFixture, ClickResetsToMinus96InTheNormalFont)
{
    TestWindow window;
    window.add(text, { 10, 10, 40, 15 });
    text.setPeak(1.5f);
    ASSERT_TRUE(inRed());
    window.click(text, { 20, 7 });
    EXPECT_EQ(text.getText(), "-96");
    EXPECT_FLOAT_EQ(text.getPeak(), -96.0f);
    EXPECT_FALSE(inRed());
    // Far below the old peak of 1.5, this shows only because the click lowered the stored peak and
    // not just the text.
    text.setPeak(-50.0f);
    EXPECT_EQ(text.getText(), "-50");
}

TEST_F(PeakTextFixture, ModesForResetAndNonPositivePeaks)
{
    text.setEmptyOnReset(true);
    text.resetPeak();
    EXPECT_EQ(text.getText(), "");
    // With this mode on, -3 is taken as a peak but leaves the text blank; 2 is above 0 and shows.
    text.setBlankWhenNotPositive(true);
    text.setPeak(-3.0f);
    EXPECT_EQ(text.getText(), "");
    text.setPeak(2.0f);
    EXPECT_EQ(text.getText(), "2.0");

    text.setEmptyOnReset(false);
    text.setBlankWhenNotPositive(false);
    text.setMinMode(true);
    // The reset comes after the switch to min mode, as it picks the starting value by mode: 0 here
    // instead of -96, so that readings below 0 count as new extremes.
    text.resetPeak();
    EXPECT_EQ(text.getText(), "0");
    EXPECT_FLOAT_EQ(text.getPeak(), 0.0f);
    text.setPeak(-6.0f);  // in min mode a lower value is the new extreme
    EXPECT_EQ(text.getText(), "-6.0");
    text.setPeak(-3.0f);
    EXPECT_EQ(text.getText(), "-6.0");
}

TEST(PeakText, FormatIgnoresTheProcessLocale)
{
    // The tests run with a decimal-comma numeric locale where one is installed.
    EXPECT_EQ(HvPeakText::formatPeak(-9.94f), "-9.9");
    // 3.25 is exact in binary, a true tie between 3.2 and 3.3, and goes to the even digit.
    EXPECT_EQ(HvPeakText::formatPeak(3.25f), "3.2");
    // A value that rounds to zero loses both its minus sign and its decimal.
    EXPECT_EQ(HvPeakText::formatPeak(-0.049f), "0");
    EXPECT_EQ(HvPeakText::formatPeak(-95.6f), "-96");
}

TEST(PeakResetCtl, ClickTellsTheOwnerItsIdAndDrawsNothing)
{
    RecordingHooks hooks;
    TestWindow window;
    HvPeakResetCtl area(&hooks);
    window.add(area, { 10, 10, 77, 23 });
    window.click(area, { 30, 10 });
    area.setId(3);
    window.pause();
    window.click(area, { 30, 10 });
    // The first click reports id 0, the id before setId is called, and the second reports 3.
    EXPECT_EQ(hooks.peakResets, (std::vector<int> { 0, 3 }));
    // The click stops at the area and is not reported as one on the background as well.
    EXPECT_EQ(hooks.backgroundClicks, 0);
    const juce::Image image = Snapshot(area);
    EXPECT_EQ(image.getPixelAt(30, 10).getAlpha(), 0);
}
