/*
 * Loads a VST 3 plug-in, reads and sets its buses, parameters and state, and runs audio through it
 * while the message loop stays alive. Load makes the one instance that the other methods work on,
 * and Prepare must come before Render, since changing the layout or releasing ends the prepared
 * state. Render starts a thread that cuts the input into process calls and fills a result, while
 * the calling thread pumps messages until it is done. The two share the result without a lock, so
 * the calling thread leaves alone what the audio thread writes until it has joined it. The free
 * functions at the end pack and unpack the state chunks.
 */
#include "HostedPlugin.h"

#include "HostRuntime.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// Sleeps until the millisecond counter reaches the given time.
void WaitUntil(double counterMs)
{
    // A time already past returns at once, so a render that falls behind makes its next calls
    // without sleeping until it has caught up. The fraction of a millisecond is dropped, so the
    // sleep asked for is never longer than the wait.
    const double wait = counterMs - juce::Time::getMillisecondCounterHiRes();
    if (wait > 0.0)
        juce::Thread::sleep(static_cast<int>(wait));
}

// A transport that plays, from the start of the project.
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying(true);
        position.setTimeInSamples(0);
        position.setTimeInSeconds(0.0);
        return position;
    }
};

// These two tags must match the XML that JUCE's VST 3 hosting reads and writes, since both the
// extraction and the wrapping of state rely on them.
constexpr const char* kHostStateTag = "VST3PluginState";
constexpr const char* kComponentTag = "IComponent";
constexpr const char* kJucePrivateDataMarker = "JUCEPrivateData";
// Longest name or value text asked of a parameter. FindParameter compares names under the same
// limit that ParameterNames uses, so a listed name can be found again.
constexpr int kTextLength = 1024;

// Deterministic generator for the stress option (xorshift32).
struct Random32
{
    // Must never be 0: shifts and exclusive-ors turn 0 into 0 again, and the sequence would stay
    // there. The constructor therefore replaces a zero seed.
    uint32_t state;
    explicit Random32(uint32_t seed) : state(seed != 0 ? seed : 0x9e3779b9u) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Keeps the upper 24 of the 32 bits and divides by 2 to the 24th, so the largest result is
    // just below 1. A float cast back from the double is exact as well.
    double Uniform() { return (Next() >> 8) / 16777216.0; } // [0, 1)
};

// Log-uniform from 1 to `largest`, with the two ends given extra weight.
int RandomBlockSize(Random32& random, int largest)
{
    const double pick = random.Uniform();
    if (pick < 0.05)
        return 1;
    if (pick < 0.10)
        return largest;
    // The exponent runs from 0 to just under log(largest + 1), so after truncation each size from
    // 1 to largest can occur. With largest 512, a draw of 0.5 gives the root of 513, about 22.6,
    // hence 22: half of these draws fall at or below 22 samples. The limit guards against rounding
    // at the upper end.
    const double size = std::exp(random.Uniform() * std::log((double) largest + 1.0));
    return juce::jlimit(1, largest, (int) size);
}

// Mostly anywhere in the range, sometimes exactly at an end.
float RandomNormalisedValue(Random32& random)
{
    const double pick = random.Uniform();
    if (pick < 0.05)
        return 0.0f;
    if (pick < 0.10)
        return 1.0f;
    return (float) random.Uniform();
}

// Any count other than 1 gives stereo, so callers pass 1 or 2.
juce::AudioChannelSet ChannelSetFor(int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// A bundle holds its module at Contents/<architecture>-linux/<bundle name>.so;
// JUCE's loader would assert on a bundle without one.
bool HasModuleInBundle(const juce::File& bundle)
{
    // The module must carry the bundle's name: Foo.vst3 needs Foo.so. One match in any of the
    // "-linux" folders is enough, whatever architecture the folder is for.
    const juce::String moduleName = bundle.getFileNameWithoutExtension() + ".so";
    for (const auto& folder : bundle.getChildFile("Contents").findChildFiles(juce::File::findDirectories, false, "*-linux"))
        if (folder.getChildFile(moduleName).existsAsFile())
            return true;
    return false;
}

// Picks the normalised values whose texts DescribeParameter shows. A discrete parameter with 2 to
// 16 steps gets each of its steps, so 3 steps give 0, 0.5 and 1. Others, among them discrete ones
// with more steps, get five evenly spaced values, which keeps the listing short. The lower bound
// of 2 also keeps the divisor from being 0.
std::vector<float> SampleValuesFor(const juce::AudioProcessorParameter& parameter)
{
    const int steps = parameter.getNumSteps();
    std::vector<float> values;
    if (parameter.isDiscrete() && steps >= 2 && steps <= 16)
    {
        for (int step = 0; step < steps; ++step)
            values.push_back((float) step / (float) (steps - 1));
        return values;
    }
    return { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
}
}

// A ramp is held at its ends outside the render, and a render of no length yields the start value.
// For steps, the last point at or before the time wins, so the points must be sorted by time: the
// search stops at the first later one. With points (1 s, 0.2) and (2 s, 0.8), 1.5 s gives 0.2,
// while 0.5 s returns false and leaves the value untouched.
bool AutomationLane::ValueAt(double seconds, double totalSeconds, float& value) const
{
    if (shape == Shape::Ramp)
    {
        const double position = totalSeconds > 0.0 ? juce::jlimit(0.0, 1.0, seconds / totalSeconds) : 0.0;
        value = (float) (from + (to - from) * position);
        return true;
    }
    bool defined = false;
    for (const auto& point : points)
    {
        if (point.first > seconds)
            break;
        value = point.second;
        defined = true;
    }
    return defined;
}

std::unique_ptr<HostedPlugin> HostedPlugin::Load(const juce::String& path, juce::String& error)
{
    // A relative path is taken from the working directory; an absolute one is used as it is.
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!bundle.exists())
    {
        error = "no such file: " + bundle.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin());
    plugin->format = std::make_unique<juce::VST3PluginFormat>();
    if (!plugin->format->fileMightContainThisPluginType(bundle.getFullPathName()))
    {
        error = "not a VST 3 bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    // The module check applies to bundle directories only; a single file goes straight on to the
    // scan.
    if (bundle.isDirectory() && !HasModuleInBundle(bundle))
    {
        error = "no module in the bundle (Contents/<arch>-linux/" + bundle.getFileNameWithoutExtension()
                + ".so): " + bundle.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    plugin->format->findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST 3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }
    plugin->description = *types.getFirst();

    juce::String creationError;
    // The rate and block size here are only starting values for creation; Prepare sets those used
    // for rendering.
    plugin->instance = plugin->format->createInstanceFromDescription(plugin->description, 48000.0, 512, creationError);
    if (plugin->instance == nullptr)
    {
        error = "could not create " + plugin->description.name + ": " + creationError;
        return nullptr;
    }
    Settle();
    return plugin;
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
    {
        // Resources are released while the instance still exists, and the message loop runs once
        // more after it is gone, so that messages left from its destruction are handled while the
        // format object is still alive.
        Release();
        instance.reset();
        Settle(10);
    }
}

PluginIdentity HostedPlugin::Identity() const
{
    PluginIdentity identity;
    identity.name = description.name;
    identity.descriptiveName = description.descriptiveName;
    identity.vendor = description.manufacturerName;
    identity.version = description.version;
    identity.category = description.category;
    identity.format = description.pluginFormatName;
    identity.file = description.fileOrIdentifier;
    identity.identifier = description.createIdentifierString();
    identity.uniqueId = description.uniqueId;
    identity.deprecatedUid = description.deprecatedUid;
    identity.isInstrument = description.isInstrument;
    identity.inputChannels = description.numInputChannels;
    identity.outputChannels = description.numOutputChannels;
    return identity;
}

std::vector<BusInfo> HostedPlugin::Buses() const
{
    std::vector<BusInfo> buses;
    for (const bool isInput : { true, false })
    {
        for (int index = 0; index < instance->getBusCount(isInput); ++index)
        {
            const auto* bus = instance->getBus(isInput, index);
            BusInfo info;
            info.isInput = isInput;
            info.index = index;
            info.name = bus->getName();
            info.layout = bus->getCurrentLayout().getDescription();
            info.defaultLayout = bus->getDefaultLayout().getDescription();
            info.channels = bus->getNumberOfChannels();
            info.enabled = bus->isEnabled();
            info.isMain = bus->isMain();
            buses.push_back(info);
        }
    }
    return buses;
}

// Asks about the four pairs in the order 1/1, 1/2, 2/1, 2/2. Each question edits a fresh copy of
// the current layout and only checks it, so nothing is applied. The list is empty when the plug-in
// lacks an input or an output bus, because there would be no first bus to replace.
std::vector<LayoutProbe> HostedPlugin::ProbeLayouts()
{
    Release();
    std::vector<LayoutProbe> probes;
    if (instance->getBusCount(true) == 0 || instance->getBusCount(false) == 0)
        return probes;
    for (const int inputs : { 1, 2 })
    {
        for (const int outputs : { 1, 2 })
        {
            auto layout = instance->getBusesLayout();
            layout.inputBuses.getReference(0) = ChannelSetFor(inputs);
            layout.outputBuses.getReference(0) = ChannelSetFor(outputs);
            probes.push_back({ inputs, outputs, instance->checkBusesLayoutSupported(layout) });
        }
    }
    return probes;
}

bool HostedPlugin::SetMainLayout(int inputChannels, int outputChannels, juce::String& error)
{
    // JUCE expects bus layouts to change only while the processor is not prepared. The release
    // happens even when the layout is then refused, so the caller must call Prepare again either
    // way.
    Release();
    if (instance->getBusCount(true) == 0 || instance->getBusCount(false) == 0)
    {
        error = "the plug-in has no main input and output bus";
        return false;
    }
    auto layout = instance->getBusesLayout();
    layout.inputBuses.getReference(0) = ChannelSetFor(inputChannels);
    layout.outputBuses.getReference(0) = ChannelSetFor(outputChannels);
    if (!instance->setBusesLayout(layout))
    {
        error = "the plug-in refuses " + juce::String(inputChannels) + " in, " + juce::String(outputChannels) + " out";
        return false;
    }
    return true;
}

int HostedPlugin::MainInputChannels() const
{
    return instance->getMainBusNumInputChannels();
}

int HostedPlugin::MainOutputChannels() const
{
    return instance->getMainBusNumOutputChannels();
}

int HostedPlugin::NumParameters() const
{
    return instance->getParameters().size();
}

juce::AudioProcessorParameter* HostedPlugin::Parameter(int index) const
{
    // JUCE's array returns null for an index out of range, negative ones included. The callers
    // that take an index from outside test for that.
    return instance->getParameters()[index];
}

ParameterInfo HostedPlugin::DescribeParameter(int index) const
{
    const auto* parameter = Parameter(index);
    ParameterInfo info;
    // An unknown index gives a default-filled record, whose index field is 0, not the number asked
    // for.
    if (parameter == nullptr)
        return info;
    info.index = index;
    if (const auto* hosted = instance->getHostedParameter(index))
        info.id = hosted->getParameterID();
    info.name = parameter->getName(kTextLength);
    info.label = parameter->getLabel();
    info.numSteps = parameter->getNumSteps();
    info.defaultValue = parameter->getDefaultValue();
    info.value = parameter->getValue();
    // Uses the value read just above instead of reading it again, so value and text belong
    // together even if the plug-in changes the parameter meanwhile.
    info.text = parameter->getText(info.value, kTextLength);
    for (const float value : SampleValuesFor(*parameter))
        info.samples.push_back({ value, parameter->getText(value, kTextLength) });
    info.automatable = parameter->isAutomatable();
    info.isBypass = parameter == instance->getBypassParameter();
    info.isMeta = parameter->isMetaParameter();
    info.discrete = parameter->isDiscrete();
    info.boolean = parameter->isBoolean();
    info.orientationInverted = parameter->isOrientationInverted();
    return info;
}

std::vector<ParameterInfo> HostedPlugin::Parameters() const
{
    std::vector<ParameterInfo> parameters;
    for (int index = 0; index < NumParameters(); ++index)
        parameters.push_back(DescribeParameter(index));
    return parameters;
}

// The form of the selector decides the search, with no fallback to another: "12" is only ever an
// index, even if a parameter is named "12", and gives -1 when there are 12 parameters or fewer.
// After "id:" the id must match exactly, including case. Among equal names the first parameter
// wins.
int HostedPlugin::FindParameter(const juce::String& selector) const
{
    const juce::String wanted = selector.trim();
    if (wanted.isEmpty())
        return -1;
    if (wanted.containsOnly("0123456789"))
    {
        const int index = wanted.getIntValue();
        return index < NumParameters() ? index : -1;
    }
    if (wanted.startsWithIgnoreCase("id:"))
    {
        const juce::String id = wanted.substring(3).trim();
        for (int index = 0; index < NumParameters(); ++index)
            if (const auto* hosted = instance->getHostedParameter(index); hosted != nullptr && hosted->getParameterID() == id)
                return index;
        return -1;
    }
    for (int index = 0; index < NumParameters(); ++index)
        if (Parameter(index)->getName(kTextLength).trim().equalsIgnoreCase(wanted))
            return index;
    return -1;
}

int HostedPlugin::BypassParameterIndex() const
{
    const auto* bypass = instance->getBypassParameter();
    // The cast only satisfies the array's search, which takes a non-const pointer; the parameter
    // is not changed.
    return bypass != nullptr ? instance->getParameters().indexOf(const_cast<juce::AudioProcessorParameter*>(bypass)) : -1;
}

juce::StringArray HostedPlugin::ParameterNames() const
{
    juce::StringArray names;
    for (int index = 0; index < NumParameters(); ++index)
        names.add(Parameter(index)->getName(kTextLength));
    return names;
}

void HostedPlugin::SetParameter(int index, float normalised)
{
    if (auto* parameter = Parameter(index))
        parameter->setValue(juce::jlimit(0.0f, 1.0f, normalised));
}

// The value is limited to 0 to 1 before it is set, since the plug-in's parser may return anything.
// An unknown index also returns 0, so a caller that must tell the two apart checks the index
// first.
float HostedPlugin::SetParameterFromText(int index, const juce::String& text)
{
    auto* parameter = Parameter(index);
    if (parameter == nullptr)
        return 0.0f;
    const float value = juce::jlimit(0.0f, 1.0f, parameter->getValueForText(text));
    parameter->setValue(value);
    return value;
}

void HostedPlugin::Prepare(double newSampleRate, int maxBlockSize)
{
    // Ends an earlier preparation first, so each prepareToPlay is paired with one
    // releaseResources. The rate and size stored afterwards drive the timing and buffer sizes of
    // Render, so they must match what the plug-in was told. The final pump lets a latency change
    // posted during preparation arrive.
    Release();
    instance->setRateAndBufferSizeDetails(newSampleRate, maxBlockSize);
    instance->prepareToPlay(newSampleRate, maxBlockSize);
    prepared = true;
    sampleRate = newSampleRate;
    blockSize = maxBlockSize;
    Settle();
}

void HostedPlugin::Release()
{
    // Makes repeated calls harmless, which the layout methods, Prepare and the destructor rely on.
    if (!prepared)
        return;
    instance->releaseResources();
    prepared = false;
}

juce::MemoryBlock HostedPlugin::SaveState()
{
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    return state;
}

void HostedPlugin::LoadState(const void* data, size_t size)
{
    instance->setStateInformation(data, (int) size);
    Settle();
}

juce::MemoryBlock HostedPlugin::SaveComponentState()
{
    // The result of the extraction is not passed on: a state blob without a component chunk simply
    // gives an empty block.
    juce::MemoryBlock component;
    ExtractComponentState(SaveState(), component);
    return component;
}

void HostedPlugin::LoadComponentState(const void* data, size_t size)
{
    // The blob built here holds the component chunk alone, with no chunk for the edit controller.
    const juce::MemoryBlock wrapped = WrapComponentState(data, size);
    LoadState(wrapped.getData(), wrapped.getSize());
}

namespace
{
// JUCE reaches the preset file of a hosted VST 3 plug-in through its extensions.
struct PresetFileAccess : public juce::ExtensionsVisitor
{
    // Must be set before the visitor is handed to getExtensions, as calling an empty function
    // throws.
    std::function<void(const VST3Client&)> use;
    void visitVST3Client(const VST3Client& client) override { use(client); }
};
}

juce::MemoryBlock HostedPlugin::SavePresetFile()
{
    juce::MemoryBlock preset;
    PresetFileAccess access;
    // The lambda writes to a local by reference, which works because getExtensions makes its visit
    // before it returns. For an instance of another format this visit never comes and the block
    // stays empty.
    access.use = [&preset](const juce::ExtensionsVisitor::VST3Client& client) { preset = client.getPreset(); };
    instance->getExtensions(access);
    return preset;
}

bool HostedPlugin::LoadPresetFile(const juce::MemoryBlock& preset)
{
    bool loaded = false;
    PresetFileAccess access;
    access.use = [&](const juce::ExtensionsVisitor::VST3Client& client) { loaded = client.setPreset(preset); };
    instance->getExtensions(access);
    Settle();
    return loaded;
}

void HostedPlugin::Settle(int milliseconds)
{
    HostRuntime::PumpMessages(milliseconds);
}

// A failed precondition returns early with ok still false. The interval check matters because the
// audio thread divides by it. Latency is read on this thread before and after the render, each
// time after a pump, so changes the plug-in posts are included.
RenderResult HostedPlugin::Render(const juce::AudioBuffer<float>& input, const RenderOptions& options)
{
    RenderResult result;
    if (!prepared)
    {
        result.error = "the plug-in is not prepared";
        return result;
    }
    if (options.automationInterval < 1)
    {
        result.error = "the automation interval must be at least 1 sample";
        return result;
    }
    Settle(10);
    result.latencyBefore = Latency();

    PlayingTransport transport;
    if (options.playing)
        instance->setPlayHead(&transport);
    // Only ends the pumping loop below. This thread pumps instead of joining straight away because
    // the plug-in may need the message loop while it processes, and a bare join would stall it.
    std::atomic<bool> finished { false };
    std::thread audioThread([&] {
        RenderOnAudioThread(input, options, result);
        finished.store(true);
    });
    while (!finished.load())
    {
        HostRuntime::PumpMessages(5);
        // Runs after each pump, so it can still be called once after the last block if the audio
        // thread finishes during that pump. A very short render may end before it is called at
        // all.
        if (options.onMessageThread)
            options.onMessageThread();
    }
    // The join comes before the play head is removed and the results are read: the transport lives
    // on this stack frame, so the plug-in must neither use it after the render nor lose it during
    // one.
    audioThread.join();
    instance->setPlayHead(nullptr);

    result.allocationSites = AudioThreadAudit::AllocationSites();
    result.lockSites = AudioThreadAudit::LockSites();
    Settle();
    result.latencyAfter = Latency();
    result.health = CheckSamples(result.output);
    result.ok = true;
    return result;
}

void HostedPlugin::RenderOnAudioThread(const juce::AudioBuffer<float>& input, const RenderOptions& options,
                                       RenderResult& result)
{
    const int totalSamples = input.getNumSamples();
    const int mainInputs = MainInputChannels();
    const int mainOutputs = MainOutputChannels();
    // Covers the buses other than the main ones too, since processBlock works in place on one
    // buffer that must hold the larger of all inputs and all outputs.
    const int channels = std::max({ 1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() });
    const double totalSeconds = totalSamples / sampleRate;

    result.output.setSize(std::max(1, mainOutputs), totalSamples);
    result.output.clear();
    const int fixedCall = options.callLength > 0 ? options.callLength : std::max(1, blockSize);
    // Sized for the longest call that can occur, in either mode, so the loop never has to enlarge
    // it.
    juce::AudioBuffer<float> work(channels, std::max(blockSize, fixedCall));
    juce::MidiBuffer midi;
    // Starts outside the normalised range, so the first value of a lane always counts as a change
    // and is set.
    std::vector<float> lastLaneValue(options.lanes.size(), -1.0f);
    Random32 random(options.seed);
    const auto& parameters = instance->getParameters();

    // Counting starts after the buffers above are set up.
    AudioThreadAudit::Reset();
    // Starts at the longest possible call so that the minimum taken later works; an input without
    // samples reports 0.
    result.smallestCall = totalSamples > 0 ? std::max(blockSize, fixedCall) : 0;

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    int position = 0;
    while (position < totalSamples)
    {
        // The due time is counted from the start of the render and not from the previous block, so
        // sleep errors do not add up. At 48000 Hz the block at sample 24000 is due 500 ms after
        // the start.
        if (options.realTime)
            WaitUntil(startMs + 1000.0 * position / sampleRate);
        const int hostBlock = options.randomise ? RandomBlockSize(random, blockSize) : fixedCall;
        const int blockEnd = std::min(totalSamples, position + hostBlock);

        if (options.randomise)
        {
            for (auto* parameter : parameters)
            {
                // Draws lie below 1, so a probability of 0 changes nothing and 1 changes every
                // parameter at each block. The draws come from the seeded generator, so the same
                // seed and options repeat the same sequence.
                if (random.Uniform() >= options.changeProbability)
                    continue;
                parameter->setValue(RandomNormalisedValue(random));
                ++result.parameterChanges;
            }
        }

        // Without lanes this runs once per host block. With lanes it splits the block at the grid:
        // at an interval of 32, a block from 0 to 100 becomes calls of 32, 32, 32 and 4 samples,
        // and the next block's first call ends at 128.
        while (position < blockEnd)
        {
            int callEnd = blockEnd;
            if (!options.lanes.empty())
            {
                // Sub-block boundaries lie on a fixed grid of the interval.
                const int nextBoundary = (position / options.automationInterval + 1) * options.automationInterval;
                callEnd = std::min(blockEnd, nextBoundary);
                for (size_t lane = 0; lane < options.lanes.size(); ++lane)
                {
                    float value = 0.0f;
                    auto* parameter = parameters[options.lanes[lane].parameter];
                    // Lanes are sampled at the start of the sub-block, and the value holds until
                    // the next one. A lane for an unknown parameter, or one before its first step
                    // point, is skipped.
                    if (parameter == nullptr || !options.lanes[lane].ValueAt(position / sampleRate, totalSeconds, value))
                        continue;
                    value = juce::jlimit(0.0f, 1.0f, value);
                    // A flat stretch of a lane sends nothing, so the change count holds real
                    // changes only.
                    if (value == lastLaneValue[lane])
                        continue;
                    parameter->setValue(value);
                    lastLaneValue[lane] = value;
                    ++result.parameterChanges;
                }
            }

            const int length = callEnd - position;
            for (int channel = 0; channel < channels; ++channel)
            {
                // An input with fewer channels than the main bus repeats its last channel: a mono
                // file feeds both sides of a stereo plug-in. Channels beyond the main input are
                // cleared, as they would otherwise still hold the output of the previous call.
                if (channel < mainInputs && input.getNumChannels() > 0)
                    work.copyFrom(channel, 0, input, std::min(channel, input.getNumChannels() - 1), position, length);
                else
                    work.clear(channel, 0, length);
            }
            // Refers to the work buffer's memory, cut to this call's length. The plug-in
            // overwrites it, so the output must be copied out before the next pass refills it.
            juce::AudioBuffer<float> call(work.getArrayOfWritePointers(), channels, 0, length);

            {
                // The braces confine the audit to processBlock, keeping the harness's own copying
                // and parameter changes out of the counts.
                const AudioThreadAudit::Scope audited;
                instance->processBlock(call, midi);
            }
            // Drops events the plug-in may have put out, which would otherwise be its input in the
            // next call.
            midi.clear();

            // The counts run on from the reset, so they stand for the first call alone only if
            // read before the second.
            if (result.processCalls == 0)
                result.firstCall = AudioThreadAudit::Read();
            ++result.processCalls;
            result.smallestCall = std::min(result.smallestCall, length);
            result.largestCall = std::max(result.largestCall, length);

            for (int channel = 0; channel < mainOutputs; ++channel)
                result.output.copyFrom(channel, position, call, channel, 0, length);
            position = callEnd;
        }
    }
    result.audit = AudioThreadAudit::Read();
}

bool ExtractComponentState(const juce::MemoryBlock& hostState, juce::MemoryBlock& componentState)
{
    // Emptied first, so that a blob of another kind does not leave an old chunk behind.
    componentState.reset();
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr || !xml->hasTagName(kHostStateTag))
        return false;
    const auto* chunk = xml->getChildByName(kComponentTag);
    // The text is JUCE's own encoding, a byte count and a dot before the characters, and not
    // standard base64; the wrapping below writes the same form.
    return chunk != nullptr && componentState.fromBase64Encoding(chunk->getAllSubText());
}

juce::MemoryBlock WrapComponentState(const void* data, size_t size)
{
    juce::XmlElement state(kHostStateTag);
    const juce::MemoryBlock chunk(data, size);
    state.createNewChildElement(kComponentTag)->addTextElement(chunk.toBase64Encoding());
    juce::MemoryBlock wrapped;
    // Adds the binary header that getXmlFromBinary looks for; plain XML text would not be
    // recognised when the state is loaded.
    juce::AudioProcessor::copyXmlToBinary(state, wrapped);
    return wrapped;
}

int64_t PluginStateSizeInJuceChunk(const juce::MemoryBlock& componentState)
{
    const size_t markerSize = std::strlen(kJucePrivateDataMarker);
    const size_t size = componentState.getSize();
    // Also ensures that the offsets and subtractions below cannot run below zero. The marker has
    // 15 characters, so the shortest accepted chunk has 31 bytes.
    if (size < markerSize + 2 * sizeof(uint64_t))
        return -1;
    const char* bytes = static_cast<const char*>(componentState.getData());
    if (std::memcmp(bytes + size - markerSize, kJucePrivateDataMarker, markerSize) != 0)
        return -1;
    // Layout: plug-in state, 8 zero bytes, private data, its size (64-bit
    // little-endian), the marker.
    uint64_t privateSize = 0;
    // Copied byte by byte because the number can lie at any, also unaligned, address in the chunk.
    std::memcpy(&privateSize, bytes + size - markerSize - sizeof(uint64_t), sizeof(uint64_t));
    privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);
    const uint64_t trailer = markerSize + 2 * sizeof(uint64_t);
    // A stored size larger than the space before the trailer would make the unsigned result wrap
    // round. Example: a chunk of 151 bytes with a stored size of 20 gives 151 - 31 - 20 = 100
    // bytes of plug-in state.
    if (privateSize > size - trailer)
        return -1;
    return (int64_t) (size - trailer - privateSize);
}
