/*
 * Turns parameter values into display texts and typed texts back into values, steered by a
 * constant record. For display, a record's full-text callback wins; otherwise the value text and
 * the unit text are built separately, each from its callback or else from the record's strings,
 * and joined. For parsing, the record's callback wins; otherwise the first number found in the
 * text is taken. No state is kept between calls.
 */
#include "FxParamFmt.h"

#include "HvPlatform.h"
#include "TextScanner.h"

#include <cstring>

namespace
{
const char kNumberStart[] = "+-0123456789.";

// Copies src into out (size characters including the terminator).
void CopyText(char* out, size_t size, const char* src)
{
    // With size 0, size - 1 would wrap to the largest size_t and the copy would no longer be
    // bounded.
    if (size == 0)
        return;
    size_t n = strlen(src);
    if (n > size - 1)
        n = size - 1;
    memcpy(out, src, n);
    out[n] = '\0';
}

void FormatValue(char* out, int size, const char* format, double value)
{
    if (size <= 0)
        return;
    HvPlatformFormat(out, static_cast<size_t>(size), format, value);
}

// A value typed by a person: blanks, one optional "+" directly before the
// digits, then the number reader's shapes.
bool ReadTypedNumber(TextScanner* scanner, const char** text, double* out)
{
    const char* p = *text;
    while (TextIsBlank(*p))
        ++p;
    // The plus is skipped only when a digit or point follows, so in "+-5" it stays in place for
    // the number reader to judge.
    if (*p == '+' && (TextIsDigit(p[1]) || p[1] == '.'))
        ++p;
    *text = p;
    return TextScannerReadDouble(scanner, text, out);
}

// The typed number at the start of text and what follows it; 0 when none.
bool ReadTypedNumberAt(const char** text, double* out)
{
    TextScanner scanner;
    TextScannerInit(&scanner);
    const bool ok = ReadTypedNumber(&scanner, text, out);
    TextScannerFree(&scanner);
    if (!ok)
        *out = 0.0;
    return ok;
}

// The generic rule's reading: the number that starts at the first character
// that can begin one, whatever precedes it ("x-7", "rel 40"); 0 when none.
// Every parse callback reads its number this way, so that a text means the
// same number whichever parameter it is typed into.
bool ReadNumberAnywhere(const char** text, double* out)
{
    *text += strcspn(*text, kNumberStart);
    return ReadTypedNumberAt(text, out);
}

const char* SkipBlanks(const char* p)
{
    while (TextIsBlank(*p))
        ++p;
    return p;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
    {
        const char ca = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
        const char cb = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (ca != cb)
            return false;
    }
    // The loop ends when either text does; they match only if both ended, so "O" does not equal
    // "ON".
    return *a == *b;
}
}

bool FxParamReadTypedNumber(const char** text, double* out)
{
    return ReadTypedNumberAt(text, out);
}

char* FxParamFmtValueText(const FxParamFmt* fmt, float value, char* out)
{
    if (fmt->valueText != nullptr)
        fmt->valueText(fmt, value, out, kFxParamTextSize);
    else
        FormatValue(out, kFxParamTextSize, fmt->format != nullptr ? fmt->format : "", value);
    out[kFxParamTextSize - 1] = '\0';
    return out;
}

char* FxParamFmtUnitText(const FxParamFmt* fmt, float value, char* out)
{
    if (fmt->unitText != nullptr)
    {
        fmt->unitText(fmt, value, out, kFxParamTextSize);
        out[kFxParamTextSize - 1] = '\0';
    }
    else
    {
        CopyText(out, kFxParamTextSize, fmt->unit != nullptr ? fmt->unit : "");
    }
    return out;
}

char* FxParamFmtToText(const FxParamFmt* fmt, float value, char* out)
{
    if (fmt->fullText != nullptr)
    {
        fmt->fullText(fmt, value, out, kFxParamTextSize);
        out[kFxParamTextSize - 1] = '\0';
        return out;
    }
    char valueText[kFxParamTextSize];
    char unitText[kFxParamTextSize];
    FxParamFmtValueText(fmt, value, valueText);
    FxParamFmtUnitText(fmt, value, unitText);

    // Holds two texts of 127 characters, the blank and the terminator, so strcat stays inside; the
    // final copy cuts the result to 127.
    char text[2 * kFxParamTextSize + 1];
    CopyText(text, sizeof text, valueText);
    if (unitText[0] != '\0')
    {
        strcat(text, " ");
        strcat(text, unitText);
    }
    CopyText(out, kFxParamTextSize, text);
    return out;
}

float FxParamFmtFromText(const FxParamFmt* fmt, const char* text)
{
    // Catches null before a callback runs, since the parse callbacks here use text unchecked.
    if (text == nullptr)
        return 0.0f;
    if (fmt->parse != nullptr)
        return fmt->parse(fmt, text);
    double value = 0.0;
    ReadNumberAnywhere(&text, &value);
    return static_cast<float>(value);
}

// Stores the unit and format pointers without copying, so both strings must live as long as the
// record. A unit callback has to be set afterwards, because unitText is cleared here.
void FxParamFmtInit(FxParamFmt* fmt, const char* unit, const char* format, FxParamFmtTextFn valueText,
                    FxParamFmtTextFn fullText, FxParamFmtParseFn parse)
{
    fmt->unitText = nullptr;
    fmt->valueText = valueText;
    fmt->fullText = fullText;
    fmt->parse = parse;
    fmt->spare = nullptr;
    fmt->unit = unit != nullptr ? unit : "";
    fmt->format = format != nullptr ? format : "";
}

// 440 gives "440 Hz", 1500 gives "1.50 kHz" and 12000 gives "12.0 kHz".
void FxFmtFreqText(const FxParamFmt*, float value, char* out, int size)
{
    const double v = value;
    if (v < 1000.0)
        FormatValue(out, size, "%.0f Hz", v);
    else if (v < 10000.0)
        FormatValue(out, size, "%.2f kHz", v / 1000.0);
    else
        FormatValue(out, size, "%.1f kHz", v / 1000.0);
}

void FxFmtTimeMsText(const FxParamFmt*, float value, char* out, int size)
{
    const double v = value;
    if (v < 1.0)
        FormatValue(out, size, "%.2f ms", v);
    else if (v < 10.0)
        FormatValue(out, size, "%.1f ms", v);
    else
        FormatValue(out, size, "%.0f ms", v);
}

// The limits sit where rounding would add a digit: with two decimals, values from 9.995 would
// round up to "10.00", so from there one decimal is used and the text is "10.0".
void FxFmtFreqFineValue(const FxParamFmt*, float value, char* out, int size)
{
    const double v = value;
    if (v < 9.995)
        FormatValue(out, size, "%.2f", v);
    else if (v < 99.95)
        FormatValue(out, size, "%.1f", v);
    else
        FormatValue(out, size, "%.0f", v);
}

// The scheme of FxFmtFreqFineValue with five digits: 1.5 gives "1.5000", 440 gives "440.00".
void FxFmtPreciseValue(const FxParamFmt*, float value, char* out, int size)
{
    const double v = value;
    if (v < 9.99995)
        FormatValue(out, size, "%.4f", v);
    else if (v < 99.9995)
        FormatValue(out, size, "%.3f", v);
    else if (v < 999.995)
        FormatValue(out, size, "%.2f", v);
    else if (v < 9999.95)
        FormatValue(out, size, "%.1f", v);
    else
        FormatValue(out, size, "%.0f", v);
}

void FxFmtOnOffValue(const FxParamFmt*, float value, char* out, int size)
{
    if (size > 0)
        CopyText(out, static_cast<size_t>(size), value >= 0.5f ? "On" : "Off");
}

float FxFmtOnOffParse(const FxParamFmt*, const char* text)
{
    // The whole text has to match, in either letter case: "on" gives 1, while "Off" or an empty
    // text gives 0.
    return EqualsIgnoringCase(text, "ON") ? 1.0f : 0.0f;
}

float FxFmtFreqParse(const FxParamFmt*, const char* text)
{
    double number = 0.0;
    if (!ReadNumberAnywhere(&text, &number))
        return 0.0f;
    // The read moved text past the number, so the first character after the blanks starts the
    // unit: "1.5 kHz" gives 1500 and "5" gives 5000. "12k" meets both conditions below but is
    // scaled once.
    const char* p = SkipBlanks(text);
    const bool kilo = *p == 'k' || *p == 'K';
    // A number below 20 cannot be an audible frequency in Hz: it means kHz.
    return static_cast<float>(kilo || number < 20.0 ? number * 1000.0 : number);
}

float FxFmtMsParse(const FxParamFmt*, const char* text)
{
    double number = 0.0;
    if (!ReadNumberAnywhere(&text, &number))
        return 0.0f;
    // Looking at the first letter alone keeps "2 ms" at 2, while "2 s" becomes 2000.
    const char* p = SkipBlanks(text);
    // Seconds typed into a milliseconds parameter.
    const bool seconds = *p == 's' || *p == 'S';
    return static_cast<float>(seconds ? number * 1000.0 : number);
}

// 0 and negative numbers pass through unchanged, so a shown "-6.0 dB" reads back as -6.
float FxFmtCutDbParse(const FxParamFmt*, const char* text)
{
    double number = 0.0;
    if (!ReadNumberAnywhere(&text, &number))
        return 0.0f;
    // A cut typed as 6 means -6 dB.
    return static_cast<float>(number > 0.0 ? -number : number);
}

float FxFmtRatioParse(const FxParamFmt*, const char* text)
{
    // The shown text 1:4.0 reads back as 4.
    const char* colon = strchr(text, ':');
    // Without the skip, "1:4.0" would read as 1; a plain "4" has no colon and is read from its
    // start.
    const char* p = colon != nullptr ? colon + 1 : text;
    double number = 0.0;
    ReadNumberAnywhere(&p, &number);
    return static_cast<float>(number);
}

// The general records: unitText, valueText, fullText, parse, spare, unit, format.
const FxParamFmt FxFmtFreq = { nullptr, nullptr, FxFmtFreqText, FxFmtFreqParse, nullptr, "Hz", "%.0f" };
const FxParamFmt FxFmtTimeMs = { nullptr, nullptr, FxFmtTimeMsText, FxFmtMsParse, nullptr, "ms", "%.0f" };
// The value callback takes precedence over the format string, while the unit still comes from the
// record, so 440 shows as "440 Hz".
const FxParamFmt FxFmtFreqFine = { nullptr, FxFmtFreqFineValue, nullptr, nullptr, nullptr, "Hz", "%.3f" };
const FxParamFmt FxFmtMs = { nullptr, nullptr, nullptr, FxFmtMsParse, nullptr, "ms", "%.0f" };
const FxParamFmt FxFmtOnOff = { nullptr, FxFmtOnOffValue, nullptr, FxFmtOnOffParse, nullptr, "", "" };
const FxParamFmt FxFmtOctaves = { nullptr, nullptr, nullptr, nullptr, nullptr, "oct", "%.3f" };
const FxParamFmt FxFmtCutDb = { nullptr, nullptr, nullptr, FxFmtCutDbParse, nullptr, "dB", "%.1f" };
const FxParamFmt FxFmtFreqPrecise = { nullptr, FxFmtPreciseValue, nullptr, nullptr, nullptr, "Hz", "%.3f" };
// Without a parse callback the typed sign is kept: 6 stays 6, where FxFmtCutDb makes it -6.
const FxParamFmt FxFmtDb = { nullptr, nullptr, nullptr, nullptr, nullptr, "dB", "%.1f" };
const FxParamFmt FxFmtInt = { nullptr, nullptr, nullptr, nullptr, nullptr, "", "%.0f" };
// The prefix is part of the format, so 4 shows as "1:4.0"; FxFmtRatioParse undoes it.
const FxParamFmt FxFmtRatioOneTo = { nullptr, nullptr, nullptr, FxFmtRatioParse, nullptr, "", "1:%.1f" };
