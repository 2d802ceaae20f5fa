// Shared by the Windows module tests: the module under test, loaded through
// the small VST 3 host of tools/windows.
#pragma once

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace wintest
{
// The bundle named by VLM_PLUGIN_MODULE (set by the build).
inline std::string ModulePath()
{
    const char* path = std::getenv("VLM_PLUGIN_MODULE");
    // getenv returns null for an unset variable, and a std::string must not be built from null, so
    // that case becomes an empty path.
    return path != nullptr ? path : "";
}

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        module = vst3host::Module::Load(ModulePath(), error);
        ASSERT_NE(module, nullptr) << error;
    }
    void TearDown() override
    {
        // Instances were created from the module, so they go before it is released.
        instances.clear();
        module.reset();
    }

    // The fixture keeps ownership: the pointer stays valid until TearDown, even as more instances
    // are added, since growing the vector moves only the unique_ptrs.
    vst3host::Instance* NewInstance()
    {
        std::string error;
        std::unique_ptr<vst3host::Instance> instance = vst3host::Instance::Create(*module, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance == nullptr)
            return nullptr;
        instances.push_back(std::move(instance));
        return instances.back().get();
    }

    // The parameter's identifier by title; fails the test when it is missing.
    static Steinberg::Vst::ParamID Id(vst3host::Instance& instance, const std::string& title)
    {
        const int index = instance.FindParameter(title);
        EXPECT_GE(index, 0) << "no parameter \"" << title << "\"";
        // EXPECT_GE does not end the test, so a missing title still yields 0 here rather than an
        // index of -1.
        return index >= 0 ? instance.Parameters()[static_cast<size_t>(index)].id : 0;
    }

    std::unique_ptr<vst3host::Module> module;
    std::vector<std::unique_ptr<vst3host::Instance>> instances;
};

// Planar test signals.
inline std::vector<std::vector<float>> Sine(int channels, int frames, double rate, double frequency, double dbfs)
{
    // The level is the peak, not the RMS: -20 dBFS gives an amplitude of 0.1. Each channel is
    // shifted by its index in radians, so channels differ.
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    std::vector<std::vector<float>> signal(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < frames; ++n)
            signal[static_cast<size_t>(c)][static_cast<size_t>(n)] =
                static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * n / rate + c));
    return signal;
}

// Level over [from, to), which must lie within x. An empty range divides by 1 and, like pure
// silence, returns -400 instead of the logarithm of zero.
inline double RmsDb(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t n = from; n < to; ++n)
        sum += static_cast<double>(x[n]) * x[n];
    const double rms = std::sqrt(sum / static_cast<double>(to > from ? to - from : 1));
    return rms > 0.0 ? 20.0 * std::log10(rms) : -400.0;
}
}  // namespace wintest
