// The editable value texts: typing, committing through the parameter
// interface, the keys left to the host, caret and selection by keys and
// mouse, focus order, the blinking caret and the selection's font.
#include "HvBitmapFont.h"
#include "HvPluginDesc.h"
#include "HvTextWidgets.h"
#include "LogCapture.h"
#include "ProbePictures.h"
#include "RecordingProcessor.h"
#include "TestWindow.h"
#include "TextReading.h"
#include "UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace uitest;

namespace
{
const juce::Colour kCaretBright(0xffd3d3d3);
const juce::Colour kCaretDark(0xff555555);

// Three value texts as the editor makes them: threshold, ratio and gain, in
// the blue font with the editor's spacing of -1, explicit focus orders 1 to 3.
struct EditTextFixture : public ::testing::Test
{
    EditTextFixture()
    {
        blue.setSpacing(-1);
        // Parameter indices in the order of texts[]: texts[1] is bound to parameter 3, which the
        // tests below set and read by that number.
        const int params[3] = { 2, 3, 8 };
        for (int k = 0; k < 3; ++k)
        {
            texts[k] = std::make_unique<HvEditText>(&blue, &selection);
            texts[k]->setExplicitFocusOrder(k + 1);
            texts[k]->bind(&processor, params[k]);
            texts[k]->refreshFromParameter();
            window.add(*texts[k], { 20 + 60 * k, 20, 44, 14 });
        }
        // Drops what the set-up may have recorded, so that a test can expect an empty list or an
        // exact sequence of calls.
        processor.calls.clear();
    }

    HvEditText& text() { return *texts[0]; }
    HvParameter& param(int i) { return *processor.getParam(i); }
    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }
    // Focus by a click, then select all by a double click.
    void selectAll(HvEditText& t)
    {
        window.pause();
        // (22, 7) is the centre of a text of 44 x 14.
        window.doubleClick(t, { 22, 7 });
    }
    // The text is centred, so half of the spare width lies left of it: a text 30 wide in a width
    // of 44 starts at (44 - 30) / 2 = 7. A text wider than the component starts at a negative x.
    int originOf(HvEditText& t) { return (t.getWidth() - t.getTextWidth()) / 2; }
    // The x of the start of character j.
    int startOf(HvEditText& t, int j) { return originOf(t) + blue.stringWidth(t.getText().substring(0, j)); }
    // Reads the characters back from the drawn picture instead of asking getText(), so it also
    // notices a text that is set but drawn wrongly. It accepts glyphs of both fonts and uses the
    // same spacing of -1 as blue.
    std::string shownText(HvEditText& t) { return ReadText(Snapshot(t), 6, { kBlueFont, kSelectionFont }, -1); }

    // The texts are given pointers to the processor and to both fonts. Members are destroyed in
    // reverse order, so texts has to stay below them, or the texts would outlive what they point
    // to.
    RecordingProcessor processor;
    HvBitmapFont blue { HvGetGuiImageFile(kBlueFont) };
    HvBitmapFont selection { HvGetGuiImageFile(kSelectionFont) };
    TestWindow window { 260, 60 };
    std::unique_ptr<HvEditText> texts[3];
};
}

// Follows the value through three forms: the parameter's own formatting, the string the text holds
// and the glyphs found in its picture.
TEST_F(EditTextFixture, ShowsItsParameterWithUnit)
{
    EXPECT_EQ(text().getText(), param(2).getTextForValue(processor.getParamNormalized(2)));
    EXPECT_TRUE(text().getText().contains("dB"));
    EXPECT_EQ(shownText(text()), text().getText().toStdString());
}

TEST_F(EditTextFixture, TypedValueCommitsOnReturnAsOneEditOfItsOwn)
{
    // k picks the text, typed replaces its whole content, and plain is the value expected after
    // the commit, in the parameter's own unit and already limited to its range.
    struct Case { int k; const char* typed; float plain; };
    const float thresholdMin = param(2).getMinValue();
    const Case cases[] = {
        { 0, "-12", -12.0f },
        { 0, "x-7", -7.0f },                        // the number is found past leading text
        { 0, "-12345", thresholdMin },               // limited to the range
        { 2, "abc", 0.0f },                          // no number: 0, limited (0 dB gain)
        { 1, "8", 8.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        HvEditText& t = *texts[c.k];
        const int index = t.getParamIndex();
        selectAll(t);
        // Without the focus the typed keys would go elsewhere and the checks below would say
        // nothing about this text.
        ASSERT_EQ(focused(), &t);
        window.type(c.typed);
        EXPECT_EQ(t.getText(), juce::String(c.typed));
        EXPECT_TRUE(processor.calls.empty());  // typing changes only the text
        EXPECT_TRUE(window.key(juce::KeyPress::returnKey));

        const float v = param(index).toNormalized(c.plain);
        // Compares the whole list, so a missing, extra or reordered call fails. Call 0 carries the
        // normalized value and call 5, "editSet", the plain one: for "8" call 5 holds 8, while
        // call 0 holds toNormalized(8).
        ASSERT_EQ(processor.kinds(), (std::vector<std::string> { "setNormalizedNotifyingHost", "hostBegin", "hostValue",
                                                                 "hostEnd", "editBegin", "editSet", "editEnd" }));
        EXPECT_EQ(processor.calls[0].index, index);
        EXPECT_FLOAT_EQ(processor.calls[0].value, v);
        EXPECT_FLOAT_EQ(processor.calls[5].value, c.plain);
        EXPECT_NEAR(processor.getParamValue(index), c.plain, 1e-3);
        // The committed text is formatted anew from the parameter, so "x-7" gives way to the
        // parameter's text for -7.
        EXPECT_EQ(t.getText(), param(index).getTextForValue(v));
        // Return ends the editing and leaves no component focused, so the next case has to take
        // the focus again through selectAll().
        EXPECT_EQ(focused(), nullptr);
        EXPECT_FALSE(t.isEditing());
        processor.calls.clear();
    }
}

TEST_F(EditTextFixture, EveryCommitKeyWritesAndMovesFocusItsWay)
{
    // focusAfter is the index in texts that must have the focus afterwards, or -1 for none. Every
    // case starts in texts[1], so with the focus orders 1 to 3 Tab leads to texts[2] and Shift+Tab
    // to texts[0].
    struct Case { const char* name; int code; juce::ModifierKeys mods; int focusAfter; };
    const Case cases[] = {
        { "Return", juce::KeyPress::returnKey, {}, -1 },
        { "Escape", juce::KeyPress::escapeKey, {}, -1 },
        { "Tab", juce::KeyPress::tabKey, {}, 2 },
        { "Shift+Tab", juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Back to 4 before each case: if the 6 of the case before were still there, the check of
        // the value would pass without any write.
        processor.setFromHost(3, 4.0f);
        texts[1]->refreshFromParameter();
        selectAll(*texts[1]);
        window.type("6");
        EXPECT_TRUE(window.key(c.code, c.mods));
        EXPECT_NEAR(processor.getParamValue(3), 6.0f, 1e-3);
        // Tab both commits and moves the focus away; the count would be 2 if losing the focus
        // committed once more.
        EXPECT_EQ(processor.count("setNormalizedNotifyingHost"), 1);
        EXPECT_EQ(processor.count("hostBegin"), 1);  // an edit of its own, as one click's
        EXPECT_EQ(processor.count("hostEnd"), 1);
        EXPECT_EQ(focused(), c.focusAfter < 0 ? nullptr : texts[c.focusAfter].get());
        if (c.focusAfter >= 0)
        {
            // Focus that comes by Tab selects the whole text.
            HvEditText& next = *texts[c.focusAfter];
            EXPECT_EQ(next.getSelectionStart(), 0);
            EXPECT_EQ(next.getSelectionEnd(), next.getText().length());
            // Gives the focus back, so that each case begins with no text focused, as it does
            // after Return and Escape.
            next.giveAwayKeyboardFocus();
        }
        processor.calls.clear();
    }
}

TEST_F(EditTextFixture, CommitWithoutTypingWritesNothing)
{
    // 0.1234 ms of attack shows rounded; stepping through must not round the value.
    processor.setFromHost(4, 0.1234f);
    HvEditText attack(&blue, &selection);
    attack.bind(&processor, 4);
    attack.refreshFromParameter();
    window.add(attack, { 200, 40, 44, 14 });
    // Read back instead of compared with 0.1234, so that rounding on the way into the parameter
    // does not matter here.
    const float before = processor.getParamValue(4);
    for (const int code : { juce::KeyPress::tabKey, juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        window.pause();
        window.click(attack, { 22, 7 });
        ASSERT_EQ(focused(), &attack);
        window.key(code);
        attack.commitText();  // as the editor does on a click on the panel
    }
    // Nothing clears the list inside the loop, so this one check covers the three keys and the
    // three direct commits.
    EXPECT_TRUE(processor.calls.empty());
    EXPECT_FLOAT_EQ(processor.getParamValue(4), before);
}

TEST_F(EditTextFixture, KeysWithCtrlAltOrCommandAreLeftToTheHost)
{
    // character is what arrives together with the key. Ctrl+S brings the control character 0x13,
    // but Ctrl+1 and Alt+x bring a printable one, so the character alone cannot tell a shortcut
    // from typing; the modifiers have to be looked at.
    struct Case { const char* name; int code; juce::ModifierKeys mods; juce::juce_wchar character; };
    const Case cases[] = {
        { "Ctrl+S", 'S', juce::ModifierKeys::ctrlModifier, 0x13 },
        { "Ctrl+Z", 'Z', juce::ModifierKeys::ctrlModifier, 0x1a },
        { "Ctrl+1", '1', juce::ModifierKeys::ctrlModifier, '1' },
        { "Alt+x", 'X', juce::ModifierKeys::altModifier, 'x' },
        { "Command+Z", 'Z', juce::ModifierKeys::commandModifier, 'z' },
        { "Ctrl+Shift+Z", 'Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 'Z' },
        { "Ctrl+Backspace", juce::KeyPress::backspaceKey, juce::ModifierKeys::ctrlModifier, 0 },
        { "Alt+Return", juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0 },
    };
    window.pause();
    window.click(text(), { 43, 7 });  // caret at the end
    const juce::String before = text().getText();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        window.keysReachingWindow.clear();
        EXPECT_FALSE(window.key(c.code, c.mods, c.character));
        // The key must pass through to the window exactly once. The first entry is read next, so
        // an empty list has to end the test here.
        ASSERT_EQ(window.keysReachingWindow.size(), 1u);
        EXPECT_EQ(window.keysReachingWindow[0].getKeyCode(), c.code);
        EXPECT_EQ(text().getText(), before);
        EXPECT_EQ(focused(), &text());
    }
    EXPECT_TRUE(processor.calls.empty());

    // Without a modifier the same key is the text's.
    window.keysReachingWindow.clear();
    EXPECT_TRUE(window.key('1', {}, '1'));
    EXPECT_TRUE(window.keysReachingWindow.empty());
    EXPECT_EQ(text().getText(), before + "1");
}

TEST_F(EditTextFixture, KeyWithoutAPrintableCharacterInsertsNothing)
{
    window.click(text(), { 43, 7 });
    const juce::String before = text().getText();
    // The text takes these two keys, as the result is true, but has nothing to insert: the
    // character is 0, and the key code is not used in its place.
    EXPECT_TRUE(window.key('A', {}, 0));
    EXPECT_TRUE(window.key(' ', {}, 0));
    EXPECT_EQ(text().getText(), before);
    // The same key code as before, now with its character. What is inserted therefore depends on
    // the character, and the space, the lowest printable one, counts as printable.
    EXPECT_TRUE(window.key(' ', {}, ' '));
    EXPECT_EQ(text().getText(), before + " ");
}

TEST_F(EditTextFixture, CaretAndSelectionKeys)
{
    struct Key { int code; bool shift; juce::juce_wchar character; };
    const Key left { juce::KeyPress::leftKey, false, 0 }, right { juce::KeyPress::rightKey, false, 0 },
        shiftLeft { juce::KeyPress::leftKey, true, 0 }, backspace { juce::KeyPress::backspaceKey, false, 0 },
        del { juce::KeyPress::deleteKey, false, 0 }, seven { '7', false, '7' };
    // start and end -1: no selection
    struct Case { const char* name; std::vector<Key> keys; const char* text; int start, end, caret; };
    // Positions lie between characters: in "1.5 ms" 0 is before the 1 and 6 after the s.
    // Shift+Left twice moves the caret from 6 to 4 and selects 4 to 6, the "ms"; a 7 typed then
    // gives "1.5 7" with the caret at 5. With a selection, Left only collapses it: the caret stays
    // at 5 and does not go on to 4. The last case shows that the anchor moves along, as an old
    // anchor at 6 would give 4 to 6 instead of 4 to 5.
    const Case cases[] = {
        { "Shift+Left selects the last character", { shiftLeft }, "1.5 ms", 5, 6, 5 },
        { "Left clears it before that character", { shiftLeft, left }, "1.5 ms", -1, -1, 5 },
        { "Right clears it after it", { shiftLeft, right }, "1.5 ms", -1, -1, 6 },
        { "Shift+Left twice", { shiftLeft, shiftLeft }, "1.5 ms", 4, 6, 4 },
        { "Backspace deletes the selection", { shiftLeft, shiftLeft, backspace }, "1.5 ", -1, -1, 4 },
        { "typing replaces the selection", { shiftLeft, shiftLeft, seven }, "1.5 7", -1, -1, 5 },
        { "Backspace before the caret", { left, left, backspace }, "1.5ms", -1, -1, 3 },
        { "Delete after the caret", { left, left, del }, "1.5 s", -1, -1, 4 },
        { "Delete at the end", { del }, "1.5 ms", -1, -1, 6 },
        { "Left stops at the start", { left, left, left, left, left, left, left, backspace }, "1.5 ms", -1, -1, 0 },
        { "Right stops at the end", { right, seven }, "1.5 ms7", -1, -1, 7 },
        { "typing in the middle", { left, left, left, seven }, "1.57 ms", -1, -1, 4 },
        { "Shift+Left after a cleared selection starts from the caret", { shiftLeft, left, shiftLeft }, "1.5 ms", 4, 5, 4 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        text().setText("1.5 ms");
        window.pause();
        window.click(text(), { 43, 7 });  // right of the text: the caret goes to the end
        // The expected positions all count from a caret at the end, so a case that starts
        // elsewhere would prove nothing.
        ASSERT_EQ(text().getCaret(), 6);
        for (const Key& k : c.keys)
            EXPECT_TRUE(window.key(k.code, k.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys(),
                                   k.character));
        EXPECT_EQ(text().getText(), juce::String(c.text));
        EXPECT_EQ(text().hasSelection(), c.start >= 0);
        // The -1 in the table means no selection; it does not ask the two getters to return -1, so
        // they are read only when there is one.
        if (c.start >= 0)
        {
            EXPECT_EQ(text().getSelectionStart(), c.start);
            EXPECT_EQ(text().getSelectionEnd(), c.end);
        }
        EXPECT_EQ(text().getCaret(), c.caret);
    }
}

TEST_F(EditTextFixture, ClickPutsTheCaretByTheHalfOfTheGlyphHit)
{
    text().setText("-40.0 dB");
    for (int j = 0; j < text().getText().length(); ++j)
    {
        SCOPED_TRACE(j);
        const int start = startOf(text(), j);
        // The distance between two starts instead of the glyph's own width, so that the font's
        // spacing is part of it.
        const int advance = startOf(text(), j + 1) - start;
        window.pause();
        // Tests both sides of the middle. With an advance of 6, start + 2 is the last pixel of the
        // left half and gives j, while start + 3 is the first of the right half and gives j + 1.
        window.click(text(), { start + advance / 2 - 1, 7 });
        EXPECT_EQ(text().getCaret(), j);
        window.pause();
        window.click(text(), { start + advance / 2, 7 });
        EXPECT_EQ(text().getCaret(), j + 1);
        EXPECT_FALSE(text().hasSelection());
    }
    window.pause();
    window.click(text(), { 0, 7 });
    EXPECT_EQ(text().getCaret(), 0);
}

// A click on the first pixel of glyph j lands in its left half and so means position j. The plain
// click sets the anchor at 1, and the shift click moves just the caret to 4. The drag then runs
// backwards from 6 to 2: start and end come out in order as 2 and 6, while the caret is at the end
// that moved, 2.
TEST_F(EditTextFixture, ShiftClickAndDragSelectFromTheAnchor)
{
    text().setText("-40.0 dB");
    window.click(text(), { startOf(text(), 1), 7 });
    window.pause();
    window.click(text(), { startOf(text(), 4), 7 }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(text().getSelectionStart(), 1);
    EXPECT_EQ(text().getSelectionEnd(), 4);
    EXPECT_EQ(text().getCaret(), 4);

    window.pause();
    window.press(text(), { startOf(text(), 6), 7 });
    window.drag(text(), { startOf(text(), 2), 7 });
    window.release(text(), { startOf(text(), 2), 7 });
    EXPECT_EQ(text().getSelectionStart(), 2);
    EXPECT_EQ(text().getSelectionEnd(), 6);
    EXPECT_EQ(text().getCaret(), 2);
}

TEST_F(EditTextFixture, DoubleClickSelectsAllAndADigitReplacesIt)
{
    selectAll(text());
    EXPECT_EQ(text().getSelectionStart(), 0);
    EXPECT_EQ(text().getSelectionEnd(), text().getText().length());
    // With everything selected, the digit leaves nothing of the old value or its unit.
    window.key('5', {}, '5');
    EXPECT_EQ(text().getText(), "5");
    EXPECT_EQ(text().getCaret(), 1);
}

TEST_F(EditTextFixture, SelectedCharactersDrawInTheSelectionFont)
{
    text().setText("-40.0 dB");
    window.click(text(), { startOf(text(), 1), 7 });
    window.pause();
    window.click(text(), { startOf(text(), 4), 7 }, juce::ModifierKeys::shiftModifier);
    ASSERT_EQ(text().getSelectionStart(), 1);
    ASSERT_EQ(text().getSelectionEnd(), 4);
    // Each glyph is sampled past its first two columns, where the caret may be.
    const juce::Image image = Snapshot(text());
    std::string chars, fonts;
    for (int j = 0; j < text().getText().length(); ++j)
    {
        const int middle = startOf(text(), j) + blue.glyphWidth(text().getText()[j]) / 2;
        const juce::Colour c = image.getPixelAt(middle, 6);
        // The colour of one pixel tells both the font and the character. A glyph's index counts
        // from the space, character 32, so "-" (45) is 13. The index is negative for a font the
        // colour does not belong to, so the larger of the two is the character's, and a pixel that
        // fits neither font leaves a "?".
        const int normal = GlyphOf(kBlueFont, c);
        const int selected = GlyphOf(kSelectionFont, c);
        chars += static_cast<char>(32 + juce::jmax(normal, selected));
        fonts += normal >= 0 ? 'n' : selected >= 0 ? 's' : '?';
    }
    EXPECT_EQ(chars, "-40.0 dB");
    // The selection from 1 to 4 covers the characters 1, 2 and 3, the "40."; the one at its end
    // position, 4, is drawn normally.
    EXPECT_EQ(fonts, "nsssnnnn");
}

TEST_F(EditTextFixture, CaretBarBlinksByTheClock)
{
    text().setText("-40.0 dB");
    window.click(text(), { startOf(text(), 3), 7 });
    ASSERT_EQ(text().getCaret(), 3);
    // Checks the shape of the bar at each call, so the dark phase is measured as strictly as the
    // bright one.
    auto caretColour = [&] {
        const int caretX = startOf(text(), text().getCaret());
        const juce::Image image = Snapshot(text());
        const juce::Colour top = image.getPixelAt(caretX, 0);
        // 2 pixels wide, as high as the font, at y 0
        EXPECT_EQ(image.getPixelAt(caretX + 1, FontHeight() - 1), top);
        EXPECT_NE(image.getPixelAt(caretX + 2, 0), top);
        EXPECT_NE(image.getPixelAt(caretX, FontHeight()), top);
        return top;
    };
    EXPECT_EQ(caretColour(), kCaretBright);
    // The colour changes every 0.5 s, counted from the click: bright at 0.499, dark at 0.501,
    // bright at 1.001 and dark at 1.501. The timer callback is called by hand after each advance,
    // so the test does not wait in real time.
    Advance(0.499);
    text().timerCallback();
    EXPECT_EQ(caretColour(), kCaretBright);
    Advance(0.002);
    text().timerCallback();
    EXPECT_EQ(caretColour(), kCaretDark);
    Advance(0.5);
    text().timerCallback();
    EXPECT_EQ(caretColour(), kCaretBright);
    Advance(0.5);
    text().timerCallback();
    ASSERT_EQ(caretColour(), kCaretDark);

    // A caret move shows it bright and starts the period again.
    window.key(juce::KeyPress::leftKey);
    ASSERT_EQ(text().getCaret(), 2);
    EXPECT_EQ(caretColour(), kCaretBright);
    // This is 1.901 s after the click but 0.4 s after the key. Counted from the click the caret
    // would be dark from 1.5 to 2.0 s, so bright here shows that the period began again with the
    // move.
    Advance(0.4);
    text().timerCallback();
    EXPECT_EQ(caretColour(), kCaretBright);

    // Without focus there is no caret.
    text().giveAwayKeyboardFocus();
    const juce::Image image = Snapshot(text());
    // Checked against both colours, since a caret left in either phase would be a caret without
    // focus.
    EXPECT_NE(image.getPixelAt(startOf(text(), 2), 0), kCaretBright);
    EXPECT_NE(image.getPixelAt(startOf(text(), 2), 0), kCaretDark);
}

TEST_F(EditTextFixture, DisabledTextTakesNoInputAndMayShowItsDisabledText)
{
    texts[1]->setDisabledText("off", true);
    texts[1]->setEnabled(false);
    // Each change of the enabled state is followed by a refresh before the text is read, so the
    // test does not demand that the text change any earlier.
    texts[1]->refreshFromParameter();
    EXPECT_EQ(texts[1]->getText(), "off");
    window.pause();
    window.doubleClick(*texts[1], { 22, 7 });
    EXPECT_NE(focused(), texts[1].get());
    EXPECT_FALSE(texts[1]->hasSelection());

    texts[1]->setEnabled(true);
    window.setEnabled(false);  // a disabled parent counts too
    texts[1]->refreshFromParameter();
    EXPECT_EQ(texts[1]->getText(), "off");
    window.setEnabled(true);
    texts[1]->refreshFromParameter();
    EXPECT_EQ(texts[1]->getText(), param(3).getTextForValue(processor.getParamNormalized(3)));
    // Covers the whole test: neither showing "off" nor coming back from it may write to the
    // parameter.
    EXPECT_TRUE(processor.calls.empty());
}

TEST_F(EditTextFixture, NewTextLimitsCaretAndSelection)
{
    text().setText("-40.0 dB");
    window.click(text(), { 43, 7 });
    text().setSelection(2, -1);
    text().setText("12");
    // The new text has 2 characters, so the caret and both ends of the selection are cut down to
    // 2. That leaves an empty selection at the end, and the 3 typed next is appended and replaces
    // nothing.
    EXPECT_EQ(text().getCaret(), 2);
    EXPECT_EQ(text().getSelectionStart(), 2);
    EXPECT_EQ(text().getSelectionEnd(), 2);
    window.key('3', {}, '3');
    EXPECT_EQ(text().getText(), "123");
}

TEST_F(EditTextFixture, ParameterChangeWhileTypingReplacesTheTypedText)
{
    selectAll(text());
    window.type("-3");
    processor.setFromHost(2, -20.0f);
    text().refreshFromParameter();  // the editor's poll
    EXPECT_EQ(text().getText(), param(2).getTextForValue(processor.getParamNormalized(2)));
    window.key(juce::KeyPress::returnKey);
    // The refresh has to end the pending edit as well. Otherwise Return would write the displayed,
    // perhaps rounded, text back over the value that the host has just set.
    EXPECT_TRUE(processor.calls.empty());  // nothing typed since
    EXPECT_NEAR(processor.getParamValue(2), -20.0f, 1e-3);
}

TEST_F(EditTextFixture, KeysAndFocusChangesAreLogged)
{
    // Has to exist before the first click, which is what brings the "focusGained" line.
    LogCapture log(kHvLogInfo);
    window.click(text(), { 43, 7 });
    window.key(juce::KeyPress::backspaceKey);
    window.key(juce::KeyPress::leftKey);
    window.key('7', {}, '7');
    window.key(juce::KeyPress::returnKey);
    const std::string all = log.All();
    EXPECT_NE(all.find("focusGained cause"), std::string::npos);
    EXPECT_NE(all.find("keyPressed: " + std::to_string(juce::KeyPress::backspaceKey) + " (backspace)"), std::string::npos);
    EXPECT_NE(all.find("keyPressed: " + std::to_string(juce::KeyPress::leftKey) + " (left)"), std::string::npos);
    EXPECT_NE(all.find("keyPressed: 55 (7)"), std::string::npos);
    EXPECT_NE(all.find("(return)"), std::string::npos);
    EXPECT_NE(all.find("focusLost cause"), std::string::npos);
    EXPECT_NE(all.find("HvComponents"), std::string::npos);
}

TEST(EditTextUnbound, CommitWithoutAProcessorDoesNothing)
{
    // Without bind() there is no parameter to write to or read from, so both calls must leave the
    // text as it was set. One font serves for normal and selected characters here, as nothing is
    // drawn.
    HvBitmapFont font(HvGetGuiImageFile(kBlueFont));
    HvEditText text(&font, &font);
    text.setText("12");
    text.commitText();
    text.refreshFromParameter();
    EXPECT_EQ(text.getText(), "12");
}
