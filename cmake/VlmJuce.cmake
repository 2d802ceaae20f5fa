# Settings shared by every target that compiles the JUCE modules.
set(VLM_JUCE_DEFINITIONS
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
)

# A target that links another JUCE target's compiled code (for instance a test
# of the plug-in's shared code) takes its include folders and definitions.
function(vlm_use_juce_target_of consumer provider)
  target_include_directories(${consumer} PRIVATE $<TARGET_PROPERTY:${provider},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${consumer} PRIVATE $<TARGET_PROPERTY:${provider},COMPILE_DEFINITIONS>)
  target_link_libraries(${consumer} PRIVATE ${provider})
endfunction()
