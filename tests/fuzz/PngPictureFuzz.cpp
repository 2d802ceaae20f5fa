// libFuzzer entry point for the module's PNG reader (ui/HvPictureFile), which
// reads the interface pictures: any bytes, in any size the header declares,
// must give a picture that fits or a refusal with its reason, never a crash,
// a hang, an overrun or an allocation beyond the fit. Each input is read for
// two uses: a small strip of frames, and any picture of up to 256 x 256.
#include "HvPictureFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void Check(const uint8_t* data, size_t size, const HvPictureFit& fit)
{
    juce::String reason;
    const juce::Image image = HvDecodePicture(data, size, fit, reason);
    if (image.isValid() != reason.isEmpty() || (image.isValid() && !fit.fits(image.getWidth(), image.getHeight())))
    {
        std::fprintf(stderr, "picture %d x %d, reason \"%s\", for %s\n", image.getWidth(), image.getHeight(),
                     reason.toRawUTF8(), fit.describe().toRawUTF8());
        std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Check(data, size, HvPictureFit::scaledInto(1, 4, 8, 6));
    Check(data, size, HvPictureFit::within(1, 256, 1, 256));
    return 0;
}
