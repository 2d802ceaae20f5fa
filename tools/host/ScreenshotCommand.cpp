/*
 * Renders a generated signal through the plug-in while its editor is open and writes one picture
 * of that editor near the signal's end. A callback given to the render takes the picture and
 * shares its flags and error text with the code after the render, which takes a late picture if
 * the callback never did. Every outcome passes through one helper that shapes it as plain text or
 * JSON.
 */
#include "ScreenshotCommand.h"

#include "DemoSignal.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"

namespace
{
const double kSampleRate = 48000.0;
const int kBlockSize = 512;
// Taken this long before the signal ends, while the meters still move.
const double kBeforeEndSeconds = 0.3;

HostCommandOutput Report(bool ok, const juce::String& text, const ScreenshotOptions& options, juce::Rectangle<int> area)
{
    HostCommandOutput output;
    output.exitCode = ok ? 0 : 1;
    if (options.json)
    {
        // The juce::var made below takes a counted reference and frees the object.
        auto object = new juce::DynamicObject();
        object->setProperty("ok", ok);
        object->setProperty(ok ? "screenshot" : "error", ok ? options.out.getFullPathName() : text);
        object->setProperty("width", area.getWidth());
        object->setProperty("height", area.getHeight());
        object->setProperty("seconds", options.seconds);
        output.text = juce::JSON::toString(juce::var(object), false) + "\n";
    }
    else if (ok)
        output.text = text + "\n";
    // A failure goes to the error text in JSON mode as well.
    if (!ok)
        output.errors = text + "\n";
    return output;
}
}

HostCommandOutput RunScreenshot(HostedPlugin& plugin, const ScreenshotOptions& options)
{
    plugin.Prepare(kSampleRate, kBlockSize);
    juce::String error;
    std::unique_ptr<HostedEditor> editor = HostedEditor::Open(plugin, error);
    if (editor == nullptr)
        return Report(false, error, options, {});

    DemoSignalSpec demo;
    demo.sampleRate = kSampleRate;
    demo.channels = std::max(1, plugin.MainInputChannels());
    demo.seconds = options.seconds;
    const juce::AudioBuffer<float> input = MakeDemoSignal(demo);

    // The picture is taken while the signal still plays.
    RenderOptions render;
    render.realTime = true;
    // With 3.0 seconds the picture is due 2700 ms from here; at 0.3 seconds or less it is due at
    // once.
    const double takeAtMs = juce::Time::getMillisecondCounterHiRes()
                            + 1000.0 * std::max(0.0, options.seconds - kBeforeEndSeconds);
    bool taken = false, written = false;
    render.onMessageThread = [&] {
        if (taken || juce::Time::getMillisecondCounterHiRes() < takeAtMs)
            return;
        // Set before writing, so a failed write is not tried again on later calls.
        taken = true;
        written = editor->WriteScreenshot(options.out, error);
    };
    const RenderResult result = plugin.Render(input, render);
    if (!result.ok)
        return Report(false, result.error, options, {});
    if (!taken)
        written = editor->WriteScreenshot(options.out, error);
    const juce::Rectangle<int> area = editor->ScreenArea();
    if (!written)
        return Report(false, error, options, area);
    return Report(true,
                  "Screenshot of the editor (" + juce::String(area.getWidth()) + " x " + juce::String(area.getHeight())
                      + ") playing " + DescribeDemoSignal(demo) + ": " + options.out.getFullPathName(),
                  options, area);
}
