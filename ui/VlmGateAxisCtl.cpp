/*
 * Turns a click on an axis label into a stored choice of range. The click builds a menu from the
 * current choice, waits for a result and applies it through the editor's processor, then the gate
 * view and labels are updated. Both axes share this path and differ only in item names and calls.
 */
#include "VlmGateAxisCtl.h"

#include "VlmEditor.h"
#include "VlmProcessor.h"

namespace
{
const int kNumChoices = 3;
const char* const kTimeItems[kNumChoices] = { "1 sec", "2 sec", "4 sec" };
const char* const kLevelItems[kNumChoices] = { "24 dB", "48 dB", "96 dB" };
}

HvVlmAxisCtl::HvVlmAxisCtl(VlmEditor& owner, Axis axisToOffer) : editor(owner), axis(axisToOffer) {}

int HvVlmAxisCtl::readChoice()
{
    return axis == kTimeAxis ? editor.getGateHorizAxis() : editor.getGateVertAxis();
}

juce::PopupMenu HvVlmAxisCtl::createMenu()
{
    // Menu ids are the choice plus one, because JUCE returns 0 for a dismissed menu: choice 1
    // ticks id 2, "2 sec". A choice outside 0..2 ticks nothing.
    const int ticked = readChoice() + 1;
    const char* const* names = axis == kTimeAxis ? kTimeItems : kLevelItems;
    juce::PopupMenu menu;
    for (int id = 1; id <= kNumChoices; ++id)
        menu.addItem(id, names[id - 1], true, id == ticked);
    return menu;
}

void HvVlmAxisCtl::applyMenuResult(int id)
{
    const bool chosen = id >= 1 && id <= kNumChoices;
    VlmProcessor& processor = editor.getVlmProcessor();
    if (axis == kTimeAxis)
    {
        if (chosen)
        {
            // Stored before the updates, which are passed no value: id 3 stores 2.
            processor.setGateHorizAxis(id - 1);
            editor.getGateView().updateTimeAxis();
        }
        editor.updateHorizAxisLabels();
        return;
    }
    if (chosen)
    {
        processor.setGateVertAxis(id - 1);
        editor.getGateView().updateLevelAxis();
    }
    editor.updateVertAxisLabels();
}

void HvVlmAxisCtl::mouseDown(const juce::MouseEvent&)
{
    // Waits for the choice: the editor's timers run on meanwhile, and the host
    // may close the editor (this with it) before the menu returns.
    const juce::Component::SafePointer<HvVlmAxisCtl> alive(this);
    const int id = createMenu().showMenu(juce::PopupMenu::Options().withMousePosition());
    if (alive != nullptr)
        applyMenuResult(id);
}
