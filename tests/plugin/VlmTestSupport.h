// Instances of the product's processor made the way the host makes them, and
// a capture of the diagnostic log's lines.
#pragma once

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

// Collects every line written while it lives, at the given level.
class LogCapture
{
public:
    explicit LogCapture(int level = kHvLogDetailed) : savedLevel(HvLogGetLevel())
    {
        HvLogSetWriter(&LogCapture::Write, this);
        HvLogSetLevel(level);
    }
    ~LogCapture()
    {
        HvLogSetWriter(nullptr, nullptr);
        HvLogSetLevel(savedLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(const std::string& text) const
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line;
        return all;
    }

    std::vector<std::string> lines;

private:
    static void Write(void* self, int, const char* line) { static_cast<LogCapture*>(self)->lines.emplace_back(line); }
    int savedLevel;
};
}
