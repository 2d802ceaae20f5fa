/*
 * Fits the framework's processor to this product: it maps the host parameters onto a run of engine
 * records, marks contexts with the product, and turns parameter values into the state chunk and
 * back. The parameters take their record descriptions from the effect container through
 * getParamInfo. Latency changes travel the other way, from the container through a listener to the
 * base class.
 */
#include "VlmProcessor.h"

#include "HvLog.h"
#include "HvPrefs.h"
#include "HvRestC.h"
#include "RestGateView.h"
#include "VlmEditor.h"
#include "VlmProcessorConfig.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
const char kTag[] = "VlmProcessor";
const int kNumHostParams = 10;
const int kBytesPerValue = 4;

// Any thread, under the processor's lock: the engine's latency changed.
void LatencyChanged(void* processor, int)
{
    static_cast<VlmProcessor*>(processor)->latencyRecordChanged();
}

// The bits are copied with memcpy because dest need not be aligned for a float; the swap acts only
// on big-endian machines, so the chunk has one byte order everywhere.
void WriteFloatLE(char* dest, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    bits = juce::ByteOrder::swapIfBigEndian(bits);
    memcpy(dest, &bits, sizeof bits);
}

float ReadFloatLE(const char* src)
{
    uint32_t bits;
    memcpy(&bits, src, sizeof bits);
    bits = juce::ByteOrder::swapIfBigEndian(bits);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
}

VlmProcessor::VlmProcessor() : VlmProcessor(new VlmProcessorConfig())
{
}

VlmProcessor::VlmProcessor(VlmProcessorConfig* config) : HvProcessor(createBusesProperties(), config)
{
}

VlmProcessor::~VlmProcessor() = default;

// Static, because the constructor calls it to build the base class's argument, before the object
// exists.
juce::AudioProcessor::BusesProperties VlmProcessor::createBusesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

juce::StringArray VlmProcessor::getAlternateDisplayNames() const
{
    // Shorter names for hosts that lack the room to show the full one.
    return { "VLM6", "VLMt6" };
}

juce::AudioProcessorEditor* VlmProcessor::createEditor()
{
    return new VlmEditor(*this);
}

bool VlmProcessor::hasEditor() const
{
    return true;
}

void VlmProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto& params = getParameters();
    // Value i starts at byte 4 * i, so parameter 3 takes bytes 12 to 15. setStateInformation
    // relies on the same order, so reordering the parameters changes the meaning of saved states.
    destData.setSize(static_cast<size_t>(kBytesPerValue * params.size()));
    char* bytes = static_cast<char*>(destData.getData());
    for (int i = 0; i < params.size(); ++i)
        WriteFloatLE(bytes + kBytesPerValue * i, params[i]->getValue());
}

void VlmProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto& params = getParameters();
    const int n = params.size();
    if (n < 1)
        return;
    // Tested before the loop, so that a short block changes no parameter: ten parameters need 40
    // bytes, and 39 are refused.
    if (data == nullptr || sizeInBytes < kBytesPerValue * n)
    {
        HV_LOG(kHvLogError, kTag, "setStateInformation: %d bytes, %d needed: state ignored", sizeInBytes,
               kBytesPerValue * n);
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    for (int i = 0; i < n; ++i)
    {
        const float value = ReadFloatLE(bytes + kBytesPerValue * i);
        // Offsets do not depend on earlier values, so the remaining parameters can still be
        // restored.
        if (!std::isfinite(value))
        {
            HV_LOG(kHvLogError, kTag, "setStateInformation: value %d is not finite: parameter kept", i);
            continue;
        }
        params[i]->setValue(value);
    }
}

bool VlmProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    return isLayoutSupportedLogged(layout, kTag);
}

void VlmProcessor::createParameters()
{
    // getParamInfo gives null without a container, so the container must exist by now for the
    // parameters to receive their records.
    numParams = kNumHostParams;
    for (int i = 0; i < kNumHostParams; ++i)
        addParameter(new HvParameter(i, getParamInfo(i), this));
}

void VlmProcessor::effectCreated()
{
    // Every latency change reaches the host, host automation and the bypass
    // included; the container keeps the listener across re-creations.
    if (auto* container = dynamic_cast<HvRestC*>(getFx()))
    {
        // LatencyChanged runs under this same lock, so the listener is not replaced in the middle
        // of a call.
        const juce::ScopedLock guard(getLock());
        container->SetLatencyListener(LatencyChanged, this);
    }
}

void VlmProcessor::configureContext(HvfxContext* context)
{
    if (auto* restContext = dynamic_cast<HvRestContext*>(context))
        restContext->productId = kHvRestProductVelmora;
}

FxUIParam* VlmProcessor::getParamInfo(int i)
{
    HvfxC* container = getFx();
    // Host parameter 9 maps to record 156, so the container must hold at least 157 records for all
    // ten to be found.
    if (container == nullptr || i < 0 || kFirstRecord + i >= container->GetNumParams())
        return nullptr;
    return container->GetParam(kFirstRecord + i);
}

int VlmProcessor::getGateHorizAxis()
{
    return VlmGateAxisChoice(getPrefs()->getGateHorizAxis());
}

void VlmProcessor::setGateHorizAxis(int axis)
{
    // Stored as given; the getter applies the limits when it reads.
    getPrefs()->setInt(HvPrefs::kGateHorizAxis, axis);
}

int VlmProcessor::getGateVertAxis()
{
    return VlmGateAxisChoice(getPrefs()->getGateVertAxis());
}

void VlmProcessor::setGateVertAxis(int axis)
{
    getPrefs()->setInt(HvPrefs::kGateVertAxis, axis);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VlmProcessor();
    // A separate step, since virtual calls made in the base constructor would not reach
    // VlmProcessor's overrides.
    processor->initialise();
    return processor;
}
