// The framework's plug-in editor: a JUCE editor that knows its HvProcessor,
// keeps a fixed size, shares one tooltip window among all open editors of
// the process, and offers the operations through which the preset manager,
// the menu bar, the preferences and the widgets reach it. Product editors
// derive from it. Message thread only; log tag "HvEditor".
#pragma once

#include "HvEditorHooks.h"
#include "HvPluginPresetMgr.h"

#include <juce_audio_processors/juce_audio_processors.h>

class HvProcessor;

class HvEditor : public juce::AudioProcessorEditor, public HvPresetMgrEditor, public HvEditorHooks
{
public:
    explicit HvEditor(HvProcessor& processor);
    ~HvEditor() override;

    HvProcessor& getHvProcessor() const { return hvProcessor; }

    // Writes a plain value into host parameter index and tells the host as
    // an edit of its own, past the parameter interface (what the preset
    // manager applies: HvProcessor::applyParamValue). Nothing for an index
    // out of range.
    virtual void setParam(int index, float plainValue);
    virtual void setKnobDragMode(int) {}
    virtual void setShowValuePopups(bool) {}
    // Process-wide: every open editor of every instance takes the scale,
    // limited to 50..200 % (a value outside is logged once per editor).
    virtual void setInterfaceScale(int percent);
    virtual void setMeterUpdateMsec(int) {}
    void presetChanged(bool) override {}
    void peakResetClicked(int) override {}
    void backgroundClicked() override {}
    // Reads the interface preferences again and applies them.
    virtual void applyPrefs();

    // Opening the editor focuses nothing; Tab still walks the focus order.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // The editor's own size, kept through scale changes.
    void setStoredSize(int width, int height);
    int getStoredWidth() const { return storedWidth; }
    int getStoredHeight() const { return storedHeight; }

    // Open editors hold one tooltip window between them.
    static int getTooltipWindowUsers();

private:
    HvProcessor& hvProcessor;
    int storedWidth = 0;
    int storedHeight = 0;
    bool limitedScaleLogged = false;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvEditor)
};
