# FFTW 3 in single precision, linked statically: Debian's libfftw3f.a (built
# position-independent) on Linux, our MinGW build (tools/windows/build-deps.sh,
# found through the toolchain's root path) on Windows. Provides Vlm::fftw3f.
#
# Static, and on Linux with its symbols kept out of the module's exports: a
# host may load other plug-ins with FFTW of their own, whose planner state must
# not be shared with ours.
find_path(VLM_FFTW3_INCLUDE_DIR fftw3.h)
find_library(VLM_FFTW3F_LIBRARY NAMES libfftw3f.a fftw3f)
if(NOT VLM_FFTW3_INCLUDE_DIR OR NOT VLM_FFTW3F_LIBRARY)
  message(FATAL_ERROR "FFTW 3 (single precision) not found: install libfftw3-dev (tools/install-deps.sh)"
                      " or, for Windows, build it with tools/windows/build-deps.sh")
endif()
add_library(Vlm::fftw3f STATIC IMPORTED GLOBAL)
set_target_properties(Vlm::fftw3f PROPERTIES
  IMPORTED_LOCATION "${VLM_FFTW3F_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VLM_FFTW3_INCLUDE_DIR}")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  get_filename_component(_vlm_fftw_name "${VLM_FFTW3F_LIBRARY}" NAME)
  set_property(TARGET Vlm::fftw3f PROPERTY INTERFACE_LINK_OPTIONS "LINKER:--exclude-libs,${_vlm_fftw_name}")
  # FFTW's static library calls into libm.
  set_property(TARGET Vlm::fftw3f PROPERTY INTERFACE_LINK_LIBRARIES m)
endif()
message(STATUS "FFTW (single precision): ${VLM_FFTW3F_LIBRARY}")
