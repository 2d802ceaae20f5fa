// The process-wide holder of the open diagnostic log. The first instance of
// the process creates it from its preferences (which open the log file when
// their level is above 0); every instance counts it; the last release closes
// the log. Creation, counting and deletion run under one process-wide lock.
// While the log is open, a timer on the message thread drains the lines that
// the audio thread and other threads that may not block have queued.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct HvPluginDesc;

class HvSharedLog : private juce::Timer
{
public:
    static constexpr int kDrainIntervalMs = 200;

    // Reads LogLevel, and when it is above 0 LogDecor and LogFlushLevel, then
    // opens the product's log file and writes the start banner.
    HvSharedLog(const juce::PropertySet& prefs, const HvPluginDesc& desc);
    // Closes the log.
    ~HvSharedLog() override;

    HvSharedLog(const HvSharedLog&) = delete;
    HvSharedLog& operator=(const HvSharedLog&) = delete;

    // The holder, created from these preferences when none exists; counted.
    static HvSharedLog* acquire(const juce::PropertySet& prefs);
    // Gives one reference back; the last one deletes the holder and closes
    // the log. Without a matching acquire it does nothing.
    static void release();

    // The log file: per-user data / maker / product / "<product> log.txt".
    static juce::File getLogFile(const HvPluginDesc& desc);

private:
    static void readDecorations(const juce::PropertySet& prefs);
    void open();
    void timerCallback() override;

    juce::File file;
};
