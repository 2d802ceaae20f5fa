// What the editor does with a preset bank and preset manager, without a
// window: it makes the bank from the product descriptor, then a manager of
// its own, adds the bank, reads the user presets and reports every parameter
// once, as an opening editor does; its poll is the editor's timer; drags and
// clicks go through the processor's parameter interface as the controls'
// do. It counts the values the host hears. The members are destroyed
// manager first, then the bank.
#pragma once

#include "FxParam.h"
#include "HvPluginDesc.h"
#include "HvPluginPresetMgr.h"
#include "HvPresetMgr.h"
#include "HvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace presettest
{
class Editor : public HvPresetMgrEditor, private juce::AudioProcessorListener
{
public:
    explicit Editor(HvProcessor& edited)
        : processor(edited),
          cache(static_cast<size_t>(edited.getNumParams()), -1.0f),
          bank(HvPresetMgr::initFromDesc(VlmPluginDesc)),
          manager(std::make_unique<HvPluginPresetMgr>(edited, this))
    {
        manager->AddBank(bank.get());
        manager->ReloadUserPresets();
        Poll();
        processor.addListener(this);
    }
    ~Editor() override { processor.removeListener(this); }

    void presetChanged(bool) override { ++presetChangedCalls; }

    // The editor's timer: every parameter whose value changed since the last
    // poll is reported to the preset manager, without an undo step.
    void Poll()
    {
        for (int i = 0; i < processor.getNumParams(); ++i)
        {
            const float value = processor.getParamNormalized(i);
            if (value == cache[static_cast<size_t>(i)])
                continue;
            cache[static_cast<size_t>(i)] = value;
            if (processor.getParamEditIFace() != nullptr)
                processor.setParamEditValue(i, processor.getParamValue(i));
        }
    }

    float Normalised(int index, float plainValue)
    {
        return processor.getParam(index)->getParamInfo()->ToNormalized(plainValue);
    }

    // A knob drag through these plain values: one gesture.
    void Drag(int index, std::initializer_list<float> plainValues)
    {
        processor.addGestureParam(index);
        processor.beginParamGesture();
        for (float value : plainValues)
        {
            processor.setParamNormalizedNotifyingHost(index, Normalised(index, value));
            Poll();
        }
        processor.endParamGesture();
    }

    // A click on a button or a choice's pop-up: a single edit outside a gesture.
    void Click(int index, float plainValue)
    {
        processor.setParamNormalizedNotifyingHost(index, Normalised(index, plainValue));
        Poll();
    }

    // Host automation: the host's own write, seen at the next poll.
    void Automate(int index, float plainValue)
    {
        processor.getParam(index)->setValue(Normalised(index, plainValue));
        Poll();
    }

    std::vector<float> Values() const
    {
        std::vector<float> values;
        for (int i = 0; i < processor.getNumParams(); ++i)
            values.push_back(processor.getParamValue(i));
        return values;
    }

    HvPluginPresetMgr& Manager() { return *manager; }
    HvPresetMgr& Bank() { return *bank; }
    void Close() { manager.reset(); }

    // Values of the ten parameters the host heard of.
    int valuesToHost = 0;
    int presetChangedCalls = 0;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++valuesToHost; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    HvProcessor& processor;
    std::vector<float> cache;
    std::unique_ptr<HvPresetMgr> bank;
    std::unique_ptr<HvPluginPresetMgr> manager;
};

// The editor's current plain values against the expected ones, within the
// rounding of a normalised round trip.
inline void ExpectValues(const Editor& editor, const std::vector<float>& expected)
{
    const std::vector<float> values = editor.Values();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-4f * (1 + std::fabs(expected[i]))) << "parameter " << i;
}
}
