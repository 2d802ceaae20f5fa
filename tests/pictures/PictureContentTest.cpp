// What the pictures show, as far as the widgets depend on it: glyphs inside
// the cells of the shared width table, a knob that sweeps its arc frame by
// frame, buttons whose lit state stands out, meter rows that each show on
// their own, opaque backgrounds, and probe colours the widget tests can decode.
#include "PictureTestSupport.h"

#include "HvFontMetrics.h"
#include "VlmPictureSet.h"

namespace
{
using namespace picturetest;

struct Cell
{
    int x, width;
};

Cell glyphCell(int glyph)
{
    int x = 0;
    for (int k = 0; k < glyph; ++k)
        x += kHvFontGlyphWidths[k];
    return { x, kHvFontGlyphWidths[glyph] };
}

// Ink: drawn pixels of the plain fonts; pixels unlike the cell of the
// selection font (which fills its cells).
struct InkTest
{
    bool filledCells;
    juce::Colour cellColour;

    bool isInk(juce::Colour c) const
    {
        if (!filledCells)
            return c.getAlpha() > 0;
        return c.getARGB() != cellColour.getARGB();
    }
};

std::vector<int> inkColumns(const juce::Image& font, const InkTest& ink, Cell cell)
{
    std::vector<int> columns;
    for (int x = cell.x; x < cell.x + cell.width; ++x)
        for (int y = 0; y < font.getHeight(); ++y)
            if (ink.isInk(font.getPixelAt(x, y)))
            {
                columns.push_back(x - cell.x);
                break;
            }
    return columns;
}

struct FontCase
{
    const char* file;
    bool filledCells;
};

const FontCase kFonts[] = { { "Halvorn_STANDARDS_displayfont_blue.png", false },
                            { "Halvorn_STANDARDS_displayfont_blueneg.png", true },
                            { "Halvorn_STANDARDS_displayfont_red.png", false } };

TEST(FontPictures, EveryGlyphInksOnlyInsideItsCellLeavingTheEdgeColumnsClear)
{
    for (const auto& f : kFonts)
    {
        SCOPED_TRACE(f.file);
        const auto font = loadBuilt(f.file);
        ASSERT_EQ(font.getWidth(), kHvFontImageWidth);
        const InkTest ink { f.filledCells, font.getPixelAt(0, 0) };
        for (int k = 0; k < kHvFontNumGlyphs; ++k)
        {
            SCOPED_TRACE(juce::String::charToString((juce::juce_wchar) (kHvFontFirstChar + k)));
            const auto cell = glyphCell(k);
            const auto columns = inkColumns(font, ink, cell);
            if (k == 0)
            {
                EXPECT_TRUE(columns.empty()); // the space
                continue;
            }
            ASSERT_FALSE(columns.empty());
            // With a letter spacing of -1 the next glyph's first column lies
            // on this glyph's last: both stay clear so letters never touch.
            EXPECT_GE(columns.front(), 1);
            EXPECT_LE(columns.back(), cell.width - 2);
        }
    }
}

TEST(FontPictures, SelectionFontFillsEveryCellAndThePlainFontsAreClearBetweenGlyphs)
{
    const auto selection = loadBuilt("Halvorn_STANDARDS_displayfont_blueneg.png");
    for (int y = 0; y < selection.getHeight(); ++y)
        for (int x = 0; x < selection.getWidth(); ++x)
            ASSERT_EQ(selection.getPixelAt(x, y).getAlpha(), 255) << x << ", " << y;

    // 'W' (a wide glyph) inks several columns; '.' only a narrow one.
    const auto blue = loadBuilt("Halvorn_STANDARDS_displayfont_blue.png");
    const InkTest ink { false, {} };
    EXPECT_GE(inkColumns(blue, ink, glyphCell('W' - kHvFontFirstChar)).size(), 4u);
    EXPECT_LE(inkColumns(blue, ink, glyphCell('.' - kHvFontFirstChar)).size(), 2u);
}

TEST(KnobPicture, FramesSweepTheArcFromEmptyToFull)
{
    const auto strip = loadBuilt("Halvorn_STANDARDS_dial.png");
    constexpr int frames = 131;
    std::vector<int> lit;
    for (int f = 0; f < frames; ++f)
        lit.push_back(frameOf(strip, frames, f).count(isVivid));
    EXPECT_LT(lit.front(), lit.back() / 50);
    EXPECT_GT(lit.back(), 200);
    for (int f = 1; f < frames; ++f)
    {
        SCOPED_TRACE(f);
        // Grows frame by frame (a few pixels of edge smoothing aside).
        EXPECT_GE(lit[(size_t) f], lit[(size_t) f - 1] - 3);
        EXPECT_GT(lit[(size_t) f] + 3, lit[(size_t) (f / 2)]);
    }
    // Half-way the arc is about half lit.
    EXPECT_NEAR((double) lit[65] / (double) lit[130], 0.5, 0.08);
}

TEST(ButtonPictures, LitStatesStandOutAndPressedStatesDiffer)
{
    struct Case
    {
        const char* file;
        int frames;
    };
    // Four-frame toggles: 0 off, 1 pressed, 2 on, 3 pressed while on.
    for (const Case c : { Case { "Halvorn_KQ_MONITORbutton.png", 4 }, Case { "Halvorn_STANDARDS_TB_BYPASS.png", 4 },
                          Case { "Halvorn_STANDARDS_TB_CACHE_A.png", 4 }, Case { "Halvorn_STANDARDS_TB_CACHE_B.png", 4 } })
    {
        SCOPED_TRACE(c.file);
        const auto strip = loadBuilt(c.file);
        const int off = frameOf(strip, c.frames, 0).count(isVivid);
        for (int on : { 2, 3 })
            EXPECT_GT(frameOf(strip, c.frames, on).count(isVivid), 3 * off + 60);
    }
    // Every frame of every button differs from the others.
    for (const Case c : { Case { "Halvorn_Standards_SelectButton.png", 2 }, Case { "Halvorn_KQ_MONITORbutton.png", 4 },
                          Case { "Halvorn_STANDARDS_TB_BYPASS.png", 4 }, Case { "Halvorn_STANDARDS_TB_UNDO.png", 2 },
                          Case { "Halvorn_STANDARDS_TB_COPY.png", 2 }, Case { "Halvorn_STANDARDS_TB_CACHE_A.png", 4 },
                          Case { "Halvorn_STANDARDS_TB_CACHE_B.png", 4 }, Case { "Halvorn_STANDARDS_TB_PREVIOUS.png", 2 },
                          Case { "Halvorn_STANDARDS_TB_NEXT.png", 2 }, Case { "Halvorn_STANDARDS_TB_PRESET_2st.png", 2 },
                          Case { "Halvorn_STANDARDS_TB_TOOLS_2st.png", 2 } })
    {
        SCOPED_TRACE(c.file);
        const auto strip = loadBuilt(c.file);
        for (int a = 0; a < c.frames; ++a)
            for (int b = a + 1; b < c.frames; ++b)
            {
                const auto fa = frameOf(strip, c.frames, a), fb = frameOf(strip, c.frames, b);
                int differing = 0;
                for (int y = 0; y < fa.height; ++y)
                    for (int x = 0; x < strip.getWidth(); ++x)
                        differing += fa.at(x, y) != fb.at(x, y) ? 1 : 0;
                EXPECT_GT(differing, 40) << "frames " << a << " and " << b;
            }
    }
}

TEST(MeterPictures, EveryRowIsOpaqueAndLitSoAOneRowPeakLineShows)
{
    for (const char* file : { "Halvorn_QD_OUTPUTmeter.png", "Halvorn_QT_dynmeter_brightgreen.png",
                              "Halvorn_QT_dynmeter_darkblue.png" })
    {
        SCOPED_TRACE(file);
        const auto meter = loadBuilt(file);
        for (int y = 0; y < meter.getHeight(); ++y)
        {
            int brightest = 0;
            for (int x = 0; x < meter.getWidth(); ++x)
            {
                const auto c = meter.getPixelAt(x, y);
                ASSERT_EQ(c.getAlpha(), 255) << x << ", " << y;
                brightest = juce::jmax(brightest, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
            }
            EXPECT_GE(brightest, 150) << "row " << y;
        }
    }
    // The output meter warns: its top (above -3 dB) is red, its bottom is not.
    const auto output = loadBuilt("Halvorn_QD_OUTPUTmeter.png");
    const auto top = output.getPixelAt(5, 2), bottom = output.getPixelAt(5, output.getHeight() - 2);
    EXPECT_GT(top.getRed(), 2 * top.getGreen());
    EXPECT_GT(bottom.getGreen(), bottom.getRed());
}

TEST(BackgroundPictures, PanelAndGridAreOpaqueEverywhere)
{
    for (const char* file : { "halvorn_VELMORA_panel.png", "Halvorn_KQ_DISPLAYgridMONO.png" })
    {
        SCOPED_TRACE(file);
        const auto image = loadBuilt(file);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 255) << x << ", " << y;
    }
}

TEST(ProbePictures, EachFrameGlyphOrRowIsOneFlatColourOfItsIndex)
{
    const auto& pictures = vlmpic::interfacePictures();
    for (int number = 0; number < (int) pictures.size(); ++number)
    {
        const auto& spec = pictures[(size_t) number];
        SCOPED_TRACE(spec.fileName);
        const auto probe = juce::ImageFileFormat::loadFrom(builtProbeFolder().getChildFile(spec.fileName));
        ASSERT_TRUE(probe.isValid());
        for (int y = 0; y < probe.getHeight(); ++y)
            for (int x = 0; x < probe.getWidth(); ++x)
            {
                int index = y / (probe.getHeight() / spec.frames);
                if (spec.probe == vlmpic::ProbeKind::rows)
                    index = y;
                else if (spec.probe == vlmpic::ProbeKind::glyphs)
                    for (index = 0; glyphCell(index).x + glyphCell(index).width <= x; ++index) {}
                ASSERT_EQ(probe.getPixelAt(x, y).getARGB(), vlmpic::probeColour(number, index).getARGB())
                    << x << ", " << y;
            }
    }
}
} // namespace
