/*
 * Connects the container's interface records to the engine parameters of the chain and of its hum
 * and gate modules, and supplies the choice tables and text formats those records show.
 * RestParamTableBind goes through static tables: rows with fixed names, then numbered runs, then
 * the gate's rows. Each row finds its engine parameter through a small function that takes the
 * chain, so the tables are constant and hold no object pointers. Format functions cut the float
 * value to an index first, so fractions, huge values and NaN still give a text.
 */
#include "RestParamTable.h"

#include "FxAlloc.h"
#include "FxParam.h"
#include "FxParamFmt.h"
#include "HumBuzz.h"
#include "HvPlatform.h"
#include "HvRestC.h"
#include "RestFx.h"
#include "RestGate.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Choice tables

namespace
{
struct GateKneeEntry
{
    float kneeDb;
    const char* name;
};

// The position in the table is the stored parameter value, so reordering rows changes what saved
// settings mean. The "Gate knee" default of 1 picks 6 dB, "Medium". Every slot needs a row,
// because a slot left out would have a null name.
const GateKneeEntry kGateKneeTable[kRestNumGateKnees] = {
    { 12.0f, "Soft" },
    { 6.0f, "Medium" },
    { 0.0f, "Hard" },
};

struct LearnTimeEntry
{
    float seconds;
    const char* name;
};

// The last entry has no length: 0 seconds stands for "Manual", not for a very short time. The
// default index 3 gives 0.5 s.
const LearnTimeEntry kLearnTimeTable[kRestNumLearnTimes] = {
    { 0.05f, "50 msec" }, { 0.1f, "100 msec" }, { 0.2f, "200 msec" }, { 0.5f, "500 msec" },
    { 1.0f, "1 sec" },    { 2.0f, "2 sec" },    { 5.0f, "5 sec" },    { 0.0f, "Manual" },
};

// Milliseconds per "Gate look" index. FxFmtLookaheadValue spells the same values out as text, so
// the two have to change together.
const float kGateLookMs[kRestNumGateLooks] = { 0.0f, 1.0f, 2.0f, 5.0f };

// Brings any index into 0..count-1, for example 9 of 3 entries gives 2. The count must be at least
// 1, since a count of 0 would return -1.
int ClampIndex(int i, int count)
{
    if (i < 0)
        return 0;
    return i < count ? i : count - 1;
}

// The value truncated toward zero as an index; NaN gives -1 (no entry).
int TruncValue(float v)
{
    // NaN is the one value that differs from itself. It has to leave here because converting it to
    // int is undefined.
    if (!(v == v))
        return -1;
    // Rounding is toward zero, so 2.9 gives 2 and -0.5 gives 0, the first entry.
    const float t = std::trunc(v);
    // The limits are applied while the value is still a float, because converting one outside the
    // int range is undefined; infinities end here too. 1000 lies far beyond the last index of
    // these tables, so the cut does not change which entry is picked.
    if (t < -1000.0f)
        return -1000;
    if (t > 1000.0f)
        return 1000;
    return static_cast<int>(t);
}

// Copies at most size - 1 characters and ends the text with a null: "Medium" into 4 bytes gives
// "Med". The source text must not be null.
void CopyText(char* out, int size, const char* text)
{
    // Has to come before the casts below, where a size of 0 would turn size - 1 into a huge
    // unsigned number.
    if (out == nullptr || size <= 0)
        return;
    size_t n = strlen(text);
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    memcpy(out, text, n);
    out[n] = '\0';
}
}

// Returns a string literal, valid for the whole run, which the caller must not free.
const char* LearnTimeName(int index)
{
    return kLearnTimeTable[ClampIndex(index, kRestNumLearnTimes)].name;
}

float LearnTimeSeconds(int index)
{
    return kLearnTimeTable[ClampIndex(index, kRestNumLearnTimes)].seconds;
}

const char* GateKneeName(int index)
{
    return kGateKneeTable[ClampIndex(index, kRestNumGateKnees)].name;
}

float GateKneeDb(int index)
{
    return kGateKneeTable[ClampIndex(index, kRestNumGateKnees)].kneeDb;
}

float GateLookMs(int index)
{
    return kGateLookMs[ClampIndex(index, kRestNumGateLooks)];
}

// ---------------------------------------------------------------------------
// Formats

void FxFmtLookaheadValue(const FxParamFmt* fmt, float value, char* out, int size)
{
    // The cases are the indices of kGateLookMs. Index 0 has no case of its own and takes the
    // default, as does NaN, which arrives as -1.
    switch (TruncValue(value))
    {
    case 1: CopyText(out, size, "1 ms"); break;
    case 2: CopyText(out, size, "2 ms"); break;
    case 3: CopyText(out, size, "5 ms"); break;
    default: CopyText(out, size, "Off"); break;
    }
}

void FxFmtGateKneeValue(const FxParamFmt* fmt, float value, char* out, int size)
{
    // NaN arrives as -1 and is clamped to entry 0, "Soft"; 1.9 is cut to 1 and reads "Medium".
    CopyText(out, size, GateKneeName(TruncValue(value)));
}

void FxFmtNoiseKneeValue(const FxParamFmt* fmt, float value, char* out, int size)
{
    switch (TruncValue(value))
    {
    case 0: CopyText(out, size, "Soft"); break;
    case 1: CopyText(out, size, "Medium"); break;
    default: CopyText(out, size, "Hard"); break;
    }
}

void FxFmtLearnTimeValue(const FxParamFmt* fmt, float value, char* out, int size)
{
    CopyText(out, size, LearnTimeName(TruncValue(value)));
}

const FxParamFmt FxFmtLearnTime = { nullptr, FxFmtLearnTimeValue, nullptr, nullptr, nullptr, "", "" };
const FxParamFmt FxFmtLookahead = { nullptr, FxFmtLookaheadValue, nullptr, nullptr, nullptr, "", "" };
const FxParamFmt FxFmtNoiseKnee = { nullptr, FxFmtNoiseKneeValue, nullptr, nullptr, nullptr, "", "" };
const FxParamFmt FxFmtGateKnee = { nullptr, FxFmtGateKneeValue, nullptr, nullptr, nullptr, "", "" };
// The one format here without a value function; it gives a number pattern with three decimals
// instead.
const FxParamFmt FxFmtScale = { nullptr, nullptr, nullptr, nullptr, nullptr, "x", "%.3f" };

// ---------------------------------------------------------------------------
// The table

namespace
{
enum
{
    kFlagLog = kFxUIParamLog,
    kFlagInt = kFxUIParamInteger,
    // Goes only with a name from NewRunName. A string literal must not carry it, as it is not heap
    // memory.
    kFlagOwnsName = kFxUIParamOwnsName,
    // Used on the same rows as kCallbackLatency; a new record that alters the latency needs both.
    kFlagLatencyInt = kFxUIParamInteger | kFxUIParamChangesLatency
};

// Keeps the rows free of container functions; BindRecord turns each value into the matching
// HvRestC function.
enum RecordCallback
{
    kCallbackNone = 0,
    kCallbackLatency,
    kCallbackNoiseLearn
};

typedef FxParam* (*EngineParamOf)(RestFx* chain);

// One record with a constant name.
struct RecordDesc
{
    // The record is looked up by this number, so a row's place in its table does not matter.
    int index;
    const char* name;
    const FxParamFmt* format;
    int flags;
    EngineParamOf param;
    RecordCallback callback;
};

// Gives null when the chain has no hum module; BindRecord then passes that null on as the engine
// parameter.
FxParam* HumParam(RestFx* chain, FxParam HumBuzz::*member)
{
    HumBuzz* hum = chain->GetHumBuzz();
    return hum != nullptr ? &(hum->*member) : nullptr;
}

FxParam* GateParam(RestFx* chain, FxParam DynCFx::*member)
{
    RestGate* gate = chain->GetGate();
    return gate != nullptr ? &(gate->*member) : nullptr;
}

// Lambdas without captures convert to plain function pointers, which lets them sit in constant
// tables.
#define CHAIN(member) [](RestFx* c) -> FxParam* { return &c->member; }
#define HUM(member) [](RestFx* c) -> FxParam* { return HumParam(c, &HumBuzz::member); }
// Names the members through DynCFx, the base that declares them; GateParam applies them to the
// RestGate object.
#define GATE(member) [](RestFx* c) -> FxParam* { return GateParam(c, &DynCFx::member); }

// The hum section's enable and monitor switches belong to the chain, its other settings to
// HumBuzz. The latency rows match what RestFx::LatencySamples counts: click, crackle and noise
// reduction, plus the section switch above the first two. Hum settings are not counted there and
// have no callback.
const RecordDesc kChainRecords[] = {
    { 0, "Enable", &FxFmtOnOff, kFlagInt, CHAIN(enableParam), kCallbackNone },
    { 1, "Gain", &FxFmtDb, 0, CHAIN(gainParam), kCallbackNone },
    { 2, "Mon gain", &FxFmtDb, 0, CHAIN(monGainParam), kCallbackNone },
    { 3, "Drennic Enable", &FxFmtOnOff, kFlagInt, CHAIN(humSectionEnableParam), kCallbackNone },
    { 4, "Drennic mon", &FxFmtOnOff, kFlagInt, CHAIN(humSectionMonParam), kCallbackNone },
    { 5, "Hum enable", &FxFmtOnOff, kFlagInt, HUM(humEnableParam), kCallbackNone },
    { 6, "Hum freq", &FxFmtFreqPrecise, 0, HUM(humFreqParam), kCallbackNone },
    { 7, "Hum #harm", &FxFmtInt, kFlagInt, HUM(humHarmParam), kCallbackNone },
    { 8, "Hum width", &FxFmtOctaves, kFlagLog, HUM(humWidthParam), kCallbackNone },
    { 9, "Buzz enable", &FxFmtOnOff, kFlagInt, HUM(buzzEnableParam), kCallbackNone },
    { 10, "Buzz freq", &FxFmtFreqPrecise, 0, HUM(buzzFreqParam), kCallbackNone },
    { 11, "Buzz width", &FxFmtFreqFine, kFlagLog, HUM(buzzWidthParam), kCallbackNone },
    { 12, "BW Lo Enable", &FxFmtOnOff, kFlagInt, HUM(bwLoEnableParam), kCallbackNone },
    { 13, "BW Lo Freq", &FxFmtFreq, kFlagLog, HUM(bwLoFreqParam), kCallbackNone },
    { 14, "BW Hi Enable", &FxFmtOnOff, kFlagInt, HUM(bwHiEnableParam), kCallbackNone },
    { 15, "BW Hi Freq", &FxFmtFreq, kFlagLog, HUM(bwHiFreqParam), kCallbackNone },
    { 16, "Drennic gain", &FxFmtDb, 0, HUM(sectionGainParam), kCallbackNone },
    { 17, "Drennic mon gain", &FxFmtDb, 0, HUM(monitorGainParam), kCallbackNone },
    { 18, "Pashko Enable", &FxFmtOnOff, kFlagLatencyInt, CHAIN(clickSectionEnableParam), kCallbackLatency },
    { 19, "Pashko mon", &FxFmtOnOff, kFlagInt, CHAIN(clickSectionMonParam), kCallbackNone },
    { 20, "Click enable", &FxFmtOnOff, kFlagLatencyInt, CHAIN(clickEnableParam), kCallbackLatency },
    { 21, "Click thresh", &FxFmtDb, 0, CHAIN(clickThreshParam), kCallbackNone },
    { 22, "Click time", &FxFmtTimeMs, 0, CHAIN(clickTimeParam), kCallbackNone },
    { 23, "Crack enable", &FxFmtOnOff, kFlagLatencyInt, CHAIN(crackleEnableParam), kCallbackLatency },
    { 24, "Crack thresh", &FxFmtDb, 0, CHAIN(crackleThreshParam), kCallbackNone },
    { 25, "Onset bypass", &FxFmtOnOff, kFlagInt, CHAIN(onsetBypassParam), kCallbackNone },
    { 26, "Onset thresh", &FxFmtDb, 0, CHAIN(onsetThreshParam), kCallbackNone },
    { 27, "Pashko gain", &FxFmtDb, 0, CHAIN(clickSectionGainParam), kCallbackNone },
    { 28, "Pashko mon gain", &FxFmtDb, 0, CHAIN(clickSectionMonGainParam), kCallbackNone },
    { 29, "Ulvetta enable", &FxFmtOnOff, kFlagLatencyInt, CHAIN(noiseSectionEnableParam), kCallbackLatency },
    { 30, "Ulvetta mon", &FxFmtOnOff, kFlagInt, CHAIN(noiseSectionMonParam), kCallbackNone },
    { 31, "Noise thresh", &FxFmtDb, 0, CHAIN(noiseThreshParam), kCallbackNone },
    { 32, "Noise amount", &FxFmtDb, 0, CHAIN(noiseAmountParam), kCallbackNone },
    { 33, "Noise attack", &FxFmtMs, 0, CHAIN(noiseAttackParam), kCallbackNone },
    { 34, "Noise release", &FxFmtMs, 0, CHAIN(noiseReleaseParam), kCallbackNone },
    { 35, "Noise knee", &FxFmtNoiseKnee, kFlagInt, CHAIN(noiseKneeParam), kCallbackNone },
    { 36, "Noise learn", &FxFmtOnOff, kFlagInt, CHAIN(noiseLearnParam), kCallbackNoiseLearn },
    { 37, "Noise learn time", &FxFmtLearnTime, kFlagInt, CHAIN(noiseLearnTimeParam), kCallbackNone },
    { 38, "Noise auto attack", &FxFmtOnOff, kFlagInt, CHAIN(noiseAutoAttackParam), kCallbackNone },
    { 39, "Ulvetta gain", &FxFmtDb, 0, CHAIN(noiseSectionGainParam), kCallbackNone },
    { 40, "Ulvetta mon gain", &FxFmtDb, 0, CHAIN(noiseSectionMonGainParam), kCallbackNone },
};

// "Gate look" and "Gate knee" hold table indices, so they bind to the chain's index parameters and
// not to the gate's own kneeParam in dB and lookaheadParam in ms.
const RecordDesc kGateRecords[] = {
    { 147, "Velmora enable", &FxFmtOnOff, kFlagLatencyInt, GATE(enableParam), kCallbackLatency },
    { 148, "Velmora mon", &FxFmtOnOff, kFlagInt, CHAIN(gateMonParam), kCallbackNone },
    { 149, "Gate thresh", &FxFmtCutDb, 0, GATE(threshParam), kCallbackNone },
    { 150, "Gate ratio", &FxFmtRatioOneTo, kFlagLog, GATE(ratioParam), kCallbackNone },
    { 151, "Gate att", &FxFmtTimeMs, kFlagLog, GATE(attackParam), kCallbackNone },
    { 152, "Gate rel", &FxFmtMs, kFlagLog, GATE(releaseParam), kCallbackNone },
    { 153, "Gate look", &FxFmtLookahead, kFlagLatencyInt, CHAIN(gateLookParam), kCallbackLatency },
    { 154, "Gate knee", &FxFmtGateKnee, kFlagInt, CHAIN(gateKneeParam), kCallbackNone },
    { 155, "Velmora gain", &FxFmtDb, 0, GATE(gainParam), kCallbackNone },
    { 156, "Velmora mon gain", &FxFmtDb, 0, CHAIN(gateMonGainParam), kCallbackNone },
};

#undef CHAIN
#undef HUM
#undef GATE

// A run of records named by a pattern with k = 1..count, bound to the
// chain's parameter array of the run.
struct RunDesc
{
    // Record index of k = 1; the rest of the run follows without gaps.
    int first;
    // Must contain exactly one %d, which receives k.
    const char* pattern;
    int count;
    const FxParamFmt* format;
    FxParam* (*params)(RestFx* chain);
};

// In the order the runs are bound.
const RunDesc kRuns[] = {
    { kRestParamFloorL, "Floor L %d", kRestNumFloorBands, &FxFmtDb, [](RestFx* c) -> FxParam* { return c->floorLParam; } },
    { kRestParamFloorR, "Floor R %d", kRestNumFloorBands, &FxFmtDb, [](RestFx* c) -> FxParam* { return c->floorRParam; } },
    { kRestParamAmtScale, "AmtScale %d", kRestNumScalePoints, &FxFmtScale,
      [](RestFx* c) -> FxParam* { return c->amtScaleParam; } },
    { kRestParamThrScale, "ThrScale %d", kRestNumScalePoints, &FxFmtScale,
      [](RestFx* c) -> FxParam* { return c->thrScaleParam; } },
    { kRestParamAttScale, "AttScale %d", kRestNumScalePoints, &FxFmtScale,
      [](RestFx* c) -> FxParam* { return c->attScaleParam; } },
    { kRestParamRelScale, "RelScale %d", kRestNumScalePoints, &FxFmtScale,
      [](RestFx* c) -> FxParam* { return c->relScaleParam; } },
};

void BindRecord(HvRestC* container, RestFx* chain, const RecordDesc& d)
{
    FxUIParam* record = container->GetParam(d.index);
    // A record the container does not have is skipped, and the other rows still bind.
    if (record == nullptr)
        return;
    FxParam* engine = d.param(chain);
    switch (d.callback)
    {
    case kCallbackLatency:
        record->InitWithCallback(d.name, d.format, d.flags, engine, container, HvRestC::UpdateLatencyCallback);
        break;
    case kCallbackNoiseLearn:
        record->InitWithCallback(d.name, d.format, d.flags, engine, container, HvRestC::NoiseLearnChanged);
        break;
    default:
        record->Init(d.name, d.format, d.flags, engine);
        break;
    }
}

// A copy of the formatted name from the allocation hooks; null when none is left.
char* NewRunName(const char* pattern, int k)
{
    // Ample for the patterns in use: the longest result, such as "ThrScale 11", takes 12 bytes
    // with its end mark.
    char text[64];
    HvPlatformFormat(text, sizeof text, pattern, k);
    const size_t len = strlen(text);
    // One byte more than the length, so that the copy below includes the terminating null.
    char* name = static_cast<char*>(FxCalloc(len + 1));
    if (name != nullptr)
        memcpy(name, text, len + 1);
    return name;
}

void BindRun(HvRestC* container, RestFx* chain, const RunDesc& run)
{
    // Points to the first element of an array inside the chain, so run.count must not exceed that
    // array's size.
    FxParam* params = run.params(chain);
    for (int k = 1; k <= run.count; ++k)
    {
        // k starts at 1 for the names, while records and engine parameters count from 0: "Floor L
        // 1" binds record first + 0 to params[0], and "Floor L 31" binds record first + 30 to
        // params[30].
        FxUIParam* record = container->GetParam(run.first + k - 1);
        if (record == nullptr)
            continue;
        // Allocated only once the record is known to exist; otherwise a skipped record would leave
        // a name without an owner.
        char* name = NewRunName(run.pattern, k);
        // If memory runs out, the record is still bound to its parameter, with an empty literal as
        // its name and without the ownership flag.
        if (name != nullptr)
            record->Init(name, run.format, kFlagOwnsName, &params[k - 1]);
        else
            record->Init("", run.format, 0, &params[k - 1]);
    }
}

// The gate's gain is built with -24..24 dB; the product's record and the
// engine both clamp to -12..12.
void NarrowGateGain(RestFx* chain)
{
    RestGate* gate = chain->GetGate();
    if (gate == nullptr)
        return;
    // Both new limits lie inside the old range, so it stays ordered between the two calls:
    // -24..24, then -12..24, then -12..12.
    FxParamSetMin(&gate->gainParam, -12.0f);
    FxParamSetMax(&gate->gainParam, 12.0f);
}
}

void RestParamTableBind(HvRestC* container, RestFx* chain)
{
    // Without a container or a chain nothing is bound; the parameter functions below use the chain
    // pointer unchecked.
    if (container == nullptr || chain == nullptr)
        return;
    for (const RecordDesc& d : kChainRecords)
        BindRecord(container, chain, d);
    for (const RunDesc& run : kRuns)
        BindRun(container, chain, run);
    for (const RecordDesc& d : kGateRecords)
    {
        // The engine range is narrowed before the record is bound, so the bind already meets a
        // parameter limited to -12..12.
        if (d.index == kRestParamGateGain)
            NarrowGateGain(chain);
        BindRecord(container, chain, d);
    }
}
