/*
 * Holds the product's constant data and builds the texts and file paths derived from it. The
 * preset tables, version and importers are gathered in one descriptor, which the preset manager
 * reads to create, convert and save presets. The path functions only join names onto JUCE's
 * per-user or common data folder, so a returned File need not exist. Picture paths first consult a
 * replaceable folder shared by the whole process.
 */
#include "HvPluginDesc.h"

#include "HvPlatform.h"
#include "VlmPresetImport.h"

#include <iterator>

namespace
{
// Plain values of host parameters 0 to 9: enable, monitor, threshold (dB),
// ratio (n:1), attack (ms), release (ms), lookahead (choice), knee (choice),
// gain (dB), monitor gain (dB).
const float kFastGate[] = { 1, 0, -40, 50, 0.1f, 30, 2, 0, 0, 0 };
// Differs from the table above only in its release, 300 ms instead of 30. The tables are passed on
// as bare pointers without a length, so each must hold as many values as the descriptor's
// numParams.
const float kSlowRelGate[] = { 1, 0, -40, 50, 0.1f, 300, 2, 0, 0, 0 };
const float kMediumGate[] = { 1, 0, -18, 4, 2, 80, 3, 1, 0, 0 };
const float kMildGate[] = { 1, 0, -24, 2, 5, 75, 3, 1, 0, 0 };

// Order matters: the preset manager fills its new A and B sets from entry 0.
const HvFactoryPreset kVlmFactoryPresets[] = {
    { "Fast Gate", kFastGate },
    { "Slow Rel Gate", kSlowRelGate },
    { "Medium Gate", kMediumGate },
    { "Mild Gate", kMildGate },
};

const HvProductInfo kVlmProductInfo = { 605 };

const HvPresetImporter kVlmImporters[] = {
    { "Velmora", VlmImportPreviousPreset },
    { "Sablewood 6 Gate", VlmImportSuiteGatePreset },
};

// Names the processor family the build targets; 32-bit and 64-bit x86 both give "x86", and
// HvGetWordSizeText tells them apart.
const char* ArchitectureText()
{
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#else
    return "unknown";
#endif
}
}

// Filled by position: 10 is numParams and 0 is bypassIndex, the place of the enable value in each
// table. The preset and importer counts follow their arrays, but the 10 must be changed by hand
// together with the tables.
const HvPluginDesc VlmPluginDesc = {
    "Velmora 6",
    kVlmFactoryPresets,
    static_cast<int>(std::size(kVlmFactoryPresets)),
    10,
    0,
    &kVlmProductInfo,
    kVlmImporters,
    static_cast<int>(std::size(kVlmImporters)),
};

const char* const kHvMakerFolder = "Halvorn";

const char* HvGetPlatformName()
{
#if defined(_WIN32)
    return "Windows";
#else
    return "Linux";
#endif
}

const char* HvGetWrapperTypeName(juce::AudioProcessor::WrapperType type)
{
    // By enumerator: the numbering differs between framework versions.
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST: return "VST";
        case juce::AudioProcessor::wrapperType_VST3: return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AU";
        case juce::AudioProcessor::wrapperType_AAX: return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
        default: return "unknown";
    }
}

const char* HvGetWrapperTypeName(const juce::AudioProcessor& processor)
{
    return HvGetWrapperTypeName(processor.wrapperType);
}

// Judged by pointer size, so a 32-bit build reports "32-bit" even on a 64-bit system.
const char* HvGetWordSizeText()
{
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
}

// A missing name gives an empty text and missing product info gives v0.00.
juce::String HvGetVersionString(const HvPluginDesc& desc, juce::AudioProcessor::WrapperType type)
{
    const int version = desc.productInfo != nullptr ? desc.productInfo->version : 0;
    // Computed in single precision and shown with two decimals: 605 gives 6.05.
    const float shown = static_cast<float>(version) / 100.0f;
    char text[128];
    HvPlatformFormat(text, sizeof text, "%s v%.02f %s %s %s", desc.name != nullptr ? desc.name : "",
                     static_cast<double>(shown), HvGetWrapperTypeName(type), HvGetWordSizeText(),
                     ArchitectureText());
    return juce::String::fromUTF8(text);
}

juce::String HvGetVersionString(const juce::AudioProcessor& processor)
{
    return HvGetVersionString(VlmPluginDesc, processor.wrapperType);
}

// The macros take the moment this source is compiled, so a build that recompiles only other
// sources keeps the earlier time.
juce::String HvGetBuildDate()
{
    return __DATE__ " " __TIME__;
}

juce::File HvGetUserDataFolder(const juce::String& name)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile(name);
}

// The outer folder is the second argument: "a.txt" with "X" gives X/a.txt.
juce::File HvGetUserDataPath(const juce::String& name, const juce::String& folder)
{
    return HvGetUserDataFolder(folder).getChildFile(name);
}

juce::File HvGetCommonDataFolder(const juce::String& name)
{
    return juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory).getChildFile(name);
}

namespace
{
// Empty unless a test has put its own pictures in place.
juce::File& GuiFolderOverride()
{
    // Created on the first call and returned by reference, so the setter and HvGetGuiImageFile
    // share one object.
    static juce::File folder;
    return folder;
}
}

void HvSetGuiFolderOverride(const juce::File& folder)
{
    GuiFolderOverride() = folder;
}

juce::File HvGetGuiImageFile(const juce::String& imageName)
{
    if (GuiFolderOverride() != juce::File())
        return GuiFolderOverride().getChildFile(imageName);
    return HvGetCommonDataFolder(kHvMakerFolder)
        .getChildFile(VlmPluginDesc.name)
        .getChildFile("gui")
        .getChildFile(imageName);
}

juce::File HvGetUserPresetsFile(const juce::String& productName)
{
    return HvGetUserDataFolder(kHvMakerFolder).getChildFile(productName).getChildFile(productName + " Presets.txt");
}
