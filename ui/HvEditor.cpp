#include "HvEditor.h"

#include "HvImageWidgets.h"
#include "HvLog.h"
#include "HvPrefs.h"
#include "HvProcessor.h"

namespace
{
const char kTag[] = "HvEditor";
}

HvEditor::HvEditor(HvProcessor& processorToEdit) : juce::AudioProcessorEditor(processorToEdit), hvProcessor(processorToEdit)
{
    tooltipWindow->setMillisecondsBeforeTipAppears(0);
    HvLogInfo(kTag, "HvEditor constructor");
}

HvEditor::~HvEditor()
{
    HvLogInfo(kTag, "~HvEditor");
}

void HvEditor::setParam(int index, float plainValue)
{
    hvProcessor.applyParamValue(index, plainValue);
}

void HvEditor::setInterfaceScale(int percent)
{
    juce::Desktop& desktop = juce::Desktop::getInstance();
    const float scale = static_cast<float>(percent) / 100.0f;
    if (!juce::approximatelyEqual(desktop.getGlobalScaleFactor(), scale))
        desktop.setGlobalScaleFactor(scale);
    setBounds(getX(), getY(), storedWidth, storedHeight);
}

void HvEditor::applyPrefs()
{
    HvPrefs* prefs = hvProcessor.getPrefs();
    if (prefs == nullptr)
        return;
    setKnobDragMode(prefs->getKnobDragMode());
    setShowValuePopups(prefs->getShowValuePopups());
    setInterfaceScale(prefs->getInterfaceScale());
    setMeterUpdateMsec(prefs->getMeterUpdateMsec());
    HvLogSetLevel(prefs->getLogLevel());
}

std::unique_ptr<juce::ComponentTraverser> HvEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<HvKeyboardFocusTraverser>();
}

void HvEditor::setStoredSize(int width, int height)
{
    storedWidth = width;
    storedHeight = height;
}

int HvEditor::getTooltipWindowUsers()
{
    // A pointer of our own for the count, which it raises by one.
    const juce::SharedResourcePointer<juce::TooltipWindow> probe;
    return probe.getReferenceCount() - 1;
}
