// The test host's command line: subcommands that load a VST 3 bundle and run a
// list of actions on it, reported as one JSON object or as lines for people.
// The executable's main() only hands its arguments here, so the tests can run
// the very same commands in process.
#pragma once

#include <juce_core/juce_core.h>

struct HostCommandOutput
{
    int exitCode = 0;    // 0 done, 1 an action failed, 2 wrong command line
    juce::String text;   // for standard output
    juce::String errors; // for standard error
};

// `args` without the program name, e.g. { "info", "Gate.vst3", "--json" }.
// Needs a HostRuntime on the calling thread.
HostCommandOutput RunHostCommand(const juce::StringArray& args);

juce::String HostCommandUsage();
