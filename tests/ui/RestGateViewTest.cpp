// The gate display against a scripted engine: the product's processor with a
// restoration container whose gate-event request answers from a script, on
// the interface clock the tests move. Reads in batches, resets, a suspended
// engine, the time references, old events, and what each axis draws.
#include "FailingRestC.h"
#include "HvRestC.h"
#include "LogCapture.h"
#include "ProbePictures.h"
#include "RestGateView.h"
#include "TestWindow.h"
#include "UiTestEnvironment.h"
#include "VlmProcessor.h"
#include "VlmProcessorConfig.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

using namespace uitest;

namespace
{
using Batch = std::vector<MeterEvent>;

// The real container, except that the gate events come from the script: each
// read takes the next batch (none left: no events).
class ScriptedRestC : public HvRestC
{
public:
    int Dispatcher(int opcode, int index, int value, void* data, int* count, float option) override
    {
        if (opcode != kRestReadGateEvents)
            return HvRestC::Dispatcher(opcode, index, value, data, count, option);
        ++reads;
        if (count == nullptr)
            return 0;
        Batch next;
        if (!script.empty())
        {
            next = script.front();
            script.pop_front();
        }
        EXPECT_LE(static_cast<int>(next.size()), *count);
        *count = static_cast<int>(next.size());
        std::copy(next.begin(), next.end(), static_cast<MeterEvent*>(data));
        return 0;
    }

    std::deque<Batch> script;
    int reads = 0;
};

class ScriptedConfig : public VlmProcessorConfig
{
public:
    HvfxC* createFx() override { return new ScriptedRestC(); }
};

class ScriptedProcessor : public VlmProcessor
{
public:
    ScriptedProcessor() : VlmProcessor(new ScriptedConfig()) { initialise(); }
    ScriptedRestC& engine() { return *static_cast<ScriptedRestC*>(getFx()); }
};

class Owner : public RestGateEditor
{
public:
    explicit Owner(HvProcessor& p) : processor(p) {}
    bool isGateEnabled() override { return true; }
    HvProcessor& getProcessor() override { return processor; }
    int getViewOption() override { return 0; }
    int getGateVertAxis() override { return vert; }
    int getGateHorizAxis() override { return horiz; }

    HvProcessor& processor;
    int vert = 0;
    int horiz = 0;
};

// Events of one type, every step seconds from start on, of the given value.
Batch Events(int n, float start, float step, int type = kEventLevel, float value = -12.0f)
{
    Batch b;
    for (int i = 0; i < n; ++i)
        b.push_back({ start + step * static_cast<float>(i), type, value });
    return b;
}

struct GateViewFixture : public ::testing::Test
{
    GateViewFixture()
    {
        SetNow(1000.0);
        view.setPlotArea(0, 0, 400, 100);
        view.setBounds(0, 0, 400, 100);
    }

    void tick(const std::vector<Batch>& batches = {})
    {
        for (const Batch& b : batches)
            processor.engine().script.push_back(b);
        view.timerCallback();
    }

    // Where the display drew: the colour at a point of a snapshot.
    juce::Colour at(int x, int y) { return Snapshot(view).getPixelAt(x, y); }
    static bool looksLike(juce::Colour c, juce::uint32 argb)
    {
        const juce::Colour want(argb);
        // Lines are smoothed: a pixel the line covers only in part is paler.
        return c.getAlpha() > 100 && std::abs(c.getRed() - want.getRed()) < 24
               && std::abs(c.getGreen() - want.getGreen()) < 24 && std::abs(c.getBlue() - want.getBlue()) < 24;
    }
    bool drewTraceNear(int x, int y, juce::uint32 argb)
    {
        const juce::Image shot = Snapshot(view);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (looksLike(shot.getPixelAt(x + dx, y + dy), argb))
                    return true;
        return false;
    }
    bool drewAnyTrace()
    {
        const juce::Image shot = Snapshot(view);
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                if (looksLike(shot.getPixelAt(x, y), RestGateView::kLevelColour))
                    return true;
        return false;
    }

    ScriptedProcessor processor;
    Owner owner { processor };
    RestGateView view { owner };
};
}

TEST_F(GateViewFixture, AFullBatchIsFollowedAtOnceByAnotherRead)
{
    struct Case { std::vector<int> sizes; int reads; int held; };
    const Case cases[] = {
        { { 200, 50 }, 2, 250 },
        { { 199, 10 }, 1, 199 },
        { { 200, 200, 3 }, 3, 403 },
        { { 200 }, 2, 200 },  // the second read finds nothing
        { {}, 1, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sizes.size());
        view.clearEvents();
        processor.engine().script.clear();
        processor.engine().reads = 0;
        std::vector<Batch> batches;
        float t = 10.0f;
        for (int n : c.sizes)
        {
            batches.push_back(Events(n, t, 0.001f));
            t += 0.001f * static_cast<float>(n);
        }
        tick(batches);
        EXPECT_EQ(processor.engine().reads, c.reads);
        EXPECT_EQ(view.getEvents().size(), c.held);
        processor.engine().script.clear();
    }
}

TEST_F(GateViewFixture, AResetInABatchEmptiesTheListAndKeepsWhatFollows)
{
    Batch b = Events(3, 10.0f, 0.01f);
    b.push_back({ 10.03f, kEventReset, 0.0f });
    const Batch after = Events(2, 10.04f, 0.01f, kEventGain, -3.0f);
    b.insert(b.end(), after.begin(), after.end());
    tick({ b });
    ASSERT_EQ(view.getEvents().size(), 2);
    EXPECT_EQ(view.getEvents()[0].type, kEventGain);
    EXPECT_FLOAT_EQ(view.getEvents()[0].time, 10.04f);
    EXPECT_EQ(view.getEventsRead(), 6);
}

TEST_F(GateViewFixture, TheFirstEventsSeedTheTimeReferenceInsteadOfCountingAsAJump)
{
    LogCapture log(kHvLogInfo);
    // The engine's clock started long after the interface's.
    tick({ Events(20, 3.0f, 0.001f) });
    Advance(0.05);
    tick({ Events(50, 3.02f, 0.001f) });
    EXPECT_EQ(log.Count("resetting events"), 0);
    EXPECT_EQ(view.getEvents().size(), 70);
    EXPECT_EQ(view.getOffsetCount(), 2);
}

TEST_F(GateViewFixture, AfterASuspendedEngineTheListStartsAfreshWithTheJumpLogged)
{
    LogCapture log(kHvLogInfo);
    float engineTime = 5.0f;
    for (int i = 0; i < 10; ++i, engineTime += 0.05f)
    {
        tick({ Events(10, engineTime, 0.005f) });
        Advance(0.05);
    }
    ASSERT_EQ(view.getEvents().size(), 100);
    // Suspended: two seconds without events. The references stay.
    for (int i = 0; i < 40; ++i)
    {
        tick();
        Advance(0.05);
    }
    EXPECT_EQ(view.getEvents().size(), 100);
    // It resumes where its own clock stopped, far behind the wall clock.
    tick({ Events(10, engineTime, 0.005f) });
    EXPECT_EQ(log.Count("resetting events, time jump"), 1);
    EXPECT_EQ(view.getEvents().size(), 10);
    // Steady again: no more jumps.
    Advance(0.05);
    tick({ Events(10, engineTime + 0.05f, 0.005f) });
    EXPECT_EQ(log.Count("resetting events"), 1);
    EXPECT_EQ(view.getEvents().size(), 20);
}

TEST_F(GateViewFixture, EventsOlderThanFourSecondsAreDropped)
{
    tick({ Events(10, 1.0f, 0.1f) });  // the newest at 1.9
    Advance(4.05);  // the oldest is 4.95 s old, the newest 4.05 s
    tick();
    EXPECT_EQ(view.getEvents().size(), 0);
    EXPECT_EQ(view.getEventsFlushed(), 10);

    tick({ Events(10, 20.0f, 0.1f) });
    Advance(3.5);  // ages 4.4 down to 3.5
    tick();
    EXPECT_EQ(view.getEvents().size(), 6);  // 3.5 .. 4.0 stay
    EXPECT_EQ(view.getEventsFlushed(), 14);
}

TEST_F(GateViewFixture, EachTimeAxisDrawsTheEventsItsRangeHolds)
{
    // Level events 3 to 2.5 s old, at -12 dB.
    tick({ Events(6, 7.0f, 0.1f) });
    Advance(2.5);
    struct Case { int horiz; bool drawn; float min; };
    const Case cases[] = { { 0, false, -1.0f }, { 1, false, -2.0f }, { 2, true, -4.0f }, { 9, false, -1.0f } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.horiz);
        owner.horiz = c.horiz;
        view.updateTimeAxis();
        view.timerCallback();
        EXPECT_FLOAT_EQ(view.getTimeAxis().min, c.min);
        EXPECT_EQ(drewAnyTrace(), c.drawn);
        if (c.drawn)  // -2.75 s on a 4 s axis: x = 1.25 / 4 of 400; -12 dB of 24 at mid-height
        {
            EXPECT_TRUE(drewTraceNear(125, 50, RestGateView::kLevelColour));
        }
    }
}

TEST_F(GateViewFixture, EachLevelAxisPlacesTracesAndTheThresholdLine)
{
    owner.horiz = 2;
    view.updateTimeAxis();
    processor.getParam(2)->setValue(processor.getParam(2)->toNormalized(-24.0f));
    Batch b = Events(5, 7.0f, 0.1f, kEventLevel, -12.0f);
    const Batch gains = Events(5, 7.0f, 0.1f, kEventGain, -6.0f);
    b.insert(b.end(), gains.begin(), gains.end());
    tick({ b });
    struct Case { int vert; float min; int levelY; int gainY; int thresholdY; };
    const Case cases[] = {
        { 0, -24.0f, 50, 25, 99 },  // the threshold on the bottom edge
        { 1, -48.0f, 25, 12, 50 },
        { 2, -96.0f, 12, 6, 25 },
        { 7, -24.0f, 50, 25, 99 },  // outside the choices: the default
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vert);
        owner.vert = c.vert;
        view.updateLevelAxis();
        EXPECT_FLOAT_EQ(view.getLevelAxis().min, c.min);
        // The newest events sit at the right edge; 0.2 s back on the 4 s axis is x = 380.
        EXPECT_TRUE(drewTraceNear(380, c.levelY, RestGateView::kLevelColour));
        EXPECT_TRUE(drewTraceNear(380, c.gainY, RestGateView::kGainColour));
        EXPECT_TRUE(drewTraceNear(200, c.thresholdY, RestGateView::kThresholdColour));
    }
}

TEST_F(GateViewFixture, ClosingLogsItsStatistics)
{
    LogCapture log(kHvLogInfo);
    {
        RestGateView other(owner);
        processor.engine().script.push_back(Events(30, 2.0f, 0.01f));
        other.timerCallback();
    }
    EXPECT_EQ(log.Count("numEventsRead 30 numEventsFlushed 0 maxEventsStored 30"), 1);
    EXPECT_EQ(log.Count("time offset stats: count 1"), 1);
}

TEST(GateViewWithoutEffect, AnEngineWithoutItsEffectDeliversNoEvents)
{
    // A container whose effect could not be made answers nothing at all.
    class FailingConfig : public VlmProcessorConfig
    {
    public:
        HvfxC* createFx() override { return new FailingAfterAdoptRestC(0); }
    };
    class FailingProcessor : public VlmProcessor
    {
    public:
        FailingProcessor() : VlmProcessor(new FailingConfig()) { initialise(); }
    };
    FailingProcessor processor;
    ASSERT_NE(processor.getFx(), nullptr);
    Owner owner(processor);
    RestGateView view(owner);
    view.setPlotArea(0, 0, 100, 50);
    view.timerCallback();
    EXPECT_EQ(view.getEventsRead(), 0);
    EXPECT_EQ(view.getEvents().size(), 0);
}
