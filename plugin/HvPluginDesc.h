// What makes the framework code this particular product: the product
// descriptor (name, factory presets, parameter count, bypass index, version,
// importers of older presets), the version and build texts, and the paths of
// the per-user and installed files.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

struct HvPreset;

// Converts a preset saved by an older product of the family into this
// product's layout: a new preset, or null.
typedef HvPreset* (*HvPresetImportFn)(const HvPreset* source);

struct HvPresetImporter
{
    const char* plugName;  // the plug of the presets this entry converts
    HvPresetImportFn import;
};

struct HvFactoryPreset
{
    char name[80];         // at most 79 characters
    const float* values;   // numParams plain values in host index order
};

struct HvProductInfo
{
    int version;  // version times 100
};

struct HvPluginDesc
{
    const char* name;
    const HvFactoryPreset* presets;
    int numPresets;
    int numParams;
    int bypassIndex;  // host index of the parameter the host's bypass inverts; < 0 for none
    const HvProductInfo* productInfo;
    const HvPresetImporter* importers;  // in search order
    int numImporters;
};

extern const HvPluginDesc VlmPluginDesc;

// The maker's folder under the per-user and the common data folders.
extern const char* const kHvMakerFolder;

// Texts.
const char* HvGetPlatformName();
const char* HvGetWrapperTypeName(juce::AudioProcessor::WrapperType type);
const char* HvGetWrapperTypeName(const juce::AudioProcessor& processor);
// "64-bit" or "32-bit", from the build.
const char* HvGetWordSizeText();
// "<name> v<version> <wrapper> <word size> <architecture>".
juce::String HvGetVersionString(const HvPluginDesc& desc, juce::AudioProcessor::WrapperType type);
juce::String HvGetVersionString(const juce::AudioProcessor& processor);
// The date and time the module was built, such as "Nov  2 2022 14:13:43".
juce::String HvGetBuildDate();

// Folders and files. Nothing here creates a folder.
juce::File HvGetUserDataFolder(const juce::String& name);
juce::File HvGetUserDataPath(const juce::String& name, const juce::String& folder);
juce::File HvGetCommonDataFolder(const juce::String& name);
juce::File HvGetGuiImageFile(const juce::String& imageName);
// For tests: the interface pictures are taken from this folder instead of the
// installed one; an empty File restores the installed folder. Message thread.
void HvSetGuiFolderOverride(const juce::File& folder);
juce::File HvGetUserPresetsFile(const juce::String& productName);
