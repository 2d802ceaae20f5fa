// The importers of the descriptor's table: presets saved by older products of
// the family, turned into this product's layout (plug "Velmora 6", version
// 605, ten values, those not given 0). Each returns a new preset, or null.
#pragma once

struct HvPreset;

// Plug "Velmora": the first ten values, unchanged.
HvPreset* VlmImportPreviousPreset(const HvPreset* source);
// Plug "Sablewood 6 Gate": the first nine values move up one place; value 0,
// the gate's enable, which that product did not have, is 1.
HvPreset* VlmImportSuiteGatePreset(const HvPreset* source);
