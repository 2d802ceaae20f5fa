// A small VST 3 host for Windows, written directly on the VST 3 interfaces:
// it loads a module the way a Windows host does (LoadLibrary, InitDll,
// GetPluginFactory), creates the audio component and its edit controller,
// connects them, and drives processing, parameters and state from the calling
// thread. The Windows module tests use it under Wine; it knows nothing of the
// plug-in it hosts.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vst3host
{
// UTF-16 (String128 and the like) to UTF-8.
std::string ToUtf8(const Steinberg::Vst::TChar* text);
// UTF-8 to the wide text of the Windows calls.
std::wstring FromUtf8(const std::string& text);

// The module: the library, its entry points and its factory.
class Module
{
public:
    // Loads the module file (the binary inside a .vst3 bundle, or a bundle
    // folder, whose binary for this word size is taken) and calls InitDll.
    static std::unique_ptr<Module> Load(const std::string& path, std::string& error);
    ~Module();  // releases the factory, calls ExitDll, frees the library
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Address of an export, by its exact name; null when missing.
    void* Export(const char* name) const;
    Steinberg::IPluginFactory* Factory() const { return factory; }
    bool initDllResult = false;

private:
    Module() = default;
    HMODULE library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

struct ParameterChange
{
    Steinberg::Vst::ParamID id;
    int32_t sampleOffset;
    double value;
};

// Host-side record of what the edit controller told the host.
struct HandlerLog
{
    int restartFlags = 0;  // restartComponent flags, or-ed together
    int restarts = 0;
    int edits = 0;         // performEdit calls
};

class HostObjects;

// One plug-in instance: component, processor and edit controller.
class Instance
{
public:
    // Creates the first audio effect class of the factory; null with `error`.
    static std::unique_ptr<Instance> Create(Module& module, std::string& error);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Steinberg::Vst::IComponent* Component() const { return component; }
    Steinberg::Vst::IAudioProcessor* Processor() const { return processor; }
    Steinberg::Vst::IEditController* Controller() const { return controller; }
    const HandlerLog& Handler() const;

    // Bus layout, processing set-up and activation, as a host does it.
    bool Activate(double sampleRate, int maxBlock, int channels, std::string& error);
    void Deactivate();
    bool IsActive() const { return active; }

    // Processes `frames` samples of `channels` planar buffers in place of
    // `out`, with the parameter changes of this block.
    bool Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int offset,
                 int frames, const std::vector<ParameterChange>& changes);
    // Processes a whole signal in blocks of `block` samples; the changes go
    // with the first block.
    std::vector<std::vector<float>> Render(const std::vector<std::vector<float>>& in, int block,
                                           const std::vector<ParameterChange>& changes);

    // The parameter with this title (the controller's list), or -1.
    int FindParameter(const std::string& title) const;
    std::vector<Steinberg::Vst::ParameterInfo> Parameters() const;
    // Host edit of a parameter: controller and processor (with the next
    // process call, or at once through a zero-length process call).
    void SetParameter(Steinberg::Vst::ParamID id, double normalized);

    // Component state as a host project stores it; restoring gives it to the
    // component and to the controller.
    std::vector<uint8_t> GetState();
    bool SetState(const std::vector<uint8_t>& bytes);

    // Dispatches the calling thread's window messages for a while, so that
    // what the plug-in posted to its message thread arrives.
    static void PumpMessages(int milliseconds);
    // Dispatches them until done() holds, for up to a minute (a loaded machine
    // may deliver a timer late); returns whether it came to hold.
    static bool PumpMessagesUntil(const std::function<bool()>& done);

private:
    Instance();
    std::unique_ptr<HostObjects> host;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    bool separateController = false;
    bool connected = false;
    bool active = false;
    int channels = 2;
    int maxBlock = 0;
    std::vector<ParameterChange> pending;
};

// A 32-bit top-down picture, one BGRA word per pixel (alpha ignored).
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    // The number of different colours, up to `limit`: a blank capture has one.
    size_t CountColours(size_t limit) const;
};

// Writes the picture as an 8-bit RGB PNG file; false with `error`.
bool WritePng(const Picture& picture, const std::string& path, std::string& error);

// The plug-in's editor view in a top-level window of the host, as a host
// embeds it: the view is created by the edit controller and attached to the
// window's handle.
class EditorWindow
{
public:
    // Creates the view, a window of the view's size, and attaches the view;
    // null with `error`.
    static std::unique_ptr<EditorWindow> Open(Instance& instance, std::string& error);
    // Removes the view from the window and destroys the window.
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    int Width() const { return width; }
    int Height() const { return height; }
    // Handles what is queued for the window, then has every part of it
    // painted now and reads the painted client area back.
    bool Capture(Picture& picture, std::string& error);

private:
    EditorWindow() = default;
    Steinberg::IPlugView* view = nullptr;
    HWND window = nullptr;
    bool attached = false;
    int width = 0;
    int height = 0;
};
}  // namespace vst3host
