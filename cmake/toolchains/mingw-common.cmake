# Shared part of the MinGW-w64 cross toolchains: Windows modules and tests built
# on Linux with Debian's posix-thread MinGW-w64 compilers and run under Wine.
# The including file sets VLM_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first,
# and may set VLM_MINGW_ARCH_FLAGS (compiler) and VLM_MINGW_MODULE_LINK_FLAGS.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VLM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VLM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VLM_MINGW_TRIPLE}-windres)

# Static libraries built for this triple (libpng, libjpeg, GoogleTest) live in
# VLM_MINGW_DEPS, passed on the command line or in the environment.
if(NOT VLM_MINGW_DEPS AND DEFINED ENV{VLM_MINGW_DEPS})
  set(VLM_MINGW_DEPS "$ENV{VLM_MINGW_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VLM_MINGW_TRIPLE})
if(VLM_MINGW_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${VLM_MINGW_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine (ctest and gtest_discover_tests use this),
# through a runner that starts the prefix's server first and runs again a
# program that Wine failed to start.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../tools/windows/wine-run.sh" ABSOLUTE)

# M_PI and its kin, which glibc declares by default and the Windows headers
# only on request.
set(CMAKE_C_FLAGS_INIT "-D_USE_MATH_DEFINES ${VLM_MINGW_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES ${VLM_MINGW_ARCH_FLAGS}")

# Everything static: the C and C++ runtimes, pthreads and zlib go into each
# module, so a module needs nothing but the system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static ${VLM_MINGW_MODULE_LINK_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static ${VLM_MINGW_MODULE_LINK_FLAGS}")
