// The framework's audio processor: what JUCE's VST 3 client layer creates,
// prepares, feeds with audio and destroys for each plug-in instance. It owns
// the instance's effect container, its view of the preferences file, the host
// parameters and the parameter lock; it holds counted references to the
// process-wide log and preset-change broadcaster, obtained through its
// configuration. Everything product-specific comes from a subclass through
// the virtual hooks below and from the product descriptor.
//
// Threads: the message thread constructs, initialises, prepares, saves and
// restores state, runs the editor and destroys; the audio thread runs
// processBlock and applies the host's parameter changes that come with it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

#include "HvParameter.h"

class FxUIParam;
class HvfxC;
class HvfxContext;
class HvPluginPresetMgr;
class HvPrefs;
class HvPresetChangeMgr;
class HvPresetMgr;
class HvProcessorConfig;
class HvSharedLog;
class ParamEditIFace;
struct MeterEvent;

class HvProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    // Takes ownership of config. Creates nothing else: initialise does the work.
    HvProcessor(const BusesProperties& buses, HvProcessorConfig* config);
    ~HvProcessor() override;

    // The second construction phase, called by the creator right after construction.
    void initialise();

    // JUCE.
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Bypassing happens inside the effect through the gate's enable, so
    // processing never stops.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    // Main input mono or stereo, main output equal to it.
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    // Hooks and the parameter interface by host index, in this order.
    virtual void postInitialise();
    virtual void createParameters();
    virtual void effectCreated();
    virtual void initContextFromLayout(const BusesLayout& layout, HvfxContext* context);
    virtual int getNumParams();
    virtual float getParamValue(int i);
    virtual void setParamValue(int i, float plainValue);
    virtual void setParamValueNotifyingHost(int i, float plainValue);
    virtual void setParamNormalizedNotifyingHost(int i, float normalisedValue);
    virtual float getParamNormalized(int i);
    virtual void setParamNormalized(int i, float normalisedValue);
    virtual void paramChanged(HvParameter* param);
    virtual void paramEdited(HvParameter* param);
    virtual juce::String getParamName(int i);
    virtual juce::String getParamText(int i);
    virtual void configureContext(HvfxContext* context);
    virtual FxUIParam* getParamInfo(int i);
    virtual void refreshLatency();
    // The interface scales the preferences dialog offers, in percent.
    virtual juce::Array<int> getInterfaceScales();

    juce::CriticalSection& getLock() { return lock; }
    HvProcessorConfig* getConfig() const { return config; }
    HvfxC* getFx() const { return fx; }
    HvPresetChangeMgr* getPresetChangeMgr() const { return presetChangeMgr; }
    HvPrefs* getPrefs() const { return prefs.get(); }
    juce::PropertiesFile* getProperties() const;
    // The product descriptor's bypass index (negative: no bypass parameter).
    int getBypassIndex() const;

    // Re-reads the effect's latency and tells the host when it changed. Message thread.
    void UpdateLatency();
    // Any thread, lock-free: a record that changes latency was written; the
    // host is told on its UI thread (see the latency follower).
    void latencyRecordChanged();
    // Any thread, lock-free: the host's bypass moved the gate's enable. The
    // host's own copy of the enable is told at once on the host's UI thread,
    // else by deliverPendingReports.
    void enableFollowedHostBypass();
    // On the host's UI thread, outside the processor's lock: tells the host
    // of a latency change noted since, and of the enable's value when its
    // bypass moved it since the host last heard; elsewhere does nothing.
    void deliverPendingReports();
    void setDefaultsFromFactoryPreset();
    HvParameter* getParam(int index) const;

    // Writes a plain value that the preset manager applies (a preset, A/B,
    // undo, the bypass button) and tells the host of it as an edit of its
    // own (begin, value, end); a changed enable has the bypass follow as an
    // edit of its own too. A value the parameter holds already writes and
    // tells nothing, and so does one that is not a finite number. Not
    // reported to the preset manager. Message thread.
    void applyParamValue(int i, float plainValue);

    // The instance's preset bank and preset manager, made when first asked
    // for (message thread; the first editor that opens asks). They keep the
    // current preset, its modified mark, the A/B sets and the undo sets for
    // the processor's life, so that every editor of the instance shows the
    // same; the host's state holds only the values.
    HvPluginPresetMgr& getPresetManager();

    // Reports to the preset manager (the processor's own).
    void setParamEditIFace(ParamEditIFace* iface) { paramEditIFace = iface; }
    ParamEditIFace* getParamEditIFace() const { return paramEditIFace; }
    void beginParamEdit();
    void endParamEdit();
    void setParamEditValue(int i, float plainValue);

    // Change gestures of editor drags.
    void addGestureParam(int i);
    void beginParamGesture();
    void endParamGesture();

    // The gate's meter events for the gate display.
    int readFxEvents(MeterEvent* events, int* count);

    // Preferences (message thread). Writers store what they get; readers
    // apply each key's default and limits.
    int getInterfaceScale();
    void setInterfaceScale(int percent);
    int getMeterUpdateMsec();
    void setMeterUpdateMsec(int msec);
    int getKnobDragMode();
    void setKnobDragMode(int mode);
    int getLogLevel();
    void setLogLevel(int level);
    bool getShowValuePopups();
    // Runs the preferences dialog (the log level row only when asked for);
    // true when it ended with OK, after the keys were written.
    bool showPrefsDialog(bool showLogging);

    // Choice lists of the preferences dialog: texts and values in one order.
    static juce::Array<juce::var> getMeterUpdateChoices();
    static juce::StringArray getMeterUpdateChoiceNames();
    static juce::Array<juce::var> getLogLevelChoices();
    static juce::StringArray getLogLevelChoiceNames();
    static juce::Array<juce::var> getKnobDragModeChoices();
    static juce::StringArray getKnobDragModeChoiceNames();
    juce::Array<juce::var> getInterfaceScaleChoices();
    juce::StringArray getInterfaceScaleChoiceNames();

    // The preferences file of an instance of the named product.
    static juce::File getPrefsFile(const juce::String& productName);

protected:
    // The layout rule of isBusesLayoutSupported, logging under the given tag.
    static bool isLayoutSupportedLogged(const BusesLayout& layout, const char* tag);

    // The number of host parameters createParameters made (0 until then).
    int numParams = 0;

private:
    class LatencyFollower;

    void openPreferences();
    void refusePreparation(double sampleRate);
    void acceptPreparation();
    void logStartup();
    bool recreateEffect(HvfxContext* context);
    void noteEffectChannels();
    void writeFactoryPreset0();
    // Writes and tells the host; outside a drag of the parameter, as an
    // edit of its own.
    void writeTellingHost(HvParameter& param, float normalisedValue);
    // After an editor's write of the enable: the host's bypass shows it.
    void mirrorEnableIntoBypass(HvParameter& param);
    void tellHostEnable();
    void deliverPendingEnable();

    HvProcessorConfig* config = nullptr;
    HvfxC* fx = nullptr;
    juce::CriticalSection lock;
    // The preferences file with its inter-process lock.
    std::unique_ptr<HvPrefs> prefs;
    HvBypassParameter* bypassParameter = nullptr;
    HvSharedLog* sharedLog = nullptr;
    HvPresetChangeMgr* presetChangeMgr = nullptr;
    ParamEditIFace* paramEditIFace = nullptr;
    juce::Array<int> gestureParams;
    // Gestures ended so far (a begin notes whether one ended inside it).
    int gestureEnds = 0;

    // Channels the current effect reads and writes per buffer; 0 without one.
    std::atomic<int> effectChannels { 0 };
    // A preparation was refused at a rate the effect was not made for: the
    // audio passes unchanged until one succeeds.
    std::atomic<bool> passThrough { false };
    std::unique_ptr<LatencyFollower> latencyFollower;
    // The host's copy of the enable is behind its bypass (set on any thread).
    std::atomic<bool> enablePending { false };
    // The bank first: the manager refers to it.
    std::unique_ptr<HvPresetMgr> presetBank;
    std::unique_ptr<HvPluginPresetMgr> presetManager;
    // False once the processor is destroyed: a host may delete it while the
    // preferences dialog's loop runs.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvProcessor)
};
