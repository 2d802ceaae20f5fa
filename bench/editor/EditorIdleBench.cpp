// What an open editor costs the message thread while the audio plays: the
// product's processor fed in real time by an audio thread of its own (tone
// bursts that open and close the gate, so meters, readouts and the gate
// display keep moving), its editor in a window of a virtual display with the
// real interface pictures, and the message loop left to run. The figure is
// the message thread's CPU time over the wall time, in percent of one core,
// for the meter periods of the preferences (argument, in ms). The X server's
// own drawing is not counted: it runs in its own process. BM_NoEditor is the
// same playback and message loop without an editor: what the loop costs by
// itself.
#include "HvPluginDesc.h"
#include "HvPrefs.h"
#include "VlmEditor.h"
#include "VlmProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace juce
{
// JUCE's Linux message loop, one message at a time: waits in poll() for the
// next event, as a host's run loop does (runDispatchLoopUntil instead wakes
// every millisecond to look at the clock, which would be measured too).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
const double kSampleRate = 48000.0;
const int kBlock = 512;
const int kMeasureMsec = 2000;

double ThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wakes the message loop now and then, so that it sees its deadline even
// when nothing else happens.
class Waker : private juce::Timer
{
public:
    Waker() { startTimer(100); }
    ~Waker() override { stopTimer(); }

private:
    void timerCallback() override {}
};

// Runs the message loop for the given time.
void RunMessageLoop(int milliseconds)
{
    const Waker waker;
    const double end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

// The message thread's share of one core while the loop runs, in percent;
// each iteration's wall time is its manual time.
double MeasureMessageLoop(benchmark::State& state)
{
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const double wallStart = juce::Time::getMillisecondCounterHiRes();
        const double cpuStart = ThreadCpuSeconds();
        RunMessageLoop(kMeasureMsec);
        cpu += ThreadCpuSeconds() - cpuStart;
        const double wallUsed = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
        state.SetIterationTime(wallUsed);
        wall += wallUsed;
    }
    return wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}

// Half-second bursts of a tone at -12 dB, half-second gaps of near silence.
void FillBurst(juce::AudioBuffer<float>& buffer, long long& sample)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++sample)
    {
        const bool burst = (sample / 24000) % 2 == 0;
        const float value = (burst ? 0.25f : 0.0005f) * std::sin(static_cast<float>(sample) * 0.0576f);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, i, value);
    }
}

// The processor playing in real time on a thread of its own.
class LivePlayback
{
public:
    explicit LivePlayback(VlmProcessor& p) : processor(p)
    {
        processor.prepareToPlay(kSampleRate, kBlock);
        thread = std::thread([this] { run(); });
    }
    ~LivePlayback()
    {
        running.store(false);
        thread.join();
        processor.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        long long sample = 0;
        const double start = juce::Time::getMillisecondCounterHiRes();
        while (running.load())
        {
            FillBurst(buffer, sample);
            processor.processBlock(buffer, midi);
            const double due = start + 1000.0 * static_cast<double>(sample) / kSampleRate;
            const double wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::sleep(static_cast<int>(wait));
        }
    }

    VlmProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

struct GuiProcess
{
    GuiProcess()
    {
        std::string home = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp")
                           + "/vlm-editor-bench-XXXXXX";
        if (mkdtemp(home.data()) != nullptr)
            setenv("HOME", home.c_str(), 1);
        homeFolder = juce::File(home);
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        HvSetGuiFolderOverride(juce::File(VLM_GUI_FOLDER));
    }
    ~GuiProcess()
    {
        juce.reset();
        homeFolder.deleteRecursively();
    }
    juce::File homeFolder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

void BM_EditorIdleMessageThread(benchmark::State& state)
{
    const int period = static_cast<int>(state.range(0));
    double cpuPercent = 0.0;
    {
        VlmProcessor processor;
        processor.initialise();
        processor.setMeterUpdateMsec(period);
        LivePlayback playback(processor);
        VlmEditor editor(processor);
        editor.addToDesktop(0);
        editor.setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

        cpuPercent = MeasureMessageLoop(state);
        editor.removeFromDesktop();
    }
    state.counters["cpu_pct_of_core"] = cpuPercent;
    state.counters["meter_ms"] = period;
}
void BM_NoEditor(benchmark::State& state)
{
    VlmProcessor processor;
    processor.initialise();
    LivePlayback playback(processor);
    state.counters["cpu_pct_of_core"] = MeasureMessageLoop(state);
}
BENCHMARK(BM_NoEditor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_EditorIdleMessageThread)->Arg(50)->Arg(20)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// JUCE's GUI lives from before the first benchmark to after the last one,
// not into the static destructors.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const GuiProcess gui;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
