/*
 * Shows a plug-in's editor in a window at the top left of the screen, takes pictures of it, and
 * runs other programs while that window stays alive. Open builds the window and hands it the view;
 * ScreenArea finds the view in screen pixels, Grab reads those pixels, and WriteScreenshot stores
 * them as PNG. Windows and painting depend on JUCE's message loop, so the steps pump messages
 * where a result has to appear first. All of it belongs on the message thread.
 */
#include "HostedEditor.h"

#include "HostRuntime.h"
#include "XScreenGrab.h"

#include <vector>

namespace
{
// Long enough for the server to map the view and the plug-in to paint it.
const int kShowMsec = 400;
}

class HostedEditor::Window : public juce::DocumentWindow
{
public:
    Window() : juce::DocumentWindow("Velmora 6", juce::Colours::black, 0, true) {}
    // Left empty so that a close request does nothing; the window goes away through
    // HostedEditor::Close.
    void closeButtonPressed() override {}
};

// Returns null and sets error on failure. The display is checked first, so without one the plug-in
// is not asked for an editor at all.
std::unique_ptr<HostedEditor> HostedEditor::Open(HostedPlugin& plugin, juce::String& error)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        error = "no display to show the editor on";
        return nullptr;
    }
    juce::AudioProcessorEditor* view = plugin.Instance().createEditorIfNeeded();
    if (view == nullptr)
    {
        error = "the plug-in has no editor";
        return nullptr;
    }
    std::unique_ptr<HostedEditor> opened(new HostedEditor());
    // A plain pointer for finding the view on screen; the window becomes its owner below.
    opened->editor = view;
    opened->window = std::make_unique<Window>();
    // No window manager on a virtual display: the native title bar is none at
    // all, so the view sits exactly where the window does.
    opened->window->setUsingNativeTitleBar(true);
    // Passes ownership of the view to the window, and the true makes the window take the view's
    // size.
    opened->window->setContentOwned(view, true);
    opened->window->setTopLeftPosition(0, 0);
    opened->window->setVisible(true);
    HostRuntime::PumpMessages(kShowMsec);
    return opened;
}

HostedEditor::~HostedEditor()
{
    Close();
    HostRuntime::PumpMessages(20);
}

// Can be called more than once: the second call finds no window and does nothing.
void HostedEditor::Close()
{
    // Taken out first: the plug-in may call the host again while its view goes.
    std::unique_ptr<Window> closing = std::move(window);
    editor = nullptr;
    // Deletes the view while its window still exists; the window itself goes at the end of the
    // function.
    if (closing != nullptr)
        closing->clearContentComponent();
}

// Converts JUCE's logical coordinates to screen pixels: with a display scale of 2 and a global
// factor of 1, a 400 by 300 view covers 800 by 600. Empty once the editor is closed.
juce::Rectangle<int> HostedEditor::ScreenArea() const
{
    if (editor == nullptr)
        return {};
    const juce::Rectangle<int> logical = editor->getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(logical);
    const double scale = (display != nullptr ? display->scale : 1.0) * juce::Desktop::getInstance().getGlobalScaleFactor();
    return (logical.toDouble() * scale).toNearestInt();
}

juce::Image HostedEditor::Grab(juce::String& error) const
{
    const juce::Rectangle<int> area = ScreenArea();
    std::vector<uint32_t> pixels;
    std::string why;
    if (!GrabScreenArea(area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels, why))
    {
        error = juce::String(why);
        return {};
    }
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                data.setPixelColour(x, y, juce::Colour(0xff000000 | pixels[static_cast<size_t>(y * area.getWidth() + x)]));
    }
    return image;
}

bool HostedEditor::WriteScreenshot(const juce::File& file, juce::String& error) const
{
    // Gives pending repaints time to reach the screen before it is read.
    HostRuntime::PumpMessages(50);
    const juce::Image image = Grab(error);
    if (!image.isValid())
        return false;
    // FileOutputStream appends to an existing file, so an old picture would otherwise stay in
    // front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(image, stream))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

// Returns true just for exit code 0. On a failed start or a timeout, output holds the reason
// instead of the program's text.
bool RunWhilePumping(const juce::StringArray& command, int timeoutMs, juce::String& output)
{
    juce::ChildProcess process;
    if (!process.start(command))
    {
        output = "cannot start " + command[0];
        return false;
    }
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    while (process.isRunning())
    {
        // Unsigned subtraction stays right when the counter wraps: from 0xfffffff0 to 0x10 gives
        // 32 ms.
        if (juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32>(timeoutMs))
        {
            process.kill();
            output = command[0] + " did not finish";
            return false;
        }
        // Keeps this process's windows answering while the program works on them.
        HostRuntime::PumpMessages(10);
    }
    output = process.readAllProcessOutput();
    // What the program did to the display reaches the windows.
    HostRuntime::PumpMessages(100);
    return process.getExitCode() == 0;
}
