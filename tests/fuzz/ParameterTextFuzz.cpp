// Typed parameter text, as a user types it into a host's parameter field: the
// first byte picks the parameter, the rest is the text, given to the
// plug-in's parser (getValueForText) and set; then the value's text is read
// back. The parsed value and the value set must be finite and within 0..1.
#include "FuzzHost.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace
{
// A host's text field holds characters, not bytes: valid UTF-8 stays as it is,
// anything else is read one byte per character.
juce::String TextOf(const uint8_t* bytes, size_t size)
{
    const auto* chars = reinterpret_cast<const char*>(bytes);
    if (juce::CharPointer_UTF8::isValidString(chars, (int) size))
        return juce::String::fromUTF8(chars, (int) size);
    juce::String text;
    text.preallocateBytes(size * 2);
    for (size_t i = 0; i < size; ++i)
        text += juce::String::charToString((juce::juce_wchar) bytes[i]);
    return text;
}

void ExpectNormalised(float value, const char* what, int parameter, const juce::String& text)
{
    if (std::isfinite(value) && value >= 0.0f && value <= 1.0f)
        return;
    std::fprintf(stderr, "parameter %d: %s %g for the text \"%s\"\n", parameter, what, (double) value, text.toRawUTF8());
    __builtin_trap();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzedPlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    HostedPlugin& plugin = FuzzedPlugin();
    const int index = data[0] % plugin.NumParameters();
    const juce::String text = TextOf(data + 1, size - 1);
    juce::AudioProcessorParameter& parameter = *plugin.Parameter(index);

    ExpectNormalised(parameter.getValueForText(text), "parsed as", index, text);
    ExpectNormalised(plugin.SetParameterFromText(index, text), "set to", index, text);
    const float value = parameter.getValue();
    ExpectNormalised(value, "reads back as", index, text);
    const juce::String shown = parameter.getText(value, 1024);
    ExpectNormalised(parameter.getValueForText(shown), "parses its own text to", index, shown);
    SettleNowAndThen();
    return 0;
}
