# Warning set for the project's own targets. The build must stay warning-free.
function(vlm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow=local -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    # JUCE's ListenerList trips this in Release builds.
    target_compile_options(${target} PRIVATE -Wno-dangling-pointer)
  endif()
endfunction()
