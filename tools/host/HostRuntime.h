// JUCE's start-up for a process that hosts plug-ins: the calling thread becomes
// the message thread. Create one before anything else of the host and keep it
// for the life of the process (or of the test program).
#pragma once

#include <juce_events/juce_events.h>

#include <memory>

class HostRuntime
{
public:
    HostRuntime();
    ~HostRuntime();
    HostRuntime(const HostRuntime&) = delete;
    HostRuntime& operator=(const HostRuntime&) = delete;

    // Runs the message loop for a while, so that what a plug-in posts to the
    // message thread (latency changes, parameter syncing) takes effect.
    static void PumpMessages(int milliseconds);

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
