// The image controls of the interface: every knob, button, label strip and
// panel is a picture cut from a film strip of the interface image folder.
// Frames run down a column, then down the next one; every control draws its
// frame scaled into its own bounds, so pictures drawn at a larger size stay
// sharp at larger interface scales. A strip whose file is missing, unreadable
// or of a size that does not fit its control (HvPictureFile.h) is logged, has
// one empty frame and draws nothing; the controls still take input. Message
// thread only; log tag "HvComponents".
#pragma once

#include "HvPictureFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class HvEditorHooks;
class HvParameter;
class HvProcessor;

class HvImageStrip
{
public:
    // An empty strip: one frame of 0 x 0, no image.
    HvImageStrip() = default;
    // Loads the file as the grid of frames the fit gives (every strip of
    // the interface is one column).
    HvImageStrip(const juce::File& file, const HvPictureFit& fit);

    // Logs "image load failed: <path> (<reason>)" when the file gives no image
    // that fits.
    bool loadImage(const juce::File& file, const HvPictureFit& fit);
    // Cuts the image into columns x rows frames. A count of 0 is derived so
    // that frames come out square; both 0 keep the frame size and give one frame.
    void setGrid(int columns, int rows);

    // The source rectangle of frame f in the image (f limited to the frames there are).
    juce::Rectangle<int> getFrameBounds(int frame) const;
    void drawFrame(juce::Graphics& g, int frame, juce::Rectangle<int> area) const;

    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }
    int getColumns() const { return columns; }
    int getRows() const { return rows; }
    int getFrameCount() const { return frameCount; }
    const juce::Image& getImage() const { return image; }
    bool hasImage() const { return image.isValid(); }

private:
    int frameWidth = 0;
    int frameHeight = 0;
    int columns = 1;
    int rows = 1;
    int frameCount = 1;
    juce::Image image;
};

// One frame of a strip, scaled into the whole component.
class HvImageStripComponent : public juce::Component
{
public:
    HvImageStripComponent() = default;

    void setImageStrip(const HvImageStrip* newStrip);
    const HvImageStrip* getImageStrip() const { return strip; }
    // Repaints only when the frame changes.
    void setFrame(int frame);
    int getFrame() const { return currentFrame; }

    void paint(juce::Graphics& g) override;

private:
    const HvImageStrip* strip = nullptr;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvImageStripComponent)
};

// A slider bound to a host parameter: its value is the parameter's normalised
// value (the editor sets the range 0..1 and writes the parameter from its
// slider listener). Double-click or Alt-click returns it to the default.
// (juce::Slider and juce::Button are tooltip clients already.)
class HvSlider : public juce::Slider
{
public:
    HvSlider(const juce::String& name, HvProcessor* processor, int hostIndex);

    // Binds to host parameter i (below 0: to nothing) and takes its value
    // without notifying listeners.
    void setParamIndex(int i);
    int getParamIndex() const { return paramIndex; }
    HvProcessor* getProcessor() const { return processor; }

    void setFilmStrip(const HvImageStrip* strip) { filmStrip = strip; }
    const HvImageStrip* getFilmStrip() const { return filmStrip; }

    // The bound parameter's display text with unit; empty when not bound.
    juce::String getTextFromValue(double value) override;

    // For listeners whose work calls into the host, which may close the
    // editor and delete this slider with it. JUCE's slider goes on using
    // itself after it has told its listeners of a drag or a value, so while
    // it handles an input event such calls wait; they are made in order when
    // it has returned, where nothing of it follows them, and stop once one
    // of them has deleted the slider. Outside input events: made at once.
    void callHostWhenSafe(std::function<void()> call);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;

protected:
    HvParameter* getBoundParameter() const;

private:
    // Runs JUCE's handling of an input event, then the host calls it queued.
    template <typename Handling>
    void handleInput(Handling&& handling);

    const HvImageStrip* filmStrip = nullptr;
    HvProcessor* processor = nullptr;
    int paramIndex = -1;
    int inputDepth = 0;
    std::vector<std::function<void()>> hostCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvSlider)
};

// A rotary knob turned by vertical drags, without a text box.
class HvImageKnob : public HvSlider
{
public:
    HvImageKnob(const juce::String& name, HvProcessor* processor, int hostIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvImageKnob)
};

// Draws an HvSlider's knob as the film-strip frame of its position.
class HvLookAndFeel : public juce::LookAndFeel_V2
{
public:
    // Frame floor(count x position), the last one at the top of the range.
    static int frameForPosition(int frameCount, float position);

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// A button whose frame comes from its state: normal, highlighted, down or
// disabled, each with and without the toggle on.
class HvImageButton : public juce::Button
{
public:
    enum State { kNormal = 0, kHighlighted = 1, kDown = 2, kDisabled = 3 };

    explicit HvImageButton(const juce::String& name);

    // Fills the frame table for strips of 2, 4 or 8 frames; other counts keep it.
    void setImageStrip(const HvImageStrip* strip);
    const HvImageStrip* getImageStrip() const { return strip; }
    // The frame shown in a state (0..3) with the toggle on or off.
    int getFrameFor(int state, bool toggledOn) const;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const HvImageStrip* strip = nullptr;
    int frames[8] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvImageButton)
};

// The panel behind the controls, fitted centred; a click on it tells the owner.
class HvBackgroundImageComponent : public juce::ImageComponent
{
public:
    explicit HvBackgroundImageComponent(HvEditorHooks* owner);

    void mouseDown(const juce::MouseEvent& e) override;

private:
    HvEditorHooks* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvBackgroundImageComponent)
};

// The editor's focus order, except that opening the editor focuses nothing.
class HvKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent(juce::Component* parentComponent) override;
};

// Draws the source rectangle of an image scaled into dest. The part of the
// source outside the image is left out (and the same share of dest), so a
// picture smaller than expected draws what it has instead of failing.
void HvDrawImageSection(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> dest,
                        juce::Rectangle<int> source);

// Loads a picture of the interface image folder that fits its use; an invalid
// image, logged, when it cannot be used (HvLoadPicture).
juce::Image HvLoadGuiImage(const juce::String& imageName, const HvPictureFit& fit);
