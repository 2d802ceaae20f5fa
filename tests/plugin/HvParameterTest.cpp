// The host's view of the ten parameters and the bypass: names, units, ranges,
// steps, value texts and typed-text parsing, on the real engine records.
#include "FxParam.h"
#include "HvParameter.h"
#include "PluginTestEnvironment.h"
#include "VlmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class HostParameterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = vlmtest::MakeProcessor();
        ASSERT_NE(processor, nullptr);
        ASSERT_EQ(processor->getParameters().size(), 10);
    }

    HvParameter& Param(int i) { return *processor->getParam(i); }
    HvBypassParameter& Bypass() { return *dynamic_cast<HvBypassParameter*>(processor->getBypassParameter()); }
    float Normalised(int i, float plain) { return Param(i).toNormalized(plain); }

    std::unique_ptr<VlmProcessor> processor;
};

struct ParamCase
{
    const char* name;
    const char* label;
    float min;
    float max;
    int steps;  // 0: continuous
};

const ParamCase kParams[10] = {
    { "Velmora enable", "", 0, 1, 2 },  { "Velmora mon", "", 0, 1, 2 },    { "Gate thresh", "dB", -72, 0, 0 },
    { "Gate ratio", "", 1, 50, 0 },     { "Gate att", "ms", 0.1f, 1000, 0 }, { "Gate rel", "ms", 1, 2000, 0 },
    { "Gate look", "", 0, 3, 4 },       { "Gate knee", "", 0, 2, 3 },      { "Velmora gain", "dB", -12, 12, 0 },
    { "Velmora mon gain", "dB", -12, 12, 0 },
};

TEST_F(HostParameterTest, TenParametersWithTheirNamesUnitsRangesAndSteps)
{
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(kParams[i].name);
        HvParameter& p = Param(i);
        EXPECT_EQ(p.getIndex(), i);
        EXPECT_EQ(p.getName(128), kParams[i].name);
        EXPECT_EQ(p.getLabel(), kParams[i].label);
        EXPECT_FLOAT_EQ(p.getMinValue(), kParams[i].min);
        EXPECT_FLOAT_EQ(p.getMaxValue(), kParams[i].max);
        if (kParams[i].steps > 0)
        {
            EXPECT_TRUE(p.isDiscrete());
            EXPECT_EQ(p.getNumSteps(), kParams[i].steps);
        }
        else
        {
            EXPECT_FALSE(p.isDiscrete());
            EXPECT_EQ(p.getNumSteps(), 2147483647);
        }
        // The host automates the enable through the bypass only.
        EXPECT_EQ(p.isAutomatable(), i != 0);
        EXPECT_EQ(p.changesLatency(), i == 0 || i == 6);
    }
}

TEST_F(HostParameterTest, NamesAreCutToTheHostsLength)
{
    EXPECT_EQ(Param(2).getName(4), "Gate");
    EXPECT_EQ(Param(2).getName(0), "");
    EXPECT_EQ(Param(2).getName(500), "Gate thresh");
    EXPECT_EQ(processor->getParamName(2), "Gate thresh");
}

struct TextCase
{
    int index;
    float plain;
    const char* text;  // without unit
    const char* full;  // with unit, as the editor shows it
};

TEST_F(HostParameterTest, ValueTextsKeepTheirPrecisionAndLeaveTheUnitToTheLabel)
{
    const TextCase cases[] = {
        { 0, 1, "On", "On" },
        { 1, 0, "Off", "Off" },
        { 2, -40, "-40.0", "-40.0 dB" },
        { 3, 50, "1:50.0", "1:50.0" },
        { 4, 0.1f, "0.10", "0.10 ms" },  // not "0": the attack's own text keeps its decimals
        { 4, 2, "2.0", "2.0 ms" },
        { 4, 30, "30", "30 ms" },
        { 5, 30, "30", "30 ms" },
        { 6, 2, "2 ms", "2 ms" },
        { 6, 0, "Off", "Off" },
        { 7, 0, "Soft", "Soft" },
        { 7, 2, "Hard", "Hard" },
        { 8, -12, "-12.0", "-12.0 dB" },
        { 9, 0, "0.0", "0.0 dB" },
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(std::string(kParams[c.index].name) + " " + c.text);
        const float v = Normalised(c.index, c.plain);
        EXPECT_EQ(Param(c.index).getText(v, 128), c.text);
        EXPECT_EQ(Param(c.index).getTextForValue(v), c.full);
    }
}

TEST_F(HostParameterTest, TextLengthZeroMeansTheWholeText)
{
    const float v = Normalised(2, -40);
    EXPECT_EQ(Param(2).getText(v, 0), "-40.0");
    EXPECT_EQ(Param(2).getText(v, 3), "-40");
    // The processor's text of the current value: the number alone.
    EXPECT_EQ(processor->getParamText(2), "-40.0");
}

struct ParseCase
{
    int index;
    const char* text;
    float plain;
};

// The test process uses a decimal-comma locale: these must still read the point.
TEST_F(HostParameterTest, TypedTextsParseToTheirValueWithinTheRange)
{
    const ParseCase cases[] = {
        { 2, "-24.5 dB", -24.5f },  // threshold: a number and a unit
        { 2, "6", -6 },             // a cut typed without its sign
        { 2, "-100", -72 },         // limited to the range
        { 3, "1:4.0", 4 },          // the ratio as it is shown
        { 3, "8", 8 },
        { 4, "0.5", 0.5f },
        { 5, "0.5 s", 500 },        // seconds typed into milliseconds
        { 5, "9 s", 2000 },
        { 6, "x3", 3 },             // generic rule: what precedes the number is skipped
        { 6, "none", 0 },           // no number reads as 0
        { 8, "gain -3.5 dB", -3.5f },
        { 8, "q-7", -7 },
        { 8, "abc", 0 },
        { 0, "off", 0 },
        { 0, "ON", 1 },
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(std::string(kParams[c.index].name) + " \"" + c.text + "\"");
        const float v = Param(c.index).getValueForText(c.text);
        EXPECT_NEAR(v, Normalised(c.index, c.plain), 1e-6f);
        EXPECT_NEAR(Param(c.index).getParamInfo()->FromNormalized(v), c.plain, 1e-3f * std::fabs(c.plain) + 1e-5f);
    }
}

TEST_F(HostParameterTest, HostValuesMapToPlainValuesAndBack)
{
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(kParams[i].name);
        HvParameter& p = Param(i);
        p.setValue(1.0f);
        EXPECT_FLOAT_EQ(p.getPlainValue(), kParams[i].max);
        p.setValue(0.0f);
        EXPECT_FLOAT_EQ(p.getPlainValue(), kParams[i].min);
        p.setValue(0.5f);
        // A stepped parameter lands on its nearest step.
        const float tolerance = kParams[i].steps > 0 ? 0.5f / static_cast<float>(kParams[i].steps - 1) : 1e-5f;
        EXPECT_NEAR(p.getValue(), 0.5f, tolerance + 1e-6f);
        // Out of range and not a number: limited, and ignored.
        p.setValue(7.0f);
        EXPECT_FLOAT_EQ(p.getPlainValue(), kParams[i].max);
        p.setValue(std::nanf(""));
        EXPECT_FLOAT_EQ(p.getPlainValue(), kParams[i].max);
    }
}

TEST_F(HostParameterTest, TheBypassIsTheInverseOfTheEnable)
{
    HvBypassParameter& bypass = Bypass();
    HvParameter& enable = Param(0);
    EXPECT_EQ(bypass.getName(2), "Bypass");
    EXPECT_TRUE(bypass.isAutomatable());
    EXPECT_EQ(bypass.getNumSteps(), 2);
    EXPECT_TRUE(bypass.isDiscrete());
    EXPECT_FLOAT_EQ(bypass.getDefaultValue(), 0.0f);
    EXPECT_FLOAT_EQ(enable.getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ(bypass.getValue(), 0.0f);

    bypass.setValue(1.0f);
    EXPECT_FLOAT_EQ(enable.getPlainValue(), 0.0f);
    EXPECT_FLOAT_EQ(bypass.getValue(), 1.0f);
    bypass.setValue(0.0f);
    EXPECT_FLOAT_EQ(enable.getPlainValue(), 1.0f);
    bypass.setValue(0.3f);  // any value but 0 bypasses
    EXPECT_FLOAT_EQ(enable.getPlainValue(), 0.0f);

    EXPECT_EQ(bypass.getText(0.3f, 10), "On");
    EXPECT_EQ(bypass.getText(0.0f, 10), "Off");
}

TEST_F(HostParameterTest, DefaultsAndValuesAfterCreationAreTheFirstFactoryPreset)
{
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(kParams[i].name);
        EXPECT_FLOAT_EQ(Param(i).getPlainValue(), vlmtest::kFastGate[i]);
        EXPECT_FLOAT_EQ(Param(i).getParamInfo()->GetDefault(), vlmtest::kFastGate[i]);
        EXPECT_FLOAT_EQ(Param(i).getDefaultValue(), Normalised(i, vlmtest::kFastGate[i]));
    }
}
}
