// The product's processor in process: identity, layouts, the state chunk,
// preparation and re-creation, the latency reported to the host on every
// path, the editor's parameter interface and the start-up log lines.
#include "FxParam.h"
#include "HvPrefs.h"
#include "HvProcessorConfig.h"
#include "HvfxC.h"
#include "ParamEditIFace.h"
#include "PluginTestEnvironment.h"
#include "VlmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
using juce::AudioChannelSet;

// Makes a new processor for every test, so values changed in one test do not reach the next.
// Param() and Normalised() dereference without a check: the index must lie between 0 and 9.
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = vlmtest::MakeProcessor();
        ASSERT_NE(processor, nullptr);
    }

    HvParameter& Param(int i) { return *processor->getParam(i); }
    juce::AudioProcessorParameter& Bypass() { return *processor->getBypassParameter(); }
    float Normalised(int i, float plain) { return Param(i).toNormalized(plain); }

    // Normalised values in the host's order. Tests index the result with the processor's own
    // numbers, so they rely on the host's first ten parameters being parameters 0 to 9.
    std::vector<float> HostValues()
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back(p->getValue());
        return values;
    }

    juce::MemoryBlock State()
    {
        juce::MemoryBlock block;
        processor->getStateInformation(block);
        return block;
    }

    // Host automation of a few parameters away from the factory values.
    void MoveAwayFromDefaults()
    {
        // Parameter 1 gets a normalised value directly; the others are given as plain values and
        // converted. The writes use setValue, the call a host makes, and not one of the
        // processor's editor methods.
        Param(1).setValue(1.0f);
        Param(2).setValue(Normalised(2, -20));
        Param(3).setValue(Normalised(3, 8));
        Param(4).setValue(Normalised(4, 12));
        Param(7).setValue(Normalised(7, 2));
        Param(9).setValue(Normalised(9, -6));
    }

    const FxParam* EngineParamOf(int i) { return Param(i).getParamInfo()->GetEngineParam(); }

    std::unique_ptr<VlmProcessor> processor;
};

// JUCE delivers change messages from the message loop and may merge several into one callback, so
// a test has to pump messages before it reads the count.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Puts value i at byte 4 * i, the layout of the state chunk: ten values give 40 bytes, twelve give
// 48.
juce::MemoryBlock FloatBlock(const std::vector<float>& values)
{
    juce::MemoryBlock block(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
        memcpy(static_cast<char*>(block.getData()) + 4 * i, &values[i], 4);  // little-endian machine
    return block;
}

// ---------------------------------------------------------------------------

TEST_F(ProcessorTest, IdentityProgramsAndFiles)
{
    EXPECT_EQ(processor->getName(), "Velmora 6");
    EXPECT_EQ(processor->getAlternateDisplayNames(), juce::StringArray({ "VLM6", "VLMt6" }));
    EXPECT_EQ(processor->getNumPrograms(), 1);
    // Index 5 lies beyond the single program and still gets its name; selecting program 3 likewise
    // leaves program 0 current.
    EXPECT_EQ(processor->getProgramName(5), "Default");
    processor->setCurrentProgram(3);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getMainBusNumInputChannels(), 2);

    // This is where per-user files land on Linux when HOME is the temporary folder, so finding the
    // preferences here also shows that the redirection of HOME took effect.
    const juce::File productFolder = plugintest::Home().getChildFile(".config/Halvorn/Velmora 6");
    EXPECT_TRUE(productFolder.getChildFile("Velmora 6 Prefs.xml").existsAsFile());
    EXPECT_EQ(processor->getConfig()->getManualFile(),
              juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
                  .getChildFile("Halvorn/Velmora 6/Sablewood Suite 6 Manual.pdf"));
    // The parameters are numbered 0 to 9, so 10 is the first index past the end and -1 the last
    // one before the start. Both must give null and not read outside the list.
    EXPECT_EQ(processor->getParamInfo(10), nullptr);
    EXPECT_EQ(processor->getParamInfo(-1), nullptr);
    EXPECT_EQ(processor->getParam(10), nullptr);
}

TEST_F(ProcessorTest, MonoAndStereoLayoutsAreAcceptedAndOthersRefused)
{
    struct LayoutCase
    {
        AudioChannelSet in, out;
        bool accepted;
    };
    // The same processor goes through the list in order, so the refused layouts are tried while
    // the stereo layout accepted in the second row is in force.
    const LayoutCase cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::createLCR(), AudioChannelSet::createLCR(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), false },
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        // The query is made first because setBusesLayout changes the processor when it accepts;
        // the two answers must agree.
        EXPECT_EQ(processor->checkBusesLayoutSupported(layout), c.accepted);
        EXPECT_EQ(processor->setBusesLayout(layout), c.accepted);
    }
}

// ---------------------------------------------------------------------------
// The state chunk.

TEST_F(ProcessorTest, StateAfterCreationHoldsTheFirstFactoryPreset)
{
    const juce::MemoryBlock state = State();
    // Ten floats of four bytes. This is an ASSERT because the reads below would run past the end
    // of a shorter block.
    ASSERT_EQ(state.getSize(), 40u);
    const auto* bytes = static_cast<const unsigned char*>(state.getData());
    // Parameter 0, the enable at 1.0, as a little-endian float.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    // 1.0f has the bit pattern 0x3f800000. With the low byte first, 80 comes third and 3f last.
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(bytes[3], 0x3f);
    for (int i = 0; i < 10; ++i)
    {
        float v;
        memcpy(&v, bytes + 4 * i, 4);
        // The preset table holds plain values and the chunk normalised ones, so the expected value
        // is converted before the comparison.
        EXPECT_FLOAT_EQ(v, Normalised(i, vlmtest::kFastGate[i])) << "parameter " << i;
    }
}

TEST_F(ProcessorTest, FortyByteStateRestoresEveryValueInAnotherInstance)
{
    // Without this the second instance would match through its factory values alone, and the test
    // would pass even if loading did nothing.
    MoveAwayFromDefaults();
    const std::vector<float> saved = HostValues();
    const juce::MemoryBlock state = State();

    auto other = vlmtest::MakeProcessor();
    other->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ(other->getParam(i)->getValue(), saved[static_cast<size_t>(i)]) << "parameter " << i;
        // Relative tolerance with a small floor: a plain value of -20 may be off by about 0.0002,
        // and a value of 0 by 0.000001.
        EXPECT_NEAR(other->getParamValue(i), processor->getParamValue(i),
                    1e-5f * std::fabs(processor->getParamValue(i)) + 1e-6f);
    }
}

TEST_F(ProcessorTest, StateShorterThanTheChunkIsIgnoredAndALongerOneReadForItsValues)
{
    // Two values more than there are parameters. Parameter 0 differs from the rest, so that values
    // read from a shifted position would show.
    std::vector<float> values(12, 1.0f);
    values[0] = 0.0f;
    const std::vector<float> before = HostValues();

    const juce::MemoryBlock block = FloatBlock(values);
    // One byte short of the full 40. Nine complete values would fit into 39 bytes, but a short
    // chunk is to be refused as a whole, so not even those may be taken over.
    processor->setStateInformation(block.getData(), 39);
    EXPECT_EQ(HostValues(), before) << "39 bytes changed a value";

    processor->setStateInformation(block.getData(), 48);
    const std::vector<float> after = HostValues();
    EXPECT_FLOAT_EQ(after[0], 0.0f);
    for (size_t i = 1; i < 10; ++i)
        EXPECT_FLOAT_EQ(after[i], 1.0f) << "parameter " << i;
}

TEST_F(ProcessorTest, StateValuesThatAreNotFiniteAreSkipped)
{
    std::vector<float> values = HostValues();
    const std::vector<float> before = values;
    values[2] = std::numeric_limits<float>::quiet_NaN();
    values[3] = std::numeric_limits<float>::infinity();
    values[4] = -std::numeric_limits<float>::infinity();
    // A good value after three bad ones: it shows that loading skips the bad entries and goes on,
    // where giving up at the first would leave parameter 5 as it was.
    values[5] = 1.0f;
    values[8] = 2.5f;  // out of range: limited by the record

    LogCapture log(kHvLogError);
    const juce::MemoryBlock block = FloatBlock(values);
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));

    const std::vector<float> after = HostValues();
    EXPECT_FLOAT_EQ(after[2], before[2]);
    EXPECT_FLOAT_EQ(after[3], before[3]);
    EXPECT_FLOAT_EQ(after[4], before[4]);
    EXPECT_FLOAT_EQ(after[5], 1.0f);
    EXPECT_FLOAT_EQ(after[8], 1.0f);
    // The plain value is checked as well as the normalised one, since a NaN could reach the
    // engine's side even where the host's value looks right.
    EXPECT_FALSE(std::isnan(processor->getParamValue(2)));
    EXPECT_TRUE(log.Contains("value 2 is not finite")) << log.All();
}

// ---------------------------------------------------------------------------
// Preparation.

TEST_F(ProcessorTest, LatencyOfTheFastGateAtTwoRates)
{
    processor->prepareToPlay(48000.0, 512);
    // 96 samples at 48000 Hz are 2 ms. The same 2 ms at 44100 Hz are 88.2 samples, expected below
    // as 88.
    EXPECT_EQ(processor->getLatencySamples(), 96);
    processor->prepareToPlay(44100.0, 512);
    EXPECT_EQ(processor->getLatencySamples(), 88);
}

TEST_F(ProcessorTest, SampleRateChangeRecreatesTheEffectAndKeepsEveryValue)
{
    processor->prepareToPlay(48000.0, 256);
    MoveAwayFromDefaults();
    const std::vector<float> before = HostValues();

    // Opened after the first preparation, so the line looked for below comes from the change of
    // rate.
    LogCapture log(kHvLogInfo);
    processor->prepareToPlay(44100.0, 256);
    // The effect's address may be reused, so the log tells that it was built anew.
    EXPECT_TRUE(log.Contains("re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 44100.000000")) << log.All();
    EXPECT_NE(processor->getFx()->GetFx(), nullptr);
    EXPECT_FLOAT_EQ(processor->getFx()->GetContext()->sampleRate, 44100.0f);
    EXPECT_EQ(HostValues(), before);
    // The defaults must still be those of the preset. An effect rebuilt with the current values as
    // its defaults would give parameter 2 a default of -20 here.
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(Param(i).getParamInfo()->GetDefault(), vlmtest::kFastGate[i]) << "parameter " << i;
}

TEST_F(ProcessorTest, SameChannelsAndRateKeepTheEffectWhateverTheBlockSize)
{
    processor->prepareToPlay(48000.0, 256);
    const Fx* effect = processor->getFx()->GetFx();
    Param(2).setValue(Normalised(2, -10));
    ChangeCounter changes;
    processor->addChangeListener(&changes);
    {
        LogCapture log(kHvLogInfo);
        // Rate and channels stay as they were and the block size alone changes, from 256 to 77.
        processor->prepareToPlay(48000.0, 77);
        EXPECT_FALSE(log.Contains("re-creating effect")) << log.All();
    }
    EXPECT_TRUE(plugintest::PumpMessagesUntil([&] { return changes.changes > 0; }));
    // The counter is a local and dies before the fixture's processor, so it must be taken off
    // here. The wait above is an EXPECT, not an ASSERT, so this line is reached even when the wait
    // fails.
    processor->removeChangeListener(&changes);
    EXPECT_EQ(processor->getFx()->GetFx(), effect);
    EXPECT_FLOAT_EQ(processor->getParamValue(2), -10.0f);
    EXPECT_EQ(processor->getLatencySamples(), 96);
    // The kept effect still announces itself to the editor.
    EXPECT_EQ(changes.changes, 1);
}

TEST_F(ProcessorTest, RefusedPreparationsKeepThePreviousEffect)
{
    processor->prepareToPlay(48000.0, 256);
    const Fx* effect = processor->getFx()->GetFx();
    struct BadCase
    {
        double rate;
        int block;
        const char* line;
        bool passesAudioUnchanged;  // the effect was made for another rate
    };
    // The first two rates are positive and finite and are turned down by the engine's context; the
    // other rows fail the check of the play parameters. In the row with block 0 the rate still
    // matches the effect, so the gate keeps working with its latency of 96. In the rest the host's
    // rate differs from the effect's, so audio passes unchanged with latency 0. NaN needs its row
    // because it compares false with everything: a test such as rate <= 0 does not catch it.
    const BadCase cases[] = {
        { 384000.0, 256, "context not supported after InitContext!", true },
        { 768000.0, 256, "context not supported after InitContext!", true },
        { 0.0, 256, "bad play parameters", true },
        { 48000.0, 0, "bad play parameters", false },
        { -44100.0, 256, "bad play parameters", true },
        { std::numeric_limits<double>::quiet_NaN(), 256, "bad play parameters", true },
        { std::numeric_limits<double>::infinity(), 256, "bad play parameters", true },
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, block " + std::to_string(c.block));
        LogCapture log(kHvLogError);
        processor->prepareToPlay(c.rate, c.block);
        EXPECT_TRUE(log.Contains(c.line)) << log.All();
        EXPECT_EQ(processor->getFx()->GetFx(), effect);
        // The context must stay with the effect: one already switched to the refused rate would no
        // longer describe the effect that was kept.
        EXPECT_FLOAT_EQ(processor->getFx()->GetContext()->sampleRate, 48000.0f);

        // What the host now hears, and the latency it is told of, agree.
        juce::AudioBuffer<float> audio(2, 256);
        // The left channel climbs from 0 to 0.049 and starts again every 50 samples, so a delay or
        // a change of gain shows in the comparison. Silence would look unchanged in both cases.
        for (int i = 0; i < 256; ++i)
            audio.setSample(0, i, 0.001f * static_cast<float>(i % 50)), audio.setSample(1, i, 0.0f);
        juce::AudioBuffer<float> original(audio);
        juce::MidiBuffer midi;
        processor->processBlock(audio, midi);
        // Compared byte for byte, without a tolerance: audio that passes unchanged must not be
        // altered in a single sample.
        const bool unchanged = std::memcmp(audio.getReadPointer(0), original.getReadPointer(0), 256 * sizeof(float)) == 0;
        EXPECT_EQ(unchanged, c.passesAudioUnchanged);
        EXPECT_EQ(processor->getLatencySamples(), c.passesAudioUnchanged ? 0 : 96);
        // One line per refusal, although both the preparation and a processed block lie inside the
        // capture. The good preparation at the end of the loop makes the next row's refusal a new
        // one.
        EXPECT_EQ(log.Count("cannot be processed: audio passes unchanged"), c.passesAudioUnchanged ? 1 : 0)
            << log.All();

        // A usable preparation brings the gate back.
        processor->prepareToPlay(48000.0, 256);
        EXPECT_EQ(processor->getLatencySamples(), 96);
    }
}

TEST_F(ProcessorTest, ARefusedRateIsLoggedOnceWhileItLasts)
{
    processor->prepareToPlay(48000.0, 256);
    LogCapture log(kHvLogError);
    // Three refusals in a row count as one. The accepted rate further down ends the run, so the
    // refusal after it is logged again and the count becomes 2.
    for (int i = 0; i < 3; ++i)
        processor->prepareToPlay(384000.0, 256);
    EXPECT_EQ(log.Count("cannot be processed"), 1) << log.All();
    processor->prepareToPlay(48000.0, 256);
    processor->prepareToPlay(384000.0, 256);
    EXPECT_EQ(log.Count("cannot be processed"), 2) << log.All();
}

TEST_F(ProcessorTest, TheLogDescribesAMissingSidechainAsDisabled)
{
    // Opened before the preparation, because the line is written while the layout is turned into a
    // context.
    LogCapture log(kHvLogInfo);
    processor->prepareToPlay(48000.0, 256);
    EXPECT_TRUE(log.Contains("initContextFromLayout: numIn 2 (Stereo) numSc 0 (Disabled) numOut 2 (Stereo)"))
        << log.All();
}

// ---------------------------------------------------------------------------
// Audio.

void Render(juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    // The last block may be shorter: 1000 samples in blocks of 480 are rendered as 480, 480 and
    // 40. blockSize must be positive, or the loop would not advance.
    for (int pos = 0; pos < audio.getNumSamples(); pos += blockSize)
    {
        const int n = std::min(blockSize, audio.getNumSamples() - pos);
        // This buffer refers to the memory of audio from pos onwards and copies nothing, so
        // processBlock writes its result straight into the caller's buffer.
        juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), audio.getNumChannels(), pos, n);
        processor.processBlock(block, midi);
    }
}

// 440 Hz at a fixed 48000 Hz, whatever rate the processor is prepared for. The channels are
// identical, so a level measured on one holds for the other.
juce::AudioBuffer<float> Sine(int channels, int samples, float amplitude)
{
    juce::AudioBuffer<float> audio(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample(ch, i, amplitude * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * i / 48000.0f));
    return audio;
}

TEST_F(ProcessorTest, AudioRunsThroughTheGateInPlace)
{
    processor->prepareToPlay(48000.0, 480);
    // -60 dBFS is far below the threshold of -40 dB: the gate closes.
    juce::AudioBuffer<float> quiet = Sine(2, 48000, 0.001f);
    // Measured before Render, which overwrites the buffer. The second half of the second is used,
    // which leaves the gate half a second to close.
    const float inRms = quiet.getRMSLevel(0, 24000, 24000);
    Render(*processor, quiet, 480);
    // A tenth of the input level is 20 dB down.
    EXPECT_LT(quiet.getRMSLevel(0, 24000, 24000), inRms * 0.1f);

    // Bypassed, the same input comes out at its own level.
    Bypass().setValue(1.0f);
    juce::AudioBuffer<float> bypassed = Sine(2, 48000, 0.001f);
    Render(*processor, bypassed, 480);
    // The second half again, so that the change from gated to bypassed sound has passed. Channel 1
    // may be held against the level of channel 0 because both carry the same sine.
    EXPECT_NEAR(bypassed.getRMSLevel(1, 24000, 24000), inRms, inRms * 0.05f);
}

TEST_F(ProcessorTest, FewerChannelsThanTheEffectNeedsLeaveTheAudioUntouched)
{
    // The order matters: a stereo effect is made, the layout goes to mono, and then a rate is
    // refused. An accepted rate would rebuild the effect for one channel, and there would be no
    // mismatch to test.
    processor->prepareToPlay(48000.0, 256);
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(AudioChannelSet::mono());
    mono.outputBuses.add(AudioChannelSet::mono());
    ASSERT_TRUE(processor->setBusesLayout(mono));
    processor->prepareToPlay(384000.0, 256);  // refused: the stereo effect stays
    juce::AudioBuffer<float> audio = Sine(1, 1024, 0.5f);
    // A real copy, since audio owns its samples; Render then changes audio and leaves this one as
    // the reference.
    const juce::AudioBuffer<float> input(audio);
    Render(*processor, audio, 256);
    // ASSERT ends the test at the first differing sample, where EXPECT could print up to 1024
    // failures.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_EQ(audio.getSample(0, i), input.getSample(0, i));
}

// ---------------------------------------------------------------------------
// The latency the host is told catches up with the engine on every path.

class LatencyWatch : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        // Other kinds of change arrive through this callback too. Filtering by the flag leaves the
        // sequence of latencies the host was told, which the tests compare as a whole.
        if (details.latencyChanged)
            reported.push_back(p->getLatencySamples());
    }
    std::vector<int> reported;
};

class LatencyTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor->prepareToPlay(48000.0, 256);
        ASSERT_EQ(processor->getLatencySamples(), 96);
        // Added after the preparation, so the latency of 96 reached there is the starting point
        // and not an entry in the list.
        processor->addListener(&watch);
    }
    // The watch belongs to the derived fixture and is destroyed before the processor in the base,
    // which would otherwise be left with a dangling listener.
    void TearDown() override { processor->removeListener(&watch); }

    // Takes a choice of parameter 6 by its index. At 48000 Hz the tests expect index 0 to give no
    // latency, 1 to give 48 samples (1 ms) and 3 to give 240 (5 ms).
    float Look(int index) { return Normalised(6, static_cast<float>(index)); }

    LatencyWatch watch;
};

TEST_F(LatencyTest, HostAutomationOnTheMessageThreadIsReportedAfterwards)
{
    Param(6).setValue(Look(3));
    EXPECT_EQ(processor->getFx()->GetLatency(), 240) << "the engine follows at once";
    // The result of the wait is not checked here, because the comparison that follows fails with
    // the actual latency in its message.
    plugintest::PumpMessagesUntil([&] { return processor->getLatencySamples() == 240; });
    EXPECT_EQ(processor->getLatencySamples(), 240);
    // Exactly one entry: the host must not hear of the same change twice or of a value in between.
    EXPECT_EQ(watch.reported, std::vector<int>({ 240 }));
}

TEST_F(LatencyTest, HostAutomationOnTheAudioThreadIsReportedAfterwards)
{
    std::thread audio([this] { Param(6).setValue(Look(1)); });
    // Joined before anything is read, so the write is complete and the test thread does not race
    // with it. The report still has to come through the message loop.
    audio.join();
    EXPECT_EQ(processor->getFx()->GetLatency(), 48);
    plugintest::PumpMessagesUntil([&] { return processor->getLatencySamples() == 48; });
    EXPECT_EQ(processor->getLatencySamples(), 48);
    EXPECT_EQ(watch.reported, std::vector<int>({ 48 }));
}

TEST_F(LatencyTest, TheHostsBypassReportsTheLatencyOfTheDisabledGate)
{
    Bypass().setValue(1.0f);
    plugintest::PumpMessagesUntil([&] { return processor->getLatencySamples() == 0; });
    EXPECT_EQ(processor->getLatencySamples(), 0);
    // Switched back only after the 0 has arrived. Two quick changes could end in a single report
    // of 96, and the list below would lack its first entry.
    Bypass().setValue(0.0f);
    plugintest::PumpMessagesUntil([&] { return processor->getLatencySamples() == 96; });
    EXPECT_EQ(processor->getLatencySamples(), 96);
    EXPECT_EQ(watch.reported, std::vector<int>({ 0, 96 }));
}

TEST_F(LatencyTest, AStateLoadIsReportedAfterwards)
{
    // Starts from the current values, so parameter 6 is the one thing the loaded state changes.
    std::vector<float> values = HostValues();
    values[6] = Look(0);
    const juce::MemoryBlock block = FloatBlock(values);
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    plugintest::PumpMessagesUntil([&] { return processor->getLatencySamples() == 0; });
    EXPECT_EQ(processor->getLatencySamples(), 0);
}

TEST_F(LatencyTest, AnEditorWriteIsReportedAtOnce)
{
    processor->setParamNormalizedNotifyingHost(6, Look(3));
    // No messages are pumped before this check: a write by the editor must update the reported
    // latency before the call returns, unlike the host's own writes above.
    EXPECT_EQ(processor->getLatencySamples(), 240);
    processor->setParamValueNotifyingHost(0, 0.0f);
    EXPECT_EQ(processor->getLatencySamples(), 0);
}

TEST_F(LatencyTest, APendingReportDiesWithItsProcessor)
{
    Param(6).setValue(Look(3));
    // A second write from another thread, so that reports requested from both kinds of thread can
    // be outstanding when the processor goes.
    std::thread audio([this] { Param(6).setValue(Look(1)); });
    audio.join();
    processor->removeListener(&watch);
    processor.reset();
    // A fixed time, since there is no event to wait for. The test passes when a late message does
    // not touch the destroyed processor.
    plugintest::PumpMessages(200);  // nothing left to deliver to
    // TearDown calls removeListener through this pointer, so it must not stay null. Removing a
    // listener that was not added does nothing in JUCE.
    processor = vlmtest::MakeProcessor();
}

// ---------------------------------------------------------------------------
// The editor's parameter interface and its reports to the preset manager.

class EditRecorder : public ParamEditIFace
{
public:
    void BeginEdit() override
    {
        // One letter per call lets a test compare the whole order at once: a single click reads
        // BSE, and a drag of three steps would read BSSSE.
        calls += "B";
        editing = true;
    }
    void SetParam(int index, float plain, bool fromProcessor) override
    {
        calls += "S";
        lastIndex = index;
        lastPlain = plain;
        lastFromProcessor = fromProcessor;
    }
    void EndEdit() override
    {
        calls += "E";
        editing = false;
    }
    // Follows the calls actually received, so an edit left open by the processor stays visible to
    // it and to the test.
    bool IsEditing() override { return editing; }

    std::string calls;
    int lastIndex = -1;
    float lastPlain = 0.0f;
    bool lastFromProcessor = false;
    bool editing = false;
};

class HostSide : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged(int, float newValue) override
    {
        ++values;
        lastValue = newValue;
    }
    // The conditional selects one of the two counters itself, and the increment then applies to
    // that counter.
    void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }
    int values = 0, begins = 0, ends = 0;
    // Outside the normalised range of 0 to 1, so a test can tell a value of 0 from none having
    // arrived.
    float lastValue = -1.0f;
};

class EditorInterfaceTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor->setParamEditIFace(&recorder);
    }
    // The recorder is destroyed before the processor, so the processor must let go of it first.
    void TearDown() override { processor->setParamEditIFace(nullptr); }

    EditRecorder recorder;
};

TEST_F(EditorInterfaceTest, AClickOutsideAGestureIsOneUndoStep)
{
    HostSide host;
    Param(1).addListener(&host);
    processor->setParamNormalizedNotifyingHost(1, 1.0f);
    Param(1).removeListener(&host);
    // Without a gesture in progress, the processor supplies the begin and the end around the value
    // itself, for the preset manager as well as for the host.
    EXPECT_EQ(recorder.calls, "BSE");
    EXPECT_EQ(recorder.lastIndex, 1);
    EXPECT_FLOAT_EQ(recorder.lastPlain, 1.0f);
    EXPECT_TRUE(recorder.lastFromProcessor);
    EXPECT_EQ(host.values, 1);
    EXPECT_EQ(host.begins, 1);  // the host hears an edit of its own
    EXPECT_EQ(host.ends, 1);
}

TEST_F(EditorInterfaceTest, ADragIsOneGestureForTheHostAndOneUndoStep)
{
    HostSide host;
    Param(2).addListener(&host);
    // The parameter is added first, because beginParamGesture takes no index and has to know what
    // the gesture covers.
    processor->addGestureParam(2);
    processor->beginParamGesture();
    // The values run from 1/40 to 20/40. Each differs from the one before, so the host should hear
    // 20 changes, and the last leaves the parameter at 0.5.
    for (int step = 1; step <= 20; ++step)
        processor->setParamNormalizedNotifyingHost(2, static_cast<float>(step) / 40.0f);
    processor->endParamGesture();
    Param(2).removeListener(&host);

    EXPECT_EQ(recorder.calls, "B" + std::string(20, 'S') + "E");
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.values, 20);
    EXPECT_FLOAT_EQ(processor->getParamNormalized(2), 0.5f);
}

// A host that closes the editor inside the begin it hears of a drag: the
// closing editor ends the gesture it began, from inside the processor's begin.
class EndsTheGestureInsideItsBegin : public juce::AudioProcessorParameter::Listener
{
public:
    explicit EndsTheGestureInsideItsBegin(VlmProcessor& p) : processor(p) {}
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override
    {
        // Reacts to the start alone. The end it causes comes back through this same callback, and
        // answering that too would call endParamGesture a second time.
        if (starting)
            processor.endParamGesture();
    }
    VlmProcessor& processor;
};

TEST_F(EditorInterfaceTest, AGestureEndedInsideItsBeginLeavesNoEditOpen)
{
    HostSide host;
    EndsTheGestureInsideItsBegin closing(*processor);
    Param(2).addListener(&host);
    Param(2).addListener(&closing);
    processor->addGestureParam(2);
    // The listener calls endParamGesture while this call is still running. The processor therefore
    // has to notice, once the host has been told, that its gesture is already over.
    processor->beginParamGesture();
    Param(2).removeListener(&closing);
    Param(2).removeListener(&host);

    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_FALSE(recorder.editing) << "an undo step begun after its end stays open";
    // The next drag is a gesture of its own.
    Param(2).addListener(&host);
    processor->addGestureParam(2);
    processor->beginParamGesture();
    processor->endParamGesture();
    Param(2).removeListener(&host);
    // The counts carry on from the first drag, so 2 stands for one further begin and one further
    // end.
    EXPECT_EQ(host.begins, 2);
    EXPECT_EQ(host.ends, 2);
}

TEST_F(EditorInterfaceTest, ChoiceStepsWriteThePlainValueAndReportIt)
{
    // This method takes the plain value, here choice 2, while setParamNormalized further down
    // expects a value from 0 to 1.
    processor->setParamValueNotifyingHost(7, 2.0f);
    EXPECT_FLOAT_EQ(processor->getParamValue(7), 2.0f);
    EXPECT_EQ(recorder.calls, "BSE");
    EXPECT_FLOAT_EQ(recorder.lastPlain, 2.0f);

    // The writes that neither the host nor the preset manager must hear of.
    recorder.calls.clear();
    processor->setParamNormalized(7, 0.0f);
    processor->setParamValue(2, -12.0f);
    EXPECT_EQ(recorder.calls, "");
    EXPECT_FLOAT_EQ(processor->getParamValue(2), -12.0f);
    processor->setParamEditValue(3, 4.0f);
    // A lone S: the value is passed on without BeginEdit and EndEdit, so it makes no undo step of
    // its own.
    EXPECT_EQ(recorder.calls, "S");
}

TEST_F(EditorInterfaceTest, SwitchingTheEnableOffInTheEditorBypassesTheHost)
{
    HostSide host;
    Bypass().addListener(&host);
    // Enable and bypass are opposites: writing 0 to the enable must set the bypass parameter to 1
    // and tell the host so once.
    processor->setParamNormalizedNotifyingHost(0, 0.0f);
    Bypass().removeListener(&host);
    EXPECT_FLOAT_EQ(Bypass().getValue(), 1.0f);
    EXPECT_EQ(host.values, 1);
    EXPECT_FLOAT_EQ(host.lastValue, 1.0f);
}

TEST_F(EditorInterfaceTest, AnAppliedValueIsAnEditOfItsOwnAndTheBypassFollowsAChangedEnable)
{
    HostSide threshold, enable, bypass;
    Param(2).addListener(&threshold);
    Param(0).addListener(&enable);
    Bypass().addListener(&bypass);
    processor->applyParamValue(2, -20.0f);
    processor->applyParamValue(2, -20.0f);  // held already: nothing
    processor->applyParamValue(0, 0.0f);
    // NaN is unequal to everything, itself included, so a comparison with the held value does not
    // filter it out. The threshold's counts of one below show that it was refused.
    processor->applyParamValue(2, std::nanf(""));
    Bypass().removeListener(&bypass);
    Param(0).removeListener(&enable);
    Param(2).removeListener(&threshold);

    EXPECT_FLOAT_EQ(processor->getParamValue(2), -20.0f);
    EXPECT_EQ(threshold.values, 1);
    EXPECT_EQ(threshold.begins, 1);
    EXPECT_EQ(threshold.ends, 1);
    EXPECT_EQ(enable.begins, 1);
    EXPECT_EQ(enable.ends, 1);
    EXPECT_FLOAT_EQ(enable.lastValue, 0.0f);
    // The bypass that follows the enable reaches the host as a complete edit as well, with a
    // begin, one value and an end.
    EXPECT_EQ(bypass.begins, 1);
    EXPECT_EQ(bypass.values, 1);
    EXPECT_EQ(bypass.ends, 1);
    EXPECT_FLOAT_EQ(bypass.lastValue, 1.0f);
    EXPECT_FLOAT_EQ(Bypass().getValue(), 1.0f);
    EXPECT_EQ(recorder.calls, "") << "the preset manager applied it: nothing is reported back";
}

TEST_F(EditorInterfaceTest, TheHostsBypassReachesTheHostsEnableOnItsUiThreadOrLater)
{
    HostSide enable;
    Param(0).addListener(&enable);
    // This thread made the processor: the host's UI thread.
    Bypass().setValue(1.0f);
    // Checked without pumping messages: on this thread the enable must be reported before setValue
    // returns.
    EXPECT_EQ(enable.values, 1);
    EXPECT_FLOAT_EQ(enable.lastValue, 0.0f);
    EXPECT_EQ(enable.begins, 0) << "the host's own switch: no edit of the user's";
    Bypass().setValue(1.0f);  // no change of the enable: nothing to tell
    EXPECT_EQ(enable.values, 1);

    // With the audio: told when the UI thread comes next.
    std::thread audio([this] { Bypass().setValue(0.0f); });
    audio.join();
    // Still 1 after the other thread has finished: its change is held back and not reported from
    // that thread.
    EXPECT_EQ(enable.values, 1);
    processor->deliverPendingReports();
    EXPECT_EQ(enable.values, 2);
    EXPECT_FLOAT_EQ(enable.lastValue, 1.0f);
    // The second call finds nothing left to deliver, which shows that a report is used up once it
    // has been told.
    processor->deliverPendingReports();
    EXPECT_EQ(enable.values, 2);
    Param(0).removeListener(&enable);
    EXPECT_EQ(recorder.calls, "");
}

TEST_F(EditorInterfaceTest, WithoutAPresetManagerEditsStillReachTheHost)
{
    // Detached before the edit. The recorder still exists, so its empty list at the end shows that
    // the processor no longer calls it.
    processor->setParamEditIFace(nullptr);
    HostSide host;
    Param(5).addListener(&host);
    processor->addGestureParam(5);
    processor->beginParamGesture();
    processor->setParamNormalizedNotifyingHost(5, 0.25f);
    processor->endParamGesture();
    Param(5).removeListener(&host);
    EXPECT_EQ(host.values, 1);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(recorder.calls, "");
}

// ---------------------------------------------------------------------------
// Shared objects and the start-up lines.

TEST(ProcessorInstances, InstancesShareOneBroadcaster)
{
    // Both instances are alive at the comparison. If the first had gone before, equal addresses
    // could be mere reuse of memory.
    auto first = vlmtest::MakeProcessor();
    auto second = vlmtest::MakeProcessor();
    EXPECT_NE(first->getPresetChangeMgr(), nullptr);
    EXPECT_EQ(first->getPresetChangeMgr(), second->getPresetChangeMgr());
}

TEST(ProcessorInstances, TheStartUpLinesNameThisBuild)
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                  .getChildFile("Halvorn/Velmora 6");
    const juce::File logFile = folder.getChildFile("Velmora 6 log.txt");
    // Removes lines written by earlier instances in this process, which could otherwise satisfy
    // the checks below.
    logFile.deleteFile();
    {
        // Set in a block of its own, so that this object is gone before the processor is made and
        // reads its log level.
        HvPrefs prefs(HvProcessor::getPrefsFile("Velmora 6"));
        prefs.setInt(HvPrefs::kLogLevel, kHvLogInfo);
    }
    {
        auto processor = vlmtest::MakeProcessor();  // the first instance opens the log
        processor->setLogLevel(0);
    }
    // Read after the processor has been destroyed at the end of the block above.
    const juce::String text = logFile.loadFileAsString();
    EXPECT_TRUE(text.contains("Velmora 6 v6.05")) << text;
    EXPECT_TRUE(text.contains(", platform Linux, host ")) << text;
#if JUCE_DEBUG
    // The expected word is chosen when this test is compiled, so the test and the processor's code
    // must be built in the same configuration.
    EXPECT_TRUE(text.contains("config: Debug 64-bit")) << text;
#else
    EXPECT_TRUE(text.contains("config: Release 64-bit")) << text;
#endif
    EXPECT_FALSE(text.contains("Windows")) << text;
}
}
