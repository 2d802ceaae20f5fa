#include "HvSharedLog.h"

#include "HvLog.h"
#include "HvPluginDesc.h"
#include "HvPrefs.h"

namespace
{
// Guards the holder and its count. Made when the module is loaded, removed
// when it is unloaded.
juce::CriticalSection sharedLogLock;
HvSharedLog* sharedLog = nullptr;
int sharedLogCount = 0;

int LimitLevel(int level)
{
    return juce::jlimit(0, 5, level);
}
}

HvSharedLog::HvSharedLog(const juce::PropertySet& prefs, const HvPluginDesc& desc) : file(getLogFile(desc))
{
    // Instances are made on the host's message thread, which may block.
    HvLogAllowBlockingIo();
    const int level = LimitLevel(prefs.getIntValue(HvPrefs::kLogLevel, 0));
    HvLogSetLevel(level);
    if (level <= 0)
        return;
    readDecorations(prefs);
    open();
}

HvSharedLog::~HvSharedLog()
{
    stopTimer();
    HvLogClose();  // writes what is still queued
}

void HvSharedLog::readDecorations(const juce::PropertySet& prefs)
{
    HvLogSetDecor(prefs.getIntValue(HvPrefs::kLogDecor, HvLogGetDecor()));
    HvLogSetFlushLevel(LimitLevel(prefs.getIntValue(HvPrefs::kLogFlushLevel, HvLogGetFlushLevel())));
}

void HvSharedLog::open()
{
    // The folder is the preferences file's, made when that was created.
    if (!HvLogOpenFile(file.getFullPathName().toRawUTF8()))
        return;  // the log stays closed; the open has said why
    HvLogStartBanner();
    // Without a message loop no timer would run (a plain test program).
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer(kDrainIntervalMs);
}

void HvSharedLog::timerCallback()
{
    HvLogAllowBlockingIo();  // the message thread
    HvLogDrain();
}

HvSharedLog* HvSharedLog::acquire(const juce::PropertySet& prefs)
{
    const juce::ScopedLock sl(sharedLogLock);
    if (sharedLog == nullptr)
        sharedLog = new HvSharedLog(prefs, VlmPluginDesc);
    ++sharedLogCount;
    return sharedLog;
}

void HvSharedLog::release()
{
    const juce::ScopedLock sl(sharedLogLock);
    if (sharedLogCount <= 0)
        return;
    --sharedLogCount;
    if (sharedLogCount == 0 && sharedLog != nullptr)
    {
        delete sharedLog;
        sharedLog = nullptr;
    }
}

juce::File HvSharedLog::getLogFile(const HvPluginDesc& desc)
{
    const juce::String product = juce::String::fromUTF8(desc.name);
    return HvGetUserDataFolder(kHvMakerFolder).getChildFile(product).getChildFile(product + " log.txt");
}
