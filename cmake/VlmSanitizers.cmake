# Sanitizer and fuzzing builds. Every target of the project, JUCE's modules
# compiled into it included, is instrumented alike, so that a report points at
# the code that went wrong wherever it lies. The Makefile's `sanitize` and
# `tsan` targets configure these options in trees of their own.
#
#   VLM_SANITIZE=address,undefined  AddressSanitizer and UndefinedBehaviorSanitizer;
#                                   any undefined behaviour ends the process, so
#                                   it fails the test that ran into it
#   VLM_SANITIZE=thread             ThreadSanitizer
#   VLM_FUZZ=ON                     the libFuzzer targets of tests/fuzz (clang, with
#                                   address in VLM_SANITIZE); every target then
#                                   carries libFuzzer's coverage instrumentation,
#                                   the loaded plug-in module included
set(VLM_SANITIZE "" CACHE STRING "Sanitizers for every target, as -fsanitize= takes them (address,undefined or thread)")
option(VLM_FUZZ "Build the libFuzzer targets (clang; needs address in VLM_SANITIZE)" OFF)

if(VLM_SANITIZE)
  # Frame pointers give the sanitizers' fast unwinder whole stacks (and the
  # audio-thread counters the caller of each allocation).
  add_compile_options(-fsanitize=${VLM_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VLM_SANITIZE})
  if(VLM_SANITIZE MATCHES "undefined")
    # Undefined behaviour ends the process. The one check left recoverable is
    # there only so that tools/sanitizers/ubsan.supp can name JUCE's own case
    # of it; UBSAN_OPTIONS=halt_on_error=1 ends the process at any other.
    add_compile_options(-fno-sanitize-recover=undefined -fsanitize-recover=nonnull-attribute)
  endif()
endif()

if(VLM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VLM_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
  endif()
  if(NOT VLM_SANITIZE MATCHES "address")
    message(FATAL_ERROR "VLM_FUZZ needs VLM_SANITIZE=address,undefined")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A plug-in module is linked with --no-undefined (JUCE's default on Linux), but
# an instrumented module leaves the sanitizer's entry points undefined: the
# runtime lives in the host executable that loads it.
function(vlm_sanitized_module target)
  if(VLM_SANITIZE AND TARGET ${target})
    target_link_options(${target} PRIVATE "LINKER:-z,undefs")
  endif()
endfunction()
