// The Windows module as a Windows host sees it: exports, factory identity,
// parameters, state, latency and gating. Each test builds for the word size of
// the module it loads, so the same tests cover both modules.
#include "WindowsModuleSupport.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <clocale>
#include <cstring>

using namespace Steinberg;
using wintest::ModuleTest;

namespace
{
// JUCE's class identifiers, from the manufacturer and plug-in codes.
constexpr uint32 kManufacturerCode = 0x486C766E;  // "Hlvn"
// Together with the manufacturer code this fills the last two words of both class ids checked
// below. VST3 hosts find a plug-in by its class id, so a changed code would make it a different
// plug-in to them.
constexpr uint32 kPluginCode = 0x564C4D36;        // "VLM6"

// The order matters: entry i is compared with the host's parameter i, and entry 0 is the one
// expected not to be automatable. A new title also needs the loop bound of 10 and the minimum list
// size of 11 raised.
const char* const kParameterTitles[] = {
    "Velmora enable", "Velmora mon", "Gate thresh", "Gate ratio", "Gate att",
    "Gate rel", "Gate look", "Gate knee", "Velmora gain", "Velmora mon gain",
};

// Normalised value of a plain value of a linear record.
double Normalised(double plain, double min, double max)
{
    // Linear, with no clamping, and max must differ from min. For example -18 in the range -72 to
    // 0 gives 54 / 72 = 0.75.
    return (plain - min) / (max - min);
}
}  // namespace

TEST_F(ModuleTest, ExportsTheThreeEntryPointsUnderTheirPlainNames)
{
    EXPECT_NE(module->Export("GetPluginFactory"), nullptr);
    EXPECT_NE(module->Export("InitDll"), nullptr);
    EXPECT_NE(module->Export("ExitDll"), nullptr);
    // The 32-bit module's __stdcall decoration is gone.
    EXPECT_EQ(module->Export("GetPluginFactory@0"), nullptr);
    EXPECT_EQ(module->Export("_GetPluginFactory@0"), nullptr);

    EXPECT_TRUE(module->initDllResult);
    using EntryProc = bool (*)();
    const auto initDll = reinterpret_cast<EntryProc>(module->Export("InitDll"));
    const auto exitDll = reinterpret_cast<EntryProc>(module->Export("ExitDll"));
    // They do nothing else: the factory keeps working across them.
    EXPECT_TRUE(exitDll());
    // Exit is called first and init second, so the pair ends on an init before the factory is used
    // again.
    EXPECT_TRUE(initDll());
    EXPECT_EQ(module->Factory()->countClasses(), 2);
}

TEST_F(ModuleTest, FactoryHoldsTheTwoClassesOfTheProduct)
{
    IPluginFactory* factory = module->Factory();
    PFactoryInfo info {};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Halvorn");

    ASSERT_EQ(factory->countClasses(), 2);
    IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface adds a reference, which the release after the loop gives back.
    // The assertion stops the test before a null factory2 could be used.
    ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)), kResultOk);

    struct Expected
    {
        const char* category;
        FUID id;
    };
    // Listed in factory index order, the audio effect first and its controller second. The two ids
    // differ only in their second word, and entry 1 is used again below for the component's
    // controller id.
    const Expected expected[] = {
        { kVstAudioEffectClass, FUID(0xABCDEF01, 0x9182FAEB, kManufacturerCode, kPluginCode) },
        { kVstComponentControllerClass, FUID(0xABCDEF01, 0x1234ABCD, kManufacturerCode, kPluginCode) },
    };
    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo2 c {};
        ASSERT_EQ(factory2->getClassInfo2(i, &c), kResultOk);
        EXPECT_STREQ(c.category, expected[i].category);
        EXPECT_TRUE(FUID::fromTUID(c.cid) == expected[i].id) << "class " << i;
        EXPECT_STREQ(c.name, "Velmora 6");
        EXPECT_STREQ(c.vendor, "Halvorn");
        EXPECT_STREQ(c.version, "6.05");
        EXPECT_STREQ(c.subCategories, "Fx|Restoration");
        EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
        // Only the first five characters are compared, so the test holds for whichever SDK 3
        // release the module was built with.
        EXPECT_EQ(strncmp(c.sdkVersion, "VST 3", 5), 0) << c.sdkVersion;
    }
    factory2->release();

    vst3host::Instance* instance = NewInstance();
    ASSERT_NE(instance, nullptr);
    TUID controllerId {};
    // A host learns from the component which controller class to create, so this id must be the
    // one the factory lists as its second class.
    ASSERT_EQ(instance->Component()->getControllerClassId(controllerId), kResultOk);
    EXPECT_TRUE(FUID::fromTUID(controllerId) == expected[1].id);
}

TEST_F(ModuleTest, TheHostSeesTenParametersAndTheBypass)
{
    vst3host::Instance* instance = NewInstance();
    ASSERT_NE(instance, nullptr);
    const std::vector<Vst::ParameterInfo> list = instance->Parameters();
    // Ten titled parameters plus the bypass. The assertion also guards the indexing below. A
    // longer list is accepted, and the bypass is found by its flag, not by its position.
    ASSERT_GE(list.size(), 11u);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(vst3host::ToUtf8(list[i].title), kParameterTitles[i]) << "parameter " << i;
        // The gate's enable is not automated: the host's bypass stands for it.
        EXPECT_EQ((list[i].flags & Vst::ParameterInfo::kCanAutomate) != 0, i != 0) << kParameterTitles[i];
        EXPECT_EQ(list[i].flags & Vst::ParameterInfo::kIsBypass, 0) << kParameterTitles[i];
    }
    int bypasses = 0;
    for (const Vst::ParameterInfo& p : list)
        if (p.flags & Vst::ParameterInfo::kIsBypass)
        {
            ++bypasses;
            EXPECT_EQ(vst3host::ToUtf8(p.title), "Bypass");
            EXPECT_NE(p.flags & Vst::ParameterInfo::kCanAutomate, 0);
            EXPECT_EQ(p.defaultNormalizedValue, 0.0);
            EXPECT_EQ(instance->Controller()->getParamNormalized(p.id), 0.0);
            Vst::String128 text {};
            ASSERT_EQ(instance->Controller()->getParamStringByValue(p.id, 1.0, text), kResultOk);
            EXPECT_EQ(vst3host::ToUtf8(text), "On");
            ASSERT_EQ(instance->Controller()->getParamStringByValue(p.id, 0.0, text), kResultOk);
            EXPECT_EQ(vst3host::ToUtf8(text), "Off");
        }
    // The checks inside the loop run only for a flagged parameter, so without this count a list
    // with no bypass would pass unnoticed.
    EXPECT_EQ(bypasses, 1);
    // Steps: two for the switches, four lookahead choices.
    EXPECT_EQ(list[0].stepCount, 1);
    EXPECT_EQ(list[1].stepCount, 1);
    // stepCount is one less than the number of choices, so four choices give 3 and lie at 0, 1/3,
    // 2/3 and 1 in normalised form. The later tests pick lookahead values from these points.
    EXPECT_EQ(list[6].stepCount, 3);
}

TEST_F(ModuleTest, TypedValuesAreReadInTheCLocaleWhateverTheHostsLocale)
{
    // The module shares the C runtime's locale with its host.
    const char* names[] = { "German_Germany.1252", "French_France.1252", "de-DE" };
    bool comma = false;
    // Locale names differ between systems. setlocale returns null and changes nothing for a name
    // it does not know, so the loop stops at the first accepted name and records whether that one
    // uses a decimal comma.
    for (const char* name : names)
        if (setlocale(LC_NUMERIC, name) != nullptr)
        {
            comma = localeconv()->decimal_point[0] == ',';
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no decimal-comma locale";

    vst3host::Instance* instance = NewInstance();
    ASSERT_NE(instance, nullptr);
    const Vst::ParamID thresh = Id(*instance, "Gate thresh");
    Vst::String128 typed {};
    const char text[] = "-24.5 dB";
    // sizeof counts the terminating null too, so nine characters are copied and the wide string is
    // terminated. A plain cast is enough because the text is ASCII.
    for (size_t i = 0; i < sizeof text; ++i)
        typed[i] = static_cast<Vst::TChar>(text[i]);
    // Starts outside the normalised range of 0 to 1, so a call that succeeds without writing a
    // value still fails the comparison.
    Vst::ParamValue value = -1.0;
    ASSERT_EQ(instance->Controller()->getParamValueByString(thresh, typed, value), kResultOk);
    // The expected value is 47.5 / 72, about 0.6597. A parser that followed the comma locale would
    // stop at the point and read -24, giving 0.6667, far outside the tolerance.
    EXPECT_NEAR(value, Normalised(-24.5, -72.0, 0.0), 1e-6);

    Vst::String128 shown {};
    ASSERT_EQ(instance->Controller()->getParamStringByValue(thresh, Normalised(-24.5, -72.0, 0.0), shown), kResultOk);
    const std::string shownText = vst3host::ToUtf8(shown);
    EXPECT_NE(shownText.find("-24.5"), std::string::npos) << shownText;
    EXPECT_EQ(shownText.find(','), std::string::npos) << shownText;
    setlocale(LC_NUMERIC, "C");
}

TEST_F(ModuleTest, StateRestoredIntoANewInstanceGivesTheSameSettings)
{
    vst3host::Instance* first = NewInstance();
    ASSERT_NE(first, nullptr);
    const struct
    {
        const char* title;
        double value;
    } settings[] = {
        { "Gate thresh", Normalised(-18.0, -72.0, 0.0) },
        { "Gate look", 1.0 / 3.0 },
        { "Velmora mon", 1.0 },
        { "Velmora gain", Normalised(3.0, -12.0, 12.0) },
    };
    for (const auto& s : settings)
        first->SetParameter(Id(*first, s.title), s.value);
    const std::vector<uint8_t> state = first->GetState();
    ASSERT_FALSE(state.empty());

    vst3host::Instance* second = NewInstance();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->SetState(state));
    // The restored instance must write back the same bytes, so saving has to be repeatable and
    // must not depend on the instance.
    EXPECT_EQ(second->GetState(), state);
    const std::vector<Vst::ParameterInfo> firstList = first->Parameters();
    const std::vector<Vst::ParameterInfo> secondList = second->Parameters();
    ASSERT_EQ(firstList.size(), secondList.size());
    // Compares the full list, so parameters the test never set must agree as well.
    for (size_t i = 0; i < firstList.size(); ++i)
        EXPECT_NEAR(second->Controller()->getParamNormalized(secondList[i].id),
                    first->Controller()->getParamNormalized(firstList[i].id), 1e-6)
            << vst3host::ToUtf8(firstList[i].title);
    // Checks against the values that were set. Comparing the two instances alone would also pass
    // if both had stayed at their defaults.
    for (const auto& s : settings)
        EXPECT_NEAR(second->Controller()->getParamNormalized(Id(*second, s.title)), s.value, 1e-6) << s.title;
}

TEST_F(ModuleTest, LatencyIsTheLookaheadWhileTheGateIsOn)
{
    vst3host::Instance* instance = NewInstance();
    ASSERT_NE(instance, nullptr);
    std::string error;
    // Factory preset 0: 2 ms of lookahead.
    ASSERT_TRUE(instance->Activate(48000.0, 512, 2, error)) << error;
    // 2 ms at 48000 Hz is 96 samples.
    EXPECT_EQ(instance->Processor()->getLatencySamples(), 96u);
    instance->Deactivate();
    // Lets messages left over from the first activation arrive before the restart count is taken,
    // so that they are not mistaken for the notice expected below.
    vst3host::Instance::PumpMessages(50);
    const int restartsBefore = instance->Handler().restarts;

    // 5 ms at 44100 Hz; the host hears of it when processing is set up again.
    instance->SetParameter(Id(*instance, "Gate look"), 1.0);
    ASSERT_TRUE(instance->Activate(44100.0, 512, 2, error)) << error;
    // 5 ms at 44100 Hz is 220.5 samples, and the reported figure is the whole number below it.
    EXPECT_EQ(instance->Processor()->getLatencySamples(), 220u);
    // The restart notice may come through the message queue after Activate has returned, so the
    // test pumps messages until the count rises. The next line then decides whether it did.
    vst3host::Instance::PumpMessagesUntil([&] { return instance->Handler().restarts > restartsBefore; });
    EXPECT_GT(instance->Handler().restarts, restartsBefore);
    EXPECT_NE(instance->Handler().restartFlags & Vst::kLatencyChanged, 0);
    instance->Deactivate();

    // The gate off: no latency.
    instance->SetParameter(Id(*instance, "Velmora enable"), 0.0);
    ASSERT_TRUE(instance->Activate(44100.0, 512, 2, error)) << error;
    EXPECT_EQ(instance->Processor()->getLatencySamples(), 0u);
}

TEST_F(ModuleTest, GateLowersQuietPassagesAndPassesLoudOnesDelayedByTheLatency)
{
    vst3host::Instance* instance = NewInstance();
    ASSERT_NE(instance, nullptr);
    const double rate = 48000.0;
    std::string error;
    ASSERT_TRUE(instance->Activate(rate, 256, 2, error)) << error;
    const size_t latency = instance->Processor()->getLatencySamples();
    ASSERT_EQ(latency, 96u);

    // Half a second at -6 dBFS, then half a second at -60 dBFS (the preset's
    // threshold is -40 dB).
    const int half = 24000;
    // Both sines are made at full length and the second half is overwritten from the quiet one at
    // the same sample positions, so the level drops at the join while the phase runs on.
    std::vector<std::vector<float>> in = wintest::Sine(2, 2 * half, rate, 1000.0, -6.0);
    const std::vector<std::vector<float>> quiet = wintest::Sine(2, 2 * half, rate, 1000.0, -60.0);
    for (int c = 0; c < 2; ++c)
        for (int n = half; n < 2 * half; ++n)
            in[static_cast<size_t>(c)][static_cast<size_t>(n)] = quiet[static_cast<size_t>(c)][static_cast<size_t>(n)];

    const std::vector<std::vector<float>> out = instance->Render(in, 256, {});
    ASSERT_EQ(out.size(), 2u);
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& x = in[static_cast<size_t>(c)];
        const std::vector<float>& y = out[static_cast<size_t>(c)];
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v));
        // The loud part passes unchanged, later by the reported latency.
        double worst = 0.0;
        // Skips the first 100 ms, where the gate may still be opening, and stops 10 ms before the
        // level drops. Starting at 4800 also keeps the unsigned n - latency from wrapping below
        // zero.
        for (size_t n = 4800; n < static_cast<size_t>(half) - 480; ++n)
            worst = std::max(worst, std::fabs(static_cast<double>(y[n]) - x[n - latency]));
        EXPECT_LT(worst, 1e-3) << "channel " << c;
        // The quiet part is gated away once the release is over.
        const size_t quietFrom = static_cast<size_t>(half) + 4800;
        // Measured from 100 ms after the drop, and relative to the input: the gate must take at
        // least another 40 dB off the quiet sine.
        EXPECT_LT(wintest::RmsDb(y, quietFrom, 2 * static_cast<size_t>(half)),
                  wintest::RmsDb(x, quietFrom, 2 * static_cast<size_t>(half)) - 40.0)
            << "channel " << c;
    }

    // Bypassed, the quiet part comes through (delayed to match the latency).
    int bypass = -1;
    const std::vector<Vst::ParameterInfo> list = instance->Parameters();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].flags & Vst::ParameterInfo::kIsBypass)
            bypass = static_cast<int>(i);
    ASSERT_GE(bypass, 0);
    const std::vector<std::vector<float>> bypassed =
        instance->Render(quiet, 256, { { list[static_cast<size_t>(bypass)].id, 0, 1.0 } });
    ASSERT_EQ(bypassed.size(), 2u);
    // The same instance has just rendered the first signal, so the first 200 ms are left out to
    // let its tail and the switch to bypass pass. Only the level is compared, to within 0.5 dB.
    EXPECT_NEAR(wintest::RmsDb(bypassed[0], 9600, 2 * half), wintest::RmsDb(quiet[0], 9600, 2 * half), 0.5);
}
