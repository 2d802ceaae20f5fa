/*
 * Builds the editor window and keeps its controls in step with the processor's parameters. A timer
 * polls the processor: each normalised value that differs from the cached one is pushed into the
 * controls that show it, and then the meters are read. Knob and marker edits run the other way,
 * from the listener callbacks through a gesture and a write that notifies the host, after which
 * the stored value is shown at once. The host may delete the editor during such a call, so the
 * callbacks check a SafePointer afterwards or touch nothing more.
 */
#include "VlmEditor.h"

#include "HvLog.h"
#include "HvPluginDesc.h"
#include "HvPrefs.h"
#include "HvRestC.h"
#include "VlmProcessor.h"

#include <cmath>

namespace
{
const char kTag[] = "VlmEditor";
const int kEnableParam = 0;
const int kMonitorParam = 1;
const int kThresholdParam = 2;
const int kGainParam = 8;
const int kMonitorGainParam = 9;
// Index into kKnobTable of the knob that switches between kGainParam and kMonitorGainParam.
const int kMonitorKnob = 4;
const int kKnobFrames = 131;
const int kStepButtonFrames = 2;
const int kCaretBlinkMsec = 500;
const int kValueTextGap = 36;
const int kValueTextHeight = 14;
const float kMeterFloor = -96.0f;
const float kPeakFallRate = 24.0f;

struct KnobRow
{
    int param;
    juce::Rectangle<int> bounds;
};
// The row order is also the Tab order and the index shared by knobs and texts, and kMonitorKnob
// points at the last row, so a reordering has to move that index along. One film strip serves all
// the knobs and is fitted to row 0, which works because every row is 44 by 36.
const KnobRow kKnobTable[VlmEditor::kNumKnobs] = {
    { 2, { 655, 101, 44, 36 } }, { 3, { 708, 101, 44, 36 } }, { 4, { 655, 191, 44, 36 } },
    { 5, { 708, 191, 44, 36 } }, { 8, { 464, 192, 44, 36 } },
};

struct ChoiceRow
{
    int param;
    juce::Rectangle<int> stepButton;
    juce::Rectangle<int> text;
};
// stepButtons[k] and choices[k] are both made from row k, and a click on the one steps the other.
// The step picture is fitted to row 0, so the rows have to share one button size, here 32 by 32.
const ChoiceRow kChoiceTable[VlmEditor::kNumChoices] = {
    { 6, { 722, 42, 32, 32 }, { 657, 45, 64, 24 } },
    { 7, { 615, 42, 32, 32 }, { 550, 45, 64, 24 } },
};

struct ButtonRow
{
    int image;
    int param;
    bool toggles;
    juce::Rectangle<int> bounds;
};
const ButtonRow kMonitorButtonRow = { 0, kMonitorParam, true, { 565, 90, 58, 32 } };

const juce::Rectangle<int> kLeftBar { 457, 67, 11, 109 };
const juce::Rectangle<int> kRightBar { 504, 67, 11, 109 };
const juce::Rectangle<int> kLeftPeakText { 452, 48, 18, 15 };
const juce::Rectangle<int> kRightPeakText { 499, 48, 18, 15 };
const juce::Rectangle<int> kPeakReset { 446, 44, 77, 23 };
const juce::Rectangle<int> kGateLevelBar { 562, 158, 11, 73 };
const juce::Rectangle<int> kGateGainBar { 609, 158, 11, 73 };
const juce::Rectangle<int> kThresholdMarker { 548, 151, 14, 88 };
const juce::Rectangle<int> kGateDisplay { 41, 67, 393, 177 };
// Relative to the display, not to the editor: one pixel in on each side, so 393 by 177 leaves 391
// by 175.
const juce::Rectangle<int> kGatePlot { 1, 1, 391, 175 };
const juce::Rectangle<int> kVertLabels { 19, 64, 22, 184 };
const juce::Rectangle<int> kVertAxisCtl { 19, 54, 22, 194 };
const juce::Rectangle<int> kHorizLabels { 36, 54, 399, 13 };
const juce::Rectangle<int> kHorizAxisCtl { 36, 50, 399, 13 };
const juce::Rectangle<int> kMenuBar { 0, 0, 768, 30 };

// The sizes each picture may have, from the controls that show it.
HvPictureFit ScaledInto(int frames, juce::Rectangle<int> control)
{
    // The frames of a strip are stacked in a single column, hence the 1.
    return HvPictureFit::scaledInto(1, frames, control.getWidth(), control.getHeight());
}
// The threshold marker is drawn at its own size inside its track: at least
// half as wide as the track and at most as wide, and at most half as high, so
// that it has room to travel.
const HvPictureFit kMarkerFit = HvPictureFit::within(kThresholdMarker.getWidth() / 2, kThresholdMarker.getWidth(),
                                                     kThresholdMarker.getWidth() / 2, kThresholdMarker.getHeight() / 2);

struct ImageRow
{
    const char* file;
    int columns;
    int rows;
    HvPictureFit fit;
};
// Positions in kImageTable, which tableStrips repeats. A row inserted above one of these shifts
// its index, and the control would show another picture.
enum { kMonitorImage = 0, kHorizLabelsImage = 1, kVertLabelsImage = 2, kMarkerImage = 4 };
const ImageRow kImageTable[] = {
    { "Halvorn_KQ_MONITORbutton.png", 1, 4, ScaledInto(4, kMonitorButtonRow.bounds) },
    { "Halvorn_KQ_DISPLAYlabels_HORIZONTAL.png", 1, 4, ScaledInto(4, kHorizLabels) },
    { "Halvorn_KQ_DISPLAYlabels_VERTICAL.png", 1, 14, ScaledInto(14, kVertLabels) },
    { "Halvorn_Standards_SelectButton.png", 1, 2, ScaledInto(2, kChoiceTable[0].stepButton) },
    { "Halvorn_STANDARD_meterslider_L.png", 1, 1, kMarkerFit },
};

// Positions in meterBars, used alike when the bars are made, laid out and repainted.
enum { kLeftBarIndex = 0, kRightBarIndex = 1, kGateLevelIndex = 2, kGateGainIndex = 3 };

// A bar whose picture fits the size it has in the layout.
std::unique_ptr<HvMeterBar> MakeBar(const HvMeterBarSpec& spec, HvMeterVal* value, HvMeterVal* peak,
                                    juce::Rectangle<int> bounds)
{
    return std::make_unique<HvMeterBar>(spec, value, peak, bounds.getWidth(), bounds.getHeight());
}

juce::File GuiFile(const char* name)
{
    return HvGetGuiImageFile(name);
}

bool DiffersFromShown(float value, float shown)
{
    // A NaN differs from everything, even from a cached NaN, so a parameter that reads as NaN is
    // shown again on each poll.
    return value != shown || std::isnan(value) || std::isnan(shown);
}

// A picture that covers everything under it: nothing needs painting there.
bool HasNoTransparency(const juce::Image& image)
{
    // A missing picture covers nothing; a component called opaque on its account would leave the
    // area under it unpainted.
    if (!image.isValid())
        return false;
    if (!image.hasAlphaChannel())
        return true;
    // An alpha channel alone does not mean that anything shows through, so the pixels are checked
    // until one falls short of full alpha.
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour(x, y).getAlpha() != 0xff)
                return false;
    return true;
}

// A NaN counts as on, as anything that is not 0.
bool IsOn(float normalised)
{
    return !(normalised == 0.0f);
}
}

// gateView asks for the processor in its own constructor, so the processor reference has to be
// initialised before it. paramCache starts at -1, which lies outside the normalised range 0 to 1,
// so the first poll finds every parameter changed and fills all the controls. The max with 0 keeps
// a negative count from turning into a huge size. In the body, the strips are loaded before the
// controls that take pointers to them.
VlmEditor::VlmEditor(VlmProcessor& processorToEdit)
    : HvEditor(processorToEdit),
      processor(processorToEdit),
      gateView(*this),
      knobStrip(GuiFile("Halvorn_STANDARDS_dial.png"), ScaledInto(kKnobFrames, kKnobTable[0].bounds)),
      stepButtonStrip(GuiFile("Halvorn_Standards_SelectButton.png"),
                      ScaledInto(kStepButtonFrames, kChoiceTable[0].stepButton)),
      blueFont(GuiFile("Halvorn_STANDARDS_displayfont_blue.png")),
      selectionFont(GuiFile("Halvorn_STANDARDS_displayfont_blueneg.png")),
      redFont(GuiFile("Halvorn_STANDARDS_displayfont_red.png")),
      presetMgr(processorToEdit.getPresetManager()),
      menuBar(std::make_unique<HvPluginMenuBar>(presetMgr, *this, &blueFont)),
      vertAxisCtl(*this),
      horizAxisCtl(*this),
      leftPeak(kMeterFloor, kPeakFallRate),
      rightPeak(kMeterFloor, kPeakFallRate),
      leftPeakText(&blueFont, &redFont),
      rightPeakText(&blueFont, &redFont),
      peakResetCtl(this),
      paramCache(static_cast<size_t>(std::max(0, processorToEdit.getNumParams())), -1.0f),
      panel(this)
{
    meterBars[kLeftBarIndex] = MakeBar(outputMeterSpec, &leftLevel, &leftPeak, kLeftBar);
    meterBars[kRightBarIndex] = MakeBar(outputMeterSpec, &rightLevel, &rightPeak, kRightBar);
    meterBars[kGateLevelIndex] = MakeBar(gateLevelMeterSpec, &gateLevel, nullptr, kGateLevelBar);
    meterBars[kGateGainIndex] = MakeBar(gateGainMeterSpec, &gateGain, nullptr, kGateGainBar);

    loadTableStrips();
    setWantsKeyboardFocus(false);
    makeKnobs();
    // Tab moves among the editor's own children, by the explicit order 1 to 5 that makeKnobs gives
    // the value texts.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    makeMonitorButton();
    makeChoices();
    addMeters();
    makeThresholdMarker();

    presetMgr.SetEditor(this);
    presetMgr.ReloadUserPresets();

    addAndMakeVisible(*menuBar);
    // The panel and the grid lie under everything that moves: each is drawn
    // scaled once into an image of its own, then only copied, instead of
    // being resampled under every meter and display repaint.
    panel.setImage(HvLoadGuiImage("halvorn_VELMORA_panel.png", HvPictureFit::scaledInto(1, 1, kWidth, kHeight)));
    panel.setBufferedToImage(true);
    // With its panel the editor needs nothing painted under its children.
    setOpaque(HasNoTransparency(panel.getImage()));
    addAndMakeVisible(panel);
    // The knobs, buttons and meters were added earlier and would otherwise lie under the panel.
    panel.toBack();
    grid.setImage(HvLoadGuiImage("Halvorn_KQ_DISPLAYgridMONO.png", ScaledInto(1, kGateDisplay)));
    grid.setBufferedToImage(true);
    grid.setOpaque(HasNoTransparency(grid.getImage()));
    addAndMakeVisible(grid);

    vertLabels.setImageStrip(tableStrips[kVertLabelsImage].get());
    vertLabels.setFrame(1);
    horizLabels.setImageStrip(tableStrips[kHorizLabelsImage].get());
    horizLabels.setFrame(3);
    addAndMakeVisible(vertLabels);
    addAndMakeVisible(horizLabels);
    addAndMakeVisible(gateView);
    addAndMakeVisible(vertAxisCtl);
    // Added last, so it lies on top where the two axis controls overlap, at x 36 to 41 and y 54 to
    // 63.
    addAndMakeVisible(horizAxisCtl);

    setStoredSize(kWidth, kHeight);
    // The change of size calls resized(), which reaches through every control without a check, so
    // all of them must have been made by now.
    setBounds(getX(), getY(), kWidth, kHeight);
    // The glyphs of these two fonts overlap by one pixel.
    blueFont.setSpacing(-1);
    redFont.setSpacing(-1);
    processor.addChangeListener(this);

    // These two replace the provisional frames set above with the ones for the stored axis
    // choices.
    updateHorizAxisLabels();
    updateVertAxisLabels();
    setKnobDragMode(processor.getKnobDragMode());
    setInterfaceScale(processor.getInterfaceScale());
    // Everything in step with the processor before the first paint.
    timerCallback();
    // Starts the editor's timer and puts the display's, which has run since its constructor, on
    // the same interval.
    setMeterUpdateMsec(processor.getMeterUpdateMsec());
}

// Ticks stop first, so no poll reaches the controls during the teardown. The knobs let go of the
// editor's look-and-feel, since a component must not keep pointing to one that is gone. Another
// editor may have registered with the preset manager in the meantime, so the entry is cleared only
// while it still names this one.
VlmEditor::~VlmEditor()
{
    stopTimer();
    detachFromControls();
    for (auto& knob : knobs)
        knob->setLookAndFeel(nullptr);
    processor.removeChangeListener(this);
    // The manager stays with the processor; it tells this editor nothing more.
    if (presetMgr.GetEditor() == this)
        presetMgr.SetEditor(nullptr);
}

// The controls are deleted after the editor's destructor has run, and a knob
// deleted in the middle of a drag ends that drag from its own destructor,
// telling its listeners: none of them may still report to a half-deleted
// editor. A host that closes the editor during a drag would otherwise keep
// the parameter touched, and the next editor's drag would begin it again.
void VlmEditor::detachFromControls()
{
    for (auto& knob : knobs)
        knob->removeListener(this);
    thresholdMarker->removeListener(this);
    for (auto& button : buttons)
        button->removeListener(this);
    for (auto& step : stepButtons)
        step->removeListener(this);
    // Closes a gesture that is still open, now that no listener can do it. Without an open gesture
    // this does nothing.
    endGesture();
}

void VlmEditor::loadTableStrips()
{
    for (const ImageRow& row : kImageTable)
    {
        auto strip = std::make_unique<HvImageStrip>();
        // A picture that fails to load still puts its strip into the vector, only without a grid,
        // so the later indices stay right and the pointers taken from it are not null.
        if (strip->loadImage(GuiFile(row.file), row.fit))
            strip->setGrid(row.columns, row.rows);
        tableStrips.push_back(std::move(strip));
    }
}

void VlmEditor::makeKnobs()
{
    for (int k = 0; k < kNumKnobs; ++k)
    {
        auto knob = std::make_unique<HvImageKnob>("", &processor, kKnobTable[k].param);
        knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible(*knob);
        knob->addListener(this);
        // The knobs work on normalised values, the same scale as paramCache and the host writes;
        // an interval of 0 lets them rest anywhere between 0 and 1.
        knob->setRange(0.0, 1.0, 0.0);
        knob->setFilmStrip(&knobStrip);
        knob->setLookAndFeel(&lookAndFeel);
        knobs.push_back(std::move(knob));

        auto text = std::make_unique<HvEditText>(&blueFont, &selectionFont);
        text->setMouseCursor(juce::MouseCursor::IBeamCursor);
        text->setWantsKeyboardFocus(true);
        text->setCaretBlinkPeriod(kCaretBlinkMsec);
        // Tab walks the value texts in table order.
        text->setExplicitFocusOrder(k + 1);
        addAndMakeVisible(*text);
        text->bind(&processor, kKnobTable[k].param);
        text->refreshFromParameter();
        texts.push_back(std::move(text));
    }
}

void VlmEditor::makeMonitorButton()
{
    auto button = std::make_unique<HvImageButton>("");
    button->setImageStrip(tableStrips[static_cast<size_t>(kMonitorButtonRow.image)].get());
    addAndMakeVisible(*button);
    button->addListener(this);
    // The button flips its own state on a click, before its listeners hear of it, so buttonClicked
    // reads the new value from it.
    button->setClickingTogglesState(kMonitorButtonRow.toggles);
    buttons.push_back(std::move(button));
}

void VlmEditor::makeChoices()
{
    for (const ChoiceRow& row : kChoiceTable)
    {
        auto step = std::make_unique<HvImageButton>("");
        step->setImageStrip(&stepButtonStrip);
        addAndMakeVisible(*step);
        step->addListener(this);
        // A step button has no state to keep: a click only moves its choice on.
        step->setClickingTogglesState(false);
        stepButtons.push_back(std::move(step));

        auto choice = std::make_unique<HvStaticTextPopupCtl>(&blueFont, &processor, row.param);
        addAndMakeVisible(*choice);
        choices.push_back(std::move(choice));
    }
}

void VlmEditor::addMeters()
{
    addAndMakeVisible(*meterBars[kLeftBarIndex]);
    addAndMakeVisible(*meterBars[kRightBarIndex]);
    addAndMakeVisible(leftPeakText);
    addAndMakeVisible(rightPeakText);
    addAndMakeVisible(peakResetCtl);
    addAndMakeVisible(*meterBars[kGateLevelIndex]);
    addAndMakeVisible(*meterBars[kGateGainIndex]);
}

void VlmEditor::makeThresholdMarker()
{
    thresholdMarker = std::make_unique<HvMeterSlider>(&processor);
    thresholdMarker->setParamIndex(kThresholdParam);
    thresholdMarker->setInverted(true);
    const HvImageStrip* strip = tableStrips[kMarkerImage].get();
    thresholdMarker->setImageStrip(strip);
    // The marker takes the size of its picture as loaded, so the strips must be there first.
    // kMarkerFit asks for a width of 7 to 14 in the track of 14 by 88, and a height of at most 44.
    thresholdMarker->setMarkerSize(strip->getFrameWidth(), strip->getFrameHeight());
    addAndMakeVisible(*thresholdMarker);
    thresholdMarker->addListener(this);
}

// ---------------------------------------------------------------------------
// Layout

void VlmEditor::resized()
{
    // All positions are fixed design coordinates; the editor's current size plays no part in them.
    for (int k = 0; k < kNumKnobs; ++k)
    {
        const juce::Rectangle<int> bounds = kKnobTable[k].bounds;
        knobs[static_cast<size_t>(k)]->setBounds(bounds);
        // The gap counts from the top of the knob and equals its height, so the text sits directly
        // below: a knob at y 101 has its text from 137 to 151.
        texts[static_cast<size_t>(k)]->setBounds(bounds.getX(), bounds.getY() + kValueTextGap, bounds.getWidth(),
                                                 kValueTextHeight);
    }
    for (int k = 0; k < kNumChoices; ++k)
    {
        stepButtons[static_cast<size_t>(k)]->setBounds(kChoiceTable[k].stepButton);
        choices[static_cast<size_t>(k)]->setBounds(kChoiceTable[k].text);
    }
    buttons.front()->setBounds(kMonitorButtonRow.bounds);
    meterBars[kLeftBarIndex]->setBounds(kLeftBar);
    meterBars[kRightBarIndex]->setBounds(kRightBar);
    leftPeakText.setBounds(kLeftPeakText);
    rightPeakText.setBounds(kRightPeakText);
    peakResetCtl.setBounds(kPeakReset);
    meterBars[kGateLevelIndex]->setBounds(kGateLevelBar);
    meterBars[kGateGainIndex]->setBounds(kGateGainBar);
    thresholdMarker->setBounds(kThresholdMarker);
    // Hands the plot size to the display, which recomputes both of its axes from it.
    gateView.setPlotArea(kGatePlot.getX(), kGatePlot.getY(), kGatePlot.getWidth(), kGatePlot.getHeight());
    gateView.setBounds(kGateDisplay);
    vertLabels.setBounds(kVertLabels);
    vertAxisCtl.setBounds(kVertAxisCtl);
    horizLabels.setBounds(kHorizLabels);
    horizAxisCtl.setBounds(kHorizAxisCtl);
    menuBar->setBounds(kMenuBar);
    // Same bounds as gateView, so the traces fall on the grid lines drawn beneath them.
    grid.setBounds(kGateDisplay);
    panel.setBounds(0, 0, kWidth, kHeight);
}

// ---------------------------------------------------------------------------
// The tick

void VlmEditor::timerCallback()
{
    // On Linux the host lends this thread its run loop once a view is open:
    // a latency change the engine noted can only reach the host from here.
    // The host may close the editor while it hears of it, or of the enable.
    const juce::Component::SafePointer<VlmEditor> alive(this);
    processor.deliverPendingReports();
    if (alive == nullptr)
        return;
    parameterChanged();
    // The readings set the changed flags that repaintChangedBars then takes, so the order matters:
    // the other way round each bar would lag one tick behind.
    readMeters();
    repaintChangedBars();
}

void VlmEditor::readMeters()
{
    // Without an engine the meters keep what they last showed.
    HvfxC* fx = processor.getFx();
    if (fx == nullptr)
        return;
    HvRestRangeReading reading {};
    fx->Dispatcher(kRestGetOutputPeaks, 0, 0, &reading, nullptr, 0.0f);
    const bool peaksValid = reading.valid != 0;
    leftLevel.setValue(reading.first, peaksValid);
    leftPeak.setValue(reading.first, peaksValid);
    rightLevel.setValue(reading.second, peaksValid);
    rightPeak.setValue(reading.second, peaksValid);
    // The bars are told that a reading is invalid, but the peak texts take valid readings only, so
    // a missing one cannot disturb the peak they show.
    if (peaksValid)
    {
        leftPeakText.setPeak(reading.first);
        rightPeakText.setPeak(reading.second);
    }

    // Cleared before each request, so a call that writes nothing counts as invalid instead of
    // repeating the previous answer.
    reading = {};
    fx->Dispatcher(kRestGetGateLevelRange, 0, 0, &reading, nullptr, 0.0f);
    // Of each gate range only the second value is shown.
    gateLevel.setValue(reading.second, reading.valid != 0);

    reading = {};
    fx->Dispatcher(kRestGetGateGainRange, 0, 0, &reading, nullptr, 0.0f);
    gateGain.setValue(reading.second, reading.valid != 0);
}

void VlmEditor::repaintChangedBars()
{
    // A peak flag that is not read now stays set for the next tick.
    if (leftLevel.takeChanged() || leftPeak.takeChanged())
        meterBars[kLeftBarIndex]->repaint();
    if (rightLevel.takeChanged() || rightPeak.takeChanged())
        meterBars[kRightBarIndex]->repaint();
    if (gateLevel.takeChanged())
        meterBars[kGateLevelIndex]->repaint();
    if (gateGain.takeChanged())
        meterBars[kGateGainIndex]->repaint();
}

void VlmEditor::parameterChanged()
{
    // The count is asked for on each pass and the cache grows with it; new slots start at -1 so
    // that they count as changed.
    for (int i = 0; i < processor.getNumParams(); ++i)
    {
        if (static_cast<size_t>(i) >= paramCache.size())
            paramCache.resize(static_cast<size_t>(i) + 1, -1.0f);
        if (DiffersFromShown(processor.getParamNormalized(i), paramCache[static_cast<size_t>(i)]))
            parameterChanged(i);
    }
}

// Brings everything that shows the parameter up to date. The value goes into the cache, so the
// next poll finds no difference. The poll calls this for each changed parameter, and
// writeEditedValue calls it right after an edit. Knobs and button are set without notification,
// because otherwise a change from the host would come back as a new edit by the user.
void VlmEditor::parameterChanged(int index)
{
    const float value = processor.getParamNormalized(index);
    if (index >= 0 && static_cast<size_t>(index) < paramCache.size())
        paramCache[static_cast<size_t>(index)] = value;
    const float plain = processor.getParamValue(index);
    HV_LOG(kHvLogInfo, kTag, "parameterChanged: %d paramVal %f", index, static_cast<double>(plain));
    if (ParamEditIFace* edits = processor.getParamEditIFace())
        edits->SetParam(index, plain, true);
    // The parameter says enabled while the menu bar shows bypass, so the sense is turned round: 0
    // means bypassed.
    if (index == kEnableParam)
        menuBar->setBypassState(value == 0.0f);

    // The search ends at the first match, as no two knobs share a parameter. Knob 5 holds either 8
    // or 9, and a change of the one it does not hold leaves the knobs alone.
    for (size_t k = 0; k < knobs.size(); ++k)
        if (knobs[k]->isVisible() && knobs[k]->getParamIndex() == index)
        {
            knobs[k]->setValue(value, juce::dontSendNotification);
            texts[k]->refreshFromParameter();
            break;
        }
    for (auto& choice : choices)
        if (choice->getParamIndex() == index)
        {
            choice->refresh();
            break;
        }
    if (index == kMonitorButtonRow.param)
        buttons.front()->setToggleState(IsOn(value), juce::dontSendNotification);
    // The threshold has both a knob and this marker, so a change of parameter 2 has to reach the
    // two of them.
    if (thresholdMarker->getParamIndex() == index)
        thresholdMarker->setValue(value);
    // The poll runs upwards, so on the first pass parameter 1 binds knob 5 before 8 and 9 arrive.
    // With monitoring on, 8 then finds no knob and 9 sets it.
    if (index == kMonitorParam)
        bindKnob5(IsOn(value));
}

// Knob and text must move together: the text writes to whatever parameter it is bound to, so a
// text left behind would edit the wrong one. It is refreshed after the bind, to show the new
// parameter's value.
void VlmEditor::bindKnob5(bool monitoring)
{
    const int param = monitoring ? kMonitorGainParam : kGainParam;
    knobs[kMonitorKnob]->setParamIndex(param);
    texts[kMonitorKnob]->bind(&processor, param);
    texts[kMonitorKnob]->refreshFromParameter();
}

// ---------------------------------------------------------------------------
// Edits from the controls

// The knob, when it is one of this editor's bound to a parameter.
HvImageKnob* VlmEditor::boundKnobOf(juce::Slider* slider) const
{
    for (const auto& knob : knobs)
        if (knob.get() == slider)
            return knob->getParamIndex() >= 0 ? knob.get() : nullptr;
    return nullptr;
}

// Every call into the host below may close the editor before it returns:
// nothing of the editor is used after one unless it still exists.

void VlmEditor::beginGesture(int param)
{
    processor.addGestureParam(param);
    // Set before the host hears of the gesture. If the host closes the editor during that call,
    // the destructor finds the flag and ends the gesture; setting it afterwards would write into a
    // deleted object.
    gestureBegun = true;
    processor.beginParamGesture();
}

void VlmEditor::endGesture()
{
    if (!gestureBegun)
        return;
    // Cleared before the call for the same reason: a destructor that runs inside it must not end
    // the gesture a second time.
    gestureBegun = false;
    processor.endParamGesture();
}

// Shows the edit at once instead of at the next tick. parameterChanged reads the value back from
// the processor, so the controls settle on what was stored, not on what was sent.
void VlmEditor::writeEditedValue(int param, float normalised)
{
    const juce::Component::SafePointer<VlmEditor> alive(this);
    processor.setParamNormalizedNotifyingHost(param, normalised);
    if (alive != nullptr)
        parameterChanged(param);
}

// The knobs' host calls wait until JUCE's slider has finished with the
// mouse event (HvSlider::callHostWhenSafe).
void VlmEditor::sliderDragStarted(juce::Slider* slider)
{
    if (HvImageKnob* knob = boundKnobOf(slider))
        knob->callHostWhenSafe([this, param = knob->getParamIndex()] { beginGesture(param); });
}

void VlmEditor::sliderValueChanged(juce::Slider* slider)
{
    // Parameter and value are captured now, because the call may run later, when the knob may have
    // moved on or knob 5 may have been bound to its other parameter.
    if (HvImageKnob* knob = boundKnobOf(slider))
        knob->callHostWhenSafe([this, param = knob->getParamIndex(), value = static_cast<float>(knob->getValue())] {
            writeEditedValue(param, value);
        });
}

void VlmEditor::sliderDragEnded(juce::Slider* slider)
{
    if (HvImageKnob* knob = boundKnobOf(slider))
        knob->callHostWhenSafe([this] { endGesture(); });
}

void VlmEditor::meterSliderDragStarted(HvMeterSlider* slider)
{
    // The marker calls the host directly, without the wait the knobs need. An index below 0 means
    // it is bound to nothing and reports nothing.
    if (slider->getParamIndex() >= 0)
        beginGesture(slider->getParamIndex());
}

void VlmEditor::meterSliderValueChanged(HvMeterSlider* slider)
{
    if (slider->getParamIndex() >= 0)
        writeEditedValue(slider->getParamIndex(), slider->getValue());
}

void VlmEditor::meterSliderDragEnded(HvMeterSlider* slider)
{
    if (slider->getParamIndex() >= 0)
        endGesture();
}

void VlmEditor::buttonClicked(juce::Button* button)
{
    for (auto& own : buttons)
        if (own.get() == button)
        {
            // One edit of its own for the host, no drag's gesture; the knob-5
            // binding follows at the next poll.
            if (kMonitorButtonRow.param >= 0)
                processor.setParamNormalizedNotifyingHost(kMonitorButtonRow.param,
                                                          button->getToggleState() ? 1.0f : 0.0f);
            // Leaves at once: the editor, and with it the vector being walked, may be gone after
            // the write.
            return;
        }
    // The position of the button leads to the choice made from the same table row. A plain click
    // steps forward, one with Shift held steps back.
    for (size_t k = 0; k < stepButtons.size(); ++k)
        if (stepButtons[k].get() == button)
        {
            // The host may close the editor while it hears of the step.
            choices[k]->stepChoice(!juce::ModifierKeys::currentModifiers.isShiftDown());
            return;
        }
}

// ---------------------------------------------------------------------------
// Preferences and hooks

void VlmEditor::setKnobDragMode(int mode)
{
    // Mode 2 and any unknown value give the vertical drag, the style makeKnobs starts with.
    const juce::Slider::SliderStyle style = mode == 0   ? juce::Slider::Rotary
                                            : mode == 1 ? juce::Slider::RotaryHorizontalDrag
                                            : mode == 3 ? juce::Slider::RotaryHorizontalVerticalDrag
                                                        : juce::Slider::RotaryVerticalDrag;
    for (auto& knob : knobs)
        knob->setSliderStyle(style);
}

void VlmEditor::setMeterUpdateMsec(int msec)
{
    // Two separate timers on one interval; starting a timer that already runs restarts it with the
    // new one.
    startTimer(msec);
    gateView.startTimer(msec);
}

void VlmEditor::peakResetClicked(int id)
{
    if (id != 0)
        return;
    // Only the two peak texts are reset; the falling peaks of the bars run on.
    leftPeakText.resetPeak();
    rightPeakText.resetPeak();
}

// Only this editor's own texts are compared, so the result is null when the focus is elsewhere,
// even in a value text of another open editor.
HvEditText* VlmEditor::focusedValueText() const
{
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    for (auto& text : texts)
        if (text.get() == focused)
            return text.get();
    return nullptr;
}

void VlmEditor::backgroundClicked()
{
    if (HvEditText* text = focusedValueText())
    {
        // The commit can write a parameter, and the host may close the editor while it hears of
        // that. The text would go with it, so it is checked before it gives up the focus.
        const juce::Component::SafePointer<HvEditText> alive(text);
        text->commitText();
        if (alive != nullptr)
            text->giveAwayKeyboardFocus();
    }
}

bool VlmEditor::isGateEnabled()
{
    return processor.getParamValue(kEnableParam) != 0.0f;
}

HvProcessor& VlmEditor::getProcessor()
{
    // gateView calls this while the editor is still being constructed, so it must rely on nothing
    // but the processor reference.
    return processor;
}

int VlmEditor::getGateVertAxis()
{
    return processor.getGateVertAxis();
}

int VlmEditor::getGateHorizAxis()
{
    return processor.getGateHorizAxis();
}

void VlmEditor::updateVertAxisLabels()
{
    const int choice = getGateVertAxis();
    // Choices 1 and 2 use frames 3 and 5 of the strip's 14. Choice 0 and any stray value use frame
    // 0, in line with the display, whose level axis then starts at -24.
    vertLabels.setFrame(choice == 1 ? 3 : choice == 2 ? 5 : 0);
}

void VlmEditor::updateHorizAxisLabels()
{
    horizLabels.setFrame(getGateHorizAxis());
}
