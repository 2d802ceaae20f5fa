// A preset: a named list of plain parameter values that belongs to one
// product, and the preset text file in which user presets are stored,
// imported and exported. Records, their texts and value arrays come from the
// framework's allocation hooks (FxCalloc, HvStrDup) and go back through them.
//
// The text file, one preset after another:
//
//   ; a comment
//   preset name = "Fast Gate", plug = Velmora 6, version = 605, numparam = 10
//   1 0 -40 50 0.1 30
//   2 0 0 0
//
// Every line, with its end, is at most 127 characters; the reader takes no
// longer lines, so the writer keeps every header within that (see
// HvPresetWritableName).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct SList;

struct HvPreset
{
    HvPreset* next;  // the next preset of a list (an SList node); null at the end
    char* name;
    char* plug;      // the product the preset belongs to
    int version;     // version of the product that made it, times 100
    int numparam;    // number of values
    float* values;   // plain values in host parameter order
};

enum
{
    // Longest line the reader takes, its end included.
    kHvPresetMaxLine = 127,
    // Size of the reader's error text.
    kHvPresetErrorSize = 256,
    // Most values a preset of a file may have: a larger (or negative) count
    // is an error of that preset, never an allocation of that size.
    kHvPresetMaxValues = 1024
};

// What HvPresetWritableName changed (bits).
enum
{
    kHvNameQuotesReplaced = 0x1,   // each double quote became an apostrophe
    kHvNameControlsRemoved = 0x2,  // line breaks, tabs and other control characters
    kHvNameShortened = 0x4         // cut to fit the header line
};

char* HvStrDup(const char* text);

// A zero-filled record with copies of both texts and numparam values all 0.
// A negative count gives no values. Null when memory runs out.
HvPreset* HvPresetCreate(const char* name, const char* plug, int version, int numparam);
// The same on a record that holds nothing yet.
bool HvPresetInit(HvPreset* preset, const char* name, const char* plug, int version, int numparam);
void HvPresetFree(HvPreset* preset);
// Frees the texts and values only.
void HvPresetClear(HvPreset* preset);
void HvPresetSetName(HvPreset* preset, const char* name);
const char* HvPresetGetName(const HvPreset* preset);
// Copies numparam floats from values.
void HvPresetSetValues(const float* values, HvPreset* preset);
// Copies min(count, numparam) floats from values; the others stay.
void HvPresetSetSomeValues(const float* values, int count, HvPreset* preset);
// Copies the first min(source numparam, destination numparam) values.
void HvPresetCopyValues(const HvPreset* source, HvPreset* destination);
HvPreset* HvPresetClone(const HvPreset* preset);
// Clones the preset, frees what the slot held and stores the clone there.
void HvPresetCloneInto(const HvPreset* preset, HvPreset** slot);
// Frees every preset of the list and empties it.
void HvPresetFreeList(SList* list);

// The longest name (in bytes) whose header line, with this plug, version and
// count, fits the reader's line.
int HvPresetMaxNameLength(const char* plug, int version, int numparam);
// The name in a form the reader gives back unchanged: double quotes become
// apostrophes, control characters go, and the rest is cut (at a character
// boundary of its UTF-8) to maxLength bytes. Returns the kHvName* bits of
// what changed, 0 when the name was writable already.
int HvPresetWritableName(const char* name, int maxLength, std::string& out);

// The text HvPresetWrite writes for the preset: the header line, then the
// values, six to a line. A name that could not be read back is written in
// its writable form; a value that is not finite as the nearest finite one
// (0 for a NaN), since the reader takes only numbers.
std::string HvPresetToText(const HvPreset* preset);
// Writes one preset; false on a write error of the stream.
bool HvPresetWrite(FILE* file, const HvPreset* preset);

// Reads the whole stream and appends every preset it completes to the list.
// Returns 1 when the stream was read without an error, else 0 with the text
// of the first error in errorText (kHvPresetErrorSize characters). Presets
// completed before an error stay in the list. A preset whose values end
// early (the next header comes first) is kept with the values it has, the
// rest at 0, and reported; one with a count out of 0..kHvPresetMaxValues is
// reported and dropped. Reading goes on after both.
int HvPresetReadFile(FILE* file, SList* list, char* errorText);

// Gives the preset the writable form of its name (HvPresetWritableName with
// the longest name its header allows). Returns the kHvName* bits.
int HvPresetMakeNameWritable(HvPreset* preset);
