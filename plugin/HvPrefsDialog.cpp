/*
 * Places a caller's property panel above Cancel and OK and turns a click into the result of the
 * modal loop. The window owns the component that holds the buttons, but not the panel. A click
 * reaches the window through the button listener.
 */
#include "HvPrefsDialog.h"

namespace
{
const juce::Colour kPanelColour(0xff323e44);
const int kWidth = 400;
}

HvPrefsComponent::HvPrefsComponent(juce::PropertyPanel& panel)
    : okButton(std::make_unique<juce::TextButton>("okButton")),
      cancelButton(std::make_unique<juce::TextButton>("cancelButton"))
{
    // Read once, and all positions below follow from it, so the panel needs its rows before this
    // runs.
    const int rowsHeight = panel.getTotalContentHeight();
    panel.setVisible(true);
    addChildComponent(panel);
    panel.setBounds(0, 1, kWidth, rowsHeight);

    okButton->setButtonText(juce::translate("OK"));
    okButton->setVisible(true);
    okButton->addListener(this);
    okButton->setBounds(296, rowsHeight + 12, 80, 24);
    addChildComponent(*okButton);

    cancelButton->setButtonText(juce::translate("Cancel"));
    cancelButton->setVisible(true);
    cancelButton->addListener(this);
    cancelButton->setBounds(24, rowsHeight + 12, 80, 24);
    addChildComponent(*cancelButton);

    setSize(kWidth, rowsHeight + 48);
}

HvPrefsComponent::~HvPrefsComponent() = default;

void HvPrefsComponent::paint(juce::Graphics& g)
{
    g.fillAll(kPanelColour);
}

void HvPrefsComponent::resized() {}

void HvPrefsComponent::buttonClicked(juce::Button* button)
{
    int result = -1;
    if (button == okButton.get())
        result = 1;
    else if (button == cancelButton.get())
        result = 0;
    if (result < 0)
        return;
    // This component is only the content; the modal state belongs to the window around it.
    if (auto* window = getTopLevelComponent())
        window->exitModalState(result);
}

HvPrefsDialog::HvPrefsDialog(juce::PropertyPanel& panel)
    : juce::DialogWindow("Preferences", juce::Colours::azure, true, true, 1.0f)
{
    setContentOwned(new HvPrefsComponent(panel), true);
    // The size is already right here, because the true above fits the window to its content.
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    setAlwaysOnTop(true);
}

void HvPrefsDialog::closeButtonPressed()
{
    exitModalState(0);
}
