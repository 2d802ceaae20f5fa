// The about box in its own modal loop with real clicks and keys: its texts,
// the logo carried in the module, and which inputs close it with which result.
#include "AboutDialog.h"
#include "DialogDriver.h"
#include "HvPluginDesc.h"
#include "RecordingProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace uitest;

namespace
{
// Opens the real about box with AboutDialog::showModal and plays input into it while that call
// blocks. A test that opens the box queues its steps on a ModalScript first, because nothing after
// showModal runs until the box has closed; what a step reads from the dialog is kept in locals and
// checked afterwards. Two tables drive the parameterised tests: inputs that must close the box,
// with the result, and inputs that must leave it open. One test sends its keys through the X
// server instead.
const juce::Colour kBackground(0xff323e44);

juce::Component& Itself(AboutDialog& d)
{
    return d;
}

struct CloseCase
{
    const char* how;
    std::function<void(AboutDialog&)> act;
    int result;
};

// Result 1 stands for OK and Return, 0 for the other ways out. The snapshot test below finds the
// logo at x 44 to 297 and y 13 to 126, so (171, 70) is its middle and (10, 210) lies outside it.
const CloseCase kCloseCases[] = {
    { "OK button", [](AboutDialog& d) { Click(d.getAboutComponent().getOkButton()); }, 1 },
    { "Return key", [](AboutDialog& d) { Key(d, juce::KeyPress(juce::KeyPress::returnKey)); }, 1 },
    { "close button", [](AboutDialog& d) { Click(*d.getCloseButton()); }, 0 },
    { "click on the background", [](AboutDialog& d) { Click(d.getAboutComponent(), { 10, 210 }); }, 0 },
    { "click on the logo", [](AboutDialog& d) { Click(d.getAboutComponent(), { 171, 70 }); }, 0 },
};

class AboutCloses : public ::testing::TestWithParam<int>
{
protected:
    RecordingProcessor processor;
};

TEST_P(AboutCloses, WithItsResult)
{
    const CloseCase& c = kCloseCases[GetParam()];
    ModalScript script;
    script.onFocused<AboutDialog>(c.how, Itself, c.act);
    EXPECT_EQ(AboutDialog::showModal(processor), c.result) << c.how;
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// The parameter is an index into the table and Range leaves out its end: five rows give 0 to 4,
// and a new row gets its test without a change here. gtest wants letters, digits and underscores
// in a test name, so the row's text goes through AsTestName.
INSTANTIATE_TEST_SUITE_P(Table, AboutCloses, ::testing::Range(0, static_cast<int>(std::size(kCloseCases))),
                         [](const ::testing::TestParamInfo<int>& param) { return AsTestName(kCloseCases[param.param].how); });

struct StayCase
{
    const char* how;
    std::function<void(AboutDialog&)> act;
};

const StayCase kStayCases[] = {
    { "Escape key", [](AboutDialog& d) { Key(d, juce::KeyPress(juce::KeyPress::escapeKey)); } },
    { "click on the product label", [](AboutDialog& d) { Click(d.getAboutComponent().getProductLabel()); } },
    { "click on the build date label", [](AboutDialog& d) { Click(d.getAboutComponent().getBuildDateLabel()); } },
    { "click on the title bar", [](AboutDialog& d) { Click(d, { d.getWidth() / 2, d.getTitleBarHeight() / 2 }); } },
};

class AboutStaysOpen : public ::testing::TestWithParam<int>
{
protected:
    RecordingProcessor processor;
};

TEST_P(AboutStaysOpen, OnInputThatIsNotAClose)
{
    const StayCase& c = kStayCases[GetParam()];
    bool openAfter = false;
    ModalScript script;
    script.onFocused<AboutDialog>(c.how, Itself, c.act);
    // The result alone could not tell a box that stayed open from one the input had closed with 1.
    // This step needs a live dialog, so the flag is set only if the box outlasted the input.
    script.on<AboutDialog>("still open", [&](AboutDialog&) { openAfter = true; });
    script.on<AboutDialog>("OK", [](AboutDialog& d) { Click(d.getAboutComponent().getOkButton()); });
    EXPECT_EQ(AboutDialog::showModal(processor), 1) << c.how;
    EXPECT_TRUE(openAfter) << c.how;
    EXPECT_TRUE(script.finished());
}

INSTANTIATE_TEST_SUITE_P(Table, AboutStaysOpen, ::testing::Range(0, static_cast<int>(std::size(kStayCases))),
                         [](const ::testing::TestParamInfo<int>& param) { return AsTestName(kStayCases[param.param].how); });

namespace
{
// xdotool, run without waiting for it: the box's modal loop keeps running
// while the X server sends what it asked for.
class XInput
{
public:
    ~XInput() { process.waitForProcessToFinish(20000); }
    // Returns while xdotool still runs. The one ChildProcess serves each command in turn, so an
    // earlier command gets up to 20 seconds to end first.
    void start(const juce::StringArray& args)
    {
        process.waitForProcessToFinish(20000);
        juce::StringArray command { "xdotool" };
        command.addArray(args);
        started = process.start(command);
        EXPECT_TRUE(started) << "cannot run xdotool";
    }
    // False before the first start and after a failed launch, so a wait on it cannot pass without
    // a command having run.
    bool finished() const { return started && !process.isRunning(); }

private:
    mutable juce::ChildProcess process;
    bool started = false;
};

// The keys that reach the box's window, and the release of an Escape.
struct EscapeWatch : public juce::KeyListener
{
    // Returns false, as keyStateChanged does, so the key still goes on to the dialog.
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override
    {
        pressed = pressed || key.isKeyCode(juce::KeyPress::escapeKey);
        return false;
    }
    bool keyStateChanged(bool isKeyDown, juce::Component*) override
    {
        // A key going up counts only once Escape has been seen. Both flags latch, so later keys do
        // not clear them.
        released = released || (pressed && !isKeyDown);
        return false;
    }
    bool pressed = false;
    bool released = false;
};

juce::String XWindowOf(juce::Component& window)
{
    return juce::String(static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(window.getWindowHandle())));
}
}

// Keys from the X server, as a person types them: JUCE then knows which keys
// are down, and a button with a key shortcut clicks when its key is released.
TEST(About, EscapeFromTheKeyboardLeavesItOpenAndReturnClosesIt)
{
    RecordingProcessor processor;
    XInput keys;
    // Added to the dialog as a listener and not removed, so it has to outlive the dialog.
    EscapeWatch watch;
    bool openAfterEscape = false;
    ModalScript script;
    script.onFocused<AboutDialog>("Escape pressed and released", Itself, [&](AboutDialog& d) {
        d.addKeyListener(&watch);
        // windowfocus --sync waits for the focus, so the Escape typed next goes to this window.
        // The step must not wait for xdotool itself: the modal loop has to run to take the key.
        keys.start({ "windowfocus", "--sync", XWindowOf(d), "key", "Escape" });
    });
    // xdotool can exit while the events it sent are still queued, so the step also waits until the
    // listener has seen the release. Looking earlier could find the box open just because Escape
    // had not arrived yet.
    script.then(
        "Return, once the window has had the Escape", [&] { return keys.finished() && watch.released; },
        [&] {
            openAfterEscape = ModalScript::Top<AboutDialog>() != nullptr;
            keys.start({ "key", "Return" });
        });
    EXPECT_EQ(AboutDialog::showModal(processor), 1);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(script.finished());
}

TEST(About, ShowsTheVersionAndBuildTextsAndTheLogoCentredInItsBox)
{
    RecordingProcessor processor;
    juce::String title;
    juce::String product;
    juce::String buildDate;
    juce::Image shot;
    juce::Rectangle<int> size;
    ModalScript script;
    script.on<AboutDialog>("look at it", [&](AboutDialog& d) {
        title = d.getName();
        AboutComponent& about = d.getAboutComponent();
        product = about.getProductLabel().getText();
        buildDate = about.getBuildDateLabel().getText();
        size = about.getLocalBounds();
        shot = about.createComponentSnapshot(about.getLocalBounds(), true, 1.0f);
        Screenshot(d, "about-box");
        Click(about.getOkButton());
    });
    EXPECT_EQ(AboutDialog::showModal(processor), 1);
    EXPECT_EQ(title, "About");
    EXPECT_EQ(product, HvGetVersionString(processor));
    EXPECT_TRUE(product.startsWith("Velmora 6 v6.05 ")) << product;
    EXPECT_EQ(buildDate, "Build date: " + HvGetBuildDate());
    EXPECT_EQ(size, juce::Rectangle<int>(0, 0, 348, 272));

    // The logo fits the box's width (254) exactly, so its 114 rows are centred
    // in the 132 of the box: 9 rows of background above and below.
    ASSERT_TRUE(shot.isValid());
    // More than a tenth of the 254 by 114 area, 2895 pixels, must differ from the background,
    // which leaves room for see-through parts of the logo.
    int logoPixels = 0;
    for (int y = 13; y < 127; ++y)
        for (int x = 44; x < 298; ++x)
            logoPixels += shot.getPixelAt(x, y) != kBackground ? 1 : 0;
    EXPECT_GT(logoPixels, 254 * 114 / 10);
    for (int x = 0; x < 348; ++x)
    {
        EXPECT_EQ(shot.getPixelAt(x, 8), kBackground) << x;
        EXPECT_EQ(shot.getPixelAt(x, 131), kBackground) << x;
    }
}

TEST(About, TheLogoInTheModuleIsA254By114PngDecodedOnceThroughTheCache)
{
    const juce::Image first = AboutComponent::loadLogo();
    const juce::Image second = AboutComponent::loadLogo();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getWidth(), 254);
    EXPECT_EQ(first.getHeight(), 114);
    EXPECT_TRUE(first.hasAlphaChannel());
    // Compares the shared pixel storage, not the colours: a second decoding would give an equal
    // picture at another address.
    EXPECT_EQ(first.getPixelData(), second.getPixelData());
}
}
