// Instances of the product's processor made the way the host makes them, and
// a capture of the diagnostic log's lines.
#pragma once

#include "LogCapture.h"
#include "HvLog.h"
#include "VlmProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vlmtest
{
// Factory preset 0 ("Fast Gate"), plain values of host parameters 0 to 9.
const float kFastGate[10] = { 1, 0, -40, 50, 0.1f, 30, 2, 0, 0, 0 };

inline std::unique_ptr<VlmProcessor> MakeProcessor()
{
    juce::AudioProcessor* processor = createPluginFilter();
    return std::unique_ptr<VlmProcessor>(dynamic_cast<VlmProcessor*>(processor));
}

}
