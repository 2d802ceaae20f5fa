// The host's findings as JSON values (juce::var, one object per finding) and as
// lines for people. Numbers are written locale-independently.
#pragma once

#include "DemoSignal.h"
#include "HostedPlugin.h"

#include <juce_core/juce_core.h>

// Levels of one signal, whole and (for the demo) over its bursts and its gaps.
struct SignalLevels
{
    LevelStats whole;
    bool hasSegments = false;
    LevelStats bursts;
    LevelStats gaps;
};

SignalLevels MeasureSignal(const juce::AudioBuffer<float>& audio, const DemoSignalSpec* demo, int offset);

juce::var IdentityToVar(const PluginIdentity& identity);
juce::var BusesToVar(const std::vector<BusInfo>& buses);
juce::var LayoutsToVar(const std::vector<LayoutProbe>& layouts);
juce::var ParameterToVar(const ParameterInfo& parameter);
juce::var ParametersToVar(const std::vector<ParameterInfo>& parameters);
// Index, name, value and text only.
juce::var ValuesToVar(const std::vector<ParameterInfo>& parameters);
juce::var LevelsToVar(const SignalLevels& levels);
juce::var AuditToVar(const AudioThreadAuditCounts& counts);
juce::var SitesToVar(const std::vector<AudioThreadAuditSite>& sites);
juce::var HealthToVar(const SampleHealth& health);

// Levels to a hundredth of a dB: finer digits are noise to a reader.
double RoundDb(double db);
juce::String FormatNumber(const char* format, double value);
juce::String DescribeIdentity(const PluginIdentity& identity);
juce::String DescribeBuses(const std::vector<BusInfo>& buses);
juce::String DescribeLayouts(const std::vector<LayoutProbe>& layouts);
juce::String DescribeParameters(const std::vector<ParameterInfo>& parameters, bool withSamples);
juce::String DescribeValues(const std::vector<ParameterInfo>& parameters);
juce::String DescribeLevels(const SignalLevels& input, const SignalLevels& output);
juce::String DescribeAudit(const RenderResult& result);
