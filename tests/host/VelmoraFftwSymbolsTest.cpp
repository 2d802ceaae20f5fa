// The module carries its own FFTW, linked statically and kept out of its
// dynamic symbols: a host that loads other plug-ins with an FFTW of their own
// must not bind their calls to ours (or ours to theirs), since FFTW's planner
// keeps process-wide state that only our own lock guards.
#include "HostTestSupport.h"

#include <dlfcn.h>

TEST(VelmoraModule, ExportsNoFftwSymbol)
{
    const juce::File bundle(PluginBundlePath());
    const juce::File binary = bundle.getChildFile("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
    ASSERT_TRUE(binary.existsAsFile()) << binary.getFullPathName();
    void* module = dlopen(binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : { "fftwf_plan_dft_r2c_1d", "fftwf_execute_dft_r2c", "fftwf_destroy_plan", "fftwf_malloc" })
        EXPECT_EQ(dlsym(module, name), nullptr) << name << " is exported";
    EXPECT_NE(dlsym(module, "GetPluginFactory"), nullptr);
    dlclose(module);
}
