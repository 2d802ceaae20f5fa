/*
 * Remembers the thread that last created an instance, answers whether the caller is on it, and
 * checks that the trailer a state chunk claims can fit.
 */
#include "HvWrapperGuards.h"

#include "HvLog.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace
{
const char kTag[] = "HvProcessor";

std::atomic<juce::Thread::ThreadID> gHostUiThread { nullptr };

// The two size fields around the private data.
const std::uint64_t kSizeFieldBytes = 8;
}

void HvNoteHostUiThread() noexcept
{
    gHostUiThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_release);
}

bool HvIsHostUiThread() noexcept
{
    const juce::Thread::ThreadID host = gHostUiThread.load(std::memory_order_acquire);
    // The null test makes the answer false until a first instance has been noted.
    return host != nullptr && host == juce::Thread::getCurrentThreadId();
}

bool HvJuceChunkTrailerFits(std::uint64_t chunkSize, std::uint64_t trailerSize, size_t markerSize) noexcept
{
    const std::uint64_t framing = 2 * kSizeFieldBytes + markerSize;
    // The first test keeps the subtraction from wrapping below zero. With an 8-byte marker framing
    // is 24, so a 100-byte chunk admits at most 76 trailer bytes.
    if (chunkSize >= framing && trailerSize <= chunkSize - framing)
        return true;
    HV_LOG(kHvLogError, kTag, "state chunk of %llu bytes claims a %llu-byte private trailer: corrupt chunk ignored",
           static_cast<unsigned long long>(chunkSize), static_cast<unsigned long long>(trailerSize));
    return false;
}
