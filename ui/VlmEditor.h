// The product's editor: a fixed 768 x 268 bitmap interface with five knobs
// and their value texts, two choice controls with step buttons, the monitor
// button, the output meters with peak readouts, the gate's level and gain
// meters with the threshold marker, the gate display with its axis pop-ups,
// the tool bar, the panel and the grid. It shows the instance's preset bank
// and preset manager, which belong to the processor and outlive the editor.
// A timer polls every parameter (so the controls follow host automation) and
// reads the meters; the processor's pending reports to the host (latency,
// the enable behind the host's bypass) are delivered from it too, since on
// Linux the editor's timer runs on the host's UI thread. Message thread only;
// log tag "VlmEditor".
#pragma once

#include "HvBitmapFont.h"
#include "HvEditor.h"
#include "HvImageWidgets.h"
#include "HvMeterSlider.h"
#include "HvMeters.h"
#include "HvPluginMenuBar.h"
#include "HvPresetMgr.h"
#include "HvTextWidgets.h"
#include "RestGateView.h"
#include "VlmGateAxisCtl.h"

#include <memory>
#include <vector>

class VlmProcessor;

class VlmEditor : public HvEditor,
                  public juce::Slider::Listener,
                  public juce::Button::Listener,
                  public HvMeterSlider::Listener,
                  public juce::Timer,
                  public RestGateEditor,
                  public juce::ChangeListener
{
public:
    static const int kWidth = 768;
    static const int kHeight = 268;
    static const int kNumKnobs = 5;
    static const int kNumChoices = 2;

    explicit VlmEditor(VlmProcessor& processor);
    ~VlmEditor() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;

    // The poll of every parameter, and the update for one.
    void parameterChanged();
    void parameterChanged(int index);

    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void meterSliderValueChanged(HvMeterSlider* slider) override;
    void meterSliderDragStarted(HvMeterSlider* slider) override;
    void meterSliderDragEnded(HvMeterSlider* slider) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    void setKnobDragMode(int mode) override;
    void setMeterUpdateMsec(int msec) override;
    void presetChanged(bool) override {}
    void peakResetClicked(int id) override;
    void backgroundClicked() override;

    bool isGateEnabled() override;
    HvProcessor& getProcessor() override;
    int getViewOption() override { return 0; }
    int getGateVertAxis() override;
    int getGateHorizAxis() override;
    void updateVertAxisLabels();
    void updateHorizAxisLabels();

    VlmProcessor& getVlmProcessor() const { return processor; }

    // The parts, for tests and tools.
    HvImageKnob& getKnob(int k) const { return *knobs[static_cast<size_t>(k)]; }
    HvEditText& getValueText(int k) const { return *texts[static_cast<size_t>(k)]; }
    HvImageButton& getStepButton(int k) const { return *stepButtons[static_cast<size_t>(k)]; }
    HvStaticTextPopupCtl& getChoice(int k) const { return *choices[static_cast<size_t>(k)]; }
    HvImageButton& getMonitorButton() const { return *buttons.front(); }
    HvMeterSlider& getThresholdMarker() const { return *thresholdMarker; }
    RestGateView& getGateView() { return gateView; }
    HvPluginMenuBar& getMenuBar() { return *menuBar; }
    HvPluginPresetMgr& getPresetManager() { return presetMgr; }
    HvPresetMgr& getPresetBank() { return *presetMgr.GetBank(0); }
    HvImageStripComponent& getVertAxisLabels() { return vertLabels; }
    HvImageStripComponent& getHorizAxisLabels() { return horizLabels; }
    HvVlmVertAxisCtl& getVertAxisCtl() { return vertAxisCtl; }
    HvVlmHorizAxisCtl& getHorizAxisCtl() { return horizAxisCtl; }
    HvMeterBar& getMeterBar(int k) { return *meterBars[k]; }
    HvPeakText& getPeakText(int k) { return k == 0 ? leftPeakText : rightPeakText; }
    HvPeakResetCtl& getPeakResetCtl() { return peakResetCtl; }
    HvBackgroundImageComponent& getPanel() { return panel; }
    int getTimerPeriod() const { return getTimerInterval(); }

private:
    void loadTableStrips();
    void makeKnobs();
    void makeMonitorButton();
    void makeChoices();
    void addMeters();
    void makeThresholdMarker();
    // Stops listening to every control and ends the drag's gesture.
    void detachFromControls();
    void readMeters();
    void repaintChangedBars();
    void bindKnob5(bool monitoring);
    HvImageKnob* boundKnobOf(juce::Slider* slider) const;
    // A drag's change gesture (host begin and end edits, one undo step).
    void beginGesture(int param);
    void endGesture();
    // An edited value to the host, then the controls that show it.
    void writeEditedValue(int param, float normalised);
    HvEditText* focusedValueText() const;

    VlmProcessor& processor;
    RestGateView gateView;
    HvImageStrip knobStrip;
    HvImageStrip stepButtonStrip;
    std::vector<std::unique_ptr<HvImageStrip>> tableStrips;
    HvBitmapFont blueFont;
    HvBitmapFont selectionFont;
    HvBitmapFont redFont;
    std::vector<std::unique_ptr<HvImageButton>> buttons;
    // The processor's, with its bank.
    HvPluginPresetMgr& presetMgr;
    std::unique_ptr<HvPluginMenuBar> menuBar;
    std::vector<std::unique_ptr<HvImageKnob>> knobs;
    std::vector<std::unique_ptr<HvEditText>> texts;
    std::vector<std::unique_ptr<HvImageButton>> stepButtons;
    std::vector<std::unique_ptr<HvStaticTextPopupCtl>> choices;
    HvImageStripComponent vertLabels;
    HvVlmVertAxisCtl vertAxisCtl;
    HvImageStripComponent horizLabels;
    HvVlmHorizAxisCtl horizAxisCtl;
    std::unique_ptr<HvMeterSlider> thresholdMarker;
    HvValidMeterVal leftLevel { -96.0f };
    HvValidMeterVal rightLevel { -96.0f };
    HvPeakIndMeterVal leftPeak;
    HvPeakIndMeterVal rightPeak;
    HvValidMeterVal gateLevel { -96.0f };
    HvValidMeterVal gateGain { -96.0f };
    std::unique_ptr<HvMeterBar> meterBars[4];
    HvPeakText leftPeakText;
    HvPeakText rightPeakText;
    HvPeakResetCtl peakResetCtl;
    std::vector<float> paramCache;
    // This editor began a change gesture that it has not ended.
    bool gestureBegun = false;
    HvBackgroundImageComponent panel;
    juce::ImageComponent grid;
    HvLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VlmEditor)
};
