# Mends of JUCE 7.0.5's VST 3 client layer, applied to configure-time copies of
# its files: the Debian sources stay untouched, and the plug-in compiles the
# copies in their place. Each replacement names the upstream text it expects;
# when that text is gone (a newer JUCE), CMake warns that the mend was not made.

# vlm_copy_with_replacements(<in> <out> <name> [OLD NEW]...): writes <out> only
# when its content changes, so that a re-configure does not rebuild.
function(vlm_copy_with_replacements input output name)
  file(READ "${input}" text)
  # The pairs are read as ARGV<n>: a list would split them at their semicolons.
  set(i 3)
  while(i LESS ARGC)
    math(EXPR j "${i} + 1")
    set(old "${ARGV${i}}")
    set(new "${ARGV${j}}")
    string(FIND "${text}" "${old}" at)
    if(at EQUAL -1)
      message(WARNING "${name}: JUCE's source has changed; a mend was not applied:\n${old}")
    else()
      string(REPLACE "${old}" "${new}" text "${text}")
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  set(previous "")
  if(EXISTS "${output}")
    file(READ "${output}" previous)
  endif()
  if(NOT previous STREQUAL text)
    file(WRITE "${output}" "${text}")
  endif()
endfunction()

# vlm_apply_juce_fixes(<plugin target> <fixes dir>): the mended copies for the
# plug-in target and its VST 3 wrapper target.
function(vlm_apply_juce_fixes target fixes_dir)
  set(snippets "${PROJECT_SOURCE_DIR}/cmake/juce-fixes")
  set(modules "${JUCE_MODULES_DIR}")

  # juce_VST3Common.h, found first on the include path.
  # 1. The bus mapping (which holds a std::vector) was copied by value on
  #    every process call: an allocation on the audio thread.
  # 2. The host is told of a change (latency, parameters) on its own UI
  #    thread when that is where the change happens, not later from JUCE's
  #    own message thread, which on Linux is not the host's until the host
  #    lends its run loop to an editor.
  vlm_copy_with_replacements(
    "${modules}/juce_audio_processors/format_types/juce_VST3Common.h"
    "${fixes_dir}/juce_audio_processors/format_types/juce_VST3Common.h"
    "juce_VST3Common.h"
    "const auto mapping = map[busIndex];"
    "const auto& mapping = map[busIndex];"
    "class ComponentRestarter : private AsyncUpdater\n{"
    "extern \"C\" bool HvIsHostUiThread() noexcept;\n\nclass ComponentRestarter : private AsyncUpdater\n{"
    "        if (MessageManager::getInstance()->isThisTheMessageThread())\n            handleAsyncUpdate();"
    "        if (MessageManager::getInstance()->isThisTheMessageThread() || HvIsHostUiThread())\n            handleAsyncUpdate();")

  # juce_VST3_Wrapper.cpp, compiled from a copy in place of JUCE's.
  # 1. Its own relative includes point back into JUCE's module.
  # 2. The state trailer's size is checked before anything reads by it.
  # 3. A process call longer than the prepared block is processed in pieces,
  #    and the scratch buffers hold a usable block when a host declares none.
  # 4. The edit controller ignores a parameter value that is not a number.
  # 5. The host hears of edits (begin, perform, end) on its own UI thread,
  #    as it hears of restarts (juce_VST3Common.h above).
  # 6. While the host's change of one parameter is applied, only that
  #    parameter's echo is held back: a parameter the plug-in changes with it
  #    (the gate's enable, which the bypass inverts) reaches the host.
  file(READ "${snippets}/state-trailer-check.inc" trailer_check)
  file(READ "${snippets}/process-in-pieces.inc" process_in_pieces)
  file(READ "${snippets}/prepared-block-size.inc" prepared_block_size)
  set(wrapper_dir "${fixes_dir}/juce_audio_plugin_client")
  vlm_copy_with_replacements(
    "${modules}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
    "${wrapper_dir}/VST3/juce_VST3_Wrapper.cpp"
    "juce_VST3_Wrapper.cpp"
    "#include \"../utility/"
    "#include \"${modules}/juce_audio_plugin_client/utility/"
    "using namespace Steinberg;"
    "extern \"C\" bool HvJuceChunkTrailerFits (juce::uint64 chunkSize, juce::uint64 trailerSize, size_t markerSize) noexcept;\n\nusing namespace Steinberg;"
    "                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);\n                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);"
    "${trailer_check}"
    "    template <typename FloatType>\n    void processAudio (Vst::ProcessData& data)\n    {\n"
    "${process_in_pieces}"
    "    void preparePlugin (double sampleRate, int bufferSize, CallPrepareToPlay callPrepareToPlay)"
    "${prepared_block_size}"
    "        bufferMapper.prepare (bufferSize);"
    "        preparedBlockSize = jmax (bufferSize, kMinPreparedBlockSize);\n        bufferMapper.prepare (preparedBlockSize);"
    "            v = jlimit (0.0, 1.0, v);\n\n            if (v != valueNormalized)"
    "            // A value that is not a number is no value: the edit\n            // controller keeps what it had, as the processor does.\n            if (! std::isfinite (v))\n                return false;\n\n            v = jlimit (0.0, 1.0, v);\n\n            if (v != valueNormalized)"
    "        if (! inSetState && MessageManager::getInstance()->isThisTheMessageThread())\n            beginEdit (vstParamId);"
    "        if (! inSetState && (MessageManager::getInstance()->isThisTheMessageThread() || HvIsHostUiThread()))\n            beginEdit (vstParamId);"
    "        if (! inSetState && MessageManager::getInstance()->isThisTheMessageThread())\n            endEdit (vstParamId);"
    "        if (! inSetState && (MessageManager::getInstance()->isThisTheMessageThread() || HvIsHostUiThread()))\n            endEdit (vstParamId);"
    "        if (inParameterChangedCallback || inSetState)\n            return;\n\n        if (MessageManager::getInstance()->isThisTheMessageThread())\n        {"
    "        if ((inParameterChangedCallback && isEchoOfHostChange (vstParamId)) || inSetState)\n            return;\n\n        if (MessageManager::getInstance()->isThisTheMessageThread() || HvIsHostUiThread())\n        {"
    "    void paramChanged (Steinberg::int32 parameterIndex, Vst::ParamID vstParamId, double newValue)\n    {"
    "    bool isEchoOfHostChange (Vst::ParamID vstParamId) const\n    {\n        return parameterChangedByHost == nullptr\n            || audioProcessor->getParamForVSTParamID (vstParamId) == parameterChangedByHost;\n    }\n\n    void paramChanged (Steinberg::int32 parameterIndex, Vst::ParamID vstParamId, double newValue)\n    {"
    "static thread_local bool inParameterChangedCallback = false;"
    "static thread_local bool inParameterChangedCallback = false;\n// The parameter whose change by the host is being applied on this thread.\nstatic thread_local const AudioProcessorParameter* parameterChangedByHost = nullptr;"
    "    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };\n    param.setValueNotifyingHost (newValue);"
    "    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };\n    const ScopedValueSetter<const AudioProcessorParameter*> changedByHost { parameterChangedByHost, &param };\n    param.setValueNotifyingHost (newValue);")
  vlm_copy_with_replacements(
    "${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
    "${wrapper_dir}/juce_audio_plugin_client_VST3.cpp"
    "juce_audio_plugin_client_VST3.cpp")

  target_include_directories(${target} BEFORE PRIVATE "${fixes_dir}")
  if(TARGET ${target}_VST3)
    set(upstream "${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    set_source_files_properties("${upstream}" TARGET_DIRECTORY ${target}_VST3 PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target}_VST3 PRIVATE "${wrapper_dir}/juce_audio_plugin_client_VST3.cpp")
    target_include_directories(${target}_VST3 BEFORE PRIVATE "${fixes_dir}")
  endif()
endfunction()
