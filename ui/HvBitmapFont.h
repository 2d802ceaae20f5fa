// A bitmap font: one picture holding the glyphs of ASCII 32 to 126 side by
// side, each as wide as the shared width table says. Measuring needs no
// picture; a font whose picture is missing measures as usual and draws
// nothing; so does one whose picture does not fit (logged, HvPictureFile.h).
// A character below 32 (and every byte of a non-ASCII character) draws as the
// space, one above 126 as the tilde. Message thread only.
#pragma once

#include "HvFontMetrics.h"
#include "HvPictureFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HvBitmapFont
{
public:
    // A font without a picture.
    HvBitmapFont();
    explicit HvBitmapFont(const juce::File& imageFile);

    // A font picture is one row of glyphs exactly as wide as the glyph table
    // (glyphs are cut and drawn in image pixels), and from 6 to 48 pixels high
    // (the texts that use a font are 14 to 24 high).
    static constexpr int kMinHeight = 6;
    static constexpr int kMaxHeight = 48;
    static HvPictureFit pictureFit();

    void setSpacing(int pixels) { spacing = pixels; }
    int getSpacing() const { return spacing; }
    int getHeight() const { return height; }
    const juce::Image& getImage() const { return image; }

    // The glyph a character code draws with (0..94).
    static int glyphIndex(int code);
    int glyphWidth(int code) const;
    // Glyph width plus spacing.
    int charAdvance(int code) const;
    // The advances of the UTF-8 bytes of s, the spacing after the last included.
    int stringWidth(const juce::String& s) const;

    void drawChar(juce::Graphics& g, int x, int y, int code) const;
    // Returns the x after the last glyph.
    int drawString(juce::Graphics& g, int x, int y, const juce::String& s) const;

private:
    juce::Image image;
    int spacing = 0;
    int height = 0;
    int xOffsets[kHvFontNumGlyphs] = {};
};
