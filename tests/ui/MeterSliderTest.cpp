// The threshold marker: where it sits for a value, coarse and fine drags,
// the listener protocol and the double-click default.
#include "HvImageWidgets.h"
#include "HvMeterSlider.h"
#include "HvPluginDesc.h"
#include "ProbePictures.h"
#include "TestWindow.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace uitest;

namespace
{
// Records the marker's callbacks as text in a log owned by someone else. Several listeners can
// write to the same log, each with its own prefix, so one comparison checks the order of events as
// well as the order of listeners.
class MarkerEvents : public HvMeterSlider::Listener
{
public:
    explicit MarkerEvents(std::vector<std::string>& sharedLog, const char* nameToUse = "")
        : log(sharedLog), name(nameToUse)
    {
    }
    void meterSliderValueChanged(HvMeterSlider* s) override
    {
        log.push_back(name + "value");
        values.push_back(s->getValue());
    }
    void meterSliderDragStarted(HvMeterSlider*) override { log.push_back(name + "start"); }
    void meterSliderDragEnded(HvMeterSlider*) override { log.push_back(name + "end"); }

    // Held by reference, so the vector has to outlive this listener.
    std::vector<std::string>& log;
    std::string name;
    std::vector<float> values;
};

// The marker as the editor places it: 14 x 88, with the probe set's marker
// picture of 14 x 14, so 74 pixels of travel.
const int kMarkerSize = 14;
const float kTravel = 74.0f;

struct MarkerFixture : public ::testing::Test
{
    MarkerFixture() : listener(log)
    {
        marker.setImageStrip(&strip);
        marker.addListener(&listener);
        window.add(marker, { 30, 30, 14, 88 });
    }

    // In the marker's own coordinates and computed from its current position, so the result moves
    // with every value change.
    juce::Point<int> markerCentre() const { return { 7, marker.getMarkerPosition() + kMarkerSize / 2 }; }
    void dragBy(int dy, juce::ModifierKeys mods = {})
    {
        // Taken once before the press: the marker moves during the drag, so asking for its centre
        // again would shift the end point.
        const juce::Point<int> start = markerCentre();
        window.pause();
        window.press(marker, start, mods);
        // The whole distance is covered in a single move, which is why a drag that changes the
        // value logs exactly one "value".
        window.drag(marker, start + juce::Point<int>(0, dy), mods);
        window.release(marker, start + juce::Point<int>(0, dy), mods);
    }

    // Declaration order matters here. The log must exist before the listener that binds to it, and
    // members are destroyed in reverse, so the window goes first while the marker still exists,
    // and the strip outlives the marker that was given its address.
    HvImageStrip strip { HvGetGuiImageFile(kMarker), ProbeFit(kMarker, 1) };
    HvMeterSlider marker { nullptr };
    std::vector<std::string> log;
    MarkerEvents listener;
    TestWindow window;
};
}

TEST_F(MarkerFixture, InvertedVerticalMarkerSitsByItsValue)
{
    ASSERT_EQ(ProbeImage(kMarker).getBounds(), juce::Rectangle<int>(kMarkerSize, kMarkerSize));
    EXPECT_EQ(marker.getMarkerWidth(), kMarkerSize);
    EXPECT_EQ(marker.getMarkerHeight(), kMarkerSize);
    struct Case { float value; int position; };
    // Inverted means the top is 1, so the position is (1 - value) * 74 rounded: 0.3 gives 51.8,
    // hence 52. The last two values lie outside 0..1 and are clamped to the ends.
    const Case cases[] = { { 1.0f, 0 }, { 0.0f, 74 }, { 0.5f, 37 }, { 0.3f, 52 }, { 2.0f, 0 }, { -1.0f, 74 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        marker.setValue(c.value);
        EXPECT_EQ(marker.getMarkerPosition(), c.position);
        EXPECT_FLOAT_EQ(marker.getValue(), juce::jlimit(0.0f, 1.0f, c.value));
        // The picture is drawn there, marker-sized.
        const juce::Image image = Snapshot(marker);
        EXPECT_EQ(FrameOf(kMarker, image.getPixelAt(7, c.position)), 0);
        EXPECT_EQ(FrameOf(kMarker, image.getPixelAt(7, c.position + kMarkerSize - 1)), 0);
        // At position 0 there is no row above the marker to look at.
        if (c.position > 0)
        {
            EXPECT_EQ(image.getPixelAt(7, c.position - 1).getAlpha(), 0);
        }
    }
}

TEST_F(MarkerFixture, HalfPixelPositionsRoundAwayFromZero)
{
    struct Case { int height; float value; int position; };
    // travel 2 x stored 0.25 = 0.5 and travel 10 x 0.25 = 2.5
    const Case cases[] = { { 16, 0.75f, 1 }, { 24, 0.75f, 3 }, { 24, 0.25f, 8 } };
    for (const Case& c : cases)
    {
        marker.setSize(14, c.height);
        marker.setValue(c.value);
        EXPECT_EQ(marker.getMarkerPosition(), c.position) << c.height << " " << c.value;
    }
}

TEST_F(MarkerFixture, ResizeKeepsTheLogicalValue)
{
    marker.setValue(1.0f);
    marker.setSize(14, 120);
    EXPECT_FLOAT_EQ(marker.getValue(), 1.0f);
    EXPECT_EQ(marker.getMarkerPosition(), 0);
    marker.setValue(0.25f);
    // Travel is now 54 - 14 = 40, and (1 - 0.25) * 40 = 30.
    marker.setSize(14, 54);
    EXPECT_FLOAT_EQ(marker.getValue(), 0.25f);
    EXPECT_EQ(marker.getMarkerPosition(), 30);
}

TEST_F(MarkerFixture, CoarseDragFollowsTheMousePixelForPixel)
{
    marker.setValue(0.5f);
    dragBy(10);
    // The setValue call above leaves no entry: setting the value from code does not notify
    // listeners, only the drag does.
    EXPECT_EQ(log, (std::vector<std::string> { "start", "value", "end" }));
    EXPECT_EQ(marker.getMarkerPosition(), 47);
    EXPECT_FLOAT_EQ(marker.getValue(), 0.5f - 10.0f / kTravel);  // dragging down lowers it
    // Far more than the 47 pixels left above the marker, so the value stops at the top of the
    // range.
    dragBy(-200);
    EXPECT_FLOAT_EQ(marker.getValue(), 1.0f);
}

TEST_F(MarkerFixture, FineDragMovesATenthAsFar)
{
    struct Case { const char* name; juce::ModifierKeys mods; };
    const Case cases[] = { { "shift", juce::ModifierKeys::shiftModifier },
                           { "ctrl", juce::ModifierKeys::ctrlModifier },
                           { "right button", juce::ModifierKeys::rightButtonModifier } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        marker.setValue(0.5f);
        dragBy(40, c.mods);
        // 40 pixels count as 4: 0.5 - 4 / 74 is about 0.446.
        EXPECT_NEAR(marker.getValue(), 0.5f - 0.1f * 40.0f / kTravel, 1e-6);
    }
}

// The value goes from 0.5 to about 0.230 (20 coarse pixels), 0.203 (20 fine) and 0.068 (10
// coarse). It stays above 0 throughout, so clamping cannot hide a wrong step.
TEST_F(MarkerFixture, ShiftInTheMiddleOfADragContinuesWithoutAJump)
{
    marker.setValue(0.5f);
    const juce::Point<int> start = markerCentre();
    window.press(marker, start);
    window.drag(marker, start + juce::Point<int>(0, 20));
    const float beforeShift = marker.getValue();
    // Pressing Shift makes no event: the first move that carries it starts
    // the fine drag from where it is, so the marker does not jump.
    window.drag(marker, start + juce::Point<int>(0, 30), juce::ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ(marker.getValue(), beforeShift);
    window.drag(marker, start + juce::Point<int>(0, 50), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(marker.getValue(), beforeShift - 0.1f * 20.0f / kTravel, 1e-6);
    // This move only switches the mode. Its 2 pixels are not applied, so the expectation below
    // counts 10 coarse pixels and not 12.
    window.drag(marker, start + juce::Point<int>(0, 52));  // Shift let go: coarse again from here
    window.drag(marker, start + juce::Point<int>(0, 62));
    EXPECT_NEAR(marker.getValue(), beforeShift - 0.1f * 20.0f / kTravel - 10.0f / kTravel, 1e-6);
    window.release(marker, start + juce::Point<int>(0, 62));
}

// The fine mode of one drag must not survive into the next. If it did, the single coarse move
// would be taken as a change of mode and swallowed, leaving the value at its old place.
TEST_F(MarkerFixture, ADragAfterAFineOneTakesItsFirstMove)
{
    marker.setValue(0.5f);
    dragBy(10, juce::ModifierKeys::shiftModifier);
    const float after = marker.getValue();
    dragBy(8);  // coarse, one move only
    EXPECT_NEAR(marker.getValue(), after - 8.0f / kTravel, 1e-6);
}

TEST_F(MarkerFixture, PressOutsideTheMarkerDoesNothing)
{
    marker.setValue(0.5f);  // marker rows 37..50
    // 36 and 51 are the rows directly next to the marker. The drag from 36 ends on row 46, inside
    // it, which shows that the press alone decides whether a drag begins.
    const juce::Point<int> outside[] = { { 7, 36 }, { 7, 51 }, { 7, 5 } };
    for (const juce::Point<int> p : outside)
    {
        window.pause();
        window.press(marker, p);
        window.drag(marker, p + juce::Point<int>(0, 10));
        window.release(marker, p + juce::Point<int>(0, 10));
    }
    EXPECT_TRUE(log.empty());
    EXPECT_FLOAT_EQ(marker.getValue(), 0.5f);
}

TEST_F(MarkerFixture, NotInteractiveTakesNoInput)
{
    marker.setValue(0.5f);
    marker.setInteractive(false);
    dragBy(10);
    window.pause();
    // A default different from the current value, so that an accepted double click would show.
    marker.setDoubleClickDefault(true, 0.9f);
    window.doubleClick(marker, markerCentre());
    EXPECT_TRUE(log.empty());
    EXPECT_FLOAT_EQ(marker.getValue(), 0.5f);
}

TEST_F(MarkerFixture, ListenersAreCalledLastAddedFirstAndOnlyOnce)
{
    MarkerEvents second(log, "second ");
    marker.addListener(&second);
    marker.addListener(&second);
    // Adding a listener again neither duplicates it nor moves it to the front; a null one is
    // ignored.
    marker.addListener(&listener);
    marker.addListener(nullptr);
    marker.setValue(0.5f);
    dragBy(4);
    EXPECT_EQ(log, (std::vector<std::string> { "second start", "start", "second value", "value", "second end", "end" }));
    // This listener is a local and dies before the fixture's marker, which must not keep a pointer
    // to it.
    marker.removeListener(&second);
}

TEST_F(MarkerFixture, DoubleClickReturnsToTheDefaultOnlyWhenOneIsSet)
{
    marker.setValue(0.5f);
    window.doubleClick(marker, markerCentre());
    EXPECT_FLOAT_EQ(marker.getValue(), 0.5f);
    // Only "value" entries are counted, so the test says nothing about starts and ends logged by
    // the clicks.
    EXPECT_EQ(std::count(log.begin(), log.end(), "value"), 0);

    marker.setDoubleClickDefault(true, 0.8f);
    window.pause();
    window.doubleClick(marker, markerCentre());
    EXPECT_FLOAT_EQ(marker.getValue(), 0.8f);
    EXPECT_EQ(std::count(log.begin(), log.end(), "value"), 1);
}

// Travel is 14 - 14 = 0 here, so pixels cannot be converted into a value; the drag has to leave
// the value alone.
TEST_F(MarkerFixture, MarkerAsLongAsItsComponentCannotMove)
{
    marker.setSize(14, kMarkerSize);
    marker.setValue(0.5f);
    dragBy(10);
    EXPECT_FLOAT_EQ(marker.getValue(), 0.5f);
    EXPECT_EQ(marker.getMarkerPosition(), 0);
}

TEST_F(MarkerFixture, WithoutItsPictureAPressAnywhereDragsIt)
{
    const HvImageStrip missing(NewFolder("markers-").getChildFile("missing.png"),
                               HvPictureFit::scaledInto(1, 1, 14, 14));
    marker.setImageStrip(&missing);
    marker.setValue(0.5f);
    window.press(marker, { 7, 10 });
    window.drag(marker, { 7, 30 });
    window.release(marker, { 7, 30 });
    EXPECT_EQ(log, (std::vector<std::string> { "start", "value", "end" }));
    // With no picture the marker has no length, so the full 88 pixels are travel. The press at row
    // 10 is far from row 44, where 0.5 lies, yet it drags.
    EXPECT_FLOAT_EQ(marker.getValue(), 0.5f - 20.0f / 88.0f);
    EXPECT_EQ(Snapshot(marker).getPixelAt(7, 44).getAlpha(), 0);
}

TEST_F(MarkerFixture, HorizontalMarkerMovesAlongXWithItsFrame)
{
    const HvImageStrip labels(HvGetGuiImageFile(kVerticalLabels), ProbeFit(kVerticalLabels, 14));
    HvMeterSlider horizontal(nullptr);
    horizontal.setHorizontal(true);
    horizontal.setInverted(false);
    horizontal.setImageStrip(&labels);
    horizontal.setMarkerSize(10, 20);
    horizontal.setFrame(5);
    horizontal.setCrossPosition(4);
    window.add(horizontal, { 100, 20, 110, 30 });
    horizontal.setValue(0.5f);
    // Travel is 110 - 10 = 100 along x, so 0.5 lies at 50.
    EXPECT_EQ(horizontal.getMarkerPosition(), 50);
    const juce::Image image = Snapshot(horizontal);
    // The marker covers x 50..59 and, from cross position 4 with height 20, y 4..23. The point
    // (55, 14) is inside it and (55, 2) lies above.
    EXPECT_EQ(FrameOf(kVerticalLabels, image.getPixelAt(55, 14)), 5);
    EXPECT_EQ(image.getPixelAt(55, 2).getAlpha(), 0);
}
