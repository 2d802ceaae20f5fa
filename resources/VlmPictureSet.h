// The interface's picture files: what each one holds, how big it is and how it
// is drawn. Strips hold equal frames in one column, frame 0 at the top.
//
// Most pictures are drawn at twice the size of the control that shows them,
// since the widgets scale every frame into their control and so stay sharp at
// the larger interface scales. Three kinds are drawn at the control's own size,
// because their widgets use image pixels as control pixels:
//   - the bitmap fonts (a glyph's width is counted in image pixels),
//   - the meter bars (a lit bar copies image rows one for one),
//   - the threshold marker (it is drawn at its natural size).
// The About logo, too, is drawn at the size the About box lays it out at.
#pragma once

#include "VlmPictureKit.h"
#include "VlmProbeColour.h"

#include <vector>

namespace vlmpic
{
// Draws one frame of a picture in control pixels (0, 0) to (width, height).
using FrameDrawer = void (*)(juce::Graphics&, const Typefaces&, int frame);

// How a probe picture marks its parts with flat colours: by frame (strips and
// single pictures), by glyph cell (fonts) or by image row (meter bars, whose
// widgets copy rows).
enum class ProbeKind
{
    frames,
    glyphs,
    rows
};

struct PictureSpec
{
    const char* fileName;
    int frames;        // frames in the strip; 1 for a single picture
    int width, height; // one frame, in control pixels
    int scale;         // image pixels per control pixel
    FrameDrawer draw;
    ProbeKind probe;

    int imageWidth() const { return width * scale; }
    int frameHeight() const { return height * scale; }
    int imageHeight() const { return frameHeight() * frames; }
};

// The interface folder's pictures, in a fixed order.
const std::vector<PictureSpec>& interfacePictures();
// The About box's logo (carried inside the module; written beside the others).
const PictureSpec& aboutLogo();

juce::Image renderPicture(const PictureSpec& spec, const Typefaces& faces);

// The probe version of a picture: the same size and layout, each frame, glyph
// cell or row filled with its own flat colour (probeColour, with the picture's
// number in interfacePictures()).
juce::Image renderProbe(const PictureSpec& spec, int pictureNumber);

bool writePng(const juce::Image& image, const juce::File& file, juce::String& error);

// Writes every picture (and the logo) into folder; reports what failed.
bool writePictureSet(const juce::File& folder, const Typefaces& faces, juce::String& error);
bool writeProbeSet(const juce::File& folder, juce::String& error);
} // namespace vlmpic
