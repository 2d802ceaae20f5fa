/*
 * Loads a VST 3 module, creates its audio effect with the matching controller, and drives both:
 * parameters, state, audio and window messages. A Module has to outlive each Instance made from
 * it, because the plug-in's code lies in the library it unloads. An Instance is created,
 * activated, then fed through Process or Render; its destructor deactivates it if needed. Values
 * set between blocks wait in a pending list for the next Process call. Objects lent to the plug-in
 * derive from HostOwned, so the host alone decides their lifetime.
 */
#include "Vst3Host.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace Steinberg;

namespace vst3host
{
namespace
{
std::wstring Widen(const std::string& text)
{
    // The count includes the terminating zero because the length is passed as -1: "abc" gives 4,
    // and the last resize brings it back to 3.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

// Widens each byte to one UTF-16 unit, which is right for ASCII text only. A String128 holds 128
// units, so at most 127 are copied and the terminator fits.
void CopyUtf16(Vst::String128 out, const char* text)
{
    size_t i = 0;
    for (; text[i] != '\0' && i < 127; ++i)
        out[i] = static_cast<Vst::TChar>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

// FUnknown for objects the host owns: reference counts are kept for the
// plug-in's sake, but the host decides when the object goes.
template <typename... Interfaces>
class HostOwned : public Interfaces...
{
public:
    virtual ~HostOwned() = default;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        // Several interfaces would each bring their own FUnknown, so the cast goes through the
        // first one to name a single base.
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<FUnknown*>(static_cast<First*>(this));
            addRef();
            return kResultOk;
        }
        if (Find<Interfaces...>(iid, obj))
        {
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    // Never deletes, even at 0, which is what lets such objects live on the stack or as plain
    // members.
    uint32 PLUGIN_API release() override { return --references; }

private:
    template <typename T, typename...>
    struct FirstOf
    {
        using Type = T;
    };
    using First = typename FirstOf<Interfaces...>::Type;

    // Compares the id with each listed interface in turn by recursing over the pack. The cast to
    // the matching type matters, since each base may sit at its own address.
    template <typename I, typename... Rest>
    bool Find(const TUID iid, void** obj)
    {
        if (FUnknownPrivate::iidEqual(iid, I::iid))
        {
            *obj = static_cast<I*>(this);
            return true;
        }
        if constexpr (sizeof...(Rest) > 0)
            return Find<Rest...>(iid, obj);
        else
            return false;
    }

    std::atomic<uint32> references { 1 };
};

class HostApplication : public HostOwned<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        CopyUtf16(name, "Velmora Windows test host");
        return kResultOk;
    }
    // The component and the controller are connected directly; no messages.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

// Only records what the plug-in reports: edits are counted, and restart flags are ORed together,
// so the log tells which kinds of restart were asked for but not in which order.
class ComponentHandler : public HostOwned<Vst::IComponentHandler>
{
public:
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override
    {
        ++log.edits;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        log.restartFlags |= flags;
        ++log.restarts;
        return kResultOk;
    }
    HandlerLog log;
};

// A growable byte buffer with one position shared by reading and writing. After writing, seek back
// to 0 before the bytes are read.
class MemoryStream : public HostOwned<IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream(const std::vector<uint8_t>& bytes) : data(bytes) {}

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const int64 available = static_cast<int64>(data.size()) - position;
        // Clamped to what is left: with 10 bytes, position 8 and a request for 4, 2 are copied.
        // Past the end it is 0, still with kResultOk, so callers go by numBytesRead.
        const int32 n = numBytes < 0 ? 0 : static_cast<int32>(std::min<int64>(numBytes, std::max<int64>(available, 0)));
        if (n > 0)
            memcpy(buffer, data.data() + position, static_cast<size_t>(n));
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const size_t end = static_cast<size_t>(position) + static_cast<size_t>(numBytes);
        // Grows only when the write passes the end; a write in the middle overwrites in place. A
        // gap left by seeking past the end is filled with zeros by resize.
        if (end > data.size())
            data.resize(end);
        if (numBytes > 0)
            memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        int64 target = pos;
        if (mode == kIBSeekCur)
            target = position + pos;
        else if (mode == kIBSeekEnd)
            target = static_cast<int64>(data.size()) + pos;
        if (target < 0)
            return kInvalidArgument;
        position = target;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    std::vector<uint8_t> data;
    int64 position = 0;
};

// The changes of one parameter within a block, as offset and value pairs in the order they were
// added. Nothing sorts them, so offsets must be added in rising order.
class ParamValueQueue : public HostOwned<Vst::IParamValueQueue>
{
public:
    explicit ParamValueQueue(Vst::ParamID parameter) : id(parameter) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        sampleOffset = points[static_cast<size_t>(index)].first;
        value = points[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        points.emplace_back(sampleOffset, value);
        index = getPointCount() - 1;
        return kResultOk;
    }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

class ParameterChanges : public HostOwned<Vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t>(index)].get() : nullptr;
    }
    // Keeps one queue per parameter: a known id returns its existing queue and index, a new one is
    // appended.
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = static_cast<int32>(i);
                return queues[i].get();
            }
        queues.push_back(std::make_unique<ParamValueQueue>(id));
        index = getParameterCount() - 1;
        return queues.back().get();
    }

    // Held by pointer so that a queue handed out earlier keeps its address when the vector grows.
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

// Nulling the pointer makes a second call harmless, which matters where an error path releases
// early and a destructor follows.
template <typename T>
void Release(T*& p)
{
    if (p != nullptr)
        p->release();
    p = nullptr;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The binary of a bundle folder for this process's word size:
// NAME.vst3/Contents/x86_64-win/NAME.vst3 or .../x86-win/NAME.vst3.
std::string ModuleBinary(std::string path)
{
    // Trailing separators would leave the name empty. In a 64-bit process the folder
    // plugins/Foo.vst3/ becomes plugins/Foo.vst3/Contents/x86_64-win/Foo.vst3; a path that is not
    // a folder is taken as the binary itself.
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    if (!IsFolder(Widen(path)))
        return path;
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return path + "/Contents/" + (sizeof(void*) == 8 ? "x86_64-win" : "x86-win") + "/" + name;
}
}  // namespace

std::string ToUtf8(const Vst::TChar* text)
{
    // A null text goes the same way as an empty one: the loop does not run, the count is 1 for the
    // terminator alone, and an empty string is returned.
    std::wstring wide;
    for (; text != nullptr && *text != 0; ++text)
        wide.push_back(static_cast<wchar_t>(*text));
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
    return utf8;
}

std::wstring FromUtf8(const std::string& text)
{
    return Widen(text);
}

//==============================================================================
std::unique_ptr<Module> Module::Load(const std::string& path, std::string& error)
{
    const std::string binary = ModuleBinary(path);
    std::unique_ptr<Module> module(new Module());
    module->library = LoadLibraryW(Widen(binary).c_str());
    if (module->library == nullptr)
    {
        error = "cannot load " + binary + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    using InitProc = bool (*)();
    using FactoryProc = IPluginFactory*(PLUGIN_API*)();
    const auto init = reinterpret_cast<InitProc>(module->Export("InitDll"));
    // InitDll has to run before the factory is asked for. Its result is kept, but neither a
    // missing export nor a false return stops the load.
    module->initDllResult = init != nullptr && init();
    const auto getFactory = reinterpret_cast<FactoryProc>(module->Export("GetPluginFactory"));
    if (getFactory == nullptr)
    {
        error = binary + " exports no GetPluginFactory";
        return nullptr;
    }
    module->factory = getFactory();
    if (module->factory == nullptr)
    {
        error = "GetPluginFactory of " + binary + " returned null";
        return nullptr;
    }
    return module;
}

// The reverse of loading: the factory's code lies in the library, so it is released before ExitDll
// and FreeLibrary.
Module::~Module()
{
    Release(factory);
    if (library != nullptr)
    {
        using ExitProc = bool (*)();
        if (const auto exitDll = reinterpret_cast<ExitProc>(Export("ExitDll")))
            exitDll();
        FreeLibrary(library);
    }
}

void* Module::Export(const char* name) const
{
    return library != nullptr ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}

//==============================================================================
class HostObjects
{
public:
    HostApplication application;
    ComponentHandler handler;
};

Instance::Instance() : host(std::make_unique<HostObjects>()) {}

// Takes the first audio effect class of the factory and joins it to its controller, in this order:
// initialise, connect, hand over the state. On failure the unfinished Instance is destroyed, so
// the destructor has to check which members are set.
std::unique_ptr<Instance> Instance::Create(Module& module, std::string& error)
{
    IPluginFactory* factory = module.Factory();
    std::unique_ptr<Instance> instance(new Instance());
    TUID componentId {};
    bool found = false;
    for (int32 i = 0; i < factory->countClasses() && !found; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo(i, &info) == kResultOk && strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            memcpy(componentId, info.cid, sizeof(TUID));
            found = true;
        }
    }
    if (!found)
    {
        error = "the factory has no audio effect class";
        return nullptr;
    }
    if (factory->createInstance(componentId, Vst::IComponent::iid, reinterpret_cast<void**>(&instance->component)) != kResultOk ||
        instance->component == nullptr)
    {
        error = "the factory did not create the component";
        return nullptr;
    }
    if (instance->component->initialize(&instance->host->application) != kResultOk)
    {
        error = "the component did not initialise";
        // Cleared here so that the destructor does not call terminate on a component that never
        // initialised.
        Release(instance->component);
        return nullptr;
    }
    if (instance->component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&instance->processor)) != kResultOk)
    {
        error = "the component is no audio processor";
        return nullptr;
    }

    // A component that is its own controller, or the controller class it names.
    if (instance->component->queryInterface(Vst::IEditController::iid, reinterpret_cast<void**>(&instance->controller)) != kResultOk)
    {
        instance->controller = nullptr;
        TUID controllerId {};
        if (instance->component->getControllerClassId(controllerId) != kResultOk ||
            factory->createInstance(controllerId, Vst::IEditController::iid, reinterpret_cast<void**>(&instance->controller)) != kResultOk ||
            instance->controller == nullptr)
        {
            error = "no edit controller";
            return nullptr;
        }
        // Remembered because a separate controller needs its own initialize and terminate; one
        // that is the component itself would otherwise get both twice.
        instance->separateController = true;
        if (instance->controller->initialize(&instance->host->application) != kResultOk)
        {
            error = "the edit controller did not initialise";
            return nullptr;
        }
    }
    instance->controller->setComponentHandler(&instance->host->handler);

    if (instance->separateController)
    {
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        instance->component->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
        instance->controller->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
        // Connection points are optional. Only when both sides have one are they joined, each told
        // of the other, and the flag makes the destructor undo it.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
            instance->connected = true;
        }
        Release(componentPoint);
        Release(controllerPoint);
    }

    // As hosts do after creation: the controller learns the component's state.
    MemoryStream state;
    if (instance->component->getState(&state) == kResultOk)
    {
        // Writing left the position at the end, so it goes back to 0 before the controller reads.
        state.seek(0, IBStream::kIBSeekSet, nullptr);
        instance->controller->setComponentState(&state);
    }
    return instance;
}

// Undoes Activate and Create backwards: stop processing, disconnect, detach the handler, then
// terminate and release. This body runs before the member holding the host objects is destroyed,
// so those still exist while the plug-in terminates.
Instance::~Instance()
{
    if (active)
        Deactivate();
    if (connected)
    {
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        component->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
        controller->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
        Release(componentPoint);
        Release(controllerPoint);
    }
    if (controller != nullptr)
    {
        controller->setComponentHandler(nullptr);
        if (separateController)
            controller->terminate();
        Release(controller);
    }
    Release(processor);
    if (component != nullptr)
    {
        component->terminate();
        Release(component);
    }
}

const HandlerLog& Instance::Handler() const
{
    return host->handler.log;
}

// Arrangement, buses and set-up are settled while the component is inactive; only then come
// setActive and setProcessing. numChannels should be 1 or 2, for mono or stereo, and block is the
// largest frame count a later Process may pass.
bool Instance::Activate(double sampleRate, int block, int numChannels, std::string& error)
{
    channels = numChannels;
    maxBlock = block;
    Vst::SpeakerArrangement arrangement = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement outArrangement = arrangement;
    if (processor->setBusArrangements(&arrangement, 1, &outArrangement, 1) != kResultTrue)
    {
        error = "bus arrangement refused";
        return false;
    }
    component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, sampleRate };
    if (processor->setupProcessing(setup) != kResultOk)
    {
        error = "processing set-up refused";
        return false;
    }
    if (component->setActive(true) != kResultOk)
    {
        error = "activation refused";
        return false;
    }
    processor->setProcessing(true);
    active = true;
    return true;
}

void Instance::Deactivate()
{
    processor->setProcessing(false);
    component->setActive(false);
    active = false;
}

// Processes one block, reading and writing the same stretch of each channel vector. Both in and
// out need at least as many vectors as there are channels, each reaching offset + frames, as no
// bounds are checked.
bool Instance::Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int offset,
                       int frames, const std::vector<ParameterChange>& changes)
{
    std::vector<float*> inPointers, outPointers;
    for (int c = 0; c < channels; ++c)
    {
        inPointers.push_back(const_cast<float*>(in[static_cast<size_t>(c)].data()) + offset);
        outPointers.push_back(out[static_cast<size_t>(c)].data() + offset);
    }
    Vst::AudioBusBuffers inBus;
    inBus.numChannels = channels;
    inBus.channelBuffers32 = inPointers.data();
    Vst::AudioBusBuffers outBus;
    outBus.numChannels = channels;
    outBus.channelBuffers32 = outPointers.data();

    ParameterChanges inChanges;
    ParameterChanges outChanges;
    // Pending values carry offset 0, so taking them first keeps each queue in rising order if the
    // caller's changes are sorted. At equal offsets the caller's value comes last.
    const std::vector<ParameterChange>* lists[] = { &pending, &changes };
    for (const std::vector<ParameterChange>* list : lists)
        for (const ParameterChange& change : *list)
        {
            int32 index = 0;
            int32 point = 0;
            inChanges.addParameterData(change.id, index)->addPoint(change.sampleOffset, change.value, point);
        }
    // Cleared before processing, so a block that fails does not send them again.
    pending.clear();

    Vst::ProcessContext context {};
    context.sampleRate = 48000.0;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &inChanges;
    data.outputParameterChanges = &outChanges;
    data.processContext = &context;
    return processor->process(data) == kResultOk;
}

// Feeds the whole input through Process in blocks; 1000 samples with a block of 512 give 512 and
// 488. All changes go to the first block, so their offsets count from its start and should fall
// inside it. The input needs at least one channel, and block must be above 0 for the loop to end.
std::vector<std::vector<float>> Instance::Render(const std::vector<std::vector<float>>& in, int block,
                                                 const std::vector<ParameterChange>& changes)
{
    const int total = static_cast<int>(in[0].size());
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(total)));
    const std::vector<ParameterChange> none;
    for (int offset = 0; offset < total; offset += block)
    {
        const int frames = std::min(block, total - offset);
        // An empty result signals a failed block; the audio made so far is dropped.
        if (!Process(in, out, offset, frames, offset == 0 ? changes : none))
            return {};
    }
    return out;
}

std::vector<Vst::ParameterInfo> Instance::Parameters() const
{
    std::vector<Vst::ParameterInfo> list;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo(i, info) == kResultOk)
            list.push_back(info);
    }
    return list;
}

// Returns a position in the list from Parameters(), not a ParamID; -1 means no such title, and the
// first of several equal titles wins.
int Instance::FindParameter(const std::string& title) const
{
    const std::vector<Vst::ParameterInfo> list = Parameters();
    for (size_t i = 0; i < list.size(); ++i)
        if (ToUtf8(list[i].title) == title)
            return static_cast<int>(i);
    return -1;
}

// The controller is told at once, the processor only with the next Process call, where the value
// arrives at sample 0.
void Instance::SetParameter(Vst::ParamID id, double normalized)
{
    controller->setParamNormalized(id, normalized);
    pending.push_back({ id, 0, normalized });
}

std::vector<uint8_t> Instance::GetState()
{
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk)
        return {};
    return stream.data;
}

bool Instance::SetState(const std::vector<uint8_t>& bytes)
{
    // Each stream has its own position, so the controller starts at byte 0 whatever the component
    // has read.
    MemoryStream forComponent(bytes);
    if (component->setState(&forComponent) != kResultOk)
        return false;
    // Controllers built on the SDK's EditController answer kNotImplemented
    // here even when they took the state, so the answer is not asked.
    MemoryStream forController(bytes);
    controller->setComponentState(&forController);
    return true;
}

// Makes at least one pass over the thread's messages, even for 0 ms. The unsigned subtraction
// survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
void Instance::PumpMessages(int milliseconds)
{
    const DWORD start = GetTickCount();
    do
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    } while (GetTickCount() - start < static_cast<DWORD>(milliseconds));
}

// Waits up to 12000 slices of 5 ms, nominally 60 seconds, asking before each one. The condition is
// asked once more at the end, also after success, so it must give the same answer when repeated.
bool Instance::PumpMessagesUntil(const std::function<bool()>& done)
{
    for (int slice = 0; slice < 12000 && !done(); ++slice)
        PumpMessages(5);
    return done();
}
}  // namespace vst3host
