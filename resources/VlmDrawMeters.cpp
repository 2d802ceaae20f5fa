// Meter bars. A meter widget copies the lit rows of its picture one for one
// over the panel, which carries the same bar unlit; so every row of a picture
// is opaque and bright enough to show on its own as a one-row peak line.
#include "VlmDrawings.h"
#include "VlmEditorLayout.h"

namespace vlmpic
{
namespace
{
    // The output meter's scale puts -6 dB at two thirds and -3 dB at five sixths
    // of the bar: above -3 dB it is red, from -6 to -3 dB amber.
    juce::Colour outputColour(float position)
    {
        if (position > 5.0f / 6.0f)
            return juce::Colour(0xffff3b30);
        if (position > 2.0f / 3.0f)
            return juce::Colour(0xffffc53a);
        return juce::Colour(0xff2fcf6a).interpolatedWith(juce::Colour(0xff6af08f), position * 1.5f);
    }

    juce::Colour meterColour(MeterKind kind, float position)
    {
        switch (kind)
        {
            case MeterKind::output: return outputColour(position);
            case MeterKind::gateLevel:
                return juce::Colour(0xff38c04f).interpolatedWith(colours::levelTrace, position);
            case MeterKind::gateGain:
                return juce::Colour(0xff3d9cff).interpolatedWith(colours::gainTrace, position);
        }
        return {};
    }

    // Brighter in the middle, like a lit tube; a faint band every third row
    // hints at segments without ever going dark.
    float shading(int x, int y, int width, int height)
    {
        const float across = std::sin(juce::MathConstants<float>::pi * ((float) x + 0.5f) / (float) width);
        const bool band = (height - 1 - y) % 3 == 2;
        return (0.70f + 0.30f * across) * (band ? 0.84f : 1.0f);
    }

    juce::Colour meterPixel(MeterKind kind, int x, int y, int width, int height, bool lit)
    {
        const float position = ((float) (height - y) - 0.5f) / (float) height; // 0 bottom, 1 top
        const auto colour = meterColour(kind, position);
        const float light = shading(x, y, width, height);
        if (lit)
            return colour.withMultipliedBrightness(light);
        return colours::well.interpolatedWith(colour, 0.16f * light);
    }

    void drawMeterPixels(juce::Graphics& g, juce::Rectangle<int> bar, MeterKind kind, bool lit)
    {
        for (int y = 0; y < bar.getHeight(); ++y)
            for (int x = 0; x < bar.getWidth(); ++x)
            {
                g.setColour(meterPixel(kind, x, y, bar.getWidth(), bar.getHeight(), lit));
                g.fillRect(bar.getX() + x, bar.getY() + y, 1, 1);
            }
    }
} // namespace

void drawOutputMeter(juce::Graphics& g, const Typefaces&, int)
{
    drawMeterPixels(g, layout::kLeftOutputBar.withZeroOrigin(), MeterKind::output, true);
}

void drawGateLevelMeter(juce::Graphics& g, const Typefaces&, int)
{
    drawMeterPixels(g, layout::kGateLevelBar.withZeroOrigin(), MeterKind::gateLevel, true);
}

void drawGateGainMeter(juce::Graphics& g, const Typefaces&, int)
{
    drawMeterPixels(g, layout::kGateGainBar.withZeroOrigin(), MeterKind::gateGain, true);
}

void drawUnlitMeter(juce::Graphics& g, juce::Rectangle<int> bar, MeterKind kind)
{
    drawMeterPixels(g, bar, kind, false);
}
} // namespace vlmpic
