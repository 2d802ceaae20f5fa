// Level displays. The editor polls the engine and hands each reading, with a
// flag telling whether the engine answered, to a meter value: a value that
// drops to the floor when no valid reading came for a while
// (HvValidMeterVal), or a peak hold that holds a new peak and then falls at a
// fixed rate (HvPeakIndMeterVal). HvMeterBar paints the lit part of a bar
// picture for a value through a piecewise-linear dB scale; HvPeakText shows
// the highest level as a number; HvPeakResetCtl is the click area that resets
// the readouts. Times come from the interface clock (HvHighResSeconds).
// Message thread only.
#pragma once

#include "HvTextWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HvBitmapFont;
class HvEditorHooks;

// ---------------------------------------------------------------------------
// Scales

struct HvScalePoint
{
    float position;  // 0..1 along the bar
    float dB;        // ascending from point to point
};

struct HvMeterScale
{
    const HvScalePoint* points;
    int count;
};

// The position of a level on the scale; limited to the first and last points.
float HvMeterScaleMap(const HvMeterScale& scale, float dB);

// An axis: a proportion of its length for a value, linear or logarithmic.
struct HvRange
{
    float min;
    float max;
    bool logarithmic;
    int size;  // pixels; the caller multiplies
    bool inverted;
};

void HvRangeInit(HvRange& range, float min, float max, int size);
void HvRangeDefault(HvRange& range);
float HvRangeMap(const HvRange& range, float x);

// ---------------------------------------------------------------------------
// Meter values (dB)

class HvMeterVal
{
public:
    explicit HvMeterVal(float floor);
    virtual ~HvMeterVal() = default;

    virtual float getValue();
    // A reading that is not valid is ignored.
    virtual void setValue(float value, bool valid);
    virtual void reset();
    // Whether the value changed since the last call.
    bool takeChanged();

    float getFloor() const { return floor; }
    void setMinMode(bool on) { minMode = on; }

protected:
    void show(float newValue);

    float value;
    float floor;
    bool minMode = false;
    bool changed = false;
};

// Keeps its last valid reading for the validity time, then drops to the floor.
class HvValidMeterVal : public HvMeterVal
{
public:
    explicit HvValidMeterVal(float floor);

    float getValue() override;
    void setValue(float value, bool valid) override;
    void reset() override;

    bool isValid() const { return valid; }
    void setValidityMs(int ms) { validityMs = ms; }

private:
    void expire();

    bool valid = false;
    double lastTime = 0.0;
    int validityMs = 200;
};

// Holds a new peak for the hold time, then falls at the fall rate (dB per
// second) down to the floor. Readings below the value leave the hold or the
// fall running; one at or above it restarts the hold.
class HvPeakIndMeterVal : public HvMeterVal
{
public:
    enum State { kIdle = 0, kHolding = 1, kFalling = 2 };

    HvPeakIndMeterVal(float floor, float fallRate);

    float getValue() override;
    void setValue(float value, bool valid) override;
    void reset() override;

    int getState() const { return state; }
    void setHoldMs(int ms) { holdMs = ms; }
    void setFallAfterHold(bool on) { fallAfterHold = on; }

private:
    void stepBallistics();
    void goIdle();

    int holdMs = 500;
    bool fallAfterHold = true;
    float fallRate;
    int state = kIdle;
    double phaseStart = 0.0;
    float fallStartValue = 0.0f;
};

// ---------------------------------------------------------------------------
// Bars

struct HvMeterBarSpec
{
    const char* imageName;  // in the interface image folder
    bool horizontal;
    bool fillFromTop;
    bool peakLine;
    const HvScalePoint* points;
    int numPoints;
};

// The editor's bars: output meters, gate level and gate gain.
extern const HvMeterBarSpec outputMeterSpec;
extern const HvMeterBarSpec gateLevelMeterSpec;
extern const HvMeterBarSpec gateGainMeterSpec;

// The lit part of a bar picture (the unlit bar is part of the panel). A
// missing picture, or one that does not fit the bar, draws nothing (logged).
class HvMeterBar : public juce::Component
{
public:
    // Neither source is owned; peakSource may be null. The picture is drawn
    // scaled into the bar's size in the editor: one whose size does not fit
    // it is refused (HvPictureFit::scaledInto).
    HvMeterBar(const HvMeterBarSpec& spec, HvMeterVal* valueSource, HvMeterVal* peakSource, int width, int height);

    // The lit segment [first, second) in pixels along the bar, counted from
    // the bottom (vertical) or the left (horizontal); reads the value source.
    juce::Range<int> getLitSegment();
    // The peak line's segment; empty without a peak line.
    juce::Range<int> getPeakSegment();

    void paint(juce::Graphics& g) override;

private:
    int getLength() const;
    void drawSegment(juce::Graphics& g, juce::Range<int> segment) const;

    juce::Image image;
    HvMeterVal* valueSource;
    HvMeterVal* peakSource;
    HvMeterBarSpec spec;
    HvMeterScale scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvMeterBar)
};

// ---------------------------------------------------------------------------
// Readouts

// The highest level since the last reset, in the over font once it went above 0 dB.
class HvPeakText : public HvStaticText
{
public:
    HvPeakText(const HvBitmapFont* normalFont, const HvBitmapFont* overFont);

    void setPeak(float x);
    virtual void resetPeak();
    float getPeak() const { return peak; }

    void setEmptyOnReset(bool on) { emptyOnReset = on; }
    void setMinMode(bool on) { minMode = on; }
    void setBlankWhenNotPositive(bool on) { blankWhenNotPositive = on; }

    void mouseDown(const juce::MouseEvent& e) override;

    // The readout's text for a level: "0" near 0, one decimal below 9.95 in size, else none.
    static juce::String formatPeak(float x);

private:
    const HvBitmapFont* normalFont;
    const HvBitmapFont* overFont;
    bool emptyOnReset = false;
    bool minMode = false;
    bool blankWhenNotPositive = false;
    float peak = -96.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvPeakText)
};

// The invisible click area over the readouts; a click resets them through the owner.
class HvPeakResetCtl : public juce::Component
{
public:
    explicit HvPeakResetCtl(HvEditorHooks* owner);

    void setId(int newId) { id = newId; }
    int getId() const { return id; }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

private:
    HvEditorHooks* owner;
    int id = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvPeakResetCtl)
};
