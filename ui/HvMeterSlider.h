// The draggable marker beside a meter (the gate threshold): a strip frame
// that moves along the component. Its stored value runs 0..1 along the
// travel from the top (or left); when inverted the value that listeners and
// the parameter see is 1 - the stored value, so a vertical marker at the top
// shows 1. Drags are coarse (pixel for pixel) or fine (a tenth as far, with
// Shift, Ctrl or the right button). The marker writes no parameter itself:
// its listener (the editor) does, in a change gesture from drag start to
// drag end. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HvImageStrip;
class HvProcessor;

class HvMeterSlider : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void meterSliderValueChanged(HvMeterSlider* slider) = 0;
        virtual void meterSliderDragStarted(HvMeterSlider*) {}
        virtual void meterSliderDragEnded(HvMeterSlider*) {}
    };

    explicit HvMeterSlider(HvProcessor* processor);

    // Appended unless already listed; null is ignored. Called last added first.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // The marker's picture: frame 0 of the strip, marker-sized.
    void setImageStrip(const HvImageStrip* strip);
    void setMarkerSize(int width, int height);
    int getMarkerWidth() const { return markerWidth; }
    int getMarkerHeight() const { return markerHeight; }

    // The logical value x (limited to 0..1).
    void setValue(float x);
    float getValue() const;
    float getStoredValue() const { return storedValue; }
    int getMarkerPosition() const { return markerPosition; }

    void setParamIndex(int i) { paramIndex = i; }
    int getParamIndex() const { return paramIndex; }
    HvProcessor* getProcessor() const { return processor; }

    void setHorizontal(bool shouldBeHorizontal);
    bool isHorizontal() const { return horizontal; }
    void setInverted(bool shouldBeInverted);
    bool isInverted() const { return inverted; }
    void setInteractive(bool shouldBeInteractive) { interactive = shouldBeInteractive; }
    void setOpacity(float newOpacity);
    void setFrame(int newFrame);
    void setCrossPosition(int position);
    void setDoubleClickDefault(bool enabled, float value);
    bool isDragging() const { return dragging; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

private:
    juce::Rectangle<int> getMarkerBounds() const;
    // Pixels the marker can move along its axis.
    int getTravel() const;
    void updateMarkerPosition();
    void startDrag(juce::Point<int> point, bool fine);
    // False when this was deleted meanwhile.
    template <typename Call>
    bool callListeners(Call call);

    bool horizontal = false;
    bool interactive = true;
    float opacity = 1.0f;
    int frame = 0;
    juce::Array<Listener*> listeners;
    float storedValue = 0.0f;
    bool inverted = true;
    const HvImageStrip* strip = nullptr;
    HvProcessor* processor = nullptr;
    int paramIndex = 2;
    int crossPosition = 0;
    int markerPosition = 0;
    int markerWidth = 0;
    int markerHeight = 0;
    bool dragging = false;
    juce::Point<int> dragStartPoint;
    float dragStartValue = 0.0f;
    bool fineDrag = false;
    bool doubleClickEnabled = false;
    float doubleClickValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvMeterSlider)
};
