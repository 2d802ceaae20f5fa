/*
 * Follows a parameter from the user-interface record to the audio side. SetValue limits and stores
 * the value, runs the record's callback, then leaves the value in the engine parameter as pending
 * and raises its changed flag. The audio side takes the flag, limits the value again and calls the
 * engine callback if it differs. Host values enter through Pickup, which may hold them back until
 * they meet the current setting. Further tests cover name ownership, parameter lists and
 * two-thread hand-over.
 */
#include "Fx.h"
#include "FxAlloc.h"
#include "FxParam.h"
#include "FxParamFmt.h"
#include "HvLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A plain effect that accepts or refuses parameter changes on demand.
class GateableFx : public Fx
{
public:
    GateableFx() : Fx(48000.0f, 1, 1, "gateable") {}
    ~GateableFx() override = default;
    void Process(float*[], float*[], int64_t) override {}
    // FxParamApplyPending asks the owner before it takes a value. A refusal leaves both the
    // pending value and the changed flag for a later attempt.
    bool CanApplyParams() override { return accept; }
    bool accept = true;
};

// The engine callback gets no user pointer, so the count is global, and tests that use it set it
// to zero first.
int gCallbackCalls = 0;
void CountingCallback(FxParam*, Fx*)
{
    ++gCallbackCalls;
}

struct UiCallbackLog
{
    int calls = 0;
    float lastValue = 0.0f;
    void* lastUser = nullptr;
    // The value the engine side had pending when the callback ran.
    int engineChangedAtCallback = -1;
    FxParam* engine = nullptr;
};

void RecordUiCallback(FxUIParam*, void* user, float v)
{
    auto* log = static_cast<UiCallbackLog*>(user);
    ++log->calls;
    log->lastValue = v;
    log->lastUser = user;
    if (log->engine != nullptr)
        log->engineChangedAtCallback = log->engine->changed.load();
}
}

// ---------------------------------------------------------------------------
// Mappings

struct MappingCase
{
    const char* what;
    int flags;
    float min;
    float max;
    float power;
    bool toNormalized;  // else FromNormalized
    float input;
    float expected;
    // Zero asks for an exact hit, used where the result must land on a bound or on a whole number.
    float tolerance;
};

class FxUIParamMapping : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(FxUIParamMapping, GivesTheExpectedValueAndNeverNaN)
{
    const MappingCase& c = GetParam();
    FxParam engine;
    FxParamInitRange(&engine, c.min, c.max, c.min);
    FxUIParam record;
    record.Init("p", &FxFmtDb, c.flags, &engine);
    // Has to follow Init, which sets the power back to 1; the other way round every skewed case
    // would be tested as unskewed.
    record.SetSkewPower(c.power);
    const float got = c.toNormalized ? record.ToNormalized(c.input) : record.FromNormalized(c.input);
    // Checked on its own so that a NaN is reported as such, not just as a value outside the
    // tolerance.
    EXPECT_FALSE(std::isnan(got)) << c.what;
    EXPECT_NEAR(got, c.expected, c.tolerance) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FxUIParamMapping,
    ::testing::Values(
        MappingCase { "log min", kFxUIParamLog, 20, 20000, 1, true, 20, 0, 1e-6f },
        MappingCase { "log max", kFxUIParamLog, 20, 20000, 1, true, 20000, 1, 1e-6f },
        MappingCase { "log geometric middle", kFxUIParamLog, 20, 20000, 1, true, 632.456f, 0.5f, 1e-4f },
        MappingCase { "log from middle", kFxUIParamLog, 20, 20000, 1, false, 0.5f, 632.456f, 0.05f },
        MappingCase { "log below range", kFxUIParamLog, 20, 20000, 1, true, 5, 0, 0 },
        MappingCase { "log negative input", kFxUIParamLog, 20, 20000, 1, true, -100, 0, 0 },
        MappingCase { "log above range", kFxUIParamLog, 20, 20000, 1, true, 1e9f, 1, 0 },
        MappingCase { "log infinite input", kFxUIParamLog, 20, 20000, 1, true, kInf, 1, 0 },
        MappingCase { "log non-positive bound", kFxUIParamLog, 0, 20000, 1, true, 100, 0, 0 },
        MappingCase { "log non-positive bound back", kFxUIParamLog, -1, 20000, 1, false, 0.5f, 0, 0 },
        MappingCase { "integer half goes away from zero", kFxUIParamInteger, 0, 3, 1, false, 0.5f, 2, 0 },
        MappingCase { "integer below half", kFxUIParamInteger, 0, 3, 1, false, 0.49f, 1, 0 },
        MappingCase { "integer negative range rounds the span", kFxUIParamInteger, -3, 0, 1, false, 0.5f, -1, 0 },
        MappingCase { "skew to", 0, 0, 1, 2, true, 0.25f, 0.5f, 1e-6f },
        MappingCase { "skew from", 0, 0, 1, 2, false, 0.5f, 0.25f, 1e-6f },
        MappingCase { "skew below range", 0, 0, 1, 2, true, -0.5f, 0, 0 },
        MappingCase { "skew log below range", kFxUIParamLog, 20, 20000, 0.5f, true, 1, 0, 0 },
        MappingCase { "linear below range", 0, -12, 12, 1, true, -40, 0, 0 },
        MappingCase { "linear above range", 0, -12, 12, 1, true, 40, 1, 0 },
        MappingCase { "linear NaN", 0, -12, 12, 1, true, kNaN, 0, 0 },
        MappingCase { "empty range", 0, 5, 5, 1, true, 5, 0, 0 },
        MappingCase { "from above one", 0, -12, 12, 1, false, 2, 12, 0 },
        MappingCase { "from below zero", 0, -12, 12, 1, false, -1, -12, 0 },
        MappingCase { "from NaN", 0, -12, 12, 1, false, kNaN, -12, 0 },
        MappingCase { "log from NaN", kFxUIParamLog, 20, 20000, 3, false, kNaN, 20, 1e-3f }));

// ---------------------------------------------------------------------------
// Records: construction, binding, writing

TEST(FxUIParam, DefaultRecordIsUnboundAndTracking)
{
    // An unbound record already has a usable 0..1 range and no format, so its texts are empty
    // while parsing falls back to reading a plain number.
    FxUIParam record;
    EXPECT_EQ(record.GetPickupState(), kFxPickupTracking);
    EXPECT_EQ(record.GetValue(), 0.0f);
    EXPECT_EQ(record.GetMin(), 0.0f);
    EXPECT_EQ(record.GetMax(), 1.0f);
    EXPECT_EQ(record.GetDefault(), 0.0f);
    EXPECT_EQ(record.GetSkewPower(), 1.0f);
    EXPECT_EQ(record.GetFlags(), 0);
    EXPECT_EQ(record.GetFormat(), nullptr);
    EXPECT_EQ(record.GetEngineParam(), nullptr);
    char text[kFxParamTextSize];
    EXPECT_STREQ(record.GetName(text), "");
    EXPECT_STREQ(record.GetText(text), "");
    EXPECT_EQ(record.ParseText("0.25"), 0.25f);
}

TEST(FxUIParam, InitCopiesTheEngineParameterAndChoosesThePickupState)
{
    FxParam engine;
    FxParamInitRange(&engine, -12.0f, 12.0f, 3.0f);
    FxUIParam tracking;
    tracking.Init("Gain", &FxFmtDb, 0, &engine);
    EXPECT_EQ(tracking.GetValue(), 3.0f);
    EXPECT_EQ(tracking.GetMin(), -12.0f);
    EXPECT_EQ(tracking.GetMax(), 12.0f);
    EXPECT_EQ(tracking.GetDefault(), 3.0f);
    EXPECT_EQ(tracking.GetPickupState(), kFxPickupTracking);

    FxUIParam soft;
    // Set before Init on purpose: the power of 1 found afterwards shows that Init discards earlier
    // skew settings.
    soft.SetSkewPower(3.0f);
    soft.Init("Gain", &FxFmtDb, kFxUIParamSoftPickup, nullptr);
    // With soft pickup the record cannot yet know on which side of its value the host stands, so
    // it starts undecided instead of tracking.
    EXPECT_EQ(soft.GetPickupState(), kFxPickupUndecided);
    EXPECT_EQ(soft.GetSkewPower(), 1.0f);
    EXPECT_EQ(soft.GetMax(), 1.0f);
}

TEST(FxUIParam, SetValueClampsStoresCallsBackAndHandsOver)
{
    FxParam engine;
    FxParamInitRange(&engine, -12.0f, 12.0f, 0.0f);
    UiCallbackLog log;
    // Lets the callback look at the engine's changed flag at the moment it runs, which makes the
    // order of the two steps visible.
    log.engine = &engine;
    FxUIParam record;
    record.InitWithCallback("Gain", &FxFmtDb, 0, &engine, &log, &RecordUiCallback);

    record.SetValue(40.0f);
    EXPECT_EQ(record.GetValue(), 12.0f);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.lastValue, 12.0f);
    EXPECT_EQ(log.lastUser, &log);
    EXPECT_EQ(log.engineChangedAtCallback, 0) << "the callback runs before the hand-over";
    EXPECT_EQ(engine.changed.load(), 1);
    EXPECT_EQ(engine.pending.load(), 12.0f);
    // The user-interface side only writes the pending value. The value in use changes when the
    // audio side applies it, so the audio code never sees it move in the middle of a block.
    EXPECT_EQ(engine.value, 0.0f) << "the engine applies it on the audio thread";

    record.SetValue(-40.0f);
    EXPECT_EQ(record.GetValue(), -12.0f);
    EXPECT_EQ(engine.pending.load(), -12.0f);
}

TEST(FxUIParam, SetValueOfTheCurrentValueHandsNothingOverButStillDumps)
{
    FxParam engine;
    FxParamInitRange(&engine, -12.0f, 12.0f, 0.0f);
    UiCallbackLog log;
    FxUIParam record;
    record.InitWithCallback("Gain", &FxFmtDb, 0, &engine, &log, &RecordUiCallback);
    record.SetValue(6.0f);
    // Clears the flag raised by the first SetValue, so the zero checked below can only mean that
    // the second call handed nothing over.
    FxParamTakeChanged(&engine);
    log.calls = 0;

    LogCapture capture(kHvLogDebug);
    record.SetValue(6.0f);
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(engine.changed.load(), 0);
    // The line is written even though the value did not change; only the callback and the
    // hand-over are skipped.
    EXPECT_EQ(capture.Count("Gain 6.0 dB"), 1);
}

TEST(FxUIParam, DumpIsSilentBelowDebug)
{
    FxUIParam record;
    record.Init("Gain", &FxFmtDb, 0, nullptr);
    LogCapture capture(kHvLogInfo);
    record.SetValue(0.5f);
    EXPECT_TRUE(capture.lines.empty());
}

TEST(FxUIParam, NonFiniteValuesNeverReachTheEngine)
{
    FxParam engine;
    FxParamInitRange(&engine, -12.0f, 12.0f, 0.0f);
    UiCallbackLog log;
    FxUIParam record;
    record.InitWithCallback("Gain", &FxFmtDb, 0, &engine, &log, &RecordUiCallback);
    record.SetValue(3.0f);
    FxParamTakeChanged(&engine);
    log.calls = 0;

    // Repeated log lines are held back by time, so the test moves a clock of its own forward
    // instead of waiting.
    LogTestClock clock;
    LogCapture capture(kHvLogError);
    for (float bad : { kNaN, kInf, -kInf })
    {
        // SetValue and Pickup each report under their own wording, so their repeats are counted
        // separately: three bad values give one line and two repeats for each.
        record.SetValue(bad);
        record.Pickup(bad);
    }
    EXPECT_EQ(record.GetValue(), 3.0f);
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(engine.changed.load(), 0);
    // Taking the flag did not erase the pending value, so the 3 from before is still there, and
    // none of the three bad values replaced it.
    EXPECT_EQ(engine.pending.load(), 3.0f);
    // Automation can bring them every block: each kind is written once and
    // then counted.
    EXPECT_EQ(capture.Count("Gain: non-finite value ignored"), 1);
    EXPECT_EQ(capture.Count("Gain: non-finite host value ignored"), 1);
    clock.Advance(kHvLogRepeatReportMs);
    // Once the interval has passed, draining the log writes the held-back repeats as one summary
    // line.
    HvLogDrain();
    EXPECT_EQ(capture.Count("Gain: non-finite value ignored ... repeated 2 more times"), 1) << capture.All();
    EXPECT_EQ(capture.Count("Gain: non-finite host value ignored ... repeated 2 more times"), 1) << capture.All();
}

TEST(FxUIParam, UnboundRecordStoresAndCallsBack)
{
    UiCallbackLog log;
    FxUIParam record;
    record.InitWithCallback("Free", &FxFmtDb, 0, nullptr, &log, &RecordUiCallback);
    record.SetValue(0.75f);
    EXPECT_EQ(record.GetValue(), 0.75f);
    EXPECT_EQ(log.calls, 1);
    // Notify runs the callback with the stored value although nothing changed.
    record.Notify();
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(log.lastValue, 0.75f);
}

TEST(FxUIParam, BindNullDetachesAndKeepsTheValues)
{
    FxParam engine;
    FxParamInitRange(&engine, -12.0f, 12.0f, 2.0f);
    FxUIParam record;
    record.Init("Gain", &FxFmtDb, 0, &engine);
    // The record keeps the range and value it copied while bound. The limit of 12 therefore still
    // applies, but later changes no longer reach the old engine parameter.
    record.Bind(nullptr);
    record.SetValue(5.0f);
    EXPECT_EQ(record.GetEngineParam(), nullptr);
    EXPECT_EQ(record.GetValue(), 5.0f);
    EXPECT_EQ(record.GetMax(), 12.0f);
    EXPECT_EQ(engine.changed.load(), 0);
}

// ---------------------------------------------------------------------------
// Soft takeover

// A record at normalised 0.5 on a 0..1 range, in the given state.
static void MakeHalfwayRecord(FxUIParam* record, int flags)
{
    record->Init("Knob", &FxFmtDb, flags, nullptr);
    // Reach the value without leaving the pickup state: SetValue does not touch it.
    record->SetValue(0.5f);
}

TEST(FxUIParamPickup, UndecidedHostBelowWaitsUntilItReachesTheValue)
{
    FxUIParam record;
    MakeHalfwayRecord(&record, kFxUIParamSoftPickup);
    ASSERT_EQ(record.GetPickupState(), kFxPickupUndecided);

    // The first host value only decides the side. It is not taken, because jumping from 0.5 to 0.2
    // is what soft pickup prevents.
    record.Pickup(0.2f);
    EXPECT_EQ(record.GetPickupState(), kFxPickupHostBelow);
    EXPECT_EQ(record.GetValue(), 0.5f);
    record.Pickup(0.45f);
    EXPECT_EQ(record.GetValue(), 0.5f);
    // The distance of 0.003 is inside the window of 1/256, about 0.0039; the earlier 0.45 was 0.05
    // away and had to wait.
    record.Pickup(0.497f);  // within 1/256 below
    EXPECT_EQ(record.GetPickupState(), kFxPickupTracking);
    EXPECT_FLOAT_EQ(record.GetValue(), 0.497f);
    // Once tracking, the record follows any jump, so a far value no longer needs to approach
    // first.
    record.Pickup(0.1f);
    EXPECT_FLOAT_EQ(record.GetValue(), 0.1f);
    EXPECT_EQ(record.GetPickupState(), kFxPickupTracking);
}

TEST(FxUIParamPickup, HostAboveIgnoresFarValuesAndTakesOneWithinTheWindow)
{
    FxUIParam record;
    MakeHalfwayRecord(&record, kFxUIParamSoftPickup);
    record.Pickup(0.9f);  // decides: host above
    EXPECT_EQ(record.GetPickupState(), kFxPickupHostAbove);
    EXPECT_EQ(record.GetValue(), 0.5f);
    // Sending the same far value again changes nothing: the deciding call is not the only one that
    // is ignored.
    record.Pickup(0.9f);
    EXPECT_EQ(record.GetValue(), 0.5f);
    // The window works from above as well: 0.503 is 0.003 away, so it is taken and ends the
    // waiting.
    record.Pickup(0.503f);
    EXPECT_EQ(record.GetPickupState(), kFxPickupTracking);
    EXPECT_FLOAT_EQ(record.GetValue(), 0.503f);
}

TEST(FxUIParamPickup, TrackingRecordTakesEveryValueThroughTheMapping)
{
    FxParam engine;
    FxParamInitRange(&engine, 20.0f, 20000.0f, 1000.0f);
    FxUIParam record;
    record.Init("Freq", &FxFmtFreq, kFxUIParamLog, &engine);
    // Without the soft pickup flag the first host value is taken at once. It is mapped through the
    // logarithmic range, so 0.5 becomes 632.456 in both the record and the engine's pending value.
    record.Pickup(0.5f);
    EXPECT_NEAR(record.GetValue(), 632.456f, 0.05f);
    EXPECT_NEAR(engine.pending.load(), 632.456f, 0.05f);
    EXPECT_NEAR(record.GetNormalized(), 0.5f, 1e-5f);
}

// ---------------------------------------------------------------------------
// Texts

struct ParseCase
{
    const char* text;
    const FxParamFmt* format;
    float min;
    float max;
    float expected;
};

class FxUIParamParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(FxUIParamParse, ReadsAndLimitsTheValue)
{
    const ParseCase& c = GetParam();
    FxParam engine;
    FxParamInitRange(&engine, c.min, c.max, c.min);
    FxUIParam record;
    record.Init("p", c.format, 0, &engine);
    EXPECT_FLOAT_EQ(record.ParseText(c.text), c.expected) << '"' << c.text << '"';
}

// Parsing finishes by limiting the result to the record's range. Text without a number counts as
// 0, which becomes 20 on a range starting at 20 but stays 0 on -12..12. 1e999 is beyond what a
// double holds and ends at the maximum. The frequency format's callback turns 15k into 15000
// before the limit, and a null format uses the plain number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FxUIParamParse,
    ::testing::Values(ParseCase { "abc", &FxFmtDb, 20, 20000, 20 },
                      ParseCase { "-5", &FxFmtDb, -12, 12, -5 },
                      ParseCase { "+5", &FxFmtDb, -12, 12, 5 },  // a typed plus sign means that number
                      ParseCase { "gain -3.5 dB", &FxFmtDb, -12, 12, -3.5f },
                      ParseCase { "", &FxFmtDb, -12, 12, 0 },
                      ParseCase { "99", &FxFmtDb, -12, 12, 12 },
                      ParseCase { "1e999", &FxFmtDb, -12, 12, 12 },
                      ParseCase { "15k", &FxFmtFreq, 20, 20000, 15000 },  // the format's own parser
                      ParseCase { "30000", &FxFmtFreq, 20, 20000, 20000 },
                      ParseCase { "7", nullptr, 0, 10, 7 }));

TEST(FxUIParam, TextsComeFromTheFormat)
{
    FxParam engine;
    FxParamInitRange(&engine, -60.0f, 12.0f, -40.0f);
    FxUIParam record;
    record.Init("Thresh", &FxFmtDb, 0, &engine);
    char text[kFxParamTextSize];
    EXPECT_STREQ(record.GetText(text), "-40.0 dB");
    // This overload formats the value it is given instead of the stored -40.
    EXPECT_STREQ(record.GetText(6.0f, text), "6.0 dB");
    EXPECT_STREQ(record.GetValueText(-3.25f, text), "-3.2");
    EXPECT_STREQ(record.GetUnitText(text), "dB");
    EXPECT_STREQ(record.GetName(text), "Thresh");
}

TEST(FxUIParam, LongNamesAreCutTo127Characters)
{
    const std::string longName(200, 'n');
    FxUIParam record;
    // The 200-character name has to fit the caller's buffer, so it is cut to leave space for the
    // terminating zero.
    record.Init(longName.c_str(), &FxFmtDb, 0, nullptr);
    char text[kFxParamTextSize];
    EXPECT_EQ(strlen(record.GetName(text)), 127u);
}

// ---------------------------------------------------------------------------
// Owned names

namespace
{
int gFrees = 0;
void CountingFree(void* p)
{
    ++gFrees;
    // Only the free hook is replaced, so the names still come from the standard heap and have to
    // go back to it here.
    free(p);
}

// The name is allocated through FxMalloc because the record releases it through the matching free.
// Passing it to Init with kFxUIParamOwnsName hands it over; the caller must not free it.
char* OwnedName(const char* text)
{
    auto* name = static_cast<char*>(FxMalloc(strlen(text) + 1));
    strcpy(name, text);
    return name;
}
}

TEST(FxUIParam, OwnedNamesAreFreedOnceAndStaticNamesNever)
{
    gFxAllocHooks.free = &CountingFree;
    gFrees = 0;
    {
        // The inner scope destroys the records while the counting hook is still installed, so the
        // last release is seen as well.
        FxUIParam record;
        record.Init(OwnedName("Floor L 1"), &FxFmtDb, kFxUIParamOwnsName, nullptr);
        record.FreeName();
        char text[kFxParamTextSize];
        EXPECT_STREQ(record.GetName(text), "");
        EXPECT_EQ(record.GetFlags() & kFxUIParamOwnsName, 0);
        EXPECT_EQ(gFrees, 1);
        // FreeName dropped both the name and the ownership flag, so a second call finds nothing to
        // release and the count stays at 1.
        record.FreeName();
        EXPECT_EQ(gFrees, 1);

        record.Init(OwnedName("Floor L 2"), &FxFmtDb, kFxUIParamOwnsName, nullptr);
        // Naming a record again does not lose the name it owned.
        record.Init(OwnedName("Floor L 3"), &FxFmtDb, kFxUIParamOwnsName, nullptr);
        // The second free is that of Floor L 2, released when Init replaced it. Floor L 3 is still
        // owned and makes the third free at the end of the scope.
        EXPECT_EQ(gFrees, 2);
        EXPECT_STREQ(record.GetName(text), "Floor L 3");

        FxUIParam staticName;
        staticName.Init("Gain", &FxFmtDb, 0, nullptr);
        // Without the ownership flag the text may be a literal, so FreeName must leave it alone,
        // and the name stays readable.
        staticName.FreeName();
        EXPECT_STREQ(staticName.GetName(text), "Gain");
    }
    EXPECT_EQ(gFrees, 3) << "the record's destruction frees the name it owns";
    gFxAllocHooks = {};
}

// ---------------------------------------------------------------------------
// Engine parameters

TEST(FxParam, InitSetsDefaultsListsTheParameterAndNotifiesWhenAsked)
{
    GateableFx fx;
    FxParam a;
    FxParam b;
    gCallbackCalls = 0;
    // The last argument asks for one callback during initialisation, so the owner can derive its
    // state from the default. The parameter below passes false and causes none.
    FxParamInit(&a, &fx, nullptr, 0.0f, 10.0f, 4.0f, &CountingCallback, true);
    EXPECT_EQ(gCallbackCalls, 1);
    FxParamInit(&b, &fx, "b", 0.0f, 10.0f, 4.0f, &CountingCallback, false);
    EXPECT_EQ(gCallbackCalls, 1);
    EXPECT_STREQ(a.name, "");
    EXPECT_EQ(a.value, 4.0f);
    EXPECT_EQ(a.pending.load(), 4.0f);
    EXPECT_EQ(a.changed.load(), 0);
    EXPECT_EQ(a.owner, &fx);
    EXPECT_EQ(fx.GetNumParams(), 2);
    // Initialising with an owner also appends the parameter to the owner's list, so the index
    // follows the order of the Init calls. The list holds the address, which means the parameter
    // must stay where it is.
    EXPECT_EQ(fx.GetParam(0), &a);
    EXPECT_EQ(fx.GetParam(1), &b);
}

TEST(FxParam, ApplyPendingClampsComparesAndCallsBack)
{
    FxParam p;
    FxParamInit(&p, nullptr, "p", 0.0f, 10.0f, 5.0f, &CountingCallback, false);
    gCallbackCalls = 0;
    EXPECT_FALSE(FxParamApplyPending(&p)) << "nothing pending";

    FxParamSetPending(&p, 50.0f);
    EXPECT_TRUE(FxParamApplyPending(&p));
    EXPECT_EQ(p.value, 10.0f);
    EXPECT_EQ(gCallbackCalls, 1);
    EXPECT_EQ(p.changed.load(), 0);

    FxParamSetPending(&p, 10.0f);
    // The return value says that a pending value was consumed, not that anything changed. A caller
    // that wants to react only to changes has to rely on the callback.
    EXPECT_TRUE(FxParamApplyPending(&p)) << "an equal value is taken";
    EXPECT_EQ(gCallbackCalls, 1) << "without a callback";
    EXPECT_EQ(p.changed.load(), 0);

    FxParamSetPending(&p, -3.0f);
    EXPECT_TRUE(FxParamApplyPending(&p));
    EXPECT_EQ(p.value, 0.0f);
}

TEST(FxParam, ApplyPendingWaitsForTheOwner)
{
    GateableFx fx;
    FxParam p;
    FxParamInit(&p, &fx, "p", 0.0f, 10.0f, 5.0f, nullptr, false);
    fx.accept = false;
    FxParamSetPending(&p, 7.0f);
    // The refused 7 is kept, flag included, while the value in use stays at 5. The next accepted
    // attempt then delivers it without a new write.
    EXPECT_FALSE(FxParamApplyPending(&p));
    EXPECT_EQ(p.changed.load(), 1);
    EXPECT_EQ(p.pending.load(), 7.0f);
    EXPECT_EQ(p.value, 5.0f);
    fx.accept = true;
    EXPECT_TRUE(FxParamApplyPending(&p));
    EXPECT_EQ(p.value, 7.0f);
}

TEST(FxParam, NonFinitePendingValuesAreDropped)
{
    FxParam p;
    FxParamInit(&p, nullptr, "p", 0.0f, 10.0f, 5.0f, &CountingCallback, false);
    gCallbackCalls = 0;
    for (float bad : { kNaN, kInf, -kInf })
    {
        FxParamSetPending(&p, bad);
        EXPECT_FALSE(FxParamApplyPending(&p));
        // A dropped value also clears the flag; otherwise the same bad value would be looked at
        // again on every run.
        EXPECT_EQ(p.changed.load(), 0);
        // SetNow bypasses the pending value, so it needs its own check against non-finite input.
        FxParamSetNow(&p, bad);
    }
    EXPECT_EQ(p.value, 5.0f);
    EXPECT_EQ(gCallbackCalls, 0);
}

TEST(FxParam, SetNowClampsAndCallsBackOnlyOnChange)
{
    FxParam p;
    FxParamInit(&p, nullptr, "p", 0.0f, 10.0f, 5.0f, &CountingCallback, false);
    gCallbackCalls = 0;
    FxParamSetNow(&p, 12.0f);
    EXPECT_EQ(p.value, 10.0f);
    // The first call was limited to 10, so setting 10 is no change and the callback count stays at
    // 1.
    FxParamSetNow(&p, 10.0f);
    EXPECT_EQ(gCallbackCalls, 1);
    FxParamNotify(&p);
    EXPECT_EQ(gCallbackCalls, 2);
    // Narrowing the range affects only values set afterwards; the 10 in use remains above the new
    // maximum of 4.
    FxParamSetMax(&p, 4.0f);
    EXPECT_EQ(p.value, 10.0f) << "a new bound does not re-clamp";
}

TEST(FxParam, ChangedFlagOperations)
{
    FxParam p;
    FxParamInitRange(&p, 0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(FxParamTakeChanged(&p));
    // Marking returns the previous state of the flag, so 0 tells the caller that it was the first
    // to raise it. Taking it reads and clears it in one go, so one mark is reported once.
    EXPECT_EQ(FxParamMarkChanged(&p), 0);
    EXPECT_EQ(FxParamMarkChanged(&p), 1);
    EXPECT_TRUE(FxParamTakeChanged(&p));
    EXPECT_FALSE(FxParamTakeChanged(&p));
}

// Every write between two applies collapses to the last one, no applied value
// is older than one applied before it, and the newest write always arrives.
TEST(FxParam, HandOverBetweenThreadsDeliversTheNewestValue)
{
    // The range holds all 20000 values, and a float represents whole numbers up to 2^24 exactly,
    // so the comparisons need no tolerance.
    FxParam engine;
    FxParamInitRange(&engine, 0.0f, 1e6f, 0.0f);
    FxUIParam record;
    record.Init("p", &FxFmtInt, 0, &engine);
    const int writes = 20000;
    std::atomic<bool> done { false };
    // A plain bool is enough: the audio thread alone writes it, and the main thread reads it only
    // after the join.
    bool monotonic = true;
    std::thread audio([&] {
        float last = 0.0f;
        while (!done.load())
        {
            if (FxParamApplyPending(&engine))
            {
                // The written values only rise, so an applied value below the one before it would
                // mean that an older write overtook a newer one. Skipped values are allowed.
                monotonic = monotonic && engine.value >= last;
                last = engine.value;
            }
        }
    });
    for (int i = 1; i <= writes; ++i)
        record.SetValue(static_cast<float>(i));
    done.store(true);
    audio.join();
    // The last write may land after the thread's final attempt, so one more apply is needed before
    // the value is compared.
    FxParamApplyPending(&engine);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(engine.value, static_cast<float>(writes));
}

// ---------------------------------------------------------------------------
// Parameter lists

TEST(FxParamList, SeventeenthParameterDoublesTheArray)
{
    FxParamList list;
    FxParamListInit(&list, nullptr);
    EXPECT_STREQ(list.name, "");
    EXPECT_EQ(list.capacity, 16);
    FxParam params[17];
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(FxParamListAdd(&list, &params[i]), i);
    // The array starts with room for 16 and doubles to 32 here. All 17 pointers must keep their
    // index, because callers address parameters by the index that Add returned.
    EXPECT_EQ(FxParamListAdd(&list, &params[16]), 16);
    EXPECT_EQ(list.capacity, 32);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(FxParamListGet(&list, i), &params[i]);
    EXPECT_EQ(FxParamListGet(&list, -1), nullptr);
    EXPECT_EQ(FxParamListGet(&list, 17), nullptr);
    FxParamListFree(&list);
}

TEST(FxParamList, FailedGrowthKeepsTheListAndReportsIt)
{
    FxParamList list;
    FxParamListInit(&list, "fx");
    FxParam params[17];
    for (int i = 0; i < 16; ++i)
        FxParamListAdd(&list, &params[i]);
    LogCapture capture(kHvLogError);
    // Installed only after the first 16 adds, so the failure hits the growth and not the initial
    // array.
    gFxAllocHooks.alloc = [](size_t) -> void* { return nullptr; };
    const int index = FxParamListAdd(&list, &params[16]);
    gFxAllocHooks = {};
    // A failed add returns -1 and leaves count, capacity and the stored pointers as they were, so
    // the list stays usable without the new parameter.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(list.count, 16);
    EXPECT_EQ(list.capacity, 16);
    EXPECT_EQ(FxParamListGet(&list, 15), &params[15]);
    EXPECT_EQ(capture.Count("cannot grow"), 1);
    FxParamListFree(&list);
}

namespace
{
// Applies values in its runs, refusing every third run, and checks that no
// applied value is older than one applied before it.
class RacingFx : public Fx
{
public:
    RacingFx() : Fx(48000.0f, 1, 1, "racing")
    {
        FxParamInit(&param, this, "p", 0.0f, 1e6f, 0.0f, &Applied, false);
    }
    ~RacingFx() override = default;
    void Process(float*[], float*[], int64_t) override {}
    // Refuses the third, sixth and ninth question and so on, so two questions in a row are never
    // both refused.
    bool CanApplyParams() override { return ++asks % 3 != 0; }
    static void Applied(FxParam* p, Fx* owner)
    {
        // The callback is static to fit the plain function pointer; the owner passed along leads
        // back to the object that holds the running checks.
        auto* fx = static_cast<RacingFx*>(owner);
        fx->monotonic = fx->monotonic && p->value >= fx->last;
        fx->last = p->value;
    }
    void RunOnce()
    {
        float sample[1] = {};
        float* channels[1] = { sample };
        // One sample is enough, because the point of the run is that it applies pending parameters
        // first. Input and output share the same buffer.
        Run(channels, channels, 1);
    }

    FxParam param;
    int asks = 0;
    float last = 0.0f;
    bool monotonic = true;
};
}

// Writes racing with the runs' walks, some refused by the owner: the newest
// value still arrives within two runs after the last write.
TEST(FxParam, WritesRacingWithTheRunsDeliverTheNewestValue)
{
    RacingFx fx;
    FxUIParam record;
    record.Init("p", &FxFmtInt, 0, &fx.param);
    const int writes = 20000;
    std::atomic<bool> done { false };
    std::thread audio([&] {
        // From here until the join, only this thread may touch the object's counters and the
        // applied value. The writer goes through the record, which reaches the engine parameter
        // only by its pending value and changed flag.
        while (!done.load())
            fx.RunOnce();
    });
    for (int i = 1; i <= writes; ++i)
        record.SetValue(static_cast<float>(i));
    done.store(true);
    audio.join();
    // After the join there are no more writes. If this run is refused, the flag stays raised and
    // the next one takes the value, so two runs always suffice.
    fx.RunOnce();
    fx.RunOnce();  // one of the two may be refused
    EXPECT_TRUE(fx.monotonic);
    EXPECT_EQ(fx.param.value, static_cast<float>(writes));
    // A cleared flag shows that the newest value was really consumed, and that no refused run left
    // it waiting.
    EXPECT_EQ(fx.param.changed.load(), 0);
}
