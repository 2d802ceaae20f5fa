// The click areas over the gate display's axis labels: each offers its
// ranges in a pop-up menu ("1 sec", "2 sec", "4 sec" for time, "24 dB",
// "48 dB", "96 dB" for level), stores the choice in the preferences and
// brings the display and the label strip up to date. They draw nothing.
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VlmEditor;

class HvVlmAxisCtl : public juce::Component
{
public:
    enum Axis { kTimeAxis, kLevelAxis };

    HvVlmAxisCtl(VlmEditor& editor, Axis axis);

    // The menu a click shows: ids 1..3, the stored choice ticked.
    juce::PopupMenu createMenu();
    // Applies a menu result (0: dismissed, nothing stored); the labels are
    // refreshed either way.
    void applyMenuResult(int id);

    void paint(juce::Graphics&) override {}
    void mouseDown(const juce::MouseEvent& e) override;

private:
    int readChoice();

    VlmEditor& editor;
    Axis axis;
};

class HvVlmHorizAxisCtl : public HvVlmAxisCtl
{
public:
    explicit HvVlmHorizAxisCtl(VlmEditor& owner) : HvVlmAxisCtl(owner, kTimeAxis) {}
};

class HvVlmVertAxisCtl : public HvVlmAxisCtl
{
public:
    explicit HvVlmVertAxisCtl(VlmEditor& owner) : HvVlmAxisCtl(owner, kLevelAxis) {}
};
