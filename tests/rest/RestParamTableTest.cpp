/*
 * Checks the container's 157 parameter records against expected tables and follows them to the
 * engine parameters behind them. Each test builds its own container, so writes in one test can't
 * reach another. Fixed tables cover indexes 0 to 40 and 147 to 156, and numbered runs fill 41 to
 * 146. Later tests follow a write from a record to its engine parameter, then delete and recreate
 * the effect under the same records. The last tests pin how choice indexes become text and
 * numbers, including out-of-range input and short buffers.
 */
#include "FxParamFmt.h"
#include "HumBuzz.h"
#include "RestGate.h"
#include "RestParamTable.h"
#include "RestTestUtil.h"

#include <cstring>
#include <string>

namespace
{
// One expected record, compared field by field in ExpectRecord. A changed range, default or flag
// in the product's table must be repeated here.
struct RecordCase
{
    // Position in the container's list, as passed to GetParam.
    int index;
    const char* name;
    // Compared by address, so a different format object fails even if it prints the same text.
    const FxParamFmt* format;
    int flags;
    float min;
    float max;
    // The default only. The starting value is checked elsewhere because record 147 has default 1
    // but starts at 0.
    float def;
};

// The product's host parameters 0 to 9.
const RecordCase kHostRecords[] = {
    { 147, "Velmora enable", &FxFmtOnOff, 0x14, 0, 1, 1 },
    { 148, "Velmora mon", &FxFmtOnOff, 4, 0, 1, 0 },
    { 149, "Gate thresh", &FxFmtCutDb, 0, -72, 0, -30 },
    { 150, "Gate ratio", &FxFmtRatioOneTo, 1, 1, 50, 2.5f },
    { 151, "Gate att", &FxFmtTimeMs, 1, 0.1f, 1000, 2 },
    { 152, "Gate rel", &FxFmtMs, 1, 1, 2000, 5 },
    { 153, "Gate look", &FxFmtLookahead, 0x14, 0, 3, 0 },
    { 154, "Gate knee", &FxFmtGateKnee, 4, 0, 2, 1 },
    { 155, "Velmora gain", &FxFmtDb, 0, -12, 12, 0 },
    { 156, "Velmora mon gain", &FxFmtDb, 0, -12, 12, 0 },
};

// The chain's and its modules' records.
const RecordCase kModuleRecords[] = {
    { 0, "Enable", &FxFmtOnOff, 4, 0, 1, 1 },
    { 1, "Gain", &FxFmtDb, 0, -12, 12, 0 },
    { 2, "Mon gain", &FxFmtDb, 0, -12, 12, 0 },
    { 3, "Drennic Enable", &FxFmtOnOff, 4, 0, 1, 0 },
    { 4, "Drennic mon", &FxFmtOnOff, 4, 0, 1, 0 },
    { 5, "Hum enable", &FxFmtOnOff, 4, 0, 1, 0 },
    { 6, "Hum freq", &FxFmtFreqPrecise, 0, 20, 200, 60 },
    { 7, "Hum #harm", &FxFmtInt, 4, 1, 10, 1 },
    { 8, "Hum width", &FxFmtOctaves, 1, 0.05f, 0.2f, 0.1f },
    { 9, "Buzz enable", &FxFmtOnOff, 4, 0, 1, 0 },
    { 10, "Buzz freq", &FxFmtFreqPrecise, 0, 20, 200, 60 },
    { 11, "Buzz width", &FxFmtFreqFine, 1, 10, 100, 40 },
    { 12, "BW Lo Enable", &FxFmtOnOff, 4, 0, 1, 0 },
    { 13, "BW Lo Freq", &FxFmtFreq, 1, 20, 20000, 8000 },
    { 14, "BW Hi Enable", &FxFmtOnOff, 4, 0, 1, 0 },
    { 15, "BW Hi Freq", &FxFmtFreq, 1, 20, 20000, 40 },
    { 16, "Drennic gain", &FxFmtDb, 0, -12, 12, 0 },
    { 17, "Drennic mon gain", &FxFmtDb, 0, -12, 12, 0 },
    { 18, "Pashko Enable", &FxFmtOnOff, 0x14, 0, 1, 0 },
    { 19, "Pashko mon", &FxFmtOnOff, 4, 0, 1, 0 },
    { 20, "Click enable", &FxFmtOnOff, 0x14, 0, 1, 0 },
    { 21, "Click thresh", &FxFmtDb, 0, 4, 20, 10 },
    { 22, "Click time", &FxFmtTimeMs, 0, 0.5f, 10, 2 },
    { 23, "Crack enable", &FxFmtOnOff, 0x14, 0, 1, 0 },
    { 24, "Crack thresh", &FxFmtDb, 0, 18, 40, 24 },
    { 25, "Onset bypass", &FxFmtOnOff, 4, 0, 1, 1 },
    { 26, "Onset thresh", &FxFmtDb, 0, 4, 40, 12 },
    { 27, "Pashko gain", &FxFmtDb, 0, -12, 12, 0 },
    { 28, "Pashko mon gain", &FxFmtDb, 0, -12, 12, 0 },
    { 29, "Ulvetta enable", &FxFmtOnOff, 0x14, 0, 1, 0 },
    { 30, "Ulvetta mon", &FxFmtOnOff, 4, 0, 1, 0 },
    { 31, "Noise thresh", &FxFmtDb, 0, 0, 40, 9 },
    { 32, "Noise amount", &FxFmtDb, 0, 0, 60, 40 },
    { 33, "Noise attack", &FxFmtMs, 0, 0, 100, 10 },
    { 34, "Noise release", &FxFmtMs, 0, 0, 1000, 100 },
    { 35, "Noise knee", &FxFmtNoiseKnee, 4, 0, 2, 0 },
    { 36, "Noise learn", &FxFmtOnOff, 4, 0, 1, 0 },
    { 37, "Noise learn time", &FxFmtLearnTime, 4, 0, 7, 3 },
    { 38, "Noise auto attack", &FxFmtOnOff, 4, 0, 1, 1 },
    { 39, "Ulvetta gain", &FxFmtDb, 0, -12, 12, 0 },
    { 40, "Ulvetta mon gain", &FxFmtDb, 0, -12, 12, 0 },
};

// Returns void because ASSERT_NE needs it. A null record ends only this call, and the caller's
// loop goes on to the next case.
void ExpectRecord(const HvRestC& c, const RecordCase& rc)
{
    const FxUIParam* r = c.GetParam(rc.index);
    ASSERT_NE(r, nullptr);
    SCOPED_TRACE(rc.name);
    EXPECT_STREQ(r->GetNameText(), rc.name);
    EXPECT_EQ(r->GetFormat(), rc.format);
    // The whole flag word is compared, so an extra bit fails just like a missing one.
    EXPECT_EQ(r->GetFlags(), rc.flags);
    EXPECT_FLOAT_EQ(r->GetMin(), rc.min);
    EXPECT_FLOAT_EQ(r->GetMax(), rc.max);
    EXPECT_FLOAT_EQ(r->GetDefault(), rc.def);
    EXPECT_EQ(r->GetPickupState(), kFxPickupTracking);
    EXPECT_FLOAT_EQ(r->GetSkewPower(), 1.0f);
}

// Returns its own string, so the text outlives the local buffer it was formatted in.
std::string ValueText(const FxParamFmt* fmt, float v)
{
    char text[kFxParamTextSize];
    return FxParamFmtToText(fmt, v, text);
}

// Checks consecutive records that share format, range and default and differ only in the number in
// their name.
void ExpectRun(const HvRestC& c, int first, const char* prefix, int count, const FxParamFmt* fmt, float min,
               float max, float def)
{
    // Names count from 1 but indexes from 0: with first = 41, k = 30 checks record 70 for the name
    // "Floor L 30".
    for (int k = 1; k <= count; ++k)
    {
        const FxUIParam* r = c.GetParam(first + k - 1);
        const std::string name = prefix + std::to_string(k);
        EXPECT_EQ(std::string(r->GetNameText()), name);
        // Exactly this flag and no other: the name is built from a pattern, so the record owns its
        // text.
        EXPECT_EQ(r->GetFlags(), kFxUIParamOwnsName);
        EXPECT_EQ(r->GetFormat(), fmt);
        EXPECT_FLOAT_EQ(r->GetMin(), min);
        EXPECT_FLOAT_EQ(r->GetMax(), max);
        EXPECT_FLOAT_EQ(r->GetDefault(), def);
        EXPECT_FLOAT_EQ(r->GetValue(), def);
    }
}
}

TEST(RestParamTable, HostRecordsCarryTheirNamesRangesDefaultsFormatsAndFlags)
{
    HvRestCPtr c = MakeContainer();
    // 41 module records, 106 in the numbered runs (2 x 31 + 4 x 11) and 10 host records.
    EXPECT_EQ(c->GetNumParams(), 157);
    for (const RecordCase& rc : kHostRecords)
        ExpectRecord(*c, rc);
}

TEST(RestParamTable, ModuleRecordsCarryTheirNamesRangesDefaultsFormatsAndFlags)
{
    HvRestCPtr c = MakeContainer();
    for (const RecordCase& rc : kModuleRecords)
    {
        ExpectRecord(*c, rc);
        EXPECT_FLOAT_EQ(c->GetParam(rc.index)->GetValue(), rc.def) << rc.name;
    }
}

TEST(RestParamTable, NamedRunsAreBuiltFromTheirPatterns)
{
    HvRestCPtr c = MakeContainer();
    // The runs follow each other without a gap: 41-71, 72-102, 103-113, 114-124, 125-135 and
    // 136-146. Resizing one moves the start of those after it, and the host records from 147 on.
    ExpectRun(*c, 41, "Floor L ", 31, &FxFmtDb, -160, 0, -60);
    ExpectRun(*c, 72, "Floor R ", 31, &FxFmtDb, -160, 0, -60);
    ExpectRun(*c, 103, "ThrScale ", 11, &FxFmtScale, 0, 2, 1);
    ExpectRun(*c, 114, "AmtScale ", 11, &FxFmtScale, 0, 2, 1);
    ExpectRun(*c, 125, "AttScale ", 11, &FxFmtScale, 0, 2, 1);
    ExpectRun(*c, 136, "RelScale ", 11, &FxFmtScale, 0, 2, 1);
}

TEST(RestParamTable, EveryRecordIsBoundAndStartsAtItsDefaultExceptTheGateEnable)
{
    HvRestCPtr c = MakeContainer();
    for (int i = 0; i < 157; ++i)
    {
        const FxUIParam* r = c->GetParam(i);
        ASSERT_NE(r->GetEngineParam(), nullptr) << i;
        // The value a record shows must agree with its bound engine parameter, and this holds for
        // the gate enable too.
        EXPECT_FLOAT_EQ(r->GetValue(), r->GetEngineParam()->value) << i;
        if (i != kRestParamGateEnable)
        {
            EXPECT_FLOAT_EQ(r->GetValue(), r->GetDefault()) << i;
        }
    }
    // The gate's constructor switched its enable off; its default stays 1.
    EXPECT_FLOAT_EQ(c->GetParam(147)->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(c->GetParam(147)->GetDefault(), 1.0f);
}

TEST(RestParamTable, RecordsReachTheEngineParametersOfTheirModules)
{
    HvRestCPtr c = MakeContainer();
    RestFx* chain = c->GetRestFx();
    RestGate* gate = chain->GetGate();
    HumBuzz* hum = chain->GetHumBuzz();
    // Pairs an index with the address of the engine parameter it must drive. Array entries test
    // the offset within a run: 70 - 41 = 29 is floorLParam[29], and 102 - 72 = 30 is
    // floorRParam[30].
    struct Binding
    {
        int index;
        FxParam* param;
    } bindings[] = {
        { 0, &chain->enableParam },          { 4, &chain->humSectionMonParam },  { 5, &hum->humEnableParam },
        { 7, &hum->humHarmParam },           { 13, &hum->bwLoFreqParam },        { 15, &hum->bwHiFreqParam },
        { 16, &hum->sectionGainParam },      { 17, &hum->monitorGainParam },     { 29, &chain->noiseSectionEnableParam },
        { 30, &chain->noiseSectionMonParam }, { 41, &chain->floorLParam[0] },    { 70, &chain->floorLParam[29] },
        { 102, &chain->floorRParam[30] },    { 103, &chain->thrScaleParam[0] },  { 114, &chain->amtScaleParam[0] },
        { 135, &chain->attScaleParam[10] },  { 146, &chain->relScaleParam[10] }, { 147, &gate->enableParam },
        { 148, &chain->gateMonParam },       { 149, &gate->threshParam },        { 150, &gate->ratioParam },
        { 151, &gate->attackParam },         { 152, &gate->releaseParam },       { 153, &chain->gateLookParam },
        { 154, &chain->gateKneeParam },      { 155, &gate->gainParam },          { 156, &chain->gateMonGainParam },
    };
    for (const Binding& b : bindings)
        EXPECT_EQ(c->GetParam(b.index)->GetEngineParam(), b.param) << b.index;

    // A record write only leaves a pending value and raises the changed flag. Nothing runs the
    // effect here, so both can still be read before they are applied.
    c->GetParam(149)->SetValue(-40.0f);
    EXPECT_EQ(gate->threshParam.changed.load(), 1);
    EXPECT_FLOAT_EQ(gate->threshParam.pending.load(), -40.0f);
}

TEST(RestParamTable, GateGainIsNarrowedOnBothSides)
{
    HvRestCPtr c = MakeContainer();
    RestGate* gate = c->GetRestFx()->GetGate();
    EXPECT_FLOAT_EQ(gate->gainParam.min, -12.0f);
    EXPECT_FLOAT_EQ(gate->gainParam.max, 12.0f);
    // First side: the record itself limits 20 to its maximum of 12.
    c->GetParam(155)->SetValue(20.0f);
    EXPECT_FLOAT_EQ(c->GetParam(155)->GetValue(), 12.0f);
    // Second side: this write goes around the record, so the limit seen after applying is the
    // engine parameter's own.
    SetPending(&gate->gainParam, 20.0f);
    FxParamApplyPending(&gate->gainParam);
    EXPECT_FLOAT_EQ(gate->gainParam.value, 12.0f);
}

TEST(RestParamTable, DeleteEffectDetachesEveryRecordAndTheNextCreateNamesThemAgain)
{
    HvRestCPtr c = MakeContainer();
    // Kept across the deletion to show that records outlive the effect and keep their addresses.
    FxUIParam* floor30 = c->GetParam(70);
    c->DeleteEffect();
    for (int i = 0; i < 157; ++i)
        EXPECT_EQ(c->GetParam(i)->GetEngineParam(), nullptr) << i;
    // The built name goes with the effect, and the ownership flag must go with it, as the record
    // no longer has a text of its own.
    EXPECT_STREQ(floor30->GetNameText(), "");
    EXPECT_EQ(floor30->GetFlags() & kFxUIParamOwnsName, 0);
    // A write without an effect stores the value and reaches nothing.
    c->GetParam(153)->SetValue(2.0f);
    // Choice 2 stands for 2 ms of lookahead, yet the latency stays 0 while there is no effect.
    EXPECT_EQ(c->GetLatency(), 0);

    HvRestContext* ctx = static_cast<HvRestContext*>(c->NewContext());
    ASSERT_TRUE(c->CreateEffect(ctx));
    EXPECT_EQ(c->GetParam(70), floor30);
    EXPECT_STREQ(floor30->GetNameText(), "Floor L 30");
    // The address is read from the new chain, since the record must be bound to the new effect's
    // parameter.
    EXPECT_EQ(floor30->GetEngineParam(), &c->GetRestFx()->floorLParam[29]);
}

// Fractions are dropped, so 2.9 reads as index 2. Out-of-range indexes depend on the format:
// lookahead shows "Off" on both sides and noise knee "Hard" on both, while gate knee and learn
// time take the nearest end.
TEST(RestParamTable, ChoiceFormatsShowTheirNames)
{
    struct TextCase
    {
        const FxParamFmt* fmt;
        float value;
        const char* text;
    } cases[] = {
        { &FxFmtLookahead, 0, "Off" },      { &FxFmtLookahead, 1, "1 ms" },    { &FxFmtLookahead, 2.9f, "2 ms" },
        { &FxFmtLookahead, 3, "5 ms" },     { &FxFmtLookahead, 4, "Off" },     { &FxFmtLookahead, -1, "Off" },
        { &FxFmtGateKnee, 0, "Soft" },      { &FxFmtGateKnee, 1, "Medium" },   { &FxFmtGateKnee, 2, "Hard" },
        { &FxFmtGateKnee, 7, "Hard" },      { &FxFmtGateKnee, -3, "Soft" },    { &FxFmtNoiseKnee, 0, "Soft" },
        { &FxFmtNoiseKnee, 1, "Medium" },   { &FxFmtNoiseKnee, -1, "Hard" },   { &FxFmtNoiseKnee, 5, "Hard" },
        { &FxFmtLearnTime, 0, "50 msec" },  { &FxFmtLearnTime, 3, "500 msec" }, { &FxFmtLearnTime, 4, "1 sec" },
        { &FxFmtLearnTime, 7, "Manual" },   { &FxFmtLearnTime, 12, "Manual" }, { &FxFmtLearnTime, -2, "50 msec" },
        { &FxFmtScale, 1, "1.000 x" },      { &FxFmtScale, 0.25f, "0.250 x" },
    };
    for (const TextCase& tc : cases)
        EXPECT_EQ(ValueText(tc.fmt, tc.value), tc.text) << tc.value;
}

TEST(RestParamTable, ValueTextsAreCutToTheBuffer)
{
    // Room for two characters and the terminator, so "1 ms" is cut to "1 ".
    char text[3] = { 'x', 'x', 'x' };
    FxFmtLookaheadValue(&FxFmtLookahead, 1.0f, text, sizeof text);
    EXPECT_EQ(text[0], '1');
    EXPECT_EQ(text[1], ' ');
    EXPECT_EQ(text[2], '\0');
    // With a size of 1 only the terminator fits, and the text must come out empty.
    char one[1] = { 'x' };
    FxFmtLearnTimeValue(&FxFmtLearnTime, 7.0f, one, sizeof one);
    EXPECT_EQ(one[0], '\0');
}

// Choice names are not looked up when typed. "Hard" holds no number and gives 0, the index of
// "Soft"; "index 5" gives 5; and "9" is limited to the lookahead's maximum of 3.
TEST(RestParamTable, TypedIndexesAreReadByTheGenericNumberRule)
{
    HvRestCPtr c = MakeContainer();
    EXPECT_FLOAT_EQ(c->GetParam(153)->ParseText("2"), 2.0f);
    EXPECT_FLOAT_EQ(c->GetParam(153)->ParseText("9"), 3.0f);
    EXPECT_FLOAT_EQ(c->GetParam(154)->ParseText("Hard"), 0.0f);
    EXPECT_FLOAT_EQ(c->GetParam(37)->ParseText("index 5"), 5.0f);
}

// These lookups take the nearest end for a bad index. GateLookMs(11) is therefore 5 ms, although
// the lookahead text for an index above 3 is "Off". Learn time ends in the "Manual" entry, which
// has 0 seconds.
TEST(RestParamTable, ChoiceTablesClampTheirIndex)
{
    EXPECT_FLOAT_EQ(GateKneeDb(0), 12.0f);
    EXPECT_FLOAT_EQ(GateKneeDb(1), 6.0f);
    EXPECT_FLOAT_EQ(GateKneeDb(2), 0.0f);
    EXPECT_FLOAT_EQ(GateKneeDb(9), 0.0f);
    EXPECT_STREQ(GateKneeName(-1), "Soft");
    EXPECT_FLOAT_EQ(LearnTimeSeconds(-1), 0.05f);
    EXPECT_FLOAT_EQ(LearnTimeSeconds(3), 0.5f);
    EXPECT_FLOAT_EQ(LearnTimeSeconds(8), 0.0f);
    EXPECT_STREQ(LearnTimeName(6), "5 sec");
    EXPECT_FLOAT_EQ(GateLookMs(3), 5.0f);
    EXPECT_FLOAT_EQ(GateLookMs(-4), 0.0f);
    EXPECT_FLOAT_EQ(GateLookMs(11), 5.0f);
}
