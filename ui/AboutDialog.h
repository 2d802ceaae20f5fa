// The about box: the product's version text, the build date and the logo in
// a small modal window. OK and Return end it with 1, the close button and a
// click on the background or the logo with 0. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HvProcessor;

class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit AboutComponent(HvProcessor& processor);
    ~AboutComponent() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    juce::Label& getProductLabel() { return *productLabel; }
    juce::Label& getBuildDateLabel() { return *buildDateLabel; }
    juce::TextButton& getOkButton() { return *okButton; }
    const juce::Image& getLogo() const { return logo; }

    // The logo carried in the module, decoded once through the image cache.
    static juce::Image loadLogo();

private:
    std::unique_ptr<juce::Label> productLabel;
    std::unique_ptr<juce::Label> buildDateLabel;
    std::unique_ptr<juce::TextButton> okButton;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutComponent)
};

class AboutDialog : public juce::DialogWindow
{
public:
    explicit AboutDialog(HvProcessor& processor);

    bool keyPressed(const juce::KeyPress& key) override;
    void closeButtonPressed() override;

    AboutComponent& getAboutComponent() const;

    // Creates the box, runs its modal loop, deletes it; returns the result.
    static int showModal(HvProcessor& processor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutDialog)
};
