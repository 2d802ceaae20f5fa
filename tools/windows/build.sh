#!/usr/bin/env bash
# Cross-builds the Windows VST 3 modules, 64-bit (x86-64) and 32-bit (x86),
# with MinGW-w64 and runs their tests under Wine. Everything lands in BUILD:
#
#   BUILD/deps/       static libpng, libjpeg and GoogleTest per triple (cached)
#   BUILD/x64/, x86/  the cross builds of the project (module, engine tests)
#   BUILD/x64-tests/, x86-tests/  the module tests of tools/windows
#   BUILD/wine/       the Wine prefix the tests run in
#   BUILD/Velmora 6.vst3/Contents/{x86_64-win,x86-win}/Velmora 6.vst3
#                     the VST 3 bundle with both modules, stripped
#   BUILD/debug/{x86_64-win,x86-win}/Velmora 6.vst3.debug
#                     their debug information, which each module names
#                     (.gnu_debuglink): give a debugger this folder
#   BUILD/Velmora 6 Setup.exe
#                     the installer (NSIS, tools/windows/build-installer.sh):
#                     the bundle, the interface pictures and the manual
#
# The pictures and the manual come from a Linux build of the project
# (VLM_LINUX_BUILD, default build/), whose targets for them are built here:
# LINUX/gui/ and LINUX/manual/Sablewood Suite 6 Manual.pdf. Without the manual
# the installer is not built and the script ends with an error after the tests.
#
# The two word sizes are built one after the other, each with JOBS compile
# jobs (default: the cores) bounded by the available memory
# (tools/build-jobs.sh): the JUCE translation units take up to 0.75 GiB each.
#
#   tools/windows/build.sh BUILD [--no-tests]
#
# The modules carry the about logo, which the picture generator draws: only a
# native build can run it, so the Linux build (VLM_LINUX_BUILD, default
# build/ of this checkout) draws it first and the cross builds take it from
# there (VLM_ABOUT_LOGO).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $# -eq 2 ] && [ "$2" != --no-tests ]; }; then
  echo "usage: $0 BUILD-FOLDER [--no-tests]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$1"
build="$(cd "$1" && pwd)"
run_tests=1
[ "${2:-}" = --no-tests ] && run_tests=0
started=$SECONDS

"$root/tools/windows/install-deps.sh"
"$root/tools/windows/build-deps.sh" "$build/deps"

# The Linux build's pictures and manual: the installer takes them, its tests
# too, and the modules carry the about logo.
linux="${VLM_LINUX_BUILD:-$root/build}"
if [ ! -f "$linux/build.ninja" ]; then
  cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$linux" -j "$("$root/tools/build-jobs.sh")" --target vlm_gui_pictures manual \
  || { echo "the Linux build's pictures or manual failed ($linux)" >&2; exit 1; }
gui="$linux/gui"
manual="$linux/manual/Sablewood Suite 6 Manual.pdf"

# Wine: a prefix of our own, quiet, without a display (the tests open no
# window). gtest_discover_tests runs the test executables while building, so
# Wine is set up first. One persistent wineserver serves every test process;
# each runs through tools/windows/wine-run.sh (the toolchains' emulator),
# which starts a server should this one be gone, and runs again a program
# that Wine failed to start.
export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.ready" ]; then
  rm -rf "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
  # The null display driver: windows exist but are never shown.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.ready"
fi
# (Fails when the prefix's server already runs, which is as good.)
wineserver -p 2>/dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# The first Wine program starts Wine's own services, which inherit its
# standard output and keep it open as long as the server lives: started here,
# they hold /dev/null and not the pipe of a test run or a test discovery.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

# The about logo, drawn with the pictures above by the Linux build.
export VLM_ABOUT_LOGO="$(cd "$linux" && pwd)/gui/Halvorn_VELMORA_aboutlogo.png"

# folder:triple
arches=(x64:x86_64-w64-mingw32 x86:i686-w64-mingw32)
bundle="$build/Velmora 6.vst3"

# The main build: the module and the engine's unit tests. (The plug-in's unit
# tests and the JUCE test host use Linux-only calls; tools/windows has a host
# of its own, configured below.)
main_targets=(Velmora6_VST3 fx_tests rest_tests)
for arch in "${arches[@]}"; do
  folder="$build/${arch%%:*}" triple="${arch#*:}"
  # A tree configured before, or against another Linux build, takes this logo
  # (a new tree takes it from the environment).
  if [ -f "$folder/CMakeCache.txt" ] && ! grep -qxF "VLM_ABOUT_LOGO:FILEPATH=$VLM_ABOUT_LOGO" "$folder/CMakeCache.txt"; then
    cmake -S "$root" -B "$folder" -Wno-dev -DVLM_ABOUT_LOGO="$VLM_ABOUT_LOGO" >/dev/null
  fi
  if [ ! -f "$folder/build.ninja" ]; then
    cmake -S "$root" -B "$folder" -G Ninja -Wno-dev \
      --toolchain "$root/cmake/toolchains/$triple.cmake" \
      -DCMAKE_BUILD_TYPE=Release \
      -DVLM_MINGW_DEPS="$build/deps/$triple" \
      -DJUCE_DIR="$root/cmake/mingw" \
      -DVLM_WITH_BENCH=OFF
  fi
  # Configured each time: the version and the pictures' folder may change.
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$folder/CMakeCache.txt")"
  cmake -S "$root/tools/windows" -B "$folder-tests" -G Ninja -Wno-dev \
    --toolchain "$root/cmake/toolchains/$triple.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DVLM_MINGW_DEPS="$build/deps/$triple" \
    -DVLM_PLUGIN_MODULE="$bundle" \
    -DVLM_GUI_FOLDER="$gui" -DVLM_PRODUCT_VERSION="$version" >/dev/null
done

# One word size after the other: both at once would need twice the memory.
# The job count is taken anew for each, from the memory available then.
for arch in "${arches[@]}"; do
  folder="$build/${arch%%:*}"
  jobs="$("$root/tools/build-jobs.sh")"
  echo "== building ${arch%%:*} with $jobs jobs"
  { cmake --build "$folder" -j "$jobs" --target "${main_targets[@]}" &&
    cmake --build "$folder-tests" -j "$jobs"; } || { echo "Windows build failed (${arch%%:*})" >&2; exit 1; }
done

# strip_module MODULE TRIPLE DEBUG-FILE: moves the module's debug information
# and symbols into DEBUG-FILE and names that file in the module.
strip_module() {
  local module="$1" triple="$2" debug="$3"
  mkdir -p "$(dirname "$debug")"
  "$triple-objcopy" --only-keep-debug "$module" "$debug"
  "$triple-objcopy" --strip-all --add-gnu-debuglink="$debug" "$module"
  if "$triple-objdump" -h "$module" | grep ' \.debug_' >/dev/null; then
    echo "$module still holds debug sections" >&2
    exit 1
  fi
}

# One bundle holding both modules, as installers and hosts expect it; the
# modules in it are stripped, their debug information lies outside it.
rm -rf "$bundle" "$build/debug"
for arch in "${arches[@]}"; do
  cp -r "$build/${arch%%:*}/plugin/Velmora6_artefacts/Release/VST3/Velmora 6.vst3/." "$bundle/"
done
# platform folder in the bundle:triple
for module_arch in x86_64-win:x86_64-w64-mingw32 x86-win:i686-w64-mingw32; do
  platform="${module_arch%%:*}"
  strip_module "$bundle/Contents/$platform/Velmora 6.vst3" "${module_arch#*:}" \
    "$build/debug/$platform/Velmora 6.vst3.debug"
done
echo "modules:"
find "$bundle" -type f -name '*.vst3' | sort | while read -r module; do
  echo "  $module ($(stat -c %s "$module") bytes)"
done
status=0

# The installer; its tests build one of their own with a stand-in manual.
installer="$build/Velmora 6 Setup.exe"
rm -f "$installer"
installer_missing=
"$root/tools/windows/build-installer.sh" "$bundle" "$gui" "$manual" "$version" "$installer" \
  || installer_missing="the installer was not built (see above)"

if [ $run_tests -eq 1 ]; then
  for arch in "${arches[@]}"; do
    folder="$build/${arch%%:*}"
    echo "== engine tests under Wine (${arch%%:*})"
    # Only what was built: the plug-in and host tests of the main build are
    # left out (see above).
    (cd "$folder" && ctest --output-on-failure -j "$jobs" -E '_NOT_BUILT$|^host_cli_demo$') || status=1
    echo "== module tests under Wine (${arch%%:*})"
    (cd "$folder-tests" && ctest --output-on-failure -j "$jobs") || status=1
  done
fi
if [ -n "$installer_missing" ]; then
  echo "windows: $installer_missing" >&2
  status=1
fi
echo "windows: $((SECONDS - started)) s"
exit $status
