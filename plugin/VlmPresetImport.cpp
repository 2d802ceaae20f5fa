/*
 * Builds presets in this product's layout from older ones: both importers create an empty preset
 * under the source's name, then copy as many values as both sides hold. The source is only read.
 */
#include "VlmPresetImport.h"

#include "HvPluginDesc.h"
#include "HvPreset.h"

namespace
{
int Version()
{
    return VlmPluginDesc.productInfo != nullptr ? VlmPluginDesc.productInfo->version : 0;
}

// A new preset of this product with the source's name and all values 0.
HvPreset* NewProductPreset(const HvPreset* source)
{
    if (source == nullptr)
        return nullptr;
    return HvPresetCreate(source->name, VlmPluginDesc.name, Version(), VlmPluginDesc.numParams);
}

int ValuesToTake(const HvPreset* source, int limit)
{
    // A source with a negative count yields 0, so the copy loops do not run.
    const int n = source->numparam < limit ? source->numparam : limit;
    return n > 0 ? n : 0;
}
}

HvPreset* VlmImportPreviousPreset(const HvPreset* source)
{
    HvPreset* preset = NewProductPreset(source);
    if (preset == nullptr)
        return nullptr;
    const int n = ValuesToTake(source, preset->numparam);
    for (int j = 0; j < n; ++j)
        preset->values[j] = source->values[j];
    return preset;
}

HvPreset* VlmImportSuiteGatePreset(const HvPreset* source)
{
    HvPreset* preset = NewProductPreset(source);
    if (preset == nullptr || preset->numparam < 1)
        return preset;
    // One place is kept for the enable: of ten values at most nine are taken, and source value 8
    // lands in place 9.
    const int n = ValuesToTake(source, preset->numparam - 1);
    for (int j = 0; j < n; ++j)
        preset->values[j + 1] = source->values[j];
    preset->values[0] = 1.0f;
    return preset;
}
