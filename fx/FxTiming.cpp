/*
 * Measures time spans, gathers them into running statistics and wraps a lock so that the wait for
 * it is measured; it also formats local time stamps and switches the floating-point control word.
 * Starting a timer stores a tick count; stopping it converts the difference to seconds, adds that
 * to the statistics and may notify a listener. Timers share one replaceable tick source. The
 * statistics have no locking of their own; TimedLock updates its timer while holding the lock.
 */
#include "FxTiming.h"

#include "HvLog.h"

#include <atomic>
#include <cmath>
#include <cstdint>

void RunningStatsClear(RunningStats* s)
{
    *s = RunningStats {};
}

int RunningStatsAdd(RunningStats* s, double x)
{
    // The count is a 32-bit int: a stream that has filled it (a container at
    // 192 kHz with 32-sample buffers gets there in about four days) keeps the
    // statistics of what it had, rather than overflowing the count.
    if (s->count == INT32_MAX)
        return s->count;
    if (s->count == 0)
    {
        s->first = x;
        s->min = x;
        s->max = x;
    }
    else
    {
        if (x < s->min)
            s->min = x;
        if (x > s->max)
            s->max = x;
    }
    s->count += 1;
    s->sum += x;
    // Deviations are taken from the first sample rather than from zero, which keeps the squares
    // small and preserves precision when the samples lie close together.
    const double d = x - s->first;
    s->sumDev += d;
    s->sumDevSq += d * d;
    return s->count;
}

double RunningStatsMean(const RunningStats* s)
{
    return s->count > 0 ? s->sum / s->count : 0.0;
}

double RunningStatsStdDev(const RunningStats* s)
{
    if (s->count <= 0)
        return 0.0;
    const double n = s->count;
    // The shift by the first sample cancels out here. For 10, 12 and 14 the deviations are 0, 2
    // and 4, so the variance is (20 - 36 / 3) / 3, about 2.67.
    const double variance = (s->sumDevSq - s->sumDev * s->sumDev / n) / n;
    // Rounding can leave a tiny negative variance for near-constant streams.
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

double RunningStatsMin(const RunningStats* s)
{
    return s->min;
}

double RunningStatsMax(const RunningStats* s)
{
    return s->max;
}

void HvHighResTimerInit(HvHighResTimer* t)
{
    RunningStatsClear(&t->stats);
    t->start = 0;
    t->listener = nullptr;
}

void HvHighResTimerStart(HvHighResTimer* t)
{
    t->start = HvHighResTimerTicks();
}

void HvHighResTimerStop(HvHighResTimer* t)
{
    // A start of 0 marks a timer that was not started. Stop leaves start in place, so another Stop
    // measures from the same point.
    if (t->start == 0)
        return;
    const double elapsed = HvHighResTimerTicksToSeconds(HvHighResTimerTicks() - t->start);
    RunningStatsAdd(&t->stats, elapsed);
    // Both values are in seconds. The listener runs on the stopping thread, for a TimedLock with
    // the lock still held.
    if (t->listener != nullptr && elapsed > t->overrunLimit)
        t->listener->TimerOverrun(elapsed, t->overrunLimit);
}

void HvHighResTimerLog(const HvHighResTimer* t, const char* name)
{
    HV_LOG(kHvLogDetailed, "HvHighResTimer", "%s count %d min %g max %g avg %g ms", name != nullptr ? name : "",
           t->stats.count, RunningStatsMin(&t->stats) * 1000.0, RunningStatsMax(&t->stats) * 1000.0,
           RunningStatsMean(&t->stats) * 1000.0);
}

namespace
{
// Read on the audio thread, set only by tests: relaxed loads cost nothing there.
std::atomic<HvHighResTimerCounter> gTimerCounter { &HvPlatformCounter };
}

int64_t HvHighResTimerTicks()
{
    return gTimerCounter.load(std::memory_order_relaxed)();
}

// Null restores the platform counter. The frequency still comes from the platform, so a substitute
// must count in the same unit.
void HvHighResTimerSetCounter(HvHighResTimerCounter counter)
{
    gTimerCounter.store(counter != nullptr ? counter : &HvPlatformCounter, std::memory_order_relaxed);
}

int64_t HvHighResTimerFrequency()
{
    return HvPlatformCounterFrequency();
}

double HvHighResTimerTicksToSeconds(int64_t ticks)
{
    const int64_t frequency = HvHighResTimerFrequency();
    return frequency > 0 ? static_cast<double>(ticks) / static_cast<double>(frequency) : 0.0;
}

void TimedLockInit(TimedLock* lock)
{
    lock->name = "SpectData";
    HvHighResTimerInit(&lock->timer);
    HvCriticalSectionInit(&lock->cs);
}

void TimedLockEnter(TimedLock* lock)
{
    // The start is this caller's own until it holds the lock: a waiting thread
    // must not overwrite the start of the one that holds it.
    const int64_t start = HvHighResTimerTicks();
    HvCriticalSectionEnter(&lock->cs);
    // Written under the lock; what gets recorded is the wait for entry, not how long the lock is
    // held.
    lock->timer.start = start;
    HvHighResTimerStop(&lock->timer);
}

void TimedLockLeave(TimedLock* lock)
{
    HvCriticalSectionLeave(&lock->cs);
}

void TimedLockDestroy(TimedLock* lock)
{
    HvCriticalSectionDelete(&lock->cs);
    // Reads the statistics without the lock, so no other thread may still be using it.
    HvHighResTimerLog(&lock->timer, lock->name);
}

void TimeStampNow(TimeStamp* stamp)
{
    HvLocalTime now {};
    HvPlatformLocalTime(&now);
    stamp->hour = now.hour;
    stamp->minute = now.minute;
    stamp->second = now.second;
    stamp->millisecond = now.millisecond;
    stamp->year = now.year;
    stamp->dayOfWeek = now.dayOfWeek;
    stamp->day = now.day;
    stamp->month = now.month;
}

char* TimeStampDate(const TimeStamp* stamp, char* out, size_t size)
{
    HvPlatformFormat(out, size, "%02d-%02d-%04d ", stamp->month, stamp->day, stamp->year);
    return out;
}

char* TimeStampTime(const TimeStamp* stamp, char* out, size_t size)
{
    HvPlatformFormat(out, size, "%02d:%02d:%02d.%03d ", stamp->hour, stamp->minute, stamp->second,
                     stamp->millisecond);
    return out;
}

uint32_t MxcsrGet()
{
    return HvPlatformFpControlGet();
}

void MxcsrSet(uint32_t value)
{
    HvPlatformFpControlSet(value);
}

uint32_t MxcsrDenormalBits()
{
    return 0x8040;
}

MxcsrState* MxcsrFlushDenormals(MxcsrState* state)
{
    const uint32_t current = MxcsrGet();
    // Saving the old word first lets MxcsrRestore put it back whole; nested pairs work when each
    // has its own state.
    state->saved = current;
    MxcsrSet(current | MxcsrDenormalBits());
    return state;
}

void MxcsrRestore(const MxcsrState* state)
{
    MxcsrSet(static_cast<uint32_t>(state->saved));
}
