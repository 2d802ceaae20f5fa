/*
 * Runs the HvRestC container through its life cycle: a context is made and handed to CreateEffect,
 * parameter records are written, and the outcome is read back from the container, its chain, the
 * latency listener or the Dispatcher. A record write updates the latency at once, while the chain
 * picks up pending values only when audio is processed, so tests that look inside the chain run a
 * block first. Deleting and re-creating the effect checks what belongs to the container and what
 * goes back to defaults. The log writer and the allocation hooks are process-wide, so the tests
 * that replace them put them back.
 */
#include "DelayLine.h"
#include "FxAlloc.h"
#include "HvLog.h"
#include "MeterFifo.h"
#include "RestParamTable.h"
#include "RestTestUtil.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Both vectors grow by one entry per call, so values[i] and threads[i] describe the same
// notification. There is no lock: a test that writes from another thread has to join it before
// reading.
struct LatencyLog
{
    std::vector<int> values;
    std::vector<std::thread::id> threads;

    // Static so that it can be passed as a plain function pointer; the log itself travels through
    // the user pointer.
    static void Listener(void* user, int latency)
    {
        LatencyLog* log = static_cast<LatencyLog*>(user);
        log->values.push_back(latency);
        log->threads.push_back(std::this_thread::get_id());
    }
};

// Goes through the parameter object rather than the chain, because that write is what triggers the
// latency update and the listener, on the calling thread and before it returns.
void SetRecord(HvRestC& c, int index, float v)
{
    c.GetParam(index)->SetValue(v);
}
}

// ---------------------------------------------------------------------------
// Container and context

TEST(HvRestC, NewContainerAnswersItsDefaults)
{
    HvRestCPtr c(new HvRestC());
    EXPECT_EQ(c->GetLatency(), 0);
    EXPECT_EQ(c->ReservedQueryInt(), 0);
    EXPECT_FALSE(c->ReservedQueryFlag());
    EXPECT_EQ(c->GetNumParams(), 157);
    EXPECT_EQ(c->GetFx(), nullptr);
    for (int i = 0; i < kHvRestNumLearnedFloors; ++i)
        EXPECT_FLOAT_EQ(c->GetLearnedFloor(i), -160.0f);
    EXPECT_FALSE(c->IsLearnDone());
    // Without an effect the latency is not recomputed.
    c->UpdateLatency();
    EXPECT_EQ(c->GetLatency(), 0);
}

TEST(HvRestC, NewContextIsARestContextWithDefaultsAndItsProductIdNeverMakesADifference)
{
    HvRestCPtr c(new HvRestC());
    // The dynamic_cast checks the real type once; the other tests rely on it and use static_cast.
    HvRestContext* a = dynamic_cast<HvRestContext*>(c->NewContext());
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->sampleRate, 48000.0f);
    EXPECT_EQ(a->numIn, 2);
    EXPECT_EQ(a->numSc, 0);
    EXPECT_EQ(a->numOut, 2);
    EXPECT_EQ(a->productId, 0);

    HvRestContext* b = static_cast<HvRestContext*>(c->NewContext());
    b->productId = kHvRestProductVelmora;
    EXPECT_TRUE(a->Equals(b));
    // A successful CreateEffect takes over the context, so b is not deleted here while a, which
    // was only compared, is.
    ASSERT_TRUE(c->CreateEffect(b));
    EXPECT_FALSE(c->ContextDiffers(a));
    delete a;
}

TEST(HvRestC, UnsupportedContextsAreRefusedAndLeaveNoEffect)
{
    // Each row breaks a single limit: three inputs, three outputs, a rate just above the 192000
    // that the latency table below uses successfully, and no input at all.
    struct Case
    {
        float rate;
        int numIn;
        int numOut;
    } cases[] = { { 48000, 3, 2 }, { 48000, 2, 3 }, { 192001, 2, 2 }, { 48000, 0, 2 } };
    for (const Case& k : cases)
    {
        HvRestCPtr c(new HvRestC());
        HvRestContext* ctx = static_cast<HvRestContext*>(c->NewContext());
        ctx->sampleRate = k.rate;
        ctx->numIn = k.numIn;
        ctx->numOut = k.numOut;
        EXPECT_FALSE(c->CreateEffect(ctx)) << k.rate << " " << k.numIn << " " << k.numOut;
        EXPECT_EQ(c->GetFx(), nullptr);
        EXPECT_EQ(c->GetContext(), nullptr);
        // A refused context stays with the caller, unlike one that was accepted.
        delete ctx;
    }
}

TEST(HvRestC, CreateEffectBuildsAChainWithAsManyChannelsAsInputs)
{
    HvRestCPtr mono = MakeContainer(44100.0f, 1);
    ASSERT_NE(mono->GetRestFx(), nullptr);
    EXPECT_EQ(mono->GetRestFx()->GetNumChannels(), 1);
    EXPECT_EQ(mono->GetRestFx()->GetNumOut(), 1);
    EXPECT_FLOAT_EQ(mono->GetRestFx()->GetSampleRate(), 44100.0f);

    HvRestCPtr stereo = MakeContainer(96000.0f, 2);
    EXPECT_EQ(stereo->GetRestFx()->GetNumChannels(), 2);
}

TEST(HvRestC, CreateEffectResetsTheChainSoEveryRingStartsWithAResetEvent)
{
    HvRestCPtr c = MakeContainer();
    MeterEvent events[8];
    for (int ch = 0; ch < 2; ++ch)
    {
        // The count goes in as the capacity of the array and comes back as the number of events
        // read, so it has to be set again before each call.
        int count = 8;
        c->Dispatcher(kRestReadChannelEvents, ch, 0, events, &count, 0.0f);
        ASSERT_GE(count, 1);
        // Reads deliver the oldest event first, so the reset is looked for at the end; other
        // events may come before it. The check on count above keeps the index from going negative.
        EXPECT_EQ(events[count - 1].type, kEventReset);
        EXPECT_FLOAT_EQ(events[count - 1].time, 0.0f);
    }
    int count = 8;
    c->Dispatcher(kRestReadGateEvents, 0, 0, events, &count, 0.0f);
    ASSERT_GE(count, 1);
    EXPECT_EQ(events[count - 1].type, kEventReset);
}

// ---------------------------------------------------------------------------
// Latency

TEST(HvRestC, LatencyIsTheGateLookaheadWhileTheGateIsOn)
{
    // The look value is a choice, not a time: 0, 1, 2 and 3 give 0, 1, 2 and 5 ms. Fractions of a
    // sample are dropped: 44100 Hz at 2 ms is 88.2 and gives 88, at 5 ms it is 220.5 and gives
    // 220.
    struct Case
    {
        float rate;
        float enable;
        float look;
        int samples;
    } cases[] = {
        { 48000, 1, 2, 96 },  { 44100, 1, 2, 88 },  { 48000, 1, 3, 240 }, { 44100, 1, 3, 220 },
        { 48000, 1, 1, 48 },  { 48000, 1, 0, 0 },   { 48000, 0, 2, 0 },   { 48000, 0, 3, 0 },
        { 96000, 1, 3, 480 }, { 192000, 1, 3, 960 },
    };
    for (const Case& k : cases)
    {
        HvRestCPtr c = MakeContainer(k.rate);
        SetRecord(*c, kRestParamGateLook, k.look);
        SetRecord(*c, kRestParamGateEnable, k.enable);
        EXPECT_EQ(c->GetLatency(), k.samples) << k.rate << " enable " << k.enable << " look " << k.look;
    }
}

TEST(HvRestC, LatencyFollowsEveryLatencyRecordWrite)
{
    HvRestCPtr c = MakeContainer();
    SetRecord(*c, kRestParamGateEnable, 1);
    // The gate is on, but look still has its default of 0, so there is nothing to add.
    EXPECT_EQ(c->GetLatency(), 0);
    SetRecord(*c, kRestParamGateLook, 3);
    EXPECT_EQ(c->GetLatency(), 240);
    SetRecord(*c, kRestParamGateEnable, 0);
    EXPECT_EQ(c->GetLatency(), 0);
    SetRecord(*c, kRestParamGateEnable, 1);
    // Switching the gate off did not lose the look choice: 240 returns without a new write to it.
    EXPECT_EQ(c->GetLatency(), 240);
    // A record without the latency flag changes nothing.
    SetRecord(*c, kRestParamGateThresh, -50);
    EXPECT_EQ(c->GetLatency(), 240);
}

TEST(HvRestC, ClickSectionLatenciesCountOnlyWithTheSectionOnUnlessTheProductIsTheClickRemover)
{
    {
        HvRestCPtr c = MakeContainer(48000.0f, 2, kHvRestProductVelmora);
        SetRecord(*c, kRestParamClickEnable, 1);
        EXPECT_EQ(c->GetLatency(), 0);
        SetRecord(*c, kRestParamCrackleEnable, 1);
        EXPECT_EQ(c->GetLatency(), 0);
        SetRecord(*c, kRestParamClickSectionEnable, 1);
        // Click (504) and crackle (144) were enabled earlier but counted for nothing; the section
        // switch brings in both at once, 648 in total.
        EXPECT_EQ(c->GetLatency(), 504 + 144);
    }
    {
        HvRestCPtr c = MakeContainer(48000.0f, 2, kHvRestProductClickRemoval);
        SetRecord(*c, kRestParamClickEnable, 1);
        // Same click record as above, but for this product it counts with the section switch never
        // written.
        EXPECT_EQ(c->GetLatency(), 504);
        SetRecord(*c, kRestParamNoiseSectionEnable, 1);
        EXPECT_EQ(c->GetLatency(), 504 + 640);
        SetRecord(*c, kRestParamGateEnable, 1);
        SetRecord(*c, kRestParamGateLook, 2);
        // Contributions of the separate stages add up: 504 + 640 + 96 = 1240 samples.
        EXPECT_EQ(c->GetLatency(), 504 + 640 + 96);
    }
}

TEST(HvRestC, LatencyIsHandedToTheBypassDelay)
{
    HvRestCPtr c = MakeContainer();
    RestFx* chain = c->GetRestFx();
    SetRecord(*c, kRestParamGateEnable, 1);
    SetRecord(*c, kRestParamGateLook, 2);
    // The write only leaves a pending value and raises the changed flag; the value in use moves
    // over when Process runs.
    EXPECT_EQ(chain->bypassDelayParam.changed.load(), 1);
    EXPECT_FLOAT_EQ(chain->bypassDelayParam.pending.load(), 96.0f);

    TestAudio audio(2, 256);
    c->Process(audio.channels(), audio.channels(), 256);
    EXPECT_FLOAT_EQ(chain->bypassDelayParam.value, 96.0f);
    MultiDelay* delay = chain->GetBypassDelay();
    ASSERT_NE(delay, nullptr);
    // A line may still be on its way to the new length after one block, so a request for 96
    // samples is accepted as well as a delay already at 96.
    for (int ch = 0; ch < delay->numChannels; ++ch)
        EXPECT_TRUE(delay->lines[ch]->delay == 96 || delay->lines[ch]->requestedDelay == 96);
}

TEST(HvRestC, LatencyKeepsItsValueAcrossReCreationUntilALatencyRecordChanges)
{
    HvRestCPtr c = MakeContainer(48000.0f);
    SetRecord(*c, kRestParamGateEnable, 1);
    SetRecord(*c, kRestParamGateLook, 2);
    ASSERT_EQ(c->GetLatency(), 96);

    c->DeleteEffect();
    HvRestContext* ctx = static_cast<HvRestContext*>(c->NewContext());
    ctx->sampleRate = 44100.0f;
    ctx->productId = kHvRestProductVelmora;
    ASSERT_TRUE(c->CreateEffect(ctx));
    // 2 ms at 44100 Hz would be 88, but creating the effect does not recompute: the 96 from the
    // former rate stays until a latency record changes.
    EXPECT_EQ(c->GetLatency(), 96);
    // The processor writes its state back: the records differ after binding.
    SetRecord(*c, kRestParamGateEnable, 1);
    // Both records went back to their defaults on binding, so the gate write alone gives 0 and
    // this one brings the latency to 88.
    SetRecord(*c, kRestParamGateLook, 2);
    EXPECT_EQ(c->GetLatency(), 88);
}

// ---------------------------------------------------------------------------
// Latency listener

TEST(HvRestC, LatencyListenerHearsEveryChangeOfTheLatencyAndNothingElse)
{
    HvRestCPtr c = MakeContainer();
    LatencyLog log;
    c->SetLatencyListener(LatencyLog::Listener, &log);

    SetRecord(*c, kRestParamGateLook, 2);      // gate off: still 0
    EXPECT_TRUE(log.values.empty());
    SetRecord(*c, kRestParamGateEnable, 1);    // 96
    SetRecord(*c, kRestParamGateLook, 3);      // 240
    SetRecord(*c, kRestParamGateLook, 3);      // no write
    SetRecord(*c, kRestParamGateThresh, -40);  // not a latency record
    SetRecord(*c, kRestParamGateEnable, 0);    // 0
    EXPECT_EQ(log.values, (std::vector<int> { 96, 240, 0 }));

    // A null listener ends the notifications only; the latency is still kept up to date, as the
    // 240 below shows with look still at 3.
    c->SetLatencyListener(nullptr, nullptr);
    SetRecord(*c, kRestParamGateEnable, 1);
    EXPECT_EQ(log.values.size(), 3u);
    EXPECT_EQ(c->GetLatency(), 240);
}

TEST(HvRestC, LatencyListenerIsCalledOnTheWritingThread)
{
    HvRestCPtr c = MakeContainer();
    LatencyLog log;
    c->SetLatencyListener(LatencyLog::Listener, &log);
    // Written by the thread and read after join, which orders the two accesses.
    std::thread::id writer;
    std::thread t([&] {
        writer = std::this_thread::get_id();
        SetRecord(*c, kRestParamGateEnable, 1);
        SetRecord(*c, kRestParamGateLook, 1);
    });
    t.join();
    // The enable write leaves the latency at 0 and so makes no call; only look 1 does, with 48
    // samples. The assertion also guards the threads[0] access that follows.
    ASSERT_EQ(log.values, (std::vector<int> { 48 }));
    EXPECT_EQ(log.threads[0], writer);
}

TEST(HvRestC, LatencyListenerHearsTheNewRateAfterReCreation)
{
    HvRestCPtr c = MakeContainer(48000.0f);
    LatencyLog log;
    c->SetLatencyListener(LatencyLog::Listener, &log);
    SetRecord(*c, kRestParamGateEnable, 1);
    SetRecord(*c, kRestParamGateLook, 2);
    c->DeleteEffect();
    HvRestContext* ctx = static_cast<HvRestContext*>(c->NewContext());
    ctx->sampleRate = 44100.0f;
    ASSERT_TRUE(c->CreateEffect(ctx));
    SetRecord(*c, kRestParamGateEnable, 1);  // look is back at 0 after binding
    SetRecord(*c, kRestParamGateLook, 2);
    // The listener outlives the effect, and re-creation itself reports nothing. The enable write
    // then moves the kept 96 to 0 because look is at its default, and the look write gives 88 at
    // the new rate.
    EXPECT_EQ(log.values, (std::vector<int> { 96, 0, 88 }));
}

// ---------------------------------------------------------------------------
// Noise learn

TEST(HvRestC, WritingNoiseLearnOffClearsTheLearnDoneFlag)
{
    HvRestCPtr c = MakeContainer();
    // The completion callback is called by hand, so no learn pass has to run.
    HvRestC::LearnCompletionThunk(c.get());
    EXPECT_TRUE(c->IsLearnDone());
    SetRecord(*c, kRestParamNoiseLearn, 1);
    EXPECT_TRUE(c->IsLearnDone());
    SetRecord(*c, kRestParamNoiseLearn, 0);
    EXPECT_FALSE(c->IsLearnDone());
}

TEST(HvRestC, LearnCompletionCopiesTheFloorsOfEachChannel)
{
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    SetRecord(*c, kRestParamFloorL + 4, -30.0f);
    // The container stores 31 floors per channel, left at 0 to 30 and right at 31 to 61, so right
    // band 30 lands at index 61.
    SetRecord(*c, kRestParamFloorR + 30, -90.0f);
    // The chain has to process a block before it holds the new floors; the completion copies the
    // chain's values, not the records.
    RunSilence(c->GetFx(), 2, 64);
    HvRestC::LearnCompletionThunk(c.get());
    EXPECT_FLOAT_EQ(c->GetLearnedFloor(4), -30.0f);
    EXPECT_FLOAT_EQ(c->GetLearnedFloor(0), -60.0f);
    EXPECT_FLOAT_EQ(c->GetLearnedFloor(61), -90.0f);
    EXPECT_FLOAT_EQ(c->GetLearnedFloor(31), -60.0f);
}

TEST(HvRestC, LearnCompletionOnAMonoChainLeavesTheRightChannelEmpty)
{
    HvRestCPtr c = MakeContainer(48000.0f, 1);
    HvRestC::LearnCompletionThunk(c.get());
    for (int i = 0; i < 31; ++i)
        EXPECT_FLOAT_EQ(c->GetLearnedFloor(i), -60.0f);
    // Without a second channel nothing is copied here, so the container's initial -160 remains,
    // not the chain's default of -60.
    for (int i = 31; i < 62; ++i)
        EXPECT_FLOAT_EQ(c->GetLearnedFloor(i), -160.0f);
}

TEST(HvRestC, ReCreationClearsLearnDoneAndKeepsTheLearnedFloors)
{
    HvRestCPtr c = MakeContainer();
    SetRecord(*c, kRestParamFloorL, -20.0f);
    RunSilence(c->GetFx(), 2, 64);
    HvRestC::LearnCompletionThunk(c.get());
    c->DeleteEffect();
    ASSERT_TRUE(c->CreateEffect(c->NewContext()));
    EXPECT_FALSE(c->IsLearnDone());
    EXPECT_FLOAT_EQ(c->GetLearnedFloor(0), -20.0f);
}

// ---------------------------------------------------------------------------
// Dispatcher

TEST(HvRestC, DispatcherWithoutAnEffectTouchesNothing)
{
    HvRestCPtr c(new HvRestC());
    // Odd starting values make any write visible. One buffer can serve requests with different
    // reply types only because nothing is written without an effect.
    HvRestRangeReading r = { 1.0f, 2.0f, 7 };
    int count = 5;
    for (int op = 120; op <= 135; ++op)
        EXPECT_EQ(c->Dispatcher(op, 0, 0, &r, &count, 0.0f), 0);
    EXPECT_FLOAT_EQ(r.first, 1.0f);
    EXPECT_FLOAT_EQ(r.second, 2.0f);
    EXPECT_EQ(r.valid, 7);
    EXPECT_EQ(count, 5);
}

TEST(HvRestC, DispatcherReadsTheContainersLearnFields)
{
    HvRestCPtr c = MakeContainer();
    float floor = 5.0f;
    // 62 and -1 lie just outside the valid range of 0 to 61, and such a request must leave the
    // caller's value alone.
    c->Dispatcher(kRestGetLearnedFloor, 62, 0, &floor, nullptr, 0.0f);
    c->Dispatcher(kRestGetLearnedFloor, -1, 0, &floor, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(floor, 5.0f);
    c->Dispatcher(kRestGetLearnedFloor, 0, 0, &floor, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(floor, -160.0f);

    // Starting at 7 shows that a reply of 0 is really written. Taking the flag also clears it,
    // hence 1 on the first read after completion and 0 on the next.
    int done = 7;
    c->Dispatcher(kRestTakeLearnDone, 0, 0, &done, nullptr, 0.0f);
    EXPECT_EQ(done, 0);
    HvRestC::LearnCompletionThunk(c.get());
    c->Dispatcher(kRestTakeLearnDone, 0, 0, &done, nullptr, 0.0f);
    EXPECT_EQ(done, 1);
    c->Dispatcher(kRestTakeLearnDone, 0, 0, &done, nullptr, 0.0f);
    EXPECT_EQ(done, 0);
}

TEST(HvRestC, DispatcherGivesTheSpectrumFormatsAndHumAnalysisSwitches)
{
    HvRestCPtr c = MakeContainer(48000.0f, 2);
    HvRestSpectFormat f = { 0, 0 };
    c->Dispatcher(kRestGetNoiseSpectrumFormat, 0, 0, &f, nullptr, 0.0f);
    EXPECT_EQ(f.frameSize, 2048);
    EXPECT_EQ(f.numRows, 2);
    c->Dispatcher(kRestGetHumSpectrumFormat, 0, 0, &f, nullptr, 0.0f);
    EXPECT_EQ(f.frameSize, 32768);
    // The hum spectrum has a single row even for a stereo chain, while the noise spectrum has one
    // per channel.
    EXPECT_EQ(f.numRows, 1);

    RestFx* chain = c->GetRestFx();
    EXPECT_FALSE(chain->IsHumAnalysisOn());
    EXPECT_TRUE(chain->IsHumAnalysisInput());
    // The first argument switches the analysis on and the second selects its input, so one request
    // changes both states.
    c->Dispatcher(kRestSetHumAnalysis, 1, 0, nullptr, nullptr, 0.0f);
    EXPECT_TRUE(chain->IsHumAnalysisOn());
    EXPECT_FALSE(chain->IsHumAnalysisInput());
    EXPECT_EQ(c->Dispatcher(120, 0, 0, &f, nullptr, 0.0f), 0);
}

TEST(HvRestC, DispatcherEventReadsTakeEventsOldestFirst)
{
    HvRestCPtr c = MakeContainer();
    MeterFifo* ring = c->GetRestFx()->GetGateEvents();
    MeterEvent drain[16];
    int n = 16;
    // Empties the ring of the events left by creation, so that the first value read below is the
    // first one pushed.
    c->Dispatcher(kRestReadGateEvents, 0, 0, drain, &n, 0.0f);
    for (int i = 0; i < 250; ++i)
        MeterFifoPush(ring, 0, kEventLevel, static_cast<float>(i));
    std::vector<MeterEvent> events(200);
    int count = 200;
    c->Dispatcher(kRestReadGateEvents, 0, 0, events.data(), &count, 0.0f);
    ASSERT_EQ(count, 200);
    EXPECT_FLOAT_EQ(events[0].value, 0.0f);
    EXPECT_FLOAT_EQ(events[199].value, 199.0f);
    count = 200;
    c->Dispatcher(kRestReadGateEvents, 0, 0, events.data(), &count, 0.0f);
    EXPECT_EQ(count, 50);
    count = 200;
    // A stereo chain has channels 0 and 1; asking for channel 2 reports zero events instead of
    // leaving the capacity in count.
    c->Dispatcher(kRestReadChannelEvents, 2, 0, events.data(), &count, 0.0f);
    EXPECT_EQ(count, 0);
}

// ---------------------------------------------------------------------------
// Log lines

namespace
{
// Redirects the log for as long as the object lives. The writer holds a pointer to this object, so
// it must not be moved or copied while installed.
struct LogCapture
{
    std::vector<std::string> lines;
    // These initialisers run before the constructor body, so they save the settings that were in
    // force before it changes them.
    int savedLevel = HvLogGetLevel();
    int savedDecor = HvLogGetDecor();

    LogCapture()
    {
        HvLogSetLevel(kHvLogInfo);
        // Has compares whole lines, so the decoration must be fixed for the expected texts to
        // match.
        HvLogSetDecor(kHvLogDecorTag);
        HvLogSetWriter(&LogCapture::Capture, this);
    }
    ~LogCapture()
    {
        HvLogSetWriter(nullptr, nullptr);
        HvLogSetLevel(savedLevel);
        HvLogSetDecor(savedDecor);
    }
    static void Capture(void* arg, int level, const char* line)
    {
        static_cast<LogCapture*>(arg)->lines.push_back(line);
    }
    bool Has(const std::string& text) const
    {
        for (const std::string& l : lines)
            if (l == text)
                return true;
        return false;
    }
};
}

TEST(HvRestC, LatencyAndBypassDelayChangesAreLogged)
{
    HvRestCPtr c = MakeContainer();
    LogCapture log;
    SetRecord(*c, kRestParamGateEnable, 1);
    SetRecord(*c, kRestParamGateLook, 2);
    // The bypass delay line is logged when the chain takes over the pending value, which needs a
    // processed block.
    RunSilence(c->GetFx(), 2, 16);
    EXPECT_TRUE(log.Has("HvRestC UpdateLatency: 96 samples (isPKO 0)"));
    EXPECT_TRUE(log.Has("RestFx SetBypassDelay: delay 96 interp 0"));
}

TEST(HvRestC, ConstructionOfTheChainLogsTheBypassDelayAndLearnState)
{
    // Installed before the container is made, since the expected lines are written during
    // construction.
    LogCapture log;
    HvRestCPtr c = MakeContainer();
    EXPECT_TRUE(log.Has("RestFx SetBypassDelay: delay 0 interp 0"));
    EXPECT_TRUE(log.Has("Denoise learnMode 0 isLearning 0 manualMode 0 learnTimeSec 0.500"));
    HvRestCPtr empty(new HvRestC());
    int data = 0;
    empty->Dispatcher(kRestTakeLearnDone, 0, 0, &data, nullptr, 0.0f);
    EXPECT_TRUE(log.Has("HvRestC Dispatcher: m_fx is NULL"));
}

// The editor's meter tick makes three requests, 50 ticks a second at its
// fastest: without an effect that is one line, and one more only after an
// effect was made and is gone again.
TEST(HvRestC, AMissingEffectIsLoggedOnceUntilAnEffectIsMadeAgain)
{
    LogCapture log;
    HvRestCPtr c(new HvRestC());
    // One call stands for 50 ticks of three requests, 150 in total, and all of them together may
    // add at most one line.
    const auto secondOfTicks = [&c] {
        HvRestRangeReading r {};
        for (int tick = 0; tick < 50; ++tick)
            for (int op : { kRestGetOutputPeaks, kRestGetGateLevelRange, kRestGetGateGainRange })
                c->Dispatcher(op, 0, 0, &r, nullptr, 0.0f);
    };
    const auto lines = [&log] {
        return std::count(log.lines.begin(), log.lines.end(), "HvRestC Dispatcher: m_fx is NULL");
    };
    secondOfTicks();
    EXPECT_EQ(lines(), 1);
    ASSERT_TRUE(c->CreateEffect(c->NewContext()));
    secondOfTicks();
    EXPECT_EQ(lines(), 1);
    c->DeleteEffect();
    secondOfTicks();
    secondOfTicks();
    // The 300 requests after the deletion add just one line, because having had an effect re-armed
    // the message once.
    EXPECT_EQ(lines(), 2);
}

// ---------------------------------------------------------------------------
// Memory

namespace
{
int gLiveBlocks = 0;

void* CountingAlloc(size_t size)
{
    ++gLiveBlocks;
    return malloc(size);
}

void CountingFree(void* p)
{
    --gLiveBlocks;
    free(p);
}
}

TEST(HvRestC, EverythingTheEngineTakesFromTheAllocationHooksGoesBack)
{
    gLiveBlocks = 0;
    // The hooks go in before the container exists, so each block freed through them was also
    // counted when it was taken.
    gFxAllocHooks.alloc = CountingAlloc;
    gFxAllocHooks.free = CountingFree;
    {
        // The inner scope destroys the container while the counting hooks are still installed;
        // clearing them first would leave its last frees uncounted.
        HvRestCPtr c = MakeContainer(48000.0f, 2);
        EXPECT_GT(gLiveBlocks, 0);
        SetRecord(*c, kRestParamGateEnable, 1);
        SetRecord(*c, kRestParamGateLook, 3);
        RunSilence(c->GetFx(), 2, 1000);
        c->DeleteEffect();
        // The second effect is mono and is left for the container's destructor, so both ways of
        // releasing a chain are counted.
        HvRestContext* ctx = static_cast<HvRestContext*>(c->NewContext());
        ctx->numIn = ctx->numOut = 1;
        ASSERT_TRUE(c->CreateEffect(ctx));
        RunSilence(c->GetFx(), 1, 1000);
    }
    gFxAllocHooks = {};
    EXPECT_EQ(gLiveBlocks, 0);
}
