// How a parameter's plain value is shown as text and how a typed text becomes
// a value again. A record combines optional callbacks with a printf format and
// a unit, so the common case (a number with fixed decimals and a unit) needs
// no code. Records are static and immutable; the functions keep no state.
#pragma once

struct FxParamFmt;

// Writes at most size - 1 characters into out and always terminates.
typedef void (*FxParamFmtTextFn)(const FxParamFmt* fmt, float value, char* out, int size);
typedef float (*FxParamFmtParseFn)(const FxParamFmt* fmt, const char* text);

struct FxParamFmt
{
    FxParamFmtTextFn unitText;   // unit for a value, or null
    FxParamFmtTextFn valueText;  // value without unit, or null
    FxParamFmtTextFn fullText;   // complete display text, or null
    FxParamFmtParseFn parse;     // value from text, or null
    const void* spare;           // always null
    const char* unit;            // "" for none
    const char* format;          // printf format of the value, "" for none
};

// Display texts are at most 127 characters: out needs kFxParamTextSize.
enum { kFxParamTextSize = 128 };

// The display text: value text, a blank and the unit (when there is one).
char* FxParamFmtToText(const FxParamFmt* fmt, float value, char* out);
// The value without its unit.
char* FxParamFmtValueText(const FxParamFmt* fmt, float value, char* out);
// The unit alone.
char* FxParamFmtUnitText(const FxParamFmt* fmt, float value, char* out);
// The value of a typed text; 0 when no number can be read. Not limited to a range.
float FxParamFmtFromText(const FxParamFmt* fmt, const char* text);
// Fills a record at run time (unit and format "" when null).
void FxParamFmtInit(FxParamFmt* fmt, const char* unit, const char* format, FxParamFmtTextFn valueText,
                    FxParamFmtTextFn fullText, FxParamFmtParseFn parse);

// The general records.
extern const FxParamFmt FxFmtFreq;
extern const FxParamFmt FxFmtTimeMs;
extern const FxParamFmt FxFmtFreqFine;
extern const FxParamFmt FxFmtMs;
extern const FxParamFmt FxFmtOnOff;
extern const FxParamFmt FxFmtOctaves;
extern const FxParamFmt FxFmtCutDb;
extern const FxParamFmt FxFmtFreqPrecise;
extern const FxParamFmt FxFmtDb;
extern const FxParamFmt FxFmtInt;
extern const FxParamFmt FxFmtRatioOneTo;

// Their callbacks, for records of other modules that share them.
void FxFmtFreqText(const FxParamFmt* fmt, float value, char* out, int size);
void FxFmtTimeMsText(const FxParamFmt* fmt, float value, char* out, int size);
void FxFmtFreqFineValue(const FxParamFmt* fmt, float value, char* out, int size);
void FxFmtPreciseValue(const FxParamFmt* fmt, float value, char* out, int size);
void FxFmtOnOffValue(const FxParamFmt* fmt, float value, char* out, int size);
float FxFmtOnOffParse(const FxParamFmt* fmt, const char* text);
float FxFmtFreqParse(const FxParamFmt* fmt, const char* text);
float FxFmtMsParse(const FxParamFmt* fmt, const char* text);
float FxFmtCutDbParse(const FxParamFmt* fmt, const char* text);
float FxFmtRatioParse(const FxParamFmt* fmt, const char* text);

// Reads a number typed by a person at the start of text (after blanks): the
// number reader's shapes, plus one leading "+". False when there is none;
// *text moves past what was taken. For the typed-text paths only: stored
// files keep the number reader's own rule.
bool FxParamReadTypedNumber(const char** text, double* out);
