# JUCE for MinGW-w64 cross builds, found by find_package(JUCE) when JUCE_DIR
# points here (tools/windows/build.sh does so).
#
# Debian's JUCE package config cannot serve a cross build: it lives in the
# build machine's multiarch folder and its version check rejects 32-bit. This
# file does what it does with the same CMake support files: imports the native
# juceaide (it only runs on the build machine) and adds the modules. It also
# links Debian's stripped-out third-party code (zlib, libpng, libjpeg) from the
# static MinGW builds of tools/windows/build-deps.sh.
include_guard(GLOBAL)

set(VLM_JUCE_VERSION 7.0.5)
file(GLOB _vlm_juce_cmake_dirs "/usr/lib/*/cmake/JUCE-${VLM_JUCE_VERSION}")
list(GET _vlm_juce_cmake_dirs 0 _vlm_juce_cmake_dir)
if(NOT EXISTS "${_vlm_juce_cmake_dir}/JUCEUtils.cmake")
  message(FATAL_ERROR "Debian's JUCE ${VLM_JUCE_VERSION} (package juce-modules-source) is not installed")
endif()
get_filename_component(_vlm_juce_libdir "${_vlm_juce_cmake_dir}/../.." ABSOLUTE)
set(_vlm_juceaide "${_vlm_juce_libdir}/juce/juceaide")
if(NOT EXISTS "${_vlm_juceaide}")
  message(FATAL_ERROR "juceaide not found at ${_vlm_juceaide}")
endif()

# The modules, copied into the build folder with one change: under 32-bit
# MinGW, JUCE 7.0.5's COM smart pointer replaces the compiler's __uuidof with
# a lookup table that lacks most interfaces JUCE uses, and fails to compile.
# MinGW-w64 has a working __uuidof on both word sizes, so the copy takes the
# branch the 64-bit build takes.
set(_vlm_juce_modules_src /usr/share/juce/modules)
set(_vlm_juce_modules "${CMAKE_BINARY_DIR}/juce-modules")
set(_vlm_comptr "${_vlm_juce_modules}/juce_core/native/juce_win32_ComSmartPtr.h")
if(NOT EXISTS "${_vlm_juce_modules}/.patched"
   OR "${_vlm_juce_modules_src}/juce_core/native/juce_win32_ComSmartPtr.h" IS_NEWER_THAN "${_vlm_juce_modules}/.patched")
  file(REMOVE_RECURSE "${_vlm_juce_modules}")
  file(COPY "${_vlm_juce_modules_src}/" DESTINATION "${_vlm_juce_modules}")
  file(READ "${_vlm_comptr}" _vlm_text)
  set(_vlm_from "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))")
  set(_vlm_to "#if ! defined (_MSC_VER) && ! defined (__uuidof)")
  string(FIND "${_vlm_text}" "${_vlm_from}" _vlm_at)
  if(_vlm_at LESS 0)
    message(FATAL_ERROR "${_vlm_comptr}: the line to change was not found")
  endif()
  string(REPLACE "${_vlm_from}" "${_vlm_to}" _vlm_text "${_vlm_text}")
  file(WRITE "${_vlm_comptr}" "${_vlm_text}")
  file(TOUCH "${_vlm_juce_modules}/.patched")
endif()

if(NOT TARGET juce::juceaide)
  add_executable(juce::juceaide IMPORTED)
  set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${_vlm_juceaide}")
endif()

set(JUCE_MODULES_DIR "${_vlm_juce_modules}" CACHE INTERNAL "The path to JUCE modules")
include("${_vlm_juce_cmake_dir}/JUCEModuleSupport.cmake")
include("${_vlm_juce_cmake_dir}/JUCEUtils.cmake")

set(_vlm_juce_module_names
  juce_analytics juce_audio_basics juce_audio_devices juce_audio_formats
  juce_audio_plugin_client juce_audio_processors juce_audio_utils juce_box2d
  juce_core juce_cryptography juce_data_structures juce_dsp juce_events
  juce_graphics juce_gui_basics juce_gui_extra juce_opengl juce_osc
  juce_product_unlocking juce_video)
foreach(_vlm_module IN LISTS _vlm_juce_module_names)
  if(NOT TARGET juce::${_vlm_module})
    juce_add_module("${_vlm_juce_modules}/${_vlm_module}" ALIAS_NAMESPACE juce)
  endif()
endforeach()

# Static third-party libraries, by full path so that no DLL import library is
# picked: zlib from Debian's libz-mingw-w64-dev, libpng and libjpeg from the
# deps folder (both are on CMAKE_FIND_ROOT_PATH).
find_library(VLM_MINGW_ZLIB NAMES libz.a REQUIRED)
find_library(VLM_MINGW_PNG NAMES libpng16.a REQUIRED)
find_library(VLM_MINGW_JPEG NAMES libjpeg.a REQUIRED)
find_path(VLM_MINGW_IMAGE_INCLUDE NAMES png.h jpeglib.h jpegint.h REQUIRED)
target_include_directories(juce_graphics INTERFACE "${VLM_MINGW_IMAGE_INCLUDE}")
target_link_libraries(juce_graphics INTERFACE "${VLM_MINGW_PNG}" "${VLM_MINGW_JPEG}" "${VLM_MINGW_ZLIB}")
target_link_libraries(juce_core INTERFACE "${VLM_MINGW_ZLIB}")

# Warnings of JUCE's own Windows code under MinGW, which the project's
# -Wall -Wextra would report in every target that compiles the modules: a
# #warning that DirectWrite is left out, a const return type and, in 32-bit
# builds, a cast of GetProcAddress's result. The Linux build keeps checking
# the project's own code for them.
target_compile_options(juce_core INTERFACE -Wno-cast-function-type)
target_compile_options(juce_graphics INTERFACE -Wno-cpp)
target_compile_options(juce_gui_basics INTERFACE -Wno-ignored-qualifiers)

set(JUCE_FOUND TRUE)
