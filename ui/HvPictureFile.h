// Reading the interface's pictures. They are files in a folder that anyone
// with the rights may change, so each one is outside input: it is read only
// when it is a regular file (opened without waiting, its type taken from the
// open file), only as a PNG, only when the size in its header fits the use the
// picture is loaded for (checked before anything is decoded), and with every
// error of the PNG decoder caught. A picture that cannot be used gives an
// invalid image and one log line saying which file and why; its control then
// draws what a missing picture draws. Message thread; log tag "HvComponents".
#pragma once

#include <juce_graphics/juce_graphics.h>

// The sizes a picture may have for its use: a grid of columns x rows equal
// frames (the image's width a whole multiple of the columns, its height of the
// rows), each frame within the bounds below.
struct HvPictureFit
{
    int columns = 1;
    int rows = 1;
    int minFrameWidth = 1;
    int maxFrameWidth = 1;
    int minFrameHeight = 1;
    int maxFrameHeight = 1;

    // A picture whose frames are drawn scaled into a control of width x height
    // (knobs, buttons, label strips, meter bars, the panel and the grid): each
    // frame from half to four times the control's size, so that pictures drawn
    // for larger interface scales fit, and absurd ones do not.
    static HvPictureFit scaledInto(int columns, int rows, int width, int height);
    // One frame of exactly these bounds.
    static HvPictureFit within(int minWidth, int maxWidth, int minHeight, int maxHeight);

    bool fits(int imageWidth, int imageHeight) const;
    // "131 frames in one column, each 22 to 176 wide and 18 to 144 high".
    juce::String describe() const;
};

// The largest picture file read at all, in bytes: more than any picture of
// the largest size that fits a use of this interface takes even uncompressed.
const size_t kHvPictureFileMaxBytes = 32u << 20;

// Reads a PNG picture that fits. An invalid image when it cannot be used, and
// why in `reason` ("no such file", "not a regular file", "damaged: IDAT: CRC
// error", "its size, 1 x 1, does not fit: ..."). Pixels as JUCE's own PNG
// loader gives them: premultiplied ARGB when the file has transparency, RGB
// otherwise.
juce::Image HvReadPicture(const juce::File& file, const HvPictureFit& fit, juce::String& reason);

// The same for a file's bytes already in memory (reason without the file's
// own reasons, from "not a PNG file" on).
juce::Image HvDecodePicture(const void* data, size_t size, const HvPictureFit& fit, juce::String& reason);

// HvReadPicture that logs a picture it cannot use: "image load failed: <full
// path> (<reason>)" at level Critical under "HvComponents".
juce::Image HvLoadPicture(const juce::File& file, const HvPictureFit& fit);
