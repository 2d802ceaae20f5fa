/*
 * Supplies the processor with its effect container, log, broadcaster and manual path. The
 * broadcaster is shared by the whole process: the first acquire makes it and the release that
 * brings the count back to 0 deletes it, both under one lock. The log's counting is left to
 * HvSharedLog.
 */
#include "VlmProcessorConfig.h"

#include "HvPluginDesc.h"
#include "HvRestC.h"
#include "HvSharedLog.h"

namespace
{
// One broadcaster per process while any instance exists; instances may be
// created and destroyed at the same time on different threads.
juce::CriticalSection presetChangeMgrLock;
VlmPresetChangeMgr* presetChangeMgr = nullptr;
int presetChangeMgrCount = 0;
}

HvfxC* VlmProcessorConfig::createFx()
{
    return new HvRestC();
}

HvSharedLog* VlmProcessorConfig::acquireLog(juce::PropertiesFile* properties)
{
    // Without preferences no log is acquired and no reference counted.
    if (properties == nullptr)
        return nullptr;
    return HvSharedLog::acquire(*properties);
}

void VlmProcessorConfig::releaseLog()
{
    HvSharedLog::release();
}

HvPresetChangeMgr* VlmProcessorConfig::acquirePresetChangeMgr()
{
    const juce::ScopedLock guard(presetChangeMgrLock);
    if (presetChangeMgr == nullptr)
        presetChangeMgr = new VlmPresetChangeMgr();
    ++presetChangeMgrCount;
    return presetChangeMgr;
}

void VlmProcessorConfig::releasePresetChangeMgr()
{
    const juce::ScopedLock guard(presetChangeMgrLock);
    // A surplus release stops here, so the count cannot go negative.
    if (presetChangeMgrCount <= 0)
        return;
    if (--presetChangeMgrCount == 0)
    {
        delete presetChangeMgr;
        // Cleared so that a later acquire makes a new broadcaster instead of returning the deleted
        // one.
        presetChangeMgr = nullptr;
    }
}

juce::File VlmProcessorConfig::getManualFile()
{
    return juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
        .getChildFile(kHvMakerFolder)
        .getChildFile(VlmPluginDesc.name)
        .getChildFile("Sablewood Suite 6 Manual.pdf");
}
