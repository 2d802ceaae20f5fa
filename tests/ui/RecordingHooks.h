// The editor's hooks as a recording stand-in: what the panel and the
// peak-reset area tell their owner.
#pragma once

#include "HvEditorHooks.h"

#include <vector>

namespace uitest
{
class RecordingHooks : public HvEditorHooks
{
public:
    void peakResetClicked(int id) override { peakResets.push_back(id); }
    void backgroundClicked() override { ++backgroundClicks; }

    std::vector<int> peakResets;
    int backgroundClicks = 0;
};
}
