/*
 * Checks the hum and buzz section by building it, setting parameters, running short stretches of
 * audio and reading the state of its inner filters, combs and gains. Most settings are left
 * pending and are taken by the next run, so a run stands between a change and its check. What the
 * first run takes applies at once; later gain, band and monitor changes ramp over 10 ms, 480
 * samples at 48 kHz. For numIn inputs, the first numIn outputs are the main signal and the next
 * numIn the monitor signal.
 */
#include "EqObjInterp.h"
#include "GainRamp.h"
#include "HumBuzz.h"
#include "RestTestUtil.h"

#include <cmath>
#include <memory>

namespace
{
// Deletes through the base class pointer, which relies on Fx having a virtual destructor.
struct FxDeleter
{
    void operator()(Fx* fx) const { delete fx; }
};
using HumBuzzPtr = std::unique_ptr<HumBuzz, FxDeleter>;

// Runs the section over n samples of in, with its main and monitor outputs.
struct HumRun
{
    TestAudio in;
    TestAudio out;
    // Two outputs per input, main and monitor. They start at 7 so that a sample the section never
    // wrote cannot pass for silence or for the input.
    HumRun(int numIn, int n, float fill) : in(numIn, n, fill), out(2 * numIn, n, 7.0f) {}
};

// Drops the audio when it returns; callers look at the state the run leaves in the module. Even 16
// samples are enough to take pending settings, though not to finish a ramp.
void RunHum(HumBuzz* h, int n, float fill = 0.0f)
{
    HumRun run(h->GetNumIn(), n, fill);
    h->Run(run.in.channels(), run.out.channels(), n);
}

// Despite the name, this only leaves the value pending: nothing in the module follows until its
// next run. The monitor switch goes through FxParamSetNow instead, which acts within the call.
void SetNow(FxParam* p, float v)
{
    FxParamSetPending(p, v);
}
}

TEST(HumBuzz, IsBuiltWithTwiceAsManyOutputsFixedBlocksAndATenMillisecondRamp)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    EXPECT_STREQ(h->GetName(), "HumBuzz");
    EXPECT_EQ(h->GetNumIn(), 2);
    EXPECT_EQ(h->GetNumOut(), 4);
    EXPECT_TRUE(h->IsFixedBlock());
    EXPECT_FALSE(h->IsChunkOnly());
    EXPECT_EQ(h->GetBlockSize(), 512u);
    EXPECT_EQ(h->GetRampLength(), 480u);
    EXPECT_EQ(h->GetSectionGain()->length, 480u);
    EXPECT_EQ(h->GetMonOutFade()->length, 480u);
    for (const HumNotchBank* bank : { h->GetNotchBank(), h->GetBandBank() })
        for (const EqObjInterp* band : bank->bands)
            EXPECT_EQ(band->interpCount, 480u);
    EXPECT_EQ(h->GetBwMon()->hiComp->crossfadeLength, 480);
    EXPECT_EQ(h->GetBwMain()->lo->crossfadeLength, 480);
    EXPECT_EQ(h->GetBwMon()->hiGate->length, 128u) << "the monitor's gates keep their own length";
    HumBuzzPtr mono(new HumBuzz(44100.0f, 1));
    EXPECT_EQ(mono->GetNumOut(), 2);
    // 10 ms at 44.1 kHz, so the ramp length follows the sample rate.
    EXPECT_EQ(mono->GetRampLength(), 441u);
}

TEST(HumBuzz, ParameterListHoldsTheFourteenParametersInOrder)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    // The rows stand in list order and hold the addresses of the members, so the loop checks which
    // parameter sits at each index, not just its range.
    struct Case
    {
        FxParam* param;
        float min;
        float max;
        float def;
    } cases[] = {
        { &h->monitorParam, 0, 1, 0 },          { &h->humEnableParam, 0, 1, 0 },
        { &h->sectionGainParam, -12, 12, 0 },   { &h->monitorGainParam, -12, 12, 0 },
        { &h->humFreqParam, 20, 200, 60 },      { &h->humHarmParam, 1, 10, 1 },
        { &h->humWidthParam, 0.05f, 0.2f, 0.1f }, { &h->buzzEnableParam, 0, 1, 0 },
        { &h->buzzFreqParam, 20, 200, 60 },     { &h->buzzWidthParam, 10, 100, 40 },
        { &h->bwLoFreqParam, 20, 20000, 8000 }, { &h->bwLoEnableParam, 0, 1, 0 },
        { &h->bwHiFreqParam, 20, 20000, 40 },   { &h->bwHiEnableParam, 0, 1, 0 },
    };
    ASSERT_EQ(h->GetNumParams(), 14);
    for (int i = 0; i < 14; ++i)
    {
        const Case& k = cases[i];
        EXPECT_EQ(h->GetParam(i), k.param) << i;
        EXPECT_STREQ(k.param->name, "") << i;
        EXPECT_FLOAT_EQ(k.param->min, k.min) << i;
        EXPECT_FLOAT_EQ(k.param->max, k.max) << i;
        EXPECT_FLOAT_EQ(k.param->def, k.def) << i;
        EXPECT_FLOAT_EQ(k.param->value, k.def) << i;
        EXPECT_EQ(k.param->owner, h.get()) << i;
    }
}

TEST(HumBuzz, StartsWithTheBanksAtSixtyHertzBypassedAndEverythingOff)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    ASSERT_TRUE(h->IsComplete());
    EXPECT_FALSE(h->IsMonitorMode());
    for (const HumNotchBank* bank : { h->GetNotchBank(), h->GetBandBank() })
    {
        EXPECT_FLOAT_EQ(bank->freq, 60.0f);
        EXPECT_FLOAT_EQ(bank->width, 0.1f);
        EXPECT_EQ(bank->harmonics, 1);
        EXPECT_EQ(bank->bypass, 1);
    }
    EXPECT_EQ(h->GetNotchBank()->kind, kHumBankNotch);
    EXPECT_EQ(h->GetBandBank()->kind, kHumBankBandPass);
    EXPECT_EQ(h->GetDeBuzz()->GetMode(), kDeBuzzRemove);
    EXPECT_EQ(h->GetDeBuzzMon()->GetMode(), kDeBuzzIsolate);
    // The combs take their owner's first values in their own first run,
    // before they count as started: at once.
    for (DeBuzzFx* comb : { h->GetDeBuzz(), h->GetDeBuzzMon() })
    {
        // Still waiting: the section has handed its defaults to the combs, but neither has run
        // yet.
        EXPECT_EQ(comb->bypassParam.changed.load(), 1);
        EXPECT_FLOAT_EQ(comb->bypassParam.pending.load(), 1.0f);
        EXPECT_FLOAT_EQ(comb->widthParam.pending.load(), 40.0f);
        EXPECT_FLOAT_EQ(comb->freqParam.pending.load(), 60.0f);
    }
    // The isolating comb runs only in monitor mode.
    FxParamSetNow(&h->monitorParam, 1);
    RunHum(h.get(), 16);
    for (DeBuzzFx* comb : { h->GetDeBuzz(), h->GetDeBuzzMon() })
    {
        EXPECT_TRUE(comb->IsBypassed());
        // One period of 60 Hz in samples: 48000 / 60 = 800.
        EXPECT_EQ(comb->GetDelay(), 800);
        // No ramp is left after only 16 samples, which shows that the first values were taken
        // without one.
        EXPECT_EQ(comb->GetRampRemaining(), 0u);
    }
    EXPECT_FALSE(h->GetBwMain()->loEnabled);
    EXPECT_FALSE(h->GetBwMon()->hiEnabled);
    EXPECT_FLOAT_EQ(h->GetBwMain()->loFreq, 8000.0f);
    EXPECT_FLOAT_EQ(h->GetBwMain()->hiFreq, 40.0f);
    EXPECT_FLOAT_EQ(h->GetBwMon()->hiGate->gain, 0.0f);
    EXPECT_FLOAT_EQ(h->GetBwMon()->loGate->gain, 0.0f);
    EXPECT_FLOAT_EQ(h->GetSectionGain()->gain, 1.0f);
}

TEST(HumBuzz, HarmonicsAreTruncatedAndClamped)
{
    // A single module serves all the cases, so the later ones change a section that has already
    // run, and the count must still be right after 16 samples. 0.7 truncates to 0 and is raised to
    // 1; 3.9 gives 3, not 4.
    HumBuzzPtr h(new HumBuzz(48000.0f, 1));
    struct Case
    {
        float value;
        int harmonics;
    } cases[] = { { 0.7f, 1 }, { 12.0f, 10 }, { 3.9f, 3 }, { 10.0f, 10 } };
    for (const Case& k : cases)
    {
        SetNow(&h->humHarmParam, k.value);
        RunHum(h.get(), 16);
        EXPECT_EQ(h->GetNotchBank()->harmonics, k.harmonics) << k.value;
        EXPECT_EQ(h->GetBandBank()->harmonics, k.harmonics) << k.value;
    }
}

TEST(HumBuzz, SettingsReachBothBanksBothCombsAndBothBandLimitingPairs)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    FxParamSetNow(&h->monitorParam, 1);  // so that the isolating comb runs too
    SetNow(&h->humEnableParam, 1);
    SetNow(&h->humFreqParam, 50);
    SetNow(&h->humWidthParam, 0.15f);
    SetNow(&h->buzzEnableParam, 1);
    SetNow(&h->buzzFreqParam, 100);
    SetNow(&h->buzzWidthParam, 25);
    SetNow(&h->bwLoFreqParam, 5000);
    SetNow(&h->bwLoEnableParam, 1);
    SetNow(&h->bwHiFreqParam, 80);
    SetNow(&h->bwHiEnableParam, 1);
    RunHum(h.get(), 16);
    for (const HumNotchBank* bank : { h->GetNotchBank(), h->GetBandBank() })
    {
        EXPECT_EQ(bank->bypass, 0);
        EXPECT_FLOAT_EQ(bank->freq, 50.0f);
        EXPECT_FLOAT_EQ(bank->width, 0.15f);
    }
    // The combs take theirs in their own run inside the section's.
    for (DeBuzzFx* comb : { h->GetDeBuzz(), h->GetDeBuzzMon() })
    {
        EXPECT_FALSE(comb->IsBypassed());
        // 48000 / 100 = 480 samples, the period of the new frequency.
        EXPECT_EQ(comb->GetDelay(), 480);
        EXPECT_FLOAT_EQ(comb->widthParam.value, 25.0f);
    }
    const BwFilterPair* main = h->GetBwMain();
    const BwMonitorPair* mon = h->GetBwMon();
    EXPECT_FLOAT_EQ(main->loFreq, 5000.0f);
    EXPECT_TRUE(main->loEnabled && main->hiEnabled && mon->loEnabled && mon->hiEnabled);
    // The expected index comes from the same design function, so this proves that the frequency
    // and the sample rate arrive, not that the index itself is well chosen.
    EXPECT_EQ(main->loIndex, BwFilterDesignIndex(kBwFilterDesignTable[0].set, 5000.0f, 48000.0f));
    EXPECT_EQ(mon->loIndex, main->loIndex);
    EXPECT_EQ(main->hiIndex, BwFilterDesignIndex(kBwFilterDesignTable[0].set, 80.0f, 48000.0f));
    EXPECT_EQ(mon->hiIndex, main->hiIndex);
}

TEST(HumBuzz, GainsRampOnlyOnceTheSectionHasRun)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    SetNow(&h->sectionGainParam, -6);
    SetNow(&h->monitorGainParam, 6);
    RunHum(h.get(), 16);
    // Already at its goal after 16 samples, far less than a ramp: 10^(-6/20) = 0.501187, and +6 dB
    // gives 1.995262.
    EXPECT_NEAR(h->GetSectionGain()->gain, 0.501187f, 1e-5f);
    EXPECT_NEAR(h->GetMonitorGain()->gain, 1.995262f, 1e-5f);
    SetNow(&h->sectionGainParam, 0);
    RunHum(h.get(), 16);
    // From here the section counts as started, so the target moves at once and the gain follows
    // over the ramp.
    EXPECT_FLOAT_EQ(h->GetSectionGain()->target, 1.0f);
    EXPECT_EQ(h->GetSectionGain()->remaining, 480u - 16u) << "the ramp ran for the call's 16 samples";
    // A band change ramps too now (the bank is on, so its band is heard).
    SetNow(&h->humEnableParam, 1);
    // Switching the bank on gets a run of its own, so that the frequency change below meets a bank
    // that is already on.
    RunHum(h.get(), 16);
    SetNow(&h->humFreqParam, 55);
    RunHum(h.get(), 16);
    EXPECT_GT(h->GetNotchBank()->bands[0]->remaining, 0u);
}

TEST(HumBuzz, MonitorSwitchBeforeTheFirstRunTakesEffectAtOnce)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    // No run has happened yet, so there is nothing to fade from: mode and fades must be in their
    // final state when the call returns.
    FxParamSetNow(&h->monitorParam, 1);
    EXPECT_TRUE(h->IsMonitorMode());
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(h->GetMonInFade(i)->gain, 1.0f);
    EXPECT_FLOAT_EQ(h->GetMonOutFade()->gain, 1.0f);
    EXPECT_EQ(h->GetRampRemaining(), 0u);
}

TEST(HumBuzz, MonitorSwitchWhileRunningCommitsWhenItsCrossfadeEnds)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    // Marks the section as started; without this run the switch below would take effect at once,
    // as in the test above.
    RunHum(h.get(), 64);
    FxParamSetNow(&h->monitorParam, 1);
    EXPECT_FALSE(h->IsMonitorMode());
    RunHum(h.get(), 100);
    EXPECT_FALSE(h->IsMonitorMode());
    EXPECT_NEAR(h->GetMonInFade(0)->gain, 100.0f / 480.0f, 1e-5f) << "the monitor path fades in from 0";
    EXPECT_FLOAT_EQ(h->GetMonInFade(0)->target, 1.0f);
    EXPECT_FLOAT_EQ(h->GetMonOutFade()->gain, 1.0f);
    // 100 + 381 = 481 samples, one more than the 480 of the crossfade, so the mode must have
    // changed by now.
    RunHum(h.get(), 381);
    EXPECT_TRUE(h->IsMonitorMode());

    FxParamSetNow(&h->monitorParam, 0);
    RunHum(h.get(), 10);
    // Switching off keeps the mode on while the output fade falls to 0; it ends only after 10 +
    // 471 = 481 samples.
    EXPECT_TRUE(h->IsMonitorMode());
    EXPECT_FLOAT_EQ(h->GetMonOutFade()->target, 0.0f);
    RunHum(h.get(), 471);
    EXPECT_FALSE(h->IsMonitorMode());
}

TEST(HumBuzz, ResetClearsTheFiltersAndKeepsModeAndGains)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    FxParamSetNow(&h->monitorParam, 1);
    SetNow(&h->sectionGainParam, -6);
    SetNow(&h->humEnableParam, 1);
    SetNow(&h->buzzEnableParam, 1);
    SetNow(&h->bwHiEnableParam, 1);
    // A constant non-zero input fills the filter states and comb lines. The two checks that follow
    // make sure there is something for the reset to clear.
    RunHum(h.get(), 600, 0.5f);
    EXPECT_NE(h->GetNotchBank()->bands[0]->statesA[0], 0.0);
    EXPECT_NE(h->GetBwMain()->hi->current->states[0][1], 0.0);
    h->Reset();
    EXPECT_EQ(h->GetNotchBank()->bands[0]->statesA[0], 0.0);
    EXPECT_EQ(h->GetBandBank()->bands[0]->statesA[0], 0.0);
    EXPECT_EQ(h->GetBwMain()->hi->current->states[0][1], 0.0);
    // The comb's lines are cleared: silence in gives silence out.
    TestAudio silence(2, 2000), out(4, 2000, 7.0f);
    // 2000 samples are more than two of the comb's 800-sample delays at the default 60 Hz, so
    // anything left in its lines would come out here.
    h->Run(silence.channels(), out.channels(), 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(out.data[0][static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_TRUE(h->IsMonitorMode());
    // Still -6 dB: a reset to the default would read 1.
    EXPECT_NEAR(h->GetSectionGain()->gain, 0.501187f, 1e-5f);
}

// Everything off and 0 dB: the main outputs equal the inputs bit for bit and
// the monitor outputs are exactly zero, in every call.
TEST(HumBuzz, WithEverythingOffTheInputPassesAndTheMonitorIsSilent)
{
    HumBuzzPtr h(new HumBuzz(48000.0f, 2));
    // Lengths around the block size of 512: one block and a part, a single sample, one short of a
    // block, and four whole blocks. The same module runs through them all, so state left by one
    // call would show in the next.
    for (const int n : { 700, 1, 511, 2048 })
    {
        HumRun run(2, n, 0.25f);
        h->Run(run.in.channels(), run.out.channels(), n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                // Exact comparison is intended: even a gain of 1 with a rounding error, or a
                // filter left in the path, would fail.
                ASSERT_EQ(run.out.data[static_cast<size_t>(c)][static_cast<size_t>(i)], 0.25f);
                ASSERT_EQ(run.out.data[static_cast<size_t>(2 + c)][static_cast<size_t>(i)], 0.0f);
            }
    }
}
