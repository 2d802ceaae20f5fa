// A high-resolution counter that only the test moves, handed to the timers
// for the lifetime of the object: intervals measured under it are exactly the
// ones the test stepped, however busy the machine is. It counts at the
// platform counter's frequency and may be read from any thread.
#pragma once

#include "FxTiming.h"

#include <atomic>
#include <cmath>
#include <cstdint>

class DrivenClock
{
public:
    // Not zero: a timer's start of 0 means "never started".
    static constexpr int64_t kStart = 1000000;

    DrivenClock()
    {
        now = kStart;
        reads = 0;
        HvHighResTimerSetCounter(&Read);
    }
    ~DrivenClock() { HvHighResTimerSetCounter(nullptr); }
    DrivenClock(const DrivenClock&) = delete;
    DrivenClock& operator=(const DrivenClock&) = delete;

    // Moves the counter on by this many seconds; callable from the code under
    // test (an effect's processing, say) as from the test itself.
    static void Advance(double seconds)
    {
        now += std::llround(seconds * static_cast<double>(HvHighResTimerFrequency()));
    }
    static int64_t Now() { return now; }
    // How often the timers have read the counter: a thread that has taken its
    // start time shows here.
    static int64_t Reads() { return reads; }

private:
    static int64_t Read()
    {
        // The value first: once the read is counted, a later Advance must not
        // reach the value this read returns.
        const int64_t value = now.load();
        reads.fetch_add(1);
        return value;
    }

    static inline std::atomic<int64_t> now { kStart };
    static inline std::atomic<int64_t> reads { 0 };
};
