// The plug-in's own view through the built module, as a host shows it: the
// test host opens it in an X window on a virtual display, real X input
// (xdotool) drags the threshold knob, types a value into a value text and
// picks a factory preset from the tool bar's preset menu, and the host sees
// its parameters move. A screenshot of the window is
// written as PNG. Opening views of two instances at once, or one many times,
// leaves the audio as it is without them.
#include "DemoSignal.h"
#include "HostEditorSupport.h"
#include "VelmoraParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace velmora;

TEST_F(HostEditorFixture, TheViewIsTheProductsOwnAtItsFixedSize)
{
    const juce::Rectangle<int> area = editor->ScreenArea();
    EXPECT_EQ(area.getWidth(), 768);
    EXPECT_EQ(area.getHeight(), 268);

    const juce::File shot = TestFolder().getChildFile("editor.png");
    juce::String error;
    ASSERT_TRUE(editor->WriteScreenshot(shot, error)) << error;
    const juce::Image image = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 768);
    EXPECT_EQ(image.getHeight(), 268);
}

TEST_F(HostEditorFixture, DraggingTheThresholdKnobIsOneGestureTheHostSees)
{
    juce::AudioProcessorParameter& threshold = *plugin->Parameter(kThreshold);
    const float before = threshold.getValue();
    ParameterWatch watch(threshold);
    ASSERT_TRUE(dragThresholdKnobUp());
    PumpUntil([&] { return watch.ends >= 1; });
    EXPECT_GT(threshold.getValue(), before);
    EXPECT_GT(watch.values, 1);
    EXPECT_EQ(watch.begins, 1);
    EXPECT_EQ(watch.ends, 1);
}

TEST_F(HostEditorFixture, AValueTypedIntoAValueTextReachesTheHost)
{
    juce::AudioProcessorParameter& ratio = *plugin->Parameter(kRatio);
    ParameterWatch watch(ratio);
    const float expected = ratio.getValueForText("4");
    ASSERT_NE(ratio.getValue(), expected);

    // The ratio's value text under its knob.
    const juce::StringArray typing = typeValue({ 708 + 22, 101 + 36 + 7 }, "4");
    ASSERT_FALSE(typing.isEmpty());
    ASSERT_TRUE(Xdotool(typing));
    // Everything after a type is typed: the commit goes on its own.
    ASSERT_TRUE(Xdotool({ "key", "Return" }));
    PumpUntil([&] { return std::abs(ratio.getValue() - expected) <= 1e-4f && watch.ends >= 1; });
    EXPECT_NEAR(ratio.getValue(), expected, 1e-4);
    // A typed value is no drag, but an edit of its own all the same.
    EXPECT_EQ(watch.begins, 1);
    EXPECT_EQ(watch.ends, 1);
    EXPECT_GE(watch.values, 1);
}

TEST_F(HostEditorFixture, AFactoryPresetPickedFromThePresetMenuReachesTheHost)
{
    const int numParams = plugin->NumParameters();
    ASSERT_GT(numParams, kRatio);
    std::vector<std::unique_ptr<ParameterWatch>> watches;
    std::vector<float> before;
    for (int i = 0; i < numParams; ++i)
    {
        watches.push_back(std::make_unique<ParameterWatch>(*plugin->Parameter(i)));
        before.push_back(plugin->Parameter(i)->getValue());
    }
    // The last factory preset.
    ASSERT_TRUE(pickFactoryPreset(3));
    juce::AudioProcessorParameter& threshold = *plugin->Parameter(kThreshold);
    juce::AudioProcessorParameter& ratio = *plugin->Parameter(kRatio);
    PumpUntil([&] { return std::abs(threshold.getValue() - threshold.getValueForText("-24")) <= 1e-4f; });
    int changed = 0;
    for (int i = 0; i < numParams; ++i)
        if (std::abs(plugin->Parameter(i)->getValue() - before[static_cast<size_t>(i)]) > 1e-4f)
        {
            ++changed;
            // Each value the preset changes is an edit of its own.
            EXPECT_GE(watches[static_cast<size_t>(i)]->values, 1) << "parameter " << i;
            EXPECT_EQ(watches[static_cast<size_t>(i)]->begins, 1) << "parameter " << i;
            EXPECT_EQ(watches[static_cast<size_t>(i)]->ends, 1) << "parameter " << i;
        }
        else
        {
            EXPECT_EQ(watches[static_cast<size_t>(i)]->begins, 0) << "parameter " << i << " kept its value";
        }
    EXPECT_GT(changed, 0);
    // The last factory preset, "Mild Gate": threshold -24 dB, ratio 2:1.
    EXPECT_NEAR(threshold.getValue(), threshold.getValueForText("-24"), 1e-4);
    EXPECT_NEAR(ratio.getValue(), ratio.getValueForText("2"), 1e-4);
}

TEST(HostEditorLifetime, ViewsOfTwoInstancesAtOnceAndManyOpeningsLeaveTheAudioAsItIs)
{
    DemoSignalSpec demo;
    demo.seconds = 1.0;
    const juce::AudioBuffer<float> input = MakeDemoSignal(demo);

    auto plain = LoadPluginUnderTest();
    auto first = LoadPluginUnderTest();
    auto second = LoadPluginUnderTest();
    ASSERT_TRUE(plain != nullptr && first != nullptr && second != nullptr);
    for (HostedPlugin* p : { plain.get(), first.get(), second.get() })
        p->Prepare(48000.0, 512);

    juce::String error;
    for (int i = 0; i < 5; ++i)
    {
        auto opened = HostedEditor::Open(*first, error);
        ASSERT_NE(opened, nullptr) << error;
    }
    auto a = HostedEditor::Open(*first, error);
    auto b = HostedEditor::Open(*second, error);
    ASSERT_TRUE(a != nullptr && b != nullptr) << error;

    const RenderResult without = plain->Render(input, {});
    const RenderResult withFirst = first->Render(input, {});
    const RenderResult withSecond = second->Render(input, {});
    ASSERT_TRUE(without.ok && withFirst.ok && withSecond.ok);
    for (const RenderResult* r : { &withFirst, &withSecond })
        for (int ch = 0; ch < without.output.getNumChannels(); ++ch)
            for (int i = 0; i < without.output.getNumSamples(); ++i)
                ASSERT_EQ(r->output.getSample(ch, i), without.output.getSample(ch, i)) << "channel " << ch << " sample " << i;
    a.reset();
    b.reset();
}
