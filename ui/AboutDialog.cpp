#include "AboutDialog.h"

AboutComponent::AboutComponent(HvProcessor&) {}
AboutComponent::~AboutComponent() = default;
void AboutComponent::mouseDown(const juce::MouseEvent&) {}
void AboutComponent::paint(juce::Graphics&) {}
void AboutComponent::resized() {}
void AboutComponent::buttonClicked(juce::Button*) {}
juce::Image AboutComponent::loadLogo() { return {}; }

AboutDialog::AboutDialog(HvProcessor& processor) : juce::DialogWindow("About", juce::Colour(0xfff0ffff), true, true)
{
    setContentOwned(new AboutComponent(processor), true);
}

bool AboutDialog::keyPressed(const juce::KeyPress&) { return false; }
void AboutDialog::closeButtonPressed() { exitModalState(0); }
AboutComponent& AboutDialog::getAboutComponent() const { return *static_cast<AboutComponent*>(getContentComponent()); }
int AboutDialog::showModal(HvProcessor&) { return 0; }
