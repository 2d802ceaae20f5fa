#include "ProbePictures.h"

#include "HvFontMetrics.h"

#include <cstring>

namespace uitest
{
const char* const kDial = "Halvorn_STANDARDS_dial.png";
const char* const kSelectButton = "Halvorn_Standards_SelectButton.png";
const char* const kMonitorButton = "Halvorn_KQ_MONITORbutton.png";
const char* const kVerticalLabels = "Halvorn_KQ_DISPLAYlabels_VERTICAL.png";
const char* const kMarker = "Halvorn_STANDARD_meterslider_L.png";
const char* const kOutputMeter = "Halvorn_QD_OUTPUTmeter.png";
const char* const kGateLevelMeter = "Halvorn_QT_dynmeter_brightgreen.png";
const char* const kGateGainMeter = "Halvorn_QT_dynmeter_darkblue.png";
const char* const kBlueFont = "Halvorn_STANDARDS_displayfont_blue.png";
const char* const kSelectionFont = "Halvorn_STANDARDS_displayfont_blueneg.png";
const char* const kRedFont = "Halvorn_STANDARDS_displayfont_red.png";
const char* const kPanel = "halvorn_VELMORA_panel.png";
const char* const kBypassButton = "Halvorn_STANDARDS_TB_BYPASS.png";

namespace
{
// Codes step by 8 from 0x10, so no colour here is one of the caret's greys.
const ProbeFile kFiles[] = {
    { kDial, ProbeKind::strip, 131, kKnobFrameWidth, kKnobFrameHeight, 0x10 },
    { kSelectButton, ProbeKind::strip, 2, 64, 64, 0x18 },
    { kMonitorButton, ProbeKind::strip, 4, 116, 64, 0x20 },
    { "Halvorn_KQ_DISPLAYlabels_HORIZONTAL.png", ProbeKind::strip, 4, 399, 13, 0x28 },
    { kVerticalLabels, ProbeKind::strip, 14, 22, 184, 0x30 },
    { kMarker, ProbeKind::strip, 1, kMarkerWidth, kMarkerHeight, 0x38 },
    { kOutputMeter, ProbeKind::picture, 1, 11, 109, 0x40 },
    { kGateLevelMeter, ProbeKind::picture, 1, 11, 73, 0x48 },
    { kGateGainMeter, ProbeKind::picture, 1, 11, 73, 0x50 },
    { kBlueFont, ProbeKind::font, 1, kHvFontImageWidth, kFontHeight, 0x58 },
    { kSelectionFont, ProbeKind::font, 1, kHvFontImageWidth, kFontHeight, 0x60 },
    { kRedFont, ProbeKind::font, 1, kHvFontImageWidth, kFontHeight, 0x68 },
    { kPanel, ProbeKind::picture, 1, 768, 268, 0x70 },
    { "Halvorn_KQ_DISPLAYgridMONO.png", ProbeKind::picture, 1, 393, 177, 0x78 },
    { kBypassButton, ProbeKind::strip, 4, 40, 24, 0x80 },
    { "Halvorn_STANDARDS_TB_UNDO.png", ProbeKind::strip, 2, 40, 24, 0x88 },
    { "Halvorn_STANDARDS_TB_COPY.png", ProbeKind::strip, 2, 40, 24, 0x90 },
    { "Halvorn_STANDARDS_TB_CACHE_A.png", ProbeKind::strip, 4, 40, 24, 0x98 },
    { "Halvorn_STANDARDS_TB_CACHE_B.png", ProbeKind::strip, 4, 40, 24, 0xa0 },
    { "Halvorn_STANDARDS_TB_PREVIOUS.png", ProbeKind::strip, 2, 40, 24, 0xa8 },
    { "Halvorn_STANDARDS_TB_NEXT.png", ProbeKind::strip, 2, 40, 24, 0xb0 },
    { "Halvorn_STANDARDS_TB_PRESET_2st.png", ProbeKind::strip, 2, 40, 24, 0xb8 },
    { "Halvorn_STANDARDS_TB_TOOLS_2st.png", ProbeKind::strip, 2, 40, 24, 0xc0 },
};

juce::Colour Rgb(int r, int g, int b)
{
    return juce::Colour(static_cast<juce::uint8>(r), static_cast<juce::uint8>(g), static_cast<juce::uint8>(b));
}

void DrawStrip(juce::Graphics& g, int code, int frames, int frameWidth, int frameHeight)
{
    for (int frame = 0; frame < frames; ++frame)
    {
        g.setColour(Rgb(code, frame, 0x40));
        g.fillRect(0, frame * frameHeight, frameWidth, frameHeight);
    }
}

bool WritePng(const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

juce::Image Draw(const ProbeFile& f)
{
    const int width = f.frameWidth;
    const int height = f.frameHeight * f.frames;
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    if (f.kind == ProbeKind::font)
    {
        int x = 0;
        for (int k = 0; k < kHvFontNumGlyphs; ++k)
        {
            g.setColour(GlyphColour(f.name, k));
            g.fillRect(x, 0, kHvFontGlyphWidths[k], height);
            x += kHvFontGlyphWidths[k];
        }
    }
    else if (f.kind == ProbeKind::strip)
    {
        DrawStrip(g, f.code, f.frames, f.frameWidth, f.frameHeight);
    }
    else
    {
        for (int row = 0; row < height; ++row)
        {
            g.setColour(RowColour(f.name, row));
            g.fillRect(0, row, width, 1);
        }
    }
    return image;
}
}

const ProbeFile& Probe(const char* name)
{
    for (const ProbeFile& f : kFiles)
        if (std::strcmp(f.name, name) == 0)
            return f;
    return kFiles[0];
}

bool WriteProbePictures(const juce::File& folder)
{
    for (const ProbeFile& f : kFiles)
        if (!WritePng(Draw(f), folder.getChildFile(f.name)))
            return false;
    return true;
}

juce::File WriteExtraStrip(const juce::File& folder, int frames, int frameWidth, int frameHeight, int code)
{
    juce::Image image(juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    {
        juce::Graphics g(image);
        DrawStrip(g, code, frames, frameWidth, frameHeight);
    }
    const juce::File file = folder.getChildFile("extra-" + juce::String(frames) + ".png");
    return WritePng(image, file) ? file : juce::File();
}

int FrameOfCode(int code, int frames, juce::Colour c)
{
    if (c.getAlpha() != 255 || c.getRed() != code || c.getBlue() != 0x40 || c.getGreen() >= frames)
        return -1;
    return c.getGreen();
}

juce::Colour FrameColour(const char* name, int frame)
{
    return Rgb(Probe(name).code, frame, 0x40);
}

juce::Colour GlyphColour(const char* fontName, int glyph)
{
    return Rgb(Probe(fontName).code, glyph, 0x80);
}

juce::Colour RowColour(const char* name, int row)
{
    return Rgb(Probe(name).code, row / 256, row % 256);
}

int FrameOf(const char* name, juce::Colour c)
{
    return FrameOfCode(Probe(name).code, Probe(name).frames, c);
}

int GlyphOf(const char* fontName, juce::Colour c)
{
    const ProbeFile& f = Probe(fontName);
    if (c.getAlpha() != 255 || c.getRed() != f.code || c.getBlue() != 0x80 || c.getGreen() >= kHvFontNumGlyphs)
        return -1;
    return c.getGreen();
}

int RowOf(const char* name, juce::Colour c)
{
    const ProbeFile& f = Probe(name);
    if (c.getAlpha() != 255 || c.getRed() != f.code)
        return -1;
    const int row = c.getGreen() * 256 + c.getBlue();
    return row < f.frameHeight ? row : -1;
}
}
