// Choice texts: the menu of choices, choosing from it with real input while
// it runs its own loop, stepping with wrap-around, and what reaches the
// parameter interface for each.
#include "DialogDriver.h"
#include "HvBitmapFont.h"
#include "HvPluginDesc.h"
#include "HvTextWidgets.h"
#include "ProbePictures.h"
#include "RecordingProcessor.h"
#include "TestWindow.h"
#include "TextReading.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace uitest;

namespace
{
// Exercises two choice controls, bound to parameters 6 and 7 of a RecordingProcessor that logs the
// calls it receives. A choice can be made through the popup menu or by stepping, and for each way
// the tests compare the exact sequence of calls, the resulting parameter value, the text shown and
// the number of change messages. The menu runs its own loop inside the mouse press, so its keys
// have to be queued on a ModalScript before the press.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Keys for the menu: JUCE gives them to the modal component, whichever window gets them.
void MenuKeys(TestWindow& window, int downs, int finalKey)
{
    for (int i = 0; i < downs; ++i)
        window.key(juce::KeyPress::downKey);
    window.key(finalKey);
}

struct ChoiceFixture : public ::testing::Test
{
    ChoiceFixture()
    {
        blue.setSpacing(-1);
        for (int k = 0; k < 2; ++k)
        {
            choices[k] = std::make_unique<HvStaticTextPopupCtl>(&blue, &processor, 6 + k);
            // Takes the parameter's text before the listener is added, so that this first update
            // does not reach the counter.
            choices[k]->refresh();
            choices[k]->addChangeListener(&changes);
            window.add(*choices[k], { 20 + 80 * k, 20, 64, 24 });
        }
        // Whatever the setup recorded is dropped, so each test sees just its own calls.
        processor.calls.clear();
    }
    ~ChoiceFixture() override
    {
        // A test may already have deleted a control, which leaves a null entry here and in
        // changeMessages.
        for (auto& c : choices)
            if (c != nullptr)
                c->removeChangeListener(&changes);
    }

    int minOf(int i) { return juce::roundToInt(processor.getParam(i)->getMinValue()); }
    int maxOf(int i) { return juce::roundToInt(processor.getParam(i)->getMaxValue()); }
    juce::String textFor(int i) { return processor.getParam(i)->getTextForValue(processor.getParamNormalized(i)); }
    int changeMessages()
    {
        // Change messages are delivered asynchronously; pending ones are pushed out now so the
        // count is up to date. The return value is the running total, not the number since the
        // last call.
        for (auto& c : choices)
            if (c != nullptr)
                c->dispatchPendingMessages();
        return changes.changes;
    }

    // Order matters: members are destroyed from the last to the first, so the controls go before
    // the window, listener, font and processor they refer to.
    RecordingProcessor processor;
    HvBitmapFont blue { HvGetGuiImageFile(kBlueFont) };
    TestWindow window { 300, 200 };
    ChangeCounter changes;
    std::unique_ptr<HvStaticTextPopupCtl> choices[2];
};
}

TEST_F(ChoiceFixture, ShowsTheChoiceTextCentred)
{
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        HvStaticTextPopupCtl& c = *choices[k];
        EXPECT_EQ(c.getText(), textFor(6 + k));
        EXPECT_TRUE(c.getText().isNotEmpty());
        const juce::Image image = Snapshot(c);
        EXPECT_EQ(ReadText(image, 12, { kBlueFont }, -1), c.getText().toStdString());
        EXPECT_EQ(FirstGlyphColumn(image, 12, { kBlueFont }), (64 - c.getTextWidth()) / 2);
    }
}

TEST_F(ChoiceFixture, MenuOffersEveryChoiceWithTheCurrentOneTicked)
{
    for (int i = 6; i <= 7; ++i)
    {
        SCOPED_TRACE(i);
        // The number of steps between choices, one less than the number of choices. With n = 4
        // there are five items, and item k = 2 has the text for the normalized value 0.5.
        const int n = maxOf(i) - minOf(i);
        ASSERT_GT(n, 0);
        processor.setFromHost(i, static_cast<float>(minOf(i) + 1));
        const juce::PopupMenu menu = choices[i - 6]->createMenu();
        int k = 0;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next(); ++k)
        {
            const juce::PopupMenu::Item& item = it.getItem();
            // Item ids start at 1 because JUCE's menu returns 0 when it is dismissed without a
            // choice.
            EXPECT_EQ(item.itemID, k + 1);
            EXPECT_EQ(item.text, processor.getParam(i)->getTextForValue(static_cast<float>(k) / n));
            EXPECT_TRUE(item.isEnabled);
            EXPECT_EQ(item.isTicked, k == 1);
        }
        EXPECT_EQ(k, n + 1);
    }
}

TEST_F(ChoiceFixture, ChoosingFromTheMenuIsAnEditOfItsOwn)
{
    const int i = 6;
    const int n = maxOf(i) - minOf(i);
    processor.setFromHost(i, static_cast<float>(minOf(i)));
    choices[0]->refresh();
    // No item is highlighted when the menu opens: three Downs reach the third item (id 3).
    ModalScript script;
    script.onMenu("three Downs and Return", [this](juce::Component&) { MenuKeys(window, 3, juce::KeyPress::returnKey); });
    window.press(*choices[0], { 32, 12 });  // returns when the menu has closed
    window.release(*choices[0], { 32, 12 });
    ASSERT_TRUE(script.finished());

    // Exactly one host gesture and one edit, each with its begin and end. The first call carries a
    // normalized value: item id 3 is choice 2, so 2 / n, which arrives as the minimum plus 2. As
    // an ASSERT it also guards the calls[0] below.
    ASSERT_EQ(processor.kinds(), (std::vector<std::string> { "setNormalizedNotifyingHost", "hostBegin", "hostValue",
                                                             "hostEnd", "editBegin", "editSet", "editEnd" }));
    EXPECT_EQ(processor.calls[0].index, i);
    EXPECT_FLOAT_EQ(processor.calls[0].value, 2.0f / n);
    EXPECT_FLOAT_EQ(processor.getParamValue(i), static_cast<float>(minOf(i) + 2));
    EXPECT_EQ(choices[0]->getText(), textFor(i));
    EXPECT_EQ(changeMessages(), 1);
}

TEST_F(ChoiceFixture, DismissingTheMenuChangesNothing)
{
    const juce::String before = choices[1]->getText();
    ModalScript script;
    // Moving the highlight must not count as choosing: the Down before Escape leaves the
    // parameter, the text and the listener alone.
    script.onMenu("Down and Escape", [this](juce::Component&) { MenuKeys(window, 1, juce::KeyPress::escapeKey); });
    window.press(*choices[1], { 32, 12 });
    window.release(*choices[1], { 32, 12 });
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(processor.calls.empty());
    EXPECT_EQ(choices[1]->getText(), before);
    EXPECT_EQ(changeMessages(), 0);
}

TEST_F(ChoiceFixture, ControlClosedWhileItsMenuIsOpenIsNotTouchedAfterwards)
{
    // The host may close the editor while the menu runs its loop; a choice
    // made then must not reach the deleted control.
    ModalScript script;
    script.onMenu("the host closes the editor, then two Downs and Return", [this](juce::Component&) {
        // Done by hand because the fixture's destructor skips a control that is gone.
        choices[0]->removeChangeListener(&changes);
        choices[0].reset();
        MenuKeys(window, 2, juce::KeyPress::returnKey);
        // Ends any menu still running, as the press below returns only once the menu has closed.
        juce::PopupMenu::dismissAllActiveMenus();
    });
    // Dangling once the script has run, so it is used for the press alone; no release follows,
    // unlike in the tests above.
    HvStaticTextPopupCtl& doomed = *choices[0];
    window.press(doomed, { 32, 12 });
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(processor.calls.empty());
}

TEST_F(ChoiceFixture, SteppingWrapsAtBothEndsAndWritesAPlainValue)
{
    for (int i = 6; i <= 7; ++i)
    {
        const int lo = minOf(i), hi = maxOf(i);
        struct Case { int from; bool forward; int to; };
        // If a parameter ran from 0 to 3, these would be 0 to 1, 3 to 0, 0 to 3 and 1 to 0: a step
        // in the middle and a wrap in each direction.
        const Case cases[] = { { lo, true, lo + 1 }, { hi, true, lo }, { lo, false, hi }, { lo + 1, false, lo } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "param " << i << " from " << c.from << (c.forward ? " forward" : " back"));
            processor.setFromHost(i, static_cast<float>(c.from));
            // The total keeps growing over the cases, so the check is for one more than before the
            // step.
            const int messagesBefore = changeMessages();
            choices[i - 6]->stepChoice(c.forward);
            // The same gesture as from the menu, but the first call takes the plain value, such as
            // the minimum plus 1, and not a fraction of the range.
            ASSERT_EQ(processor.kinds(), (std::vector<std::string> { "setValueNotifyingHost", "hostBegin", "hostValue",
                                                                     "hostEnd", "editBegin", "editSet", "editEnd" }));
            EXPECT_FLOAT_EQ(processor.calls[0].value, static_cast<float>(c.to));
            EXPECT_FLOAT_EQ(processor.getParamValue(i), static_cast<float>(c.to));
            EXPECT_EQ(choices[i - 6]->getText(), textFor(i));
            EXPECT_EQ(changeMessages(), messagesBefore + 1);
            processor.calls.clear();
        }
    }
}

TEST_F(ChoiceFixture, UnboundControlDoesNothing)
{
    // Index -1 binds the control to no parameter. Its own text then has to survive refresh, and
    // its menu is empty.
    HvStaticTextPopupCtl unbound(&blue, &processor, -1);
    unbound.setText("x");
    window.add(unbound, { 200, 100, 64, 24 });
    // No script is queued to close a menu, so one that opened here would hold up the test.
    window.click(unbound, { 32, 12 });  // no menu: the click returns at once
    unbound.stepChoice(true);
    unbound.refresh();
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_TRUE(processor.calls.empty());
    EXPECT_EQ(unbound.getText(), "x");
    EXPECT_EQ(unbound.createMenu().getNumItems(), 0);
}
