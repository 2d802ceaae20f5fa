# Version of the JUCE that cmake/mingw/JUCEConfig.cmake makes available to a
# MinGW-w64 cross build: Debian's native JUCE, whose own version file rejects
# any build whose pointer size differs from the build machine's.
set(PACKAGE_VERSION "7.0.5")
set(PACKAGE_VERSION_COMPATIBLE FALSE)
if(PACKAGE_FIND_VERSION VERSION_LESS_EQUAL PACKAGE_VERSION AND PACKAGE_FIND_VERSION_MAJOR EQUAL 7)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
  set(PACKAGE_VERSION_EXACT TRUE)
endif()
