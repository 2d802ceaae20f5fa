// Image buttons (the frame of each state, with and without the toggle), the
// panel behind the controls and the editor's focus traverser.
#include "HvImageWidgets.h"
#include "HvPluginDesc.h"
#include "ProbePictures.h"
#include "RecordingHooks.h"
#include "TestWindow.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
// Drives image buttons, the background panel and the focus traverser inside a TestWindow and
// judges them by what they draw or report. The probe pictures let a single pixel of a snapshot
// tell which frame of a strip was drawn, so a button state is checked by giving the input and
// reading one pixel. Button tests compare the frames with a table chosen by the strip's frame
// count. Strips are passed by address and declared before their button, so they outlive it.
class ClickCounter : public juce::Button::Listener
{
public:
    void buttonClicked(juce::Button*) override { ++clicks; }
    int clicks = 0;
};

// The frame index expected in each state for a strip of that many frames: four states with the
// toggle off, then the same four with it on.
struct ButtonCase
{
    int frames;
    int normal, highlighted, down, disabled, onNormal, onHighlighted, onDown, onDisabled;
};

// The frame shown, by real input: the pointer away, over, pressed; disabled.
std::vector<int> FramesByInput(TestWindow& window, HvImageButton& button, const std::function<int()>& shown)
{
    std::vector<int> frames;
    // Both points are relative to the button. The tests place it at (40, 40), so (-5, -5) is
    // outside the button but still inside the window.
    const juce::Point<int> inside(10, 10);
    const juce::Point<int> outside(-5, -5);
    window.move(button, outside);
    frames.push_back(shown());
    window.move(button, inside);
    frames.push_back(shown());
    window.press(button, inside);
    frames.push_back(shown());
    window.release(button, outside);  // released away from it: no click
    // Disabled before the pointer comes back, so the last frame shows that a disabled button
    // ignores the pointer over it.
    button.setEnabled(false);
    window.move(button, inside);
    frames.push_back(shown());
    // Puts the button back as it was found, since the caller runs the same sequence again with the
    // toggle on.
    button.setEnabled(true);
    window.move(button, outside);
    return frames;
}
}

TEST(ImageButton, EachStateShowsTheFrameOfItsTable)
{
    const juce::File folder = NewFolder("buttons-");
    const int kPictureNumber = 0xc8;
    // Strips with fewer frames share them between states. With 2 frames, the toggle being on shows
    // frame 1 whatever the pointer does; with 4, highlighted and disabled reuse the normal frame
    // (0 or 2) and only pressing has its own (1 or 3); with 8, each state has its own.
    const ButtonCase cases[] = {
        { 2, 0, 0, 1, 0, 1, 1, 1, 1 },
        { 4, 0, 0, 1, 0, 2, 2, 3, 2 },
        { 8, 0, 1, 2, 3, 4, 5, 6, 7 },
    };
    for (const ButtonCase& c : cases)
    {
        SCOPED_TRACE(c.frames);
        const HvImageStrip strip(WriteExtraStrip(folder, c.frames, 40, 20, kPictureNumber),
                                 HvPictureFit::scaledInto(1, c.frames, 40, 20));
        TestWindow window;
        HvImageButton button("");
        button.setImageStrip(&strip);
        window.add(button, { 40, 40, 40, 20 });
        auto shown = [&] { return FrameOfPicture(kPictureNumber, Snapshot(button).getPixelAt(20, 10)); };

        button.setToggleState(false, juce::dontSendNotification);
        EXPECT_EQ(FramesByInput(window, button, shown), (std::vector<int> { c.normal, c.highlighted, c.down, c.disabled }));
        button.setToggleState(true, juce::dontSendNotification);
        EXPECT_EQ(FramesByInput(window, button, shown),
                  (std::vector<int> { c.onNormal, c.onHighlighted, c.onDown, c.onDisabled }));
    }
}

TEST(ImageButton, ToggleButtonCyclesThroughItsFourFramesWhenClicked)
{
    const HvImageStrip strip(HvGetGuiImageFile(kMonitorButton), ProbeFit(kMonitorButton, 4));
    TestWindow window;
    HvImageButton button("");
    button.setImageStrip(&strip);
    button.setClickingTogglesState(true);
    ClickCounter counter;
    button.addListener(&counter);
    window.add(button, { 40, 40, 58, 32 });
    auto shown = [&] { return FrameOf(kMonitorButton, Snapshot(button).getPixelAt(29, 16)); };

    // One frame before any input, then two per round, after the press and after the release: five
    // in all.
    std::vector<int> frames { shown() };
    for (int i = 0; i < 2; ++i)
    {
        window.pause();
        window.press(button, { 29, 16 });
        frames.push_back(shown());
        window.release(button, { 29, 16 });
        frames.push_back(shown());
    }
    // off, pressed, on (pointer still over it), pressed while on, off again
    EXPECT_EQ(frames, (std::vector<int> { 0, 1, 2, 3, 0 }));
    EXPECT_EQ(counter.clicks, 2);
    // The counter is declared after the button and so destroyed first; the button must not keep a
    // pointer to it.
    button.removeListener(&counter);
}

TEST(ImageButton, StripOfAnotherCountKeepsTheTable)
{
    const HvImageStrip four(HvGetGuiImageFile(kMonitorButton), ProbeFit(kMonitorButton, 4));
    const HvImageStrip one(HvGetGuiImageFile(kMarker), ProbeFit(kMarker, 1));
    HvImageButton button("");
    button.setImageStrip(&four);
    button.setImageStrip(&one);
    // The one-frame strip leaves the four-frame table in force: pressed while on is still 3,
    // normal while on still 2.
    EXPECT_EQ(button.getFrameFor(HvImageButton::kDown, true), 3);
    EXPECT_EQ(button.getFrameFor(HvImageButton::kNormal, true), 2);
}

TEST(ImageButton, WithoutAPictureItDrawsNothingAndStillClicks)
{
    const HvImageStrip missing(NewFolder("buttons-").getChildFile("missing.png"),
                               HvPictureFit::scaledInto(1, 2, 32, 32));
    TestWindow window;
    HvImageButton button("");
    button.setImageStrip(&missing);
    ClickCounter counter;
    button.addListener(&counter);
    window.add(button, { 40, 40, 32, 32 });
    window.click(button, { 16, 16 });
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(Snapshot(button).getPixelAt(16, 16).getAlpha(), 0);
    button.removeListener(&counter);
}

TEST(BackgroundImage, ClickTellsTheOwnerAndThePanelIsFittedCentred)
{
    RecordingHooks hooks;
    TestWindow window(800, 420);
    HvBackgroundImageComponent panel(&hooks);
    panel.setImage(HvLoadGuiImage(kPanel, HvPictureFit::scaledInto(1, 1, 768, 268)));
    window.add(panel, { 0, 0, 768, 400 });  // taller than the picture: bands above and below

    const juce::Image image = Snapshot(panel);
    // The band above is 66 rows, so the picture covers y 66 to 333. Its first and last rows are
    // probed together with the empty rows next to them, 65 and 334.
    const int top = (400 - 268) / 2;
    EXPECT_EQ(image.getPixelAt(100, top - 1).getAlpha(), 0);
    for (const int y : { top, top + 100, top + 267 })
        EXPECT_EQ(FrameOf(kPanel, image.getPixelAt(100, y)), 0) << y;
    EXPECT_EQ(image.getPixelAt(100, top + 268).getAlpha(), 0);

    window.click(panel, { 300, 200 });
    EXPECT_EQ(hooks.backgroundClicks, 1);
}

namespace
{
// Supplies the traverser that JUCE asks a window for when it moves the focus, as the editor does.
class EditorLikeWindow : public TestWindow
{
public:
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return std::make_unique<HvKeyboardFocusTraverser>();
    }
};
}

TEST(KeyboardFocusTraverser, OpeningFocusesNothingAndTabFollowsTheExplicitOrder)
{
    EditorLikeWindow window;
    juce::Component texts[3];
    for (int i = 0; i < 3; ++i)
    {
        texts[i].setWantsKeyboardFocus(true);
        // Gives texts[0], [1] and [2] the orders 3, 2 and 1, so Tab must go from texts[2] to [1]
        // to [0]. A traverser that followed the order of adding would fail.
        texts[i].setExplicitFocusOrder(3 - i);  // added in reverse of their order
        window.add(texts[i], { 10 + 40 * i, 10, 30, 14 });
    }
    // JUCE asks the traverser for a default component here; as that is null, no text takes the
    // focus.
    window.grabKeyboardFocus();
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);

    HvKeyboardFocusTraverser traverser;
    EXPECT_EQ(traverser.getDefaultComponent(&window), nullptr);
    EXPECT_EQ(traverser.getNextComponent(&texts[2]), &texts[1]);
    EXPECT_EQ(traverser.getNextComponent(&texts[1]), &texts[0]);
    EXPECT_EQ(traverser.getPreviousComponent(&texts[0]), &texts[1]);
}
