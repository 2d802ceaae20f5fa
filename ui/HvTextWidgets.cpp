#include "HvTextWidgets.h"

#include "HvBitmapFont.h"
#include "HvClock.h"
#include "HvLog.h"
#include "HvParameter.h"
#include "HvProcessor.h"

#include <cmath>

namespace
{
const char* const kTag = "HvComponents";

const juce::Colour kCaretBright(0xffd3d3d3);
const juce::Colour kCaretDark(0xff555555);
const int kCaretWidth = 2;
// Ticks per blink period: the phase comes from the clock, the tick only
// shows it, so a late tick delays a flip by a fraction of the period at most.
const int kBlinkTicksPerPeriod = 5;

bool IsPrintable(juce::juce_wchar c)
{
    return c >= 32 && c <= 126;
}

// The name the key log line gives a key.
juce::String KeyName(const juce::KeyPress& key)
{
    static const struct { int code; const char* name; } kNames[] = {
        { juce::KeyPress::backspaceKey, "backspace" }, { juce::KeyPress::tabKey, "tab" },
        { juce::KeyPress::returnKey, "return" },       { juce::KeyPress::escapeKey, "escape" },
        { juce::KeyPress::leftKey, "left" },           { juce::KeyPress::rightKey, "right" },
        { juce::KeyPress::deleteKey, "delete" },
    };
    for (const auto& entry : kNames)
        if (key.getKeyCode() == entry.code)
            return entry.name;
    return juce::String::charToString(key.getTextCharacter());
}
}

// ---------------------------------------------------------------------------
// HvStaticText

HvStaticText::HvStaticText(const HvBitmapFont* fontToUse) : font(fontToUse) {}

void HvStaticText::setText(const juce::String& s)
{
    if (s == text)
        return;
    text = s;
    repaint();
}

int HvStaticText::getTextWidth() const
{
    return font != nullptr ? font->stringWidth(text) : 0;
}

void HvStaticText::setFont(const HvBitmapFont* newFont)
{
    font = newFont;
    repaint();
}

void HvStaticText::centreHorizontally()
{
    horizontalJustification = kCentre;
    repaint();
}

void HvStaticText::centreVertically()
{
    verticalJustification = kCentre;
    repaint();
}

void HvStaticText::setJustification(int horizontal, int vertical)
{
    horizontalJustification = horizontal;
    verticalJustification = vertical;
    repaint();
}

void HvStaticText::setTruncation(bool shouldTruncate)
{
    truncation = shouldTruncate;
    repaint();
}

int HvStaticText::originX(int width) const
{
    switch (horizontalJustification)
    {
        case kStart: return 0;
        case kEnd: return getWidth() - width;
        default: return (getWidth() - width) / 2;
    }
}

int HvStaticText::originY() const
{
    const int height = font != nullptr ? font->getHeight() : 0;
    switch (verticalJustification)
    {
        case kStart: return 0;
        case kEnd: return getHeight() - height;
        default: return (getHeight() - height) / 2;
    }
}

juce::String HvStaticText::getDisplayedText() const
{
    if (!truncation || font == nullptr || font->stringWidth(text) <= getWidth())
        return text;
    const int room = getWidth() - 3 * font->getSpacing() - 3 * font->glyphWidth('.');
    int used = 0;
    int fitting = 0;
    for (; fitting < text.length(); ++fitting)
    {
        const int advance = font->stringWidth(juce::String::charToString(text[fitting]));
        if (used + advance > room)
            break;
        used += advance;
    }
    return text.substring(0, fitting) + "...";
}

void HvStaticText::paint(juce::Graphics& g)
{
    if (font == nullptr)
        return;
    const juce::String shown = getDisplayedText();
    font->drawString(g, originX(font->stringWidth(shown)), originY(), shown);
}

// ---------------------------------------------------------------------------
// HvEditText: binding and commit

HvEditText::HvEditText(const HvBitmapFont* fontToUse, const HvBitmapFont* selectionFontToUse)
    : HvStaticText(fontToUse), selectionFont(selectionFontToUse)
{
    setMouseCursor(juce::MouseCursor::IBeamCursor);
    setWantsKeyboardFocus(true);
    blinkStart = HvHighResSeconds();
    startTimer(juce::jmax(1, blinkPeriodMs / kBlinkTicksPerPeriod));
}

HvEditText::~HvEditText()
{
    stopTimer();
}

void HvEditText::setText(const juce::String& s)
{
    HvStaticText::setText(s);
    typed = false;
    const int length = getText().length();
    caret = juce::jmin(caret, length);
    selectionEnd = juce::jmin(selectionEnd, length);
    selectionStart = juce::jmin(selectionStart, length);
}

void HvEditText::editText(const juce::String& s)
{
    HvStaticText::setText(s);
    typed = true;
}

void HvEditText::bind(HvProcessor* processorToUse, int hostIndex)
{
    processor = processorToUse;
    paramIndex = hostIndex;
}

HvParameter* HvEditText::getBoundParameter() const
{
    return processor != nullptr ? processor->getParam(paramIndex) : nullptr;
}

bool HvEditText::isEditable() const
{
    return isEnabled();  // false too when a parent is disabled
}

void HvEditText::setDisabledText(const juce::String& text, bool useIt)
{
    disabledText = text;
    useDisabledText = useIt;
}

void HvEditText::refreshFromParameter()
{
    if (!isEditable() && useDisabledText)
    {
        setText(disabledText);
        return;
    }
    if (HvParameter* param = getBoundParameter())
        setText(param->getTextForValue(processor->getParamNormalized(paramIndex)));
}

void HvEditText::commitText()
{
    HvParameter* param = getBoundParameter();
    if (param == nullptr)
        return;
    if (!typed)
    {
        // Nothing typed: writing the shown text back would round the value
        // to its display and make an edit of nothing.
        refreshFromParameter();
        return;
    }
    const float v = param->getValueForText(getText());
    // The host may close the editor while it hears of the value.
    const juce::Component::SafePointer<HvEditText> alive(this);
    processor->setParamNormalizedNotifyingHost(paramIndex, v);
    if (alive != nullptr)
        setText(param->getTextForValue(v));
}

// ---------------------------------------------------------------------------
// HvEditText: selection, caret and editing

void HvEditText::setSelection(int newAnchor, int newCaret)
{
    const int length = getText().length();
    if (newAnchor < 0 || newAnchor > length)
        newAnchor = length;
    if (newCaret < 0 || newCaret > length)
        newCaret = length;
    anchor = newAnchor;
    const int start = juce::jmin(newAnchor, newCaret);
    const int end = juce::jmax(newAnchor, newCaret);
    if (start == selectionStart && end == selectionEnd && newCaret == caret)
        return;
    selectionStart = start;
    selectionEnd = end;
    caret = newCaret;
    repaint();
}

void HvEditText::setCaretBlinkPeriod(int milliseconds)
{
    blinkPeriodMs = juce::jmax(1, milliseconds);
    startTimer(juce::jmax(1, blinkPeriodMs / kBlinkTicksPerPeriod));
}

void HvEditText::restartBlink()
{
    blinkStart = HvHighResSeconds();
    caretBright = true;
}

bool HvEditText::isCaretBright() const
{
    return caretBright;
}

void HvEditText::timerCallback()
{
    const double elapsedMs = (HvHighResSeconds() - blinkStart) * 1000.0;
    const bool bright = elapsedMs < 0.0 || static_cast<long long>(elapsedMs / blinkPeriodMs) % 2 == 0;
    if (bright == caretBright)
        return;
    caretBright = bright;
    if (focused)
        repaint();
}

int HvEditText::charAdvance(juce::juce_wchar c) const
{
    // As the font measures it: the advances of the character's UTF-8 bytes.
    return getFont() != nullptr ? getFont()->stringWidth(juce::String::charToString(c)) : 0;
}

int HvEditText::widthOfFirst(int characters) const
{
    return getFont() != nullptr ? getFont()->stringWidth(getText().substring(0, characters)) : 0;
}

int HvEditText::characterIndexAt(int x) const
{
    const juce::String& text = getText();
    int sum = originX(getTextWidth());
    for (int j = 0; j < text.length(); ++j)
    {
        const int advance = charAdvance(text[j]);
        if (sum + advance / 2 > x)
            return j;
        sum += advance;
    }
    return text.length();
}

void HvEditText::insertCharacter(juce::juce_wchar c)
{
    const juce::String& text = getText();
    const int at = caret;
    editText(text.substring(0, at) + juce::String::charToString(c) + text.substring(at));
    caret = at + 1;
}

void HvEditText::deleteBackward()
{
    if (caret <= 0)
        return;
    const juce::String& text = getText();
    const int at = caret;
    editText(text.substring(0, at - 1) + text.substring(at));
    caret = at - 1;
}

void HvEditText::deleteForward()
{
    const juce::String& text = getText();
    if (caret >= text.length())
        return;
    editText(text.substring(0, caret) + text.substring(caret + 1));
}

void HvEditText::deleteSelection()
{
    const int start = selectionStart;
    const juce::String& text = getText();
    editText(text.substring(0, start) + text.substring(selectionEnd));
    setSelection(0, 0);
    caret = start;
}

void HvEditText::moveCaret(bool right, bool extendSelection)
{
    const int length = getText().length();
    auto step = [this, right, length] {
        if (right ? caret < length : caret > 0)
        {
            caret += right ? 1 : -1;
            restartBlink();
        }
    };
    if (extendSelection)
    {
        if (!hasSelection())
            anchor = caret;
        step();
        setSelection(anchor, caret);
        return;
    }
    if (!hasSelection())
    {
        step();
        return;
    }
    const int edge = right ? selectionEnd : selectionStart;
    setSelection(0, 0);
    caret = edge;
}

// ---------------------------------------------------------------------------
// HvEditText: mouse, keys and focus

void HvEditText::mouseDown(const juce::MouseEvent& e)
{
    if (!isEditable())
        return;
    if (e.getNumberOfClicks() >= 2)
    {
        setSelection(0, -1);
    }
    else
    {
        const int i = characterIndexAt(e.getPosition().x);
        if (e.mods.isShiftDown())
            setSelection(anchor, i);
        else
            setSelection(i, i);
    }
    grabKeyboardFocus();
}

void HvEditText::mouseDrag(const juce::MouseEvent& e)
{
    if (isEditable())
        setSelection(anchor, characterIndexAt(e.getPosition().x));
}

void HvEditText::mouseUp(const juce::MouseEvent&) {}

bool HvEditText::keyPressed(const juce::KeyPress& key)
{
    HV_LOG(kHvLogInfo, kTag, "keyPressed: %d (%s)", key.getKeyCode(), KeyName(key).toRawUTF8());
    // Shortcuts belong to the host (save, undo, ...): leave them unconsumed.
    if (key.getModifiers().testFlags(juce::ModifierKeys::ctrlAltCommandModifiers))
        return false;
    if (!isEditable())
        return true;

    const int code = key.getKeyCode();
    const juce::juce_wchar c = key.getTextCharacter();
    const bool shift = key.getModifiers().isShiftDown();
    if ((code >= 32 && code <= 126) || juce::CharacterFunctions::isDigit(c) || c == '-' || c == '.')
    {
        // A key without a printable character (one of the font's) inserts nothing.
        if (IsPrintable(c))
        {
            if (hasSelection())
                deleteSelection();
            insertCharacter(c);
        }
    }
    else if (code == juce::KeyPress::backspaceKey)
    {
        if (hasSelection())
            deleteSelection();
        else
            deleteBackward();
    }
    else if (code == juce::KeyPress::deleteKey)
    {
        if (hasSelection())
            deleteSelection();
        else
            deleteForward();
    }
    else if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
    {
        const juce::Component::SafePointer<HvEditText> alive(this);
        commitText();
        if (alive == nullptr)
            return true;
        if (code == juce::KeyPress::tabKey)
            moveKeyboardFocusToSibling(!shift);
        else
            giveAwayKeyboardFocus();
    }
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        moveCaret(code == juce::KeyPress::rightKey, shift);
    }
    repaint();
    return true;
}

void HvEditText::focusGained(FocusChangeType cause)
{
    HV_LOG(kHvLogInfo, kTag, "focusGained cause %d this %p", static_cast<int>(cause), static_cast<void*>(this));
    if (cause == focusChangedByTabKey)
        setSelection(0, -1);
    if (!focused)
        repaint();
    focused = true;
    restartBlink();
}

void HvEditText::focusLost(FocusChangeType cause)
{
    HV_LOG(kHvLogInfo, kTag, "focusLost cause %d this %p", static_cast<int>(cause), static_cast<void*>(this));
    setSelection(0, 0);
    focused = false;
    repaint();
}

// ---------------------------------------------------------------------------
// HvEditText: painting

void HvEditText::paintSelected(juce::Graphics& g)
{
    const juce::String& text = getText();
    int x = originX(getTextWidth());
    const int y = originY();
    for (int i = 0; i < text.length(); ++i)
    {
        const bool selected = i >= selectionStart && i < selectionEnd;
        const HvBitmapFont* glyphs = selected && selectionFont != nullptr ? selectionFont : getFont();
        glyphs->drawString(g, x, y, juce::String::charToString(text[i]));
        x += charAdvance(text[i]);
    }
}

void HvEditText::paintCaret(juce::Graphics& g)
{
    const int x = originX(getTextWidth()) + widthOfFirst(caret);
    g.setColour(caretBright ? kCaretBright : kCaretDark);
    g.fillRect(x, 0, kCaretWidth, getFont()->getHeight());
}

void HvEditText::paint(juce::Graphics& g)
{
    if (getFont() == nullptr)
        return;
    if (hasSelection())
        paintSelected(g);
    else
        HvStaticText::paint(g);
    if (focused)
        paintCaret(g);
}

// ---------------------------------------------------------------------------
// HvStaticTextPopupCtl

HvStaticTextPopupCtl::HvStaticTextPopupCtl(const HvBitmapFont* fontToUse, HvProcessor* processorToUse, int hostIndex)
    : HvStaticText(fontToUse), processor(processorToUse), paramIndex(hostIndex)
{
}

HvParameter* HvStaticTextPopupCtl::getBoundParameter() const
{
    return processor != nullptr && paramIndex >= 0 ? processor->getParam(paramIndex) : nullptr;
}

int HvStaticTextPopupCtl::getLastChoice() const
{
    HvParameter* param = getBoundParameter();
    return param != nullptr ? juce::roundToInt(param->getMaxValue()) - juce::roundToInt(param->getMinValue()) : 0;
}

int HvStaticTextPopupCtl::getCurrentChoice() const
{
    HvParameter* param = getBoundParameter();
    if (param == nullptr)
        return 0;
    return juce::roundToInt(processor->getParamValue(paramIndex)) - juce::roundToInt(param->getMinValue());
}

void HvStaticTextPopupCtl::refresh()
{
    if (HvParameter* param = getBoundParameter())
        setText(param->getTextForValue(processor->getParamNormalized(paramIndex)));
}

juce::PopupMenu HvStaticTextPopupCtl::createMenu() const
{
    juce::PopupMenu menu;
    HvParameter* param = getBoundParameter();
    if (param == nullptr)
        return menu;
    const int n = getLastChoice();
    const int current = getCurrentChoice();
    for (int k = 0; k <= n; ++k)
    {
        // A range of one value has only choice 0, at normalised 0.
        const float normalised = n > 0 ? static_cast<float>(k) / static_cast<float>(n) : 0.0f;
        const juce::String text = param->getTextForValue(normalised);
        if (text.isEmpty())
            break;
        menu.addItem(k + 1, text, true, k == current);
    }
    return menu;
}

// The host may close the editor while it hears of the value.
template <typename Write>
void HvStaticTextPopupCtl::writeAndShow(Write write)
{
    const juce::Component::SafePointer<HvStaticTextPopupCtl> alive(this);
    write();
    if (alive == nullptr)
        return;
    refresh();
    sendChangeMessage();
}

void HvStaticTextPopupCtl::applyMenuResult(int id)
{
    if (id <= 0 || getBoundParameter() == nullptr)
        return;
    const int n = getLastChoice();
    const float normalised = n > 0 ? static_cast<float>(id - 1) / static_cast<float>(n) : 0.0f;
    writeAndShow([&] { processor->setParamNormalizedNotifyingHost(paramIndex, normalised); });
}

void HvStaticTextPopupCtl::mouseDown(const juce::MouseEvent&)
{
    if (getBoundParameter() == nullptr)
        return;
    juce::PopupMenu menu = createMenu();
    const auto options = juce::PopupMenu::Options().withTargetComponent(this).withItemThatMustBeVisible(
        getCurrentChoice() + 1);
    // The menu runs its own loop; the host may close the editor meanwhile.
    juce::Component::SafePointer<HvStaticTextPopupCtl> self(this);
    const int id = menu.showMenu(options);
    if (self != nullptr)
        applyMenuResult(id);
}

void HvStaticTextPopupCtl::stepChoice(bool forward)
{
    if (getBoundParameter() == nullptr)
        return;
    const int n = getLastChoice();
    int k = getCurrentChoice() + (forward ? 1 : -1);
    if (k > n)
        k = 0;
    else if (k < 0)
        k = n;
    const int plain = k + juce::roundToInt(getBoundParameter()->getMinValue());
    writeAndShow([&] { processor->setParamValueNotifyingHost(paramIndex, static_cast<float>(plain)); });
}
