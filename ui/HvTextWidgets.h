// Text in the interface's bitmap fonts: a label (HvStaticText), the editable
// value text under each knob (HvEditText) and the text of a choice parameter
// that offers its choices in a pop-up menu and by stepping
// (HvStaticTextPopupCtl). The value text and the choice text write their
// parameter through the processor's parameter interface, outside any change
// gesture, so the host and the preset manager hear of each write as one edit.
// Message thread only; log tag "HvComponents".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HvBitmapFont;
class HvParameter;
class HvProcessor;

class HvStaticText : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Justification { kStart = 0, kCentre = 1, kEnd = 2 };

    // Empty text, centred both ways.
    explicit HvStaticText(const HvBitmapFont* font);

    // Repaints only when the text changes.
    virtual void setText(const juce::String& s);
    const juce::String& getText() const { return text; }
    int getTextWidth() const;

    void setFont(const HvBitmapFont* newFont);
    const HvBitmapFont* getFont() const { return font; }
    void centreHorizontally();
    void centreVertically();
    void setJustification(int horizontal, int vertical);
    // When on, a text wider than the component is cut and ends in "...".
    void setTruncation(bool shouldTruncate);

    void paint(juce::Graphics& g) override;

protected:
    // Where a text of the given width starts, by the justification.
    int originX(int width) const;
    int originY() const;
    // The text as drawn: cut to fit when truncation is on.
    juce::String getDisplayedText() const;

private:
    const HvBitmapFont* font;
    juce::String text;
    int horizontalJustification = kCentre;
    int verticalJustification = kCentre;
    bool truncation = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvStaticText)
};

// The editable value text of a host parameter. It edits while it has
// keyboard focus; the parameter changes only when the text commits (Return,
// Escape, Tab, or the editor's commit on a click on the panel). Keys held
// with Ctrl, Alt or Command are left to the host. The caret blinks by the
// interface clock (HvHighResSeconds), so tests step it without waiting.
class HvEditText : public HvStaticText, private juce::Timer
{
public:
    HvEditText(const HvBitmapFont* font, const HvBitmapFont* selectionFont);
    ~HvEditText() override;

    // Shows s (the parameter's or the editor's text, not typing); caret and
    // selection are limited to its length.
    void setText(const juce::String& s) override;

    void bind(HvProcessor* processor, int hostIndex);
    HvProcessor* getProcessor() const { return processor; }
    int getParamIndex() const { return paramIndex; }
    void refreshFromParameter();
    // Writes the typed value to the parameter and shows it as the parameter
    // formats it. A text that was not typed in writes nothing: it only shows
    // the parameter's value again.
    void commitText();

    void setDisabledText(const juce::String& disabledText, bool useIt);

    // Anchor and caret in characters; a negative value or one past the end
    // means the end. (0, -1) selects all with the caret at the end.
    void setSelection(int anchor, int caret);
    int getSelectionStart() const { return selectionStart; }
    int getSelectionEnd() const { return selectionEnd; }
    int getCaret() const { return caret; }
    int getAnchor() const { return anchor; }
    bool hasSelection() const { return selectionEnd > selectionStart; }
    bool isEditing() const { return focused; }

    void setCaretBlinkPeriod(int milliseconds);
    bool isCaretBright() const;
    // Character position of a point at x, as a click there places the caret.
    int characterIndexAt(int x) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    // The blink tick: repaints when the caret's phase changed. Tests call it
    // after stepping the clock.
    void timerCallback() override;

private:
    HvParameter* getBoundParameter() const;
    bool isEditable() const;
    int charAdvance(juce::juce_wchar c) const;
    int widthOfFirst(int characters) const;
    void restartBlink();
    // A change made by typing.
    void editText(const juce::String& s);
    void insertCharacter(juce::juce_wchar c);
    void deleteBackward();
    void deleteForward();
    void deleteSelection();
    void moveCaret(bool right, bool extendSelection);
    void paintSelected(juce::Graphics& g);
    void paintCaret(juce::Graphics& g);

    const HvBitmapFont* selectionFont;
    HvProcessor* processor = nullptr;
    int paramIndex = 0;
    bool useDisabledText = false;
    juce::String disabledText;
    int selectionStart = 0;
    int selectionEnd = 0;
    int caret = 0;
    int anchor = 0;
    int blinkPeriodMs = 500;
    double blinkStart = 0.0;
    bool caretBright = true;
    bool focused = false;
    // The text holds something typed that has not been committed.
    bool typed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvEditText)
};

// The text of a choice parameter. A click offers every choice in a pop-up
// menu; the step buttons step through them, wrapping at either end.
class HvStaticTextPopupCtl : public HvStaticText, public juce::ChangeBroadcaster
{
public:
    // A host index below 0 binds to nothing.
    HvStaticTextPopupCtl(const HvBitmapFont* font, HvProcessor* processor, int hostIndex);

    int getParamIndex() const { return paramIndex; }
    void refresh();
    // The menu a click shows: ids 1..n + 1, the current choice ticked.
    juce::PopupMenu createMenu() const;
    // Applies a menu result (0: dismissed, nothing changes).
    void applyMenuResult(int id);

    void mouseDown(const juce::MouseEvent& e) override;
    virtual void stepChoice(bool forward);

private:
    HvParameter* getBoundParameter() const;
    // The choice count - 1 and the current choice, from the record's range.
    int getLastChoice() const;
    int getCurrentChoice() const;
    // Writes the parameter, then shows it and tells the listeners, unless
    // this was deleted meanwhile.
    template <typename Write>
    void writeAndShow(Write write);

    HvProcessor* processor;
    int paramIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvStaticTextPopupCtl)
};
