// One VST 3 plug-in instance loaded through JUCE's VST 3 hosting, driven the way
// a host drives it: set-up, parameters and state on the message thread (the
// thread that made the HostRuntime), processing on an audio thread of its own.
// Nothing here knows which plug-in it hosts.
#pragma once

#include "AudioThreadAudit.h"
#include "SignalStats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

struct PluginIdentity
{
    juce::String name;
    juce::String descriptiveName;
    juce::String vendor;
    juce::String version;
    juce::String category;
    juce::String format;
    juce::String file;
    juce::String identifier; // JUCE's identifier string of the description
    int uniqueId = 0;
    int deprecatedUid = 0;
    bool isInstrument = false;
    int inputChannels = 0;  // of the default layout
    int outputChannels = 0;
};

struct BusInfo
{
    bool isInput = true;
    int index = 0;
    juce::String name;
    juce::String layout;        // description of the current channel set
    juce::String defaultLayout; // description of the default channel set
    int channels = 0;
    bool enabled = false;
    bool isMain = false;
};

struct LayoutProbe
{
    int inputChannels = 0;
    int outputChannels = 0;
    bool accepted = false;
};

struct ValueText
{
    float value = 0.0f;
    juce::String text;
};

struct ParameterInfo
{
    int index = 0;
    juce::String id;
    juce::String name;
    juce::String label;
    int numSteps = 0;
    float defaultValue = 0.0f;
    float value = 0.0f;
    juce::String text;               // text of the current value
    std::vector<ValueText> samples;  // text of a few values across the range
    bool automatable = false;
    bool isBypass = false;
    bool isMeta = false;
    bool discrete = false;
    bool boolean = false;
    bool orientationInverted = false;
};

// A parameter's course over one render, in normalised values.
struct AutomationLane
{
    enum class Shape
    {
        Ramp,  // linear from `from` to `to` over the whole render
        Steps  // `points`: from each time (seconds) on, its value
    };
    int parameter = -1;
    Shape shape = Shape::Ramp;
    float from = 0.0f;
    float to = 1.0f;
    std::vector<std::pair<double, float>> points;

    // False before the first step point (the lane leaves the value alone).
    bool ValueAt(double seconds, double totalSeconds, float& value) const;
};

struct RenderOptions
{
    // Automation: applied at sub-block boundaries every `automationInterval`
    // samples (each sub-block is a process call of its own).
    std::vector<AutomationLane> lanes;
    int automationInterval = 32;

    // Stress: blocks of random sizes (1 to the prepared block size, log-uniform)
    // and, before each block, random values for every parameter.
    bool randomise = false;
    // Samples per process call when not randomised; 0: the prepared block
    // size. A longer call is a host sending more than it declared.
    int callLength = 0;

    // Run on the host's message thread between its message pumps while the
    // audio thread renders (what a host's UI does meanwhile).
    std::function<void()> onMessageThread;
    // Calls paced at the audio's own speed, as a live host makes them, so
    // that an open editor shows the render as it plays.
    bool realTime = false;
    // The host's transport plays (the process context says so), as in a host
    // playing its project: a VST 3 plug-in made with JUCE then takes the
    // values of its parameters from the process calls alone.
    bool playing = false;
    uint32_t seed = 1;
    double changeProbability = 0.3; // per parameter and block
};

struct RenderResult
{
    bool ok = false;
    juce::String error;
    juce::AudioBuffer<float> output; // the main output bus
    int64_t processCalls = 0;
    int smallestCall = 0;
    int largestCall = 0;
    int64_t parameterChanges = 0; // setValue calls made between process calls
    AudioThreadAuditCounts audit;     // every process call
    AudioThreadAuditCounts firstCall; // the first process call alone
    std::vector<AudioThreadAuditSite> allocationSites; // who allocated in the calls
    std::vector<AudioThreadAuditSite> lockSites;       // who locked in the calls
    SampleHealth health;
    int latencyBefore = 0;
    int latencyAfter = 0;
};

class HostedPlugin
{
public:
    // Loads the first plug-in of the bundle at `path`; null with `error` set.
    static std::unique_ptr<HostedPlugin> Load(const juce::String& path, juce::String& error);
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    juce::AudioPluginInstance& Instance() { return *instance; }
    PluginIdentity Identity() const;

    std::vector<BusInfo> Buses() const;
    // Mono and stereo on the main input and output, each asked of the
    // plug-in; leaves the layout as it was. Releases the plug-in first.
    std::vector<LayoutProbe> ProbeLayouts();
    // Channels of the main buses (1 or 2 each). Releases the plug-in first.
    bool SetMainLayout(int inputChannels, int outputChannels, juce::String& error);
    int MainInputChannels() const;
    int MainOutputChannels() const;

    int NumParameters() const;
    juce::AudioProcessorParameter* Parameter(int index) const;
    std::vector<ParameterInfo> Parameters() const;
    ParameterInfo DescribeParameter(int index) const;
    // By index ("3"), by JUCE parameter id ("id:17") or by name (any case).
    int FindParameter(const juce::String& selector) const;
    int BypassParameterIndex() const;
    juce::StringArray ParameterNames() const;

    void SetParameter(int index, float normalised);
    // The plug-in's own parser (getValueForText) turns the text, a plain value
    // or a value text, into the normalised value that is then set and returned.
    float SetParameterFromText(int index, const juce::String& text);

    int Latency() const { return instance->getLatencySamples(); }
    void Prepare(double sampleRate, int maxBlockSize);
    void Release();
    bool IsPrepared() const { return prepared; }
    double SampleRate() const { return sampleRate; }
    int BlockSize() const { return blockSize; }

    // The host's whole state blob (what a host project stores) and the
    // plug-in's own chunk inside it (any bytes, for tests of odd chunks).
    juce::MemoryBlock SaveState();
    void LoadState(const void* data, size_t size);
    juce::MemoryBlock SaveComponentState();
    void LoadComponentState(const void* data, size_t size);
    // A VST 3 preset file (.vstpreset), as a host saves and loads presets of
    // its own: empty, or false, when the plug-in is no VST 3 one or refuses.
    juce::MemoryBlock SavePresetFile();
    bool LoadPresetFile(const juce::MemoryBlock& preset);

    // Processes `input` (its channels mapped onto the main input) in blocks of
    // the prepared size on an audio thread, while this thread runs the message
    // loop. Needs Prepare first.
    RenderResult Render(const juce::AudioBuffer<float>& input, const RenderOptions& options);

    // Runs the message loop so that posted updates land (latency, parameters).
    static void Settle(int milliseconds = 40);

private:
    HostedPlugin() = default;
    void RenderOnAudioThread(const juce::AudioBuffer<float>& input, const RenderOptions& options,
                             RenderResult& result);

    std::unique_ptr<juce::VST3PluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    bool prepared = false;
    double sampleRate = 0.0;
    int blockSize = 0;
};

// The chunks of JUCE's VST 3 host state blob ("VST3PluginState" XML with the
// base64 "IComponent" and "IEditController" chunks).
bool ExtractComponentState(const juce::MemoryBlock& hostState, juce::MemoryBlock& componentState);
juce::MemoryBlock WrapComponentState(const void* data, size_t size);
// A plug-in made with JUCE ends its chunk with JUCE's private data and the
// marker "JUCEPrivateData": the size of what precedes it (the plug-in's own
// state), or -1 when the chunk has no such ending.
int64_t PluginStateSizeInJuceChunk(const juce::MemoryBlock& componentState);
