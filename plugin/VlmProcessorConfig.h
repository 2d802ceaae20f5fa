// The product's configuration: its effect container (the restoration
// container), the process-wide shared log and preset-change broadcaster, and
// the user manual's path.
#pragma once

#include "HvPresetChangeMgr.h"
#include "HvProcessorConfig.h"

class VlmPresetChangeMgr : public HvPresetChangeMgr
{
};

class VlmProcessorConfig : public HvProcessorConfig
{
public:
    HvfxC* createFx() override;
    HvSharedLog* acquireLog(juce::PropertiesFile* properties) override;
    void releaseLog() override;
    HvPresetChangeMgr* acquirePresetChangeMgr() override;
    void releasePresetChangeMgr() override;
    // common data / maker / product / the manual; it need not exist.
    juce::File getManualFile() override;
};
