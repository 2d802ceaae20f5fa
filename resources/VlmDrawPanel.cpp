// The panel behind every control, and the About logo. The panel carries what
// does not move: the plates, the wells behind the readouts and meters (with
// the meters' unlit bars), the scales beside the meters and every control's
// label, all placed from the editor's layout.
#include "VlmDrawings.h"
#include "VlmEditorLayout.h"

#include <array>

namespace vlmpic
{
namespace
{
    using namespace layout;
    using F = juce::Rectangle<float>;

    constexpr float kLabelHeight = 8.0f;
    constexpr float kScaleHeight = 7.0f;
    // All three plates share this top and bottom, which makes each 229 units high; the fixed y
    // values further down are chosen to fall between 34 and 263.
    constexpr float kPlateTop = 34.0f, kPlateBottom = 263.0f;

    // Bridges the layout's whole-number rectangles to the float ones used for wells; the meter
    // bars also stay whole, because drawUnlitMeter fills them pixel by pixel.
    F f(R r)
    {
        return r.toFloat();
    }

    // A caption centred over a control (or any span), with its bottom at y.
    void labelAbove(juce::Graphics& g, const Typefaces& faces, const juce::String& text, float centreX, float bottom,
                    juce::Colour colour = colours::label)
    {
        // The box is a fixed 80 units wide, so neighbouring captions may have overlapping boxes
        // and it is their text that must stay apart. A centre of 486 with bottom 46 gives a box
        // from 446 to 526 and from 36 to 46.
        drawLabel(g, faces, text, { centreX - 40.0f, bottom - 10.0f, 80.0f, 10.0f }, juce::Justification::centredBottom,
                  colour, kLabelHeight);
    }

    void drawBackground(juce::Graphics& g)
    {
        // The gradient runs over the whole editor height, and fillAll then paints the entire clip
        // region with it. That would cover earlier drawing, so this step has to come before the
        // toolbar and the plates.
        g.setGradientFill(juce::ColourGradient(colours::panelTop, 0.0f, 0.0f, colours::panelBottom, 0.0f,
                                               (float) kEditorHeight, false));
        g.fillAll();
    }

    void drawToolbar(juce::Graphics& g, const Typefaces& faces)
    {
        const F bar(0.0f, 0.0f, (float) kEditorWidth, (float) kMenuBarHeight);
        g.setGradientFill(juce::ColourGradient(colours::toolbarTop, 0.0f, 0.0f, colours::toolbarBottom, 0.0f,
                                               bar.getBottom(), false));
        g.fillRect(bar);
        g.setColour(juce::Colour(0xff08090b));
        // The dark edge takes the last unit inside the bar. The highlight below it, white at 18 of
        // 255 alpha, starts at the bar's bottom and so lies on the panel background, which must
        // already be painted.
        g.fillRect(bar.withTop(bar.getBottom() - 1.0f));
        g.setColour(juce::Colour(0x12ffffff));
        g.fillRect(F(0.0f, bar.getBottom(), bar.getWidth(), 0.5f));
        drawWell(g, f(kPresetName), 2.0f);
        drawProductName(g, faces, { 540.0f, 4.0f, 220.0f, 22.0f }, true);
    }

    // The well goes down first because drawUnlitMeter then paints over each pixel of the bar. It
    // uses the same colour and shading code as the lit pictures, so a lit row copied over the
    // panel matches the unlit rows around it.
    void drawMeterWell(juce::Graphics& g, R bar, MeterKind kind)
    {
        drawWell(g, f(bar), 0.0f);
        drawUnlitMeter(g, bar, kind);
    }

    // A meter scale: the meters' scales put a dB value at every sixth of the
    // bar; the texts are given from the top (1) down to the bottom (0). Ticks
    // touch the bars at tickLeft and tickRight (a negative value: none).
    using SixthsFromTop = std::array<const char*, 7>;

    // Only the x and width of textColumn matter: its y and height are replaced for each text,
    // which is why callers pass 0 for y. The texts are plain strings, so nothing ties them to the
    // meter's real scale; whoever changes that scale must change the texts too.
    void drawScale(juce::Graphics& g, const Typefaces& faces, R bar, const SixthsFromTop& texts, F textColumn,
                   juce::Justification justification, float tickLeft, float tickRight)
    {
        for (size_t i = 0; i < texts.size(); ++i)
        {
            // Index 0 is the top of the bar and index 6 the bottom. On a bar 120 units high, index
            // 2 gives position 4/6 and a y 80 units above the bottom.
            const float position = 1.0f - (float) i / 6.0f;
            const float y = (float) bar.getBottom() - position * (float) bar.getHeight();
            // The 8-unit text box is centred on its tick, except at the ends, where it may stand
            // out by 2.5 units at most. The top text would start 4 units above the bar and is
            // moved to 2.5; the bottom one is raised by 1.5 in the same way.
            const float top = juce::jlimit((float) bar.getY() - 2.5f, (float) bar.getBottom() - 5.5f, y - 4.0f);
            drawLabel(g, faces, texts[i], textColumn.withY(top).withHeight(8.0f), justification, colours::scale,
                      kScaleHeight);
            g.setColour(colours::labelDim);
            // A tick is one unit high and centred on y. The limits keep the first and last ticks
            // wholly within the bar's height instead of half outside it.
            const float lineY = juce::jlimit((float) bar.getY(), (float) bar.getBottom() - 1.0f, y - 0.5f);
            if (tickLeft >= 0.0f)
                g.fillRect(F(tickLeft, lineY, 2.0f, 1.0f));
            if (tickRight >= 0.0f)
                g.fillRect(F(tickRight, lineY, 2.0f, 1.0f));
        }
    }

    void drawGateDisplaySection(juce::Graphics& g, const Typefaces& faces)
    {
        // The plates span 6 to 442, 446 to 526 and 530 to 762, with gaps of 4 between them. A
        // change to one width means moving its neighbours, and the fixed x values used on them, as
        // well.
        const F plate(6.0f, kPlateTop, 436.0f, kPlateBottom - kPlateTop);
        drawPlate(g, plate);
        drawLabel(g, faces, "GATE", { 14.0f, 37.0f, 80.0f, 10.0f }, juce::Justification::centredLeft, colours::label,
                  kLabelHeight);
        // The legend names the display's three traces in their own colours.
        struct Entry
        {
            const char* name;
            juce::Colour colour;
            // Left end of the 7-unit colour line; the name starts 10 units to its right. Entries
            // are spaced by hand and their text boxes overlap: LEVEL's text starts at 302 and
            // GAIN's line at 336, so that name has 34 units to fit in.
            float x;
        };
        const Entry legend[] = { { "LEVEL", colours::levelTrace, 292.0f },
                                 { "GAIN", colours::gainTrace.brighter(0.3f), 336.0f },
                                 { "THRESHOLD", colours::thresholdLine, 374.0f } };
        for (const auto& e : legend)
        {
            g.setColour(e.colour);
            g.fillRect(F(e.x, 42.0f, 7.0f, 1.5f));
            drawLabel(g, faces, e.name, { e.x + 10.0f, 37.0f, 60.0f, 10.0f }, juce::Justification::centredLeft,
                      colours::labelDim, 7.0f);
        }
        drawLabel(g, faces, "dB", { 19.0f, 53.0f, 19.0f, 10.0f }, juce::Justification::centredRight, colours::labelDim,
                  kScaleHeight);
        // The panel supplies just the well here. The grid and the axis labels are separate
        // pictures, since the labels change with the chosen range while the panel stays the same.
        drawWell(g, f(kGateDisplay), 0.0f);
        drawLabel(g, faces, "CLICK A SCALE TO CHANGE ITS RANGE", { 41.0f, 250.0f, 393.0f, 9.0f },
                  juce::Justification::centredRight, colours::labelDim.withAlpha(0.8f), 6.5f);
    }

    void drawOutputSection(juce::Graphics& g, const Typefaces& faces)
    {
        const F plate(446.0f, kPlateTop, 80.0f, kPlateBottom - kPlateTop);
        drawPlate(g, plate);
        const float centre = plate.getCentreX();
        labelAbove(g, faces, "OUTPUT", centre, 46.0f);
        drawWell(g, f(kLeftPeakText), 1.5f);
        drawWell(g, f(kRightPeakText), 1.5f);
        drawLabel(g, faces, "PEAK", { 470.0f, (float) kLeftPeakText.getY(), 29.0f, 15.0f },
                  juce::Justification::centred, colours::labelDim, 6.5f);
        drawMeterWell(g, kLeftOutputBar, MeterKind::output);
        drawMeterWell(g, kRightOutputBar, MeterKind::output);
        // These steps are uneven and must agree with outputColour: -3 at index 1 sits at 5/6 of
        // the bar, where red begins, and -6 at index 2 sits at 4/6, where amber begins.
        const SixthsFromTop marks = { "0", "-3", "-6", "-12", "-24", "-48", "-96" };
        // One text column serves both bars, with ticks one unit clear of each: the right-hand
        // ticks start 3 units before the right bar and are 2 wide. Heights come from the left bar
        // alone, so the two bars must share their top and height.
        drawScale(g, faces, kLeftOutputBar, marks, { 472.0f, 0.0f, 28.0f, 8.0f }, juce::Justification::centred,
                  (float) kLeftOutputBar.getRight() + 1.0f, (float) kRightOutputBar.getX() - 3.0f);
        labelAbove(g, faces, "L", (float) kLeftOutputBar.getCentreX(), 188.0f, colours::labelDim);
        labelAbove(g, faces, "R", (float) kRightOutputBar.getCentreX(), 188.0f, colours::labelDim);
        labelAbove(g, faces, "GAIN", (float) kGainKnob.getCentreX(), 188.0f);
        drawWell(g, f(valueTextUnder(kGainKnob)), 1.5f);
    }

    void drawChoiceControls(juce::Graphics& g, const Typefaces& faces)
    {
        // The caption is centred over the readout and its step control taken together, from the
        // left edge of the one to the right edge of the other, so it stays centred if either is
        // resized in the layout.
        labelAbove(g, faces, "KNEE", (float) (kKneeText.getX() + kKneeStep.getRight()) * 0.5f, 43.0f);
        labelAbove(g, faces, "LOOKAHEAD", (float) (kLookaheadText.getX() + kLookaheadStep.getRight()) * 0.5f, 43.0f);
        drawWell(g, f(kKneeText), 2.0f);
        drawWell(g, f(kLookaheadText), 2.0f);
        labelAbove(g, faces, "MONITOR", (float) kMonitorButton.getCentreX(), 89.0f);
    }

    void drawGateMeters(juce::Graphics& g, const Typefaces& faces)
    {
        labelAbove(g, faces, "LEVEL", (float) kGateLevelBar.getCentreX(), 150.0f);
        labelAbove(g, faces, "GR", (float) kGateGainBar.getCentreX(), 150.0f);
        drawMeterWell(g, kGateLevelBar, MeterKind::gateLevel);
        drawMeterWell(g, kGateGainBar, MeterKind::gateGain);
        // Even steps of 12 dB over a range of 72, so -36 falls at half height; the gain scale
        // below uses steps of 6 over 36. Each scale serves a single bar, hence the -1 that leaves
        // out the right-hand ticks.
        const SixthsFromTop level = { "0", "-12", "-24", "-36", "-48", "-60", "-72" };
        drawScale(g, faces, kGateLevelBar, level, { 579.0f, 0.0f, 28.0f, 8.0f }, juce::Justification::centredLeft,
                  (float) kGateLevelBar.getRight() + 1.0f, -1.0f);
        const SixthsFromTop gain = { "0", "-6", "-12", "-18", "-24", "-30", "-36" };
        drawScale(g, faces, kGateGainBar, gain, { 626.0f, 0.0f, 27.0f, 8.0f }, juce::Justification::centredLeft,
                  (float) kGateGainBar.getRight() + 1.0f, -1.0f);
    }

    void drawKnobLabels(juce::Graphics& g, const Typefaces& faces)
    {
        struct Knob
        {
            R bounds;
            const char* name;
        };
        const Knob knobs[] = { { kThresholdKnob, "THRESHOLD" },
                               { kRatioKnob, "RATIO" },
                               { kAttackKnob, "ATTACK" },
                               { kReleaseKnob, "RELEASE" } };
        for (const auto& k : knobs)
        {
            // The caption ends one unit above the knob, and the value well comes from
            // valueTextUnder, so both follow the knob when the layout moves it.
            labelAbove(g, faces, k.name, (float) k.bounds.getCentreX(), (float) k.bounds.getY() - 1.0f);
            drawWell(g, f(valueTextUnder(k.bounds)), 1.5f);
        }
    }

    void drawGateSection(juce::Graphics& g, const Typefaces& faces)
    {
        // The plate is the ground for the whole section and has to be drawn before the controls'
        // wells, meters and captions.
        const F plate(530.0f, kPlateTop, 232.0f, kPlateBottom - kPlateTop);
        drawPlate(g, plate);
        drawChoiceControls(g, faces);
        drawGateMeters(g, faces);
        drawKnobLabels(g, faces);
    }
} // namespace

void drawProductName(juce::Graphics& g, const Typefaces& faces, juce::Rectangle<float> area, bool withMaker)
{
    // "VELMORA" in light metal, the "6" in the accent colour, right-aligned;
    // as tall as the area allows while the name still fits its width.
    constexpr float kerning = 0.08f, gapInHeights = 0.22f;
    // Must add up the same parts that are drawn below: the name with kerning, the digit without
    // it, and the gap. Each part grows in proportion to the height, so a single scaling step is
    // enough to make the name fit.
    auto measure = [&](float height) {
        auto spaced = juce::Font(faces.bold).withHeight(height);
        spaced.setExtraKerningFactor(kerning);
        return spaced.getStringWidthFloat("VELMORA") + juce::Font(faces.bold).withHeight(height).getStringWidthFloat("6")
               + gapInHeights * height;
    };
    float height = area.getHeight() * 0.78f;
    // Shrinks but never enlarges. An area 34 high starts at 26.52; if the name measured 200 there
    // and the area were 156 wide, the factor 0.78 would bring the height to about 20.7.
    height *= juce::jmin(1.0f, area.getWidth() / measure(height));
    const auto nameFont = juce::Font(faces.bold).withHeight(height);
    auto spaced = nameFont;
    spaced.setExtraKerningFactor(kerning);
    const float sixWidth = nameFont.getStringWidthFloat("6");
    const float nameWidth = spaced.getStringWidthFloat("VELMORA");
    const float gap = height * gapInHeights;
    const float right = area.getRight();
    g.setFont(spaced);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, area.getY(), juce::Colour(0xff9aa4ae), 0.0f,
                                           area.getBottom(), false));
    // Placed from the right edge backwards: digit, gap, name. The boxes are 4 and 2 units wider
    // than the measured text so that rounding cannot cut off the last letter; with left
    // justification the spare width does not shift the text.
    g.drawText("VELMORA", F(right - sixWidth - gap - nameWidth, area.getY(), nameWidth + 4.0f, area.getHeight()),
               juce::Justification::centredLeft, false);
    g.setFont(nameFont);
    g.setColour(colours::accent);
    g.drawText("6", F(right - sixWidth, area.getY(), sixWidth + 2.0f, area.getHeight()),
               juce::Justification::centredLeft, false);
    // The maker's line takes what is left of the area, ending two gaps before the name. It needs
    // an area clearly wider than the name: where the name has been shrunk to fill the width,
    // nothing remains for it.
    if (withMaker)
        drawLabel(g, faces, "HALVORN  NOISE GATE",
                  F(area.getX(), area.getY(), right - sixWidth - nameWidth - gap * 3.0f - area.getX(), area.getHeight()),
                  juce::Justification::centredRight, colours::labelDim, 7.0f);
}

void drawPanel(juce::Graphics& g, const Typefaces& faces, int)
{
    drawBackground(g);
    drawToolbar(g, faces);
    drawGateDisplaySection(g, faces);
    drawOutputSection(g, faces);
    drawGateSection(g, faces);
}

void drawAboutLogo(juce::Graphics& g, const Typefaces& faces, int)
{
    // An emblem: a tone burst opened and closed by the gate's envelope.
    const F emblem(12.0f, 26.0f, 62.0f, 50.0f);
    g.setColour(colours::well);
    g.fillRoundedRectangle(emblem, 6.0f);
    g.setColour(juce::Colour(0xff3c4650));
    // Pulled in by half a unit so that the one-unit outline lies wholly inside the filled shape.
    g.drawRoundedRectangle(emblem.reduced(0.5f), 6.0f, 1.0f);
    const float mid = emblem.getCentreY();
    // With the emblem centred at y 51, the envelope rests at 67, rises between x 30 and 36, holds
    // at 35 until x 50 and falls back by x 60.
    juce::Path envelope;
    envelope.startNewSubPath(emblem.getX() + 6.0f, mid + 16.0f);
    envelope.lineTo(emblem.getX() + 18.0f, mid + 16.0f);
    envelope.lineTo(emblem.getX() + 24.0f, mid - 16.0f);
    envelope.lineTo(emblem.getRight() - 24.0f, mid - 16.0f);
    envelope.lineTo(emblem.getRight() - 14.0f, mid + 16.0f);
    envelope.lineTo(emblem.getRight() - 6.0f, mid + 16.0f);
    juce::Path wave;
    // Seven cycles over 120 segments give about 17 segments each, enough for the line to look
    // curved.
    for (int i = 0; i <= 120; ++i)
    {
        const float t = (float) i / 120.0f;
        const float x = emblem.getX() + 8.0f + t * (emblem.getWidth() - 16.0f);
        // Repeats the envelope's two ramps, 6 units wide on the left and 10 on the right, so its
        // corner offsets must be changed in both places. At x 33 the result is 0.5 and the
        // amplitude 8; fully open it is 14, which stays inside the envelope's 16.
        const float open = juce::jlimit(0.0f, 1.0f, juce::jmin((x - emblem.getX() - 18.0f) / 6.0f,
                                                               (emblem.getRight() - 14.0f - x) / 10.0f));
        const float amplitude = 2.0f + 12.0f * open;
        const float y = mid - amplitude * std::sin(t * juce::MathConstants<float>::twoPi * 7.0f);
        if (i == 0)
            wave.startNewSubPath(x, y);
        else
            wave.lineTo(x, y);
    }
    g.setColour(colours::levelTrace.withAlpha(0.85f));
    g.strokePath(wave, juce::PathStrokeType(1.2f));
    g.setColour(colours::accent);
    g.strokePath(envelope, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The name, both lines of text and the rule all end at x 242. The maker's line is left out of
    // this call because it is drawn separately under the rule.
    drawProductName(g, faces, { 86.0f, 24.0f, 156.0f, 34.0f }, false);
    drawLabel(g, faces, "NOISE GATE", { 92.0f, 60.0f, 150.0f, 12.0f }, juce::Justification::centredRight,
              colours::label, 10.0f);
    g.setColour(colours::accent.withAlpha(0.6f));
    g.fillRect(F(92.0f, 78.0f, 150.0f, 1.0f));
    drawLabel(g, faces, "HALVORN", { 92.0f, 82.0f, 150.0f, 12.0f }, juce::Justification::centredRight,
              colours::labelDim, 9.0f);
}
} // namespace vlmpic
