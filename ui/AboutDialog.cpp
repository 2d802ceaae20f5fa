#include "AboutDialog.h"

#include "HvModalLoop.h"
#include "HvPluginDesc.h"
#include "HvProcessor.h"
#include "VlmAboutLogo.h"

namespace
{
const juce::Colour kBackground(0xff323e44);

void StyleLabel(juce::Label& label, const juce::String& text, juce::Rectangle<int> bounds)
{
    juce::Font font(15.0f);
    font.setTypefaceStyle("Regular");
    label.setFont(font);
    label.setJustificationType(juce::Justification::topLeft);
    label.setEditable(false, false, false);
    label.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    label.setText(text, juce::dontSendNotification);
    label.setBounds(bounds);
}
}

AboutComponent::AboutComponent(HvProcessor& processor)
    : productLabel(std::make_unique<juce::Label>("product")),
      buildDateLabel(std::make_unique<juce::Label>("new label", "Build date:")),
      okButton(std::make_unique<juce::TextButton>("okButton")),
      logo(loadLogo())
{
    StyleLabel(*productLabel, HvGetVersionString(processor), { 32, 146, 300, 24 });
    StyleLabel(*buildDateLabel, "Build date: " + HvGetBuildDate(), { 32, 168, 300, 24 });
    addAndMakeVisible(*productLabel);
    addAndMakeVisible(*buildDateLabel);
    okButton->setButtonText("OK");
    okButton->addListener(this);
    okButton->setBounds(137, 232, 79, 24);
    addAndMakeVisible(*okButton);
    setSize(348, 272);
}

AboutComponent::~AboutComponent() = default;

juce::Image AboutComponent::loadLogo()
{
    return juce::ImageCache::getFromMemory(VlmAboutLogoData::Halvorn_VELMORA_aboutlogo_png,
                                           VlmAboutLogoData::Halvorn_VELMORA_aboutlogo_pngSize);
}

void AboutComponent::mouseDown(const juce::MouseEvent&)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(0);
}

void AboutComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
    g.setColour(juce::Colours::black);
    g.drawImageWithin(logo, 44, 4, 254, 132, juce::RectanglePlacement::centred, false);
}

void AboutComponent::resized() {}

void AboutComponent::buttonClicked(juce::Button* button)
{
    if (button != okButton.get())
        return;
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

// Without JUCE's escape-closes option: it gives the close button an Escape
// shortcut, which a real key press (down and up through the peer) triggers
// before keyPressed is asked, and Escape must leave the box open.
AboutDialog::AboutDialog(HvProcessor& processor) : juce::DialogWindow("About", juce::Colour(0xfff0ffff), false, true)
{
    setContentOwned(new AboutComponent(processor), true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    setAlwaysOnTop(true);
}

// Return closes the box as OK does; every other key (Escape too) is left to
// the rest of the window, so Escape does not close it.
bool AboutDialog::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;
    exitModalState(1);
    return true;
}

void AboutDialog::closeButtonPressed()
{
    exitModalState(0);
}

AboutComponent& AboutDialog::getAboutComponent() const
{
    return *static_cast<AboutComponent*>(getContentComponent());
}

int AboutDialog::showModal(HvProcessor& processor)
{
    AboutDialog dialog(processor);
    return HvRunModalLoopInFront(dialog);
}
