/*
 * Maps each character code to a glyph index, which picks both a width from the shared table and a
 * slice of the picture, so measuring and drawing agree.
 */
#include "HvBitmapFont.h"

#include "HvImageWidgets.h"

HvBitmapFont::HvBitmapFont()
{
    int x = 0;
    for (int k = 0; k < kHvFontNumGlyphs; ++k)
    {
        // Running sum of the widths before glyph k: widths 5, 7, 6 would give offsets 0, 5, 12.
        xOffsets[k] = x;
        x += kHvFontGlyphWidths[k];
    }
}

HvPictureFit HvBitmapFont::pictureFit()
{
    return HvPictureFit::within(kHvFontImageWidth, kHvFontImageWidth, kMinHeight, kMaxHeight);
}

// Delegating fills xOffsets first; an invalid picture then leaves height at 0.
HvBitmapFont::HvBitmapFont(const juce::File& imageFile) : HvBitmapFont()
{
    image = HvLoadPicture(imageFile, pictureFit());
    height = image.isValid() ? image.getHeight() : 0;
}

int HvBitmapFont::glyphIndex(int code)
{
    // Clamping keeps table lookups in range: 65 gives 65 - 32 = 33, while 10 or -61 gives 0.
    return juce::jlimit(0, kHvFontNumGlyphs - 1, code - kHvFontFirstChar);
}

int HvBitmapFont::glyphWidth(int code) const
{
    return kHvFontGlyphWidths[glyphIndex(code)];
}

int HvBitmapFont::charAdvance(int code) const
{
    return glyphWidth(code) + spacing;
}

int HvBitmapFont::stringWidth(const juce::String& s) const
{
    int width = 0;
    // Bytes as signed chars: those of a non-ASCII character are negative and measure as the space.
    for (const char* p = s.toRawUTF8(); *p != '\0'; ++p)
        width += charAdvance(static_cast<signed char>(*p));
    return width;
}

void HvBitmapFont::drawChar(juce::Graphics& g, int x, int y, int code) const
{
    if (!image.isValid())
        return;
    const int k = glyphIndex(code);
    const int w = kHvFontGlyphWidths[k];
    HvDrawImageSection(g, image, { x, y, w, height }, { xOffsets[k], 0, w, height });
}

int HvBitmapFont::drawString(juce::Graphics& g, int x, int y, const juce::String& s) const
{
    for (const char* p = s.toRawUTF8(); *p != '\0'; ++p)
    {
        const int code = static_cast<signed char>(*p);
        drawChar(g, x, y, code);
        // Advances even when nothing was drawn, so the result equals the starting x plus
        // stringWidth(s).
        x += charAdvance(code);
    }
    return x;
}
