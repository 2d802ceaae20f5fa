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
// Every line, without its end, is at most 127 characters; the writer keeps
// every header within that (see HvPresetWritableName). Lines may end in LF,
// CR LF or CR alone.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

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
    // Longest line the reader takes, without its end; the writer's lines
    // are at most this long with their end.
    kHvPresetMaxLine = 127,
    // Size of the reader's error text.
    kHvPresetErrorSize = 256,
    // Most values a preset of a file may have: a larger (or negative) count
    // is an error of that preset, never an allocation of that size.
    kHvPresetMaxValues = 1024,
    // Most problems a read reports one by one; the others are counted.
    kHvPresetMaxProblems = 100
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

// A preset of a file that the reader could not take as it stands.
struct HvPresetReadProblem
{
    int line = 0;         // the line on which the preset (or the text left out) begins
    std::string name;     // its name as far as it could be read; empty when none
    bool kept = false;    // kept with the values it has (the rest 0); otherwise left out
    std::string message;  // the reader's line-numbered text
};

// What a read found besides the presets.
struct HvPresetReadReport
{
    std::vector<HvPresetReadProblem> problems;  // the first kHvPresetMaxProblems, in file order
    int moreProblems = 0;                       // beyond those
    int commentLines = 0;                       // lines the reader skips as comments
    int unknownKeys = 0;                        // header keys other than name, plug, version and numparam
    // What a rewrite of the file from its presets would not keep.
    bool HasTextARewriteDrops() const { return commentLines > 0 || unknownKeys > 0; }
};

// Reads the whole stream and appends every preset it completes to the list.
// Returns 1 when the stream was read without an error, else 0 with the text
// of the first error in errorText (kHvPresetErrorSize characters). An error
// costs only the preset it is found in: the reader goes on at the next
// header line ("preset ..."), so every good preset after it is read too. A
// damaged preset is one whose header does not parse, a line of it that is
// longer than kHvPresetMaxLine or holds a NUL, a count out of
// 0..kHvPresetMaxValues, or a file that ends inside its values; it is left
// out. One whose values end early (the next header comes first) is kept
// with the values it has, the rest at 0. Text outside a preset that is
// neither a comment nor blank is left out the same way, up to the next
// header. The report (when given) lists each of these.
int HvPresetReadFile(FILE* file, SList* list, char* errorText, HvPresetReadReport* report = nullptr);

// Gives the preset the writable form of its name (HvPresetWritableName with
// the longest name its header allows). Returns the kHvName* bits.
int HvPresetMakeNameWritable(HvPreset* preset);
