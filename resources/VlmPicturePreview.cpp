// The editor put together from the picture files at one moment (fixed values,
// some controls pressed or lit), the way the widgets use them: frames scaled
// into their controls, text set through the bitmap fonts, meter rows copied
// one for one. A check of the look, not of the widgets.
#include "VlmDrawings.h"
#include "VlmEditorLayout.h"
#include "VlmPictureSheet.h"

namespace vlmpic
{
namespace
{
    using namespace layout;

    // What the drawing helpers share: the loaded pictures and the target context. Both are
    // references, so they must outlive the scene; makePreview keeps them as locals beside it.
    struct Scene
    {
        const PictureFiles& images;
        juce::Graphics& g;

        const juce::Image& image(const char* name) const { return images.at(name); }

        void frame(const char* name, int frames, int f, R into) const
        {
            const auto& strip = image(name);
            // The frame height comes from the loaded strip, so the picture's resolution doesn't
            // matter, but the frame count must match the one the strip was made with. A strip 144
            // high with 2 frames gives 72, and frame 1 starts at row 72.
            const int h = strip.getHeight() / frames;
            g.drawImage(strip, into.getX(), into.getY(), into.getWidth(), into.getHeight(), 0, f * h, strip.getWidth(), h);
        }

        void text(const char* font, const juce::String& s, R box, int spacing = -1) const
        {
            const auto& f = image(font);
            // Centres the text both ways by its measured width and the font picture's height. A 12
            // high font in a 14 high value text starts one pixel down; text wider than the box
            // sticks out on both sides.
            const int x = box.getX() + (box.getWidth() - bitmapTextWidth(s, spacing)) / 2;
            const int y = box.getY() + (box.getHeight() - f.getHeight()) / 2;
            drawBitmapText(g, f, s, x, y, spacing);
        }

        // A vertical meter lit from the bottom (or from the top) to position p.
        void meter(const char* name, R bar, float p, bool fromTop) const
        {
            const auto& picture = image(name);
            const int len = bar.getHeight();
            const int lit = juce::roundToInt(p * (float) len);
            // The lit part runs from a to b, both counted upwards from the bar's bottom. On a 73
            // high bar, p = 0.58 from the bottom lights rows 0 to 42. From the top, p = 0.72 gives
            // lit = 53 and lights the 20 rows above it, so there a p of 1 lights nothing.
            const int a = fromTop ? lit : 0, b = fromTop ? len : lit;
            if (b <= a)
                return;
            // Source and target are both measured from the bottom and have the same height, so a
            // given picture row keeps its place on the bar whatever the level. This needs a
            // picture as tall as the bar.
            g.drawImage(picture, bar.getX(), bar.getBottom() - b, bar.getWidth(), b - a, 0, picture.getHeight() - b,
                        picture.getWidth(), b - a);
        }

        // The one-row line a peak hold draws: the top row that peak would light.
        void peakLine(const char* name, R bar, float p) const
        {
            const auto& picture = image(name);
            // Offset of the line from the bottom row. On the 109 high bar, p = 0.6 gives 65 rows
            // and h = 64, which is the topmost of those rows. The value must cover at least one
            // row for the line to fall on the bar.
            const int h = (int) (p * (float) bar.getHeight()) - 1;
            g.drawImage(picture, bar.getX(), bar.getBottom() - h - 1, bar.getWidth(), 1, 0, picture.getHeight() - h - 1,
                        picture.getWidth(), 1);
        }
    };

    void drawTraces(juce::Graphics& g)
    {
        // Tone bursts over a low floor, the gate opening on each, threshold at -40 dB (48 dB range).
        const auto plot = plotArea().toFloat();
        // 0 dB lies at the top of the plot and -48 dB at its bottom; -40 dB comes out at about 68
        // + 146 = 214.
        auto yFor = [&](float db) { return plot.getY() + (-db / 48.0f) * plot.getHeight(); };
        juce::Path level, gain;
        for (int i = 0; i <= 390; ++i)
        {
            const float x = plot.getX() + (float) i;
            // Blocks of 65 pixels alternate, with the odd ones loud: 65 to 129, 195 to 259 and 325
            // to 389. The wobble stays within 2.5 dB, so bursts remain above the -40 dB line and
            // the floor below it.
            const bool burst = (i / 65) % 2 == 1;
            const float wobble = 1.5f * std::sin((float) i * 0.37f) + 1.0f * std::sin((float) i * 1.3f);
            const float db = burst ? -14.0f + wobble : -46.0f + wobble;
            const float gr = burst ? 0.0f : -26.0f;
            (i == 0 ? level.startNewSubPath(x, yFor(db)) : level.lineTo(x, yFor(db)));
            (i == 0 ? gain.startNewSubPath(x, yFor(gr)) : gain.lineTo(x, yFor(gr)));
        }
        g.setColour(colours::levelTrace);
        g.strokePath(level, juce::PathStrokeType(1.5f));
        g.setColour(colours::gainTrace);
        g.strokePath(gain, juce::PathStrokeType(1.5f));
        g.setColour(colours::thresholdLine);
        g.drawLine(plot.getX(), yFor(-40.0f), plot.getRight(), yFor(-40.0f), 1.5f);
    }

    // The frame counts must agree with those in makeInterfacePictures, because frame() divides the
    // strip by them. Neighbouring keys overlap by a pixel or two (Undo ends at 88, Copy starts at
    // 87), so the key drawn later owns the shared columns. Copy is shown pressed and A switched
    // on.
    void drawMenuBar(const Scene& s)
    {
        s.frame("Halvorn_STANDARDS_TB_BYPASS.png", 4, 0, kBypassButton);
        s.frame("Halvorn_STANDARDS_TB_UNDO.png", 2, 0, kUndoButton);
        s.frame("Halvorn_STANDARDS_TB_COPY.png", 2, 1, kCopyButton);
        s.frame("Halvorn_STANDARDS_TB_CACHE_A.png", 4, 2, kAButton);
        s.frame("Halvorn_STANDARDS_TB_CACHE_B.png", 4, 0, kBButton);
        s.frame("Halvorn_STANDARDS_TB_PREVIOUS.png", 2, 0, kPreviousButton);
        s.text("Halvorn_STANDARDS_displayfont_blue.png", "Fast Gate", kPresetName);
        s.frame("Halvorn_STANDARDS_TB_NEXT.png", 2, 0, kNextButton);
        s.frame("Halvorn_STANDARDS_TB_PRESET_2st.png", 2, 0, kPresetButton);
        s.frame("Halvorn_STANDARDS_TB_TOOLS_2st.png", 2, 0, kToolsButton);
    }

    void drawKnobs(const Scene& s)
    {
        struct Knob
        {
            R bounds;
            float value;
            const char* text;
        };
        // The threshold's 32/72 is repeated for the marker in drawMeters, and its -40 dB is the
        // line in drawTraces; change the three together or the preview contradicts itself.
        const Knob knobs[] = { { kThresholdKnob, 32.0f / 72.0f, "-40.0 dB" },
                               { kRatioKnob, 0.3f, "1:4.0" },
                               { kAttackKnob, 0.0f, "0.10 ms" },
                               { kReleaseKnob, 1.0f, "2000 ms" },
                               { kGainKnob, 0.5f, "0.0 dB" } };
        for (const auto& k : knobs)
        {
            // Maps 0 to 1 onto frames 0 to 130. A value of 0.5 gives frame 65, and 1.0 would give
            // 131, one past the end, hence the cap.
            const int f = juce::jmin(kKnobFrames - 1, (int) ((float) kKnobFrames * k.value));
            s.frame("Halvorn_STANDARDS_dial.png", kKnobFrames, f, k.bounds);
            s.text("Halvorn_STANDARDS_displayfont_blue.png", k.text, valueTextUnder(k.bounds));
        }
    }

    // Must run after drawKnobs, which has already set the same text unselected; this paints over
    // it.
    void drawSelectedText(const Scene& s)
    {
        // The release text being edited: "2000" selected, caret after it.
        const auto box = valueTextUnder(kReleaseKnob);
        const juce::String text = "2000 ms";
        // The parts are measured apart because selected glyphs are set with spacing 0 and the rest
        // with -1.
        const int width = bitmapTextWidth("2000", 0) + bitmapTextWidth(" ms", -1);
        int x = box.getX() + (box.getWidth() - width) / 2;
        const int y = box.getY() + 1;
        s.g.setColour(colours::well);
        // One pixel is left at each side so that the rim of the box survives.
        s.g.fillRect(box.reduced(1));
        drawBitmapText(s.g, s.image("Halvorn_STANDARDS_displayfont_blueneg.png"), "2000", x, y, 0);
        x += bitmapTextWidth("2000", 0);
        s.g.setColour(juce::Colour(0xffd3d3d3));
        // The caret takes no room of its own: the rest of the text starts at the same x, with its
        // leading space over the caret.
        s.g.fillRect(x, y, 2, kFontHeight);
        drawBitmapText(s.g, s.image("Halvorn_STANDARDS_displayfont_blue.png"), " ms", x, y, -1);
    }

    void drawMeters(const Scene& s)
    {
        s.meter("Halvorn_QD_OUTPUTmeter.png", kLeftOutputBar, 0.5f, false);
        s.meter("Halvorn_QD_OUTPUTmeter.png", kRightOutputBar, 0.74f, false);
        s.peakLine("Halvorn_QD_OUTPUTmeter.png", kLeftOutputBar, 0.6f);
        s.peakLine("Halvorn_QD_OUTPUTmeter.png", kRightOutputBar, 0.9f);
        s.text("Halvorn_STANDARDS_displayfont_blue.png", "-4.0", kLeftPeakText);
        s.text("Halvorn_STANDARDS_displayfont_red.png", "0.5", kRightPeakText);
        s.meter("Halvorn_QT_dynmeter_brightgreen.png", kGateLevelBar, 0.58f, false);
        s.meter("Halvorn_QT_dynmeter_darkblue.png", kGateGainBar, 0.72f, true);
        // The marker's top edge can move 88 - 14 = 74 pixels. At 32/72 it sits round(41.1) = 41
        // below the top of the track, at y = 192; a higher threshold moves it up.
        const int travel = kThresholdMarker.getHeight() - kMarkerSize;
        const int y = kThresholdMarker.getY() + juce::roundToInt((float) travel * (1.0f - 32.0f / 72.0f));
        s.g.drawImageAt(s.image("Halvorn_STANDARD_meterslider_L.png"), kThresholdMarker.getX(), y);
    }

    // Painted from back to front: the panel covers the whole area, so it goes first, and the
    // traces need the grid beneath them.
    void drawScene(const Scene& s)
    {
        s.g.drawImage(s.image("halvorn_VELMORA_panel.png"), juce::Rectangle<float>(768.0f, 268.0f));
        s.g.drawImage(s.image("Halvorn_KQ_DISPLAYgridMONO.png"), kGateDisplay.toFloat());
        // drawTraces scales its levels to a 48 dB range, so this label frame and that scale have
        // to change together.
        s.frame("Halvorn_KQ_DISPLAYlabels_VERTICAL.png", kLevelLabelFrames, 3, kVerticalLabels);
        s.frame("Halvorn_KQ_DISPLAYlabels_HORIZONTAL.png", kTimeLabelFrames, 1, kHorizontalLabels);
        drawTraces(s.g);
        drawMenuBar(s);
        drawKnobs(s);
        drawSelectedText(s);
        s.frame("Halvorn_Standards_SelectButton.png", 2, 0, kKneeStep);
        s.frame("Halvorn_Standards_SelectButton.png", 2, 1, kLookaheadStep);
        s.text("Halvorn_STANDARDS_displayfont_blue.png", "Medium", kKneeText);
        s.text("Halvorn_STANDARDS_displayfont_blue.png", "2 ms", kLookaheadText);
        s.frame("Halvorn_KQ_MONITORbutton.png", 4, 2, kMonitorButton);
        drawMeters(s);
    }
} // namespace

bool makePreview(const juce::File& folder, int scale, bool withControls, juce::Image& preview, juce::String& error)
{
    PictureFiles images;
    if (!loadPictureFiles(folder, images, error))
        return false;
    // Reached only once the pictures have loaded, so a failed load leaves the caller's image as it
    // was.
    preview = juce::Image(juce::Image::ARGB, kEditorWidth * scale, kEditorHeight * scale, true);
    juce::Graphics g(preview);
    // Lets all the drawing work in editor pixels at any scale; a scale of 2 gives an image of 1536
    // x 536.
    g.addTransform(juce::AffineTransform::scale((float) scale));
    const Scene scene { images, g };
    if (withControls)
        drawScene(scene);
    else
        g.drawImage(scene.image("halvorn_VELMORA_panel.png"), juce::Rectangle<float>(768.0f, 268.0f));
    return true;
}
} // namespace vlmpic
