// The colours of the probe pictures: the same files as the interface's real
// pictures, at their sizes and in their layouts, in which each frame, glyph
// cell or meter row is one flat, opaque colour that names it. The generator
// draws the probe set with these colours; the widget tests read a snapshot's
// pixels back with them, so a test sees exactly which frame, glyph or row a
// widget drew where. Header only: both use it.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vlmpic
{
// red = the picture's number in the list of interface pictures + 1,
// green = the frame, glyph or row index (low 8 bits),
// blue = 0xa0 + the index's high bits (indexes below 8192).
inline juce::Colour probeColour(int pictureNumber, int index)
{
    const auto red = (juce::uint8) ((pictureNumber + 1) & 0xff);
    const auto green = (juce::uint8) (index & 0xff);
    const auto blue = (juce::uint8) (0xa0 + ((index >> 8) & 0x1f));
    return juce::Colour(red, green, blue);
}

// The index a colour of picture pictureNumber names; -1 when it is no probe
// colour of that picture (another picture's, blended at an edge, or none).
inline int probeIndexOf(juce::Colour colour, int pictureNumber)
{
    if (colour.getAlpha() != 0xff || colour.getRed() != ((pictureNumber + 1) & 0xff) || colour.getBlue() < 0xa0
        || colour.getBlue() > 0xbf)
        return -1;
    return colour.getGreen() + ((colour.getBlue() - 0xa0) << 8);
}

// The picture number a probe colour names (its red channel), -1 for a
// colour that is no probe colour.
inline int probePictureOf(juce::Colour colour)
{
    const int number = colour.getRed() - 1;
    return number >= 0 && probeIndexOf(colour, number) >= 0 ? number : -1;
}
} // namespace vlmpic
