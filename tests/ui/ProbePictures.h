// The probe pictures: the picture generator's probe set (resources/, drawn
// into the build's gui-probe folder), every interface image file with the
// real one's name, size and layout, in which every strip frame, every glyph
// cell and every row of a meter bar is one flat colour that names it
// (VlmProbeColour.h). A snapshot of a widget then tells exactly which frame or
// glyph it drew where. The tests read the set from a copy (ProbeFolder()).
#pragma once

#include "HvPictureFile.h"

#include <juce_graphics/juce_graphics.h>

namespace uitest
{
// Copies the build's probe set into folder.
bool CopyProbePictures(const juce::File& folder);

// A probe picture as the widgets load it (from ProbeFolder()); the sizes of a
// test come from here.
juce::Image ProbeImage(const char* name);
// The height of the fonts' pictures.
int FontHeight();
// A fit that takes the probe picture as a strip of this many frames.
HvPictureFit ProbeFit(const char* name, int frames);

// Decoding: -1 when the colour is not one of this file's.
int FrameOf(const char* name, juce::Colour c);
int GlyphOf(const char* fontName, juce::Colour c);
int RowOf(const char* name, juce::Colour c);

// A strip of its own (not one of the interface's files), drawn as the probe
// set's strips are, with a picture number no file of the set has.
juce::File WriteExtraStrip(const juce::File& folder, int frames, int frameWidth, int frameHeight, int pictureNumber);
int FrameOfPicture(int pictureNumber, juce::Colour c);

extern const char* const kDial;
extern const char* const kSelectButton;
extern const char* const kMonitorButton;
extern const char* const kVerticalLabels;
extern const char* const kMarker;
extern const char* const kOutputMeter;
extern const char* const kGateLevelMeter;
extern const char* const kGateGainMeter;
extern const char* const kBlueFont;
extern const char* const kSelectionFont;
extern const char* const kRedFont;
extern const char* const kPanel;
extern const char* const kBypassButton;
}
