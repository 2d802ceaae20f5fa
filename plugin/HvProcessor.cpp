#include "HvProcessor.h"

#include "HvLog.h"
#include "HvModalLoop.h"
#include "HvPluginDesc.h"
#include "HvPluginPresetMgr.h"
#include "HvPrefs.h"
#include "HvPrefsDialog.h"
#include "HvProcessorConfig.h"
#include "HvWrapperGuards.h"
#include "HvfxC.h"
#include "ParamEditIFace.h"

#include <cmath>

namespace
{
const char kTag[] = "HvProcessor";

// Request of the engine's dispatcher that hands out the gate's meter events.
const int kReadGateEventsRequest = 125;

// How often the message thread looks for a latency change that the audio
// thread noted (the audio thread may not post messages itself).
const int kLatencyPollMsec = 50;

const HvPluginDesc& Desc()
{
    return VlmPluginDesc;
}

bool HasFactoryPreset0()
{
    return Desc().presets != nullptr && Desc().numPresets >= 1 && Desc().numParams >= 1;
}

// JUCE describes an empty set as "Discrete #0"; the log says what it means.
juce::String DescribeSet(const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String("Disabled") : set.getDescription();
}

const char* BuildConfigText()
{
#if JUCE_DEBUG
    return sizeof(void*) == 8 ? "Debug 64-bit" : "Debug 32-bit";
#else
    return sizeof(void*) == 8 ? "Release 64-bit" : "Release 32-bit";
#endif
}

// After a failed CreateEffect: a container may refuse a context before taking
// it or fail after adopting it (no memory for the chain); only a context it
// does not hold is the caller's to delete, else it would be freed twice.
void DeleteUnadoptedContext(const HvfxC* fx, HvfxContext* context)
{
    if (fx->GetContext() != context)
        delete context;
}

// The channel pointers the effect reads or writes per buffer.
int ChannelsNeeded(const HvfxContext* context)
{
    const int in = context->numIn + context->numSc;
    return in > context->numOut ? in : context->numOut;
}

// The host hears one edit of the parameter: begin, the value, end.
void WriteAsEdit(HvParameter& param, float normalisedValue)
{
    param.beginChangeGesture();
    param.setValue(normalisedValue);
    param.sendValueChangedMessageToListeners(normalisedValue);
    param.endChangeGesture();
}
}

// Carries latency changes to the host. The VST 3 rules want the host told on
// its UI thread: a change noted there is applied as soon as the noting call
// has left the processor's lock; one noted on any other thread (the audio
// thread, which must neither block nor allocate) only raises a flag. A timer
// applies the flag when JUCE delivers its messages on the host's UI thread
// (where the host lends its run loop, and always on Windows); elsewhere the
// next call the host makes on its UI thread does (see deliverPendingReports).
// Owned by the processor and destroyed before its effect, on the host's UI
// thread, which is also the only thread its timer is started for.
class HvProcessor::LatencyFollower : private juce::Timer
{
public:
    explicit LatencyFollower(HvProcessor& owner) : processor(owner)
    {
        // JUCE's message thread is the host's UI thread here only when this
        // very thread runs JUCE's messages.
        if (juce::MessageManager::existsAndIsCurrentThread())
            startTimer(kLatencyPollMsec);
    }

    ~LatencyFollower() override { stopTimer(); }

    // Any thread, lock-free.
    void notify() { pending.store(true, std::memory_order_release); }

    // Applies a noted change when called on the host's UI thread.
    void deliverOnHostThread()
    {
        if (pending.load(std::memory_order_acquire) && HvIsHostUiThread())
            apply();
    }

    // The change is being applied by the caller itself.
    void clear() { pending.store(false, std::memory_order_release); }

private:
    void timerCallback() override
    {
        processor.deliverPendingReports();
    }

    void apply()
    {
        if (pending.exchange(false, std::memory_order_acquire))
            processor.UpdateLatency();
    }

    HvProcessor& processor;
    std::atomic<bool> pending { false };
};

HvProcessor::HvProcessor(const BusesProperties& buses, HvProcessorConfig* processorConfig)
    : juce::AudioProcessor(buses), config(processorConfig)
{
}

HvProcessor::~HvProcessor()
{
    HV_LOG(kHvLogInfo, kTag, "~HvProcessor");
    *alive = false;
    // While the parameters, the effect and the broadcaster it listens to exist.
    presetManager.reset();
    presetBank.reset();
    latencyFollower.reset();
    if (fx != nullptr)
    {
        fx->DeleteEffect();
        delete fx;
        fx = nullptr;
    }
    effectChannels.store(0);
    prefs.reset();
    delete bypassParameter;
    bypassParameter = nullptr;
    if (presetChangeMgr != nullptr)
        config->releasePresetChangeMgr();
    if (sharedLog != nullptr)
        config->releaseLog();
    delete config;
}

juce::File HvProcessor::getPrefsFile(const juce::String& productName)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(kHvMakerFolder)
        .getChildFile(productName)
        .getChildFile(productName + " Prefs.xml");
}

void HvProcessor::openPreferences()
{
    prefs = std::make_unique<HvPrefs>(getPrefsFile(Desc().name));
}

void HvProcessor::logStartup()
{
    HV_LOG(kHvLogInfo, kTag, "product: %s, platform %s, host %s", HvGetVersionString(*this).toRawUTF8(),
           HvGetPlatformName(), juce::PluginHostType().getHostDescription());
    HV_LOG(kHvLogInfo, kTag, "build date: %s, config: %s", HvGetBuildDate().toRawUTF8(), BuildConfigText());
    // Found before the log was open.
    if (prefs->getOpeningProblem().isNotEmpty())
        HV_LOG(kHvLogError, kTag, "%s", prefs->getOpeningProblem().toRawUTF8());
}

void HvProcessor::initialise()
{
    HvNoteHostUiThread();
    openPreferences();
    sharedLog = config->acquireLog(&prefs->getProperties());
    logStartup();
    presetChangeMgr = config->acquirePresetChangeMgr();
    latencyFollower = std::make_unique<LatencyFollower>(*this);

    fx = config->createFx();
    if (fx == nullptr)
    {
        HV_LOG(kHvLogCritical, kTag, "error creating hvfx!");
        return;
    }

    HvfxContext* context = fx->NewContext();
    configureContext(context);
    const int numIn = context->numIn, numOut = context->numOut;
    const double rate = context->sampleRate;
    const int needed = ChannelsNeeded(context);
    if (!fx->CreateEffect(context))
    {
        HV_LOG(kHvLogCritical, kTag, "CreateEffect failed: numIn %d numOut %d, sampRate %f", numIn, numOut, rate);
        DeleteUnadoptedContext(fx, context);
        return;
    }
    effectChannels.store(needed);

    createParameters();
    const int bypassIndex = getBypassIndex();
    if (bypassIndex >= 0)
        if (HvParameter* enable = getParam(bypassIndex))
            bypassParameter = new HvBypassParameter(bypassIndex, enable->getParamInfo(), this);
    effectCreated();
    UpdateLatency();
    writeFactoryPreset0();
    setDefaultsFromFactoryPreset();
    postInitialise();
}

void HvProcessor::writeFactoryPreset0()
{
    if (!HasFactoryPreset0())
        return;
    const juce::ScopedLock guard(lock);
    for (int i = 0; i < Desc().numParams; ++i)
        if (FxUIParam* record = getParamInfo(i))
            record->SetValue(Desc().presets[0].values[i]);
}

void HvProcessor::setDefaultsFromFactoryPreset()
{
    if (!HasFactoryPreset0())
        return;
    for (int i = 0; i < Desc().numParams; ++i)
        if (FxUIParam* record = getParamInfo(i))
            record->SetDefault(Desc().presets[0].values[i]);
}

const juce::String HvProcessor::getName() const
{
    return "Velmora 6";
}

void HvProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    HV_LOG(kHvLogInfo, kTag, "prepareToPlay: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);
    if (fx == nullptr)
    {
        HV_LOG(kHvLogCritical, kTag, "hvfx is NULL!");
        return;
    }
    // A rate that is not a positive number would size the engine's delays and
    // filters from garbage.
    if (samplesPerBlock == 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
    {
        HV_LOG(kHvLogCritical, kTag, "bad play parameters: samplesPerBlock %d, sampRate %f", samplesPerBlock,
               sampleRate);
        refusePreparation(sampleRate);
        return;
    }

    HvfxContext* context = fx->NewContext();
    configureContext(context);
    initContextFromLayout(getBusesLayout(), context);
    context->sampleRate = static_cast<float>(sampleRate);

    if (!fx->IsContextSupported(context))
    {
        HV_LOG(kHvLogError, kTag, "context not supported after InitContext!");
        delete context;
        refusePreparation(sampleRate);
        return;
    }
    if (fx->ContextDiffers(context))
    {
        if (!recreateEffect(context))
            return;
    }
    else
    {
        delete context;
    }
    acceptPreparation();
    UpdateLatency();
    sendChangeMessage();
}

// The effect keeps running through a refused preparation only at the rate it
// was made for: at any other rate every time constant would be off, so the
// audio passes unchanged (with no latency) until a preparation succeeds.
void HvProcessor::refusePreparation(double sampleRate)
{
    const HvfxContext* current = fx->GetContext();
    const bool sameRate = current != nullptr && std::isfinite(sampleRate)
                          && current->sampleRate == static_cast<float>(sampleRate);
    if (sameRate)
        return;
    if (!passThrough.exchange(true))
        HV_LOG(kHvLogError, kTag, "sample rate %f cannot be processed: audio passes unchanged", sampleRate);
    UpdateLatency();
}

void HvProcessor::acceptPreparation()
{
    passThrough.store(false);
}

bool HvProcessor::recreateEffect(HvfxContext* context)
{
    const juce::ScopedLock guard(lock);
    const int numIn = context->numIn, numSc = context->numSc, numOut = context->numOut;
    const double rate = context->sampleRate;
    const int needed = ChannelsNeeded(context);
    HV_LOG(kHvLogInfo, kTag, "re-creating effect: numIn %d numSc %d numOut %d, sampRate %f", numIn, numSc, numOut,
           rate);

    juce::MemoryBlock state;
    getStateInformation(state);
    effectChannels.store(0);
    fx->DeleteEffect();
    if (!fx->CreateEffect(context))
    {
        HV_LOG(kHvLogCritical, kTag, "CreateEffect failed: numIn %d numSc %d numOut %d, sampRate %f", numIn, numSc,
               numOut, rate);
        DeleteUnadoptedContext(fx, context);
        return false;
    }
    effectChannels.store(needed);
    effectCreated();
    setDefaultsFromFactoryPreset();
    setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return true;
}

void HvProcessor::releaseResources()
{
    HV_LOG(kHvLogDebug, kTag, "releaseResources");
    deliverPendingReports();
    if (fx != nullptr)
        fx->Reset();
}

void HvProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (fx == nullptr)
        return;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int numOut = getTotalNumOutputChannels();
    for (int ch = getTotalNumInputChannels(); ch < numOut && ch < numChannels; ++ch)
        buffer.clear(ch, 0, numSamples);

    // When a later preparation was refused, the effect may still be built for
    // more channels than the host now delivers: leave the audio untouched
    // rather than let the effect read past the buffer.
    if (numChannels < effectChannels.load(std::memory_order_relaxed)
        || passThrough.load(std::memory_order_relaxed))
        return;
    float** channels = const_cast<float**>(buffer.getArrayOfWritePointers());
    fx->Process(channels, channels, numSamples);
}

void HvProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock(buffer, midi);
}

double HvProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool HvProcessor::acceptsMidi() const
{
    return false;
}

bool HvProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* HvProcessor::getBypassParameter() const
{
    return bypassParameter;
}

int HvProcessor::getNumPrograms()
{
    return 1;
}

int HvProcessor::getCurrentProgram()
{
    return 0;
}

void HvProcessor::setCurrentProgram(int)
{
}

const juce::String HvProcessor::getProgramName(int)
{
    return "Default";
}

void HvProcessor::changeProgramName(int, const juce::String&)
{
}

bool HvProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    return isLayoutSupportedLogged(layout, kTag);
}

bool HvProcessor::isLayoutSupportedLogged(const BusesLayout& layout, const char* tag)
{
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    const juce::AudioChannelSet out = layout.getMainOutputChannelSet();
    const bool supported =
        (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo()) && in == out;
    if (supported)
        HV_LOG(kHvLogInfo, tag, "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", in.size(),
               DescribeSet(in).toRawUTF8(), out.size(), DescribeSet(out).toRawUTF8(), supported ? 1 : 0);
    return supported;
}

void HvProcessor::postInitialise()
{
}

void HvProcessor::createParameters()
{
    numParams = fx->GetNumParams();
    for (int i = 0; i < numParams; ++i)
        addParameter(new HvParameter(i, fx->GetParam(i), this));
}

void HvProcessor::effectCreated()
{
}

void HvProcessor::initContextFromLayout(const BusesLayout& layout, HvfxContext* context)
{
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    const juce::AudioChannelSet sc =
        layout.inputBuses.size() > 1 ? layout.getChannelSet(true, 1) : juce::AudioChannelSet::disabled();
    const juce::AudioChannelSet out = layout.getMainOutputChannelSet();
    context->numIn = in.size();
    context->numSc = sc.size();
    context->numOut = out.size();
    HV_LOG(kHvLogInfo, kTag, "initContextFromLayout: numIn %d (%s) numSc %d (%s) numOut %d (%s)", context->numIn,
           DescribeSet(in).toRawUTF8(), context->numSc, DescribeSet(sc).toRawUTF8(), context->numOut,
           DescribeSet(out).toRawUTF8());
}

void HvProcessor::configureContext(HvfxContext* context)
{
    HV_LOG(kHvLogInfo, kTag, "HvfxContext: numIn %d numSc %d numOut %d sampRate %f", context->numIn, context->numSc,
           context->numOut, static_cast<double>(context->sampleRate));
}

FxUIParam* HvProcessor::getParamInfo(int i)
{
    return fx != nullptr ? fx->GetParam(i) : nullptr;
}

void HvProcessor::refreshLatency()
{
    UpdateLatency();
}

juce::Array<int> HvProcessor::getInterfaceScales()
{
    return { 100, 125, 150, 200 };
}

juce::PropertiesFile* HvProcessor::getProperties() const
{
    return prefs != nullptr ? &prefs->getProperties() : nullptr;
}

int HvProcessor::getBypassIndex() const
{
    return Desc().bypassIndex;
}

void HvProcessor::UpdateLatency()
{
    if (fx == nullptr)
        return;
    if (LatencyFollower* follower = latencyFollower.get())
        follower->clear();
    const int latency = passThrough.load() ? 0 : fx->GetLatency();
    if (latency == getLatencySamples())
        return;
    HV_LOG(kHvLogDebug, kTag, "UpdateLatency: %d samples", latency);
    setLatencySamples(latency);
}

void HvProcessor::latencyRecordChanged()
{
    if (LatencyFollower* follower = latencyFollower.get())
        follower->notify();
}

void HvProcessor::deliverPendingReports()
{
    if (LatencyFollower* follower = latencyFollower.get())
        follower->deliverOnHostThread();
    deliverPendingEnable();
}

void HvProcessor::enableFollowedHostBypass()
{
    if (HvIsHostUiThread())
    {
        enablePending.store(false, std::memory_order_release);
        tellHostEnable();
    }
    else
    {
        enablePending.store(true, std::memory_order_release);
    }
}

void HvProcessor::deliverPendingEnable()
{
    if (enablePending.load(std::memory_order_acquire) && HvIsHostUiThread()
        && enablePending.exchange(false, std::memory_order_acq_rel))
        tellHostEnable();
}

// The client layer passes the value on to the host's copy of the enable,
// even while the host's change of its bypass is being applied.
void HvProcessor::tellHostEnable()
{
    if (HvParameter* enable = getParam(getBypassIndex()))
        enable->sendValueChangedMessageToListeners(enable->getValue());
}

HvPluginPresetMgr& HvProcessor::getPresetManager()
{
    if (presetManager == nullptr)
    {
        presetBank = HvPresetMgr::initFromDesc(Desc());
        presetManager = std::make_unique<HvPluginPresetMgr>(*this);
        presetManager->AddBank(presetBank.get());
    }
    return *presetManager;
}

HvParameter* HvProcessor::getParam(int index) const
{
    const auto& params = getParameters();
    if (index < 0 || index >= params.size())
        return nullptr;
    return dynamic_cast<HvParameter*>(params[index]);
}

// ---------------------------------------------------------------------------
// The parameter interface by host index.

int HvProcessor::getNumParams()
{
    return getParameters().size();
}

float HvProcessor::getParamValue(int i)
{
    HvParameter* param = getParam(i);
    return param != nullptr ? param->getPlainValue() : 0.0f;
}

void HvProcessor::setParamValue(int i, float plainValue)
{
    if (!HvParameter::isUsable(plainValue, "setParamValue"))
        return;
    if (HvParameter* param = getParam(i))
    {
        param->setPlainValue(plainValue);
        paramChanged(param);
    }
}

void HvProcessor::setParamValueNotifyingHost(int i, float plainValue)
{
    if (!HvParameter::isUsable(plainValue, "setParamValueNotifyingHost"))
        return;
    if (HvParameter* param = getParam(i))
    {
        writeTellingHost(*param, param->toNormalized(plainValue));
        paramChanged(param);
        paramEdited(param);
    }
}

void HvProcessor::setParamNormalizedNotifyingHost(int i, float normalisedValue)
{
    if (!HvParameter::isUsable(normalisedValue, "setParamNormalizedNotifyingHost"))
        return;
    if (HvParameter* param = getParam(i))
    {
        writeTellingHost(*param, normalisedValue);
        paramChanged(param);
        paramEdited(param);
    }
}

void HvProcessor::writeTellingHost(HvParameter& param, float normalisedValue)
{
    if (!gestureParams.contains(param.getIndex()))
    {
        WriteAsEdit(param, normalisedValue);
        return;
    }
    param.setValue(normalisedValue);
    param.sendValueChangedMessageToListeners(normalisedValue);
}

void HvProcessor::applyParamValue(int i, float plainValue)
{
    if (!HvParameter::isUsable(plainValue, "applyParamValue"))
        return;
    HvParameter* param = getParam(i);
    if (param == nullptr || param->getParamInfo() == nullptr)
        return;
    const float normalised = param->toNormalized(plainValue);
    if (normalised == param->getValue())
        return;
    writeTellingHost(*param, normalised);
    mirrorEnableIntoBypass(*param);
}

// The host's bypass follows an enable change made in the editor, as an edit
// of its own (the host's bypass switch and its automation lane follow).
void HvProcessor::mirrorEnableIntoBypass(HvParameter& param)
{
    if (bypassParameter == nullptr || &param == bypassParameter || param.getIndex() != getBypassIndex())
        return;
    WriteAsEdit(*bypassParameter, param.getRecordNormalized() == 0.0f ? 1.0f : 0.0f);
}

float HvProcessor::getParamNormalized(int i)
{
    HvParameter* param = getParam(i);
    return param != nullptr ? param->getValue() : 0.0f;
}

void HvProcessor::setParamNormalized(int i, float normalisedValue)
{
    if (!HvParameter::isUsable(normalisedValue, "setParamNormalized"))
        return;
    if (HvParameter* param = getParam(i))
    {
        param->setValue(normalisedValue);
        paramChanged(param);
    }
}

void HvProcessor::paramChanged(HvParameter* param)
{
    if (param == nullptr || !param->changesLatency())
        return;
    // JUCE's latency is the host's to read on its UI thread: set it there,
    // else hand the change to the follower.
    if (HvIsHostUiThread())
        UpdateLatency();
    else
        latencyRecordChanged();
}

void HvProcessor::paramEdited(HvParameter* param)
{
    if (param == nullptr)
        return;
    if (paramEditIFace != nullptr)
    {
        if (paramEditIFace->IsEditing())
        {
            paramEditIFace->SetParam(param->getIndex(), param->getPlainValue(), true);
        }
        else
        {
            // A single edit is its own undo step.
            paramEditIFace->BeginEdit();
            paramEditIFace->SetParam(param->getIndex(), param->getPlainValue(), true);
            paramEditIFace->EndEdit();
        }
    }
    mirrorEnableIntoBypass(*param);
}

juce::String HvProcessor::getParamName(int i)
{
    HvParameter* param = getParam(i);
    return param != nullptr ? param->getName(128) : juce::String();
}

juce::String HvProcessor::getParamText(int i)
{
    HvParameter* param = getParam(i);
    return param != nullptr ? param->getText(param->getValue(), 128) : juce::String();
}

void HvProcessor::beginParamEdit()
{
    if (paramEditIFace != nullptr)
        paramEditIFace->BeginEdit();
}

void HvProcessor::endParamEdit()
{
    if (paramEditIFace != nullptr)
        paramEditIFace->EndEdit();
}

void HvProcessor::setParamEditValue(int i, float plainValue)
{
    if (paramEditIFace != nullptr)
        paramEditIFace->SetParam(i, plainValue, true);
}

void HvProcessor::addGestureParam(int i)
{
    gestureParams.add(i);
}

// The host may close the editor inside any begin or end it hears, and the
// closing editor ends its gesture: the list may be emptied during the loop.
void HvProcessor::beginParamGesture()
{
    const int endsBefore = gestureEnds;
    for (int k = 0; k < gestureParams.size(); ++k)
        if (HvParameter* param = getParam(gestureParams[k]))
            param->beginChangeGesture();
    // Ended meanwhile: there is no edit left to begin.
    if (gestureEnds != endsBefore)
        return;
    if (paramEditIFace != nullptr)
        paramEditIFace->BeginEdit();
}

void HvProcessor::endParamGesture()
{
    // Emptied first, so that an end made inside the host's end ends nothing twice.
    juce::Array<int> ending;
    ending.swapWith(gestureParams);
    ++gestureEnds;
    for (int index : ending)
        if (HvParameter* param = getParam(index))
            param->endChangeGesture();
    if (paramEditIFace != nullptr)
        paramEditIFace->EndEdit();
}

int HvProcessor::readFxEvents(MeterEvent* events, int* count)
{
    // Without an effect the engine answers nothing and leaves the count as
    // it came in: the reader would take its whole buffer as events.
    if (fx == nullptr || fx->GetFx() == nullptr)
    {
        if (count != nullptr)
            *count = 0;
        return 0;
    }
    return fx->Dispatcher(kReadGateEventsRequest, 0, 0, events, count, 0.0f);
}

// ---------------------------------------------------------------------------
// Preferences.

int HvProcessor::getInterfaceScale()
{
    return prefs->getInterfaceScale();
}

void HvProcessor::setInterfaceScale(int percent)
{
    prefs->setInt(HvPrefs::kInterfaceScale, percent);
}

int HvProcessor::getMeterUpdateMsec()
{
    return prefs->getMeterUpdateMsec();
}

void HvProcessor::setMeterUpdateMsec(int msec)
{
    prefs->setInt(HvPrefs::kMeterUpdateMsec, msec);
}

int HvProcessor::getKnobDragMode()
{
    return prefs->getKnobDragMode();
}

void HvProcessor::setKnobDragMode(int mode)
{
    prefs->setInt(HvPrefs::kKnobDragMode, mode);
}

int HvProcessor::getLogLevel()
{
    return prefs->getLogLevel();
}

void HvProcessor::setLogLevel(int level)
{
    prefs->setInt(HvPrefs::kLogLevel, level);
}

bool HvProcessor::getShowValuePopups()
{
    return prefs->getShowValuePopups();
}

juce::Array<juce::var> HvProcessor::getMeterUpdateChoices()
{
    return { 25, 50, 100, 250, 500 };
}

juce::StringArray HvProcessor::getMeterUpdateChoiceNames()
{
    return { "25 msec", "50 msec", "100 msec", "250 msec", "500 msec" };
}

juce::Array<juce::var> HvProcessor::getLogLevelChoices()
{
    return { 0, 1, 2, 3, 4, 5 };
}

juce::StringArray HvProcessor::getLogLevelChoiceNames()
{
    return { "None", "Critical", "Error", "Info", "Debug", "Detailed" };
}

juce::Array<juce::var> HvProcessor::getKnobDragModeChoices()
{
    return { 0, 1, 2, 3 };
}

juce::StringArray HvProcessor::getKnobDragModeChoiceNames()
{
    return { "Circular", "Horizontal", "Vertical", "Horizontal & Vertical" };
}

juce::Array<juce::var> HvProcessor::getInterfaceScaleChoices()
{
    juce::Array<juce::var> values;
    for (int scale : getInterfaceScales())
        values.add(scale);
    return values;
}

juce::StringArray HvProcessor::getInterfaceScaleChoiceNames()
{
    juce::StringArray names;
    for (int scale : getInterfaceScales())
        names.add(juce::String(scale) + "%");
    return names;
}

// The rows work on values read from the preferences now; OK writes every key
// back as its row holds it (a hidden log level row writes the stored level),
// anything else writes nothing, and so does an OK after the host deleted the
// processor meanwhile. Applying them is the caller's part.
bool HvProcessor::showPrefsDialog(bool showLogging)
{
    juce::PropertyPanel panel;
    juce::Value interfaceScale { juce::var(getInterfaceScale()) };
    juce::Value knobDragMode { juce::var(getKnobDragMode()) };
    juce::Value meterUpdateMsec { juce::var(getMeterUpdateMsec()) };
    juce::Value logLevel { juce::var(getLogLevel()) };

    juce::Array<juce::PropertyComponent*> rows;
    rows.add(new juce::ChoicePropertyComponent(interfaceScale, "Interface scale:", getInterfaceScaleChoiceNames(),
                                               getInterfaceScaleChoices()));
    rows.add(new juce::ChoicePropertyComponent(knobDragMode, "Knob drag mode:", getKnobDragModeChoiceNames(),
                                               getKnobDragModeChoices()));
    rows.add(new juce::ChoicePropertyComponent(meterUpdateMsec, "Meter update time:", getMeterUpdateChoiceNames(),
                                               getMeterUpdateChoices()));
    if (showLogging)
        rows.add(new juce::ChoicePropertyComponent(logLevel, "Logging:", getLogLevelChoiceNames(),
                                                   getLogLevelChoices()));
    panel.addProperties(rows);

    const std::shared_ptr<bool> stillAlive = alive;
    int result = 0;
    {
        HvPrefsDialog dialog(panel);
        result = HvRunModalLoopInFront(dialog);
    }
    if (!*stillAlive)
    {
        HV_LOG(kHvLogError, kTag, "the preferences dialog closed after its processor was gone: nothing is written");
        return false;
    }
    if (result == 0)
        return false;
    setInterfaceScale(static_cast<int>(interfaceScale.getValue()));
    setKnobDragMode(static_cast<int>(knobDragMode.getValue()));
    setMeterUpdateMsec(static_cast<int>(meterUpdateMsec.getValue()));
    setLogLevel(static_cast<int>(logLevel.getValue()));
    return true;
}
