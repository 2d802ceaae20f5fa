// The product's processor: the buses, the ten host parameters on engine
// records 147 to 156, the product identifier written into every context, the
// host state chunk, the editor and the gate display's preferences.
//
// The state chunk is each host parameter's normalised value as a 32-bit
// little-endian float in list order (40 bytes), without header or count; the
// bypass is not stored (the gate's enable, its inverse, is parameter 0).
#pragma once

#include "HvProcessor.h"

class VlmProcessorConfig;

class VlmProcessor : public HvProcessor
{
public:
    VlmProcessor();
    // With a configuration of one's own (owned from now on), such as one
    // whose effect container a test scripts.
    explicit VlmProcessor(VlmProcessorConfig* config);
    ~VlmProcessor() override;

    static BusesProperties createBusesProperties();

    juce::StringArray getAlternateDisplayNames() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    // A block shorter than the chunk is ignored whole; a longer one is read
    // for its first values. A value that is not finite is skipped.
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    void createParameters() override;
    void effectCreated() override;
    void configureContext(HvfxContext* context) override;
    FxUIParam* getParamInfo(int i) override;

    // The gate display's axes, 0..2: a stored value outside the choices
    // reads as the default 0, for the display, its labels and its menus.
    int getGateHorizAxis();
    void setGateHorizAxis(int axis);
    int getGateVertAxis();
    void setGateVertAxis(int axis);

    // The engine record of host parameter 0.
    static const int kFirstRecord = 147;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VlmProcessor)
};
