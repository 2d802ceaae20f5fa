// The framework processor when its container fails to build the effect after
// taking the context (no memory for the chain): the failure is logged and
// survived, and the context is freed once, by its owner.
#include "FailingRestC.h"
#include "HvLog.h"
#include "HvProcessor.h"
#include "HvProcessorConfig.h"
#include "LogCapture.h"
#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The number passed in is how many effect creations succeed before they fail: 0 makes the first
// one fail, 1 the one that follows a change of sample rate. The null log and preset change manager
// keep shared holders out of these tests.
class FailingConfig : public HvProcessorConfig
{
public:
    explicit FailingConfig(int succeedingCreations) : creations(succeedingCreations) {}
    HvfxC* createFx() override { return new FailingAfterAdoptRestC(creations); }
    HvSharedLog* acquireLog(juce::PropertiesFile*) override { return nullptr; }
    void releaseLog() override {}
    HvPresetChangeMgr* acquirePresetChangeMgr() override { return nullptr; }
    void releasePresetChangeMgr() override {}
    juce::File getManualFile() override { return {}; }

private:
    int creations;
};

class TestProcessor : public HvProcessor
{
public:
    explicit TestProcessor(int succeedingCreations)
        : HvProcessor(BusesProperties()
                          .withInput("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput("Output", juce::AudioChannelSet::stereo(), true),
                      new FailingConfig(succeedingCreations))
    {
    }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// A sawtooth that starts again every 200 samples: sample 0 is -0.1, sample 100 is about 0 and
// sample 199 is about 0.099. Output that was muted or scaled would differ from it.
juce::AudioBuffer<float> Ramp(int channels, int samples)
{
    juce::AudioBuffer<float> audio(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample(ch, i, 0.001f * static_cast<float>(i % 200) - 0.1f);
    return audio;
}

void ExpectPassedUnchanged(juce::AudioProcessor& processor)
{
    juce::AudioBuffer<float> audio = Ramp(2, 512);
    // processBlock works in place, so the input is copied before the call. The comparison is
    // exact, as passing audio through must not alter a sample.
    const juce::AudioBuffer<float> input(audio);
    juce::MidiBuffer midi;
    processor.processBlock(audio, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ(audio.getSample(ch, i), input.getSample(ch, i)) << "channel " << ch << " sample " << i;
}
}

TEST(ProcessorEffectFailure, AFailedFirstCreationLeavesAnInstanceWithoutParameters)
{
    LogCapture log(kHvLogCritical);
    {
        TestProcessor processor(0);
        processor.initialise();
        EXPECT_TRUE(log.Contains("CreateEffect failed: numIn 2 numOut 2, sampRate 48000.000000")) << log.All();
        // The container exists but holds no effect. The parameters come from the effect, so the
        // processor has none, and no bypass parameter either.
        ASSERT_NE(processor.getFx(), nullptr);
        EXPECT_EQ(processor.getFx()->GetFx(), nullptr);
        EXPECT_EQ(processor.getParameters().size(), 0);
        EXPECT_EQ(processor.getBypassParameter(), nullptr);
        ExpectPassedUnchanged(processor);
    }  // the container frees the context it adopted, and nobody else
}

TEST(ProcessorEffectFailure, AFailedRecreationKeepsTheParametersBoundAndPassesTheAudio)
{
    TestProcessor processor(1);
    processor.initialise();
    ASSERT_NE(processor.getFx()->GetFx(), nullptr);
    processor.prepareToPlay(48000.0, 256);
    const int latency = processor.getLatencySamples();
    const int numParams = processor.getNumParams();
    ASSERT_GT(numParams, 0);
    // The address is kept to check later that the parameter is still bound to this same record,
    // not to an equal one made anew.
    FxUIParam* record = processor.getParam(0)->getParamInfo();

    ChangeCounter counter;
    processor.addChangeListener(&counter);
    {
        LogCapture log(kHvLogCritical);
        // The new sample rate makes the processor build the effect again, and the one creation
        // that may succeed was used up by initialise().
        processor.prepareToPlay(44100.0, 256);
        EXPECT_TRUE(log.Contains("CreateEffect failed: numIn 2 numSc 0 numOut 2, sampRate 44100.000000")) << log.All();
    }
    // Change messages are delivered later by the message loop; without pumping it, a count of 0
    // would prove nothing.
    plugintest::PumpMessages(100);
    // The counter is declared after the processor and so destroyed before it; it must leave the
    // listener list first.
    processor.removeChangeListener(&counter);

    EXPECT_EQ(processor.getFx()->GetFx(), nullptr);
    EXPECT_EQ(counter.changes, 0) << "a failed preparation sends no change message";
    EXPECT_EQ(processor.getLatencySamples(), latency);
    EXPECT_EQ(processor.getNumParams(), numParams);
    EXPECT_EQ(processor.getParam(0)->getParamInfo(), record);
    ExpectPassedUnchanged(processor);
}
