// The editor side of the Windows test host: the plug-in's view in a window of
// ours, read back as a picture, and the PNG writer for it.
#include "Vst3Host.h"

#include <png.h>

#include <cstdio>
#include <set>

using namespace Steinberg;

namespace vst3host
{
namespace
{
const wchar_t* const kWindowClass = L"Vst3HostEditorWindow";

// Registers the class on the first call only and remembers the outcome, since registering the same
// name twice fails. A first failure is therefore final for the process.
bool RegisterWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

// Dispatches everything already queued for this thread, without waiting.
void DispatchQueuedMessages()
{
    MSG message;
    // The null window filter takes messages for every window of this thread, the plug-in's
    // included; windows of other threads are not served.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Copies the client area of `window` (with its child windows, which paint
// into the same area) into a top-down 32-bit picture.
bool ReadClientArea(HWND window, int width, int height, Picture& picture, std::string& error)
{
    HDC source = GetDC(window);
    if (source == nullptr)
    {
        error = "no device context for the editor window";
        return false;
    }
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A DIB section gives GDI and this code the same memory. At 32 bits a pixel its rows need no
    // padding, so width x height words lie back to back.
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr && bits != nullptr;
    if (ok)
    {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
        // GDI may batch its calls; the flush makes sure the copy is done before the bits are read.
        GdiFlush();
        if (ok)
        {
            const uint32_t* words = static_cast<const uint32_t*>(bits);
            picture.width = width;
            picture.height = height;
            picture.pixels.assign(words, words + static_cast<size_t>(width) * static_cast<size_t>(height));
        }
        // A bitmap cannot be deleted while a device context holds it, so the previous one goes
        // back first.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    if (!ok)
        error = "the editor window could not be read back (error " + std::to_string(GetLastError()) + ")";
    DeleteDC(memory);
    ReleaseDC(window, source);
    return ok;
}
}  // namespace

// Stops once the limit is reached, so the result is exact only below it: a limit of 2 tells a
// one-colour picture from a richer one without scanning the rest. The unused top byte is masked
// off so that it cannot split one colour in two.
size_t Picture::CountColours(size_t limit) const
{
    std::set<uint32_t> colours;
    for (uint32_t pixel : pixels)
    {
        colours.insert(pixel & 0x00FFFFFFu);
        if (colours.size() >= limit)
            break;
    }
    return colours.size();
}

// Writes 8-bit RGB without alpha. The pixel vector must hold width x height words, as it is
// indexed without a check. A failure after the file was opened also deletes it.
bool WritePng(const Picture& picture, const std::string& path, std::string& error)
{
    if (picture.width <= 0 || picture.height <= 0)
    {
        error = "an empty picture is not written";
        return false;
    }
    FILE* file = _wfopen(FromUtf8(path).c_str(), L"wb");
    if (file == nullptr)
    {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    // libpng reports its errors by longjmp back here: the row lives outside
    // the jump, so no destructor is skipped.
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
    // setjmp returns 0 on the direct call and non-zero when libpng jumps back, which lands in the
    // else branch. A non-volatile local changed between the two would have an indeterminate value
    // afterwards.
    if (ok && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < picture.height; ++y)
        {
            for (int x = 0; x < picture.width; ++x)
            {
                const uint32_t pixel = picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)];
                png_byte* rgb = &row[static_cast<size_t>(x) * 3];
                // 0x00336699 becomes the bytes 33, 66, 99 in hexadecimal: red, green, blue.
                rgb[0] = static_cast<png_byte>(pixel >> 16);
                rgb[1] = static_cast<png_byte>(pixel >> 8);
                rgb[2] = static_cast<png_byte>(pixel);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    else
        ok = false;
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // fclose stands first so that it runs even after a failure, and its result counts because
    // buffered data may only reach the disk here.
    ok = fclose(file) == 0 && ok;
    if (!ok)
    {
        error = "writing " + path + " failed";
        _wremove(FromUtf8(path).c_str());
    }
    return ok;
}

// Builds the editor step by step: view, size, window, attachment. An early return destroys the
// half-built object, and the destructor undoes just the steps that were reached.
std::unique_ptr<EditorWindow> EditorWindow::Open(Instance& instance, std::string& error)
{
    std::unique_ptr<EditorWindow> editor(new EditorWindow());
    editor->view = instance.Controller()->createView(Vst::ViewType::kEditor);
    if (editor->view == nullptr)
    {
        error = "the edit controller has no editor view";
        return nullptr;
    }
    if (editor->view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue)
    {
        error = "the view does not take a window handle";
        return nullptr;
    }
    ViewRect size;
    if (editor->view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
    {
        error = "the view reports no size";
        return nullptr;
    }
    editor->width = size.getWidth();
    editor->height = size.getHeight();

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT frame { 0, 0, editor->width, editor->height };
    // The view's size is the client area, so the outer frame is worked out from it. Left and top
    // can turn negative, which is why differences are passed on: -8 to 808, for example, makes a
    // width of 816.
    AdjustWindowRect(&frame, style, FALSE);
    if (!RegisterWindowClass() ||
        (editor->window = CreateWindowExW(0, kWindowClass, L"Velmora Windows test host", style, 0, 0,
                                          frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                          GetModuleHandleW(nullptr), nullptr)) == nullptr)
    {
        error = "cannot create the editor window (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    ShowWindow(editor->window, SW_SHOWNORMAL);
    UpdateWindow(editor->window);
    if (editor->view->attached(editor->window, kPlatformTypeHWND) != kResultOk)
    {
        error = "the view did not attach to the window";
        return nullptr;
    }
    editor->attached = true;
    return editor;
}

// The view leaves its parent before being released, and the window goes last, because destroying
// it earlier would take the plug-in's child windows along while the view was still attached.
EditorWindow::~EditorWindow()
{
    if (attached)
        view->removed();
    if (view != nullptr)
        view->release();
    if (window != nullptr)
        DestroyWindow(window);
    DispatchQueuedMessages();
}

// Must run on the thread that opened the window, since only that thread's queue is served.
bool EditorWindow::Capture(Picture& picture, std::string& error)
{
    DispatchQueuedMessages();
    // Painting is asynchronous; this paints every invalid part, the plug-in's
    // child windows included, before returning.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    DispatchQueuedMessages();
    return ReadClientArea(window, width, height, picture, error);
}
}  // namespace vst3host
