#include "TextReading.h"

#include "HvFontMetrics.h"
#include "ProbePictures.h"

namespace uitest
{
namespace
{
// The glyph at (x, y) and which font drew it; false when none of them did.
bool GlyphAt(const juce::Image& image, int x, int y, const std::vector<const char*>& fonts, int* glyph, int* font)
{
    const juce::Colour c = image.getPixelAt(x, y);
    for (size_t f = 0; f < fonts.size(); ++f)
    {
        const int k = GlyphOf(fonts[f], c);
        if (k >= 0)
        {
            *glyph = k;
            *font = static_cast<int>(f);
            return true;
        }
    }
    return false;
}

// A glyph starts at x when it fills its width there; the columns that the
// next glyph overlaps (negative spacing) are not asked for. So the last
// column of a glyph is not read as the start of another.
bool ShowsWholeGlyph(const juce::Image& image, int x, int y, const std::vector<const char*>& fonts, int glyph,
                     int font, int spacing)
{
    const int own = kHvFontGlyphWidths[glyph] + juce::jmin(0, spacing);
    for (int i = 1; i < own; ++i)
    {
        int k = 0;
        int f = 0;
        if (!GlyphAt(image, x + i, y, fonts, &k, &f) || k != glyph || f != font)
            return false;
    }
    return true;
}
}

int FirstGlyphColumn(const juce::Image& image, int y, const std::vector<const char*>& fonts)
{
    int glyph = 0;
    int font = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        if (GlyphAt(image, x, y, fonts, &glyph, &font))
            return x;
    return -1;
}

std::vector<ReadGlyph> ReadGlyphs(const juce::Image& image, int y, const std::vector<const char*>& fonts, int spacing)
{
    std::vector<ReadGlyph> glyphs;
    int x = FirstGlyphColumn(image, y, fonts);
    int glyph = 0;
    int font = 0;
    while (x >= 0 && x < image.getWidth() && GlyphAt(image, x, y, fonts, &glyph, &font)
           && ShowsWholeGlyph(image, x, y, fonts, glyph, font, spacing))
    {
        glyphs.push_back({ static_cast<char>(kHvFontFirstChar + glyph), font, x });
        x += kHvFontGlyphWidths[glyph] + spacing;
    }
    return glyphs;
}

std::string ReadText(const juce::Image& image, int y, const std::vector<const char*>& fonts, int spacing)
{
    std::string text;
    for (const ReadGlyph& g : ReadGlyphs(image, y, fonts, spacing))
        text += g.character;
    return text;
}
}
