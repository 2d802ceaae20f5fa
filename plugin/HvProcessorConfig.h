// What a product gives the framework's processor: its effect container, the
// process-wide shared log and preset-change broadcaster (counted: every
// acquire is matched by one release) and the user manual's path.
#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class PropertiesFile;
}
class HvfxC;
class HvPresetChangeMgr;
class HvSharedLog;

class HvProcessorConfig
{
public:
    virtual ~HvProcessorConfig() = default;
    // A new container owned by the caller, or null.
    virtual HvfxC* createFx() = 0;
    // The first acquire in the process opens the log from these preferences.
    virtual HvSharedLog* acquireLog(juce::PropertiesFile* properties) = 0;
    virtual void releaseLog() = 0;
    virtual HvPresetChangeMgr* acquirePresetChangeMgr() = 0;
    virtual void releasePresetChangeMgr() = 0;
    virtual juce::File getManualFile() = 0;
};
