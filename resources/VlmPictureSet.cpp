/*
 * Holds the table of pictures and turns each entry into a PNG file. An entry gives the file name,
 * frame count, size, scale and drawing function, and the same entry serves two outputs: the real
 * picture, and a probe of equal size filled with flat numbered colours. Both writers walk the
 * table in order and stop at the first failure, leaving the files already written in place. The
 * About logo is kept outside the table, so it gets a real picture but no probe.
 */
#include "VlmPictureSet.h"

#include "HvFontMetrics.h"
#include "VlmDrawings.h"
#include "VlmEditorLayout.h"

namespace vlmpic
{
namespace
{
    constexpr int kSharp = 2; // image pixels per control pixel for scaled pictures
    constexpr int kNatural = 1;

    using layout::R;
    // The size comes from the control that shows the picture, doubled by the scale. The knob's 44
    // x 36 becomes 88 x 72 image pixels for each of its 131 frames, stacked downwards.
    PictureSpec strip(const char* name, int frames, R control, FrameDrawer draw)
    {
        return { name, frames, control.getWidth(), control.getHeight(), kSharp, draw, ProbeKind::frames };
    }

    // Kept at one image pixel per control pixel, because meters copy single rows; the probe
    // therefore colours every row separately.
    PictureSpec meter(const char* name, R bar, FrameDrawer draw)
    {
        return { name, 1, bar.getWidth(), bar.getHeight(), kNatural, draw, ProbeKind::rows };
    }

    PictureSpec font(const char* name, FrameDrawer draw)
    {
        return { name, 1, kHvFontImageWidth, kFontHeight, kNatural, draw, ProbeKind::glyphs };
    }

    // An entry's position is its picture number in writeProbeSet, so inserting or moving one
    // changes the probe colours of those after it. Controls that share a picture are represented
    // by one of them: the left output bar stands for both, and the threshold knob for all five
    // knobs.
    std::vector<PictureSpec> makeInterfacePictures()
    {
        using namespace layout;
        const R marker { 0, 0, kMarkerSize, kMarkerSize };
        const R editor { 0, 0, kEditorWidth, kEditorHeight };
        return {
            strip("Halvorn_STANDARDS_dial.png", kKnobFrames, kThresholdKnob, drawKnobFrame),
            strip("Halvorn_Standards_SelectButton.png", 2, kLookaheadStep, drawStepButtonFrame),
            strip("Halvorn_KQ_MONITORbutton.png", 4, kMonitorButton, drawMonitorButtonFrame),
            strip("Halvorn_KQ_DISPLAYlabels_HORIZONTAL.png", kTimeLabelFrames, kHorizontalLabels, drawTimeLabelsFrame),
            strip("Halvorn_KQ_DISPLAYlabels_VERTICAL.png", kLevelLabelFrames, kVerticalLabels, drawLevelLabelsFrame),
            { "Halvorn_STANDARD_meterslider_L.png", 1, marker.getWidth(), marker.getHeight(), kNatural,
              drawThresholdMarker, ProbeKind::frames },
            meter("Halvorn_QD_OUTPUTmeter.png", kLeftOutputBar, drawOutputMeter),
            meter("Halvorn_QT_dynmeter_brightgreen.png", kGateLevelBar, drawGateLevelMeter),
            meter("Halvorn_QT_dynmeter_darkblue.png", kGateGainBar, drawGateGainMeter),
            font("Halvorn_STANDARDS_displayfont_blue.png", drawFontBlue),
            font("Halvorn_STANDARDS_displayfont_blueneg.png", drawFontBlueNeg),
            font("Halvorn_STANDARDS_displayfont_red.png", drawFontRed),
            strip("halvorn_VELMORA_panel.png", 1, editor, drawPanel),
            strip("Halvorn_KQ_DISPLAYgridMONO.png", 1, kGateDisplay, drawGrid),
            strip("Halvorn_STANDARDS_TB_BYPASS.png", 4, kBypassButton, drawBypassKey),
            strip("Halvorn_STANDARDS_TB_UNDO.png", 2, kUndoButton, drawUndoKey),
            strip("Halvorn_STANDARDS_TB_COPY.png", 2, kCopyButton, drawCopyKey),
            strip("Halvorn_STANDARDS_TB_CACHE_A.png", 4, kAButton, drawAKey),
            strip("Halvorn_STANDARDS_TB_CACHE_B.png", 4, kBButton, drawBKey),
            strip("Halvorn_STANDARDS_TB_PREVIOUS.png", 2, kPreviousButton, drawPreviousKey),
            strip("Halvorn_STANDARDS_TB_NEXT.png", 2, kNextButton, drawNextKey),
            strip("Halvorn_STANDARDS_TB_PRESET_2st.png", 2, kPresetButton, drawPresetKey),
            strip("Halvorn_STANDARDS_TB_TOOLS_2st.png", 2, kToolsButton, drawToolsKey),
        };
    }

    juce::Image blankImage(const PictureSpec& spec)
    {
        return juce::Image(juce::Image::ARGB, spec.imageWidth(), spec.imageHeight(), true);
    }

    void fillGlyphCells(juce::Graphics& g, const PictureSpec& spec, int pictureNumber)
    {
        // Glyphs differ in width, so x is a running sum: widths of 5, 3 and 6 would put cells at
        // 0, 5 and 8. The colour index k is the glyph's place in the width table.
        int x = 0;
        for (int k = 0; k < kHvFontNumGlyphs; ++k)
        {
            g.setColour(probeColour(pictureNumber, k));
            g.fillRect(x, 0, kHvFontGlyphWidths[k], spec.imageHeight());
            x += kHvFontGlyphWidths[k];
        }
    }

    // Serves both frames and rows: a strip passes its frame count and frame height, while a meter
    // passes its image height as the count with bands one pixel high.
    void fillBands(juce::Graphics& g, const PictureSpec& spec, int pictureNumber, int count, int bandHeight)
    {
        for (int i = 0; i < count; ++i)
        {
            g.setColour(probeColour(pictureNumber, i));
            g.fillRect(0, i * bandHeight, spec.imageWidth(), bandHeight);
        }
    }
} // namespace

const std::vector<PictureSpec>& interfacePictures()
{
    // Built on the first call and kept until the program ends, so callers may hold references to
    // the entries.
    static const std::vector<PictureSpec> pictures = makeInterfacePictures();
    return pictures;
}

const PictureSpec& aboutLogo()
{
    static const PictureSpec logo { "Halvorn_VELMORA_aboutlogo.png", 1, 254, 114, kNatural, drawAboutLogo,
                                    ProbeKind::frames };
    return logo;
}

juce::Image renderPicture(const PictureSpec& spec, const Typefaces& faces)
{
    auto image = blankImage(spec);
    juce::Graphics g(image);
    for (int frame = 0; frame < spec.frames; ++frame)
    {
        // Restores the clip and transform after each frame. Without it the clips would intersect
        // to nothing from the second frame on, and the transforms would pile up.
        juce::Graphics::ScopedSaveState state(g);
        const int top = frame * spec.frameHeight();
        // Set before the transform, as these are image pixels. It keeps a drawing that overshoots
        // its frame out of the neighbouring frames.
        g.reduceClipRegion(0, top, spec.imageWidth(), spec.frameHeight());
        // Scales first and then shifts, so top is not scaled again. In frame 2 of the knob strip,
        // top is 144 and a point at y = 10 lands on row 164. Each drawing function can thus work
        // from 0, 0 in control pixels.
        g.addTransform(juce::AffineTransform::scale((float) spec.scale).translated(0.0f, (float) top));
        spec.draw(g, faces, frame);
    }
    return image;
}

juce::Image renderProbe(const PictureSpec& spec, int pictureNumber)
{
    auto image = blankImage(spec);
    juce::Graphics g(image);
    switch (spec.probe)
    {
        case ProbeKind::glyphs: fillGlyphCells(g, spec, pictureNumber); break;
        case ProbeKind::rows: fillBands(g, spec, pictureNumber, spec.imageHeight(), 1); break;
        case ProbeKind::frames: fillBands(g, spec, pictureNumber, spec.frames, spec.frameHeight()); break;
    }
    return image;
}

bool writePng(const juce::Image& image, const juce::File& file, juce::String& error)
{
    // Encoded in memory first, so a failed encoding never touches an existing file.
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, bytes))
    {
        error = "cannot encode " + file.getFileName();
        return false;
    }
    if (!file.replaceWithData(bytes.getData(), bytes.getDataSize()))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

bool writePictureSet(const juce::File& folder, const Typefaces& faces, juce::String& error)
{
    // A folder that already exists counts as success.
    if (!folder.createDirectory())
    {
        error = "cannot create " + folder.getFullPathName();
        return false;
    }
    for (const auto& spec : interfacePictures())
        if (!writePng(renderPicture(spec, faces), folder.getChildFile(spec.fileName), error))
            return false;
    return writePng(renderPicture(aboutLogo(), faces), folder.getChildFile(aboutLogo().fileName), error);
}

bool writeProbeSet(const juce::File& folder, juce::String& error)
{
    if (!folder.createDirectory())
    {
        error = "cannot create " + folder.getFullPathName();
        return false;
    }
    const auto& pictures = interfacePictures();
    // Probes carry the same file names as the real pictures, so writing both sets to one folder
    // would overwrite the first. The loop index doubles as the picture number behind the probe's
    // colours.
    for (int i = 0; i < (int) pictures.size(); ++i)
        if (!writePng(renderProbe(pictures[(size_t) i], i), folder.getChildFile(pictures[(size_t) i].fileName), error))
            return false;
    return true;
}
} // namespace vlmpic
