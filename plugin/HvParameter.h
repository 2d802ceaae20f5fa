// The host's view of the engine's parameters. An HvParameter is one JUCE
// parameter bound to one engine record of the effect container: it converts
// between the host's normalised value and the record's plain value and takes
// its name, unit, steps, texts and parsing from the record and its format.
// HvBypassParameter is the host's bypass: bound to the gate's enable record,
// it shows the inverse of that record.
//
// The records outlive every re-creation of the effect, so the bindings made
// at start-up stay valid for the processor's whole life. Parameters carry no
// string identifier: JUCE identifies them by their list index, and host
// projects refer to those identifiers.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class FxUIParam;
class HvProcessor;

class HvParameter : public juce::AudioProcessorParameter
{
public:
    HvParameter(int index, FxUIParam* record, HvProcessor* processor);
    ~HvParameter() override;

    // The value the host last set, as long as the record still holds what
    // that value means (a stepped record holds the step it snaps to); else
    // the record's current plain value, normalised. So the host reads back
    // exactly what it wrote, and a saved state restores the same bytes.
    float getValue() const override;
    // Under the processor's lock, through the record's soft takeover. Notifies
    // nobody: JUCE's callers do that. A value that is not a finite number is
    // ignored.
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    // The value text without unit (the host shows getLabel beside it).
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override;

    FxUIParam* getParamInfo() const { return record; }
    int getIndex() const { return index; }
    float getPlainValue() const;
    // The record's plain value normalised, whatever the host last set.
    float getRecordNormalized() const;
    float getMinValue() const;
    float getMaxValue() const;
    float toNormalized(float plainValue) const;
    bool changesLatency() const;
    // Normalise, setValue, then tell the host's listeners.
    void setPlainValueNotifyingHost(float plainValue);
    // Writes the record directly (no soft takeover) under the processor's
    // lock, then tells the host's listeners.
    void setPlainValue(float plainValue);
    // The full display text with unit, for the editor's text widgets.
    juce::String getTextForValue(float normalisedValue) const;

    // Every write path ignores a value that is not a finite number; this
    // says so in the log (any thread).
    static bool isUsable(float value, const char* what);

protected:
    HvProcessor* getProcessor() const { return processor; }
    // Writes a normalised value to the record and remembers it as the host's.
    void writeHostValue(float recordValue, float hostValue);
    // The normalised value the record holds, as this parameter shows it.
    virtual float valueOfRecord() const;
    // True while the record holds what the host's normalised value means.
    virtual bool recordHolds(float hostValue) const;

private:
    int index;
    FxUIParam* record;
    HvProcessor* processor;
    // The host's last value; negative before the host set one.
    std::atomic<float> hostValue { -1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvParameter)
};

class HvBypassParameter : public HvParameter
{
public:
    using HvParameter::HvParameter;

    // Bypass 0 writes enable 1; any other value writes enable 0. A write that
    // moves the enable has the host's own copy of the enable follow (see
    // HvProcessor::enableFollowedHostBypass).
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;

protected:
    // 1 while the enable record is off, else 0.
    float valueOfRecord() const override;
    bool recordHolds(float hostValue) const override;
};
