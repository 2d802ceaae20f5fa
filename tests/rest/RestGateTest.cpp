// The gate module of the chain and the dynamics processor under it, driven
// through Fx::Run with parameters handed over as pending values, as the
// container's records do: construction facts, the idle state, gating with the
// lookahead, the removed signal, switching crossfades, buffer-size
// independence, and the level and gain read-outs.
#include "RestGate.h"

#include "DelayLine.h"
#include "DynCore.h"
#include "GateReference.h"
#include "MeterFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
const float kRate = 48000.0f;

struct FifoDeleter
{
    void operator()(MeterFifo* f) const { MeterFifoFree(f); }
};
using FifoPtr = std::unique_ptr<MeterFifo, FifoDeleter>;

std::vector<float> Tone(double freq, float amplitude, size_t n, double phase = 0.0)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(amplitude * std::sin(2.0 * M_PI * freq * double(i) / kRate + phase));
    return v;
}

std::vector<float> Concat(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stereo gate with its input and output buffers; runs whole signals in
// host buffers of a given size.
struct GateRig
{
    explicit GateRig(float rate = kRate, int channels = 2)
        : gate(new RestGate(rate, channels)), fifo(MeterFifoCreate(rate, 1, 5333))
    {
        gate->SetEventFifo(fifo.get());
    }

    // Settings as plain values; look and knee as the records' choice indexes.
    void SetPreset(const gateref::Preset& p, float makeupDb = 0.0f)
    {
        FxParamSetPending(&gate->threshParam, p.threshold);
        FxParamSetPending(&gate->ratioParam, p.ratio);
        FxParamSetPending(&gate->attackParam, p.attackMs);
        FxParamSetPending(&gate->releaseParam, p.releaseMs);
        FxParamSetPending(&gate->lookaheadParam, gateref::LookaheadMs(p.lookIndex));
        FxParamSetPending(&gate->kneeParam, gateref::KneeDb(p.kneeIndex));
        FxParamSetPending(&gate->gainParam, makeupDb);
    }

    // Runs the signal (same on both channels) from position `from` for n
    // samples in host buffers of `block` samples.
    void Run(const std::vector<float>& x, size_t from, size_t n, size_t block)
    {
        const int nc = gate->GetNumIn();
        Grow(from + n);
        for (size_t pos = from; pos < from + n; pos += block)
        {
            const size_t len = std::min(block, from + n - pos);
            float* in[4];
            float* out[4];
            for (int c = 0; c < nc; ++c)
            {
                std::copy(x.begin() + long(pos), x.begin() + long(pos + len), input[size_t(c)].begin() + long(pos));
                in[c] = input[size_t(c)].data() + pos;
                out[c] = gated[size_t(c)].data() + pos;
                out[nc + c] = removed[size_t(c)].data() + pos;
            }
            gate->Run(in, out, int64_t(len));
        }
    }

    void Run(const std::vector<float>& x, size_t block) { Run(x, 0, x.size(), block); }

    void Grow(size_t n)
    {
        for (int c = 0; c < 2; ++c)
        {
            if (input[c].size() < n)
                input[c].resize(n);
            if (gated[c].size() < n)
                gated[c].resize(n);
            if (removed[c].size() < n)
                removed[c].resize(n);
        }
    }

    std::vector<MeterEvent> DrainEvents()
    {
        std::vector<MeterEvent> all;
        MeterEvent batch[200];
        for (;;)
        {
            int count = 200;
            MeterFifoPop(fifo.get(), 0, batch, &count);
            all.insert(all.end(), batch, batch + count);
            if (count < 200)
                return all;
        }
    }

    std::unique_ptr<RestGate> gate;
    FifoPtr fifo;
    std::vector<float> input[2], gated[2], removed[2];
};

TEST(RestGate, ControlBlockRampAndLookaheadRangeFollowTheRate)
{
    struct Case
    {
        float rate;
        int controlBlock;
        uint64_t ramp;
        uint64_t maxDelay;
    };
    const Case cases[] = { { 48000, 72, 192, 240 }, { 44100, 66, 176, 220 } };
    for (const Case& c : cases)
    {
        RestGate gate(c.rate, 2);
        EXPECT_EQ(gate.GetControlBlock(), c.controlBlock);
        EXPECT_EQ(gate.GetCore()->controlBlock, c.controlBlock);
        EXPECT_EQ(gate.GetRampLength(), c.ramp);
        EXPECT_EQ(gate.GetNumOut(), 4);
        EXPECT_FALSE(gate.IsActive());
        EXPECT_EQ(gate.enableParam.value, 0.0f);
        EXPECT_EQ(gate.enableParam.def, 1.0f);
        // Parameter list: the fourteen parameters in their order, unnamed.
        ASSERT_EQ(gate.GetNumParams(), int(DynCFx::kNumParams));
        EXPECT_EQ(gate.GetParam(DynCFx::kParamThresh), &gate.threshParam);
        EXPECT_EQ(gate.GetParam(DynCFx::kParamScQ), &gate.scQParam);
        EXPECT_STREQ(gate.GetParam(DynCFx::kParamRatio)->name, "");
    }
}

// With ratio 1 the gate is a pure delay: the output is the input delayed by
// the lookahead.
size_t MeasuredDelay(GateRig& rig, const std::vector<float>& x)
{
    rig.Run(x, 512);
    for (size_t d = 0; d < 400; ++d)
    {
        bool match = true;
        for (size_t i = 1000; i < x.size() && match; ++i)
            match = std::fabs(rig.gated[0][i] - x[i - d]) < 1e-5f;
        if (match)
            return d;
    }
    return size_t(-1);
}

TEST(RestGate, LookaheadIsTheRateTimesTheMilliseconds)
{
    struct Case
    {
        float rate;
        float ms;
        size_t samples;
    };
    const Case cases[] = { { 48000, 2, 96 }, { 48000, 5, 240 }, { 44100, 5, 220 }, { 44100, 2, 88 }, { 48000, 0, 0 } };
    // Not periodic within the delays looked for.
    std::vector<float> x(6000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * float(std::sin(0.0123 * double(i) * double(i) / 100.0 + 0.2));
    for (const Case& c : cases)
    {
        GateRig rig(c.rate, 1);
        FxParamSetPending(&rig.gate->enableParam, 1);
        FxParamSetPending(&rig.gate->ratioParam, 1);
        FxParamSetPending(&rig.gate->lookaheadParam, c.ms);
        EXPECT_EQ(MeasuredDelay(rig, x), c.samples) << c.rate << " Hz, " << c.ms << " ms";
    }
}

TEST(RestGate, NewGatePassesItsInputAndReportsIdleEvents)
{
    GateRig rig;
    rig.Grow(300);
    std::fill(rig.removed[0].begin(), rig.removed[0].end(), 7.0f);
    const std::vector<float> x = Tone(440, 0.5f, 300);
    rig.Run(x, 100);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ(rig.gated[0][i], x[i]) << i;
        ASSERT_EQ(rig.gated[1][i], x[i]) << i;
        ASSERT_EQ(rig.removed[0][i], 7.0f) << "removed signal written while off, at " << i;
    }
    const std::vector<MeterEvent> events = rig.DrainEvents();
    ASSERT_EQ(events.size(), 6u);
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(events[2 * k].type, kEventLevel);
        EXPECT_EQ(events[2 * k].value, -160.0f);
        EXPECT_EQ(events[2 * k + 1].type, kEventGain);
        EXPECT_EQ(events[2 * k + 1].value, 0.0f);
        EXPECT_FLOAT_EQ(events[2 * k].time, float(k * 100) / kRate);
        EXPECT_EQ(events[2 * k].time, events[2 * k + 1].time);
    }
}

TEST(RestGate, RatioReachesTheCoreAsItsReciprocal)
{
    GateRig rig;
    float* none[4] = {};
    const float ratios[][2] = { { 4, 0.25f }, { 1, 1 }, { 50, 0.02f }, { 2.5f, 0.4f } };
    for (const auto& r : ratios)
    {
        FxParamSetPending(&rig.gate->ratioParam, r[0]);
        rig.gate->Run(none, none, 0);
        EXPECT_FLOAT_EQ(rig.gate->GetCore()->ratio, r[1]);
    }
}

struct ToneCase
{
    gateref::Preset preset;
    float loudDb;
    float quietDb;
    float quietSeconds;  // long enough for the release to settle
};

TEST(RestGate, GatesAToneWithTheCurvesSteadyGainAfterTheLookahead)
{
    const ToneCase cases[] = {
        { gateref::kPresets[0], -20, -38, 0.5f },  // Fast Gate, in the soft knee
        { gateref::kPresets[1], -20, -37, 2.0f },  // Slow Rel Gate
        { gateref::kPresets[2], -6, -30, 0.5f },   // Medium Gate, below the knee
        { gateref::kPresets[3], -10, -25, 0.5f },  // Mild Gate, in the knee
        { gateref::kPresets[3], -10, -40, 0.5f },  // Mild Gate, below
    };
    // 1 kHz at 48 kHz: a sample falls on every crest, so the peak level is exact.
    const double phase = 2.0 * M_PI * 5.0 / 48.0;
    for (const ToneCase& c : cases)
    {
        const gateref::Preset& p = c.preset;
        const float knee = gateref::KneeDb(p.kneeIndex);
        const size_t look = size_t(kRate * gateref::LookaheadMs(p.lookIndex) / 1000.0f);
        const size_t loudLen = 24000;
        const std::vector<float> x =
            Concat(Tone(1000, std::pow(10.0f, c.loudDb / 20.0f), loudLen, phase),
                   Tone(1000, std::pow(10.0f, c.quietDb / 20.0f), size_t(c.quietSeconds * kRate), phase));
        GateRig rig;
        FxParamSetPending(&rig.gate->enableParam, 1);
        rig.SetPreset(p);
        rig.Run(x, 512);

        // Gated plus removed is the input delayed by the lookahead, everywhere.
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float delayed = i >= look ? x[i - look] : 0.0f;
            ASSERT_NEAR(rig.gated[0][i] + rig.removed[0][i], delayed, 2e-6f) << p.name << " at " << i;
            ASSERT_EQ(rig.gated[1][i], rig.gated[0][i]);
        }
        // Steady gains at the ends of both parts, on the delayed input.
        const double gLoud = gateref::SteadyGain(p.ratio, p.threshold, knee, 0, c.loudDb);
        const double gQuiet = gateref::SteadyGain(p.ratio, p.threshold, knee, 0, c.quietDb);
        for (size_t i = loudLen + look - 300; i < loudLen + look; ++i)
            ASSERT_NEAR(rig.gated[0][i], gLoud * x[i - look], 1e-4 * std::fabs(x[i - look]) + 1e-9)
                << p.name << " loud at " << i;
        for (size_t i = x.size() - 300; i < x.size(); ++i)
            ASSERT_NEAR(rig.gated[0][i], gQuiet * x[i - look], 1e-3 * gQuiet * std::fabs(x[i - look]) + 1e-9)
                << p.name << " quiet at " << i;
    }
}

TEST(RestGate, TheGateOpensBeforeAnOnsetReachesTheOutput)
{
    // Fast Gate with 2 ms lookahead: silence-level noise floor, then a tone
    // starting in the middle of a control block.
    const size_t onset = 72 * 200 + 30;
    const std::vector<float> x = Concat(Tone(1000, 0.0005f, onset), Tone(1000, 0.2f, 4000, 0.7));
    GateRig rig;
    FxParamSetPending(&rig.gate->enableParam, 1);
    rig.SetPreset(gateref::kPresets[0]);
    rig.Run(x, 576);
    const size_t look = 96;
    // Closed on the noise floor until the control block before the onset.
    for (size_t i = onset - 400; i < onset / 72 * 72; ++i)
        ASSERT_LT(std::fabs(rig.gated[0][i]), 1e-9f) << i;
    for (size_t i = onset + look; i < onset + look + 200; ++i)
        ASSERT_NEAR(rig.gated[0][i], x[i - look], 1e-6f) << "onset cut at " << i;
}

TEST(RestGate, BufferSizesChangeNothingAtSteadyState)
{
    const double phase = 2.0 * M_PI * 5.0 / 48.0;
    // Plateaus of one second, long enough for the 80 ms release to settle.
    const float levels[] = { -6, -30, -20, -40, -12 };
    const size_t plateau = 48000;
    std::vector<float> x;
    for (float db : levels)
        x = Concat(x, Tone(1000, std::pow(10.0f, db / 20.0f), plateau, phase));
    GateRig ref;
    FxParamSetPending(&ref.gate->enableParam, 1);
    ref.SetPreset(gateref::kPresets[2]);
    ref.Run(x, 576);
    for (size_t block : { 1, 37, 64, 100, 441, 1024, 3000 })
    {
        GateRig rig;
        FxParamSetPending(&rig.gate->enableParam, 1);
        rig.SetPreset(gateref::kPresets[2]);
        rig.Run(x, block);
        // The ends of the plateaus, before the detector hears the next level
        // (it hears it 240 samples before the output does).
        for (size_t part = 1; part <= 5; ++part)
            for (size_t i = part * plateau - 400; i < part * plateau - 150; ++i)
                ASSERT_NEAR(rig.gated[0][i], ref.gated[0][i], 1e-5f) << "buffers of " << block << " at " << i;
    }
}

TEST(RestGate, ControlBlocksStayAlignedAcrossHostBuffers)
{
    // 100-sample buffers are cut 72 + 28, 44 + 56, 16 + 72 + 12: what is left
    // of the core's block after each buffer shows it.
    GateRig rig;
    FxParamSetPending(&rig.gate->enableParam, 1);
    const std::vector<float> x = Tone(1000, 0.1f, 300);
    const uint64_t leftAfter[] = { 44, 16, 60 };
    for (size_t k = 0; k < 3; ++k)
    {
        rig.Run(x, k * 100, 100, 100);
        EXPECT_EQ(DynCoreBlockRemaining(rig.gate->GetCore()), leftAfter[k]) << "after buffer " << k;
    }
}

TEST(RestGate, ReEnablingDoesNotReplayTheLookaheadLine)
{
    // A pure 5 ms delay (ratio 1), switched off while a tone plays and on
    // again in silence: nothing of the tone may come back.
    GateRig rig;
    FxParamSetPending(&rig.gate->enableParam, 1);
    FxParamSetPending(&rig.gate->ratioParam, 1);
    FxParamSetPending(&rig.gate->lookaheadParam, 5);
    const std::vector<float> tone = Tone(1000, 0.5f, 9600, 0.3);
    const std::vector<float> silence(9600, 0.0f);
    rig.Run(tone, 0, 4800, 480);
    FxParamSetPending(&rig.gate->enableParam, 0);
    rig.Run(tone, 4800, 4800, 480);
    EXPECT_FALSE(rig.gate->IsActive());
    std::vector<float> x = Concat(tone, silence);
    x = Concat(x, silence);
    rig.Run(x, 9600, 9600, 480);
    FxParamSetPending(&rig.gate->enableParam, 1);
    rig.Run(x, 19200, 9600, 480);
    EXPECT_TRUE(rig.gate->IsActive());
    for (size_t i = 19200; i < x.size(); ++i)
    {
        ASSERT_EQ(rig.gated[0][i], 0.0f) << "stale lookahead audio at " << i;
        ASSERT_EQ(rig.removed[0][i], 0.0f) << i;
    }
}

TEST(RestGate, ALookaheadChangedWhileOffHoldsAtOnceWhenSwitchedOn)
{
    GateRig rig;
    FxParamSetPending(&rig.gate->enableParam, 1);
    FxParamSetPending(&rig.gate->ratioParam, 1);
    std::vector<float> x(20000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * float(std::sin(0.0123 * double(i) * double(i) / 100.0 + 0.2));
    rig.Run(x, 0, 2000, 500);
    FxParamSetPending(&rig.gate->enableParam, 0);
    rig.Run(x, 2000, 2000, 500);
    FxParamSetPending(&rig.gate->lookaheadParam, 5);
    rig.Run(x, 4000, 2000, 500);
    FxParamSetPending(&rig.gate->enableParam, 1);
    rig.Run(x, 6000, 14000, 500);
    // Switched on at 6000: the line starts empty and delays by 240 at once;
    // its input fades in over the first 192 samples.
    for (size_t i = 6000 + 240; i < 6000 + 240 + 192; ++i)
        ASSERT_NEAR(rig.gated[0][i], x[i - 240] * float(i - 6240) / 192.0f, 1e-5f) << i;
    for (size_t i = 6000 + 240 + 192; i < x.size(); ++i)
        ASSERT_NEAR(rig.gated[0][i], x[i - 240], 1e-6f) << i;
    // Before that only the fading dry input and silence from the empty line.
    for (size_t i = 6000 + 192; i < 6000 + 240; ++i)
        ASSERT_EQ(rig.gated[0][i], 0.0f) << i;
}

TEST(RestGate, SwitchingOffCrossfadesToTheDryInputOverFourMilliseconds)
{
    const double phase = 2.0 * M_PI * 5.0 / 48.0;
    const std::vector<float> x = Tone(1000, std::pow(10.0f, -30.0f / 20.0f), 60000, phase);
    GateRig rig;
    FxParamSetPending(&rig.gate->enableParam, 1);
    rig.SetPreset(gateref::kPresets[2]);  // -36 dB at -30 dB, 5 ms lookahead
    rig.Run(x, 0, 48000, 500);
    const double g = gateref::SteadyGain(4, -18, 6, 0, -30);
    rig.DrainEvents();

    FxParamSetPending(&rig.gate->enableParam, 0);
    rig.Run(x, 48000, 100, 100);
    EXPECT_TRUE(rig.gate->IsActive());  // still crossfading
    rig.Run(x, 48100, 100, 100);
    EXPECT_FALSE(rig.gate->IsActive());  // 192 samples done
    rig.Grow(60000);
    std::fill(rig.removed[0].begin() + 48200, rig.removed[0].end(), 7.0f);
    rig.Run(x, 48200, 11800, 100);

    // The crossfade: gated + delayed times the falling gain plus the dry input
    // times the rising gain, each over 192 samples.
    for (size_t j = 0; j < 192; ++j)
    {
        const size_t i = 48000 + j;
        const double wet = 1.0 - double(j) / 192.0;
        const double expected = wet * g * x[i - 240] + (1.0 - wet) * x[i];
        ASSERT_NEAR(rig.gated[0][i], expected, 2e-3 * std::fabs(x[i]) + 1e-6) << j;
        ASSERT_NEAR(rig.removed[0][i], (1.0 - g) * x[i - 240], 2e-3 * std::fabs(x[i - 240]) + 1e-6)
            << "removed signal during the crossfade at " << j;
    }
    for (size_t i = 48192; i < x.size(); ++i)
        ASSERT_EQ(rig.gated[0][i], x[i]) << i;
    for (size_t i = 48200; i < x.size(); ++i)
        ASSERT_EQ(rig.removed[0][i], 7.0f) << i;
    // Idle events once off: one pair per call after the crossfade.
    const std::vector<MeterEvent> events = rig.DrainEvents();
    ASSERT_GE(events.size(), 2u * 118u);
    EXPECT_EQ(events.back().type, kEventGain);
    EXPECT_EQ(events.back().value, 0.0f);
    EXPECT_EQ(events[events.size() - 2].value, -160.0f);
}

TEST(RestGate, LevelAndGainRangesAreReadAndReset)
{
    const double phase = 2.0 * M_PI * 5.0 / 48.0;
    const std::vector<float> x = Tone(1000, std::pow(10.0f, -30.0f / 20.0f), 96000, phase);
    GateRig rig;
    FxParamSetPending(&rig.gate->enableParam, 1);
    rig.SetPreset(gateref::kPresets[2], 6.0f);  // with 6 dB of makeup
    rig.Run(x, 0, 48000, 500);
    float lo = 99, hi = 99;
    ASSERT_TRUE(rig.gate->ReadLevelRange(&lo, &hi));
    EXPECT_NEAR(hi, -30.0f, 1e-3f);
    EXPECT_LE(lo, hi);
    ASSERT_TRUE(rig.gate->ReadGainRange(&lo, &hi));
    // The reset leaves the gain at 1, which is -6 dB against the makeup;
    // from there it closes.
    EXPECT_NEAR(hi, -6.3f, 0.1f);
    EXPECT_LT(lo, -35.0f);
    rig.Run(x, 48000, 48000, 500);
    ASSERT_TRUE(rig.gate->ReadGainRange(&lo, &hi));
    EXPECT_NEAR(lo, -36.0f, 1e-2f);
    EXPECT_NEAR(hi, -36.0f, 1e-2f);
    ASSERT_TRUE(rig.gate->ReadLevelRange(&lo, &hi));
    EXPECT_NEAR(lo, -30.0f, 1e-3f);
    // Nothing processed since: no reading, values left alone.
    lo = hi = 99;
    EXPECT_FALSE(rig.gate->ReadLevelRange(&lo, &hi));
    EXPECT_FALSE(rig.gate->ReadGainRange(&lo, &hi));
    EXPECT_EQ(lo, 99.0f);
    EXPECT_EQ(hi, 99.0f);
}

TEST(RestGate, ResetReturnsToAnOpenGainAndAnEmptyLine)
{
    GateRig rig;
    FxParamSetPending(&rig.gate->enableParam, 1);
    rig.SetPreset(gateref::kPresets[0]);
    const std::vector<float> x = Tone(1000, 0.3f, 4800, 0.4);
    rig.Run(x, 512);
    rig.gate->Reset();
    EXPECT_EQ(rig.gate->GetCore()->smoothedGain, 1.0f);
    EXPECT_EQ(DynCoreBlockRemaining(rig.gate->GetCore()), 0u);
    EXPECT_TRUE(rig.gate->IsActive());
    const std::vector<float> silence(400, 0.0f);
    rig.Run(silence, 400);
    for (size_t i = 0; i < silence.size(); ++i)
        ASSERT_EQ(rig.gated[0][i], 0.0f) << i;
}

// --- The dynamics processor on its own ----------------------------------------

struct DynRig
{
    DynRig() : fx(new DynCFx(kRate, 1)) {}

    void Run(const std::vector<float>& x, size_t block)
    {
        out.assign(x.size(), 0.0f);
        std::vector<float> in = x;
        for (size_t pos = 0; pos < x.size(); pos += block)
        {
            const size_t len = std::min(block, x.size() - pos);
            float* i[1] = { in.data() + pos };
            float* o[1] = { out.data() + pos };
            fx->Run(i, o, int64_t(len));
        }
    }

    std::unique_ptr<DynCFx> fx;
    std::vector<float> out;
};

TEST(DynCFx, IsActiveFromConstructionAndGatesTheDelayedInput)
{
    DynRig rig;
    EXPECT_TRUE(rig.fx->IsActive());
    EXPECT_EQ(rig.fx->GetNumOut(), 1);
    FxParamSetPending(&rig.fx->lookaheadParam, 2);
    const double phase = 2.0 * M_PI * 5.0 / 48.0;
    const std::vector<float> x = Tone(1000, std::pow(10.0f, -40.0f / 20.0f), 24000, phase);
    rig.Run(x, 512);
    // Defaults: threshold -30, 2.5:1, no knee: -15 dB at -40 dB.
    const double g = std::pow(10.0, -15.0 / 20.0);
    for (size_t i = x.size() - 300; i < x.size(); ++i)
        ASSERT_NEAR(rig.out[i], g * x[i - 96], 1e-4 * std::fabs(x[i - 96]) + 1e-9) << i;
}

TEST(DynCFx, KeyModeDecidesWhatTheDetectorHears)
{
    // A 100 Hz tone at -10 dB against a threshold of -20 dB: open as it is;
    // through the 1 kHz band-pass key filter about 23 dB quieter, so the gate
    // closes; mode 7 feeds nothing.
    const std::vector<float> x = Tone(100, std::pow(10.0f, -10.0f / 20.0f), 24000);
    float gainByMode[3];
    const int modes[3] = { 0, 1, 7 };
    for (int k = 0; k < 3; ++k)
    {
        DynRig rig;
        FxParamSetPending(&rig.fx->threshParam, -20);
        FxParamSetPending(&rig.fx->keyModeParam, float(modes[k]));
        rig.Run(x, 512);
        gainByMode[k] = rig.fx->GetCore()->smoothedGain;
        float lo, hi;
        EXPECT_EQ(rig.fx->ReadLevelRange(&lo, &hi), modes[k] != 7) << "mode " << modes[k];
    }
    EXPECT_NEAR(gainByMode[0], 1.0f, 1e-4f);
    EXPECT_LT(gainByMode[1], 0.2f);
}

TEST(DynCFx, ListeningCrossfadesToTheKeySignal)
{
    DynRig rig;
    FxParamSetPending(&rig.fx->lookaheadParam, 5);
    const std::vector<float> x = Tone(1000, 0.01f, 9600, 0.3);
    rig.Run(x, 480);
    FxParamSetPending(&rig.fx->listenParam, 1);
    std::vector<float> in = x;
    // In key mode 0 the key is the undelayed input.
    rig.out.assign(x.size(), 0.0f);
    for (size_t pos = 0; pos < x.size(); pos += 480)
    {
        float* i[1] = { in.data() + pos };
        float* o[1] = { rig.out.data() + pos };
        rig.fx->Run(i, o, 480);
    }
    for (size_t i = 192; i < x.size(); ++i)
        ASSERT_NEAR(rig.out[i], x[i], 1e-7f) << i;
}
}  // namespace
