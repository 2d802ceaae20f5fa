# 32-bit Windows (x86) with MinGW-w64, for example
#   cmake -S . -B build-win32 -G Ninja --toolchain cmake/toolchains/i686-w64-mingw32.cmake
# tools/windows/build.sh shows the whole set-up.
set(VLM_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)

# SSE2 arithmetic as in the 64-bit module: the x87 unit knows neither
# flush-to-zero nor denormals-are-zero, and its extended precision would make
# results differ between the two modules. Hosts may call with a 4-byte aligned
# stack, which SSE spills need realigned to 16.
set(VLM_MINGW_ARCH_FLAGS "-msse2 -mfpmath=sse -mstackrealign")
# __stdcall exports (GetPluginFactory) without their "@n" decoration: the
# names hosts look up.
set(VLM_MINGW_MODULE_LINK_FLAGS "-Wl,--kill-at")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
