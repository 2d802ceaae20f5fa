#include "HvPrefsDialog.h"

HvPrefsComponent::HvPrefsComponent(juce::PropertyPanel&) {}
HvPrefsComponent::~HvPrefsComponent() = default;
void HvPrefsComponent::paint(juce::Graphics&) {}
void HvPrefsComponent::resized() {}
void HvPrefsComponent::buttonClicked(juce::Button*) {}

HvPrefsDialog::HvPrefsDialog(juce::PropertyPanel& panel)
    : juce::DialogWindow("Preferences", juce::Colours::azure, true, true, 1.0f)
{
    setContentOwned(new HvPrefsComponent(panel), true);
}

void HvPrefsDialog::closeButtonPressed() { exitModalState(0); }
