/*
 * Exercises the HvfxC container through a small derived container that builds a GainFx and reports
 * into an EffectProbe. A test builds a context with MakeContext, hands it to CreateEffect, pushes
 * buffers through ProcessOnes and then reads the counters, the parameter records, the probe or the
 * captured log. A context the container accepts becomes the container's, while a refused or merely
 * compared one is deleted by the test. Overrun tests put a DrivenClock in place and let GainFx
 * move it from inside Process, so durations are exact. The probe is declared before the container
 * because the effect's destructor still writes to it.
 */
#include "DrivenClock.h"
#include "FxAlloc.h"
#include "FxParamFmt.h"
#include "FxTiming.h"
#include "HvLog.h"
#include "HvPlatform.h"
#include "HvfxC.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Observations shared by a test and the effects its container builds.
struct EffectProbe
{
    int resets = 0;
    int deletes = 0;
    int sidechainChanges = 0;
    int processCalls = 0;
    // Read inside Process, since the container has put the caller's mode back by the time its own
    // Process returns.
    uint32_t fpControlInProcess = 0;
    double processSeconds = 0.0;  // how far each Process moves a DrivenClock on
};

// A gain stage: multiplies every channel by its "Gain" parameter.
class GainFx : public Fx
{
public:
    // Inputs and outputs get the same count, so the loop over numOut in Process can index in[] as
    // well.
    GainFx(float rate, int channels, EffectProbe* probe_) : Fx(rate, channels, channels, "gain"), probe(probe_)
    {
        // The upper bound 4 is what GetMax() on the bound record reports, in place of the 1 of an
        // unbound one.
        FxParamInit(&gain, this, "Gain", 0.0f, 4.0f, 1.0f, nullptr, false);
        // Process does not read this one. It gives the container a second parameter to bind, under
        // a name its record does not own.
        FxParamInit(&mix, this, "Mix", 0.0f, 1.0f, 1.0f, nullptr, false);
    }
    ~GainFx() override { ++probe->deletes; }

    void Process(float* in[], float* out[], int64_t n) override
    {
        ++probe->processCalls;
        probe->fpControlInProcess = MxcsrGet();
        // Moving the clock within the call makes the step count as processing time. With the
        // default of 0 seconds it adds nothing.
        DrivenClock::Advance(probe->processSeconds);
        // Each sample is read before the same index is written, so in and out may be the same
        // buffers, as ProcessOnes passes them.
        for (int c = 0; c < numOut; ++c)
            for (int64_t i = 0; i < n; ++i)
                out[c][i] = in[c][i] * gain.value;
    }
    void ResetState() override { ++probe->resets; }
    void SidechainChanged() override { ++probe->sidechainChanges; }

    FxParam gain;
    FxParam mix;
    EffectProbe* probe;
};

// Carries a field the base class does not know, to show that ContextDiffers looks at the base
// fields only.
class TestContext : public HvfxContext
{
public:
    ~TestContext() override = default;
    int extra = 0;
};

// Copies the text into FxMalloc memory, for records flagged kFxUIParamOwnsName: DeleteEffect
// releases such a name, so a string literal must not be passed with that flag. "Gain L" takes 7
// bytes with its terminator.
char* OwnedName(const char* text)
{
    auto* name = static_cast<char*>(FxMalloc(strlen(text) + 1));
    strcpy(name, text);
    return name;
}

// A container that follows the CreateEffect contract with one GainFx.
class TestContainer : public HvfxC
{
public:
    // The probe must outlive the container: the destructor deletes the effect.
    explicit TestContainer(EffectProbe* probe_) : probe(*probe_) {}

    HvfxContext* NewContext() const override { return new TestContext(); }

    // The support check comes first, so a refusal leaves the container untouched and the context
    // with the caller. After AdoptContext the context belongs to the container. Call
    // DeleteEffect() before creating again, because m_fx is simply overwritten here.
    bool CreateEffect(HvfxContext* newContext) override
    {
        if (!IsContextSupported(newContext))
            return false;
        AdoptContext(newContext);
        // The channel count is numIn alone, so a sidechain-only context with 0 inputs builds a
        // GainFx with no channels.
        auto* fx = new GainFx(newContext->sampleRate, newContext->numIn, &probe);
        m_fx = fx;
        // The record points into the effect object itself, so it has to be detached before that
        // object is freed.
        GetParam(0)->Init(OwnedName("Gain L"), &FxFmtDb, kFxUIParamOwnsName, &fx->gain);
        // A literal with flags 0: the record does not own it, and the name is still there after
        // DeleteEffect.
        GetParam(1)->Init("Mix", &FxFmtDb, 0, &fx->mix);
        // Has to follow the assignment to m_fx, because Reset passes the call on to the effect.
        // This accounts for the first of the resets the probe counts.
        Reset();
        return true;
    }

    // The cast holds because CreateEffect stores nothing but a GainFx in m_fx. Without an effect
    // the result is null.
    GainFx* Gain() const { return static_cast<GainFx*>(m_fx); }
    // Sets the counter directly, so its upper limit can be tested without running some two billion
    // buffers.
    void SetNumOver(int n) { numOver = n; }

    EffectProbe& probe;
};

// The caller owns the result until CreateEffect accepts it.
TestContext* MakeContext(float rate, int numIn, int numSc, int numOut)
{
    auto* c = new TestContext();
    c->sampleRate = rate;
    c->numIn = numIn;
    c->numSc = numSc;
    c->numOut = numOut;
    return c;
}

// Runs one in-place buffer of n samples of the value 1 on two channels.
void ProcessOnes(HvfxC* container, int64_t n, std::vector<float>* left = nullptr)
{
    // One element more than n keeps data() a usable pointer when n is 0. The spare sample is
    // outside the processed range and stays 1.
    std::vector<float> l(static_cast<size_t>(n) + 1, 1.0f);
    std::vector<float> r(static_cast<size_t>(n) + 1, 1.0f);
    float* channels[2] = { l.data(), r.data() };
    container->Process(channels, channels, n);
    if (left != nullptr)
        *left = l;
}
}

// ---------------------------------------------------------------------------
// Construction and the base answers

TEST(HvfxC, FreshContainerAnswersWithTheBaseValues)
{
    // Must exist before the container, or the constructor's log line would be missed.
    LogCapture capture(kHvLogInfo);
    EffectProbe probe;
    TestContainer container(&probe);
    EXPECT_EQ(capture.Count("HvfxC constructor"), 1);
    EXPECT_EQ(container.GetNumParams(), 157);
    EXPECT_EQ(container.GetLatency(), 0);
    EXPECT_EQ(container.ReservedQueryInt(), -1);
    EXPECT_TRUE(container.ReservedQueryFlag());
    // Steps of 7 try 29 opcodes from 0 to 196; the base class answers 0 to each.
    for (int op = 0; op < 200; op += 7)
        EXPECT_EQ(container.Dispatcher(op, 1, 2, nullptr, nullptr, 0.5f), 0);
    EXPECT_EQ(container.GetContext(), nullptr);
    EXPECT_EQ(container.GetFx(), nullptr);
    // Valid indices run from 0 to 156. One step outside on either side gives null, not a stray
    // pointer.
    EXPECT_EQ(container.GetParam(-1), nullptr);
    EXPECT_EQ(container.GetParam(157), nullptr);
    ASSERT_NE(container.GetParam(156), nullptr);
    EXPECT_EQ(container.GetParam(156)->GetPickupState(), kFxPickupTracking);
    EXPECT_EQ(container.GetParam(156)->GetMax(), 1.0f);
}

TEST(HvfxC, NewContextHasTheDefaultsAndIsNotKept)
{
    EffectProbe probe;
    TestContainer container(&probe);
    HvfxC& base = container;
    // The qualified call bypasses the override in TestContainer, which would return a TestContext
    // instead of the base defaults.
    HvfxContext* c = base.HvfxC::NewContext();
    EXPECT_EQ(c->sampleRate, 48000.0f);
    EXPECT_EQ(c->numIn, 2);
    EXPECT_EQ(c->numSc, 0);
    EXPECT_EQ(c->numOut, 2);
    EXPECT_EQ(container.GetContext(), nullptr);
    delete c;
}

// ---------------------------------------------------------------------------
// Contexts

TEST(HvfxC, ContextDiffersFollowsTheFourBaseFields)
{
    EffectProbe probe;
    TestContainer container(&probe);
    TestContext* current = MakeContext(48000.0f, 2, 0, 2);
    // With nothing adopted yet there is nothing to match, so a context counts as different.
    EXPECT_TRUE(container.ContextDiffers(current)) << "no current context yet";
    // From here the container owns current, which is why this test never deletes it.
    ASSERT_TRUE(container.CreateEffect(current));

    TestContext* same = MakeContext(48000.0f, 2, 0, 2);
    same->extra = 99;  // a derived field takes no part
    EXPECT_FALSE(container.ContextDiffers(same));
    delete same;

    struct Change
    {
        float rate;
        int numIn;
        int numSc;
        int numOut;
    };
    // Each row departs from 48000/2/0/2 in one field. NaN is unequal to every number, so that row
    // must count as different too.
    const Change changes[] = { { 44100.0f, 2, 0, 2 },
                               { 48000.0f, 1, 0, 2 },
                               { 48000.0f, 2, 1, 2 },
                               { 48000.0f, 2, 0, 1 },
                               { std::numeric_limits<float>::quiet_NaN(), 2, 0, 2 } };
    for (const Change& c : changes)
    {
        TestContext* other = MakeContext(c.rate, c.numIn, c.numSc, c.numOut);
        EXPECT_TRUE(container.ContextDiffers(other)) << c.rate << " " << c.numIn << " " << c.numSc << " " << c.numOut;
        delete other;
    }
    // A null argument counts as different, and Equals likewise answers false, so neither call
    // needs a check beforehand.
    EXPECT_TRUE(container.ContextDiffers(nullptr));
    EXPECT_FALSE(current->Equals(nullptr));
}

struct SupportCase
{
    float rate;
    int numIn;
    int numSc;
    int numOut;
    bool supported;
};

class HvfxCSupport : public ::testing::TestWithParam<SupportCase>
{
};

// Asks IsContextSupported first and then tries CreateEffect, so the query and the actual creation
// must agree for every row.
TEST_P(HvfxCSupport, AcceptsOnlyFormatsTheEffectCanRun)
{
    const SupportCase& c = GetParam();
    EffectProbe probe;
    TestContainer container(&probe);
    TestContext* context = MakeContext(c.rate, c.numIn, c.numSc, c.numOut);
    EXPECT_EQ(container.IsContextSupported(context), c.supported);
    // A refused context is not taken and builds nothing.
    const bool created = container.CreateEffect(context);
    EXPECT_EQ(created, c.supported);
    EXPECT_EQ(container.GetFx() != nullptr, c.supported);
    // An accepted context is the container's by now, and deleting it here as well would free it
    // twice.
    if (!created)
        delete context;
}

const float kInf = std::numeric_limits<float>::infinity();
// The rows mark the edges of what is accepted. 192000 Hz passes and 192001 fails. Inputs plus
// sidechain channels may reach 4 (0+4, 2+2) but not 5 (2+3, 1+4), while 3 inputs or 3 outputs fail
// on their own. Rates that are NaN, infinite, zero or negative are refused, as are negative
// channel counts.
INSTANTIATE_TEST_SUITE_P(Cases, HvfxCSupport,
                         ::testing::Values(SupportCase { 192000.0f, 2, 0, 2, true },
                                           SupportCase { 44100.0f, 1, 0, 1, true },
                                           SupportCase { 48000.0f, 0, 4, 2, true },
                                           SupportCase { 48000.0f, 2, 2, 2, true },
                                           SupportCase { 48000.0f, 3, 0, 2, false },
                                           SupportCase { 48000.0f, 2, 0, 3, false },
                                           SupportCase { 192001.0f, 2, 0, 2, false },
                                           SupportCase { 48000.0f, 2, 3, 2, false },
                                           SupportCase { 48000.0f, 1, 4, 1, false },
                                           SupportCase { std::numeric_limits<float>::quiet_NaN(), 2, 0, 2, false },
                                           SupportCase { kInf, 2, 0, 2, false },
                                           SupportCase { 0.0f, 2, 0, 2, false },
                                           SupportCase { -48000.0f, 2, 0, 2, false },
                                           SupportCase { 48000.0f, -1, 0, 2, false },
                                           SupportCase { 48000.0f, 2, -1, 2, false },
                                           SupportCase { 48000.0f, 2, 0, -1, false }));

TEST(HvfxC, NullContextIsNotSupported)
{
    EffectProbe probe;
    TestContainer container(&probe);
    EXPECT_FALSE(container.IsContextSupported(nullptr));
}

// ---------------------------------------------------------------------------
// Processing

TEST(HvfxC, ProcessWithoutAnEffectLeavesTheAudioAndStatisticsAlone)
{
    EffectProbe probe;
    TestContainer container(&probe);
    // The smallest denormal is the telling sample: arithmetic with flushing on would turn it into
    // zero.
    std::vector<float> l = { 0.25f, -1.0f, std::numeric_limits<float>::denorm_min(), 3.0f };
    const std::vector<float> before = l;
    float* channels[1] = { l.data() };
    const uint32_t fpBefore = MxcsrGet();
    container.Process(channels, channels, static_cast<int64_t>(l.size()));
    // Compares bytes rather than float values, so even a change of representation would show.
    EXPECT_EQ(memcmp(l.data(), before.data(), l.size() * sizeof(float)), 0);
    EXPECT_EQ(MxcsrGet(), fpBefore);
    EXPECT_EQ(container.GetBufferLengths()->count, 0);
    EXPECT_EQ(container.GetBufferTimes()->count, 0);
    EXPECT_EQ(container.GetNumOver(), 0);
}

TEST(HvfxC, ProcessRunsTheEffectWithHandedOverValuesAndCounts)
{
    EffectProbe probe;
    TestContainer container(&probe);
    ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
    // Writes the record only. GainFx reads its own gain.value, so an output of 1 * 2 = 2 proves
    // the value was handed over for the buffer.
    container.GetParam(0)->SetValue(2.0f);
    std::vector<float> left;
    ProcessOnes(&container, 64, &left);
    EXPECT_EQ(left[0], 2.0f);
    // Index 63 is the last processed sample, so the new gain holds from the first sample to the
    // last.
    EXPECT_EQ(left[63], 2.0f);
    ProcessOnes(&container, 128);
    EXPECT_EQ(container.GetBufferLengths()->count, 2);
    EXPECT_EQ(container.GetBufferLengths()->min, 64.0);
    EXPECT_EQ(container.GetBufferLengths()->max, 128.0);
    EXPECT_EQ(container.GetBufferTimes()->count, 2);
    // This test runs without a DrivenClock, so the measured time varies and only its sign can be
    // checked.
    EXPECT_GE(container.GetBufferTimes()->min, 0.0);
}

TEST(HvfxC, ProcessFlushesDenormalsInsideAndRestoresTheModeOnExit)
{
    if (!HvPlatformHasFpControl())
        GTEST_SKIP() << "no floating-point control register";
    EffectProbe probe;
    TestContainer container(&probe);
    ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
    const uint32_t original = MxcsrGet();
    const uint32_t denormalBits = MxcsrDenormalBits();
    // Starts with the denormal bits clear, with 0x8000 set, and with all of them set. The
    // container must restore the caller's exact word: merely clearing the bits on exit would pass
    // the first start and fail the third.
    for (uint32_t start : { original & ~denormalBits, original | 0x8000u, original | denormalBits })
    {
        MxcsrSet(start);
        ProcessOnes(&container, 16);
        EXPECT_EQ(probe.fpControlInProcess & denormalBits, denormalBits);
        EXPECT_EQ(MxcsrGet(), start);
    }
    // Puts the thread's own mode back, so later tests do not inherit the last start value.
    MxcsrSet(original);
}

TEST(HvfxC, BufferLongerThanItsAudioCountsAsOverrunAtAnyLogLevel)
{
    DrivenClock clock;
    EffectProbe probe;
    TestContainer container(&probe);
    ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
    // 480 samples at 48000 Hz last 10 ms.
    probe.processSeconds = 0.009;
    {
        LogCapture detailed(kHvLogDetailed);
        ProcessOnes(&container, 480);
        EXPECT_EQ(container.GetNumOver(), 0);
        EXPECT_EQ(detailed.Count("overrun detected"), 0);
    }
    // Twice the 10 ms the audio lasts, where the 9 ms before stayed just under it.
    probe.processSeconds = 0.020;
    {
        // At this level the overrun raises the counter but writes no line; the text appears only
        // at the detailed level.
        LogCapture quiet(kHvLogInfo);
        ProcessOnes(&container, 480);
        EXPECT_EQ(container.GetNumOver(), 1);
        EXPECT_EQ(quiet.Count("overrun detected"), 0);
    }
    {
        LogCapture detailed(kHvLogDetailed);
        ProcessOnes(&container, 480);
        EXPECT_EQ(container.GetNumOver(), 2);
        EXPECT_EQ(detailed.Count("overrun detected: 480 samps took 20 ms, expected < 10 ms"), 1) << detailed.All();
    }
    // Overrun buffers enter the time statistics like the others: one of 9 ms and two of 20 ms.
    EXPECT_EQ(container.GetBufferTimes()->count, 3);
    EXPECT_DOUBLE_EQ(container.GetBufferTimes()->min, 0.009);
    EXPECT_DOUBLE_EQ(container.GetBufferTimes()->max, 0.020);
}

TEST(HvfxC, OverrunCountStopsAtItsLargestValue)
{
    DrivenClock clock;
    EffectProbe probe;
    TestContainer container(&probe);
    ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
    // One more increment would overflow a signed 32-bit value, so the count has to stay where it
    // is.
    container.SetNumOver(INT32_MAX);  // as after weeks of overruns
    probe.processSeconds = 0.003;     // 48 samples at 48000 Hz last 1 ms
    ProcessOnes(&container, 48);
    EXPECT_EQ(container.GetNumOver(), INT32_MAX);
    EXPECT_EQ(container.GetBufferLengths()->count, 1) << "the buffer itself is still counted";
}

// Zero samples last 0 ms, so any time spent at all would exceed the audio's length. Such a buffer
// must not count as an overrun, though the effect is still called and the length recorded.
TEST(HvfxC, EmptyBufferIsCountedButIsNoOverrun)
{
    EffectProbe probe;
    TestContainer container(&probe);
    ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
    ProcessOnes(&container, 0);
    EXPECT_EQ(container.GetNumOver(), 0);
    EXPECT_EQ(container.GetBufferLengths()->count, 1);
    EXPECT_EQ(probe.processCalls, 1);
}

// ---------------------------------------------------------------------------
// Effect life

TEST(HvfxC, CreateEffectBindsAndResetsAndResetReachesTheEffect)
{
    LogCapture capture(kHvLogInfo);
    EffectProbe probe;
    TestContainer container(&probe);
    TestContext* context = MakeContext(44100.0f, 1, 0, 1);
    ASSERT_TRUE(container.CreateEffect(context));
    EXPECT_EQ(container.GetContext(), context);
    EXPECT_EQ(container.Gain()->GetNumIn(), 1);
    EXPECT_EQ(container.GetParam(0)->GetEngineParam(), &container.Gain()->gain);
    EXPECT_EQ(container.GetParam(0)->GetMax(), 4.0f);
    EXPECT_EQ(probe.resets, 1);
    container.Reset();
    EXPECT_EQ(probe.resets, 2);
    // One line comes from the Reset inside CreateEffect, the other from the explicit call.
    EXPECT_EQ(capture.Count("Reset()"), 2);
}

TEST(HvfxC, ResetAndDeleteWithoutAnEffectAreHarmless)
{
    EffectProbe probe;
    TestContainer container(&probe);
    container.Reset();
    container.DeleteEffect();
    container.SetNumSidechain(2);
    EXPECT_EQ(container.GetFx(), nullptr);
}

TEST(HvfxC, DeleteEffectFreesOwnedNamesAndDetachesEveryRecord)
{
    LogCapture capture(kHvLogInfo);
    EffectProbe probe;
    TestContainer container(&probe);
    ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
    container.GetParam(0)->SetValue(3.0f);
    // The records belong to the container, not the effect, so these pointers stay valid across
    // DeleteEffect.
    FxUIParam* gain = container.GetParam(0);
    FxUIParam* mix = container.GetParam(1);
    container.DeleteEffect();

    EXPECT_EQ(capture.Count("DeleteEffect()"), 1);
    EXPECT_EQ(probe.deletes, 1);
    EXPECT_EQ(container.GetFx(), nullptr);
    EXPECT_EQ(container.GetContext(), nullptr);
    char text[kFxParamTextSize];
    // The owned name is gone with its memory, so the record reads as empty instead of pointing at
    // freed text.
    EXPECT_STREQ(gain->GetName(text), "");
    // The flag goes together with the name; left set, it would claim ownership of memory already
    // released.
    EXPECT_EQ(gain->GetFlags() & kFxUIParamOwnsName, 0);
    EXPECT_STREQ(mix->GetName(text), "Mix");
    EXPECT_EQ(gain->GetEngineParam(), nullptr);
    EXPECT_EQ(mix->GetEngineParam(), nullptr);
    EXPECT_EQ(gain->GetValue(), 3.0f) << "values and ranges stay";
    EXPECT_EQ(gain->GetMax(), 4.0f);

    // The host may still write: the record takes it, the freed engine never sees it.
    gain->SetValue(1.5f);
    EXPECT_EQ(gain->GetValue(), 1.5f);
}

TEST(HvfxC, FailedRecreationLeavesNoEffectAndRecordsSafe)
{
    EffectProbe probe;
    TestContainer container(&probe);
    ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
    FxUIParam* gain = container.GetParam(0);
    container.DeleteEffect();
    // 384000 Hz is above the accepted 192000, so creation fails after the old effect has already
    // been deleted.
    TestContext* refused = MakeContext(384000.0f, 2, 0, 2);
    EXPECT_FALSE(container.CreateEffect(refused));
    delete refused;  // the caller keeps a refused context
    EXPECT_EQ(container.GetFx(), nullptr);
    EXPECT_EQ(container.GetContext(), nullptr);
    gain->SetValue(2.5f);
    EXPECT_EQ(gain->GetEngineParam(), nullptr);
    ProcessOnes(&container, 32);  // passes through
    container.Reset();

    ASSERT_TRUE(container.CreateEffect(MakeContext(96000.0f, 2, 0, 2)));
    // A caller may hold a record pointer across deletion, a failed creation and a new effect; the
    // record is bound again in place.
    EXPECT_EQ(container.GetParam(0), gain) << "records keep their addresses";
    EXPECT_EQ(gain->GetEngineParam(), &container.Gain()->gain);
    char text[kFxParamTextSize];
    EXPECT_STREQ(gain->GetName(text), "Gain L");
}

TEST(HvfxC, SetNumSidechainReachesContextAndEffect)
{
    EffectProbe probe;
    TestContainer container(&probe);
    ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
    // One call has to update the context, update the effect and notify it exactly once.
    container.SetNumSidechain(2);
    EXPECT_EQ(container.GetContext()->numSc, 2);
    EXPECT_EQ(container.Gain()->GetNumSc(), 2);
    EXPECT_EQ(probe.sidechainChanges, 1);
}

// ---------------------------------------------------------------------------
// Destruction

TEST(HvfxC, DestructorLogsEmptyStatisticsAsZeros)
{
    LogCapture capture(kHvLogInfo);
    {
        // The inner scope ends while the capture is still alive, so the destructor's lines can be
        // counted afterwards.
        EffectProbe probe;
        TestContainer container(&probe);
    }
    EXPECT_EQ(capture.Count("~HvfxC()"), 1);
    // With no buffers counted, the minimum, maximum and average must print as 0, not as starting
    // values or the result of dividing by zero.
    EXPECT_EQ(capture.Count("buffer lengths: count 0 min 0 max 0 avg 0"), 1);
    EXPECT_EQ(capture.Count("buffer times: count 0 min 0 max 0 avg 0 ms numOver 0"), 1);
    EXPECT_EQ(capture.Count("DeleteEffect()"), 0);
}

TEST(HvfxC, DestructorLogsItsLinesBeforeItDeletesTheEffect)
{
    LogCapture capture(kHvLogInfo);
    // Outside the inner scope, since the effect's destructor writes to it as the container goes
    // away.
    EffectProbe probe;
    {
        TestContainer container(&probe);
        ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
        // Drops the lines from construction and creation, leaving just those the destructor
        // writes.
        capture.lines.clear();
    }
    const char* order[] = { "~HvfxC()", "buffer lengths: ", "buffer times: ", "DeleteEffect()" };
    // An exact count rules out extra lines, and stopping here on a mismatch keeps the loop below
    // from indexing past the end.
    ASSERT_EQ(capture.lines.size(), std::size(order)) << capture.All();
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_NE(capture.lines[i].find(order[i]), std::string::npos) << i << ": " << capture.lines[i];
}

TEST(HvfxC, DestructorDeletesTheEffectAndLogsTheStatistics)
{
    LogCapture capture(kHvLogInfo);
    EffectProbe probe;
    {
        TestContainer container(&probe);
        ASSERT_TRUE(container.CreateEffect(MakeContext(48000.0f, 2, 0, 2)));
        ProcessOnes(&container, 100);
        ProcessOnes(&container, 300);
    }
    EXPECT_EQ(probe.deletes, 1);
    // The average is (100 + 300) / 2 = 200.
    EXPECT_EQ(capture.Count("buffer lengths: count 2 min 100 max 300 avg 200"), 1);
    EXPECT_EQ(capture.Count("numOver 0"), 1);
    EXPECT_EQ(capture.Count("DeleteEffect()"), 1);
}
