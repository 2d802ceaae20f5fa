/*
 * Loads the three typefaces from a given folder and paints the recurring shapes of the pictures:
 * captions, plates, wells, keys and glows. Loading comes first, since the font and label functions
 * read the typefaces that it fills in. Each shape is built from layered fills, later ones covering
 * earlier ones, so the order of the calls inside a function is part of its look. The functions
 * keep no state of their own beyond what they set on the graphics context, whose colour, gradient
 * or font is left changed for the caller.
 */
#include "VlmPictureKit.h"

namespace vlmpic
{
namespace
{
    // Returns null on failure and writes the reason to error; on success error keeps whatever it
    // held before. An empty file counts as unreadable.
    juce::Typeface::Ptr loadTypeface(const juce::File& file, juce::String& error)
    {
        juce::MemoryBlock data;
        if (!file.existsAsFile() || !file.loadFileAsData(data) || data.getSize() == 0)
        {
            error = "font file missing or unreadable: " + file.getFullPathName();
            return nullptr;
        }
        auto face = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
        if (face == nullptr)
            error = "not a usable font file: " + file.getFullPathName();
        return face;
    }
} // namespace

bool loadTypefaces(const juce::File& fontFolder, Typefaces& out, juce::String& error)
{
    // Pairs each member's address with its file name, so the assignment below fills the caller's
    // struct directly. It stops at the first failure: faces loaded before it stay set, the failing
    // one is null, and later ones are untouched.
    for (auto [face, name] : { std::pair { &out.condensedBold, kCondensedBoldFile },
                               std::pair { &out.condensed, kCondensedFile }, std::pair { &out.bold, kBoldFile } })
    {
        *face = loadTypeface(fontFolder.getChildFile(name), error);
        if (*face == nullptr)
            return false;
    }
    return true;
}

juce::Font labelFont(const Typefaces& faces, float height)
{
    return juce::Font(faces.condensedBold).withHeight(height);
}

juce::Font smallFont(const Typefaces& faces, float height)
{
    return juce::Font(faces.condensed).withHeight(height);
}

void drawLabel(juce::Graphics& g, const Typefaces& faces, const juce::String& text,
               juce::Rectangle<float> area, juce::Justification justification,
               juce::Colour colour, float height)
{
    auto font = labelFont(faces, height);
    // Extra spacing is a fraction of the font height: at 7.5 high it adds 0.45 between letters.
    font.setExtraKerningFactor(0.06f);
    g.setFont(font);
    g.setColour(colour);
    g.drawText(text, area, justification, false);
}

void drawPlate(juce::Graphics& g, juce::Rectangle<float> area)
{
    constexpr float corner = 4.0f;
    g.setGradientFill(juce::ColourGradient(colours::plateTop, 0.0f, area.getY(),
                                           colours::plateBottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle(area, corner);
    g.setColour(colours::plateEdge);
    // Half the stroke's 0.5 thickness is taken off each side, which keeps the outline inside the
    // area.
    g.drawRoundedRectangle(area.reduced(0.25f), corner, 0.5f);
    // A lit top edge: light falls from above.
    g.setColour(colours::plateHighlight);
    g.drawLine(area.getX() + corner, area.getY() + 0.75f, area.getRight() - corner, area.getY() + 0.75f, 0.5f);
}

void drawWell(juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // The bezel: a dark rim outside, a faint lit lip at the bottom.
    g.setColour(juce::Colour(0x14ffffff));
    // Painted first and half a unit lower than the rim, so that the rim covers all of it but a
    // sliver at the bottom.
    g.fillRoundedRectangle(area.expanded(1.0f).translated(0.0f, 0.5f), corner + 1.0f);
    g.setColour(colours::wellEdge);
    g.fillRoundedRectangle(area.expanded(1.0f), corner + 1.0f);
    g.setColour(colours::well);
    g.fillRoundedRectangle(area, corner);
    // Shadow under the top edge.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x50000000), 0.0f, area.getY(),
                                           juce::Colour(0x00000000), 0.0f, area.getY() + 3.0f, false));
    g.fillRoundedRectangle(area, corner);
}

void drawKey(juce::Graphics& g, juce::Rectangle<float> area, bool pressed, juce::Colour tint)
{
    constexpr float corner = 2.5f;
    // Drop shadow (shorter when pressed: the key sits lower).
    g.setColour(juce::Colour(pressed ? 0x40000000 : 0x70000000));
    g.fillRoundedRectangle(area.translated(0.0f, pressed ? 0.5f : 1.2f).expanded(0.6f), corner + 0.5f);
    auto face = pressed ? area.translated(0.0f, 0.5f) : area;
    auto top = pressed ? colours::keyBottom.darker(0.25f) : colours::keyTop;
    auto bottom = pressed ? colours::keyBottom.darker(0.1f) : colours::keyBottom;
    // The tint's own alpha sets how strongly it mixes in. An alpha of 0.5 gives a quarter tint at
    // the top and 0.175 at the bottom; a transparent tint leaves the face unchanged.
    g.setGradientFill(juce::ColourGradient(top.interpolatedWith(tint, tint.getFloatAlpha() * 0.5f), 0.0f, face.getY(),
                                           bottom.interpolatedWith(tint, tint.getFloatAlpha() * 0.35f), 0.0f,
                                           face.getBottom(), false));
    g.fillRoundedRectangle(face, corner);
    g.setColour(colours::keyEdge);
    g.drawRoundedRectangle(face.reduced(0.25f), corner, 0.6f);
    if (!pressed)
    {
        g.setColour(juce::Colour(0x2effffff));
        g.drawLine(face.getX() + corner, face.getY() + 0.8f, face.getRight() - corner, face.getY() + 0.8f, 0.5f);
    }
    else
    {
        // Inner shadow along the top of a pressed key.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x60000000), 0.0f, face.getY(),
                                               juce::Colour(0x00000000), 0.0f, face.getY() + 3.5f, false));
        g.fillRoundedRectangle(face.reduced(0.5f), corner);
    }
}

void drawGlow(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float radius)
{
    // Rings of falling opacity; no blur filter, so the result is exact on every run.
    constexpr int rings = 6;
    for (int i = rings; i >= 1; --i)
    {
        const float r = radius * (float) i / (float) rings;
        // The largest ring is drawn first and is the faintest. Ring 6 has an alpha of about 0.017
        // and ring 1 has 0.10, and as the rings overlap, opacity builds up towards the shape. The
        // colour's own alpha is replaced.
        g.setColour(colour.withAlpha(0.10f * (1.0f - (float) (i - 1) / (float) rings)));
        g.fillRoundedRectangle(area.expanded(r), r + 1.0f);
    }
}
} // namespace vlmpic
