/*
 * Closes a plug-in's editor from inside one chosen kind of plug-in callback, at most once per
 * object. The constructor listens to the processor or to one parameter, and the callbacks pass
 * what they heard to closeOn, which decides.
 */
#include "EditorCloser.h"

EditorCloser::EditorCloser(HostedPlugin& hosted, HostedEditor& view, Call callToCloseIn, int parameterIndex)
    : plugin(hosted), editor(view), call(callToCloseIn)
{
    // With no parameter at that index nothing is registered, and the editor is never closed from
    // here.
    if (call == Call::LatencyReport)
        plugin.Instance().addListener(this);
    else if ((parameter = plugin.Parameter(parameterIndex)) != nullptr)
        parameter->addListener(this);
}

EditorCloser::~EditorCloser()
{
    // Mirrors the constructor's choice, so the plug-in must still exist here.
    if (call == Call::LatencyReport)
        plugin.Instance().removeListener(this);
    else if (parameter != nullptr)
        parameter->removeListener(this);
}

const char* EditorCloser::Describe(Call call)
{
    switch (call)
    {
    case Call::LatencyReport:
        return "latency report";
    case Call::EditBegin:
        return "begin edit";
    case Call::EditValue:
        return "perform edit";
    case Call::EditEnd:
        return "end edit";
    }
    return "";
}

void EditorCloser::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
        closeOn(Call::LatencyReport);
}

void EditorCloser::parameterValueChanged(int, float)
{
    closeOn(Call::EditValue);
}

void EditorCloser::parameterGestureChanged(int, bool starting)
{
    closeOn(starting ? Call::EditBegin : Call::EditEnd);
}

void EditorCloser::closeOn(Call heard)
{
    // The plug-in's edits from the audio thread are no calls a window could close in.
    if (heard != call || closed.load() || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    // Set before closing, so that a callback arriving during Close returns early instead of
    // closing again.
    closed.store(true);
    editor.Close();
}
