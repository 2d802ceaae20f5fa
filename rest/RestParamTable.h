// The engine parameter table of the restoration container: for each of its
// 157 records the name, text format, flags, bound engine parameter and change
// callback, and the binding of the records to a freshly built chain. It also
// owns the five text formats that only this table uses and the two small
// choice tables behind them (gate knee widths and noise learn times).
#pragma once

struct FxParamFmt;
class HvRestC;
class RestFx;

// Record indexes that the container and the product use by number.
enum RestParamIndex
{
    kRestParamEnable = 0,
    kRestParamGain = 1,
    kRestParamMonGain = 2,
    kRestParamHumSectionEnable = 3,
    kRestParamHumSectionMon = 4,
    kRestParamClickSectionEnable = 18,
    kRestParamClickEnable = 20,
    kRestParamCrackleEnable = 23,
    kRestParamNoiseSectionEnable = 29,
    kRestParamNoiseLearn = 36,
    kRestParamNoiseLearnTime = 37,
    kRestParamFloorL = 41,   // 31 records
    kRestParamFloorR = 72,   // 31 records
    kRestParamThrScale = 103,  // 11 records
    kRestParamAmtScale = 114,  // 11 records
    kRestParamAttScale = 125,  // 11 records
    kRestParamRelScale = 136,  // 11 records
    kRestParamGateEnable = 147,  // the product's host parameter 0
    kRestParamGateMon = 148,
    kRestParamGateThresh = 149,
    kRestParamGateRatio = 150,
    kRestParamGateAttack = 151,
    kRestParamGateRelease = 152,
    kRestParamGateLook = 153,
    kRestParamGateKnee = 154,
    kRestParamGateGain = 155,
    kRestParamGateMonGain = 156,
    kRestNumParams = 157
};

enum
{
    kRestNumFloorBands = 31,
    kRestNumScalePoints = 11,
    kRestNumGateKnees = 3,
    kRestNumLearnTimes = 8,
    kRestNumGateLooks = 4
};

// The table's own formats.
extern const FxParamFmt FxFmtLearnTime;
extern const FxParamFmt FxFmtLookahead;
extern const FxParamFmt FxFmtNoiseKnee;
extern const FxParamFmt FxFmtGateKnee;
extern const FxParamFmt FxFmtScale;

// Their value-text callbacks: at most size - 1 characters, always terminated.
void FxFmtLearnTimeValue(const FxParamFmt* fmt, float value, char* out, int size);
void FxFmtLookaheadValue(const FxParamFmt* fmt, float value, char* out, int size);
void FxFmtNoiseKneeValue(const FxParamFmt* fmt, float value, char* out, int size);
void FxFmtGateKneeValue(const FxParamFmt* fmt, float value, char* out, int size);

// Choice tables; an index outside the table gives its first or last entry.
const char* LearnTimeName(int index);
float LearnTimeSeconds(int index);
const char* GateKneeName(int index);
float GateKneeDb(int index);
// The gate lookahead of a "Gate look" index (0, 1, 2, 5 ms), index clamped to 0..3.
float GateLookMs(int index);

// Binds all 157 records of the container to the chain's engine parameters,
// in index order. Narrows the gate's gain parameter to -12..12 dB just before
// its record is bound.
void RestParamTableBind(HvRestC* container, RestFx* chain);
