// The restoration chain's processing as this product runs it: the gate in
// its place, the output gain, the monitor mix of what the gate removes, the
// output meter and event rings, the bypass through the latency-matched delay
// and the chain's own crossfades. The chain is driven through Fx::Run in place,
// as the container drives it, and compared with a gate of its own run alone.
#include "DelayLine.h"
#include "GainRamp.h"
#include "GateReference.h"
#include "MeterFifo.h"
#include "PeakMeter.h"
#include "RestGate.h"
#include "RestTestUtil.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
const float kRate = 48000.0f;
const size_t kRamp = 480;  // the chain's 10 ms at 48000 Hz

struct FxDeleter
{
    void operator()(Fx* fx) const { delete fx; }
};
struct FifoDeleter
{
    void operator()(MeterFifo* f) const { MeterFifoFree(f); }
};

float DbGain(float db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

using Stereo = std::vector<std::vector<float>>;

// A 1 kHz tone (a sample on every crest at 48000 Hz), the right channel a
// little quieter, in segments of the given levels (dB) and lengths.
Stereo Program(const std::vector<std::pair<float, size_t>>& segments, int channels = 2)
{
    Stereo x(static_cast<size_t>(channels));
    size_t pos = 0;
    for (const auto& seg : segments)
    {
        const float amp = DbGain(seg.first);
        for (size_t i = 0; i < seg.second; ++i, ++pos)
            for (int c = 0; c < channels; ++c)
                x[size_t(c)].push_back(amp * (c == 0 ? 1.0f : 0.8f) *
                                       static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * double(pos) / kRate + 0.3)));
    }
    return x;
}

// Gate settings as the container's records give them: plain values, with
// lookahead and knee as the records' choice indexes (the chain translates them).
struct GateSettings
{
    gateref::Preset preset = gateref::kPresets[0];
    float makeupDb = 0.0f;
};

// The chain under test, run in place in host buffers.
struct ChainRig
{
    std::unique_ptr<RestFx, FxDeleter> fx;
    int channels;

    explicit ChainRig(int n = 2, float rate = kRate) : fx(new RestFx(rate, n)), channels(n) {}

    RestGate* Gate() const { return fx->GetGate(); }

    void SetGate(const GateSettings& s, bool enable = true)
    {
        RestGate* g = Gate();
        FxParamSetPending(&g->enableParam, enable ? 1.0f : 0.0f);
        FxParamSetPending(&g->threshParam, s.preset.threshold);
        FxParamSetPending(&g->ratioParam, s.preset.ratio);
        FxParamSetPending(&g->attackParam, s.preset.attackMs);
        FxParamSetPending(&g->releaseParam, s.preset.releaseMs);
        FxParamSetPending(&g->gainParam, s.makeupDb);
        FxParamSetPending(&fx->gateLookParam, float(s.preset.lookIndex));
        FxParamSetPending(&fx->gateKneeParam, float(s.preset.kneeIndex));
    }

    // Processes x[from, from + n) in place in host buffers of `block` samples.
    Stereo Run(const Stereo& x, size_t from, size_t n, size_t block)
    {
        Stereo y(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            y[size_t(c)].assign(x[size_t(c)].begin() + long(from), x[size_t(c)].begin() + long(from + n));
        for (size_t pos = 0; pos < n; pos += block)
        {
            float* ch[2];
            for (int c = 0; c < channels; ++c)
                ch[c] = y[size_t(c)].data() + pos;
            fx->Run(ch, ch, int64_t(std::min(block, n - pos)));
        }
        return y;
    }
    Stereo Run(const Stereo& x, size_t block = 500) { return Run(x, 0, x[0].size(), block); }

    // n samples of silence.
    Stereo RunSilence(size_t n) { return Run(Stereo(size_t(channels), std::vector<float>(n)), 500); }
};

// The calls the chain's gate sees for host buffers of hostBlock samples: the
// chain cuts every buffer at its 256-sample block boundaries.
std::vector<size_t> ChainCalls(size_t length, size_t hostBlock)
{
    std::vector<size_t> calls;
    for (size_t pos = 0; pos < length;)
    {
        const size_t hostEnd = std::min(length, (pos / hostBlock + 1) * hostBlock);
        const size_t blockEnd = (pos / 256 + 1) * 256;
        const size_t end = std::min(hostEnd, blockEnd);
        calls.push_back(end - pos);
        pos = end;
    }
    return calls;
}

// A gate of its own with the same settings, fed the same signal in the same
// calls: what the chain's gate must produce. (How a stream is cut into calls
// changes where the detector's open half-cycle ends, so only equal cuts give
// equal results.)
struct ReferenceGate
{
    std::unique_ptr<RestGate, FxDeleter> gate;
    std::unique_ptr<MeterFifo, FifoDeleter> fifo;
    Stereo gated, removed;

    ReferenceGate(const GateSettings& s, const Stereo& x, size_t hostBlock, int n = 2)
        : gate(new RestGate(kRate, n)), fifo(MeterFifoCreate(kRate, 1, 5333))
    {
        gate->SetEventFifo(fifo.get());
        FxParamSetPending(&gate->enableParam, 1);
        FxParamSetPending(&gate->threshParam, s.preset.threshold);
        FxParamSetPending(&gate->ratioParam, s.preset.ratio);
        FxParamSetPending(&gate->attackParam, s.preset.attackMs);
        FxParamSetPending(&gate->releaseParam, s.preset.releaseMs);
        FxParamSetPending(&gate->gainParam, s.makeupDb);
        FxParamSetPending(&gate->lookaheadParam, gateref::LookaheadMs(s.preset.lookIndex));
        FxParamSetPending(&gate->kneeParam, gateref::KneeDb(s.preset.kneeIndex));
        const size_t len = x[0].size();
        gated.assign(size_t(n), std::vector<float>(len));
        removed.assign(size_t(n), std::vector<float>(len));
        size_t pos = 0;
        for (const size_t call : ChainCalls(len, hostBlock))
        {
            float* in[2];
            float* out[4];
            for (int c = 0; c < n; ++c)
            {
                in[c] = const_cast<float*>(x[size_t(c)].data()) + pos;
                out[c] = gated[size_t(c)].data() + pos;
                out[n + c] = removed[size_t(c)].data() + pos;
            }
            gate->Run(in, out, int64_t(call));
            pos += call;
        }
    }
};

// Loud, then quiet enough to close the gate, then loud again.
Stereo OpenCloseProgram()
{
    return Program({ { -12.0f, 12000 }, { -65.0f, 12000 }, { -20.0f, 9000 } });
}

std::vector<MeterEvent> Drain(MeterFifo* fifo, int channel)
{
    std::vector<MeterEvent> all;
    MeterEvent batch[256];
    for (;;)
    {
        int count = 256;
        MeterFifoPop(fifo, channel, batch, &count);
        all.insert(all.end(), batch, batch + count);
        if (count < 256)
            return all;
    }
}
}

// ---------------------------------------------------------------------------
// Steady state, chain enabled

TEST(RestFxProcess, WithTheGateInactiveTheInputPassesUnchangedAndIsMetered)
{
    ChainRig rig;
    Drain(rig.fx->GetChannelEvents(), 0);
    Drain(rig.fx->GetChannelEvents(), 1);
    const Stereo x = Program({ { -6.0f, 600 } });
    const Stereo y = rig.Run(x, 600);
    EXPECT_EQ(y, x);
    // One idle level per channel and call: 600 samples are calls of 256, 256 and 88.
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<MeterEvent> events = Drain(rig.fx->GetChannelEvents(), c);
        ASSERT_EQ(events.size(), 3u) << c;
        for (const MeterEvent& e : events)
        {
            EXPECT_EQ(e.type, kEventLevel);
            EXPECT_FLOAT_EQ(e.value, -160.0f);
        }
        EXPECT_FLOAT_EQ(events[1].time, 256.0f / kRate);
        EXPECT_FLOAT_EQ(events[2].time, 512.0f / kRate);
    }
    EXPECT_NEAR(PeakMeterTakeChannel(rig.fx->GetOutputMeter(), 0), DbGain(-6.0f), 1e-3f);
    EXPECT_NEAR(PeakMeterTakeChannel(rig.fx->GetOutputMeter(), 1), 0.8f * DbGain(-6.0f), 1e-3f);
}

TEST(RestFxProcess, TheOutputIsTheGatesOutputTimesTheOutputGain)
{
    const Stereo x = OpenCloseProgram();
    for (const gateref::Preset& p : gateref::kPresets)
        for (const float gainDb : { 0.0f, 6.0f, -12.0f })
        {
            GateSettings s;
            s.preset = p;
            s.makeupDb = 3.0f;
            ChainRig rig;
            rig.SetGate(s);
            FxParamSetPending(&rig.fx->gainParam, gainDb);
            const Stereo y = rig.Run(x, 333);
            const ReferenceGate ref(s, x, 333);
            const float g = DbGain(gainDb);
            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < x[0].size(); ++i)
                    ASSERT_NEAR(y[size_t(c)][i], ref.gated[size_t(c)][i] * g, 1e-7f)
                        << p.name << " gain " << gainDb << " channel " << c << " at " << i;
        }
}

TEST(RestFxProcess, FactoryPresetsGateWithTheCurvesSteadyGainAfterTheLookahead)
{
    // The chain hands the gate its lookahead and knee from the records' indexes.
    const struct
    {
        gateref::Preset preset;
        float loudDb, quietDb;
        size_t quietLen;
    } cases[] = {
        { gateref::kPresets[0], -20, -38, 24000 },  // Fast Gate, in the soft knee
        { gateref::kPresets[1], -20, -37, 96000 },  // Slow Rel Gate
        { gateref::kPresets[2], -6, -30, 24000 },   // Medium Gate, below the knee
        { gateref::kPresets[3], -10, -25, 24000 },  // Mild Gate, in the knee
        { gateref::kPresets[3], -10, -40, 24000 },  // Mild Gate, below it
    };
    for (const auto& k : cases)
    {
        const gateref::Preset& p = k.preset;
        const Stereo x = Program({ { k.loudDb, 24000 }, { k.quietDb, k.quietLen } });
        GateSettings s;
        s.preset = p;
        ChainRig rig;
        rig.SetGate(s);
        const Stereo y = rig.Run(x, 512);
        const size_t look = size_t(kRate * gateref::LookaheadMs(p.lookIndex) / 1000.0f);
        const double knee = gateref::KneeDb(p.kneeIndex);
        const struct
        {
            size_t end;
            double db;
        } parts[] = { { 24000, k.loudDb }, { x[0].size(), k.quietDb } };
        for (const auto& part : parts)
        {
            const double g = gateref::SteadyGain(p.ratio, p.threshold, knee, 0.0, part.db);
            const size_t last = std::min(part.end + look, x[0].size());
            // The detector also measures the open half-cycle, which the
            // chain's 256-sample blocks end elsewhere than a lone gate's
            // buffers: the gain wanders by a little over 0.1 % in the knee.
            for (size_t i = last - 200; i < last; ++i)
                ASSERT_NEAR(y[0][i], g * x[0][i - look], 2e-3 * g * std::fabs(x[0][i - look]) + 1e-9)
                    << p.name << " " << part.db << " dB at " << i;
        }
    }
}

TEST(RestFxProcess, MonitorOutputsWhatTheGateRemovedTimesBothMonitorGains)
{
    const Stereo x = OpenCloseProgram();
    GateSettings s;
    s.preset = gateref::kPresets[2];
    ChainRig rig;
    rig.SetGate(s);
    FxParamSetPending(&rig.fx->gateMonParam, 1);
    FxParamSetPending(&rig.fx->gateMonGainParam, -6);
    FxParamSetPending(&rig.fx->monGainParam, -3);
    FxParamSetPending(&rig.fx->gainParam, 6);  // the output gain does not reach the monitor mix
    const Stereo y = rig.Run(x, 256);
    EXPECT_TRUE(rig.fx->IsMonitorOn());
    const ReferenceGate ref(s, x, 256);
    const float g = DbGain(-6) * DbGain(-3);
    EXPECT_NEAR(DbGain(-6), 0.501f, 1e-3f);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < x[0].size(); ++i)
            ASSERT_NEAR(y[size_t(c)][i], ref.removed[size_t(c)][i] * g, 1e-7f) << c << " at " << i;
    // Late in the quiet part the gate is closed: the monitor carries the delayed input.
    const size_t look = 240;
    EXPECT_NEAR(y[0][23900], x[0][23900 - look] * g, 1e-2f * std::fabs(x[0][23900 - look]));
}

TEST(RestFxProcess, MonitorWithTheGateSwitchedOffIsSilence)
{
    ChainRig rig;
    rig.SetGate(GateSettings(), false);
    FxParamSetPending(&rig.fx->gateMonParam, 1);
    const Stereo y = rig.Run(Program({ { -20.0f, 3000 } }), 256);
    for (const auto& ch : y)
        for (float v : ch)
            ASSERT_EQ(v, 0.0f);
    // The output meter saw the silent output.
    EXPECT_TRUE(PeakMeterTakeActivity(rig.fx->GetOutputMeter()));
    EXPECT_EQ(PeakMeterTakeMax(rig.fx->GetOutputMeter()), 0.0f);
}

TEST(RestFxProcess, AMonoChainGatesItsOneChannel)
{
    const Stereo x = Program({ { -12.0f, 6000 }, { -70.0f, 6000 } }, 1);
    GateSettings s;
    ChainRig rig(1);
    rig.SetGate(s);
    const Stereo y = rig.Run(x, 700);
    const ReferenceGate ref(s, x, 700, 1);
    for (size_t i = 0; i < x[0].size(); ++i)
        ASSERT_NEAR(y[0][i], ref.gated[0][i], 1e-7f) << i;
}

// ---------------------------------------------------------------------------
// Blocks

namespace
{
// Records where each steady call starts in the chain's fixed block and how long it is.
class SpyChain : public RestFx
{
public:
    using RestFx::RestFx;
    std::vector<std::pair<uint64_t, int64_t>> calls;

protected:
    void ProcessSteady(float* in[], float* out[], int64_t n) override
    {
        calls.emplace_back(GetBlockPos(), n);
        RestFx::ProcessSteady(in, out, n);
    }
};
}

TEST(RestFxProcess, HostBuffersReachTheSteadyPathInBlocksThatNeverCrossABoundary)
{
    std::unique_ptr<SpyChain, FxDeleter> fx(new SpyChain(kRate, 2));
    RunSilence(fx.get(), 2, 600);
    RunSilence(fx.get(), 2, 600);
    const std::vector<std::pair<uint64_t, int64_t>> expected = {
        { 0, 256 }, { 0, 256 }, { 0, 88 }, { 88, 168 }, { 0, 256 }, { 0, 176 },
    };
    EXPECT_EQ(fx->calls, expected);
}

// ---------------------------------------------------------------------------
// The chain switched off: the bypass delay

TEST(RestFxProcess, SwitchedOffChainDelaysTheInputByTheBypassDelayAndMetersNothing)
{
    ChainRig rig;
    FxParamSetPending(&rig.fx->enableParam, 0);
    FxParamSetPending(&rig.fx->bypassDelayParam, 96);  // as the container hands over the latency
    rig.RunSilence(256);
    EXPECT_FALSE(rig.fx->IsEnabled());
    PeakMeterTakeActivity(rig.fx->GetOutputMeter());
    Drain(rig.fx->GetChannelEvents(), 0);
    Drain(rig.fx->GetChannelEvents(), 1);
    Drain(rig.fx->GetGateEvents(), 0);

    // The move to 96 samples fades while the chain is off; after it the
    // output is the input 96 samples late.
    const Stereo x = Program({ { -6.0f, 2560 } });
    const Stereo y = rig.Run(x, 256);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 1200; i < x[0].size(); ++i)
            ASSERT_EQ(y[size_t(c)][i], x[size_t(c)][i - 96]) << c << " at " << i;

    EXPECT_FALSE(PeakMeterTakeActivity(rig.fx->GetOutputMeter()));
    // Each call: one idle level per channel, and the gate's idle level and gain.
    const size_t calls = 10;
    const std::vector<MeterEvent> levels = Drain(rig.fx->GetChannelEvents(), 1);
    const std::vector<MeterEvent> gateEvents = Drain(rig.fx->GetGateEvents(), 0);
    EXPECT_EQ(levels.size(), calls);
    ASSERT_EQ(gateEvents.size(), 2 * calls);
    for (size_t i = 0; i < gateEvents.size(); i += 2)
    {
        EXPECT_EQ(gateEvents[i].type, kEventLevel);
        EXPECT_FLOAT_EQ(gateEvents[i].value, -160.0f);
        EXPECT_EQ(gateEvents[i + 1].type, kEventGain);
        EXPECT_FLOAT_EQ(gateEvents[i + 1].value, 0.0f);
        EXPECT_EQ(gateEvents[i].time, gateEvents[i + 1].time);
    }
}

TEST(RestFxProcess, SwitchingTheChainOffCrossfadesToTheDelayedDryInput)
{
    ChainRig rig;
    FxParamSetPending(&rig.fx->bypassDelayParam, 96);
    rig.RunSilence(1000);  // taken at once while the chain is on
    FxParamSetPending(&rig.fx->enableParam, 0);
    const Stereo x = Program({ { -6.0f, 2000 } });
    const Stereo y = rig.Run(x, 2000);
    // Wet 1 -> 0 on the input (the inactive gate passes it), dry 0 -> 1 into
    // the delay, from the first crossfade sample on.
    for (size_t k = 0; k < kRamp + 96; ++k)
    {
        const float wet = k < kRamp ? 1.0f - float(k) / float(kRamp) : 0.0f;
        const float dry = k >= 96 ? std::min(1.0f, float(k - 96) / float(kRamp)) * x[0][k - 96] : 0.0f;
        ASSERT_NEAR(y[0][k], wet * x[0][k] + dry, 1e-5f) << k;
    }
    for (size_t k = kRamp + 96; k < x[0].size(); ++k)
        ASSERT_EQ(y[0][k], x[0][k - 96]) << k;
    EXPECT_FALSE(rig.fx->IsEnabled());

    // And back on: the chain resets, crossfades to the processed signal and
    // clears the delay line at the end.
    FxParamSetPending(&rig.fx->enableParam, 1);
    const Stereo z = rig.Run(x, 2000);
    EXPECT_TRUE(rig.fx->IsEnabled());
    for (size_t k = kRamp; k < x[0].size(); ++k)
        ASSERT_EQ(z[0][k], x[0][k]) << k;
    MultiDelay* d = rig.fx->GetBypassDelay();
    for (int i = 0; i < d->lines[0]->size; ++i)
        ASSERT_EQ(d->lines[0]->buffer[i], 0.0f) << i;
}

// Every crossfade while the chain is on feeds the bypass delay (its output is
// faded to nothing then); what it left in the line must not come out when the
// chain is switched off later.
TEST(RestFxProcess, SwitchingTheChainOffDoesNotReplayWhatAnEarlierCrossfadeLeftInTheDelay)
{
    ChainRig rig;
    FxParamSetPending(&rig.fx->bypassDelayParam, 240);
    rig.RunSilence(1000);
    // A monitor crossfade on and off over a loud tone, then silence.
    FxParamSetPending(&rig.fx->gateMonParam, 1);
    rig.Run(Program({ { -6.0f, 600 } }), 600);
    FxParamSetPending(&rig.fx->gateMonParam, 0);
    rig.Run(Program({ { -6.0f, 600 } }), 600);
    rig.RunSilence(2000);
    // Silence in: the switch-off crossfades between two silent signals.
    FxParamSetPending(&rig.fx->enableParam, 0);
    const Stereo y = rig.RunSilence(2000);
    EXPECT_FALSE(rig.fx->IsEnabled());
    for (const auto& ch : y)
        for (size_t i = 0; i < ch.size(); ++i)
            ASSERT_EQ(ch[i], 0.0f) << i;
}

TEST(RestFxProcess, ANewBypassDelayWaitsForTheEndOfACrossfadeWithinTheSameHostBuffer)
{
    ChainRig rig;
    rig.RunSilence(256);
    FxParamSetPending(&rig.fx->gateMonParam, 1);      // starts a 480-sample crossfade
    FxParamSetPending(&rig.fx->bypassDelayParam, 48);  // behind it in the parameter list
    rig.RunSilence(100);
    EXPECT_FLOAT_EQ(rig.fx->bypassDelayParam.value, 0.0f);
    rig.RunSilence(300);
    EXPECT_FLOAT_EQ(rig.fx->bypassDelayParam.value, 0.0f);
    rig.RunSilence(100);  // the crossfade ends at 480, the steady call after it takes the value
    EXPECT_FLOAT_EQ(rig.fx->bypassDelayParam.value, 48.0f);
    EXPECT_EQ(rig.fx->GetBypassDelay()->lines[0]->requestedDelay, 48u);
    EXPECT_EQ(rig.fx->GetBypassDelay()->lines[0]->fadeRequested, 0);  // the chain is on: no fade
}

// ---------------------------------------------------------------------------
// Crossfades and the monitor mix

// A removed-signal buffer that the gate did not write in this call must not
// be heard again during a monitor crossfade.
TEST(RestFxProcess, AMonitorCrossfadeTakesAnUnwrittenRemovedBufferAsSilence)
{
    struct Case
    {
        const char* name;
        bool monitorOnFirst;
    } cases[] = { { "monitor switched off", true }, { "monitor switched on", false } };
    for (const Case& k : cases)
    {
        ChainRig rig;
        rig.SetGate(GateSettings());
        FxParamSetPending(&rig.fx->gateMonParam, k.monitorOnFirst ? 1.0f : 0.0f);
        // The gate removes a quiet tone, then is switched off: its removed
        // buffer keeps the last block it wrote.
        rig.Run(Program({ { -60.0f, 4800 } }), 256);
        FxParamSetPending(&rig.Gate()->enableParam, 0);
        rig.Run(Program({ { -60.0f, 2400 } }), 256);
        ASSERT_FALSE(rig.Gate()->IsActive());
        bool stale = false;
        for (int i = 0; i < rig.fx->GetBufLen(); ++i)
            stale = stale || rig.fx->GetBuffer(kBufGateRemoved, 0)[i] != 0.0f;
        ASSERT_TRUE(stale) << "the test needs a buffer with the last removed block";

        // Silence in, monitor switched: the output crossfades between the
        // normal output (silence) and the monitor mix (silence).
        FxParamSetPending(&rig.fx->gateMonParam, k.monitorOnFirst ? 0.0f : 1.0f);
        const Stereo y = rig.RunSilence(2 * kRamp);
        for (const auto& ch : y)
            for (size_t i = 0; i < ch.size(); ++i)
                ASSERT_EQ(ch[i], 0.0f) << k.name << " at " << i;
    }
}

TEST(RestFxProcess, AMonitorCrossfadeWithTheGateActiveFadesBetweenGatedAndRemoved)
{
    const Stereo x = OpenCloseProgram();
    GateSettings s;
    s.preset = gateref::kPresets[3];
    ChainRig rig;
    rig.SetGate(s);
    const size_t at = 256 * 70;  // in the quiet part, on a host-buffer boundary
    Stereo y = rig.Run(x, 0, at, 256);
    FxParamSetPending(&rig.fx->gateMonParam, 1);
    const Stereo tail = rig.Run(x, at, x[0].size() - at, 256);
    const ReferenceGate ref(s, x, 256);
    for (size_t k = 0; k < tail[0].size(); ++k)
    {
        const float mon = k < kRamp ? float(k) / float(kRamp) : 1.0f;
        const float expected = (1.0f - mon) * ref.gated[0][at + k] + mon * ref.removed[0][at + k];
        ASSERT_NEAR(tail[0][k], expected, 1e-6f) << k;
    }
}

// The monitor mix rests silent until the monitor is switched on: a chain
// crossfade before that must not add what the gate removed.
TEST(RestFxProcess, NoChainCrossfadeAddsTheMonitorMixBeforeTheMonitorWasSwitchedOn)
{
    ChainRig rig;
    rig.SetGate(GateSettings());
    const Stereo quiet = Program({ { -60.0f, 28800 } });
    rig.Run(quiet, 0, 24000, 256);  // the gate has closed on the quiet tone
    FxParamSetPending(&rig.fx->noiseSectionEnableParam, 1);
    const Stereo y = rig.Run(quiet, 24000, 4800, 256);
    EXPECT_TRUE(rig.fx->IsNoiseOn());
    for (size_t k = 0; k < y[0].size(); ++k)
        ASSERT_LT(std::fabs(y[0][k]), 1e-6f) << k;  // the tone itself is at 1e-3
}

TEST(RestFxProcess, OutputGainChangesRampAndReachOnlyTheNormalOutput)
{
    ChainRig rig;
    const Stereo x = Program({ { -6.0f, 1000 } });
    rig.Run(x, 256);
    FxParamSetPending(&rig.fx->gainParam, -12);
    const Stereo y = rig.Run(x, 1000);
    const float g = DbGain(-12);
    EXPECT_NEAR(y[0][0], x[0][0], 1e-6f);
    for (size_t k = 0; k < kRamp; k += 37)
        ASSERT_NEAR(y[0][k], (1.0f + (g - 1.0f) * float(k) / float(kRamp)) * x[0][k], 1e-5f) << k;
    for (size_t k = kRamp; k < 1000; ++k)
        ASSERT_NEAR(y[0][k], g * x[0][k], 1e-7f) << k;
}

// ---------------------------------------------------------------------------
// Reset and events

TEST(RestFxProcess, TheGateRingCarriesTheGatesLevelAndGainEventsAfterTheResetMarker)
{
    ChainRig rig;
    rig.SetGate(GateSettings());
    rig.Run(OpenCloseProgram(), 512);
    const std::vector<MeterEvent> events = Drain(rig.fx->GetGateEvents(), 0);
    ASSERT_GT(events.size(), 10u);
    EXPECT_EQ(events[0].type, kEventReset);
    int levels = 0, gains = 0;
    for (size_t i = 1; i < events.size(); ++i)
    {
        ASSERT_GE(events[i].time, events[i - 1].time) << i;
        levels += events[i].type == kEventLevel;
        gains += events[i].type == kEventGain;
    }
    EXPECT_GT(levels, 0);
    EXPECT_EQ(levels, gains);
}

TEST(RestFxProcess, ResetLeavesARunningChainWithResetMarkersAndItsSettings)
{
    ChainRig rig;
    rig.SetGate(GateSettings());
    FxParamSetPending(&rig.fx->gainParam, -6);
    rig.Run(OpenCloseProgram(), 512);
    rig.fx->Reset();
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<MeterEvent> events = Drain(rig.fx->GetChannelEvents(), c);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().type, kEventReset);
        EXPECT_FLOAT_EQ(events.back().time, 0.0f);
    }
    EXPECT_EQ(Drain(rig.fx->GetGateEvents(), 0).back().type, kEventReset);
    EXPECT_TRUE(rig.Gate()->IsActive());
    EXPECT_FLOAT_EQ(rig.fx->GetRamp(kRampOutputGain)->gain, DbGain(-6));
}
