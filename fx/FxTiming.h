// Measuring and control utilities: running statistics in constant space, an
// interval timer on the high-resolution counter, a critical section that
// measures its waits, local time stamps, and the flush-to-zero switch of the
// floating-point control register.
#pragma once

#include "HvPlatform.h"

#include <cstddef>
#include <cstdint>

// Count, minimum, maximum, mean and population standard deviation. The
// deviation sums are taken around the first sample, which keeps the variance
// accurate for long streams of similar values. A cleared record is all zeros.
struct RunningStats
{
    double min;
    double max;
    double sum;
    double first;
    double sumDev;    // sum of (x - first)
    double sumDevSq;  // sum of (x - first)^2
    int32_t count;
};

void RunningStatsClear(RunningStats* s);
int RunningStatsAdd(RunningStats* s, double x);  // returns the new count
double RunningStatsMean(const RunningStats* s);
double RunningStatsStdDev(const RunningStats* s);
double RunningStatsMin(const RunningStats* s);
double RunningStatsMax(const RunningStats* s);

// Told of an interval longer than the timer's overrun limit.
struct HvHighResTimerListener
{
    virtual ~HvHighResTimerListener() = default;
    virtual void TimerOverrun(double elapsedSeconds, double limitSeconds) = 0;
};

struct HvHighResTimer
{
    RunningStats stats;      // measured intervals in seconds
    int64_t start;           // counter value at the last start; 0 = never started
    double overrunLimit;     // seconds; used only with a listener
    HvHighResTimerListener* listener;
};

void HvHighResTimerInit(HvHighResTimer* t);   // keeps overrunLimit
void HvHighResTimerStart(HvHighResTimer* t);
// Adds the time since the last start; nothing when never started. The start
// stays, so a second stop measures from the same start again.
void HvHighResTimerStop(HvHighResTimer* t);
// At log level Detailed: "<name> count <n> min <ms> max <ms> avg <ms> ms".
void HvHighResTimerLog(const HvHighResTimer* t, const char* name);
int64_t HvHighResTimerTicks();
int64_t HvHighResTimerFrequency();
double HvHighResTimerTicksToSeconds(int64_t ticks);

// The counter HvHighResTimerTicks reads: the platform's high-resolution
// counter unless a test hands in one that it drives itself (counting at the
// platform's frequency), so that measured intervals are the test's own and not
// the machine's. Null gives the platform's counter back.
using HvHighResTimerCounter = int64_t (*)();
void HvHighResTimerSetCounter(HvHighResTimerCounter counter);

// A named critical section that measures how long each entry waited and logs
// the statistics when it is destroyed.
struct TimedLock
{
    const char* name;
    HvCriticalSection cs;
    HvHighResTimer timer;  // touched only by the thread holding the lock
};

void TimedLockInit(TimedLock* lock);
void TimedLockEnter(TimedLock* lock);
void TimedLockLeave(TimedLock* lock);
void TimedLockDestroy(TimedLock* lock);

// Local date and time, as the log writes them.
struct TimeStamp
{
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
    int32_t year;
    int32_t dayOfWeek;  // 0 Sunday
    int32_t day;        // of the month
    int32_t month;      // 1 to 12
};

enum { kTimeStampTextSize = 32 };

void TimeStampNow(TimeStamp* stamp);
// "MM-DD-YYYY " into the caller's buffer; returns out.
char* TimeStampDate(const TimeStamp* stamp, char* out, size_t size);
// "hh:mm:ss.mmm " into the caller's buffer; returns out.
char* TimeStampTime(const TimeStamp* stamp, char* out, size_t size);

// Floating-point mode: the saved control register.
struct MxcsrState
{
    uint64_t saved;
};

uint32_t MxcsrGet();
void MxcsrSet(uint32_t value);
uint32_t MxcsrDenormalBits();  // 0x8040: flush-to-zero and denormals-are-zero
// Saves the register into the record, then sets the two denormal bits.
MxcsrState* MxcsrFlushDenormals(MxcsrState* state);
void MxcsrRestore(const MxcsrState* state);

// Flush-to-zero for the lifetime of the object: restored on every way out.
class MxcsrFlushScope
{
public:
    MxcsrFlushScope() { MxcsrFlushDenormals(&state_); }
    ~MxcsrFlushScope() { MxcsrRestore(&state_); }
    MxcsrFlushScope(const MxcsrFlushScope&) = delete;
    MxcsrFlushScope& operator=(const MxcsrFlushScope&) = delete;

private:
    MxcsrState state_;
};
