// The drawing kit shared by every picture: the typefaces (loaded from the
// installed TrueType files, never from the system's font list, so that every
// machine draws the same pixels), the palette and the few shapes that recur:
// panel plates, display wells, keys, labels.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vlmpic
{
struct Typefaces
{
    juce::Typeface::Ptr condensedBold; // labels, keys, the display font
    juce::Typeface::Ptr condensed;     // small print
    juce::Typeface::Ptr bold;          // the product name
};

// The font files, by name, in the folder given to loadTypefaces.
inline constexpr const char* kCondensedBoldFile = "DejaVuSansCondensed-Bold.ttf";
inline constexpr const char* kCondensedFile = "DejaVuSansCondensed.ttf";
inline constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";

// Loads the three typefaces; on failure says which file is missing or unreadable.
bool loadTypefaces(const juce::File& fontFolder, Typefaces& out, juce::String& error);

namespace colours
{
    // Panel and plates
    inline const juce::Colour panelTop { 0xff272b31 }, panelBottom { 0xff1b1e22 };
    inline const juce::Colour plateTop { 0xff2f343b }, plateBottom { 0xff25292f };
    inline const juce::Colour plateEdge { 0xff121417 }, plateHighlight { 0x1cffffff };
    inline const juce::Colour toolbarTop { 0xff141619 }, toolbarBottom { 0xff1d2024 };
    // Display wells and the gate display
    inline const juce::Colour well { 0xff090c10 }, wellEdge { 0xff040506 };
    inline const juce::Colour gridBackground { 0xff0b0f14 }, gridLine { 0xff233040 }, gridMinor { 0xff151d27 };
    // Text
    inline const juce::Colour label { 0xffb4bcc6 }, labelDim { 0xff76808b }, scale { 0xff8a96a3 };
    inline const juce::Colour productName { 0xffdfe5ea };
    // Readouts and accents
    inline const juce::Colour readoutBlue { 0xff74c9ff }, readoutRed { 0xffff5d4f };
    inline const juce::Colour accent { 0xff3fb2ff };
    inline const juce::Colour lampAmber { 0xffffb53d }, lampRed { 0xffff5a45 };
    // The gate display's traces (the meters and the legend match them)
    inline const juce::Colour levelTrace { 0xff95ff9c }, gainTrace { 0xff0078ff }, thresholdLine { 0xffffff00 };
    // Keys
    inline const juce::Colour keyTop { 0xff3c424a }, keyBottom { 0xff2a2f35 }, keyEdge { 0xff0d0f11 };
    inline const juce::Colour keyText { 0xffc9d1d9 };
    // What the About box paints behind the logo
    inline const juce::Colour aboutBackground { 0xff323e44 };
} // namespace colours

juce::Font labelFont(const Typefaces& faces, float height);
juce::Font smallFont(const Typefaces& faces, float height);

// A caption in capitals, spaced a little wider than the font's own spacing.
void drawLabel(juce::Graphics& g, const Typefaces& faces, const juce::String& text,
               juce::Rectangle<float> area, juce::Justification justification,
               juce::Colour colour, float height = 7.5f);

// A raised plate of the panel.
void drawPlate(juce::Graphics& g, juce::Rectangle<float> area);
// A sunken dark well (behind readouts, meters, the display).
void drawWell(juce::Graphics& g, juce::Rectangle<float> area, float corner = 2.0f);
// A key cap: up or pressed; tint colours its face (transparent for none).
void drawKey(juce::Graphics& g, juce::Rectangle<float> area, bool pressed, juce::Colour tint);
// A soft glow around a lit shape.
void drawGlow(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float radius);
} // namespace vlmpic
