# Warning set for the project's own targets. The build must stay warning-free,
# with g++ (the release build) and with clang (the sanitizer and fuzzing builds).
function(vlm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A local that hides another local.
    target_compile_options(${target} PRIVATE -Wshadow=local)
    if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
      # JUCE's ListenerList trips this in Release builds.
      target_compile_options(${target} PRIVATE -Wno-dangling-pointer)
    endif()
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang has no -Wshadow=local; its -Wshadow covers locals hiding locals and
    # namespace-scope variables, but not members.
    target_compile_options(${target} PRIVATE -Wshadow)
  endif()
endfunction()
