// A host that closes the plug-in's view from inside a call the plug-in makes
// into it, as a host may when it rebuilds its window on a latency change or
// reacts to an edit: the latency report (the plug-in's restartComponent, which
// JUCE's hosting turns into audioProcessorChanged with the latency flag), or
// the begin, a value or the end of an edit of one parameter (performEdit and
// its kin, heard as the host-side parameter's gesture and value changes). It
// closes the view at the first such call on the message thread, once.
#pragma once

#include "HostedEditor.h"
#include "HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class EditorCloser : private juce::AudioProcessorListener, private juce::AudioProcessorParameter::Listener
{
public:
    enum class Call
    {
        LatencyReport,
        EditBegin,
        EditValue,
        EditEnd
    };

    // `parameter`: the index whose edits close the view (edits only).
    EditorCloser(HostedPlugin& plugin, HostedEditor& editor, Call call, int parameter = -1);
    ~EditorCloser() override;
    EditorCloser(const EditorCloser&) = delete;
    EditorCloser& operator=(const EditorCloser&) = delete;

    // The view was closed inside the call.
    bool HasClosed() const { return closed.load(); }

    static const char* Describe(Call call);

private:
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void parameterValueChanged(int, float) override;
    void parameterGestureChanged(int, bool starting) override;
    void closeOn(Call heard);

    HostedPlugin& plugin;
    HostedEditor& editor;
    const Call call;
    juce::AudioProcessorParameter* parameter = nullptr;
    std::atomic<bool> closed { false };
};
