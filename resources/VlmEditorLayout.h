// Where the editor puts its controls, in editor pixels (768 x 268). The panel
// is drawn around these places: its wells, scales and labels sit exactly where
// the editor's knobs, texts, meters and buttons will be laid over it, and the
// pictures of each control are drawn for these sizes.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vlmpic::layout
{
using R = juce::Rectangle<int>;

inline constexpr int kEditorWidth = 768;
inline constexpr int kEditorHeight = 268;
inline constexpr int kMenuBarHeight = 30;

// Knobs; each value text lies under its knob, as wide, 14 high.
inline const R kThresholdKnob { 655, 101, 44, 36 };
inline const R kRatioKnob { 708, 101, 44, 36 };
inline const R kAttackKnob { 655, 191, 44, 36 };
inline const R kReleaseKnob { 708, 191, 44, 36 };
inline const R kGainKnob { 464, 192, 44, 36 };
inline constexpr int kValueTextOffset = 36;
inline constexpr int kValueTextHeight = 14;

inline R valueTextUnder(R knob)
{
    return { knob.getX(), knob.getY() + kValueTextOffset, knob.getWidth(), kValueTextHeight };
}

// Choice controls: a text and a step button beside it.
inline const R kLookaheadText { 657, 45, 64, 24 };
inline const R kLookaheadStep { 722, 42, 32, 32 };
inline const R kKneeText { 550, 45, 64, 24 };
inline const R kKneeStep { 615, 42, 32, 32 };

inline const R kMonitorButton { 565, 90, 58, 32 };

// Output meters and their peak readouts.
inline const R kLeftOutputBar { 457, 67, 11, 109 };
inline const R kRightOutputBar { 504, 67, 11, 109 };
inline const R kLeftPeakText { 452, 48, 18, 15 };
inline const R kRightPeakText { 499, 48, 18, 15 };

// Gate meters and the threshold marker beside the level meter.
inline const R kGateLevelBar { 562, 158, 11, 73 };
inline const R kGateGainBar { 609, 158, 11, 73 };
inline const R kThresholdMarker { 548, 151, 14, 88 };
// The marker is as wide as its track; its point sits on its middle row, which
// lines up with the level meter's top at the top of the track.
inline constexpr int kMarkerSize = 14;

// The gate display, its grid and the axis label strips around it.
inline const R kGateDisplay { 41, 67, 393, 177 };
inline const R kPlotInDisplay { 1, 1, 391, 175 };
inline const R kVerticalLabels { 19, 64, 22, 184 };
inline const R kHorizontalLabels { 36, 54, 399, 13 };

// The menu bar's controls (relative to the menu bar at 0, 0).
inline const R kBypassButton { 0, 0, 47, 30 };
inline const R kUndoButton { 47, 0, 41, 30 };
inline const R kCopyButton { 87, 0, 41, 30 };
inline const R kAButton { 127, 0, 21, 30 };
inline const R kBButton { 147, 0, 21, 30 };
inline const R kPreviousButton { 167, 0, 21, 30 };
inline const R kPresetName { 187, 6, 224, 18 };
inline const R kNextButton { 411, 0, 21, 30 };
inline const R kPresetButton { 430, 0, 41, 30 };
inline const R kToolsButton { 470, 0, 41, 30 };

// The plot area in editor pixels.
inline R plotArea()
{
    return kPlotInDisplay + kGateDisplay.getPosition();
}

// The gate display's scales divide the plot into quarters of the time range
// and eighths of the level range, whatever range is chosen.
inline constexpr int kTimeDivisions = 4;
inline constexpr int kLevelDivisions = 8;
} // namespace vlmpic::layout
