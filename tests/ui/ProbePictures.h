// The probe pictures: every interface image file, with the names and layouts
// the widgets expect, in which every strip frame, every glyph and every row of
// a plain picture is one flat colour that names it. A snapshot of a widget
// then tells exactly which frame or glyph it drew where.
//
// Colours: red is the file's code; a strip frame f is (code, f, 0x40), a
// glyph k is (code, k, 0x80), row r of a plain picture is (code, r / 256, r % 256).
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace uitest
{
enum class ProbeKind { strip, font, picture };

struct ProbeFile
{
    const char* name;
    ProbeKind kind;
    int frames;       // strips; 1 for the others
    int frameWidth;   // a font's width is the glyph table's
    int frameHeight;
    int code;
};

// Knob strip frames at twice the knob's size, so drawing scales them.
const int kKnobFrameWidth = 88;
const int kKnobFrameHeight = 72;
const int kFontHeight = 12;
const int kMarkerWidth = 14;
const int kMarkerHeight = 8;

const ProbeFile& Probe(const char* name);
bool WriteProbePictures(const juce::File& folder);

juce::Colour FrameColour(const char* name, int frame);
juce::Colour GlyphColour(const char* fontName, int glyph);
juce::Colour RowColour(const char* name, int row);

// A strip of its own (not one of the interface's files), frame f in (code, f, 0x40).
juce::File WriteExtraStrip(const juce::File& folder, int frames, int frameWidth, int frameHeight, int code);
int FrameOfCode(int code, int frames, juce::Colour c);

// Decoding: -1 when the colour is not one of this file's.
int FrameOf(const char* name, juce::Colour c);
int GlyphOf(const char* fontName, juce::Colour c);
int RowOf(const char* name, juce::Colour c);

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
