/*
 * Tests a restoration chain through its public getters and the state of the modules it owns. A
 * test builds a chain, stores a value in a parameter with SetPending, and runs silence so that the
 * chain picks the value up and hands it on. The outcome depends on whether the chain has already
 * run: a fresh chain takes gains at once, while a running one ramps them and crossfades its
 * switches over 10 ms. That is why the later tests use a fixture that has processed a block first,
 * and why their sample counts are placed around the 480-sample ramp at 48000 Hz.
 */
#include "Declick.h"
#include "Decrackle.h"
#include "DelayLine.h"
#include "Denoise.h"
#include "OnsetDetector.h"
#include "GainRamp.h"
#include "HumBuzz.h"
#include "MeterFifo.h"
#include "PeakMeter.h"
#include "RestGate.h"
#include "RestTestUtil.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
// Lets the smart pointer delete a chain through its Fx base pointer, which relies on Fx having a
// virtual destructor.
struct FxDeleter
{
    void operator()(Fx* fx) const { delete fx; }
};
using RestFxPtr = std::unique_ptr<RestFx, FxDeleter>;

// The defaults matter to the expected numbers: at 48000 Hz a ramp is 480 samples and a block 256.
// Tests that pass no rate count on both.
RestFxPtr MakeChain(float rate = 48000.0f, int n = 2)
{
    return RestFxPtr(new RestFx(rate, n));
}

float Gain(const RestFx& fx, RestFxRamp r)
{
    return fx.GetRamp(r)->gain;
}

// A chain that has run once, so that its switches crossfade and its gains ramp.
struct RunningChain : ::testing::Test
{
    // GoogleTest builds a new fixture object for each test, so no test sees parameters or fades
    // left by another.
    RestFxPtr fx = MakeChain();

    void SetUp() override { Run(256); }
    void Run(int n) { RunSilence(fx.get(), 2, n); }
    // Stores the value and then runs the chain, because a stored value only takes effect when a
    // run picks it up. The run length decides how far into the resulting ramp the test looks; 0
    // delivers the value and leaves the whole ramp still to go.
    void Set(FxParam* p, float v, int runSamples)
    {
        SetPending(p, v);
        Run(runSamples);
    }
};

float DbGain(float db)
{
    // Amplitude decibels: 20 gives 10, 6 gives about 1.995 and -6 gives about 0.501.
    return static_cast<float>(std::pow(10.0, db / 20.0));
}
}

// ---------------------------------------------------------------------------
// Construction

TEST(RestFx, BlockRampAndRingSizesFollowTheRate)
{
    // The ramp is 10 ms at every rate, for example 44100 x 0.01 = 441 samples. The block size
    // grows in powers of two and stays the same from 44100 to 48000.
    struct Case
    {
        float rate;
        int block;
        uint64_t ramp;
    } cases[] = { { 8000, 64, 80 },     { 44100, 256, 441 },  { 48000, 256, 480 },
                  { 96000, 512, 960 },  { 192000, 1024, 1920 } };
    for (const Case& k : cases)
    {
        RestFxPtr fx = MakeChain(k.rate);
        EXPECT_EQ(fx->GetBufLen(), k.block) << k.rate;
        EXPECT_EQ(fx->GetBlockSize(), static_cast<uint64_t>(k.block)) << k.rate;
        EXPECT_TRUE(fx->IsFixedBlock());
        EXPECT_FALSE(fx->IsChunkOnly());
        EXPECT_EQ(fx->GetRampLength(), k.ramp) << k.rate;
        EXPECT_EQ(fx->GetRamp(kRampOutputGain)->length, k.ramp);
        EXPECT_EQ(fx->GetRamp(kRampNormalFade)->length, k.ramp);
        EXPECT_EQ(fx->GetBypassDelay()->lines[0]->fadeLength, k.ramp);
    }
    RestFxPtr fx = MakeChain(48000.0f, 2);
    EXPECT_STREQ(fx->GetName(), "RestFx");
    EXPECT_EQ(fx->GetNumIn(), 2);
    EXPECT_EQ(fx->GetNumOut(), 2);
    EXPECT_EQ(fx->GetChannelEvents()->numChannels, 2);
    EXPECT_EQ(fx->GetChannelEvents()->rings[0]->capacity, 1600);
    EXPECT_EQ(fx->GetGateEvents()->numChannels, 1);
    EXPECT_EQ(fx->GetGateEvents()->rings[0]->capacity, 5333);
    EXPECT_EQ(fx->GetOutputMeter()->numChannels, 2);
    // The gate, the click repair and the crackle repair must write into the chain's own event
    // rings. With rings of their own, their events would never reach a reader of the chain.
    EXPECT_EQ(fx->GetGate()->GetEventFifo(), fx->GetGateEvents());
    EXPECT_EQ(fx->GetDeclick()->fifo, fx->GetChannelEvents());
    EXPECT_EQ(fx->GetDecrackle()->fifo, fx->GetChannelEvents());
}

TEST(RestFx, AfterConstructionOnlyTheChainIsOn)
{
    RestFxPtr fx = MakeChain();
    EXPECT_TRUE(fx->IsEnabled());
    EXPECT_FALSE(fx->IsHumSectionOn());
    EXPECT_FALSE(fx->IsClickSectionOn());
    EXPECT_FALSE(fx->IsClickOn());
    EXPECT_FALSE(fx->IsCrackleOn());
    EXPECT_FALSE(fx->IsNoiseOn());
    EXPECT_FALSE(fx->IsMonitorOn());
    EXPECT_FALSE(fx->GetGate()->IsActive());
    // Fades come in pairs that rest at opposite ends, one at 1 and its partner at 0. A wrong
    // resting value would make the first run silent or mix in a signal that should be off.
    EXPECT_FLOAT_EQ(fx->bypassDelayParam.value, 0.0f);
    for (int r = 0; r < kNumSectionGainRamps; ++r)
        EXPECT_FLOAT_EQ(Gain(*fx, static_cast<RestFxRamp>(r)), 1.0f) << r;
    // The monitor mix rests silent and the normal output whole.
    EXPECT_FLOAT_EQ(Gain(*fx, kRampNormalFade), 1.0f);
    EXPECT_FLOAT_EQ(Gain(*fx, kRampMonitorFade), 0.0f);
    EXPECT_FLOAT_EQ(Gain(*fx, kRampChainWetFade), 1.0f);
    EXPECT_FLOAT_EQ(Gain(*fx, kRampChainDryFade), 0.0f);
    EXPECT_FALSE(fx->IsStarted());
}

TEST(RestFx, ConstructionHandsTheGateAMediumKneeAndNoLookahead)
{
    RestFxPtr fx = MakeChain();
    RestGate* gate = fx->GetGate();
    // The constructor leaves these values pending in the gate, so the changed flag is 1 and the
    // value is read from pending, not from the gate's current setting.
    EXPECT_EQ(gate->kneeParam.changed.load(), 1);
    EXPECT_FLOAT_EQ(gate->kneeParam.pending.load(), 6.0f);
    EXPECT_EQ(gate->lookaheadParam.changed.load(), 1);
    EXPECT_FLOAT_EQ(gate->lookaheadParam.pending.load(), 0.0f);
}

TEST(RestFx, ParameterListHoldsTheChainParametersInOrder)
{
    RestFxPtr fx = MakeChain();
    ASSERT_EQ(fx->GetNumParams(), 139);
    // Spot checks at the edges of each group, since a parameter's index is how a caller addresses
    // it. The 31 left floors fill 28 to 58 and the 31 right floors 59 to 89. From 90 on, the four
    // scale arrays are interleaved per point as amount, threshold, attack, release, so point 10
    // ends at 90 + 4 x 10 + 3 = 133.
    struct Position
    {
        int index;
        FxParam* param;
    } positions[] = {
        { 0, &fx->enableParam },           { 4, &fx->humSectionMonParam },       { 5, &fx->clickSectionEnableParam },
        { 6, &fx->clickSectionMonParam },  { 9, &fx->clickEnableParam },         { 15, &fx->onsetThreshParam },
        { 16, &fx->noiseSectionMonParam }, { 17, &fx->noiseSectionEnableParam }, { 23, &fx->noiseAutoAttackParam },
        { 24, &fx->noiseReleaseParam },    { 27, &fx->noiseLearnTimeParam },     { 28, &fx->floorLParam[0] },
        { 58, &fx->floorLParam[30] },      { 59, &fx->floorRParam[0] },          { 89, &fx->floorRParam[30] },
        { 90, &fx->amtScaleParam[0] },     { 91, &fx->thrScaleParam[0] },        { 92, &fx->attScaleParam[0] },
        { 93, &fx->relScaleParam[0] },     { 133, &fx->relScaleParam[10] },      { 134, &fx->gateMonParam },
        { 135, &fx->gateMonGainParam },    { 136, &fx->gateKneeParam },          { 137, &fx->gateLookParam },
        { 138, &fx->bypassDelayParam },
    };
    for (const Position& p : positions)
        EXPECT_EQ(fx->GetParam(p.index), p.param) << p.index;
    for (int i = 0; i < 138; ++i)
        EXPECT_STREQ(fx->GetParam(i)->name, "") << i;
    EXPECT_STREQ(fx->bypassDelayParam.name, "Bypass delay");
    EXPECT_FLOAT_EQ(fx->bypassDelayParam.min, 0.0f);
    // The upper limit equals the largest latency of the chain at 48000 Hz, so the bypass delay can
    // line up with any combination of modules.
    EXPECT_FLOAT_EQ(fx->bypassDelayParam.max, 1528.0f);
    for (int i = 0; i < 139; ++i)
        EXPECT_EQ(fx->GetParam(i)->owner, fx.get());
}

// ---------------------------------------------------------------------------
// Latency

TEST(RestFx, LatencyCountsTheSwitchedModulesAndTheLookahead)
{
    RestFxPtr fx48 = MakeChain(48000.0f);
    RestFxPtr fx44 = MakeChain(44100.0f);
    // The last argument is an index into the lookahead choices, not a time. Index 2 is 2 ms: 96
    // samples at 48000 Hz, and 88.2 cut to 88 at 44100 Hz. Index 3 is 5 ms: 240 samples, and 220.5
    // cut to 220.
    EXPECT_EQ(fx48->LatencySamples(false, false, false, true, 2), 96);
    EXPECT_EQ(fx44->LatencySamples(false, false, false, true, 2), 88);
    EXPECT_EQ(fx48->LatencySamples(false, false, false, true, 3), 240);
    EXPECT_EQ(fx44->LatencySamples(false, false, false, true, 3), 220);
    // Out-of-range indexes are tolerated: a negative one adds nothing and one past the end counts
    // as the last choice, 240 samples. The loop below shows that the index has no effect while the
    // fourth switch is off.
    EXPECT_EQ(fx48->LatencySamples(false, false, false, true, -1), 0);
    EXPECT_EQ(fx48->LatencySamples(false, false, false, true, 9), 240);
    for (int look = -1; look <= 4; ++look)
        EXPECT_EQ(fx48->LatencySamples(false, false, false, false, look), 0);
    EXPECT_EQ(fx48->LatencySamples(true, false, false, false, 0), 504);
    EXPECT_EQ(fx44->LatencySamples(true, false, false, false, 0), 463);
    EXPECT_EQ(fx48->LatencySamples(false, true, false, false, 0), 144);
    EXPECT_EQ(fx44->LatencySamples(false, true, false, false, 0), 132);
    EXPECT_EQ(fx48->LatencySamples(false, false, true, false, 0), 640);
    // Latencies add up because the modules run one after another: 504 + 144 + 640 + 240 = 1528,
    // which is also the maximum reported.
    EXPECT_EQ(fx48->LatencySamples(true, true, true, true, 3), 1528);
    EXPECT_EQ(fx48->MaxLatencySamples(), 1528);
    EXPECT_EQ(MakeChain(96000.0f)->LatencySamples(false, true, false, false, 0), 288);
    EXPECT_EQ(MakeChain(192000.0f)->LatencySamples(false, true, false, false, 0), 576);
    EXPECT_EQ(MakeChain(96000.0f)->LatencySamples(true, false, false, false, 0), 1008);
}

// ---------------------------------------------------------------------------
// Parameter callbacks before the first run: taken at once

TEST(RestFx, ModuleSettingsReachTheirModules)
{
    RestFxPtr fx = MakeChain(48000.0f, 2);
    // Each row holds a parameter, the value to send and a check on the module that should receive
    // it. Many values are converted on the way: the gate's knee and lookahead arrive as choice
    // indexes and leave as settings, so lookahead 3 becomes 5 and knee 0 becomes 12. A noise knee
    // of 1.7 is cut to table 1, not rounded to 2.
    struct Case
    {
        FxParam* param;
        float value;
        std::function<void()> check;
    } cases[] = {
        { &fx->clickThreshParam, 15,
          [&] {
              // The click threshold is divided by 10 before the power of ten, so 15 gives about
              // 31.6. The crackle threshold is divided by 20, so it takes 30 to reach the same
              // ratio.
              for (int c = 0; c < 2; ++c)
                  EXPECT_NEAR(fx->GetDeclick()->channels[c]->riseRatio, std::pow(10.0f, 1.5f), 1e-3f);
          } },
        { &fx->clickTimeParam, 4, [&] { EXPECT_EQ(fx->GetDeclick()->channels[1]->repairLen, 24 + 192); } },
        { &fx->crackleThreshParam, 30,
          [&] { EXPECT_NEAR(fx->GetDecrackle()->channels[1]->ratio, std::pow(10.0f, 1.5f), 1e-3f); } },
        { &fx->onsetBypassParam, 0, [&] { EXPECT_EQ(fx->GetDecrackle()->channels[0]->onsetBypass, 0); } },
        { &fx->onsetThreshParam, 20,
          [&] {
              // Only the on ratio follows the parameter; the other onset settings are expected at
              // fixed values, so sending a new threshold must not disturb them.
              const OnsetParams& op = fx->GetDecrackle()->channels[1]->onsetDetector->params;
              EXPECT_FLOAT_EQ(op.onRatioDb, 20);
              EXPECT_FLOAT_EQ(op.envelopeTime, 0.1f);
              EXPECT_FLOAT_EQ(op.smoothingTime, 0.1f);
              EXPECT_FLOAT_EQ(op.offRatioDb, -1);
              EXPECT_FLOAT_EQ(op.floorDb, -40);
          } },
        { &fx->noiseThreshParam, 12,
          [&] { EXPECT_FLOAT_EQ(fx->GetDenoise()->curves[kDenoiseThreshold].value, 12); } },
        { &fx->noiseAmountParam, 30, [&] { EXPECT_FLOAT_EQ(fx->GetDenoise()->curves[kDenoiseAmount].value, 30); } },
        { &fx->noiseAttackParam, 20, [&] { EXPECT_FLOAT_EQ(fx->GetDenoise()->curves[kDenoiseAttack].value, 20); } },
        { &fx->noiseReleaseParam, 300,
          [&] { EXPECT_FLOAT_EQ(fx->GetDenoise()->curves[kDenoiseRelease].value, 300); } },
        { &fx->noiseKneeParam, 1.7f, [&] { EXPECT_EQ(fx->GetDenoise()->kneeTable, DenoiseKneeTable(1)); } },
        { &fx->noiseAutoAttackParam, 0, [&] { EXPECT_EQ(fx->GetDenoise()->autoAttack, 0); } },
        { &fx->thrScaleParam[2], 1.5f, [&] { EXPECT_FLOAT_EQ(fx->GetDenoise()->curves[kDenoiseThreshold].points[2], 1.5f); } },
        { &fx->amtScaleParam[10], 0.5f, [&] { EXPECT_FLOAT_EQ(fx->GetDenoise()->curves[kDenoiseAmount].points[10], 0.5f); } },
        { &fx->attScaleParam[0], 2, [&] { EXPECT_FLOAT_EQ(fx->GetDenoise()->curves[kDenoiseAttack].points[0], 2); } },
        { &fx->relScaleParam[5], 0.1f, [&] { EXPECT_FLOAT_EQ(fx->GetDenoise()->curves[kDenoiseRelease].points[5], 0.1f); } },
        { &fx->floorLParam[6], -80, [&] { EXPECT_FLOAT_EQ(fx->GetLearnedFloor(0, 6), -80); } },
        { &fx->floorRParam[30], -100, [&] { EXPECT_FLOAT_EQ(fx->GetLearnedFloor(1, 30), -100); } },
        { &fx->gateLookParam, 3, [&] { EXPECT_FLOAT_EQ(fx->GetGate()->lookaheadParam.pending.load(), 5); } },
        { &fx->gateLookParam, 2, [&] { EXPECT_FLOAT_EQ(fx->GetGate()->lookaheadParam.pending.load(), 2); } },
        { &fx->gateKneeParam, 0, [&] { EXPECT_FLOAT_EQ(fx->GetGate()->kneeParam.pending.load(), 12); } },
        { &fx->gateKneeParam, 2, [&] { EXPECT_FLOAT_EQ(fx->GetGate()->kneeParam.pending.load(), 0); } },
    };
    // All rows share one chain and are applied in order, so each check has to run before a later
    // row overwrites the same parameter, as the two lookahead rows and the two knee rows do.
    for (Case& k : cases)
    {
        SetPending(k.param, k.value);
        RunSilence(fx.get(), 2, 16);
        k.check();
    }
}

TEST(RestFx, NoiseSettingsMarkTheirCurvesAndProfileDirty)
{
    RestFxPtr fx = MakeChain();
    const Denoise* d = fx->GetDenoise();
    // No run has taken place yet, so these defaults were pushed by the constructor. The dirty
    // flags are still raised because nothing has processed the curves and the profile since.
    EXPECT_FLOAT_EQ(d->curves[kDenoiseAmount].value, 40.0f);
    EXPECT_FLOAT_EQ(d->floors[0][0], -60.0f);
    EXPECT_FLOAT_EQ(d->floors[1][30], -60.0f);
    EXPECT_NE(d->curves[kDenoiseRelease].dirty, 0);
    EXPECT_NE(d->profileDirty, 0);
}

TEST(RestFx, LearnTimeChoosesSecondsManualModeAndTheFrameTarget)
{
    RestFxPtr fx = MakeChain(48000.0f);
    const Denoise* d = fx->GetDenoise();
    EXPECT_FLOAT_EQ(d->learnTimeSec, 0.5f);
    // Seconds become a count of 128-sample frames: 0.5 x 48000 / 128 = 187.5, which is taken as
    // 188.
    EXPECT_EQ(d->learnFramesTarget, 188);
    EXPECT_EQ(d->manualMode, 0);
    // The last choice means manual learning. Time and frame target both drop to 0, so manualMode
    // is what tells this state apart from a very short learn time.
    SetPending(&fx->noiseLearnTimeParam, 7);
    RunSilence(fx.get(), 2, 16);
    EXPECT_NE(d->manualMode, 0);
    EXPECT_FLOAT_EQ(d->learnTimeSec, 0.0f);
    EXPECT_EQ(d->learnFramesTarget, 0);
    // Going back to a timed choice must also clear manual mode, not just set a new target.
    SetPending(&fx->noiseLearnTimeParam, 0);
    RunSilence(fx.get(), 2, 16);
    EXPECT_EQ(d->manualMode, 0);
    EXPECT_EQ(d->learnFramesTarget, 19);  // 0.05 s x 48000 / 128 = 18.75
}

TEST(RestFx, RightFloorsChangeNothingOnAMonoChain)
{
    RestFxPtr fx = MakeChain(48000.0f, 1);
    // Taken before the change, so the test compares with whatever the module holds and does not
    // assume a default for the unused channel.
    const float before = fx->GetDenoise()->floors[1][4];
    SetPending(&fx->floorRParam[4], -20);
    RunSilence(fx.get(), 1, 16);
    // A mono chain has no channel 1, so the getter answers with its -160 dB floor for "nothing"
    // and the sent -20 is dropped.
    EXPECT_FLOAT_EQ(fx->GetLearnedFloor(1, 4), -160.0f);
    EXPECT_FLOAT_EQ(fx->GetDenoise()->floors[1][4], before);
    EXPECT_EQ(fx->GetDenoise()->numChannels, 1);
}

TEST(RestFx, LearnedFloorsOutsideTheModuleReadAsNothing)
{
    RestFxPtr fx = MakeChain();
    // Valid channels here are 0 and 1 and valid bands 0 to 30, so each call is just one step
    // outside the range.
    EXPECT_FLOAT_EQ(fx->GetLearnedFloor(2, 0), -160.0f);
    EXPECT_FLOAT_EQ(fx->GetLearnedFloor(0, 31), -160.0f);
    EXPECT_FLOAT_EQ(fx->GetLearnedFloor(-1, 0), -160.0f);
    int calls = 0;
    // The lambda captures nothing, so it converts to a plain function pointer; the counter travels
    // through the user pointer. Calling the pointer stored in the noise module shows that the
    // chain passed both on.
    fx->SetLearnCallback([](void* user) { ++*static_cast<int*>(user); }, &calls);
    fx->GetDenoise()->learnCallback(fx->GetDenoise()->learnUserData);
    EXPECT_EQ(calls, 1);
}

TEST(RestFx, GainsAreTakenAtOnceBeforeTheFirstRun)
{
    RestFxPtr fx = MakeChain();
    struct Case
    {
        FxParam* param;
        RestFxRamp ramp;
    } cases[] = {
        { &fx->gainParam, kRampOutputGain },
        { &fx->monGainParam, kRampMonGain },
        { &fx->clickSectionGainParam, kRampClickSectionGain },
        { &fx->clickSectionMonGainParam, kRampClickSectionMonGain },
        { &fx->noiseSectionGainParam, kRampNoiseSectionGain },
        { &fx->noiseSectionMonGainParam, kRampNoiseSectionMonGain },
        { &fx->gateMonGainParam, kRampGateMonGain },
    };
    // All gains are stored first and delivered by a single run, so one change cannot hold back
    // another here.
    for (const Case& k : cases)
        SetPending(k.param, -6.0f);
    RunSilence(fx.get(), 2, 16);
    for (const Case& k : cases)
    {
        EXPECT_FLOAT_EQ(Gain(*fx, k.ramp), DbGain(-6.0f)) << k.ramp;
        // A remaining count of 0 tells a gain that jumped to its target from one that is still on
        // its way; after 16 samples a 480-sample ramp would have 464 left.
        EXPECT_EQ(fx->GetRamp(k.ramp)->remaining, 0u);
    }
}

TEST(RestFx, DrennicMonitorReachesTheHumSection)
{
    RestFxPtr fx = MakeChain();
    SetPending(&fx->humSectionMonParam, 1);
    RunSilence(fx.get(), 2, 16);
    EXPECT_FLOAT_EQ(fx->GetHumBuzz()->monitorParam.value, 1.0f);
    EXPECT_TRUE(fx->GetHumBuzz()->IsMonitorMode());
    EXPECT_TRUE(fx->IsMonitorOn());
}

// ---------------------------------------------------------------------------
// Parameter callbacks while running: ramps and crossfades

TEST_F(RunningChain, GainChangesRampOverTenMilliseconds)
{
    // A run of 0 samples delivers the gain without using up any of the ramp, so the full 480
    // samples can be checked.
    Set(&fx->gainParam, 6.0f, 0);
    GainRamp* r = fx->GetRamp(kRampOutputGain);
    EXPECT_FLOAT_EQ(r->target, DbGain(6.0f));
    EXPECT_EQ(r->remaining, 480u);
    // A constant input follows the ramp from 1 to the new gain over 480 samples.
    TestAudio audio(2, 600, 0.25f);
    fx->Run(audio.channels(), audio.channels(), 600);
    // The first sample still has the old gain of 1, because the ramp steps after a sample is
    // scaled. The new gain is therefore complete from sample 480 on, at about 0.25 x 1.995 =
    // 0.499.
    EXPECT_FLOAT_EQ(audio.data[0][0], 0.25f);
    EXPECT_GT(audio.data[0][240], 0.25f);
    EXPECT_LT(audio.data[0][240], 0.25f * DbGain(6.0f));
    for (int i = 480; i < 600; ++i)
        ASSERT_FLOAT_EQ(audio.data[1][i], 0.25f * DbGain(6.0f)) << i;
}

TEST_F(RunningChain, ClickRepairRunsUntilItsSwitchOffCrossfadeHasEnded)
{
    Set(&fx->clickEnableParam, 1.0f, 1);
    // Lets the switch-on crossfade finish. A switch-off sent during it would wait and shift all
    // the counts below.
    Run(600);
    ASSERT_TRUE(fx->IsClickOn());
    // Fills the buffer of removed clicks with a marker, so the zeros at the end prove that it was
    // cleared and not merely never written.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < fx->GetBufLen(); ++i)
            fx->GetBuffer(kBufClickRemoved, c)[i] = 1.0f;

    Set(&fx->clickEnableParam, 0.0f, 100);
    // Switching off has to keep the module running, since its output is still part of the mix
    // until the wet fade reaches 0.
    EXPECT_TRUE(fx->IsClickOn());
    EXPECT_FALSE(fx->IsFadingIn(kSwitchClick));
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampClickWetFade)->target, 0.0f);
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampClickDryFade)->target, 1.0f);
    // 100 + 379 = 479 samples, one short of the end of the crossfade, so the repair must still be
    // on. The next two samples pass the end and let the switch-off take effect.
    Run(379);
    EXPECT_TRUE(fx->IsClickOn());
    Run(2);
    EXPECT_FALSE(fx->IsClickOn());
    // Stale samples left here would still be there for whoever reads this buffer once the repair
    // has stopped.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < fx->GetBufLen(); ++i)
            ASSERT_EQ(fx->GetBuffer(kBufClickRemoved, c)[i], 0.0f);
}

TEST_F(RunningChain, ClickSectionRunsFromTheFirstSampleOfItsSwitchOnCrossfade)
{
    DeclickChannel* click = fx->GetDeclick()->channels[0];
    // A marker in the repair's delay line. If switching on did not clear it, old audio would come
    // out at the start of the fade.
    click->line[3] = 1.0f;
    Set(&fx->clickSectionEnableParam, 1.0f, 1);
    // Switching on takes effect at once, the opposite of switching off: the section has to produce
    // output while it fades in.
    EXPECT_TRUE(fx->IsClickSectionOn());
    EXPECT_TRUE(fx->IsFadingIn(kSwitchClickSection));
    GainRamp* wet = fx->GetRamp(kRampClickSectionWetFade);
    // One sample of the crossfade has run.
    EXPECT_FLOAT_EQ(wet->gain, 1.0f / 480.0f);
    EXPECT_FLOAT_EQ(wet->target, 1.0f);
    EXPECT_EQ(wet->remaining, 479u);
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampClickSectionDryFade)->target, 0.0f);
    EXPECT_EQ(click->line[3], 0.0f);  // the click repair starts from a cleared line
    EXPECT_GT(fx->GetRampRemaining(), 0u);
}

TEST_F(RunningChain, MonitorSwitchCrossfadesAndSettlesAtTheCommit)
{
    Set(&fx->gateMonParam, 1.0f, 10);
    EXPECT_TRUE(fx->IsMonitorOn());
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampNormalFade)->target, 0.0f);
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampMonitorFade)->target, 1.0f);
    Run(480);
    EXPECT_TRUE(fx->IsMonitorOn());

    Set(&fx->gateMonParam, 0.0f, 10);
    EXPECT_TRUE(fx->IsMonitorOn());  // still on while the monitor fades out
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampNormalFade)->target, 1.0f);
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampMonitorFade)->target, 0.0f);
    Run(480);
    EXPECT_FALSE(fx->IsMonitorOn());
}

TEST_F(RunningChain, MonitorWeightsFollowTheirSectionSwitches)
{
    Set(&fx->clickSectionMonParam, 1.0f, 1);
    // One section switch drives two weights, because click and crackle repair belong to the same
    // section. The noise weight must stay at 0 with no ramp under way.
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampClickMonFade)->target, 1.0f);
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampCrackleMonFade)->target, 1.0f);
    Run(500);
    EXPECT_FLOAT_EQ(fx->GetRamp(kRampNoiseMonFade)->gain, 0.0f);
    EXPECT_EQ(fx->GetRamp(kRampNoiseMonFade)->remaining, 0u);
}

TEST_F(RunningChain, ChainSwitchOffMovesTheBypassDelayWithAFadeAndSwitchOnResets)
{
    Set(&fx->enableParam, 0.0f, 10);
    EXPECT_TRUE(fx->IsEnabled());  // committed only after the crossfade
    Run(480);
    EXPECT_FALSE(fx->IsEnabled());

    // The bypass delay is heard now, so it moves with a fade.
    Set(&fx->bypassDelayParam, 96.0f, 1);
    EXPECT_FLOAT_EQ(fx->bypassDelayParam.value, 96.0f);
    MultiDelay* delay = fx->GetBypassDelay();
    EXPECT_EQ(delay->lines[0]->requestedDelay, 96u);
    EXPECT_EQ(delay->lines[0]->fadeRequested, 1);

    // The count goes in as the room in the array and comes back as the number of events read, so
    // it is set again before the second pop. This first pop clears out earlier events, leaving
    // those caused by switching on.
    int count = 16;
    MeterEvent events[16];
    MeterFifoPop(fx->GetGateEvents(), 0, events, &count);
    Set(&fx->enableParam, 1.0f, 1);
    EXPECT_TRUE(fx->IsFadingIn(kSwitchChain));
    count = 16;
    MeterFifoPop(fx->GetGateEvents(), 0, events, &count);
    // The reset marker, then the idle gate's level and gain of the first sample.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(events[0].type, kEventReset);
    EXPECT_FLOAT_EQ(events[0].time, 0.0f);
    Run(480);
    EXPECT_TRUE(fx->IsEnabled());
}

TEST_F(RunningChain, BypassDelayMovesAtOnceWhileTheChainIsOn)
{
    Set(&fx->bypassDelayParam, 48.0f, 1);
    EXPECT_EQ(fx->GetBypassDelay()->lines[1]->requestedDelay, 48u);
    // While the chain is on the bypass path is not heard, so the delay can jump without a fade.
    EXPECT_EQ(fx->GetBypassDelay()->lines[1]->fadeRequested, 0);
}

TEST_F(RunningChain, ParameterChangesWaitForARunningCrossfade)
{
    Set(&fx->noiseSectionEnableParam, 1.0f, 10);
    ASSERT_TRUE(fx->IsNoiseOn());
    // Sent 10 samples into the crossfade of another section. After 110 samples the old ratio of 10
    // must still be in use.
    SetPending(&fx->clickThreshParam, 18.0f);
    Run(100);
    EXPECT_NEAR(fx->GetDeclick()->channels[0]->riseRatio, 10.0f, 1e-4f);
    // Brings the total to 510 samples, past the end of the 480-sample crossfade. The extra
    // one-sample run gives the chain another chance to pick up the waiting value, 18 / 10 = 1.8 as
    // the power of ten.
    Run(400);
    Run(1);
    EXPECT_NEAR(fx->GetDeclick()->channels[0]->riseRatio, std::pow(10.0f, 1.8f), 1e-3f);
}

// ---------------------------------------------------------------------------
// Reset

TEST(RestFx, ResetPushesResetEventsAndRestartsTheRingClocks)
{
    RestFxPtr fx = MakeChain(48000.0f, 2);
    RunSilence(fx.get(), 2, 512);
    // Moves the ring clock well away from 0, so that finding 0 after the reset proves it was
    // restarted.
    MeterFifoAdvance(fx->GetChannelEvents(), 48000);
    fx->Reset();
    EXPECT_EQ(fx->GetChannelEvents()->sampleCounter, 0u);
    EXPECT_EQ(fx->GetGateEvents()->sampleCounter, 0u);
    MeterEvent events[64];
    for (int c = 0; c < 2; ++c)
    {
        int count = 64;
        MeterFifoPop(fx->GetChannelEvents(), c, events, &count);
        ASSERT_GE(count, 1);
        // Events from the earlier run may still be queued ahead of the marker, so the last one is
        // checked and not the first. Its time is 0 because it belongs to the restarted clock.
        EXPECT_EQ(events[count - 1].type, kEventReset);
        EXPECT_FLOAT_EQ(events[count - 1].time, 0.0f);
        EXPECT_FLOAT_EQ(events[count - 1].value, 0.0f);
    }
    // The chain is back in the state it has after construction, as if it had never run.
    EXPECT_FALSE(fx->IsStarted());
}
