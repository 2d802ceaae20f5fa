// The Windows test host as a program, for what the tests do from the outside
// (an installed module, under Wine):
//
//   vst3host screenshot MODULE OUT.png
//
// loads MODULE (a bundle folder or the module file inside it), creates an
// instance, opens its editor in a window of its own and writes what the
// window shows to OUT.png. Prints the size and the number of colours seen
// (up to 4096) and ends with 0; prints the reason and ends with 1 on failure.
#include "Vst3Host.h"

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Arguments()
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i)
    {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(n > 0 ? n : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &utf8[0], n, nullptr, nullptr);
        utf8.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
        arguments.push_back(utf8);
    }
    LocalFree(wide);
    return arguments;
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "vst3host: %s\n", why.c_str());
    return 1;
}

int Screenshot(const std::string& modulePath, const std::string& out)
{
    std::string error;
    std::unique_ptr<vst3host::Module> module = vst3host::Module::Load(modulePath, error);
    if (module == nullptr)
        return Fail(error);
    std::unique_ptr<vst3host::Instance> instance = vst3host::Instance::Create(*module, error);
    if (instance == nullptr)
        return Fail(error);
    if (!instance->Activate(48000.0, 512, 2, error))
        return Fail(error);

    vst3host::Picture picture;
    {
        std::unique_ptr<vst3host::EditorWindow> editor = vst3host::EditorWindow::Open(*instance, error);
        if (editor == nullptr)
            return Fail(error);
        if (!editor->Capture(picture, error))
            return Fail(error);
    }
    if (!vst3host::WritePng(picture, out, error))
        return Fail(error);
    std::printf("screenshot: %s\nsize: %d x %d\ncolours: %zu\n", out.c_str(), picture.width, picture.height,
                picture.CountColours(4096));
    return 0;
}
}  // namespace

int main()
{
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() == 3 && arguments[0] == "screenshot")
        return Screenshot(arguments[1], arguments[2]);
    std::fprintf(stderr, "usage: vst3host screenshot MODULE OUT.png\n");
    return 2;
}
