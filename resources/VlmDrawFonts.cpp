// The bitmap fonts: 95 glyphs, ASCII 32 to 126, side by side in one row, each
// in a cell as wide as the shared width table says. The blue and the red font
// are drawn with a letter spacing of -1, so neighbouring cells overlap by a
// column: every glyph keeps its first and last column clear, and the overlap
// leaves one clear column between letters. The selection font fills its
// cells, so that a selected run reads as one solid bar.
#include "HvFontMetrics.h"
#include "VlmDrawings.h"

namespace vlmpic
{
namespace
{
    constexpr float kBaseline = 9.0f;  // caps stand on row 9, descenders reach row 11
    constexpr float kCapHeight = 7.0f; // in image pixels
    // The typeface is condensed a little further, so that digits fill their
    // four free columns without being squeezed one by one.
    constexpr float kCondense = 0.86f;

    struct FontColours
    {
        juce::Colour ink;
        juce::Colour cell; // transparent for the plain fonts
    };

    juce::Font glyphFont(const Typefaces& faces)
    {
        // Scale the font so that a capital H is exactly kCapHeight tall.
        auto font = labelFont(faces, 20.0f);
        juce::Path h;
        juce::GlyphArrangement probe;
        probe.addLineOfText(font, "H", 0.0f, 0.0f);
        probe.createPath(h);
        return font.withHeight(20.0f * kCapHeight / h.getBounds().getHeight()).withHorizontalScale(kCondense);
    }

    juce::Path glyphOutline(const juce::Font& font, char character)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, juce::String::charToString((juce::juce_wchar) character), 0.0f, kBaseline);
        juce::Path outline;
        glyphs.createPath(outline);
        return outline;
    }

    // Centres the outline in the cell's free columns, narrowing it where it is
    // too wide; the left edge lands on a whole pixel so stems stay sharp.
    juce::AffineTransform placeInCell(const juce::Rectangle<float>& ink, int cellX, int cellWidth)
    {
        const float room = (float) juce::jmax(1, cellWidth - 2);
        const float squeeze = juce::jmin(1.0f, room / ink.getWidth());
        const float width = ink.getWidth() * squeeze;
        const float left = (float) cellX + 1.0f + std::floor((room - width) * 0.5f + 0.5f);
        return juce::AffineTransform::translation(-ink.getX(), 0.0f)
            .scaled(squeeze, 1.0f)
            .translated(left, 0.0f);
    }

    void drawFontStrip(juce::Graphics& g, const Typefaces& faces, FontColours colours)
    {
        const auto font = glyphFont(faces);
        int cellX = 0;
        for (int k = 0; k < kHvFontNumGlyphs; ++k)
        {
            const int width = kHvFontGlyphWidths[k];
            if (!colours.cell.isTransparent())
            {
                g.setColour(colours.cell);
                g.fillRect(cellX, 0, width, kFontHeight);
            }
            const auto outline = glyphOutline(font, (char) (kHvFontFirstChar + k));
            if (!outline.isEmpty())
            {
                juce::Graphics::ScopedSaveState state(g);
                g.reduceClipRegion(cellX + 1, 0, juce::jmax(1, width - 2), kFontHeight);
                g.setColour(colours.ink);
                g.fillPath(outline, placeInCell(outline.getBounds(), cellX, width));
            }
            cellX += width;
        }
    }
} // namespace

void drawFontBlue(juce::Graphics& g, const Typefaces& faces, int)
{
    drawFontStrip(g, faces, { colours::readoutBlue, juce::Colours::transparentBlack });
}

void drawFontBlueNeg(juce::Graphics& g, const Typefaces& faces, int)
{
    drawFontStrip(g, faces, { colours::well, colours::readoutBlue });
}

void drawFontRed(juce::Graphics& g, const Typefaces& faces, int)
{
    drawFontStrip(g, faces, { colours::readoutRed, juce::Colours::transparentBlack });
}
} // namespace vlmpic
