// What the host hears of the changes made in the plug-in's view, through the
// built module in the test host with real X input: the tool bar's bypass and
// a preset load reach the host's own bypass as edits, the host's copy of the
// gate's enable follows the host's bypass, and the preset name, the A/B sets
// and the undo step outlive the view (a new view of the instance shows what
// the last one showed). A state or a preset file restored under the open view
// shows there as it shows in a view opened on it afterwards.
//
// The module's pictures are not installed for these tests, so what the view
// shows is read from the module's log: the tool bar logs every name it comes
// to show, the view every parameter value it comes to show.
#include "HostEditorSupport.h"
#include "ModuleHome.h"
#include "VelmoraParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
using namespace velmora;

const int kNumParams = 10;

// The tool bar's buttons.
const juce::Rectangle<int> kBypassButton { 0, 0, 47, 30 };
const juce::Rectangle<int> kUndoButton { 47, 0, 41, 30 };
const juce::Rectangle<int> kAButton { 127, 0, 21, 30 };
const juce::Rectangle<int> kBButton { 147, 0, 21, 30 };

// Factory presets: Slow Rel Gate (release 300 ms), Medium Gate (threshold -18 dB).
const int kSlowRelGate = 1;
const int kMediumGate = 2;

const char kNameLine[] = "preset name changing from ";
const char kValueLine[] = "parameterChanged: ";

struct HostEditorSyncTest : public HostEditorFixture
{
    // Before the module is loaded.
    VerboseLogHome logHome;

    int logLength() const { return logHome.LogLines().size(); }
    // The names the tool bar came to show, in order, from line `from` of the log on.
    std::vector<juce::String> namesShown(int from = 0) const
    {
        std::vector<juce::String> names;
        const juce::StringArray lines = logHome.LogLines();
        for (int i = from; i < lines.size(); ++i)
            if (lines[i].contains(kNameLine))
                names.push_back(lines[i].fromFirstOccurrenceOf(kNameLine, false, false)
                                    .fromLastOccurrenceOf(" to ", false, false));
        return names;
    }
    juce::String nameShown() const
    {
        const std::vector<juce::String> names = namesShown();
        return names.empty() ? juce::String() : names.back();
    }
    // The plain value of each parameter the view last came to show, from
    // line `from` of the log on.
    std::map<int, double> valuesShown(int from = 0) const
    {
        std::map<int, double> values;
        const juce::StringArray lines = logHome.LogLines();
        for (int i = from; i < lines.size(); ++i)
            if (lines[i].contains(kValueLine))
            {
                const juce::String rest = lines[i].fromFirstOccurrenceOf(kValueLine, false, false);
                values[rest.getIntValue()] = rest.fromFirstOccurrenceOf("paramVal ", false, false).getDoubleValue();
            }
        return values;
    }

    juce::AudioProcessorParameter& bypass() const { return *plugin->Instance().getBypassParameter(); }
    juce::AudioProcessorParameter& param(int i) const { return *plugin->Parameter(i); }
    bool holds(int i, const char* text) const
    {
        return std::abs(param(i).getValue() - param(i).getValueForText(text)) <= 1e-4f;
    }
    void clickOn(const juce::Rectangle<int>& area) const { click(area.getCentreX(), area.getCentreY()); }
    // Closes the view and opens a new one of the same instance, as a host
    // does when it rebuilds its window.
    void reopen()
    {
        editor.reset();
        juce::String error;
        editor = HostedEditor::Open(*plugin, error);
        ASSERT_NE(editor, nullptr) << error;
    }
    // The gate's enable as the module stores it in the host's project.
    float storedEnable() const { return StoredValue(*plugin, kEnable); }
};
}

TEST_F(HostEditorSyncTest, TheBypassButtonIsAnEditOfTheHostsBypassAndOfTheEnable)
{
    ASSERT_EQ(bypass().getValue(), 0.0f);
    ParameterWatch bypassWatch(bypass());
    ParameterWatch enableWatch(param(kEnable));

    clickOn(kBypassButton);
    PumpUntil([&] { return bypassWatch.ends >= 1 && enableWatch.ends >= 1; });
    EXPECT_EQ(bypass().getValue(), 1.0f);
    EXPECT_EQ(param(kEnable).getValue(), 0.0f);
    EXPECT_EQ(bypassWatch.begins, 1);
    EXPECT_EQ(bypassWatch.ends, 1);
    EXPECT_EQ(bypassWatch.last, 1.0f);
    EXPECT_EQ(enableWatch.begins, 1);
    EXPECT_EQ(enableWatch.ends, 1);
    // The project the host saves now says the same twice.
    EXPECT_EQ(storedEnable(), 0.0f);

    clickOn(kBypassButton);
    PumpUntil([&] { return bypassWatch.ends >= 2; });
    EXPECT_EQ(bypass().getValue(), 0.0f);
    EXPECT_EQ(param(kEnable).getValue(), 1.0f);
    EXPECT_EQ(bypassWatch.begins, 2);
    EXPECT_EQ(storedEnable(), 1.0f);
}

TEST_F(HostEditorSyncTest, APresetLoadedUnderTheHostsBypassEndsItAsAnEditTheHostHears)
{
    // The host's own bypass switch: its copy of the enable follows.
    const int bypassIndex = plugin->BypassParameterIndex();
    ASSERT_GE(bypassIndex, 0);
    plugin->SetParameter(bypassIndex, 1.0f);
    PumpUntil([&] { return param(kEnable).getValue() == 0.0f; });
    EXPECT_EQ(param(kEnable).getValue(), 0.0f);
    EXPECT_EQ(storedEnable(), 0.0f);

    // Every factory preset has the gate on.
    ParameterWatch bypassWatch(bypass());
    ASSERT_TRUE(pickFactoryPreset(kMediumGate));
    PumpUntil([&] { return holds(kThreshold, "-18") && bypassWatch.ends >= 1; });
    EXPECT_TRUE(holds(kThreshold, "-18"));
    EXPECT_EQ(bypass().getValue(), 0.0f);
    EXPECT_EQ(bypassWatch.begins, 1);
    EXPECT_EQ(bypassWatch.ends, 1);
    EXPECT_EQ(param(kEnable).getValue(), 1.0f);
    EXPECT_EQ(storedEnable(), 1.0f);
}

TEST_F(HostEditorSyncTest, TheHostsEnableFollowsABypassThatComesWithTheAudio)
{
    const int bypassIndex = plugin->BypassParameterIndex();
    ASSERT_GE(bypassIndex, 0);
    RenderOptions options;
    AutomationLane lane;
    lane.parameter = bypassIndex;
    lane.shape = AutomationLane::Shape::Steps;
    lane.points = { { 0.0, 0.0f }, { 0.05, 1.0f } };
    options.lanes.push_back(lane);
    const RenderResult result = plugin->Render(juce::AudioBuffer<float>(2, 9600), options);
    ASSERT_TRUE(result.ok) << result.error;
    PumpUntil([&] { return param(kEnable).getValue() == 0.0f; });
    EXPECT_EQ(param(kEnable).getValue(), 0.0f);
    EXPECT_EQ(bypass().getValue(), 1.0f);
}

TEST_F(HostEditorSyncTest, ThePresetNameAndTheUndoStepOutliveTheView)
{
    ASSERT_TRUE(pickFactoryPreset(kMediumGate));
    PumpUntil([&] { return holds(kThreshold, "-18") && nameShown() == "Medium Gate"; });
    ASSERT_EQ(nameShown(), "Medium Gate");

    ParameterWatch watch(param(kThreshold));
    ASSERT_TRUE(dragThresholdKnobUp());
    PumpUntil([&] { return watch.ends >= 1 && nameShown() == "Medium Gate*"; });
    ASSERT_EQ(nameShown(), "Medium Gate*");
    const float dragged = param(kThreshold).getValue();

    const int mark = logLength();
    reopen();
    PumpUntil([&] { return !namesShown(mark).empty(); });
    EXPECT_EQ(namesShown(mark), std::vector<juce::String> { "Medium Gate*" })
        << "the new view shows the name the last one showed";
    EXPECT_EQ(param(kThreshold).getValue(), dragged);

    // The undo step taken before the drag: back to Medium Gate.
    clickOn(kUndoButton);
    PumpUntil([&] { return holds(kThreshold, "-18") && nameShown() == "Medium Gate"; });
    EXPECT_TRUE(holds(kThreshold, "-18"));
    EXPECT_EQ(nameShown(), "Medium Gate");
}

TEST_F(HostEditorSyncTest, TheABSetsOutliveTheView)
{
    ParameterWatch watch(param(kThreshold));
    ASSERT_TRUE(dragThresholdKnobUp());
    PumpUntil([&] { return watch.ends >= 1; });
    const float inA = param(kThreshold).getValue();

    // B still holds Fast Gate, the values the instance began with.
    clickOn(kBButton);
    PumpUntil([&] { return holds(kThreshold, "-40"); });
    ASSERT_TRUE(holds(kThreshold, "-40"));

    reopen();
    clickOn(kAButton);
    PumpUntil([&] { return param(kThreshold).getValue() == inA; });
    EXPECT_EQ(param(kThreshold).getValue(), inA) << "A was the other set, and held the drag";
    clickOn(kBButton);
    PumpUntil([&] { return holds(kThreshold, "-40"); });
    EXPECT_TRUE(holds(kThreshold, "-40"));
}

TEST_F(HostEditorSyncTest, AStateAndAPresetFileRestoredUnderTheOpenViewShowInIt)
{
    ASSERT_TRUE(pickFactoryPreset(kSlowRelGate));
    PumpUntil([&] { return holds(kRelease, "300") && nameShown() == "Slow Rel Gate"; });
    ASSERT_EQ(nameShown(), "Slow Rel Gate");
    const std::vector<float> slowRelGate = ParameterValues(*plugin);
    const juce::MemoryBlock chunk = OwnStateChunk(*plugin);
    const juce::MemoryBlock presetFile = plugin->SavePresetFile();
    ASSERT_FALSE(presetFile.isEmpty());
    const double threshold = valuesShown()[kThreshold];

    struct Restore { const char* what; std::function<void()> restore; };
    const Restore restores[] = {
        { "state", [&] { plugin->LoadComponentState(chunk.getData(), chunk.getSize()); } },
        { "preset file", [&] { EXPECT_TRUE(plugin->LoadPresetFile(presetFile)); } },
    };
    for (const Restore& r : restores)
    {
        SCOPED_TRACE(r.what);
        ParameterWatch watch(param(kThreshold));
        ASSERT_TRUE(dragThresholdKnobUp());
        PumpUntil([&] { return watch.ends >= 1 && nameShown() == "Slow Rel Gate*"; });
        ASSERT_EQ(nameShown(), "Slow Rel Gate*");

        const int mark = logLength();
        r.restore();
        PumpUntil([&] { return nameShown() == "Slow Rel Gate" && valuesShown(mark).count(kThreshold) != 0; });
        EXPECT_EQ(nameShown(), "Slow Rel Gate");
        EXPECT_EQ(valuesShown(mark)[kThreshold], threshold) << "the view shows the restored threshold";
        EXPECT_EQ(ParameterValues(*plugin), slowRelGate);
    }

    // A new view of the instance shows what the last one came to show.
    const std::map<int, double> shownBefore = valuesShown();
    const int mark = logLength();
    reopen();
    PumpUntil([&] { return !namesShown(mark).empty() && valuesShown(mark).size() == kNumParams; });
    EXPECT_EQ(namesShown(mark), std::vector<juce::String> { "Slow Rel Gate" });
    EXPECT_EQ(valuesShown(mark), shownBefore);
}
