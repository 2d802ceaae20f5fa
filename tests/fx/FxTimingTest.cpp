/*
 * Checks running statistics, the high-resolution timer and its log line, the lock that times its
 * waits, time stamps and the floating-point control register. Tests that need exact intervals put
 * a DrivenClock on the stack, which stands in for the platform's counter until it goes out of
 * scope, and move time on with Advance. Samples flow from a timer's start and stop into its
 * RunningStats, and from there into the log line. The log tests catch that line through a fixture
 * that replaces the log's writer and puts the old settings back. State that outlives a test, such
 * as the log settings or the control register, has to be restored by the test that changed it.
 */
#include "DrivenClock.h"
#include "FxTiming.h"
#include "HvLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(RunningStats, KeepsCountRangeMeanAndDeviation)
{
    RunningStats s;
    RunningStatsClear(&s);
    for (double x : { 1.0, 2.0, 3.0, 4.0 })
        RunningStatsAdd(&s, x);
    EXPECT_EQ(s.count, 4);
    EXPECT_DOUBLE_EQ(RunningStatsMin(&s), 1.0);
    EXPECT_DOUBLE_EQ(RunningStatsMax(&s), 4.0);
    EXPECT_DOUBLE_EQ(RunningStatsMean(&s), 2.5);
    // The divisor is n, not n - 1: the squared distances from 2.5 add up to 5, and 5 / 4 is 1.25,
    // where 5 / 3 would be the sample variance.
    EXPECT_NEAR(RunningStatsStdDev(&s), std::sqrt(1.25), 1e-12);
}

TEST(RunningStats, EmptyAndSingleSampleHaveNoDeviation)
{
    RunningStats s;
    RunningStatsClear(&s);
    // With a count of zero the mean and deviation are defined as 0, so a caller can print them
    // without testing for an empty set first.
    EXPECT_EQ(RunningStatsMean(&s), 0.0);
    EXPECT_EQ(RunningStatsStdDev(&s), 0.0);
    EXPECT_EQ(RunningStatsAdd(&s, -7.5), 1);
    EXPECT_EQ(RunningStatsStdDev(&s), 0.0);
    // A negative first sample shows that it sets both ends of the range. A maximum that began at 0
    // would stay 0 here.
    EXPECT_DOUBLE_EQ(RunningStatsMin(&s), -7.5);
    EXPECT_DOUBLE_EQ(RunningStatsMax(&s), -7.5);
}

TEST(RunningStats, NeverTakesTheRootOfANegativeVariance)
{
    // A constant stream has no spread at all.
    RunningStats constant;
    RunningStatsClear(&constant);
    for (int i = 0; i < 1000; ++i)
        RunningStatsAdd(&constant, 0.1);
    // Compared exactly, without a tolerance: 0.1 has no exact binary form, so a spread worked out
    // from rounded sums could leave a small residue.
    EXPECT_EQ(RunningStatsStdDev(&constant), 0.0);

    // Sums that rounding has left with D2 < D1 * D1 / n read as no spread, not NaN.
    RunningStats s;
    RunningStatsClear(&s);
    // D1 * D1 / n is 0.3 * 0.3 / 3 = 0.03, just above the D2 of 0.0299, so the variance comes out
    // near -0.00003 and its root would be NaN.
    s.count = 3;
    s.sum = 0.3;
    s.sumDev = 0.3;
    s.sumDevSq = 0.0299;
    const double sd = RunningStatsStdDev(&s);
    EXPECT_FALSE(std::isnan(sd));
    EXPECT_EQ(sd, 0.0);
}

TEST(RunningStats, AFullCountKeepsTheStatisticsItHas)
{
    RunningStats s;
    RunningStatsClear(&s);
    RunningStatsAdd(&s, 2.0);
    RunningStatsAdd(&s, 4.0);
    s.count = INT32_MAX;  // as after 2^31 - 1 samples
    const RunningStats before = s;
    // One more sample would overflow the signed 32-bit count, so the add is refused as a whole.
    // Taking the value but not the count would skew the mean.
    EXPECT_EQ(RunningStatsAdd(&s, 100.0), INT32_MAX);
    EXPECT_EQ(s.count, INT32_MAX);
    EXPECT_EQ(s.max, before.max);
    EXPECT_EQ(s.sum, before.sum);
    EXPECT_EQ(s.sumDev, before.sumDev);
    EXPECT_EQ(s.sumDevSq, before.sumDevSq);
    // The sum is still 6, so a mean taken over a count that had wrapped to a negative number would
    // fall below zero.
    EXPECT_GT(RunningStatsMean(&s), 0.0);
}

TEST(HvHighResTimer, StopWithoutStartAddsNothingAndStopsRepeatFromOneStart)
{
    DrivenClock clock;
    HvHighResTimer t;
    t.overrunLimit = 0.0;
    HvHighResTimerInit(&t);
    DrivenClock::Advance(0.5);
    // Half a second has passed on the clock, yet a stop with no start before it has nothing to
    // measure from and leaves the count at 0.
    HvHighResTimerStop(&t);
    EXPECT_EQ(t.stats.count, 0);

    HvHighResTimerStart(&t);
    DrivenClock::Advance(0.002);
    HvHighResTimerStop(&t);
    DrivenClock::Advance(0.001);
    HvHighResTimerStop(&t);
    EXPECT_EQ(t.stats.count, 2);
    EXPECT_DOUBLE_EQ(RunningStatsMin(&t.stats), 0.002);
    EXPECT_DOUBLE_EQ(RunningStatsMax(&t.stats), 0.003) << "the second stop measures from the same start";
}

TEST(HvHighResTimer, ListenerHearsOfIntervalsLongerThanTheLimit)
{
    struct Listener : HvHighResTimerListener
    {
        int calls = 0;
        double elapsed = 0.0;
        double limit = 0.0;
        void TimerOverrun(double e, double l) override
        {
            ++calls;
            elapsed = e;
            limit = l;
        }
    };
    // The comparison is strict: an interval equal to its limit, as 0 against 0, is not reported,
    // while a limit of -1 makes even an empty interval an overrun.
    const struct
    {
        double elapsed, limit;
        bool heard;
    } cases[] = {
        { 0.004, 0.005, false }, { 0.006, 0.005, true }, { 0.0, 0.0, false }, { 0.0, -1.0, true }, { 7.0, 3600.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.elapsed << " s against " << c.limit << " s");
        DrivenClock clock;
        Listener listener;
        HvHighResTimer t;
        HvHighResTimerInit(&t);
        t.listener = &listener;
        t.overrunLimit = c.limit;
        HvHighResTimerStart(&t);
        DrivenClock::Advance(c.elapsed);
        HvHighResTimerStop(&t);
        // The sample goes into the statistics whether or not the listener is told.
        EXPECT_EQ(t.stats.count, 1);
        ASSERT_EQ(listener.calls, c.heard ? 1 : 0);
        if (c.heard)
        {
            // The elapsed time has been through ticks and back, so it may differ in the last bits.
            // The limit is handed on untouched and is compared exactly.
            EXPECT_DOUBLE_EQ(listener.elapsed, c.elapsed);
            EXPECT_EQ(listener.limit, c.limit);
        }
    }
}

TEST(HvHighResTimer, TicksConvertAtTheCounterFrequency)
{
    // An assertion, because the frequency is the divisor when ticks become seconds.
    ASSERT_GT(HvHighResTimerFrequency(), 0);
    EXPECT_DOUBLE_EQ(HvHighResTimerTicksToSeconds(HvHighResTimerFrequency() * 3), 3.0);
    const int64_t a = HvHighResTimerTicks();
    const int64_t b = HvHighResTimerTicks();
    // Equality is allowed, since two reads in a row can fall within one tick.
    EXPECT_GE(b, a);
}

TEST(HvHighResTimer, ReadsAHandedInCounterAndThePlatformsOnceItIsGone)
{
    {
        // The inner scope matters: leaving it destroys the clock, and that puts the platform's
        // counter back in use.
        DrivenClock clock;
        EXPECT_EQ(HvHighResTimerTicks(), DrivenClock::kStart);
        DrivenClock::Advance(1.0);
        EXPECT_EQ(HvHighResTimerTicks(), DrivenClock::kStart + HvHighResTimerFrequency());
    }
    // The platform's counter again: read after it, never behind it.
    const int64_t platform = HvPlatformCounter();
    EXPECT_GE(HvHighResTimerTicks(), platform);
}

namespace
{
// Captures log lines for the duration of a test and restores the log after.
class LogCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLevel = HvLogGetLevel();
        savedDecor = HvLogGetDecor();
        // The time decoration is left out so that whole lines can be compared with fixed text.
        HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
        HvLogSetWriter(&LogCapture::Write, this);
    }
    void TearDown() override
    {
        // The writer holds a pointer to this fixture, which is destroyed after the test, so it
        // must be taken out here.
        HvLogSetWriter(nullptr, nullptr);
        HvLogSetLevel(savedLevel);
        HvLogSetDecor(savedDecor);
    }
    // Static, because the log takes a plain function with an argument. The line is copied into a
    // string, so it outlives the log's buffer.
    static void Write(void* arg, int, const char* line) { static_cast<LogCapture*>(arg)->lines.push_back(line); }

    std::vector<std::string> lines;
    int savedLevel = 0;
    int savedDecor = 0;
};

using TimerLog = LogCapture;
}

TEST_F(TimerLog, WrittenOnlyAtDetailedInMilliseconds)
{
    HvHighResTimer t;
    HvHighResTimerInit(&t);
    // Samples are in seconds and the log prints milliseconds: 0.001 and 0.003 become min 1, max 3
    // and avg 2.
    RunningStatsAdd(&t.stats, 0.001);
    RunningStatsAdd(&t.stats, 0.003);

    HvLogSetLevel(kHvLogDebug);
    HvHighResTimerLog(&t, "Buffer");
    EXPECT_TRUE(lines.empty());

    HvLogSetLevel(kHvLogDetailed);
    HvHighResTimerLog(&t, "Buffer");
    // A null name prints as empty text, which leaves two blanks in a row in the second line.
    HvHighResTimerLog(&t, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    // Decimal points whatever the process locale.
    EXPECT_EQ(lines[0], "HvHighResTimer Buffer count 2 min 1 max 3 avg 2 ms\n");
    EXPECT_EQ(lines[1], "HvHighResTimer  count 2 min 1 max 3 avg 2 ms\n");

    RunningStatsClear(&t.stats);
    RunningStatsAdd(&t.stats, 0.0025);
    lines.clear();
    HvHighResTimerLog(&t, "x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "HvHighResTimer x count 1 min 2.5 max 2.5 avg 2.5 ms\n");
}

TEST_F(TimerLog, TimedLockNeverEnteredLogsZeros)
{
    HvLogSetLevel(kHvLogDetailed);
    TimedLock lock;
    TimedLockInit(&lock);
    // Destroying the lock is what writes its timer's line, under the name that Init gave it. With
    // no entries the figures are zeros.
    TimedLockDestroy(&lock);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "HvHighResTimer SpectData count 0 min 0 max 0 avg 0 ms\n");
}

TEST(TimedLock, SerialisesAndCountsEveryEntryUnderContention)
{
    TimedLock lock;
    TimedLockInit(&lock);
    EXPECT_STREQ(lock.name, "SpectData");
    constexpr int kThreads = 4;
    constexpr int kEntries = 2000;
    // A plain int on purpose: if two threads were ever inside together, increments could be lost
    // and the total would miss 4 * 2000 = 8000.
    int shared = 0;
    std::atomic<bool> overlap { false };
    std::atomic<int> inside { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEntries; ++i)
            {
                TimedLockEnter(&lock);
                // fetch_add returns the value before the addition, so anything but 0 means another
                // thread is inside the lock.
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                ++shared;
                inside.fetch_sub(1);
                TimedLockLeave(&lock);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(shared, kThreads * kEntries);
    EXPECT_EQ(lock.timer.stats.count, kThreads * kEntries);
    // Each wait is measured from its own caller's start: never negative, and
    // never longer than the whole run.
    EXPECT_GE(RunningStatsMin(&lock.timer.stats), 0.0);
    EXPECT_LT(RunningStatsMax(&lock.timer.stats), 60.0);
    TimedLockDestroy(&lock);
}

TEST(TimedLock, AWaitingThreadLeavesTheHoldersTimerAloneAndMeasuresItsOwnWait)
{
    DrivenClock clock;
    TimedLock lock;
    TimedLockInit(&lock);
    TimedLockEnter(&lock);
    const int64_t holderStart = lock.timer.start;
    DrivenClock::Advance(0.010);
    // Read after the holder has entered, so that the next rise in the number of reads comes from
    // the waiter taking its start time.
    const int64_t readsBeforeWaiter = DrivenClock::Reads();
    std::atomic<bool> entered { false };
    std::thread waiter([&] {
        TimedLockEnter(&lock);
        entered = true;
        TimedLockLeave(&lock);
    });
    // The waiter has taken its start time once it has read the counter; only
    // then does the held lock keep it waiting for 30 ms of the test's clock.
    // (Waited for up to a minute: a thread on a busy machine may start late.)
    for (int i = 0; i < 60000 && DrivenClock::Reads() == readsBeforeWaiter; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DrivenClock::Advance(0.030);
    // A moment for the waiter to reach the lock (the checks hold however long
    // it takes): it neither enters nor writes the holder's timer.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(lock.timer.start, holderStart);
    EXPECT_EQ(lock.timer.stats.count, 1);
    TimedLockLeave(&lock);
    // Joined before the statistics are read, since the waiter adds its sample on its own thread.
    waiter.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(lock.timer.stats.count, 2);
    EXPECT_DOUBLE_EQ(RunningStatsMin(&lock.timer.stats), 0.0) << "the holder found the lock free";
    // The holder started at 0 ms, the waiter at 10 ms, and the lock came free at 40 ms. A start
    // shared between them would give 40 ms or spoil the holder's figure, not 30 ms.
    EXPECT_DOUBLE_EQ(RunningStatsMax(&lock.timer.stats), 0.030) << "the waiter's wait, from its own start";
    TimedLockDestroy(&lock);
}

TEST(TimeStamp, TextsHaveTheLogsLayout)
{
    TimeStamp stamp {};
    stamp.month = 11;
    stamp.day = 2;
    stamp.year = 2022;
    stamp.hour = 12;
    stamp.minute = 3;
    stamp.second = 7;
    stamp.millisecond = 42;
    char date[kTimeStampTextSize];
    char time[kTimeStampTextSize];
    // Month comes first, fields are padded with zeros, and the closing blank is part of the text,
    // which makes a date 11 characters long.
    EXPECT_STREQ(TimeStampDate(&stamp, date, sizeof date), "11-02-2022 ");
    EXPECT_STREQ(TimeStampTime(&stamp, time, sizeof time), "12:03:07.042 ");

    TimeStamp now {};
    TimeStampNow(&now);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
    EXPECT_EQ(std::strlen(TimeStampDate(&now, date, sizeof date)), 11u);
}

TEST(Mxcsr, FlushSetsBothBitsAndRestoreGivesTheExactEarlierValue)
{
    if (!HvPlatformHasFpControl())
        GTEST_SKIP() << "no floating-point control register";
    EXPECT_EQ(MxcsrDenormalBits(), 0x8040u);
    const uint32_t original = MxcsrGet();
    // Starts with neither bit, with 0x8000 alone and with 0x0040 alone. Restoring must bring back
    // the whole value, as clearing both bits would lose one that was set before.
    for (uint32_t start : { original & ~0x8040u, (original & ~0x8040u) | 0x8000u, (original & ~0x8040u) | 0x0040u })
    {
        MxcsrSet(start);
        MxcsrState state;
        MxcsrFlushDenormals(&state);
        EXPECT_EQ(MxcsrGet() & 0x8040u, 0x8040u);
        MxcsrRestore(&state);
        EXPECT_EQ(MxcsrGet(), start);
    }
    // The loop leaves the last start value in the register, which would change the arithmetic of
    // later tests on this thread.
    MxcsrSet(original);
}

TEST(Mxcsr, DenormalsFlushToZeroOnlyInsideTheScope)
{
    if (!HvPlatformHasFpControl())
        GTEST_SKIP() << "no floating-point control register";
    // Volatile keeps the compiler from working out the product in advance, or the register would
    // have no effect on it. The product, 1e-40, is below the smallest normal float, about 1.2e-38,
    // but can still be held as a denormal.
    volatile float tiny = 1e-30f;
    volatile float scale = 1e-10f;
    const uint32_t before = MxcsrGet();
    {
        MxcsrFlushScope scope;
        const float result = tiny * scale;
        EXPECT_EQ(result, 0.0f);
    }
    EXPECT_EQ(MxcsrGet(), before);
    // The product survives outside the scope just when neither bit was set beforehand.
    if ((before & 0x8040u) == 0)
    {
        const float result = tiny * scale;
        EXPECT_GT(result, 0.0f);
    }
}
