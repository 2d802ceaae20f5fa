#include "HvPluginMenuBar.h"

#include "HvLog.h"
#include "HvPluginDesc.h"
#include "HvPluginPresetMgr.h"

namespace
{
const char kTag[] = "HvPluginMenuBar";
const int kNameRefreshMsec = 100;
const int kBypassFrames = 4;
const juce::Rectangle<int> kBypassBounds { 0, 0, 47, 30 };
const juce::Rectangle<int> kNameBounds { 187, 6, 224, 18 };
}

// The editor is not needed yet: the tool bar's commands that act on it (undo,
// A/B, the menus) come with the full menu bar.
HvPluginMenuBar::HvPluginMenuBar(HvPluginPresetMgr& manager, HvEditor&, const HvBitmapFont* font)
    : presetMgr(manager),
      bypassStrip(HvGetGuiImageFile("Halvorn_STANDARDS_TB_BYPASS.png"), kBypassFrames),
      nameText(font)
{
    bypassButton.setImageStrip(&bypassStrip);
    bypassButton.setClickingTogglesState(true);
    bypassButton.addListener(this);
    addAndMakeVisible(bypassButton);
    nameText.centreHorizontally();
    nameText.centreVertically();
    addAndMakeVisible(nameText);
    timerCallback();
    startTimer(kNameRefreshMsec);
}

HvPluginMenuBar::~HvPluginMenuBar()
{
    stopTimer();
    bypassButton.removeListener(this);
}

void HvPluginMenuBar::setBypassState(bool bypassed)
{
    bypassButton.setToggleState(bypassed, juce::dontSendNotification);
}

void HvPluginMenuBar::resized()
{
    bypassButton.setBounds(kBypassBounds);
    nameText.setBounds(kNameBounds);
}

void HvPluginMenuBar::buttonClicked(juce::Button* button)
{
    if (button == &bypassButton)
        doBypassButton();
}

void HvPluginMenuBar::doBypassButton()
{
    HvLogInfo(kTag, "doBypassButton");
    presetMgr.SetBypass(bypassButton.getToggleState());
}

void HvPluginMenuBar::timerCallback()
{
    const char* name = presetMgr.GetCurName();
    nameText.setText(juce::String::fromUTF8(name != nullptr ? name : ""));
}
