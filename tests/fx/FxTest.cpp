/*
 * Runs small logging effects through Run and compares the order, lengths and positions of the
 * calls they get with hand-computed lists. The first tests cover how a buffer is cut into fixed
 * blocks or chunks, then activation, parameter hand-over and the ramps with queued actions that
 * InterpFx adds. The parameter tests put a value in pending, let a later Run take it up, and read
 * the outcome from the callback log and the parameter's own fields. Events pile up over the life
 * of an effect, so tests that care about a later phase clear the list first. The expected lists
 * are exact: an extra, lost or reordered call fails the test.
 */
#include "Fx.h"
#include "FxParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Writes what the driver does to it as a list of short event texts.
class RecordingFx : public Fx
{
public:
    // gain goes from 0 to 10 and starts at 1, so a value of 1 in the tests below means that
    // nothing was applied.
    RecordingFx(int nIn = 1, int nOut = 1) : Fx(48000.0f, nIn, nOut, "recording")
    {
        FxParamInit(&gain, this, "gain", 0.0f, 10.0f, 1.0f, &GainChanged, false);
    }
    ~RecordingFx() override = default;

    void Process(float* in[], float* out[], int64_t n) override
    {
        events.push_back("process " + std::to_string(n));
        lengths.push_back(n);
        // Offsets are taken from base, so they tell which part of the buffer a call got. They mean
        // something only once base points into the same audio, as RunBuffers arranges.
        if (numIn > 0)
            inOffsets.push_back(in[0] - base);
        if (numOut > 0)
            outOffsets.push_back(out[0] - base);
        // Sidechain pointers follow the main inputs in the same array. With 2 inputs and 2
        // sidechains the last one is in[3]; an effect with a single input records nothing here.
        if (numIn + numSc > 1)
            lastInPointer = in[numIn + numSc - 1];
    }
    void PostProcess(float*[], float*[], int64_t n) override { events.push_back("post " + std::to_string(n)); }
    void BlockStart() override { events.push_back("block"); }
    void ActiveChanged(bool active) override { events.push_back(active ? "active" : "inactive"); }
    void ClearHistory() override { events.push_back("clear"); }
    void SidechainChanged() override { events.push_back("sidechain"); }
    // Lets a test refuse parameters for a while: with accept false, a run leaves pending values
    // where they are.
    bool CanApplyParams() override { return accept; }

    static void GainChanged(FxParam* p, Fx* owner)
    {
        // The cast is valid because the owner given for these parameters is a RecordingFx. Going
        // through int keeps the text short: 4.0 is logged as "gain 4", and a fraction would be cut
        // off.
        static_cast<RecordingFx*>(owner)->events.push_back("gain " + std::to_string(static_cast<int>(p->value)));
    }

    FxParam gain;
    bool accept = true;
    float* base = nullptr;
    float* lastInPointer = nullptr;
    std::vector<std::string> events;
    std::vector<int64_t> lengths;
    std::vector<std::ptrdiff_t> inOffsets;
    std::vector<std::ptrdiff_t> outOffsets;
};

// Runs the effect in place over consecutive buffers of the given lengths.
void RunBuffers(RecordingFx* fx, const std::vector<int64_t>& bufferLengths)
{
    int64_t total = 0;
    for (int64_t n : bufferLengths)
        total += n;
    // One extra element keeps data() pointing at real storage when all the lengths are 0.
    std::vector<float> audio(static_cast<size_t>(total) + 1);
    // Set anew on each call, so offsets recorded by a second RunBuffers call count from the start
    // of that call's own audio.
    fx->base = audio.data();
    int64_t offset = 0;
    for (int64_t n : bufferLengths)
    {
        float* channels[1] = { audio.data() + offset };
        fx->Run(channels, channels, n);
        offset += n;
    }
}

std::vector<std::string> Without(const std::vector<std::string>& events, const char* prefix)
{
    std::vector<std::string> kept;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // Dropping "process" removes "process 4" but keeps "gain 10", in the order logged.
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) != 0)
            kept.push_back(e);
    return kept;
}
}

// ---------------------------------------------------------------------------
// Fixed blocks and chunks

TEST(FxRun, FixedBlocksNeverCrossABoundaryAndSurviveBetweenBuffers)
{
    RecordingFx fx;
    fx.SetFixedBlock(true);
    fx.SetBlockSize(512);
    RunBuffers(&fx, { 300, 300, 300, 300 });
    // The first buffer fills the block to 300. The second has 212 samples left to the boundary at
    // 512, then opens a new block with its last 88. The third takes that to 388, so the fourth is
    // cut after 124. "block" appears only where a block begins, not where a buffer does.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "active", "block", "process 300", "process 212", "block",
                                                     "process 88", "process 300", "process 124", "block",
                                                     "process 176" }));
    EXPECT_EQ(fx.inOffsets, (std::vector<std::ptrdiff_t> { 0, 300, 512, 600, 900, 1024 }));
    EXPECT_EQ(fx.outOffsets, fx.inOffsets);
    // 1200 samples make two full blocks of 512 and leave 176 in the third.
    EXPECT_EQ(fx.GetBlockPos(), 176u);
}

TEST(FxRun, ChunkOnlyCapsTheLengthWithoutBlockStarts)
{
    RecordingFx fx;
    fx.SetFixedBlock(true);
    fx.SetChunkOnly(true);
    fx.SetBlockSize(1024);
    RunBuffers(&fx, { 2500, 10 });
    // 2500 is cut into 1024, 1024 and 452. The next buffer starts a new chunk with its 10 samples
    // instead of topping up the 452, which is why the block position stays at 0.
    EXPECT_EQ(fx.lengths, (std::vector<int64_t> { 1024, 1024, 452, 10 }));
    EXPECT_EQ(fx.inOffsets, (std::vector<std::ptrdiff_t> { 0, 1024, 2048, 2500 }));
    EXPECT_EQ(std::count(fx.events.begin(), fx.events.end(), "block"), 0);
    EXPECT_EQ(fx.GetBlockPos(), 0u);
}

TEST(FxRun, EmptyBufferReachesOnlyANonFixedEffect)
{
    RecordingFx plain;
    RunBuffers(&plain, { 0 });
    // Without fixed blocks the buffer is handed on whole, so Process must cope with a length of 0.
    EXPECT_EQ(plain.lengths, (std::vector<int64_t> { 0 }));

    RecordingFx fixed;
    fixed.SetFixedBlock(true);
    fixed.SetBlockSize(64);
    RunBuffers(&fixed, { 0 });
    EXPECT_TRUE(fixed.lengths.empty());
    // An empty buffer still activates a fixed-block effect, though no block starts and no sample
    // is processed.
    EXPECT_EQ(fixed.events, (std::vector<std::string> { "active" }));
}

TEST(FxRun, NegativeLengthProcessesNothing)
{
    RecordingFx fixed;
    fixed.SetFixedBlock(true);
    fixed.SetBlockSize(64);
    float sample[1] = {};
    float* channels[1] = { sample };
    fixed.Run(channels, channels, -5);
    EXPECT_TRUE(fixed.lengths.empty());

    RecordingFx plain;
    plain.Run(channels, channels, -5);
    // The negative length arrives as 0, so Process never has to deal with -5.
    EXPECT_EQ(plain.lengths, (std::vector<int64_t> { 0 }));
}

TEST(FxRun, PostProcessFollowsEveryProcessCallWhenSet)
{
    RecordingFx fx;
    fx.SetPostProcess(true);
    fx.SetFixedBlock(true);
    fx.SetChunkOnly(true);
    fx.SetBlockSize(100);
    RunBuffers(&fx, { 150 });
    // PostProcess gets the length of the Process call just before it, piece by piece, and not once
    // for the whole buffer of 150.
    EXPECT_EQ(fx.events,
              (std::vector<std::string> { "active", "process 100", "post 100", "process 50", "post 50" }));
}

TEST(FxRun, BlockSizeZeroBecomesOne)
{
    RecordingFx fx;
    fx.SetBlockSize(0);
    // A block of 0 samples could never use up a buffer, so 1 is the smallest size kept.
    EXPECT_EQ(fx.GetBlockSize(), 1u);
    fx.SetFixedBlock(true);
    RunBuffers(&fx, { 3 });
    EXPECT_EQ(fx.lengths, (std::vector<int64_t> { 1, 1, 1 }));
}

TEST(FxRun, SidechainPointersAreCarriedThroughFixedBlocks)
{
    RecordingFx fx(2, 2);
    fx.SetNumSidechain(2);
    fx.SetFixedBlock(true);
    fx.SetBlockSize(4);
    std::vector<float> audio(4 * 10);
    fx.base = audio.data();
    // Four channels of 10 samples lie one after another in audio: two main inputs, then two
    // sidechains. The outputs reuse the two main inputs, so the effect runs in place.
    float* in[4] = { &audio[0], &audio[10], &audio[20], &audio[30] };
    float* out[2] = { &audio[0], &audio[10] };
    fx.Run(in, out, 10);
    EXPECT_EQ(fx.lengths, (std::vector<int64_t> { 4, 4, 2 }));
    // The third block starts after 4 + 4 samples, and the last channel starts at 30, hence 38.
    EXPECT_EQ(fx.lastInPointer, &audio[38]) << "the last sidechain pointer was advanced with the others";
}

TEST(Fx, ChannelCountsStayWithinTheDrivers)
{
    RecordingFx wide(9, 7);
    // Counts are clamped on both sides: at most 4 inputs and 4 outputs, at most 2 sidechains, and
    // negative numbers become 0.
    EXPECT_EQ(wide.GetNumIn(), 4);
    EXPECT_EQ(wide.GetNumOut(), 4);
    RecordingFx negative(-1, -2);
    EXPECT_EQ(negative.GetNumIn(), 0);
    EXPECT_EQ(negative.GetNumOut(), 0);

    RecordingFx stereo(2, 2);
    stereo.SetNumSidechain(5);
    EXPECT_EQ(stereo.GetNumSc(), 2);
    stereo.SetNumSidechain(-3);
    EXPECT_EQ(stereo.GetNumSc(), 0);
    // One notice for each of the two calls, although both asked for a count out of range.
    EXPECT_EQ(std::count(stereo.events.begin(), stereo.events.end(), "sidechain"), 2);
}

// ---------------------------------------------------------------------------
// Activation and reset

TEST(Fx, FirstRunActivatesAndResetDeactivatesAndClears)
{
    RecordingFx fx;
    EXPECT_FALSE(fx.IsStarted());
    EXPECT_STREQ(fx.GetName(), "recording");
    RunBuffers(&fx, { 8, 8 });
    EXPECT_TRUE(fx.IsStarted());
    fx.Reset();
    EXPECT_FALSE(fx.IsStarted());
    RunBuffers(&fx, { 8 });
    // The second buffer brings no new "active", since the effect is already started. Reset
    // deactivates first and clears afterwards, and the run after it activates again.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "active", "process 8", "process 8", "inactive", "clear",
                                                     "active", "process 8" }));
    fx.SetActive(false);
    EXPECT_FALSE(fx.IsStarted());
    // Unlike Reset, switching off leaves "inactive" as the last event, with no "clear" after it.
    EXPECT_EQ(fx.events.back(), "inactive");
}

// ---------------------------------------------------------------------------
// Parameters in the run

TEST(FxRun, PendingParametersApplyBeforeProcessing)
{
    RecordingFx fx;
    FxParamSetPending(&fx.gain, 4.0f);
    RunBuffers(&fx, { 16 });
    // The value goes in before the effect is activated, so on a first run the parameter callback
    // comes ahead of ActiveChanged.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "gain 4", "active", "process 16" }));
    EXPECT_EQ(fx.gain.changed.load(), 0);
}

TEST(FxRun, RefusedParametersStayPendingUntilTheOwnerAccepts)
{
    RecordingFx fx;
    fx.accept = false;
    FxParamSetPending(&fx.gain, 3.0f);
    RunBuffers(&fx, { 16, 16 });
    EXPECT_EQ(fx.gain.value, 1.0f);
    // A refusal loses nothing: the mark and the pending value both stay, and only the value in use
    // is left unchanged.
    EXPECT_EQ(fx.gain.changed.load(), 1);
    EXPECT_EQ(fx.gain.pending.load(), 3.0f);
    fx.accept = true;
    RunBuffers(&fx, { 16 });
    EXPECT_EQ(fx.gain.value, 3.0f);
}

TEST(FxRun, PendingValuesAreClampedAndEqualOnesAreSilent)
{
    RecordingFx fx;
    FxParamSetPending(&fx.gain, 99.0f);
    RunBuffers(&fx, { 4 });
    EXPECT_EQ(fx.gain.value, 10.0f);
    FxParamSetPending(&fx.gain, 10.0f);
    RunBuffers(&fx, { 4 });
    // Handing over the current value still uses up the mark, but the callback is not called, so
    // "gain 10" is logged once.
    EXPECT_EQ(fx.gain.changed.load(), 0);
    EXPECT_EQ(Without(fx.events, "process"), (std::vector<std::string> { "gain 10", "active" }));
}

TEST(FxRun, NonFinitePendingValuesNeverReachTheEngine)
{
    RecordingFx fx;
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        FxParamSetPending(&fx.gain, bad);
        RunBuffers(&fx, { 4 });
        // An infinity is dropped, not clamped to 0 or 10. The mark is cleared too, so the bad
        // value is not tried again on later runs.
        EXPECT_EQ(fx.gain.value, 1.0f);
        EXPECT_EQ(fx.gain.changed.load(), 0);
    }
    EXPECT_EQ(Without(fx.events, "process"), (std::vector<std::string> { "active" }));
}

// ---------------------------------------------------------------------------
// What the run looks at: every hand-over reaches the next run, whoever writes

namespace
{
// The ways a value can be handed over, each of which has to be noticed by the next run.
enum class Writer { SetPending, MarkChanged, RecordSetValue };

void Write(Writer writer, FxParam* param, float v)
{
    switch (writer)
    {
    case Writer::SetPending:
        FxParamSetPending(param, v);
        break;
    case Writer::MarkChanged:
        // The value has to be in place before the mark is set; a run that came between the two
        // steps in the other order would take the old value.
        param->pending.store(v);
        FxParamMarkChanged(param);
        break;
    case Writer::RecordSetValue:
    {
        FxUIParam record;
        // The record must be tied to the parameter before SetValue, which then passes the value on
        // to it.
        record.Init("gain", nullptr, 0, param);
        record.SetValue(v);
        break;
    }
    }
}

// Two parameters whose callbacks hand over further values while the run walks
// the list: to a later parameter, to an earlier one and to themselves.
class HandOverFx : public Fx
{
public:
    HandOverFx() : Fx(48000.0f, 1, 1, "hand-over")
    {
        // The order of these two calls is the order in the list, which the callbacks and the
        // expected events depend on.
        FxParamInit(&first, this, "first", 0.0f, 10.0f, 0.0f, &FirstChanged, false);
        FxParamInit(&second, this, "second", 0.0f, 10.0f, 0.0f, &SecondChanged, false);
    }
    ~HandOverFx() override = default;
    void Process(float*[], float*[], int64_t) override { events.push_back("process"); }

    static void FirstChanged(FxParam* p, Fx* owner)
    {
        auto* fx = static_cast<HandOverFx*>(owner);
        fx->events.push_back("first " + std::to_string(static_cast<int>(p->value)));
        // The new value is already in p->value here. 1 hands 5 to second and 2 hands 3 back to
        // this parameter; 3 does nothing, which ends the chain.
        if (p->value == 1.0f)
            FxParamSetPending(&fx->second, 5.0f);  // later in the list
        else if (p->value == 2.0f)
            FxParamSetPending(p, 3.0f);  // itself
    }
    static void SecondChanged(FxParam* p, Fx* owner)
    {
        auto* fx = static_cast<HandOverFx*>(owner);
        fx->events.push_back("second " + std::to_string(static_cast<int>(p->value)));
        FxParamSetPending(&fx->first, 2.0f);  // earlier in the list
    }
    void RunOnce()
    {
        float sample[1] = {};
        float* channels[1] = { sample };
        Run(channels, channels, 1);
    }

    FxParam first;
    FxParam second;
    std::vector<std::string> events;
};
}

TEST(FxRun, EveryWriterReachesTheNextRunAfterQuietRuns)
{
    for (Writer writer : { Writer::SetPending, Writer::MarkChanged, Writer::RecordSetValue })
    {
        RecordingFx fx;
        // These runs come first so that the hand-over has to be noticed after runs that found
        // nothing to do.
        RunBuffers(&fx, { 4, 4 });  // nothing pending
        Write(writer, &fx.gain, 6.0f);
        RunBuffers(&fx, { 4, 4 });
        EXPECT_EQ(fx.events, (std::vector<std::string> { "active", "process 4", "process 4", "gain 6", "process 4",
                                                         "process 4" }))
            << static_cast<int>(writer);
        EXPECT_EQ(fx.gain.changed.load(), 0);
    }
}

TEST(FxRun, RefusedValueIsAppliedOnTheFirstRunTheOwnerAccepts)
{
    RecordingFx fx;
    RunBuffers(&fx, { 4 });
    fx.accept = false;
    FxParamSetPending(&fx.gain, 3.0f);
    RunBuffers(&fx, { 4, 4, 4 });
    FxParamSetPending(&fx.gain, 6.0f);  // collapses with the refused one
    RunBuffers(&fx, { 4 });
    EXPECT_EQ(fx.gain.value, 1.0f);
    // Two hand-overs leave changed at 1, so it does not count them. Only the newest value, 6,
    // survives, and the callback never sees 3.
    EXPECT_EQ(fx.gain.changed.load(), 1);
    fx.accept = true;
    RunBuffers(&fx, { 4, 4 });
    EXPECT_EQ(fx.events, (std::vector<std::string> { "active", "process 4", "process 4", "process 4", "process 4",
                                                     "process 4", "gain 6", "process 4", "process 4" }));
}

TEST(FxRun, ValuesHandedOverDuringTheWalkArriveInOrder)
{
    HandOverFx fx;
    fx.RunOnce();
    FxParamSetPending(&fx.first, 1.0f);
    // In the first of these runs, first takes 1 and second takes 5, which leaves 2 pending for
    // first. The next run applies 2 and leaves 3, the third applies 3, and the last shows that
    // nothing is left over.
    for (int i = 0; i < 4; ++i)
        fx.RunOnce();
    // A later parameter is taken in the same walk; an earlier one and a value
    // a callback hands to its own parameter wait for the next run.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "process", "first 1", "second 5", "process", "first 2",
                                                     "process", "first 3", "process", "process" }));
}

TEST(FxRun, ParametersListedWithoutTheirOwnerAreAppliedToo)
{
    RecordingFx host;
    RecordingFx other;
    FxParam foreign;  // owned by other, listed by host
    // other is never run in this test, so a change to foreign can only come from the run of host.
    FxParamInit(&foreign, &other, "foreign", 0.0f, 10.0f, 1.0f, &RecordingFx::GainChanged, false);
    FxParamListAdd(host.GetParamList(), &foreign);
    RunBuffers(&host, { 4, 4 });
    RecordingFx plain;
    RunBuffers(&plain, { 4 });
    FxParam unowned;  // listed by plain after its first run
    // This call sets a range but takes no owner and no callback, so the value has to go in with
    // nobody to ask or notify.
    FxParamInitRange(&unowned, 0.0f, 10.0f, 0.0f);
    FxParamListAdd(plain.GetParamList(), &unowned);
    RunBuffers(&plain, { 4 });

    FxParamSetPending(&foreign, 7.0f);
    FxParamSetPending(&unowned, 2.0f);
    RunBuffers(&host, { 4 });
    RunBuffers(&plain, { 4 });
    EXPECT_EQ(foreign.value, 7.0f);
    EXPECT_EQ(unowned.value, 2.0f);
    EXPECT_EQ(other.events, (std::vector<std::string> { "gain 7" })) << "the callback gets the owner";

    // The owner, not the listing effect, decides when the value may go in.
    other.accept = false;
    FxParamSetPending(&foreign, 8.0f);
    RunBuffers(&host, { 4, 4 });
    EXPECT_EQ(foreign.value, 7.0f);
    other.accept = true;
    RunBuffers(&host, { 4 });
    EXPECT_EQ(foreign.value, 8.0f);
    // host ran 2 + 1 + 2 + 1 buffers; the refusal by other holds back the value, not the audio.
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "process 4"), 6);
}

// ---------------------------------------------------------------------------
// InterpFx

namespace
{
// Logs the hooks of InterpFx together with the actions queued through Defer. The number after A@,
// B@ and C@ is the count of samples processed so far, which shows where in the stream an action
// ran.
class RampFx : public InterpFx
{
public:
    RampFx() : InterpFx(48000.0f, 1, 1, "ramp")
    {
        FxParamInit(&level, this, "level", 0.0f, 1.0f, 0.0f, &LevelChanged, false);
    }
    ~RampFx() override = default;

    void ProcessInterpolating(float*[], float*[], int64_t n) override
    {
        events.push_back("interp " + std::to_string(n));
    }
    void ProcessSteady(float*[], float*[], int64_t n) override { events.push_back("steady " + std::to_string(n)); }
    // Called when the first samples of a ramp are processed, not from StartInterp, so "A@" is
    // logged ahead of "begin".
    void InterpBegin() override { events.push_back("begin"); }
    void InterpEnd() override { events.push_back("end"); }
    void RampLengthChanged(uint64_t length) override { events.push_back("length " + std::to_string(length)); }

    // Records where it ran; starts a ramp.
    static void StartRamp(InterpFx* fx)
    {
        auto* self = static_cast<RampFx*>(fx);
        self->events.push_back("A@" + std::to_string(self->GetSamplesProcessed()));
        self->StartInterp();
    }
    static void Commit(InterpFx* fx)
    {
        auto* self = static_cast<RampFx*>(fx);
        self->events.push_back("B@" + std::to_string(self->GetSamplesProcessed()));
    }
    static void Third(InterpFx* fx)
    {
        auto* self = static_cast<RampFx*>(fx);
        self->events.push_back("C@" + std::to_string(self->GetSamplesProcessed()));
    }
    // Parameter callback: a change that must not click is a ramp, then a commit.
    static void LevelChanged(FxParam*, Fx* owner)
    {
        auto* self = static_cast<RampFx*>(owner);
        self->events.push_back("level");
        // The queue runs in order, so the commit waits for the ramp that the first action starts.
        // With a length of 100, A@1 is followed by B@101. Deferring the start as well lets a ramp
        // already running finish first.
        self->Defer(&RampFx::StartRamp);
        self->Defer(&RampFx::Commit);
    }

    void RunFor(int64_t n)
    {
        float sample[1] = {};
        std::vector<float> audio(static_cast<size_t>(n) + 1);
        float* channels[1] = { n > 0 ? audio.data() : sample };
        Run(channels, channels, n);
    }

    FxParam level;
    std::vector<std::string> events;
};
}

TEST(InterpFx, RampLengthAndStep)
{
    RampFx fx;
    fx.SetRampLength(480);
    EXPECT_EQ(fx.GetRampLength(), 480u);
    EXPECT_FLOAT_EQ(fx.GetRampStep(), 1.0f / 480.0f);
    fx.SetRampLength(0);
    // A length of 0 gives a step of 0, not a division by zero.
    EXPECT_EQ(fx.GetRampStep(), 0.0f);
    EXPECT_EQ(fx.events, (std::vector<std::string> { "length 480", "length 0" }));
}

TEST(InterpFx, BeforeTheFirstRunDeferredActionsRunAtOnceAndNoRampStarts)
{
    RampFx fx;
    fx.SetRampLength(64);
    fx.events.clear();
    fx.StartInterp();
    EXPECT_FALSE(fx.IsRamping());
    FxParamSetPending(&fx.level, 1.0f);
    fx.RunFor(32);
    // Parameters go in before activation, so Defer runs both actions on the spot at sample 0. The
    // ramp asked for by the first is ignored, and all 32 samples are steady.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "level", "A@0", "B@0", "steady 32" }));
}

TEST(InterpFx, WithRampLengthZeroDeferredActionsRunAtTheStartOfTheSameProcessCall)
{
    RampFx fx;
    fx.RunFor(10);
    fx.events.clear();
    FxParamSetPending(&fx.level, 1.0f);
    fx.RunFor(20);
    // The effect is already started, so the actions are queued, then run before the first sample.
    // Having no length, the ramp does not separate them: both run at 10.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "level", "A@10", "B@10", "steady 20" }));
    EXPECT_EQ(fx.GetSamplesProcessed(), 30u);
}

TEST(InterpFx, QueuedActionsRunOneAfterAnotherAtRampEnds)
{
    RampFx fx;
    fx.SetRampLength(128);
    fx.RunFor(100);
    fx.StartInterp();  // a ramp of 128 samples
    fx.Defer(&RampFx::StartRamp);
    fx.Defer(&RampFx::Commit);
    fx.events.clear();
    fx.RunFor(300);
    // The ramp covers samples 100 to 228, where the first action starts another that lasts until
    // 356. Only then does the commit run, leaving 300 - 256 = 44 steady samples.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "begin", "interp 128", "end", "A@228", "begin", "interp 128",
                                                     "end", "B@356", "steady 44" }));
}

TEST(InterpFx, RampSplitOverBuffersBeginsOnceAndHoldsBackParameters)
{
    RampFx fx;
    fx.SetRampLength(100);
    fx.RunFor(1);
    fx.events.clear();
    FxParamSetPending(&fx.level, 0.5f);
    fx.RunFor(60);  // applies "level": ramp starts, commit waits
    FxParamSetPending(&fx.level, 0.8f);
    EXPECT_FALSE(fx.CanApplyParams());
    fx.RunFor(60);  // ramp ends at 40, the commit runs, steady 20
    EXPECT_EQ(fx.level.value, 0.5f) << "held back while the ramp and its commit were pending";
    EXPECT_EQ(fx.level.changed.load(), 1);
    // The ramp and the queue are done, yet 0.8 is not in: parameters are taken at the start of a
    // run, so it waits for the next one.
    EXPECT_TRUE(fx.CanApplyParams());
    fx.RunFor(10);
    EXPECT_EQ(fx.level.value, 0.8f);
    EXPECT_EQ(fx.events, (std::vector<std::string> { "level", "A@1", "begin", "interp 60", "interp 40", "end",
                                                     "B@101", "steady 20", "level", "A@121", "begin",
                                                     "interp 10" }));
}

TEST(InterpFx, EmptyBufferRunsNoQueuedAction)
{
    RampFx fx;
    fx.RunFor(4);
    fx.Defer(&RampFx::Commit);
    fx.events.clear();
    fx.RunFor(0);
    // Not even "steady 0" is logged, and the queued action waits for a run that has samples.
    EXPECT_TRUE(fx.events.empty());
    EXPECT_EQ(fx.GetNumQueuedActions(), 1u);
}

TEST(InterpFx, ResetCompletesEverythingPendingAtOnce)
{
    RampFx fx;
    fx.SetRampLength(64);
    fx.RunFor(8);
    fx.StartInterp();
    fx.Defer(&RampFx::StartRamp);
    fx.Defer(&RampFx::Commit);
    fx.Defer(&RampFx::Third);
    fx.events.clear();
    fx.Reset();
    // The ramp ends before the queue is flushed, and all three actions see position 8, so the
    // sample count goes back to 0 only afterwards. No sample of this ramp was processed, so
    // InterpEnd comes without an InterpBegin.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "end", "A@8", "B@8", "C@8" }));
    EXPECT_FALSE(fx.IsRamping()) << "a ramp asked for while flushing does not happen";
    EXPECT_FALSE(fx.IsStarted());
    EXPECT_TRUE(fx.IsInterpEnabled());
    EXPECT_EQ(fx.GetNumQueuedActions(), 0u);
    EXPECT_EQ(fx.GetSamplesProcessed(), 0u);
}

TEST(InterpFx, IdleResetCallsNoInterpEnd)
{
    RampFx fx;
    fx.RunFor(8);
    fx.events.clear();
    fx.Reset();
    // InterpEnd is tied to a ramp in progress; with none running and an empty queue, Reset logs
    // nothing.
    EXPECT_TRUE(fx.events.empty());
}

TEST(InterpFx, FifthQueuedActionGrowsTheQueueInOrder)
{
    RampFx fx;
    fx.SetRampLength(16);
    fx.RunFor(1);
    fx.StartInterp();
    // Alternating two actions makes a wrong order visible. None of them starts a ramp, so all five
    // run at the same sample, 1 + 16 = 17.
    InterpFxAction order[] = { &RampFx::Commit, &RampFx::Third, &RampFx::Commit, &RampFx::Third, &RampFx::Commit };
    for (InterpFxAction a : order)
        fx.Defer(a);
    EXPECT_EQ(fx.GetNumQueuedActions(), 5u);
    fx.events.clear();
    fx.RunFor(20);
    EXPECT_EQ(fx.events, (std::vector<std::string> { "begin", "interp 16", "end", "B@17", "C@17", "B@17", "C@17",
                                                     "B@17", "steady 4" }));
}

TEST(InterpFx, DisabledInterpolationTakesEffectAtOnce)
{
    RampFx fx;
    fx.SetRampLength(32);
    fx.RunFor(4);
    fx.SetInterpEnabled(false);
    fx.events.clear();
    fx.StartInterp();
    fx.Defer(&RampFx::Commit);
    EXPECT_FALSE(fx.IsRamping());
    EXPECT_TRUE(fx.CanApplyParams());
    // With interpolation off, Defer calls the action directly even on a started effect, and
    // nothing is left to hold back parameters.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "B@4" }));
}

TEST(InterpFx, FlushPendingEndsTheRampAndRunsTheQueue)
{
    RampFx fx;
    fx.SetRampLength(32);
    fx.RunFor(4);
    fx.StartInterp();
    fx.Defer(&RampFx::StartRamp);
    fx.events.clear();
    fx.FlushPending();
    // As in Reset, the ramp asked for during the flush is ignored, but the effect stays started
    // and interpolation stays on.
    EXPECT_EQ(fx.events, (std::vector<std::string> { "end", "A@4" }));
    EXPECT_FALSE(fx.IsRamping());
    EXPECT_TRUE(fx.IsStarted());
    EXPECT_TRUE(fx.IsInterpEnabled());
}
