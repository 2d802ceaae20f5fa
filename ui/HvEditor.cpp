#include "HvEditor.h"

#include "HvImageWidgets.h"
#include "HvLog.h"
#include "HvPrefs.h"
#include "HvProcessor.h"

namespace
{
const char kTag[] = "HvEditor";

// The scales an editor is shown at, in percent. The preferences offer 100 to
// 200 (a 1536 x 536 editor at 200); at half size every control can still be
// read and clicked. A stored value beyond them stranded the user: at 1 % the
// editor is a speck whose tools menu cannot be reached, from 400 % it lies off
// the screen, and from 850 % the window's picture could not even be made
// (the host crashed in its first repaint).
const int kMinScalePercent = 50;
const int kMaxScalePercent = 200;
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
    const int applied = juce::jlimit(kMinScalePercent, kMaxScalePercent, percent);
    if (applied != percent && !limitedScaleLogged && HvLogGetLevel() >= kHvLogError)
    {
        limitedScaleLogged = true;
        HvLogError(kTag, "%s %d lies outside %d..%d: the editor is shown at %d %%", HvPrefs::kInterfaceScale, percent,
                   kMinScalePercent, kMaxScalePercent, applied);
    }
    juce::Desktop& desktop = juce::Desktop::getInstance();
    const float scale = static_cast<float>(applied) / 100.0f;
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
