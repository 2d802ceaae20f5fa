// Image knobs: the frame a value shows, drags, double-click and Alt-click to
// the default, the wheel, and the binding to a host parameter.
#include "HvImageWidgets.h"
#include "HvPluginDesc.h"
#include "ProbePictures.h"
#include "RecordingProcessor.h"
#include "TestWindow.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace uitest;

namespace
{
// What the knob tells its listener (the editor, which writes the parameter).
class SliderEvents : public juce::Slider::Listener
{
public:
    void sliderValueChanged(juce::Slider* s) override
    {
        // A value change lands in both lists, a start or end only in events, so values[n] belongs
        // to the n-th "value" entry.
        events.push_back("value");
        values.push_back(s->getValue());
    }
    void sliderDragStarted(juce::Slider*) override { events.push_back("start"); }
    void sliderDragEnded(juce::Slider*) override { events.push_back("end"); }

    // Every value inside a start..end pair, pairs never nested.
    bool valuesInsideGestures() const
    {
        // Replays the recorded order with one flag: a second start while open, or an end or value
        // while closed, breaks the rule at once.
        bool open = false;
        for (const std::string& e : events)
        {
            if (e == "start" && open)
                return false;
            if (e == "end" && !open)
                return false;
            if (e == "value" && !open)
                return false;
            open = e == "start" ? true : e == "end" ? false : open;
        }
        // A gesture that never ended also counts as a failure: { "start", "value" } gives false
        // here. An empty list gives true, so callers check separately that something was recorded.
        return !open;
    }

    std::vector<std::string> events;
    std::vector<double> values;
};

// A knob made the way the editor makes one.
struct KnobFixture : public ::testing::Test
{
    KnobFixture()
    {
        knob = std::make_unique<HvImageKnob>("", &processor, 2);
        // An interval of 0 means no snapping, so a drag can land on values such as 0.6 exactly
        // enough for the 1e-9 checks.
        knob->setRange(0.0, 1.0, 0.0);
        knob->setFilmStrip(&strip);
        knob->setLookAndFeel(&lookAndFeel);
        knob->addListener(&listener);
        window.add(*knob, { 20, 20, 44, 36 });
    }
    // The body runs before any member is destroyed, so the knob lets go of the look-and-feel while
    // both still exist.
    ~KnobFixture() override { knob->setLookAndFeel(nullptr); }

    // Reads the frame back from the drawn picture: the colour of the pixel in the middle of the 44
    // by 36 knob tells which frame was painted.
    int shownFrame() { return FrameOf(kDial, Snapshot(*knob).getPixelAt(22, 18)); }
    juce::Point<int> centre() const { return { 22, 18 }; }

    RecordingProcessor processor;
    HvImageStrip strip { HvGetGuiImageFile(kDial), ProbeFit(kDial, 131) };
    HvLookAndFeel lookAndFeel;
    TestWindow window;
    SliderEvents listener;
    // Declared last and so destroyed first, while the listener, look-and-feel and strip it was
    // given are still alive.
    std::unique_ptr<HvImageKnob> knob;
};
}

TEST_F(KnobFixture, ShowsFrameFloorOf131TimesTheValue)
{
    struct Case { double value; int frame; };
    // 0.25 * 131 = 32.75 shows frame 32 and 0.999 * 131 = 130.87 shows 130. 1.0 would give 131,
    // one past the last frame, and is held at 130.
    const Case cases[] = { { 0.0, 0 }, { 0.25, 32 }, { 0.5, 65 }, { 0.75, 98 }, { 0.999, 130 }, { 1.0, 130 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        knob->setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(shownFrame(), c.frame);
        // The whole knob shows that frame, scaled from the strip's larger frames.
        const juce::Image image = Snapshot(*knob);
        // One pixel in from two opposite corners: a frame drawn too small or shifted would leave
        // another colour, or none, at one of them.
        EXPECT_EQ(FrameOf(kDial, image.getPixelAt(1, 1)), c.frame);
        EXPECT_EQ(FrameOf(kDial, image.getPixelAt(42, 34)), c.frame);
    }
}

TEST(LookAndFeelFrames, PositionsOutsideTheRangeStayOnTheStrip)
{
    struct Case { float position; int frame; };
    // Positions below 0 hold at frame 0 and those above 1 at 130. NaN needs a defined answer of
    // its own, because converting it to an integer is undefined in C++.
    const Case cases[] = { { -0.5f, 0 }, { 0.0f, 0 }, { 0.5f, 65 }, { 1.0f, 130 }, { 2.0f, 130 }, { std::nanf(""), 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(HvLookAndFeel::frameForPosition(131, c.position), c.frame) << c.position;
}

TEST_F(KnobFixture, DrawsNothingWhenDisabledOrWithoutAStrip)
{
    // Takes a new snapshot on every call, so it judges the knob's present state. One pixel that is
    // not fully transparent is enough to say it drew.
    auto isBlank = [this] {
        const juce::Image image = Snapshot(*knob);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() != 0)
                    return false;
        return true;
    };
    knob->setValue(0.5, juce::dontSendNotification);
    // Shows that the knob does draw to begin with; otherwise the blank checks below would prove
    // nothing.
    ASSERT_FALSE(isBlank());

    knob->setEnabled(false);
    EXPECT_TRUE(isBlank());
    // Enabled again so that the next check has a single cause for a blank knob.
    knob->setEnabled(true);

    window.setEnabled(false);  // a disabled parent
    EXPECT_TRUE(isBlank());
    window.setEnabled(true);

    knob->setFilmStrip(nullptr);
    EXPECT_TRUE(isBlank());
}

TEST_F(KnobFixture, VerticalDragIsOneGestureFollowingTheMouse)
{
    knob->setValue(0.5, juce::dontSendNotification);
    window.press(*knob, centre());
    window.drag(*knob, centre() - juce::Point<int>(0, 25));  // 250 pixels for the whole range
    window.drag(*knob, centre() - juce::Point<int>(0, 50));
    window.release(*knob, centre() - juce::Point<int>(0, 50));

    // The release at the last drag position adds no third value, and both moves share one start
    // and end.
    EXPECT_EQ(listener.events, (std::vector<std::string> { "start", "value", "value", "end" }));
    ASSERT_EQ(listener.values.size(), 2u);
    EXPECT_NEAR(listener.values[0], 0.6, 1e-9);
    EXPECT_NEAR(listener.values[1], 0.7, 1e-9);
    // 0.7 * 131 = 91.7, so frame 91.
    EXPECT_EQ(shownFrame(), 91);
    // The knob writes nothing itself: its listener does, inside the gesture.
    EXPECT_TRUE(processor.calls.empty());
}

TEST_F(KnobFixture, WithoutItsPictureItDrawsNothingAndStillTurns)
{
    const HvImageStrip missing(NewFolder("knobs-").getChildFile("missing.png"),
                               HvPictureFit::scaledInto(1, 131, 44, 36));
    knob->setFilmStrip(&missing);
    knob->setValue(0.5, juce::dontSendNotification);
    // The strip's file does not exist, so the knob stays transparent, yet the drag below must
    // still work: 25 of 250 pixels adds 0.1.
    EXPECT_EQ(Snapshot(*knob).getPixelAt(22, 18).getAlpha(), 0);
    window.press(*knob, centre());
    window.drag(*knob, centre() - juce::Point<int>(0, 25));
    window.release(*knob, centre() - juce::Point<int>(0, 25));
    EXPECT_EQ(listener.events, (std::vector<std::string> { "start", "value", "end" }));
    EXPECT_NEAR(knob->getValue(), 0.6, 1e-9);
}

TEST_F(KnobFixture, DragPastTheTopStopsAtTheLastFrame)
{
    knob->setValue(0.9, juce::dontSendNotification);
    window.press(*knob, centre());
    // 200 pixels would add 0.8 to 0.9; the value stops at the range's end, 1.0.
    window.drag(*knob, centre() - juce::Point<int>(0, 200));
    window.release(*knob, centre() - juce::Point<int>(0, 200));
    EXPECT_DOUBLE_EQ(knob->getValue(), 1.0);
    EXPECT_EQ(shownFrame(), 130);
}

TEST_F(KnobFixture, DoubleClickAndAltClickReturnToTheDefault)
{
    const double defaultValue = processor.getParam(2)->getDefaultValue();
    struct Case { const char* name; bool doubleClick; };
    for (const Case c : { Case { "double-click", true }, Case { "Alt-click", false } })
    {
        SCOPED_TRACE(c.name);
        knob->setValue(0.9, juce::dontSendNotification);
        // Both cases use the same listener, so the first one's events must go before the second is
        // judged.
        listener.events.clear();
        window.pause();
        if (c.doubleClick)
            window.doubleClick(*knob, centre());
        else
            window.click(*knob, centre(), juce::ModifierKeys::altModifier);
        EXPECT_NEAR(knob->getValue(), defaultValue, 1e-6);
        EXPECT_TRUE(listener.valuesInsideGestures());
        // Must stop the test here: with fewer than three events, end() - 3 below would point
        // before the start of the list.
        ASSERT_GE(listener.events.size(), 3u);
        // Only the last three events are compared, as a double-click may leave gestures from its
        // earlier press.
        EXPECT_EQ(std::vector<std::string>(listener.events.end() - 3, listener.events.end()),
                  (std::vector<std::string> { "start", "value", "end" }));
    }
}

TEST_F(KnobFixture, WheelStepIsItsOwnGesture)
{
    knob->setValue(0.5, juce::dontSendNotification);
    window.wheel(*knob, centre(), 0.1f);
    EXPECT_EQ(listener.events, (std::vector<std::string> { "start", "value", "end" }));
    EXPECT_GT(knob->getValue(), 0.5);
}

TEST_F(KnobFixture, BindingTakesTheParameterWithoutNotifying)
{
    processor.setFromHost(3, 8.0f);
    knob->setParamIndex(3);
    // The listener stands for the editor, which writes the parameter; a notification here would
    // write the value just read back to the host.
    EXPECT_TRUE(listener.events.empty());
    EXPECT_FLOAT_EQ(static_cast<float>(knob->getValue()), processor.getParamNormalized(3));
    EXPECT_FLOAT_EQ(static_cast<float>(knob->getDoubleClickReturnValue()), processor.getParam(3)->getDefaultValue());
    EXPECT_EQ(knob->getTextFromValue(0.25), processor.getParam(3)->getTextForValue(0.25f));
    // Two empty strings would pass the comparison above, so the text must also be there.
    EXPECT_TRUE(knob->getTextFromValue(0.25).isNotEmpty());
}

TEST_F(KnobFixture, UnboundKnobHasNoTextAndNoDefaultToReturnTo)
{
    // Index -1 binds the knob to no parameter, so there is neither a text source nor a default.
    HvImageKnob unbound("", &processor, -1);
    unbound.setRange(0.0, 1.0, 0.0);
    unbound.setValue(0.3, juce::dontSendNotification);
    window.add(unbound, { 100, 20, 44, 36 });
    EXPECT_TRUE(unbound.getTextFromValue(0.5).isEmpty());
    window.doubleClick(unbound, { 22, 18 });
    EXPECT_DOUBLE_EQ(unbound.getValue(), 0.3);
}
