// What the tests of the plug-in's view through the built module share: real
// X input (xdotool) run while the message loop keeps the view alive, waiting
// for what that input causes, the view's own X window, what the host hears of
// a parameter, and a fixture with the view open.
#pragma once

#include "HostTestSupport.h"
#include "HostedEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// What the host hears of one parameter.
class ParameterWatch : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWatch(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~ParameterWatch() override { parameter.removeListener(this); }

    void parameterValueChanged(int, float) override { ++values; }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int values = 0;
    int begins = 0;
    int ends = 0;
};

// xdotool's commands, chained in one run; fails the test when it fails.
bool Xdotool(const juce::StringArray& commands);

// The plug-in's own X window: the innermost visible window of the view's
// size (the host's window and its embedding window come before it).
juce::String ViewWindow(int width = 768, int height = 268);

juce::String At(int value);

// xdotool has ended when its X events are sent, not when the view has taken
// them: the message loop runs until what they cause has arrived (a minute at
// most, for a loaded machine), then a little longer, so that a second,
// unwanted effect would be seen too.
void PumpUntil(const std::function<bool()>& done);

struct HostEditorFixture : public HostedPluginTest
{
    void SetUp() override;
    void TearDown() override;
    // A point of the view, on the screen.
    juce::Point<int> onScreen(int x, int y) const { return editor->ScreenArea().getPosition() + juce::Point<int>(x, y); }

    std::unique_ptr<HostedEditor> editor;
};
