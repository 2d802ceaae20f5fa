// The compiled-in designs of the band-limiting filters: four sets of steep
// low-pass and high-pass designs, one per tabulated cutoff (147 rows, a
// semitone apart), as cascades of second-order sections. Only set 0 (10th
// order elliptic) is selected; the other sets count toward the capacity.
// Written by tools/gen/bw_designs.py into BwFilterDesigns.cpp.
#pragma once

#include <cstdint>

enum
{
    kBwNumDesignSets = 4,
    kBwDesignRows = 147
};

// gain x the product over sections k of (1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2),
// with num = (b1, b2) and den = (a1, a2) per section.
struct BwDesign
{
    int32_t numSections;
    const double* num;
    const double* den;
    double gain;
};

// The same in single precision: the form of the identity design.
struct BwDesignSingle
{
    int32_t numSections;
    const float* num;
    const float* den;
    float gain;
};

struct BwDesignSet
{
    int32_t numSections;             // nominal sections of the set
    int32_t count;                   // rows
    const float* freqs;              // row frequencies 2f / sampleRate, ascending
    const BwDesign* const* lowpass;  // passband edge at the row frequency
    const BwDesign* const* highpass;
};

struct BwDesignTableEntry
{
    const char* name;
    const BwDesignSet* set;
};

extern const BwDesignTableEntry kBwFilterDesignTable[kBwNumDesignSets];

// One section with all four coefficients 0 and gain 1: passes the signal.
extern const BwDesignSingle kBwIdentityDesign;

// The largest nominal section count of the sets, at least 1.
int BwDesignCapacity();

// The row of a set nearest to f at the sample rate (ties to the lower row);
// row 0 below the first row, the last row above the last.
int BwFilterDesignIndex(const BwDesignSet* set, float f, float sampleRate);
