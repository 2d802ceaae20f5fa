/*
 * Keeps a marker's place as storedValue, a share of its travel, and turns pixel drags into changes
 * of it. setValue and getValue convert between that share and the logical value.
 * updateMarkerPosition derives the pixel position, so it has to run after a change of value, size
 * or direction. A drag goes from mouseDown through mouseDrag to mouseUp and is measured from the
 * anchor that startDrag sets. Listeners hear of mouse input only, not of setValue calls.
 */
#include "HvMeterSlider.h"

#include "HvImageWidgets.h"

#include <cmath>

namespace
{
bool IsFineDrag(const juce::ModifierKeys& mods)
{
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isRightButtonDown();
}

juce::Point<int> NearestPixel(juce::Point<float> p)
{
    // Rounds halves away from zero, where a plain cast would cut the fraction off: 10.5 becomes
    // 11.
    return { static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)) };
}
}

HvMeterSlider::HvMeterSlider(HvProcessor* processorToUse) : processor(processorToUse) {}

void HvMeterSlider::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void HvMeterSlider::removeListener(Listener* listener)
{
    listeners.removeFirstMatchingValue(listener);
}

template <typename Call>
bool HvMeterSlider::callListeners(Call call)
{
    // Last added first; a listener may remove itself while being called, and
    // one that calls into the host may see the editor closed, this with it.
    const juce::Component::SafePointer<HvMeterSlider> alive(this);
    for (int i = listeners.size(); --i >= 0;)
    {
        // The list may have shrunk during the last call, so the index is checked again before use.
        if (i < listeners.size())
            call(*listeners.getUnchecked(i));
        // Tested before the loop touches listeners again; after a false result the caller must not
        // touch any member either.
        if (alive == nullptr)
            return false;
    }
    return true;
}

void HvMeterSlider::setImageStrip(const HvImageStrip* newStrip)
{
    strip = newStrip;
    frame = 0;
    if (strip != nullptr)
        setMarkerSize(strip->getFrameWidth(), strip->getFrameHeight());
    repaint();
}

void HvMeterSlider::setMarkerSize(int width, int height)
{
    markerWidth = width;
    markerHeight = height;
    updateMarkerPosition();
    repaint();
}

void HvMeterSlider::setValue(float x)
{
    // Dropped here because a limit made of comparisons lets a value that is not a number through.
    if (std::isnan(x))
        return;
    x = juce::jlimit(0.0f, 1.0f, x);
    // Inverted, x = 0.8 is stored as 0.2; with 100 pixels of travel the marker then sits 20 pixels
    // from the top.
    storedValue = inverted ? 1.0f - x : x;
    updateMarkerPosition();
    repaint();
}

float HvMeterSlider::getValue() const
{
    return inverted ? 1.0f - storedValue : storedValue;
}

void HvMeterSlider::setHorizontal(bool shouldBeHorizontal)
{
    horizontal = shouldBeHorizontal;
    updateMarkerPosition();
    repaint();
}

void HvMeterSlider::setInverted(bool shouldBeInverted)
{
    // The marker and storedValue stay put, and only the reading flips: a stored 0.2 reads as 0.8
    // when inverted and 0.2 when not.
    inverted = shouldBeInverted;
}

void HvMeterSlider::setOpacity(float newOpacity)
{
    opacity = newOpacity;
    repaint();
}

void HvMeterSlider::setFrame(int newFrame)
{
    frame = newFrame;
    repaint();
}

void HvMeterSlider::setCrossPosition(int position)
{
    crossPosition = position;
    repaint();
}

void HvMeterSlider::setDoubleClickDefault(bool enabled, float value)
{
    doubleClickEnabled = enabled;
    doubleClickValue = value;
}

int HvMeterSlider::getTravel() const
{
    // A marker 20 high in a component 120 high can move 100 pixels.
    return horizontal ? getWidth() - markerWidth : getHeight() - markerHeight;
}

void HvMeterSlider::updateMarkerPosition()
{
    // Halves away from zero.
    markerPosition = static_cast<int>(std::lround(static_cast<float>(getTravel()) * storedValue));
}

juce::Rectangle<int> HvMeterSlider::getMarkerBounds() const
{
    return horizontal ? juce::Rectangle<int>(markerPosition, crossPosition, markerWidth, markerHeight)
                      : juce::Rectangle<int>(crossPosition, markerPosition, markerWidth, markerHeight);
}

void HvMeterSlider::resized()
{
    // Keeps the value and works out the marker's pixel again for the new travel.
    setValue(getValue());
}

void HvMeterSlider::paint(juce::Graphics& g)
{
    if (strip == nullptr)
        return;
    g.setOpacity(opacity);
    // The chosen frame counts only for a horizontal marker; a vertical one shows frame 0.
    strip->drawFrame(g, horizontal ? frame : 0, getMarkerBounds());
}

void HvMeterSlider::startDrag(juce::Point<int> point, bool fine)
{
    dragStartPoint = point;
    // Anchored on the stored share, so the drag arithmetic needs no case for an inverted slider.
    dragStartValue = storedValue;
    fineDrag = fine;
}

void HvMeterSlider::mouseDown(const juce::MouseEvent& e)
{
    if (!interactive)
        return;
    const juce::Point<int> point = NearestPixel(e.position);
    // Without its picture the marker has no size; then a press anywhere
    // takes it, so that the threshold can still be dragged.
    const bool hasSize = markerWidth > 0 && markerHeight > 0;
    // A press beside the marker leaves dragging false, so the moves and the release that follow
    // are ignored too.
    if (hasSize && !getMarkerBounds().contains(point))
        return;
    // The fine state starts from this press, so the first move is not taken
    // for a change of speed (which would drop it).
    startDrag(point, IsFineDrag(e.mods));
    dragging = true;
    callListeners([this](Listener& l) { l.meterSliderDragStarted(this); });
}

void HvMeterSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    const juce::Point<int> point = NearestPixel(e.position);
    const bool fine = IsFineDrag(e.mods);
    if (fine != fineDrag)
        startDrag(point, fine);  // continue from here at the new speed, without a jump
    const int travel = getTravel();
    if (travel <= 0)
        return;  // a marker as long as its component cannot move
    const int delta = horizontal ? point.x - dragStartPoint.x : point.y - dragStartPoint.y;
    const float speed = fineDrag ? 0.1f : 1.0f;
    // Measured from the anchor, not the last move, so rounding does not add up. From 0.2 with 100
    // pixels of travel, 30 pixels down give 0.5, or 0.23 in a fine drag.
    storedValue = juce::jlimit(0.0f, 1.0f, dragStartValue + static_cast<float>(delta) * speed / static_cast<float>(travel));
    updateMarkerPosition();
    if (callListeners([this](Listener& l) { l.meterSliderValueChanged(this); }))
        repaint();
}

void HvMeterSlider::mouseUp(const juce::MouseEvent&)
{
    if (!dragging)
        return;
    // Cleared before the call, since a listener may delete this. Interactive is not asked here, so
    // a drag that began still gets its end.
    dragging = false;
    callListeners([this](Listener& l) { l.meterSliderDragEnded(this); });
}

void HvMeterSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!interactive || !doubleClickEnabled)
        return;
    // Takes a logical value, and setValue tells no one, so the listeners are called separately.
    setValue(doubleClickValue);
    callListeners([this](Listener& l) { l.meterSliderValueChanged(this); });
}
