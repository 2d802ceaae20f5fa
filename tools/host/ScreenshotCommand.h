// `velmora-host screenshot`: opens the plug-in's view, plays the demo signal
// through the plug-in at the audio's own speed for a few seconds, and writes
// a PNG of the view as it shows that signal, so that anyone can see the
// interface at work without a DAW. Needs an X display (xvfb-run will do).
#pragma once

#include "HostCommands.h"

class HostedPlugin;

struct ScreenshotOptions
{
    juce::File out;
    double seconds = 3.0;
    bool json = false;
};

HostCommandOutput RunScreenshot(HostedPlugin& plugin, const ScreenshotOptions& options);
