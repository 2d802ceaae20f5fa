/*
 * Turns meter readings into bar pixels and peak text. A value source holds a reading and applies
 * its own rule for letting it go, HvMeterScaleMap converts the reading to a share of the bar, and
 * HvMeterBar cuts the matching stretch out of its picture. Held values age only when a source is
 * fed or asked, so getValue can itself change the value and raise the changed flag, and painting
 * moves the ballistics on. HvPeakText keeps a peak of its own, apart from these sources.
 */
#include "HvMeters.h"

#include "HvBitmapFont.h"
#include "HvClock.h"
#include "HvEditorHooks.h"
#include "HvImageWidgets.h"
#include "HvPlatform.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Scales

float HvMeterScaleMap(const HvMeterScale& scale, float x)
{
    // Without a scale the reading is taken as the position itself.
    if (scale.points == nullptr || scale.count <= 0)
        return x;
    const HvScalePoint* p = scale.points;
    // A reading that is not a number shows as the bottom of the scale.
    if (std::isnan(x) || x <= p[0].dB)
        return p[0].position;
    if (x >= p[scale.count - 1].dB)
        return p[scale.count - 1].position;
    // The points must rise in dB. The search keeps p[lo].dB <= x < p[hi].dB; the two tests above
    // ensure this at the start and also settle a scale of one point.
    int lo = 0;
    int hi = scale.count - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (x >= p[mid].dB)
            lo = mid;
        else
            hi = mid;
    }
    // Linear between the two neighbours: on kOutputScale, -9 dB lies halfway between -12 (0.5) and
    // -6 (2/3), which gives about 0.583.
    return (p[hi].position - p[lo].position) / (p[hi].dB - p[lo].dB) * (x - p[lo].dB) + p[lo].position;
}

void HvRangeInit(HvRange& range, float min, float max, int size)
{
    range = { min, max, false, size, false };
}

void HvRangeDefault(HvRange& range)
{
    range = { 0.0f, 1.0f, false, 100, false };
}

// The result is not limited, so x outside the range maps outside 0..1. Min and max must differ,
// and a logarithmic range needs positive numbers: 200 in 20..20000 gives log 10 / log 1000 = 1/3,
// or 2/3 when inverted.
float HvRangeMap(const HvRange& range, float x)
{
    float proportion;
    if (range.logarithmic)
        proportion = static_cast<float>(std::log(static_cast<double>(x) / range.min)
                                        / std::log(static_cast<double>(range.max) / range.min));
    else
        proportion = (x - range.min) / (range.max - range.min);
    return range.inverted ? 1.0f - proportion : proportion;
}

// ---------------------------------------------------------------------------
// HvMeterVal

HvMeterVal::HvMeterVal(float floorToUse) : value(floorToUse), floor(floorToUse) {}

float HvMeterVal::getValue()
{
    return value;
}

void HvMeterVal::show(float newValue)
{
    // The flag is only ever raised here, so a change stays noted until takeChanged collects it.
    if (newValue != value)
        changed = true;
    value = newValue;
}

void HvMeterVal::setValue(float v, bool valid)
{
    if (valid)
        show(v);
}

void HvMeterVal::reset()
{
    value = floor;
    changed = true;
}

bool HvMeterVal::takeChanged()
{
    // Reading clears the flag, so a second caller would miss the change.
    const bool was = changed;
    changed = false;
    return was;
}

// ---------------------------------------------------------------------------
// HvValidMeterVal

HvValidMeterVal::HvValidMeterVal(float floorToUse) : HvMeterVal(floorToUse) {}

void HvValidMeterVal::expire()
{
    // Once reset has cleared valid, this does not fire again; otherwise each later getValue would
    // raise the changed flag anew.
    if (valid && HvHighResSeconds() - lastTime > validityMs / 1000.0)
        reset();
}

void HvValidMeterVal::setValue(float v, bool isValidReading)
{
    if (!isValidReading)
    {
        // An invalid reading does not wipe the last good one at once; that one stays until
        // validityMs has passed.
        expire();
        return;
    }
    show(v);
    valid = true;
    lastTime = HvHighResSeconds();
}

float HvValidMeterVal::getValue()
{
    expire();
    return value;
}

void HvValidMeterVal::reset()
{
    HvMeterVal::reset();
    valid = false;
    lastTime = 0.0;
}

// ---------------------------------------------------------------------------
// HvPeakIndMeterVal

HvPeakIndMeterVal::HvPeakIndMeterVal(float floorToUse, float fallRateToUse)
    : HvMeterVal(floorToUse), fallRate(fallRateToUse)
{
}

void HvPeakIndMeterVal::goIdle()
{
    value = floor;
    changed = true;
    phaseStart = 0.0;
    state = kIdle;
}

// Moves from holding to falling to idle by the clock, so the speed does not depend on how often it
// is called.
void HvPeakIndMeterVal::stepBallistics()
{
    const double now = HvHighResSeconds();
    if (state == kHolding && (now - phaseStart) * 1000.0 > holdMs)
    {
        if (!fallAfterHold)
        {
            goIdle();
            return;
        }
        // The fall starts when the end of the hold is noticed, not when it was due, so a late call
        // causes no jump.
        fallStartValue = value;
        phaseStart = now;
        state = kFalling;
    }
    if (state == kFalling)
    {
        // Computed from the start of the fall, not step by step: from -6 at a rate of 20, half a
        // second later it is -16.
        const float e = static_cast<float>(fallStartValue - (now - phaseStart) * fallRate);
        // Reaching the floor ends the fall.
        if (e <= floor)
            goIdle();
        else
            show(e);
    }
}

void HvPeakIndMeterVal::setValue(float v, bool valid)
{
    // An equal reading counts too and starts the hold again. A weaker one is passed over until the
    // falling value has come down to it. A reading that is not a number fails both comparisons.
    if (valid && (minMode ? v <= value : v >= value))
    {
        show(v);
        state = kHolding;
        phaseStart = HvHighResSeconds();
    }
    stepBallistics();
}

float HvPeakIndMeterVal::getValue()
{
    stepBallistics();
    return value;
}

void HvPeakIndMeterVal::reset()
{
    value = floor;
    state = kIdle;
    phaseStart = 0.0;
    changed = true;
}

// ---------------------------------------------------------------------------
// The editor's bar specifications

namespace
{
// Seven points spaced a sixth of the bar apart. The top sixth covers 3 dB and the bottom one 48,
// so the bar is finest near 0.
const HvScalePoint kOutputScale[] = {
    { 0.0f, -96.0f }, { 1.0f / 6, -48.0f }, { 1.0f / 3, -24.0f }, { 0.5f, -12.0f },
    { 2.0f / 3, -6.0f }, { 5.0f / 6, -3.0f }, { 1.0f, 0.0f },
};
// Every sixth covers 12 dB here, so this scale is linear in dB.
const HvScalePoint kGateLevelScale[] = {
    { 0.0f, -72.0f }, { 1.0f / 6, -60.0f }, { 1.0f / 3, -48.0f }, { 0.5f, -36.0f },
    { 2.0f / 3, -24.0f }, { 5.0f / 6, -12.0f }, { 1.0f, 0.0f },
};
// Also linear, with 6 dB to a sixth.
const HvScalePoint kGateGainScale[] = {
    { 0.0f, -36.0f }, { 1.0f / 6, -30.0f }, { 1.0f / 3, -24.0f }, { 0.5f, -18.0f },
    { 2.0f / 3, -12.0f }, { 5.0f / 6, -6.0f }, { 1.0f, 0.0f },
};
}

// The 7 is the number of points in the table and has to change with it, since HvMeterScaleMap
// reads that many.
const HvMeterBarSpec outputMeterSpec = { "Halvorn_QD_OUTPUTmeter.png", false, false, true, kOutputScale, 7 };
const HvMeterBarSpec gateLevelMeterSpec = { "Halvorn_QT_dynmeter_brightgreen.png", false, false, false,
                                            kGateLevelScale, 7 };
const HvMeterBarSpec gateGainMeterSpec = { "Halvorn_QT_dynmeter_darkblue.png", false, true, false, kGateGainScale, 7 };

// ---------------------------------------------------------------------------
// HvMeterBar

HvMeterBar::HvMeterBar(const HvMeterBarSpec& specToUse, HvMeterVal* valueSourceToUse, HvMeterVal* peakSourceToUse,
                       int width, int height)
    : valueSource(valueSourceToUse),
      peakSource(peakSourceToUse),
      spec(specToUse),
      scale { specToUse.points, specToUse.numPoints }
{
    image = HvLoadGuiImage(spec.imageName, HvPictureFit::scaledInto(1, 1, width, height));
}

int HvMeterBar::getLength() const
{
    return spec.horizontal ? getWidth() : getHeight();
}

juce::Range<int> HvMeterBar::getLitSegment()
{
    if (valueSource == nullptr)
        return {};
    const float len = static_cast<float>(getLength());
    // To the nearest pixel, halves away from zero (as the marker rounds).
    const int p = static_cast<int>(std::lround(HvMeterScaleMap(scale, valueSource->getValue()) * len));
    // With 120 pixels and a position of 2/3, p is 80: the lit part is 0 to 80, or 80 to 120 when
    // filling from the top.
    return spec.fillFromTop ? juce::Range<int>(p, getLength()) : juce::Range<int>(0, p);
}

juce::Range<int> HvMeterBar::getPeakSegment()
{
    if (!spec.peakLine || peakSource == nullptr)
        return {};
    const float len = static_cast<float>(getLength());
    // One pixel just inside the lit end: at position 1 on 120 pixels it is pixel 119. At position
    // 0 a bar filled from the bottom gets -1, which drawSegment clips away.
    const int h = static_cast<int>(HvMeterScaleMap(scale, peakSource->getValue()) * len) - (spec.fillFromTop ? 0 : 1);
    return { h, h + 1 };
}

void HvMeterBar::drawSegment(juce::Graphics& g, juce::Range<int> segment) const
{
    // Clipping comes first: it also stops a bar of length 0 before the division by len.
    segment = segment.getIntersectionWith({ 0, getLength() });
    if (segment.isEmpty() || !image.isValid())
        return;
    // Positions along the picture in proportion; one to one when the picture
    // is as long as the bar.
    const int imageLength = spec.horizontal ? image.getWidth() : image.getHeight();
    const int len = getLength();
    // Both ends go through the same mapping, so segments that meet on the bar meet in the picture.
    // With a picture of 240 and a bar of 120, pixels 60 to 61 take rows 120 to 122.
    auto toImage = [imageLength, len](int pixel) { return static_cast<int>(static_cast<juce::int64>(pixel) * imageLength / len); };
    const int ia = toImage(segment.getStart());
    const int ib = toImage(segment.getEnd());
    if (ib <= ia)
        return;
    if (spec.horizontal)
    {
        HvDrawImageSection(g, image, { segment.getStart(), 0, segment.getLength(), getHeight() },
                           { ia, 0, ib - ia, image.getHeight() });
    }
    else
    {
        // Positions count from the bottom.
        const int h = getHeight();
        // Image rows count from the top, so both rectangles are turned over by their end, not
        // their start.
        HvDrawImageSection(g, image, { 0, h - segment.getEnd(), getWidth(), segment.getLength() },
                           { 0, imageLength - ib, image.getWidth(), ib - ia });
    }
}

void HvMeterBar::paint(juce::Graphics& g)
{
    drawSegment(g, getLitSegment());
    // Drawn after the lit part, so the peak line lies on top.
    drawSegment(g, getPeakSegment());
}

// ---------------------------------------------------------------------------
// HvPeakText

HvPeakText::HvPeakText(const HvBitmapFont* normalFontToUse, const HvBitmapFont* overFontToUse)
    : HvStaticText(normalFontToUse), normalFont(normalFontToUse), overFont(overFontToUse)
{
    centreHorizontally();
    centreVertically();
    resetPeak();
}

juce::String HvPeakText::formatPeak(float x)
{
    // Gives a plain "0" where one decimal would print "0.0" or "-0.0".
    if (std::fabs(x) < 0.05f)
        return "0";
    char text[128];
    // The "C" locale: a host's decimal comma must not reach the readout.
    HvPlatformFormat(text, sizeof(text), std::fabs(x) < 9.95f ? "%.1f" : "%.0f", static_cast<double>(x));
    return text;
}

void HvPeakText::setPeak(float x)
{
    // Negated so that a reading that is not a number is turned away as well.
    if (!(minMode ? x < peak : x > peak))
        return;
    peak = x;
    // The over font stays, whatever follows, until resetPeak.
    if (x > 0.0f)
        setFont(overFont);
    setText(peak <= 0.0f && blankWhenNotPositive ? juce::String() : formatPeak(x));
}

void HvPeakText::resetPeak()
{
    // The start value is also the threshold: only a reading above -96, or below 0 in minMode,
    // replaces the reset text.
    peak = minMode ? 0.0f : -96.0f;
    setText(emptyOnReset ? juce::String() : minMode ? juce::String("0") : juce::String("-96"));
    setFont(normalFont);
    repaint();
}

void HvPeakText::mouseDown(const juce::MouseEvent&)
{
    resetPeak();
}

// ---------------------------------------------------------------------------
// HvPeakResetCtl

HvPeakResetCtl::HvPeakResetCtl(HvEditorHooks* ownerToUse) : owner(ownerToUse) {}

void HvPeakResetCtl::mouseDown(const juce::MouseEvent&)
{
    // Passes the click on with this area's id and resets nothing itself.
    if (owner != nullptr)
        owner->peakResetClicked(id);
}

// Paints nothing: the control is a click area over whatever lies beneath it.
void HvPeakResetCtl::paint(juce::Graphics&) {}
