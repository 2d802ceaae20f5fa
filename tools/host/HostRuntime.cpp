#include "HostRuntime.h"

#include <juce_gui_basics/juce_gui_basics.h>

HostRuntime::HostRuntime()
{
    // With an application factory set, JUCE counts the process as a standalone
    // application: it calls XInitThreads and installs its X error handler, which
    // a plain main() would otherwise lack (a stray X error would end the process).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

HostRuntime::~HostRuntime()
{
    juce.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}

void HostRuntime::PumpMessages(int milliseconds)
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageManager->runDispatchLoopUntil(std::max(1, milliseconds));
}
