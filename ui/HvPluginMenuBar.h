// The tool bar along the top of the editor, as far as the editor needs it so
// far: the bypass button, which follows the host's enable parameter and
// hands clicks to the preset manager, and the name of the current preset,
// kept current by a 100 ms timer. Undo, copy, A/B, preset stepping and the
// preset and tools menus join it later. Message thread only; log tag
// "HvPluginMenuBar".
#pragma once

#include "HvImageWidgets.h"
#include "HvTextWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HvBitmapFont;
class HvEditor;
class HvPluginPresetMgr;

class HvPluginMenuBar : public juce::Component, public juce::Button::Listener, private juce::Timer
{
public:
    HvPluginMenuBar(HvPluginPresetMgr& presetMgr, HvEditor& editor, const HvBitmapFont* font);
    ~HvPluginMenuBar() override;

    // Shows the bypassed state without telling anyone.
    void setBypassState(bool bypassed);
    bool getBypassState() const { return bypassButton.getToggleState(); }
    HvImageButton& getBypassButton() { return bypassButton; }
    HvStaticText& getNameText() { return nameText; }

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    // The name refresh; tests call it instead of waiting.
    void timerCallback() override;

private:
    void doBypassButton();

    HvPluginPresetMgr& presetMgr;
    HvImageStrip bypassStrip;
    HvStaticText nameText;
    HvImageButton bypassButton { {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvPluginMenuBar)
};
