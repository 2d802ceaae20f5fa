// Gating through the built module as a host drives it: the factory presets'
// steady gains with the output delayed by exactly the reported latency, the
// bypass, the monitor of what the gate removes, and clean, allocation- and
// lock-free processing at every rate under random automation.
#include "HostTestSupport.h"
#include "DemoSignal.h"
#include "rest/GateReference.h"
#include "VelmoraParams.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
using namespace velmora;

// The factory presets as a user would type them into the value texts, in
// the order of gateref::kPresets.
struct PresetTexts
{
    const char* thresh;
    const char* ratio;
    const char* attack;
    const char* release;
    const char* look;
    const char* knee;
};
const PresetTexts kPresetTexts[] = {
    { "-40", "50", "0.1", "30", "2", "0" },
    { "-40", "50", "0.1", "300", "2", "0" },
    { "-18", "4", "2", "80", "3", "1" },
    { "-24", "2", "5", "75", "3", "1" },
};

// Applies the preset and waits until the host holds its latency, which the
// module reports on the message thread.
void ApplyPreset(HostedPlugin& plugin, int preset, int latency)
{
    const PresetTexts& t = kPresetTexts[preset];
    plugin.SetParameterFromText(kEnable, "On");
    plugin.SetParameterFromText(kMonitor, "Off");
    plugin.SetParameterFromText(kThreshold, t.thresh);
    plugin.SetParameterFromText(kRatio, t.ratio);
    plugin.SetParameterFromText(kAttack, t.attack);
    plugin.SetParameterFromText(kRelease, t.release);
    plugin.SetParameterFromText(kLookahead, t.look);
    plugin.SetParameterFromText(kKnee, t.knee);
    plugin.SetParameterFromText(kGain, "0");
    plugin.SetParameterFromText(kMonitorGain, "0");
    SettleUntilLatency(plugin, latency);
}

// A tone with a sample on every crest (48 samples a period), in segments of
// the given peak levels (dB) and lengths, the right channel 2 dB lower.
struct Segment
{
    double db;
    int length;
};

juce::AudioBuffer<float> TonePieces(const std::vector<Segment>& segments)
{
    int total = 0;
    for (const Segment& s : segments)
        total += s.length;
    juce::AudioBuffer<float> x(2, total);
    int pos = 0;
    for (const Segment& s : segments)
    {
        const double amp = std::pow(10.0, s.db / 20.0);
        for (int i = 0; i < s.length; ++i, ++pos)
        {
            const double v = amp * std::sin(2.0 * M_PI * pos / 48.0);
            x.setSample(0, pos, (float) v);
            x.setSample(1, pos, (float) (v * std::pow(10.0, -2.0 / 20.0)));
        }
    }
    return x;
}

int PeakIndex(const juce::AudioBuffer<float>& b, int channel)
{
    const float* p = b.getReadPointer(channel);
    return (int) (std::max_element(p, p + b.getNumSamples(), [](float a, float c) { return std::fabs(a) < std::fabs(c); }) - p);
}

void ExpectClean(const RenderResult& r)
{
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.health.nans, 0);
    EXPECT_EQ(r.health.infinities, 0);
    EXPECT_EQ(r.health.subnormals, 0);
}

// Nothing in the module allocates while it processes. The one allocation a
// render may see is the dynamic loader's, in the first call: the module's
// thread-local storage is set up for a thread that never called it before
// (each render runs on a thread of its own; a host's audio thread lives on).
void ExpectNoAllocation(const RenderResult& r)
{
    EXPECT_EQ(r.audit.PluginAllocations(), r.firstCall.PluginAllocations()) << "after the first call";
    for (const AudioThreadAuditSite& site : r.allocationSites)
        if (!site.inHost && site.where.find("ld-linux") == std::string::npos)
            ADD_FAILURE() << "allocation on the audio thread: " << site.where << " (" << site.calls << ")";
}
}

// ---------------------------------------------------------------------------
// Steady gating

TEST_F(HostedPluginTest, FactoryPresetsGateWithTheCurvesGainAndTheReportedLatency)
{
    // Per preset: a loud and a quiet level, and how long the quiet part must
    // run for the release to settle.
    const struct
    {
        int preset;
        double loudDb, quietDb;
        double quietSeconds;
    } cases[] = {
        { 0, -20, -38, 0.5 }, { 0, -6, -41, 0.5 }, { 1, -20, -37, 2.0 },
        { 2, -6, -30, 0.5 },  { 2, -12, -16, 0.5 }, { 3, -10, -25, 0.5 }, { 3, -10, -40, 0.5 },
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            const gateref::Preset& p = gateref::kPresets[c.preset];
            SCOPED_TRACE(juce::String(p.name) + " at " + juce::String(rate) + " Hz, " + juce::String(c.loudDb) +
                         " and " + juce::String(c.quietDb) + " dB");
            plugin->Prepare(rate, 512);
            const int look = (int) ((float) rate * gateref::LookaheadMs(p.lookIndex) / 1000.0f);
            ApplyPreset(*plugin, c.preset, look);
            ASSERT_EQ(plugin->Latency(), look);

            // An open gate with a spike on a zero crossing, then the two levels.
            const int spikeAt = 4800;
            const int loudEnd = (int) (0.5 * rate);
            const int quietLength = (int) (c.quietSeconds * rate);
            juce::AudioBuffer<float> x =
                TonePieces({ { -6.0, loudEnd / 2 }, { c.loudDb, loudEnd - loudEnd / 2 }, { c.quietDb, quietLength } });
            x.setSample(0, spikeAt, 0.95f);
            x.setSample(1, spikeAt, 0.95f);
            const RenderResult r = plugin->Render(x, {});
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.latencyAfter, look);

            // The output peak lands exactly latency samples after the input peak.
            EXPECT_EQ(PeakIndex(r.output, 0), spikeAt + look);
            EXPECT_EQ(PeakIndex(r.output, 1), spikeAt + look);

            const double knee = gateref::KneeDb(p.kneeIndex);
            const struct
            {
                int end;
                double db;
            } parts[] = { { loudEnd, c.loudDb }, { x.getNumSamples(), c.quietDb } };
            for (const auto& part : parts)
            {
                // The gain the curve gives, on the input the latency earlier (the
                // detector's open half-cycle moves it by about 0.1 % in a knee).
                const double g = gateref::SteadyGain(p.ratio, p.threshold, knee, 0.0, part.db);
                const int last = std::min(part.end + look, x.getNumSamples());
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = last - 300; i < last; ++i)
                    {
                        const double in = x.getSample(ch, i - look);
                        ASSERT_NEAR(r.output.getSample(ch, i), g * in, 3e-3 * g * std::fabs(in) + 1e-9)
                            << "channel " << ch << " at " << i << ", level " << part.db;
                    }
            }
        }
}

// ---------------------------------------------------------------------------
// Bypass and monitor

TEST_F(HostedPluginTest, BypassPassesTheInputAfterItsCrossfadeAndReportsNoLatency)
{
    plugin->Prepare(48000.0, 256);
    ASSERT_EQ(plugin->Latency(), 96);
    const int bypass = plugin->BypassParameterIndex();
    ASSERT_GE(bypass, 0);
    DemoSignalSpec spec;
    spec.seconds = 1.0;
    const juce::AudioBuffer<float> x = MakeDemoSignal(spec);

    plugin->SetParameter(bypass, 1.0f);
    SettleUntilLatency(*plugin, 0);
    EXPECT_EQ(plugin->Latency(), 0);
    RenderResult r = plugin->Render(x, {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.latencyAfter, 0);
    // The gate fades out over 4 ms (192 samples); from then on the input passes.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 192; i < x.getNumSamples(); ++i)
            ASSERT_NEAR(r.output.getSample(ch, i), x.getSample(ch, i), 1e-9f) << ch << " at " << i;

    // Back on: gated again, and the lookahead is the latency once more.
    plugin->SetParameter(bypass, 0.0f);
    SettleUntilLatency(*plugin, 96);
    EXPECT_EQ(plugin->Latency(), 96);
    r = plugin->Render(x, {});
    ASSERT_TRUE(r.ok) << r.error;
    // The gate starts open after its switch-on and closes within its release;
    // in the later gaps the -60 dB floor is gated away.
    auto gaps = DemoGapWindows(spec, 96);
    gaps.erase(gaps.begin());
    EXPECT_LT(MeasureLevels(r.output, gaps).peakDb, -100.0);
    EXPECT_NEAR(MeasureLevels(r.output, DemoBurstWindows(spec, 96)).peakDb, spec.tonePeakDb, 0.1);
}

TEST_F(HostedPluginTest, MonitorOutputsWhatTheGateRemovedTimesTheMonitorGain)
{
    DemoSignalSpec spec;
    spec.seconds = 2.0;
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE(juce::String(channels) + " channels");
        juce::String error;
        ASSERT_TRUE(plugin->SetMainLayout(channels, channels, error)) << error;
        spec.channels = channels;
        const juce::AudioBuffer<float> x = MakeDemoSignal(spec);

        // The same settings and start, once listening to the output and once
        // to the monitor.
        plugin->Prepare(48000.0, 480);
        ApplyPreset(*plugin, 2, 240);  // Medium Gate: 5 ms lookahead
        plugin->SetParameterFromText(kMonitorGain, "-6");
        const RenderResult normal = plugin->Render(x, {});
        ASSERT_TRUE(normal.ok) << normal.error;

        plugin->Prepare(48000.0, 480);  // back to the start
        plugin->SetParameterFromText(kMonitor, "On");
        SettleUntilLatency(*plugin, 240);
        const int look = plugin->Latency();
        ASSERT_EQ(look, 240);
        const RenderResult monitor = plugin->Render(x, {});
        ASSERT_TRUE(monitor.ok) << monitor.error;

        // removed = delayed input - gated; the monitor carries it times -6 dB.
        const double gMon = std::pow(10.0, -6.0 / 20.0);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < x.getNumSamples(); ++i)
            {
                const double delayed = i >= look ? x.getSample(ch, i - look) : 0.0;
                const double gated = normal.output.getSample(ch, i);
                ASSERT_NEAR(monitor.output.getSample(ch, i), (delayed - gated) * gMon, 2e-7) << ch << " at " << i;
            }
        // In the gaps the gate is closed: the monitor is the floor at -6 dB;
        // in the bursts it is open: almost nothing is removed.
        // (The first gap is left out: the gate starts open and closes in it;
        // 80 ms of release still leave a little of the floor at the others' start.)
        auto gapsIn = DemoGapWindows(spec);
        auto gapsOut = DemoGapWindows(spec, look);
        gapsIn.erase(gapsIn.begin());
        gapsOut.erase(gapsOut.begin());
        EXPECT_NEAR(MeasureLevels(monitor.output, gapsOut).rmsDb, MeasureLevels(x, gapsIn).rmsDb - 6.0, 0.3);
        EXPECT_LT(MeasureLevels(monitor.output, DemoBurstWindows(spec, look)).peakDb, -60.0);
    }
}

// ---------------------------------------------------------------------------
// Robustness of the audio thread

TEST_F(HostedPluginTest, RandomBlocksAndAutomationAtEveryRateStayCleanWithoutAllocatingOrLocking)
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(juce::String(rate) + " Hz");
        plugin->Prepare(rate, 4096);
        DemoSignalSpec spec;
        spec.sampleRate = rate;
        spec.seconds = 1.0;
        const juce::AudioBuffer<float> x = MakeDemoSignal(spec);

        // Host buffers of random sizes from 1 to 4096, values left alone: the
        // only lock is the framework's callback lock around each process call.
        RenderOptions steady;
        steady.randomise = true;
        steady.seed = (uint32_t) rate;
        steady.changeProbability = 0.0;
        const RenderResult a = plugin->Render(x, steady);
        ExpectClean(a);
        ExpectNoAllocation(a);
        EXPECT_EQ(a.audit.PluginMutexLocks(), (uint64_t) a.processCalls);
        EXPECT_EQ(a.smallestCall, 1);
        EXPECT_GT(a.largestCall, 1024);

        // New values for every parameter before each random-sized buffer.
        RenderOptions blocks = steady;
        blocks.seed = (uint32_t) rate + 1;
        blocks.changeProbability = 0.5;
        const RenderResult b = plugin->Render(x, blocks);
        ExpectClean(b);
        ExpectNoAllocation(b);

        // Every parameter, the bypass included, takes a random value every 32
        // samples, in sub-blocks of host buffers of random sizes.
        RenderOptions automation = steady;
        automation.seed = (uint32_t) rate + 2;
        automation.automationInterval = 32;
        for (int p = 0; p < plugin->NumParameters(); ++p)
        {
            AutomationLane lane;
            lane.parameter = p;
            lane.shape = AutomationLane::Shape::Steps;
            for (int pos = 0; pos < x.getNumSamples(); pos += 32)
                lane.points.emplace_back(pos / rate, unit(random));
            automation.lanes.push_back(lane);
        }
        const RenderResult c = plugin->Render(x, automation);
        ExpectClean(c);
        ExpectNoAllocation(c);
        EXPECT_LE(c.largestCall, 32);
        EXPECT_GT(c.parameterChanges, 1000);
        EXPECT_LT(MeasureLevels(c.output).peakDb, 24.0);
        // Beyond the callback lock, locks come only with the values the host
        // delivers inside the calls (the processor's parameter lock and the
        // framework's listener lock, a few per value); the engine takes none.
        EXPECT_LE(c.audit.PluginMutexLocks(), (uint64_t) (c.processCalls + 3 * c.parameterChanges));
    }
}
