/*
 * Checks the conversion between parameter values and their texts in both directions, using tables
 * of cases that each name a format record. Showing a value goes through the record's printf format
 * and unit, or through a callback that replaces them. Parsing uses either the record's own
 * callback or the generic rule, which takes the first number found and gives 0 when there is none.
 * Both directions must use a decimal point whatever the process locale is.
 */
#include "FxParamFmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The returned text is copied into the std::string while the local buffer still exists.
std::string ToText(const FxParamFmt& fmt, float value)
{
    char out[kFxParamTextSize];
    return FxParamFmtToText(&fmt, value, out);
}

std::string ValueText(const FxParamFmt& fmt, float value)
{
    char out[kFxParamTextSize];
    return FxParamFmtValueText(&fmt, value, out);
}

struct ShowCase
{
    const FxParamFmt* fmt;
    float value;
    const char* text;
};

// The empty fixture only ties the case type to the TEST_P body, and a distinct fixture per
// direction keeps the two tables apart.
class FxParamFmtShow : public ::testing::TestWithParam<ShowCase>
{
};

struct ParseCase
{
    const FxParamFmt* fmt;
    const char* text;
    float value;
};

class FxParamFmtParse : public ::testing::TestWithParam<ParseCase>
{
};
}

// The test process runs with a decimal-comma locale when one is installed:
// every text here must still carry a decimal point.
TEST_P(FxParamFmtShow, DisplayText)
{
    const ShowCase& c = GetParam();
    EXPECT_EQ(ToText(*c.fmt, c.value), c.text) << c.value;
}

// FxFmtFreq chooses unit and decimals from the value before rounding, so 999.9 shows as 1000 Hz
// and 9999 as 10.00 kHz. FxFmtFreqFine takes the rounding into account: 9.996 becomes 10.0 Hz, not
// 10.00 Hz. FxFmtFreqPrecise keeps five significant digits in these cases, from 1.5000 to 20000.
// The switch reads 0.49 as Off.
INSTANTIATE_TEST_SUITE_P(
    Records, FxParamFmtShow,
    ::testing::Values(ShowCase { &FxFmtDb, -40.0f, "-40.0 dB" }, ShowCase { &FxFmtRatioOneTo, 4.0f, "1:4.0" },
                      ShowCase { &FxFmtOnOff, 1.0f, "On" }, ShowCase { &FxFmtOnOff, 0.49f, "Off" },
                      ShowCase { &FxFmtFreq, 15000.0f, "15.0 kHz" }, ShowCase { &FxFmtFreq, 250.0f, "250 Hz" },
                      ShowCase { &FxFmtFreq, 999.9f, "1000 Hz" }, ShowCase { &FxFmtFreq, 1000.0f, "1.00 kHz" },
                      ShowCase { &FxFmtFreq, 9999.0f, "10.00 kHz" }, ShowCase { &FxFmtTimeMs, 0.5f, "0.50 ms" },
                      ShowCase { &FxFmtTimeMs, 2.5f, "2.5 ms" }, ShowCase { &FxFmtTimeMs, 30.0f, "30 ms" },
                      ShowCase { &FxFmtInt, 3.0f, "3" }, ShowCase { &FxFmtMs, 80.0f, "80 ms" },
                      ShowCase { &FxFmtOctaves, 0.5f, "0.500 oct" }, ShowCase { &FxFmtCutDb, -6.0f, "-6.0 dB" },
                      ShowCase { &FxFmtFreqFine, 5.0f, "5.00 Hz" }, ShowCase { &FxFmtFreqFine, 9.996f, "10.0 Hz" },
                      ShowCase { &FxFmtFreqFine, 50.0f, "50.0 Hz" }, ShowCase { &FxFmtFreqFine, 120.0f, "120 Hz" },
                      ShowCase { &FxFmtFreqPrecise, 1.5f, "1.5000 Hz" },
                      ShowCase { &FxFmtFreqPrecise, 60.0f, "60.000 Hz" },
                      ShowCase { &FxFmtFreqPrecise, 440.0f, "440.00 Hz" },
                      ShowCase { &FxFmtFreqPrecise, 5000.0f, "5000.0 Hz" },
                      ShowCase { &FxFmtFreqPrecise, 20000.0f, "20000 Hz" }));

TEST(FxParamFmtText, ValueAndUnitTextsApart)
{
    char unit[kFxParamTextSize];
    EXPECT_EQ(ValueText(FxFmtFreq, 1500.0f), "1500");  // plain printf text of a fullText record
    // -3.25 is exact in binary and lies halfway between two texts; printf rounds the tie to the
    // even digit, giving -3.2.
    EXPECT_EQ(ValueText(FxFmtDb, -3.25f), "-3.2");
    EXPECT_EQ(ValueText(FxFmtOnOff, 0.0f), "Off");
    EXPECT_STREQ(FxParamFmtUnitText(&FxFmtDb, 0.0f, unit), "dB");
    // A format without a unit yields an empty text, not a null pointer.
    EXPECT_STREQ(FxParamFmtUnitText(&FxFmtInt, 0.0f, unit), "");
}

TEST(FxParamFmtText, CallbacksAndFormatsAreCutTo127Characters)
{
    static const char longUnit[] =
        "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"
        "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu";
    FxParamFmt fmt;
    // The number, the space and the unit together exceed the buffer, so the end of the unit is
    // lost and the number survives. The 127 characters leave room for the terminating zero.
    FxParamFmtInit(&fmt, longUnit, "%.0f", nullptr, nullptr, nullptr);
    EXPECT_EQ(fmt.unitText, nullptr);
    EXPECT_EQ(fmt.spare, nullptr);
    const std::string text = ToText(fmt, 12.0f);
    EXPECT_EQ(text.size(), 127u);
    EXPECT_EQ(text.substr(0, 4), "12 u");

    FxParamFmt bare;
    // Null unit and format are replaced by empty strings, so later code can read them without a
    // check. The display text is then empty too, without the space that normally separates number
    // and unit.
    FxParamFmtInit(&bare, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(bare.unit, "");
    EXPECT_STREQ(bare.format, "");
    EXPECT_EQ(ToText(bare, 1.0f), "");
}

TEST_P(FxParamFmtParse, TypedText)
{
    const ParseCase& c = GetParam();
    EXPECT_FLOAT_EQ(FxParamFmtFromText(c.fmt, c.text), c.value) << '"' << c.text << '"';
}

// FxFmtFreq takes small numbers as kilohertz, even when Hz follows: 15 gives 15000 while 250 stays
// 250. The time formats multiply by 1000 for a bare s but not for ms. FxFmtCutDb makes the result
// negative whatever sign was typed. FxFmtRatioOneTo reads the number after the first colon if
// there is one, so 4:1 gives 1. FxFmtOnOff accepts just the whole word on, in any case; even 1
// means off.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, FxParamFmtParse,
    ::testing::Values(
        ParseCase { &FxFmtFreq, "15", 15000.0f }, ParseCase { &FxFmtFreq, "15k", 15000.0f },
        ParseCase { &FxFmtFreq, "15 Hz", 15000.0f }, ParseCase { &FxFmtFreq, "1500", 1500.0f },
        ParseCase { &FxFmtFreq, "1.5 k", 1500.0f }, ParseCase { &FxFmtFreq, "1.5 K", 1500.0f },
        ParseCase { &FxFmtFreq, "kHz", 0.0f }, ParseCase { &FxFmtFreq, "", 0.0f },
        ParseCase { &FxFmtFreq, "+250", 250.0f }, ParseCase { &FxFmtTimeMs, "2s", 2000.0f },
        ParseCase { &FxFmtMs, "2 s", 2000.0f }, ParseCase { &FxFmtMs, "250", 250.0f },
        ParseCase { &FxFmtMs, "2 ms", 2.0f }, ParseCase { &FxFmtMs, "0.5S", 500.0f },
        ParseCase { &FxFmtMs, "+30", 30.0f }, ParseCase { &FxFmtMs, "none", 0.0f },
        ParseCase { &FxFmtCutDb, "6", -6.0f }, ParseCase { &FxFmtCutDb, "-6", -6.0f },
        ParseCase { &FxFmtCutDb, "+6", -6.0f }, ParseCase { &FxFmtCutDb, "x", 0.0f },
        ParseCase { &FxFmtRatioOneTo, "4", 4.0f }, ParseCase { &FxFmtRatioOneTo, "1:4", 4.0f },
        ParseCase { &FxFmtRatioOneTo, "1:4.0", 4.0f }, ParseCase { &FxFmtRatioOneTo, "4:1", 1.0f },
        ParseCase { &FxFmtRatioOneTo, "+2.5", 2.5f }, ParseCase { &FxFmtRatioOneTo, "1:", 0.0f },
        ParseCase { &FxFmtOnOff, "on", 1.0f }, ParseCase { &FxFmtOnOff, "On", 1.0f },
        ParseCase { &FxFmtOnOff, "ON", 1.0f }, ParseCase { &FxFmtOnOff, "off", 0.0f },
        ParseCase { &FxFmtOnOff, "1", 0.0f }, ParseCase { &FxFmtOnOff, "onx", 0.0f }));

// A callback finds its number where the generic rule does: text before the
// first character that can start a number is passed over.
INSTANTIATE_TEST_SUITE_P(
    CallbacksSkipLeadingText, FxParamFmtParse,
    ::testing::Values(ParseCase { &FxFmtCutDb, "x-7", -7.0f }, ParseCase { &FxFmtCutDb, "cut 6 dB", -6.0f },
                      ParseCase { &FxFmtMs, "rel 40", 40.0f }, ParseCase { &FxFmtMs, "rel 2 s", 2000.0f },
                      ParseCase { &FxFmtTimeMs, "x5", 5.0f }, ParseCase { &FxFmtTimeMs, "att +0.5", 0.5f },
                      ParseCase { &FxFmtFreq, "f 15k", 15000.0f }, ParseCase { &FxFmtFreq, "at 250 Hz", 250.0f },
                      ParseCase { &FxFmtRatioOneTo, "ratio 4", 4.0f }, ParseCase { &FxFmtRatioOneTo, "x:1:8", 1.0f }));

// A sign belongs to the number only when it stands directly before it. Text without a readable
// number gives 0, which the caller cannot tell from a typed zero.
INSTANTIATE_TEST_SUITE_P(
    GenericRule, FxParamFmtParse,
    ::testing::Values(ParseCase { &FxFmtDb, "gain -3.5 dB", -3.5f }, ParseCase { &FxFmtDb, "", 0.0f },
                      ParseCase { &FxFmtDb, "-12.25", -12.25f }, ParseCase { &FxFmtDb, "dB", 0.0f },
                      // A typed leading plus means the number.
                      ParseCase { &FxFmtDb, "+3", 3.0f }, ParseCase { &FxFmtDb, "gain +3.5 dB", 3.5f },
                      ParseCase { &FxFmtDb, "+.5", 0.5f },
                      // Only one plus, right before the number.
                      ParseCase { &FxFmtDb, "++3", 0.0f }, ParseCase { &FxFmtDb, "+ 3", 0.0f },
                      ParseCase { &FxFmtInt, "7", 7.0f }, ParseCase { &FxFmtOctaves, "0.333", 0.333f }));

TEST(FxParamFmtTyped, ReaderAcceptsOnePlusAndMovesPastTheNumber)
{
    const char* text = "  +12.5 dB";
    double value = 0.0;
    // The reader skips leading blanks and moves the caller's pointer behind the number, so a
    // parser can go on to look at the unit.
    EXPECT_TRUE(FxParamReadTypedNumber(&text, &value));
    EXPECT_DOUBLE_EQ(value, 12.5);
    EXPECT_STREQ(text, " dB");

    text = "-4";
    EXPECT_TRUE(FxParamReadTypedNumber(&text, &value));
    EXPECT_DOUBLE_EQ(value, -4.0);

    text = "+x";
    EXPECT_FALSE(FxParamReadTypedNumber(&text, &value));
    // A failed read resets the value to 0, so the -4 from the successful read before it does not
    // linger.
    EXPECT_EQ(value, 0.0);
}
