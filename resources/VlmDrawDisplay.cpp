// The gate display's grid and the label strips of its two axes. The grid
// divides the plot into quarters of the time range and eighths of the level
// range; each label frame names those divisions for one range, so one grid
// serves every range.
#include "VlmDrawings.h"
#include "VlmEditorLayout.h"

namespace vlmpic
{
namespace
{
    using namespace layout;

    // A division line's place, on whole control pixels so that it stays one
    // crisp pixel at every scale the widgets draw the grid at.
    int divisionAt(int start, int length, int k, int divisions)
    {
        return start + juce::roundToInt((float) length * (float) k / (float) divisions);
    }

    // "-0.75" from -75 hundredths, without trailing zeros; no locale involved.
    juce::String hundredthsText(int hundredths)
    {
        const int magnitude = std::abs(hundredths);
        juce::String text = hundredths < 0 ? "-" : "";
        text << magnitude / 100;
        const int fraction = magnitude % 100;
        if (fraction != 0)
            text << "." << (fraction % 10 == 0 ? juce::String(fraction / 10) : juce::String(fraction).paddedLeft('0', 2));
        return text;
    }

    constexpr int kTimeRanges[kTimeLabelFrames] = { 1, 2, 4, 8 };
    // Frames 0, 3 and 5 are the ranges the display offers (24, 48, 96 dB).
    constexpr int kLevelRanges[kLevelLabelFrames] = { 24, 32, 40, 48, 72, 96, 120, 144, 168, 192, 216, 240, 264, 288 };

    constexpr float kScaleTextHeight = 7.5f;
} // namespace

int timeLabelSeconds(int frame)
{
    return kTimeRanges[juce::jlimit(0, kTimeLabelFrames - 1, frame)];
}

int levelLabelRange(int frame)
{
    return kLevelRanges[juce::jlimit(0, kLevelLabelFrames - 1, frame)];
}

void drawGrid(juce::Graphics& g, const Typefaces&, int)
{
    const auto display = kGateDisplay.withZeroOrigin();
    const auto plot = kPlotInDisplay;
    g.setColour(colours::wellEdge);
    g.fillRect(display);
    g.setGradientFill(juce::ColourGradient(colours::gridBackground.brighter(0.08f), 0.0f, (float) plot.getY(),
                                           colours::gridBackground.darker(0.3f), 0.0f, (float) plot.getBottom(), false));
    g.fillRect(plot);

    // Fine lines halfway between the divisions, then the divisions themselves.
    g.setColour(colours::gridMinor);
    for (int k = 1; k < 2 * kTimeDivisions; k += 2)
        g.fillRect(juce::Rectangle<float>((float) plot.getX() + (float) plot.getWidth() * (float) k / (2.0f * kTimeDivisions),
                                          (float) plot.getY(), 0.5f, (float) plot.getHeight()));
    for (int k = 1; k < 2 * kLevelDivisions; k += 2)
        g.fillRect(juce::Rectangle<float>((float) plot.getX(),
                                          (float) plot.getY() + (float) plot.getHeight() * (float) k / (2.0f * kLevelDivisions),
                                          (float) plot.getWidth(), 0.5f));
    g.setColour(colours::gridLine);
    for (int k = 1; k < kTimeDivisions; ++k)
        g.fillRect(divisionAt(plot.getX(), plot.getWidth(), k, kTimeDivisions), plot.getY(), 1, plot.getHeight());
    for (int k = 1; k < kLevelDivisions; ++k)
        g.fillRect(plot.getX(), divisionAt(plot.getY(), plot.getHeight(), k, kLevelDivisions), plot.getWidth(), 1);
    // The newest moment, at the right edge, is where the traces are written.
    g.setColour(colours::gridLine.brighter(0.4f));
    g.fillRect(plot.getRight() - 1, plot.getY(), 1, plot.getHeight());
}

void drawTimeLabelsFrame(juce::Graphics& g, const Typefaces& faces, int frame)
{
    const int seconds = timeLabelSeconds(frame);
    const int plotLeft = kGateDisplay.getX() + kPlotInDisplay.getX() - kHorizontalLabels.getX();
    const int plotWidth = kPlotInDisplay.getWidth();
    const float height = (float) kHorizontalLabels.getHeight();
    for (int k = 0; k <= kTimeDivisions; ++k)
    {
        const int x = divisionAt(plotLeft, plotWidth, k, kTimeDivisions);
        const int hundredths = -seconds * 100 * (kTimeDivisions - k) / kTimeDivisions;
        auto text = hundredthsText(hundredths);
        if (k == 0)
            text << " s";
        // The outer labels stay inside the strip, the others centre on their line.
        constexpr float w = 40.0f;
        juce::Rectangle<float> box((float) x - w * 0.5f, 0.0f, w, height - 3.0f);
        auto justification = juce::Justification::centred;
        if (k == 0)
        {
            box.setX((float) x - 0.5f);
            justification = juce::Justification::centredLeft;
        }
        else if (k == kTimeDivisions)
        {
            box.setX((float) x + 0.5f - w);
            justification = juce::Justification::centredRight;
        }
        drawLabel(g, faces, text, box, justification, colours::scale, kScaleTextHeight);
        g.setColour(colours::labelDim);
        g.fillRect(juce::Rectangle<float>((float) x, height - 2.5f, 1.0f, 2.5f));
    }
}

void drawLevelLabelsFrame(juce::Graphics& g, const Typefaces& faces, int frame)
{
    const int range = levelLabelRange(frame);
    const int plotTop = kGateDisplay.getY() + kPlotInDisplay.getY() - kVerticalLabels.getY();
    const int plotHeight = kPlotInDisplay.getHeight();
    const float width = (float) kVerticalLabels.getWidth();
    const float stripHeight = (float) kVerticalLabels.getHeight();
    constexpr float boxHeight = 9.0f;
    for (int k = 0; k <= kLevelDivisions; ++k)
    {
        const int y = divisionAt(plotTop, plotHeight, k, kLevelDivisions);
        const int db = -range * k / kLevelDivisions;
        const float top = juce::jlimit(0.0f, stripHeight - boxHeight, (float) y + 0.5f - boxHeight * 0.5f);
        drawLabel(g, faces, juce::String(db), { 0.0f, top, width - 3.0f, boxHeight },
                  juce::Justification::centredRight, colours::scale, kScaleTextHeight);
        g.setColour(colours::labelDim);
        g.fillRect(juce::Rectangle<float>(width - 2.0f, (float) y, 2.0f, 1.0f));
    }
}
} // namespace vlmpic
