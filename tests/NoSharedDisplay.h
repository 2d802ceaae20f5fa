// JUCE opens the X display that DISPLAY names, and ":0.0" when none is named:
// a test process would then attach to whatever X server another user or test
// run happens to have there, and die with it ("X connection to :0.0 broken")
// when that server goes away. A test process that names no display gets one
// that cannot be opened, so that JUCE (the test's and the loaded module's)
// runs without one. A display named on purpose is left as it is.
#pragma once

#include <cstdlib>

namespace testenv
{
inline void KeepOffSharedDisplays()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        setenv("DISPLAY", "none", 1);  // no ':' in it: never a display Xlib connects to
}
}  // namespace testenv
