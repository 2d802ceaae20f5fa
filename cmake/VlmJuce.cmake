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

# JUCE's binary data (juceaide's BinaryData sources and header) for files that
# the build itself makes: juce_add_binary_data wants its files to exist when
# the tree is configured and does not notice when they change.
#   vlm_add_binary_data(target NAMESPACE ns HEADER_NAME name.h SOURCES file...)
function(vlm_add_binary_data target)
  cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "SOURCES" ${ARGN})
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(outputs)
  set(list_text)
  set(index 1)
  foreach(file IN LISTS ARG_SOURCES)
    list(APPEND outputs "${folder}/BinaryData${index}.cpp")
    string(APPEND list_text "${file}\n")
    math(EXPR index "${index} + 1")
  endforeach()
  list(APPEND outputs "${folder}/${ARG_HEADER_NAME}")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${folder}/input_file_list" "${list_text}")
  add_custom_command(OUTPUT ${outputs}
    COMMAND juce::juceaide binarydata "${ARG_NAMESPACE}" "${ARG_HEADER_NAME}" "${folder}" "${folder}/input_file_list"
    DEPENDS "${folder}/input_file_list" ${ARG_SOURCES}
    COMMENT "Carrying ${ARG_SOURCES} into ${target}"
    VERBATIM)
  add_library(${target} STATIC ${outputs})
  target_include_directories(${target} INTERFACE "${folder}")
  target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()
