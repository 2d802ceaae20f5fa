// The drawing of each picture, in control pixels. Frame numbers follow the
// widgets' use of the strips: for two-frame buttons 0 up and 1 down (or on);
// for four-frame buttons 0 off, 1 pressed, 2 on, 3 pressed while on.
#pragma once

#include "VlmPictureKit.h"

namespace vlmpic
{
inline constexpr int kKnobFrames = 131;
inline constexpr int kTimeLabelFrames = 4;
inline constexpr int kLevelLabelFrames = 14;

// Knob and buttons of the panel
void drawKnobFrame(juce::Graphics&, const Typefaces&, int frame);
void drawStepButtonFrame(juce::Graphics&, const Typefaces&, int frame);
void drawMonitorButtonFrame(juce::Graphics&, const Typefaces&, int frame);
void drawThresholdMarker(juce::Graphics&, const Typefaces&, int frame);

// Gate display: grid and axis labels. Time-label frames 0 to 3 show ranges of
// 1, 2, 4 and 8 seconds; level-label frame k a range of levelLabelRange(k) dB.
int timeLabelSeconds(int frame);
int levelLabelRange(int frame);
void drawGrid(juce::Graphics&, const Typefaces&, int frame);
void drawTimeLabelsFrame(juce::Graphics&, const Typefaces&, int frame);
void drawLevelLabelsFrame(juce::Graphics&, const Typefaces&, int frame);

// Meter bars (lit) and the matching unlit colours the panel draws beneath them.
void drawOutputMeter(juce::Graphics&, const Typefaces&, int frame);
void drawGateLevelMeter(juce::Graphics&, const Typefaces&, int frame);
void drawGateGainMeter(juce::Graphics&, const Typefaces&, int frame);
enum class MeterKind
{
    output,
    gateLevel,
    gateGain
};
void drawUnlitMeter(juce::Graphics&, juce::Rectangle<int> bar, MeterKind kind);

// Bitmap fonts
inline constexpr int kFontHeight = 12;
void drawFontBlue(juce::Graphics&, const Typefaces&, int frame);
void drawFontBlueNeg(juce::Graphics&, const Typefaces&, int frame);
void drawFontRed(juce::Graphics&, const Typefaces&, int frame);

// Menu bar keys
void drawBypassKey(juce::Graphics&, const Typefaces&, int frame);
void drawUndoKey(juce::Graphics&, const Typefaces&, int frame);
void drawCopyKey(juce::Graphics&, const Typefaces&, int frame);
void drawAKey(juce::Graphics&, const Typefaces&, int frame);
void drawBKey(juce::Graphics&, const Typefaces&, int frame);
void drawPreviousKey(juce::Graphics&, const Typefaces&, int frame);
void drawNextKey(juce::Graphics&, const Typefaces&, int frame);
void drawPresetKey(juce::Graphics&, const Typefaces&, int frame);
void drawToolsKey(juce::Graphics&, const Typefaces&, int frame);

// Panel and About logo
void drawPanel(juce::Graphics&, const Typefaces&, int frame);
void drawProductName(juce::Graphics&, const Typefaces&, juce::Rectangle<float> area, bool withMaker);
void drawAboutLogo(juce::Graphics&, const Typefaces&, int frame);
} // namespace vlmpic
