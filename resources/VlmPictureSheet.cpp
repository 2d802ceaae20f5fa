/*
 * Reads a folder of picture files and lays them out on one tall contact sheet, and also measures
 * and sets text from a bitmap font strip. makeSheet loads the files into a map keyed by file name,
 * gathers the specs to show, adds up their block heights to size the image, and then draws the
 * blocks from the top down. Measuring and drawing are separate passes, so blockHeight and
 * drawBlock must use the same zoom, column count and gaps, or blocks would overlap. The text
 * functions share one glyph width table for widths and for positions in the strip.
 */
#include "VlmPictureSheet.h"

#include "HvFontMetrics.h"
#include "VlmDrawings.h"
#include "VlmEditorLayout.h"
#include "VlmPictureSet.h"

namespace vlmpic
{
namespace
{
    constexpr int kSheetWidth = 1620;
    constexpr int kMargin = 24;
    constexpr int kGap = 6;
    const juce::Colour kSheetBackground { 0xff3b3f45 };
    const char* const kSampleText = "Velmora 6 -40.0 dB 1:4.0 0.10 ms";

    // Characters outside the font's range are clamped to its first or last glyph, so lookups in
    // the width table stay inside it.
    int glyphIndex(juce::juce_wchar c)
    {
        return juce::jlimit(0, kHvFontNumGlyphs - 1, (int) c - kHvFontFirstChar);
    }

    // The left edge of a glyph is the sum of the widths before it, so glyph 0 starts at 0.
    int glyphX(int glyph)
    {
        int x = 0;
        for (int k = 0; k < glyph; ++k)
            x += kHvFontGlyphWidths[k];
        return x;
    }

    // ---- the sheet: a column of blocks, each measured before it is drawn ----

    struct Block
    {
        const PictureSpec* spec;
        int height;
    };

    // The font test comes first, so a font gets 2 whatever its scale. Among the other pictures at
    // scale 1, one 99 pixels wide is shown 4x and one 100 pixels wide 2x.
    int zoomFor(const PictureSpec& spec)
    {
        // Pictures drawn at the control's size are tiny: show them enlarged, pixel by pixel.
        if (spec.probe == ProbeKind::glyphs)
            return 2;
        if (spec.scale > 1)
            return 1;
        return spec.imageWidth() < 100 ? 4 : 2;
    }

    int columnsFor(const PictureSpec& spec, int zoom)
    {
        // A frame 100 pixels wide at zoom 1 makes a cell of 106, and 1572 / 106 gives 14 columns.
        // The lower limit of 1 keeps a frame wider than the sheet in one column and keeps
        // blockHeight from dividing by zero.
        const int cell = spec.imageWidth() * zoom + kGap;
        return juce::jlimit(1, spec.frames, (kSheetWidth - 2 * kMargin) / cell);
    }

    constexpr int kCaptionHeight = 22;
    constexpr int kSampleZoom = 3;

    int blockHeight(const PictureSpec& spec)
    {
        const int zoom = zoomFor(spec);
        // Rounds up so that a part-filled last row counts: 30 frames in 14 columns give 43 / 14 =
        // 3 rows.
        const int rows = (spec.frames + columnsFor(spec, zoom) - 1) / columnsFor(spec, zoom);
        int height = kCaptionHeight + rows * (spec.frameHeight() * zoom + kGap);
        // Room for the sample line, which must match the image height and zoom in drawFontSample.
        if (spec.probe == ProbeKind::glyphs)
            height += (kFontHeight + 6) * kSampleZoom + kGap;
        return height + 14;
    }

    juce::String caption(const PictureSpec& spec)
    {
        juce::String text = spec.fileName;
        text << "   " << spec.imageWidth() << " x " << spec.imageHeight();
        if (spec.frames > 1)
            text << ", " << spec.frames << " frames of " << spec.imageWidth() << " x " << spec.frameHeight();
        if (spec.scale > 1)
            text << "   (" << spec.scale << "x of " << spec.width << " x " << spec.height << ")";
        if (zoomFor(spec) > 1)
            text << "   shown " << zoomFor(spec) << "x";
        return text;
    }

    void drawZoomed(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source, int x, int y, int zoom)
    {
        // Nearest-neighbour sampling keeps the enlarged pixels hard-edged instead of blurring
        // them.
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImage(image, x, y, source.getWidth() * zoom, source.getHeight() * zoom, source.getX(), source.getY(),
                    source.getWidth(), source.getHeight());
    }

    // A font's sample text, set on a display well as the editor shows it.
    void drawFontSample(juce::Graphics& g, const juce::Image& font, bool selection, int x, int y)
    {
        const int spacing = selection ? 0 : -1;
        // The extra 6 pixels are a border of 3 on each side, matching the text's start at (3, 3).
        const int width = bitmapTextWidth(kSampleText, spacing) + 6;
        juce::Image sample(juce::Image::ARGB, width, kFontHeight + 6, true);
        {
            // The inner scope ends this drawing context before the sample image is read.
            juce::Graphics s(sample);
            s.fillAll(colours::well);
            drawBitmapText(s, font, kSampleText, 3, 3, spacing);
        }
        drawZoomed(g, sample, sample.getBounds(), x, y, kSampleZoom);
    }

    // The logo is recognised by its address, so spec must be the object aboutLogo() returns and
    // not a copy of it.
    void drawBlock(juce::Graphics& g, const Typefaces& faces, const PictureSpec& spec, const juce::Image& image, int y)
    {
        g.setColour(juce::Colour(0xffe6e9ec));
        g.setFont(labelFont(faces, 14.0f));
        g.drawText(caption(spec), kMargin, y, kSheetWidth - 2 * kMargin, kCaptionHeight - 4,
                   juce::Justification::centredLeft, false);
        y += kCaptionHeight;
        const int zoom = zoomFor(spec);
        const int columns = columnsFor(spec, zoom);
        for (int frame = 0; frame < spec.frames; ++frame)
        {
            // Frames fill the grid row by row: with 14 columns, frame 16 lands in column 2 of row
            // 1.
            const int x = kMargin + (frame % columns) * (spec.imageWidth() * zoom + kGap);
            const int top = y + (frame / columns) * (spec.frameHeight() * zoom + kGap);
            // A panel-coloured tile shows what lies behind transparent pictures.
            g.setColour(&spec == &aboutLogo() ? colours::aboutBackground : colours::plateTop);
            g.fillRect(x, top, spec.imageWidth() * zoom, spec.frameHeight() * zoom);
            drawZoomed(g, image, { 0, frame * spec.frameHeight(), spec.imageWidth(), spec.frameHeight() }, x, top, zoom);
        }
        if (spec.probe == ProbeKind::glyphs)
        {
            const int rows = (spec.frames + columns - 1) / columns;
            const bool selection = juce::String(spec.fileName).contains("blueneg");
            drawFontSample(g, image, selection, kMargin, y + rows * (spec.frameHeight() * zoom + kGap));
        }
    }
} // namespace

bool loadPictureFiles(const juce::File& folder, PictureFiles& images, juce::String& error)
{
    // This is a copy, so the logo can be appended without changing the shared list. The logo is
    // therefore recognised by file name below.
    auto specs = interfacePictures();
    specs.push_back(aboutLogo());
    for (const auto& spec : specs)
    {
        auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile(spec.fileName));
        // The logo is built into the module; a folder of interface pictures
        // alone (the probe set) has none.
        if (!image.isValid() && juce::String(spec.fileName) == aboutLogo().fileName)
            continue;
        if (!image.isValid())
        {
            error = "cannot read " + folder.getChildFile(spec.fileName).getFullPathName();
            return false;
        }
        images[spec.fileName] = image;
    }
    return true;
}

// Spacing is added after the last glyph too: widths 8 and 7 at spacing -1 give 13. Empty text
// gives 0.
int bitmapTextWidth(const juce::String& text, int spacing)
{
    int width = 0;
    for (auto c : text)
        width += kHvFontGlyphWidths[glyphIndex(c)] + spacing;
    return width;
}

void drawBitmapText(juce::Graphics& g, const juce::Image& font, const juce::String& text, int x, int y, int spacing)
{
    for (auto c : text)
    {
        const int glyph = glyphIndex(c);
        const int width = kHvFontGlyphWidths[glyph];
        g.drawImage(font, x, y, width, font.getHeight(), glyphX(glyph), 0, width, font.getHeight());
        x += width + spacing;
    }
}

bool makeSheet(const juce::File& folder, const Typefaces& faces, const juce::String& only, juce::Image& sheet,
               juce::String& error)
{
    PictureFiles images;
    if (!loadPictureFiles(folder, images, error))
        return false;
    std::vector<const PictureSpec*> shown;
    for (const auto& spec : interfacePictures())
        shown.push_back(&spec);
    // The logo is optional, so its presence in the map decides. It must stay last, because the
    // title looks for it there.
    if (images.count(aboutLogo().fileName) > 0)
        shown.push_back(&aboutLogo());
    std::vector<Block> blocks;
    // Two margins plus 40 pixels for the title; the first block starts at kMargin + 40 below.
    int height = 2 * kMargin + 40;
    for (const auto* spec : shown)
        if (juce::String(spec->fileName).containsIgnoreCase(only))
        {
            blocks.push_back({ spec, blockHeight(*spec) });
            height += blocks.back().height;
        }

    sheet = juce::Image(juce::Image::ARGB, kSheetWidth, height, true);
    juce::Graphics g(sheet);
    g.fillAll(kSheetBackground);
    g.setColour(juce::Colours::white);
    g.setFont(labelFont(faces, 22.0f));
    const bool withLogo = !shown.empty() && shown.back() == &aboutLogo();
    g.drawText("Velmora 6: interface pictures (" + juce::String((int) blocks.size()) + " of "
                   + juce::String((int) shown.size()) + " files" + (withLogo ? "; the last is the About logo)" : ")"),
               kMargin, kMargin, kSheetWidth - 2 * kMargin, 30, juce::Justification::centredLeft, false);
    int y = kMargin + 40;
    for (const auto& block : blocks)
    {
        // Each shown spec was loaded above, so this lookup finds an existing entry.
        drawBlock(g, faces, *block.spec, images[block.spec->fileName], y);
        y += block.height;
    }
    return true;
}
} // namespace vlmpic
