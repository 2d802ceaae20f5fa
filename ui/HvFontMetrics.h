// The bitmap fonts' fixed glyph table, shared by every font of the interface
// and by the program that draws the font pictures: ASCII 32 to 126 side by
// side in one row, glyph k starting at the sum of the widths before it.
#pragma once

enum
{
    kHvFontFirstChar = 32,
    kHvFontNumGlyphs = 95,
    kHvFontImageWidth = 567  // the sum of the widths, in image pixels
};

inline constexpr int kHvFontGlyphWidths[kHvFontNumGlyphs] = {
    6,  3, 5, 9, 7, 8, 8, 3, 5, 5, 7, 7, 4, 6, 3, 8,  // 32-47
    6,  6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 4, 8, 6, 8, 7,  // 48-63
    10, 6, 6, 6, 6, 6, 6, 6, 6, 5, 7, 6, 6, 7, 7, 6,  // 64-79
    6,  6, 6, 6, 5, 6, 7, 7, 7, 7, 6, 4, 8, 4, 7, 6,  // 80-95
    4,  6, 6, 6, 6, 6, 6, 6, 6, 3, 4, 6, 3, 7, 6, 6,  // 96-111
    6,  6, 4, 6, 5, 6, 7, 7, 7, 6, 6, 6, 3, 6, 9,     // 112-126
};
