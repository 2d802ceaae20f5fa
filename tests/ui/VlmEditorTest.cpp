// The product's editor on the real processor, in a window on the virtual
// display: what opening it shows, what real mouse and keyboard input through
// the window's peer sends to the host side (values and change gestures),
// how the controls follow host automation and presets, the preferences it
// applies and the hooks of the panel, the peak readouts and the axis menus.
#include "FailingRestC.h"
#include "HvClock.h"
#include "HvEditor.h"
#include "HvLog.h"
#include "HvPluginDesc.h"
#include "HvPrefs.h"
#include "HvWrapperGuards.h"
#include "LogCapture.h"
#include "ProbePictures.h"
#include "RecordingProcessor.h"
#include "TestWindow.h"
#include "UiTestEnvironment.h"
#include "VlmEditor.h"
#include "VlmProcessorConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

using namespace uitest;

namespace
{
// Indices into the processor's parameter list. The tests also use some by number: 0 is the gate
// switch, 3 the ratio and 6 the lookahead.
const int kMonitor = 1;
const int kThreshold = 2;
const int kGain = 8;
const int kMonitorGain = 9;

// One processor and one window per test, with an editor that open() creates and close() destroys,
// more than once where a test loops over cases. The editor is declared last because it refers to
// the processor and sits in the window, so it must be destroyed before both.
struct EditorFixture : public ::testing::Test
{
    // Starts from the preference defaults, whatever the stored properties held before.
    EditorFixture() { processor.getPrefs()->getProperties().clear(); }
    ~EditorFixture() override { close(); }

    // Preferences and host values that the opening itself should show must be set before this
    // call.
    void open()
    {
        editor = std::make_unique<VlmEditor>(processor);
        window.add(*editor, { 0, 0, VlmEditor::kWidth, VlmEditor::kHeight });
        // Drops what construction recorded, so that a test counts only the calls made after
        // opening.
        processor.calls.clear();
    }
    void close()
    {
        editor.reset();
        // The scale factor belongs to the whole desktop and opening an editor may set it from a
        // preference. Left at 1.25, it would carry over into the next case or test.
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    }
    void setPref(const char* key, int value) { processor.getPrefs()->setInt(key, value); }

    float normalised(int i, float plain) { return processor.getParam(i)->toNormalized(plain); }
    float plain(int i) { return processor.getParamValue(i); }
    // The parameter's text as its controls show it, with the unit.
    juce::String shownText(int i)
    {
        return processor.getParam(i)->getTextForValue(processor.getParamNormalized(i));
    }
    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }

    // A vertical drag of the given control by dy pixels, in steps.
    void dragBy(juce::Component& c, juce::Point<int> from, int dy)
    {
        // Integer steps that end exactly on dy: for dy = -30 the offsets are -7, -15, -22 and -30.
        // The button stays down throughout, so the control sees one drag of several moves.
        window.press(c, from);
        for (int step = 1; step <= 4; ++step)
            window.drag(c, from + juce::Point<int>(0, dy * step / 4));
        window.release(c, from + juce::Point<int>(0, dy));
        // Without the pause a following press at the same place would come within the double-click
        // time.
        window.pause();
    }
    // The marker travels with its value, so this point holds only until the value next changes;
    // take it directly before a drag. The position is the marker's upper edge, hence the added
    // half height.
    juce::Point<int> markerCentre()
    {
        HvMeterSlider& marker = editor->getThresholdMarker();
        return { marker.getWidth() / 2, marker.getMarkerPosition() + marker.getMarkerHeight() / 2 };
    }

    RecordingProcessor processor;
    TestWindow window { VlmEditor::kWidth, VlmEditor::kHeight };
    std::unique_ptr<VlmEditor> editor;
};
}

TEST_F(EditorFixture, OpensAtItsFixedSizeWithEveryControlInStepWithTheProcessor)
{
    // setFromHost changes the parameter without notifying, and it happens before opening, so the
    // editor has to read these values itself as it is built.
    processor.setFromHost(kThreshold, -33.0f);
    processor.setFromHost(kMonitor, 1.0f);
    processor.setFromHost(0, 0.0f);  // the gate off: bypassed
    open();

    // Plain numbers on purpose of comparison: a change to kWidth or kHeight fails here instead of
    // moving the expectation along with it. The plot area further down is the view less one pixel
    // on each side, 393 - 2 = 391 by 177 - 2 = 175.
    EXPECT_EQ(editor->getWidth(), 768);
    EXPECT_EQ(editor->getHeight(), 268);
    EXPECT_EQ(editor->getKnob(0).getBounds(), juce::Rectangle<int>(655, 101, 44, 36));
    EXPECT_EQ(editor->getValueText(0).getBounds(), juce::Rectangle<int>(655, 137, 44, 14));
    EXPECT_EQ(editor->getGateView().getBounds(), juce::Rectangle<int>(41, 67, 393, 177));
    EXPECT_EQ(editor->getGateView().getPlotArea(), juce::Rectangle<int>(1, 1, 391, 175));
    EXPECT_EQ(editor->getThresholdMarker().getBounds(), juce::Rectangle<int>(548, 151, 14, 88));

    EXPECT_FLOAT_EQ(static_cast<float>(editor->getKnob(0).getValue()), normalised(kThreshold, -33.0f));
    EXPECT_EQ(editor->getValueText(0).getText(), shownText(kThreshold));
    EXPECT_FLOAT_EQ(editor->getThresholdMarker().getValue(), normalised(kThreshold, -33.0f));
    EXPECT_TRUE(editor->getMonitorButton().getToggleState());
    // The monitor was on before opening, so the fifth knob and its text start on the monitor gain
    // without waiting for a tick.
    EXPECT_EQ(editor->getKnob(4).getParamIndex(), kMonitorGain);
    EXPECT_EQ(editor->getValueText(4).getParamIndex(), kMonitorGain);
    // Bypass is the inverse of parameter 0: a gate value of 0 shows as bypassed.
    EXPECT_TRUE(editor->getMenuBar().getBypassState());
    // The preset manager saw every value once: its active set mirrors the processor.
    const HvPreset* active = editor->getPresetManager().GetCurValues();
    for (int i = 0; i < processor.getNumParams(); ++i)
        EXPECT_NEAR(active->values[i], plain(i), 1e-4) << "parameter " << i;
}

TEST_F(EditorFixture, OpeningFocusesNothingAndTabWalksTheValueTextsInOrder)
{
    open();
    // What the host's view does when it is attached.
    editor->grabKeyboardFocus();
    EXPECT_EQ(focused(), nullptr);

    // Tab needs a starting point, and only the click provides one, since opening left the focus
    // nowhere.
    window.click(editor->getValueText(0), { 22, 7 });
    ASSERT_EQ(focused(), &editor->getValueText(0));
    for (int k = 1; k < VlmEditor::kNumKnobs; ++k)
    {
        // One Tab per remaining text: after k presses the focus must be on text k, so a skipped or
        // swapped neighbour fails at its own step.
        window.key(juce::KeyPress::tabKey);
        EXPECT_EQ(focused(), &editor->getValueText(k)) << "Tab " << k;
    }
}

TEST_F(EditorFixture, KnobAndMarkerDragsAreOneGestureEachAndOneUndoStep)
{
    open();
    struct Case { const char* what; juce::Component* control; juce::Point<int> from; int dy; };
    const Case cases[] = {
        { "threshold knob", &editor->getKnob(0), { 22, 18 }, -30 },
        { "ratio knob", &editor->getKnob(1), { 22, 18 }, 30 },
        { "threshold marker", &editor->getThresholdMarker(), {}, -30 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The knob of case one and the marker both edit the threshold; only the ratio knob edits
        // parameter 3.
        const int index = c.control == &editor->getKnob(1) ? 3 : kThreshold;
        const float before = processor.getParamNormalized(index);
        // The marker's table entry is a blank point, replaced here because its place depends on
        // the threshold's current value.
        const juce::Point<int> from = c.control == &editor->getThresholdMarker() ? markerCentre() : c.from;
        // The Undo that ended the case before also writes to the parameter, and its calls must not
        // count for this drag.
        processor.calls.clear();
        dragBy(*c.control, from, c.dy);

        EXPECT_EQ(processor.count("hostBegin"), 1);
        EXPECT_EQ(processor.count("hostEnd"), 1);
        // The drag arrives in four moves, so several values are expected inside the single begin
        // and end pair.
        EXPECT_GT(processor.count("hostValue"), 1);
        EXPECT_EQ(processor.kinds().front(), "hostBegin");
        EXPECT_EQ(processor.kinds().back(), "hostEnd");
        const float after = processor.getParamNormalized(index);
        // Up is negative y and raises the value. For dy = -30 both sides must be true, for dy = 30
        // both must be false.
        EXPECT_EQ(after > before, c.dy < 0);
        // Needed beside the direction check: with dy = 30 a control that never moved would give
        // false on both sides and pass.
        EXPECT_NE(after, before);
        // The controls bound to the parameter follow at once.
        EXPECT_FLOAT_EQ(editor->getThresholdMarker().getValue(), processor.getParamNormalized(kThreshold));

        // A single Undo has to reach the value from before the press. Had the moves been stored as
        // separate steps, it would only go back to the last one.
        editor->getPresetManager().Undo();
        EXPECT_NEAR(processor.getParamNormalized(index), before, 1e-6);
        // Lets the controls take up the undone value, so that markerCentre() and the next drag
        // start from the right place.
        editor->timerCallback();
    }
}

TEST_F(EditorFixture, MonitorClickIsAnEditOfItsOwnAndRebindsKnob5AtTheNextTick)
{
    open();
    ASSERT_EQ(editor->getKnob(4).getParamIndex(), kGain);
    window.click(editor->getMonitorButton(), { 29, 16 });

    // The recorder logs a call before it forwards it, so the interface call precedes the begin,
    // value and end that the forwarding causes. No "editBegin" entries appear, because the editor
    // has put the preset manager in the recorder's place as edit interface.
    EXPECT_EQ(processor.kinds(), (std::vector<std::string> { "setNormalizedNotifyingHost", "hostBegin", "hostValue",
                                                             "hostEnd" }));
    EXPECT_EQ(plain(kMonitor), 1.0f);
    EXPECT_EQ(editor->getKnob(4).getParamIndex(), kGain);  // not at once
    // The tick is called by hand. A JUCE timer fires only through the message loop, which nothing
    // here runs, so the rebinding could not have come earlier by itself.
    editor->timerCallback();
    EXPECT_EQ(editor->getKnob(4).getParamIndex(), kMonitorGain);
    EXPECT_EQ(editor->getValueText(4).getParamIndex(), kMonitorGain);

    // Keeps the second click a plain one and not the second half of a double click.
    window.pause();
    window.click(editor->getMonitorButton(), { 29, 16 });
    editor->timerCallback();
    EXPECT_EQ(plain(kMonitor), 0.0f);
    EXPECT_EQ(editor->getKnob(4).getParamIndex(), kGain);
}

TEST_F(EditorFixture, PresetLoadIsOneEditPerChangedValueAndTheControlsFollowAtTheNextTick)
{
    open();
    HvPresetMgr& bank = editor->getPresetBank();
    // Index 1 is loaded below, so at least two factory presets must exist.
    ASSERT_GT(bank.GetNumFactoryPresets(), 1);
    std::vector<float> before;
    // Normalised values, read through the same call again after the load, so an untouched
    // parameter compares exactly equal.
    for (int i = 0; i < processor.getNumParams(); ++i)
        before.push_back(processor.getParamNormalized(i));
    bank.SetCurPreset(1);
    // Each changed value is an edit of its own (begin, value, end), outside
    // the parameter interface; an unchanged one is not written at all.
    int changed = 0;
    // Built from what actually changed, in index order, so the comparison also checks the order of
    // the writes. Three changed parameters would give nine entries.
    std::vector<std::string> expected;
    for (int i = 0; i < processor.getNumParams(); ++i)
        if (processor.getParamNormalized(i) != before[static_cast<size_t>(i)])
        {
            ++changed;
            expected.insert(expected.end(), { "hostBegin", "hostValue", "hostEnd" });
        }
    // Guards the comparison below: if the preset changed nothing, two empty lists would match and
    // prove nothing.
    EXPECT_GT(changed, 0);
    EXPECT_EQ(processor.kinds(), expected);

    editor->timerCallback();
    const float* values = bank.GetPresetValues(1);
    // Preset values are stored in plain units while the parameter keeps a normalised value; the
    // tolerance covers the conversion there and back.
    EXPECT_NEAR(plain(kThreshold), values[kThreshold], 1e-3);
    EXPECT_FLOAT_EQ(static_cast<float>(editor->getKnob(0).getValue()), processor.getParamNormalized(kThreshold));
    EXPECT_EQ(editor->getValueText(0).getText(), shownText(kThreshold));
}

TEST_F(EditorFixture, ControlsFollowHostAutomationAtTheNextTick)
{
    open();
    struct Case { int index; float plain; };
    // Parameter 0 goes off and then on again, so the bypass display is checked in both directions.
    const Case cases[] = { { kThreshold, -41.0f }, { 3, 4.0f }, { 6, 1.0f }, { 7, 3.0f }, { 0, 0.0f }, { 0, 1.0f } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        // This also clears the log, so the count at the end of the loop covers the tick alone.
        processor.setFromHost(c.index, c.plain);
        editor->timerCallback();
        const float v = processor.getParamNormalized(c.index);
        // The control is looked up by its current binding and not by position, since the fifth
        // knob can change parameters. Parameter 0 is checked through the menu bar's bypass state
        // below.
        for (int k = 0; k < VlmEditor::kNumKnobs; ++k)
            if (editor->getKnob(k).getParamIndex() == c.index)
            {
                EXPECT_FLOAT_EQ(static_cast<float>(editor->getKnob(k).getValue()), v);
                EXPECT_EQ(editor->getValueText(k).getText(), shownText(c.index));
            }
        for (int k = 0; k < VlmEditor::kNumChoices; ++k)
        {
            if (editor->getChoice(k).getParamIndex() == c.index)
            {
                EXPECT_EQ(editor->getChoice(k).getText(), shownText(c.index));
            }
        }
        EXPECT_EQ(editor->getMenuBar().getBypassState(), plain(0) == 0.0f);
        // Host changes reach the host side as nothing new.
        EXPECT_EQ(processor.count("hostValue"), 0);
    }
}

TEST_F(EditorFixture, TypedValueReachesTheHostAndAPanelClickCommitsAnEditInProgress)
{
    open();
    window.click(editor->getValueText(0), { 22, 7 });
    // Selects the whole text, so that typing replaces the old value and does not add to it.
    editor->getValueText(0).setSelection(0, -1);
    window.type("-27");
    window.key(juce::KeyPress::returnKey);
    EXPECT_NEAR(plain(kThreshold), -27.0f, 1e-3);
    EXPECT_EQ(processor.count("hostBegin"), 1);
    // Three characters were typed but only one value is sent: the text is committed by Return, not
    // key by key.
    EXPECT_EQ(processor.count("hostValue"), 1);
    EXPECT_EQ(processor.count("hostEnd"), 1);

    window.pause();
    window.click(editor->getValueText(1), { 22, 7 });
    editor->getValueText(1).setSelection(0, -1);
    window.type("5");
    // No Return this time. The click on the bare panel has to commit the text as well as take the
    // focus away.
    window.click(editor->getPanel(), { 300, 255 });
    EXPECT_NEAR(plain(3), 5.0f, 1e-3);
    EXPECT_EQ(focused(), nullptr);
    EXPECT_FALSE(editor->getValueText(1).isEditing());
}

TEST_F(EditorFixture, StepButtonsStepTheirChoiceForwardAndBackWithShift)
{
    open();
    for (int k = 0; k < VlmEditor::kNumChoices; ++k)
    {
        SCOPED_TRACE(k);
        // Taken from the choice itself, so the button is checked against whatever parameter its
        // neighbour shows.
        const int index = editor->getChoice(k).getParamIndex();
        const float start = plain(index);
        window.click(editor->getStepButton(k), { 16, 16 });
        window.pause();
        // Without this, a button that does nothing would pass the check that Shift leads back to
        // the start.
        EXPECT_NE(plain(index), start);
        // Shift names no mouse button, so the window adds the left one and keeps Shift held for
        // the press.
        window.click(editor->getStepButton(k), { 16, 16 }, juce::ModifierKeys::shiftModifier);
        window.pause();
        EXPECT_EQ(plain(index), start);
    }
}

TEST_F(EditorFixture, PreferencesReadWithTheirDefaultsAndLimits)
{
    struct Case { int scalePref; float scale; int meterPref; int period; int dragPref; juce::Slider::SliderStyle style; };
    // The scale is a percentage: 125 gives 1.25, while 0 and -5 fall back to 1. The period is held
    // between 20 and 500 ms, so 10 becomes 20 and 1000 becomes 500, while 35 and 50 pass
    // unchanged. Drag modes 5 and -1 lie outside the choices and yet give different styles, so
    // each end needs its own row.
    const Case cases[] = {
        { 0, 1.0f, 10, 20, 5, juce::Slider::RotaryHorizontalVerticalDrag },
        { -5, 1.0f, 1000, 500, -1, juce::Slider::Rotary },
        { 125, 1.25f, 50, 50, 1, juce::Slider::RotaryHorizontalDrag },
        { 100, 1.0f, 35, 35, 2, juce::Slider::RotaryVerticalDrag },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scalePref);
        setPref(HvPrefs::kInterfaceScale, c.scalePref);
        setPref(HvPrefs::kMeterUpdateMsec, c.meterPref);
        setPref(HvPrefs::kKnobDragMode, c.dragPref);
        open();
        EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
        EXPECT_EQ(editor->getTimerPeriod(), c.period);
        EXPECT_EQ(editor->getGateView().getTimerInterval(), c.period);
        for (int k = 0; k < VlmEditor::kNumKnobs; ++k)
            EXPECT_EQ(editor->getKnob(k).getSliderStyle(), c.style);
        // Closing puts the desktop scale back to 1, so each case starts from the same state and
        // the next opening reads the new preferences.
        close();
    }
}

TEST_F(EditorFixture, AppliedPreferencesReachTheOpenEditor)
{
    open();
    // Stored while the editor is open; the expectations follow the call to applyPrefs(), which
    // carries the values to the timers, the knobs and the log.
    setPref(HvPrefs::kMeterUpdateMsec, 120);
    setPref(HvPrefs::kKnobDragMode, 0);
    setPref(HvPrefs::kLogLevel, 4);
    // The log level is shared by the whole process, so it is kept here and put back at the end for
    // the tests that follow.
    const int level = HvLogGetLevel();
    // A precondition: with the log already open, the later check that applying leaves it closed
    // would say nothing.
    ASSERT_FALSE(HvLogIsOpen());
    editor->applyPrefs();
    EXPECT_EQ(editor->getTimerPeriod(), 120);
    EXPECT_EQ(editor->getGateView().getTimerInterval(), 120);
    EXPECT_EQ(editor->getKnob(0).getSliderStyle(), juce::Slider::Rotary);
    EXPECT_EQ(HvLogGetLevel(), 4);
    // The level of the running process changes; a closed log stays closed
    // (the process's first instance opens it, from its preferences).
    EXPECT_FALSE(HvLogIsOpen());
    HvLogSetLevel(level);
}

TEST_F(EditorFixture, AxisChoicesReadOneWayInTheDisplayTheLabelsAndTheMenus)
{
    struct Case { int horiz; int vert; float timeMin; int horizFrame; int horizTick; float levelMin; int vertFrame; int vertTick; };
    // Menu items are numbered one above the stored choice, as 0 is JUCE's result for a dismissed
    // menu: choice 2 ticks item 3. The time labels use the choice as their frame, but the level
    // labels sit at frames 0, 3 and 5.
    const Case cases[] = {
        { 0, 0, -1.0f, 0, 1, -24.0f, 0, 1 },
        { 1, 1, -2.0f, 1, 2, -48.0f, 3, 2 },
        { 2, 2, -4.0f, 2, 3, -96.0f, 5, 3 },
        { 5, 7, -1.0f, 0, 1, -24.0f, 0, 1 },   // outside the choices: the default
        { -1, -3, -1.0f, 0, 1, -24.0f, 0, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.horiz << " " << c.vert);
        setPref(HvPrefs::kGateHorizAxis, c.horiz);
        setPref(HvPrefs::kGateVertAxis, c.vert);
        open();
        EXPECT_FLOAT_EQ(editor->getGateView().getTimeAxis().min, c.timeMin);
        EXPECT_FLOAT_EQ(editor->getGateView().getLevelAxis().min, c.levelMin);
        EXPECT_EQ(editor->getHorizAxisLabels().getFrame(), c.horizFrame);
        EXPECT_EQ(editor->getVertAxisLabels().getFrame(), c.vertFrame);
        for (auto* ctl : { static_cast<HvVlmAxisCtl*>(&editor->getHorizAxisCtl()),
                           static_cast<HvVlmAxisCtl*>(&editor->getVertAxisCtl()) })
        {
            // Both controls are handled through their common base, so the address tells which
            // expectation applies.
            const int expected = ctl == &editor->getHorizAxisCtl() ? c.horizTick : c.vertTick;
            // Stays 0 when nothing is ticked and turns to -1 at a second tick, so only a menu with
            // exactly one ticked item, the right one, can match.
            int ticked = 0;
            // Kept in a variable because the iterator walks this menu and must not outlive it.
            const juce::PopupMenu menu = ctl->createMenu();
            for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
                if (it.getItem().isTicked)
                    ticked = ticked == 0 ? it.getItem().itemID : -1;
            EXPECT_EQ(ticked, expected);
        }
        close();
    }
}

TEST_F(EditorFixture, AxisMenuStoresTheChoiceRescalesAndRelabels)
{
    open();
    // Item 3 is choice 2, the 4 second axis. One call must update the stored preference, the
    // display and the labels together.
    editor->getHorizAxisCtl().applyMenuResult(3);
    EXPECT_EQ(processor.getPrefs()->getGateHorizAxis(), 2);
    EXPECT_FLOAT_EQ(editor->getGateView().getTimeAxis().min, -4.0f);
    EXPECT_EQ(editor->getHorizAxisLabels().getFrame(), 2);

    editor->getVertAxisCtl().applyMenuResult(2);
    EXPECT_EQ(processor.getPrefs()->getGateVertAxis(), 1);
    EXPECT_FLOAT_EQ(editor->getGateView().getLevelAxis().min, -48.0f);
    EXPECT_EQ(editor->getVertAxisLabels().getFrame(), 3);

    // Dismissed: nothing stored, but the labels show what is stored now.
    setPref(HvPrefs::kGateVertAxis, 2);
    // Result 0 means that no item was picked.
    editor->getVertAxisCtl().applyMenuResult(0);
    EXPECT_EQ(processor.getPrefs()->getGateVertAxis(), 2);
    EXPECT_EQ(editor->getVertAxisLabels().getFrame(), 5);
    // The display keeps its scale on a dismissal: the stored choice 2 stands for -96, but the axis
    // still has the -48 of the choice made before.
    EXPECT_FLOAT_EQ(editor->getGateView().getLevelAxis().min, -48.0f);
}

TEST_F(EditorFixture, MetersShowTheEngineAndThePeakAreaResetsTheReadouts)
{
    processor.prepareToPlay(48000.0, 512);
    open();
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // Eight blocks of 512 samples make 4096 in all. Counting the phase on from block to block
    // keeps the sine free of jumps at the block edges.
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, 0.5f * std::sin(0.05f * static_cast<float>(block * 512 + i)));
        processor.processBlock(buffer, midi);
    }
    editor->timerCallback();
    // A sine of amplitude 0.5 peaks at about -6 dB, so -20 leaves a wide margin for what the
    // processing does to the level.
    EXPECT_GT(editor->getPeakText(0).getPeak(), -20.0f);
    EXPECT_GT(editor->getPeakText(1).getPeak(), -20.0f);
    EXPECT_GT(editor->getMeterBar(0).getLitSegment().getLength(), 0);

    window.click(editor->getPeakResetCtl(), { 5, 5 });
    // Read before any further tick, which would ask the engine for its levels again. -96 is the
    // value the readouts return to on a reset.
    EXPECT_EQ(editor->getPeakText(0).getPeak(), -96.0f);
    EXPECT_EQ(editor->getPeakText(1).getPeak(), -96.0f);
    processor.releaseResources();
}

TEST_F(EditorFixture, TheTickDeliversALatencyChangeTheEngineNoted)
{
    // Called on the test's own thread, so that the parameter change below comes from a different
    // thread than the one noted here.
    HvNoteHostUiThread();
    open();
    const int before = processor.getLatencySamples();
    // Automation of the lookahead that comes with the audio changes the
    // engine's latency; the host hears of it from the editor's tick.
    std::thread audio([this] { processor.getParam(6)->setValue(1.0f); });
    // The join makes the next check exact: the change is complete by then, so an unchanged latency
    // means that it is waiting for the tick, not that the thread is late.
    audio.join();
    EXPECT_EQ(processor.getLatencySamples(), before);
    editor->timerCallback();
    EXPECT_NE(processor.getLatencySamples(), before);
}

TEST(EditorTooltips, OpenEditorsShareOneTooltipWindowAndTheLastDeletesIt)
{
    RecordingProcessor first, second;
    // The count is shared by the process, so it is zero here only if the editors of earlier tests
    // are all gone.
    EXPECT_EQ(HvEditor::getTooltipWindowUsers(), 0);
    auto a = std::make_unique<VlmEditor>(first);
    auto b = std::make_unique<VlmEditor>(second);
    EXPECT_EQ(HvEditor::getTooltipWindowUsers(), 2);
    // Closing the first editor, the one opened earliest, must leave the window to the second.
    a.reset();
    EXPECT_EQ(HvEditor::getTooltipWindowUsers(), 1);
    b.reset();
    EXPECT_EQ(HvEditor::getTooltipWindowUsers(), 0);
}

TEST(EditorLifetime, OpeningAndClosingManyTimesLeavesTheProcessorAsItWas)
{
    RecordingProcessor processor;
    processor.setFromHost(kThreshold, -22.0f);
    for (int i = 0; i < 20; ++i)
    {
        auto editor = std::make_unique<VlmEditor>(processor);
        // The recorder installed itself as edit interface when it was built. Opening an editor
        // replaces it with the processor's own preset manager.
        EXPECT_EQ(processor.getParamEditIFace(), &processor.getPresetManager());
        EXPECT_EQ(processor.getPresetManager().GetEditor(), editor.get());
    }
    // The instance's preset manager stays, shown by no editor.
    EXPECT_EQ(processor.getParamEditIFace(), &processor.getPresetManager());
    // The manager outlives the editor, so its pointer has to be cleared on closing or it would
    // point to a destroyed object.
    EXPECT_EQ(processor.getPresetManager().GetEditor(), nullptr);
    EXPECT_NEAR(processor.getParamValue(kThreshold), -22.0f, 1e-3);
    // setFromHost emptied the log before the loop, so this covers all twenty openings and
    // closings: none of them may send the host a value.
    EXPECT_EQ(processor.count("hostValue"), 0);
}

TEST(EditorLifetime, ANewEditorShowsThePresetNameTheABSetsAndTheUndoOfTheLastOne)
{
    RecordingProcessor processor;
    TestWindow window { VlmEditor::kWidth, VlmEditor::kHeight };
    auto editor = std::make_unique<VlmEditor>(processor);
    editor->getPresetBank().SetCurPreset(2);  // Medium Gate
    processor.setParamValueNotifyingHost(kThreshold, -30.0f);  // one edit, after the preset's undo step
    // Two ticks, because the menu bar has a timer callback of its own beside the editor's. The
    // asterisk marks the preset as modified by the edit.
    editor->timerCallback();
    editor->getMenuBar().timerCallback();
    ASSERT_EQ(editor->getMenuBar().getNameText().getText(), "Medium Gate*");

    // The new editor is built before the assignment destroys the old one, so both are briefly
    // attached to the processor. The old one's destructor must therefore not undo the connections
    // the new one has just made.
    editor = std::make_unique<VlmEditor>(processor);
    window.add(*editor, { 0, 0, VlmEditor::kWidth, VlmEditor::kHeight });
    EXPECT_EQ(editor->getMenuBar().getNameText().getText(), "Medium Gate*");
    EXPECT_EQ(editor->getPresetBank().GetCurIndex(), 2);
    EXPECT_TRUE(editor->getPresetBank().IsModified());
    // The step was recorded under the previous editor. Undoing it here takes the threshold from
    // -30 back to the preset's -18, which shows that the history lives with the processor.
    editor->getPresetManager().Undo();
    EXPECT_NEAR(processor.getParamValue(kThreshold), -18.0f, 1e-3);

    window.click(editor->getMenuBar().getBankBButton(), { 10, 15 });
    EXPECT_TRUE(editor->getPresetManager().IsBSelected());
    // Replaced once more with B selected: the new buttons have to take their state from the preset
    // manager, as no click ever reached them.
    editor = std::make_unique<VlmEditor>(processor);
    EXPECT_TRUE(editor->getMenuBar().getBankBButton().getToggleState());
    EXPECT_FALSE(editor->getMenuBar().getBankAButton().getToggleState());
    editor.reset();
}

TEST(EditorWithoutPictures, EveryMissingPictureIsLoggedAndTheControlsStillWork)
{
    const juce::File empty = NewFolder("no-pictures-");
    // The override holds for the whole process. The inner scope ends before it is put back, so
    // everything that loads from the empty folder is gone by then.
    HvSetGuiFolderOverride(empty);
    {
        RecordingProcessor processor;
        LogCapture log(kHvLogInfo);  // after the processor, which sets the level from its preferences
        TestWindow window { VlmEditor::kWidth, VlmEditor::kHeight };
        auto editor = std::make_unique<VlmEditor>(processor);
        window.add(*editor, { 0, 0, VlmEditor::kWidth, VlmEditor::kHeight });
        // Each picture the editor loads, by name: the step buttons' strip and
        // the output meter's picture are loaded twice.
        for (const juce::File& picture : ProbeFolder().findChildFiles(juce::File::findFiles, false, "*.png"))
            EXPECT_TRUE(log.Contains("image load failed: "
                                     + empty.getChildFile(picture.getFileName()).getFullPathName().toStdString()
                                     + " (no such file)"))
                << picture.getFileName();
        // The exact number also catches a failed load of a name that is not among the probe
        // pictures, which the loop above cannot see.
        EXPECT_EQ(log.Count("image load failed: "), 25);
        EXPECT_FALSE(editor->isOpaque());  // no panel to cover what lies under it

        processor.calls.clear();
        const float before = processor.getParamNormalized(kThreshold);
        // The knob keeps its bounds without a picture, so the same point hits it. Dragging 18
        // pixels up, from y = 18 to 0, must raise the value within one gesture.
        window.press(editor->getKnob(0), { 22, 18 });
        window.drag(editor->getKnob(0), { 22, 0 });
        window.release(editor->getKnob(0), { 22, 0 });
        EXPECT_GT(processor.getParamNormalized(kThreshold), before);
        EXPECT_EQ(processor.count("hostBegin"), 1);
        EXPECT_EQ(processor.count("hostEnd"), 1);
    }
    // Later tests expect the probe pictures again.
    HvSetGuiFolderOverride(ProbeFolder());
}

// Two instances, each with its editor open: a user preset saved in one shows
// in the other once the change message is delivered, and the file holds it.
TEST(TwoEditors, AUserPresetSavedInOneShowsInTheOther)
{
    RecordingProcessor first, second;
    TestWindow firstWindow { VlmEditor::kWidth, VlmEditor::kHeight };
    TestWindow secondWindow { VlmEditor::kWidth, VlmEditor::kHeight };
    auto firstEditor = std::make_unique<VlmEditor>(first);
    auto secondEditor = std::make_unique<VlmEditor>(second);
    firstWindow.add(*firstEditor, { 0, 0, VlmEditor::kWidth, VlmEditor::kHeight });
    secondWindow.add(*secondEditor, { 0, 0, VlmEditor::kWidth, VlmEditor::kHeight });

    // Gives the saved preset a threshold set by this instance alone; the second processor is not
    // touched.
    first.setParamValueNotifyingHost(kThreshold, -33.0f);
    ASSERT_TRUE(firstEditor->getPresetManager().AddUserPreset("Shared by both"));

    // Delivered asynchronously on the message thread: waited for, not timed.
    for (int slice = 0; slice < 6000 && !secondEditor->getPresetBank().GetUserPresetNames().contains("Shared by both");
         ++slice)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // The wait ends as soon as the name appears and gives up after 6000 slices of 10 ms, about a
    // minute. This check tells the two outcomes apart.
    EXPECT_TRUE(secondEditor->getPresetBank().GetUserPresetNames().contains("Shared by both"));
    EXPECT_TRUE(firstEditor->getPresetManager().GetUserPresetFile().loadFileAsString().contains("Shared by both"));

    // The editors go before the windows that show them and the processors they refer to.
    secondEditor.reset();
    firstEditor.reset();
}

// Without an effect (its re-creation at a new rate failed) every meter tick
// of the editor asks the engine three times, up to 50 ticks a second: the log
// says once that there is no effect.
TEST(EditorWithoutAnEffect, SaysSoOnceNotOnEveryMeterTick)
{
    class FailingRecreation : public VlmProcessorConfig
    {
        HvfxC* createFx() override { return new FailingAfterAdoptRestC(1); }
    };
    // A plain VlmProcessor, because RecordingProcessor has no constructor that takes a
    // configuration.
    VlmProcessor processor(new FailingRecreation());
    processor.initialise();
    processor.prepareToPlay(44100.0, 256);
    // The container itself still exists and only the effect inside it is missing, which is the
    // state the editor has to cope with.
    ASSERT_EQ(processor.getFx()->GetFx(), nullptr);
    // Starts after the failed re-creation, so messages from that step are not counted.
    LogCapture log(kHvLogInfo);
    {
        VlmEditor editor(processor);
        for (int tick = 0; tick < 50; ++tick)
            editor.timerCallback();
    }
    // Fifty ticks with three requests each make about 150 failed calls, and they may leave only
    // one line in the log.
    EXPECT_EQ(log.Count("Dispatcher: m_fx is NULL"), 1) << log.All();
}
