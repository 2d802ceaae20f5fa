// The preferences dialog of HvProcessor::showPrefsDialog: a property panel
// of choice rows above Cancel and OK, in a modal window. OK ends the loop
// with 1, Cancel, the close button and Escape with 0. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HvPrefsComponent : public juce::Component, public juce::Button::Listener
{
public:
    // Shows the panel (not owned) above the buttons.
    explicit HvPrefsComponent(juce::PropertyPanel& panel);
    ~HvPrefsComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    juce::TextButton& getOkButton() { return *okButton; }
    juce::TextButton& getCancelButton() { return *cancelButton; }

private:
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvPrefsComponent)
};

class HvPrefsDialog : public juce::DialogWindow
{
public:
    explicit HvPrefsDialog(juce::PropertyPanel& panel);

    void closeButtonPressed() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvPrefsDialog)
};
