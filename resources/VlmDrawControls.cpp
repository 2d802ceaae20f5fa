// Knob, buttons, the threshold marker and the menu bar's keys.
#include "VlmDrawings.h"
#include "VlmEditorLayout.h"

namespace vlmpic
{
namespace
{
    // The knob's arc: from seven-thirty to four-thirty, clockwise.
    constexpr float kArcStart = -0.75f * juce::MathConstants<float>::pi;
    // JUCE measures these angles clockwise from twelve o'clock, so the ends are -135 and +135
    // degrees: a sweep of 270 degrees with its middle at the top.
    constexpr float kArcEnd = 0.75f * juce::MathConstants<float>::pi;

    // The angle has the same zero and direction as in addCentredArc, so a pointer drawn through
    // these points lines up with the end of the value arc.
    juce::Point<float> onCircle(juce::Point<float> centre, float radius, float angle)
    {
        return centre.getPointOnCircumference(radius, angle);
    }

    // The rounded caps reach half the width past both angles, 1.6 px for a 3.2 px stroke.
    void strokeArc(juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width)
    {
        juce::Path arc;
        arc.addCentredArc(c.x, c.y, radius, radius, 0.0f, from, to, true);
        g.strokePath(arc, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Paints from the bottom up, each layer smaller than the last: shadow, a dark rim 0.8 px
    // outside the cap, the cap, its top face. In another order the larger fills would hide the
    // smaller ones.
    void drawKnobBody(juce::Graphics& g, juce::Point<float> c, float radius)
    {
        // Shadow on the panel, then the cap: brushed dark metal lit from above left.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x90000000), c.x, c.y + 1.5f,
                                               juce::Colour(0x00000000), c.x + radius + 3.5f, c.y + 1.5f, true));
        // The ellipse shares the gradient's centre and its radius of radius + 3.5, so the shadow
        // has faded to nothing where the ellipse ends and shows no outline.
        g.fillEllipse(juce::Rectangle<float>(2.0f * (radius + 3.5f), 2.0f * (radius + 3.5f)).withCentre(c.translated(0.0f, 1.5f)));

        const auto cap = juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(c);
        g.setColour(juce::Colour(0xff0b0c0e));
        g.fillEllipse(cap.expanded(0.8f));
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff59616b), c.x - radius * 0.45f, c.y - radius * 0.6f,
                                               juce::Colour(0xff1f2327), c.x + radius * 0.5f, c.y + radius, true));
        g.fillEllipse(cap);
        // The knurled skirt reads as a ring slightly darker than the top.
        const auto top = cap.reduced(radius * 0.18f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4a525b), c.x, top.getY(),
                                               juce::Colour(0xff2b3035), c.x, top.getBottom(), false));
        g.fillEllipse(top);
        g.setColour(juce::Colour(0x30ffffff));
        g.drawEllipse(top, 0.5f);
    }

    void drawPointer(juce::Graphics& g, juce::Point<float> c, float radius, float angle)
    {
        // Both points lie on one ray from the centre. The outer one, at 0.80 of the radius, stays
        // inside the top face, which drawKnobBody ends at 0.82.
        const auto inner = onCircle(c, radius * 0.30f, angle);
        const auto outer = onCircle(c, radius * 0.80f, angle);
        g.setColour(juce::Colour(0x80000000));
        // The dark copy is 0.8 px wider than the light line and half a pixel lower, so a thin dark
        // edge remains once the light line covers it.
        g.drawLine({ inner.translated(0.0f, 0.5f), outer.translated(0.0f, 0.5f) }, 2.4f);
        g.setColour(juce::Colour(0xfff2f6fa));
        juce::Path line;
        line.startNewSubPath(inner);
        line.lineTo(outer);
        g.strokePath(line, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace

// Frame 0 puts the pointer at the arc's start and frame kKnobFrames - 1 at its end, with equal
// steps between; a value of 0.5 gives angle 0, straight up. The frame is not clamped, and
// kKnobFrames must be above 1 for the division.
void drawKnobFrame(juce::Graphics& g, const Typefaces&, int frame)
{
    const auto box = layout::kThresholdKnob.withZeroOrigin().toFloat();
    const auto c = box.getCentre();
    // The widest stroke on this radius, the 3.8 px glow, reaches 1.9 px outwards, so the 2.2 px
    // inset keeps it 0.3 px inside the box's height.
    const float ringRadius = box.getHeight() * 0.5f - 2.2f;
    // With its 0.8 px rim the cap ends 3.8 px inside the ring radius. The glow's inner edge lies
    // at 1.9 px, which leaves a gap of 1.9 px between them.
    const float capRadius = ringRadius - 4.6f;
    const float value = (float) frame / (float) (kKnobFrames - 1);
    const float angle = kArcStart + value * (kArcEnd - kArcStart);

    // The track, its end stops, then the value arc with a faint glow.
    g.setColour(juce::Colour(0xff0c0e11));
    strokeArc(g, c, ringRadius, kArcStart, kArcEnd, 3.2f);
    g.setColour(juce::Colour(0xff1c2127));
    strokeArc(g, c, ringRadius, kArcStart, kArcEnd, 1.8f);
    if (frame > 0)
    {
        // The wide translucent stroke goes first: the solid 1.9 px one then covers its middle and
        // leaves 0.95 px of glow on either side.
        g.setColour(colours::accent.withAlpha(0.22f));
        strokeArc(g, c, ringRadius, kArcStart, angle, 3.8f);
        g.setColour(colours::accent);
        strokeArc(g, c, ringRadius, kArcStart, angle, 1.9f);
    }
    // The cap follows the ring so that its shadow falls on the ring's inner edge, and the pointer
    // comes last because the cap would cover it.
    drawKnobBody(g, c, capRadius);
    drawPointer(g, c, capRadius, angle);
}

void drawStepButtonFrame(juce::Graphics& g, const Typefaces&, int frame)
{
    // Any frame other than 1 gives the resting look.
    const bool pressed = frame == 1;
    const auto box = layout::kLookaheadStep.withZeroOrigin().toFloat();
    const auto key = box.reduced(6.0f, 7.0f);
    drawKey(g, key, pressed, pressed ? colours::accent.withAlpha(0.18f) : juce::Colours::transparentBlack);

    // A chevron pointing forward: the button steps to the next choice.
    const auto c = key.getCentre().translated(0.6f, pressed ? 0.5f : 0.0f);
    juce::Path chevron;
    // The shape runs from 2.2 px left of c to 2.0 px right of it, so with c's shift of 0.6 px it
    // sits half a pixel right of the key's middle.
    chevron.startNewSubPath(c.x - 2.2f, c.y - 4.0f);
    chevron.lineTo(c.x + 2.0f, c.y);
    chevron.lineTo(c.x - 2.2f, c.y + 4.0f);
    g.setColour(pressed ? colours::accent : colours::keyText);
    // The mitred joint keeps the tip sharp, while the two open ends are rounded.
    g.strokePath(chevron, juce::PathStrokeType(1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

void drawMonitorButtonFrame(juce::Graphics& g, const Typefaces&, int frame)
{
    // The frames follow the same order as KeyStates::toggle: 1 and 3 are pressed, 2 and 3 are lit,
    // so frame 3 is both.
    const bool pressed = frame == 1 || frame == 3;
    const bool lit = frame >= 2;
    const auto box = layout::kMonitorButton.withZeroOrigin().toFloat();
    const auto key = box.reduced(4.0f, 5.0f);
    drawKey(g, key, pressed, lit ? colours::lampAmber.withAlpha(0.12f) : juce::Colours::transparentBlack);

    // The lamp: a wide bar across the key, dark amber when off, glowing when on.
    auto lamp = juce::Rectangle<float>(key.getWidth() * 0.56f, 4.0f).withCentre(key.getCentre());
    if (pressed)
        lamp = lamp.translated(0.0f, 0.5f);
    g.setColour(juce::Colour(0xff050505));
    g.fillRoundedRectangle(lamp.expanded(0.8f), 2.6f);
    // Each branch leaves its gradient set for the shared fill after them. The glow is drawn before
    // that fill, so the lamp's face lies on top of it.
    if (lit)
    {
        drawGlow(g, lamp, colours::lampAmber, 3.5f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffffe3a8), lamp.getCentreX(), lamp.getY(),
                                               colours::lampAmber, lamp.getCentreX(), lamp.getBottom(), false));
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4a3518), lamp.getCentreX(), lamp.getY(),
                                               juce::Colour(0xff2a1e0e), lamp.getCentreX(), lamp.getBottom(), false));
    }
    g.fillRoundedRectangle(lamp, 2.0f);
}

void drawThresholdMarker(juce::Graphics& g, const Typefaces&, int)
{
    // A pointer whose tip, on the middle row, touches the level meter to its right.
    const float size = (float) layout::kMarkerSize;
    // The pointer is a fixed 10 px tall about this row, while its length follows kMarkerSize; a
    // size below 10 would put its corners outside the square.
    const float mid = size * 0.5f;
    juce::Path pointer;
    pointer.startNewSubPath(1.0f, mid - 5.0f);
    pointer.lineTo(size - 0.5f, mid);
    pointer.lineTo(1.0f, mid + 5.0f);
    pointer.closeSubPath();
    g.setColour(juce::Colour(0xc0000000));
    // The same path, moved down 0.8 px, serves as the shadow; it must be filled before the pointer
    // itself.
    g.fillPath(pointer, juce::AffineTransform::translation(0.0f, 0.8f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfffff27a), 0.0f, mid - 5.0f,
                                           juce::Colour(0xffd9a814), 0.0f, mid + 5.0f, false));
    g.fillPath(pointer);
    g.setColour(juce::Colour(0xff3b2d04));
    g.strokePath(pointer, juce::PathStrokeType(0.7f));
}

// ---- Menu bar keys -------------------------------------------------------

namespace
{
    enum class KeyStates
    {
        twoFrame, // 0 up, 1 down
        toggle    // 0 off, 1 pressed, 2 on, 3 pressed while on
    };

    struct KeyLook
    {
        bool pressed;
        bool lit;
    };

    // Splits a frame number into two independent flags. A twoFrame key is never lit; a toggle in
    // frame 2 is lit but up, and in frame 3 both. Frames are not range-checked: a toggle given 4
    // would read as lit and up.
    KeyLook keyLook(KeyStates states, int frame)
    {
        if (states == KeyStates::twoFrame)
            return { frame == 1, false };
        return { frame == 1 || frame == 3, frame >= 2 };
    }

    // The key's face inside its cell: neighbouring cells overlap by a pixel,
    // so every key keeps clear of its cell's edges.
    juce::Rectangle<float> keyFace(juce::Rectangle<int> cell)
    {
        // The origin is dropped, so a key is drawn from the top left of g whatever its place in
        // the bar. A cell of 40 by 30 gives a face of 35 by 20 at (2.5, 5).
        return cell.withZeroOrigin().toFloat().reduced(2.5f, 5.0f);
    }

    // Lit wins over pressed, so a toggle held down while on keeps its lit colour; the accent marks
    // a press on an unlit key.
    juce::Colour keyCaptionColour(KeyLook look, juce::Colour litColour)
    {
        if (look.lit)
            return litColour;
        return look.pressed ? colours::accent : colours::keyText;
    }

    void drawLitEdge(juce::Graphics& g, juce::Rectangle<float> face, juce::Colour colour)
    {
        // A lamp line along the top of a key that is on.
        const auto line = juce::Rectangle<float>(face.getX() + 3.0f, face.getY() + 1.6f, face.getWidth() - 6.0f, 1.3f);
        // The glow goes under the line, which is then filled at full strength over it.
        drawGlow(g, line, colour, 1.8f);
        g.setColour(colour);
        g.fillRoundedRectangle(line, 0.6f);
    }

    void drawTextKey(juce::Graphics& g, const Typefaces& faces, juce::Rectangle<int> cell, KeyStates states,
                     int frame, const juce::String& caption, juce::Colour litColour)
    {
        const auto look = keyLook(states, frame);
        const auto face = keyFace(cell);
        drawKey(g, face, look.pressed, look.lit ? litColour.withAlpha(0.16f) : juce::Colours::transparentBlack);
        if (look.lit)
            drawLitEdge(g, face.translated(0.0f, look.pressed ? 0.5f : 0.0f), litColour);
        // The caption rests half a pixel low and moves to a full pixel when pressed, the same
        // half-pixel travel as the lamp line's.
        const auto textArea = face.translated(0.0f, look.pressed ? 1.0f : 0.5f);
        drawLabel(g, faces, caption, textArea, juce::Justification::centred, keyCaptionColour(look, litColour), 8.0f);
    }

    void drawArrowKey(juce::Graphics& g, juce::Rectangle<int> cell, int frame, bool forward)
    {
        const auto look = keyLook(KeyStates::twoFrame, frame);
        const auto face = keyFace(cell);
        drawKey(g, face, look.pressed, juce::Colours::transparentBlack);
        const auto c = face.getCentre().translated(0.0f, look.pressed ? 0.5f : 0.0f);
        // The sign mirrors the triangle about the centre: forward, the base is at -2.2 and the tip
        // at +2.6; backward, the base is at +2.2 and the tip at -2.6.
        const float dir = forward ? 1.0f : -1.0f;
        juce::Path arrow;
        arrow.addTriangle(c.x - 2.2f * dir, c.y - 3.5f, c.x + 2.6f * dir, c.y, c.x - 2.2f * dir, c.y + 3.5f);
        // A twoFrame key is never lit, so the colour passed here has no effect; the pressed accent
        // comes from keyCaptionColour itself.
        g.setColour(keyCaptionColour(look, colours::accent));
        g.fillPath(arrow);
    }

    void drawMenuKey(juce::Graphics& g, const Typefaces& faces, juce::Rectangle<int> cell, int frame,
                     const juce::String& caption)
    {
        // A caption and a small "opens a menu" mark.
        const auto look = keyLook(KeyStates::twoFrame, frame);
        const auto face = keyFace(cell);
        drawKey(g, face, look.pressed, juce::Colours::transparentBlack);
        const auto area = face.translated(0.0f, look.pressed ? 1.0f : 0.5f);
        const auto colour = keyCaptionColour(look, colours::accent);
        // The 7 px taken off the right keep the caption's area clear of the mark, which spans 6.8
        // to 3.2 px from that edge.
        drawLabel(g, faces, caption, area.withTrimmedRight(7.0f), juce::Justification::centred, colour, 7.5f);
        const float x = area.getRight() - 5.0f, y = area.getCentreY();
        juce::Path mark;
        mark.addTriangle(x - 1.8f, y - 1.0f, x + 1.8f, y - 1.0f, x, y + 1.4f);
        g.setColour(colour);
        g.fillPath(mark);
    }
} // namespace

void drawBypassKey(juce::Graphics& g, const Typefaces& f, int frame)
{
    // Being a toggle, this key needs four frames; red shows in frames 2 and 3.
    drawTextKey(g, f, layout::kBypassButton, KeyStates::toggle, frame, "BYPASS", colours::lampRed);
}

void drawUndoKey(juce::Graphics& g, const Typefaces& f, int frame)
{
    // With two frames the lit colour is never used; a press shows the accent through
    // keyCaptionColour.
    drawTextKey(g, f, layout::kUndoButton, KeyStates::twoFrame, frame, "UNDO", colours::accent);
}

void drawCopyKey(juce::Graphics& g, const Typefaces& f, int frame)
{
    drawTextKey(g, f, layout::kCopyButton, KeyStates::twoFrame, frame, "COPY", colours::accent);
}

void drawAKey(juce::Graphics& g, const Typefaces& f, int frame)
{
    // Lit in frames 2 and 3. A and B are drawn independently, so showing just one of them as on is
    // up to the caller's choice of frames.
    drawTextKey(g, f, layout::kAButton, KeyStates::toggle, frame, "A", colours::accent);
}

void drawBKey(juce::Graphics& g, const Typefaces& f, int frame)
{
    drawTextKey(g, f, layout::kBButton, KeyStates::toggle, frame, "B", colours::accent);
}

void drawPreviousKey(juce::Graphics& g, const Typefaces&, int frame)
{
    drawArrowKey(g, layout::kPreviousButton, frame, false);
}

void drawNextKey(juce::Graphics& g, const Typefaces&, int frame)
{
    drawArrowKey(g, layout::kNextButton, frame, true);
}

void drawPresetKey(juce::Graphics& g, const Typefaces& f, int frame)
{
    drawMenuKey(g, f, layout::kPresetButton, frame, "PRESET");
}

void drawToolsKey(juce::Graphics& g, const Typefaces& f, int frame)
{
    drawMenuKey(g, f, layout::kToolsButton, frame, "TOOLS");
}
} // namespace vlmpic
