/*
 * Draws the interface's controls from film-strip pictures and hands their input on. A control
 * keeps a bare pointer to an HvImageStrip it does not own, so the strip has to outlive it. The
 * control picks a frame number from its state or position, drawFrame turns that into a source
 * rectangle, and HvDrawImageSection scales and clips it. HvSlider adds the input side: work that
 * calls the host waits in hostCalls while JUCE handles an event, and handleInput runs it
 * afterwards.
 */
#include "HvImageWidgets.h"

#include "HvEditorHooks.h"
#include "HvParameter.h"
#include "HvPluginDesc.h"
#include "HvProcessor.h"

juce::Image HvLoadGuiImage(const juce::String& imageName, const HvPictureFit& fit)
{
    return HvLoadPicture(HvGetGuiImageFile(imageName), fit);
}

void HvDrawImageSection(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> dest,
                        juce::Rectangle<int> source)
{
    if (!image.isValid() || dest.isEmpty() || source.isEmpty())
        return;
    const juce::Rectangle<int> clipped = source.getIntersection(image.getBounds());
    if (clipped.isEmpty())
        return;
    // Shrinks dest by the share cut from source, so the scale stays the same. With a source 100
    // wide, an image 80 wide and a dest 50 wide, sx is 0.5 and the drawn part becomes 40 wide.
    if (clipped != source)
    {
        const double sx = dest.getWidth() / static_cast<double>(source.getWidth());
        const double sy = dest.getHeight() / static_cast<double>(source.getHeight());
        const juce::Rectangle<double> part(dest.getX() + (clipped.getX() - source.getX()) * sx,
                                           dest.getY() + (clipped.getY() - source.getY()) * sy,
                                           clipped.getWidth() * sx, clipped.getHeight() * sy);
        // Rounded outward, so a partly covered pixel at the edge is still drawn.
        dest = part.getSmallestIntegerContainer();
        if (dest.isEmpty())
            return;
    }
    g.drawImage(image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), clipped.getX(), clipped.getY(),
                clipped.getWidth(), clipped.getHeight());
}

// ---------------------------------------------------------------------------
// HvImageStrip

HvImageStrip::HvImageStrip(const juce::File& file, const HvPictureFit& fit)
{
    // Without a picture the grid becomes one frame of 0 x 0, which drawFrame skips.
    if (loadImage(file, fit))
        setGrid(fit.columns, fit.rows);
    else
        setGrid(1, 1);
}

bool HvImageStrip::loadImage(const juce::File& file, const HvPictureFit& fit)
{
    // Replaces the picture but not the frame size and counts, which setGrid measures from it;
    // setGrid has to follow each load.
    image = HvLoadPicture(file, fit);
    return image.isValid();
}

void HvImageStrip::setGrid(int newColumns, int newRows)
{
    const int width = image.isValid() ? image.getWidth() : 0;
    const int height = image.isValid() ? image.getHeight() : 0;
    // Past this test at least one count is positive, and the other can be derived from it: a
    // picture of 40 x 1280 with 1 column and 0 rows gives 1 * 1280 / 40 = 32 rows of 40 x 40
    // frames.
    if (newColumns <= 0 && newRows <= 0)
    {
        columns = rows = frameCount = 1;
        return;
    }
    // Square frames need a picture to measure; without one a derived count is 1.
    if (newRows <= 0)
        newRows = width > 0 ? juce::jmax(1, newColumns * height / width) : 1;
    if (newColumns <= 0)
        newColumns = height > 0 ? juce::jmax(1, newRows * width / height) : 1;
    columns = newColumns;
    rows = newRows;
    frameCount = columns * rows;
    // Whole-number division: pixels left over at the right or bottom edge belong to no frame.
    frameWidth = width / columns;
    frameHeight = height / rows;
}

juce::Rectangle<int> HvImageStrip::getFrameBounds(int frame) const
{
    // A frame past the end would cut outside the picture: show the last one.
    const int f = juce::jlimit(0, frameCount - 1, frame);
    // Frames count down a column first: with 2 columns of 4 rows, frame 5 is column 1, row 1.
    // setGrid keeps rows at 1 or more, so the division holds.
    return { (f / rows) * frameWidth, (f % rows) * frameHeight, frameWidth, frameHeight };
}

void HvImageStrip::drawFrame(juce::Graphics& g, int frame, juce::Rectangle<int> area) const
{
    if (!image.isValid() || frameWidth <= 0 || frameHeight <= 0 || area.isEmpty())
        return;
    HvDrawImageSection(g, image, area, getFrameBounds(frame));
}

// ---------------------------------------------------------------------------
// HvImageStripComponent

void HvImageStripComponent::setImageStrip(const HvImageStrip* newStrip)
{
    // Compared by address only: a new picture loaded into the same strip object causes no repaint
    // here.
    if (strip == newStrip)
        return;
    strip = newStrip;
    repaint();
}

void HvImageStripComponent::setFrame(int frame)
{
    if (frame == currentFrame)
        return;
    // Stored without a limit, since getFrameBounds limits it when drawing; the frame may thus be
    // set before the strip.
    currentFrame = frame;
    repaint();
}

void HvImageStripComponent::paint(juce::Graphics& g)
{
    if (strip != nullptr)
        strip->drawFrame(g, currentFrame, getLocalBounds());
}

// ---------------------------------------------------------------------------
// HvSlider and HvImageKnob

HvSlider::HvSlider(const juce::String& name, HvProcessor* processorToUse, int hostIndex)
    : juce::Slider(name), processor(processorToUse)
{
    setParamIndex(hostIndex);
}

HvParameter* HvSlider::getBoundParameter() const
{
    return processor != nullptr && paramIndex >= 0 ? processor->getParam(paramIndex) : nullptr;
}

void HvSlider::setParamIndex(int i)
{
    paramIndex = i;
    HvParameter* param = getBoundParameter();
    // When nothing is bound, the value and the double-click default stay as they were.
    if (param == nullptr)
        return;
    setDoubleClickReturnValue(true, param->getDefaultValue(), juce::ModifierKeys::altModifier);
    // Silent, because a notification would make the editor's listener write the value just read
    // back to the parameter.
    setValue(processor->getParamNormalized(i), juce::dontSendNotification);
}

juce::String HvSlider::getTextFromValue(double value)
{
    HvParameter* param = getBoundParameter();
    return param != nullptr ? param->getTextForValue(static_cast<float>(value)) : juce::String();
}

void HvSlider::callHostWhenSafe(std::function<void()> call)
{
    // A depth above 0 means a juce::Slider handler is still on the stack and may use this object
    // after its listener returns.
    if (inputDepth > 0)
        hostCalls.push_back(std::move(call));
    else
        call();
}

// Counts nested events so that the queue waits until the outermost handler has returned. The
// handling must leave the slider alive, since inputDepth is used right after it.
template <typename Handling>
void HvSlider::handleInput(Handling&& handling)
{
    ++inputDepth;
    handling();
    if (--inputDepth > 0)
        return;
    const juce::Component::SafePointer<HvSlider> alive(this);
    while (!hostCalls.empty())
    {
        // Taken out first: a call may queue more, or delete the slider.
        std::vector<std::function<void()>> calls;
        // The local list owns the functions, so the one being run survives the slider's deletion,
        // and those after it are dropped. The depth is 0 here, so a call that uses
        // callHostWhenSafe again has its work done at once.
        calls.swap(hostCalls);
        for (const auto& call : calls)
        {
            call();
            if (alive == nullptr)
                return;
        }
    }
}

void HvSlider::mouseDown(const juce::MouseEvent& e)
{
    handleInput([&] { juce::Slider::mouseDown(e); });
}

void HvSlider::mouseDrag(const juce::MouseEvent& e)
{
    handleInput([&] { juce::Slider::mouseDrag(e); });
}

void HvSlider::mouseUp(const juce::MouseEvent& e)
{
    handleInput([&] { juce::Slider::mouseUp(e); });
}

void HvSlider::mouseDoubleClick(const juce::MouseEvent& e)
{
    handleInput([&] { juce::Slider::mouseDoubleClick(e); });
}

void HvSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    handleInput([&] { juce::Slider::mouseWheelMove(e, wheel); });
}

bool HvSlider::keyPressed(const juce::KeyPress& key)
{
    // A local captured by reference: it can still be returned when a queued call has deleted the
    // slider.
    bool used = false;
    handleInput([&] { used = juce::Slider::keyPressed(key); });
    return used;
}

HvImageKnob::HvImageKnob(const juce::String& name, HvProcessor* processorToUse, int hostIndex)
    : HvSlider(name, processorToUse, hostIndex)
{
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
}

// ---------------------------------------------------------------------------
// HvLookAndFeel

int HvLookAndFeel::frameForPosition(int frameCount, float position)
{
    if (!(position > 0.0f))  // also a position that is not a number
        return 0;
    // With 64 frames, position 0.5 gives frame 32; position 1.0 gives 64, which the limit below
    // brings back to 63.
    const int frame = static_cast<int>(static_cast<float>(frameCount) * juce::jmin(position, 1.0f));
    return juce::jlimit(0, juce::jmax(0, frameCount - 1), frame);
}

// There is no fallback to the stock knob: a slider of another class, a disabled one or one without
// a strip gets nothing painted.
void HvLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                     float, juce::Slider& slider)
{
    auto* hvSlider = dynamic_cast<HvSlider*>(&slider);
    // isEnabled is false too when a parent is disabled.
    if (hvSlider == nullptr || !slider.isEnabled() || hvSlider->getFilmStrip() == nullptr)
        return;
    const HvImageStrip& strip = *hvSlider->getFilmStrip();
    strip.drawFrame(g, frameForPosition(strip.getFrameCount(), sliderPos), { x, y, width, height });
}

// ---------------------------------------------------------------------------
// HvImageButton

HvImageButton::HvImageButton(const juce::String& name) : juce::Button(name) {}

void HvImageButton::setImageStrip(const HvImageStrip* newStrip)
{
    strip = newStrip;
    // normal, highlighted, down, disabled; then the same with the toggle on.
    static const int kTwo[8] = { 0, 0, 1, 0, 1, 1, 1, 1 };
    // Four frames are off, off pressed, on and on pressed; highlighted and disabled share the
    // unpressed frame.
    static const int kFour[8] = { 0, 0, 1, 0, 2, 2, 3, 2 };
    static const int kEight[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    const int* table = nullptr;
    switch (strip != nullptr ? strip->getFrameCount() : 0)
    {
        case 2: table = kTwo; break;
        case 4: table = kFour; break;
        case 8: table = kEight; break;
        default: break;
    }
    // A strip whose picture did not load has one frame and leaves the table alone; the table
    // starts as all zeros.
    if (table != nullptr)
        std::copy(table, table + 8, frames);
    repaint();
}

int HvImageButton::getFrameFor(int state, bool toggledOn) const
{
    // The offset 4 selects the toggled half: down with the toggle on reads entry 6, which is frame
    // 3 in a four-frame strip.
    return frames[juce::jlimit(0, 3, state) + (toggledOn ? 4 : 0)];
}

void HvImageButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if (strip == nullptr)
        return;
    // Several of these can hold at once: disabled wins over down, and down over highlighted.
    const int state = !isEnabled() ? kDisabled : down ? kDown : highlighted ? kHighlighted : kNormal;
    strip->drawFrame(g, getFrameFor(state, getToggleState()), getLocalBounds());
}

// ---------------------------------------------------------------------------
// HvBackgroundImageComponent and HvKeyboardFocusTraverser

HvBackgroundImageComponent::HvBackgroundImageComponent(HvEditorHooks* ownerToUse) : owner(ownerToUse)
{
    // Keeps the picture's proportions when the panel's differ.
    setImagePlacement(juce::RectanglePlacement::centred);
}

void HvBackgroundImageComponent::mouseDown(const juce::MouseEvent&)
{
    if (owner != nullptr)
        owner->backgroundClicked();
}

juce::Component* HvKeyboardFocusTraverser::getDefaultComponent(juce::Component*)
{
    // Only the starting component is withheld; the steps to the next and previous one stay with
    // the JUCE base class.
    return nullptr;
}
