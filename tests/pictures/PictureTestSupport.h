// Shared by the picture tests: where the build put the pictures, the generator
// program, temporary folders and pixel helpers.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace picturetest
{
inline juce::File builtGuiFolder()
{
    return juce::File(VLM_GUI_FOLDER);
}

inline juce::File builtProbeFolder()
{
    return juce::File(VLM_GUI_PROBE_FOLDER);
}

inline juce::Image loadBuilt(const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom(builtGuiFolder().getChildFile(name));
}

// A fresh folder made atomically (mkdtemp), removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        const char* base = std::getenv("VLM_TEST_TMP");
        juce::File parent(base != nullptr ? juce::String(base) : juce::String("/tmp"));
        parent.createDirectory();
        std::string pattern = parent.getChildFile("pictures-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp(pattern.data()) != nullptr)
            folder = juce::File(juce::String(pattern));
    }
    ~TempFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    juce::File get() const { return folder; }

private:
    juce::File folder;
};

struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs the generator program with the given arguments and waits for it.
inline RunResult runGenerator(const juce::StringArray& arguments)
{
    juce::StringArray command { VLM_PICTURES_EXE };
    command.addArray(arguments);
    juce::ChildProcess process;
    RunResult result;
    if (!process.start(command))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

inline bool sameBytes(const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData(x) && b.loadFileAsData(y) && x == y;
}

// Pixels of one frame of a one-column strip.
struct Frame
{
    const juce::Image& image;
    int top, height;

    juce::Colour at(int x, int y) const { return image.getPixelAt(x, top + y); }

    template <typename Predicate>
    int count(Predicate predicate) const
    {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (predicate(at(x, y)))
                    ++n;
        return n;
    }
};

inline Frame frameOf(const juce::Image& strip, int frames, int frame)
{
    const int height = strip.getHeight() / frames;
    return { strip, frame * height, height };
}

// A strongly coloured, mostly opaque pixel: a lamp, a lit arc, a lit caption.
inline bool isVivid(juce::Colour c)
{
    const int hi = juce::jmax(c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin(c.getRed(), c.getGreen(), c.getBlue());
    return c.getAlpha() > 160 && hi - lo > 110;
}
} // namespace picturetest
