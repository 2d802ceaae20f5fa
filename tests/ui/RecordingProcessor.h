// The product's processor as the widgets' stand-in: a real VlmProcessor
// (real parameters, formats and ranges) that records, in one ordered log,
// every call that reaches its parameter interface, every notification the
// host receives (values and change gestures) and every report to the preset
// manager.
#pragma once

#include "ParamEditIFace.h"
#include "VlmProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace uitest
{
struct Call
{
    std::string what;  // see the kinds below
    int index;
    float value;
};

// Kinds: "setNormalizedNotifyingHost", "setValueNotifyingHost", "setValue",
// "setNormalized" (the parameter interface); "hostValue", "hostBegin",
// "hostEnd" (what the host hears); "editBegin", "editSet", "editEnd" (the
// preset manager).
class RecordingProcessor : public VlmProcessor, private juce::AudioProcessorListener, private ParamEditIFace
{
public:
    RecordingProcessor()
    {
        initialise();
        addListener(this);
        setParamEditIFace(this);
    }
    ~RecordingProcessor() override
    {
        setParamEditIFace(nullptr);
        removeListener(this);
    }

    void setParamNormalizedNotifyingHost(int i, float v) override
    {
        record("setNormalizedNotifyingHost", i, v);
        VlmProcessor::setParamNormalizedNotifyingHost(i, v);
    }
    void setParamValueNotifyingHost(int i, float v) override
    {
        record("setValueNotifyingHost", i, v);
        VlmProcessor::setParamValueNotifyingHost(i, v);
    }
    void setParamValue(int i, float v) override
    {
        record("setValue", i, v);
        VlmProcessor::setParamValue(i, v);
    }
    void setParamNormalized(int i, float v) override
    {
        record("setNormalized", i, v);
        VlmProcessor::setParamNormalized(i, v);
    }

    // Sets a parameter as the host would, without recording it.
    void setFromHost(int i, float plain)
    {
        getParam(i)->setValue(getParam(i)->toNormalized(plain));
        calls.clear();
    }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const Call& c : calls)
            out.push_back(c.what);
        return out;
    }
    int count(const std::string& what) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.what == what ? 1 : 0;
        return n;
    }

    std::vector<Call> calls;

private:
    void record(const char* what, int i, float v) { calls.push_back({ what, i, v }); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int i, float v) override { record("hostValue", i, v); }
    void audioProcessorChanged(juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override { record("hostBegin", i, 0); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int i) override { record("hostEnd", i, 0); }

    void BeginEdit() override
    {
        editing = true;
        record("editBegin", -1, 0);
    }
    void SetParam(int i, float plain, bool) override { record("editSet", i, plain); }
    void EndEdit() override
    {
        editing = false;
        record("editEnd", -1, 0);
    }
    bool IsEditing() override { return editing; }

    bool editing = false;
};
}
