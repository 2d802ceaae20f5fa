// What reading the interface pictures costs the message thread each time an
// editor opens: the module's own reading (a regular file, the header's size
// checked, libpng's errors caught) against JUCE's loader alone, over every
// picture the build draws. Both decode with the same libpng.
#include "HvPictureFile.h"

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
juce::Array<juce::File> BuiltPictures()
{
    return juce::File(VLM_GUI_FOLDER).findChildFiles(juce::File::findFiles, false, "*.png");
}

void BM_ReadPicturesChecked(benchmark::State& state)
{
    const juce::Array<juce::File> pictures = BuiltPictures();
    const HvPictureFit anySize = HvPictureFit::within(1, 100000, 1, 100000);
    for (auto _ : state)
        for (const juce::File& file : pictures)
        {
            juce::String reason;
            benchmark::DoNotOptimize(HvReadPicture(file, anySize, reason).getWidth());
        }
    state.counters["pictures"] = pictures.size();
}
BENCHMARK(BM_ReadPicturesChecked)->Unit(benchmark::kMillisecond);

void BM_ReadPicturesWithJuce(benchmark::State& state)
{
    const juce::Array<juce::File> pictures = BuiltPictures();
    for (auto _ : state)
        for (const juce::File& file : pictures)
            benchmark::DoNotOptimize(juce::ImageFileFormat::loadFrom(file).getWidth());
    state.counters["pictures"] = pictures.size();
}
BENCHMARK(BM_ReadPicturesWithJuce)->Unit(benchmark::kMillisecond);
}
