// Reads the text a widget drew in probe fonts back out of a snapshot.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace uitest
{
struct ReadGlyph
{
    char character;
    int font;  // index into the fonts given
    int x;
};

// The glyphs along row y from the first one found, each taken at its start
// and followed by the next at its advance (width + spacing).
std::vector<ReadGlyph> ReadGlyphs(const juce::Image& image, int y, const std::vector<const char*>& fonts, int spacing);
// Just the characters, in the given fonts.
std::string ReadText(const juce::Image& image, int y, const std::vector<const char*>& fonts, int spacing = 0);
// The first column of row y with any glyph of the fonts; -1 when none.
int FirstGlyphColumn(const juce::Image& image, int y, const std::vector<const char*>& fonts);
}
