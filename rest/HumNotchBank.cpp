/*
 * Keeps one description of a hum (fundamental, width, harmonic count) and applies it to ten filter
 * bands in one of two ways. Setters only store values in the record; HumNotchBankUpdate turns them
 * into a description per band, so a change has no effect on the sound before that call. Processing
 * then branches on the kind fixed at creation: a chain of notches that skips bypassed bands, or a
 * parallel sum of band-passes that runs all ten.
 */
#include "HumNotchBank.h"

#include "FxAlloc.h"
#include "FxVector.h"

#include <cmath>

namespace
{

int BandType(int kind)
{
    return kind == kHumBankBandPass ? kEqTypeBandpass : kEqTypeNotch;
}

// Here k is the harmonic number, counted from 1: with a 60 Hz fundamental, k = 3 is tuned to 180
// Hz. The width goes into the q field unchanged.
EqBand Description(const HumNotchBank* b, int k)
{
    EqBand band;
    band.sampleRate = b->sampleRate;
    band.freq = static_cast<float>(k) * b->freq;
    band.q = b->width;
    band.gainDb = 0.0f;
    // A band-pass band above the harmonics keeps running at gain 0: bypassed,
    // it would pass the whole signal into the sum.
    band.gain = b->kind == kHumBankNotch || (k <= b->harmonics && b->bypass == 0) ? 1.0f : 0.0f;
    return band;
}

// A single differing channel makes this false, and the caller then copies all channels.
bool AllInPlace(float* const in[], float* const out[], int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
        if (in[c] != out[c])
            return false;
    return true;
}

void CopyUnlessInPlace(float* const in[], float* const out[], int numChannels, uint64_t n)
{
    if (!AllInPlace(in, out, numChannels))
        VecCopyMulti(out, in, numChannels, n);
}

// The active notches in series: the first reads the input, the rest work in
// place on the output.
void ProcessNotches(HumNotchBank* b, float* const in[], float* const out[], uint64_t n)
{
    // The harmonic count is at least 1, so band 0 is bypassed only through the bank's own switch,
    // never for lying above the harmonics.
    if (b->bypass != 0 && EqObjInterpIsBypassed(b->bands[0]))
    {
        CopyUnlessInPlace(in, out, b->numChannels, n);
        return;
    }
    float* const* source = in;
    for (EqObjInterp* band : b->bands)
    {
        if (EqObjInterpIsBypassed(band))
            continue;
        EqObjInterpProcess(band, source, out, n);
        // With three harmonics band 0 reads the input, bands 1 and 2 refine the output, and the
        // bypassed rest is skipped.
        source = out;
    }
    // No band ran, so the output has not been written yet.
    if (source == in)
        CopyUnlessInPlace(in, out, b->numChannels, n);
}

// All ten band-passes on the input, summed, in pieces of the buffers' size.
void ProcessBandPasses(HumNotchBank* b, float* const in[], float* const out[], uint64_t n)
{
    const int channels = b->numChannels;
    for (uint64_t at = 0; at < n; at += kHumBankPiece)
    {
        // For n = 1200 the pieces are 512, 512 and 176 samples.
        const uint64_t len = n - at < kHumBankPiece ? n - at : static_cast<uint64_t>(kHumBankPiece);
        float* src[kHumBankMaxChannels];
        float* dst[kHumBankMaxChannels];
        for (int c = 0; c < channels; ++c)
        {
            src[c] = in[c] + at;
            dst[c] = out[c] + at;
        }
        // The first band writes the sum directly, which saves clearing it.
        EqObjInterpProcess(b->bands[0], src, b->sum, len);
        for (int k = 1; k < kHumBands; ++k)
        {
            EqObjInterpProcess(b->bands[k], src, b->partial, len);
            VecAddMulti(b->sum, b->partial, channels, len);
        }
        // The output is written only after all ten bands have read this piece, which is what makes
        // in-place use possible.
        VecCopyMulti(dst, b->sum, channels, len);
    }
}

}  // namespace

int HumHarmonicsOf(float v)
{
    // NaN would slip past both limits below, and converting it to int is undefined.
    if (!(v == v))
        return 1;
    // So 3.9 gives 3, 0.5 gives 1 and 12 gives 10.
    const float t = std::trunc(v);
    if (t < 1.0f)
        return 1;
    if (t > static_cast<float>(kHumBands))
        return kHumBands;
    return static_cast<int>(t);
}

HumNotchBank* HumNotchBankCreate(float sampleRate, int numChannels, int kind)
{
    HumNotchBank* b = FxCallocArray<HumNotchBank>(1);
    if (b == nullptr)
        return nullptr;
    b->sampleRate = sampleRate;
    b->numChannels = numChannels < 1 ? 1 : (numChannels > kHumBankMaxChannels ? kHumBankMaxChannels : numChannels);
    // Any unknown kind becomes a notch bank.
    b->kind = kind == kHumBankBandPass ? kHumBankBandPass : kHumBankNotch;
    bool ok = true;
    for (EqObjInterp*& band : b->bands)
    {
        band = EqObjInterpCreate(BandType(b->kind), b->numChannels);
        ok = ok && band != nullptr;
    }
    if (b->kind == kHumBankBandPass)
        for (int c = 0; c < b->numChannels; ++c)
        {
            b->partial[c] = VecAlloc(kHumBankPiece);
            b->sum[c] = VecAlloc(kHumBankPiece);
            ok = ok && b->partial[c] != nullptr && b->sum[c] != nullptr;
        }
    // A partly built bank can be freed because the record starts zeroed, leaving null in the slots
    // that were not filled.
    if (!ok)
    {
        HumNotchBankFree(b);
        return nullptr;
    }
    HumNotchBankSetFreq(b, 60.0f);
    HumNotchBankUpdate(b, 0);
    HumNotchBankSetWidth(b, 0.1f);
    HumNotchBankUpdate(b, 0);
    HumNotchBankSetHarmonics(b, 1.0f);
    HumNotchBankUpdate(b, 0);
    return b;
}

void HumNotchBankFree(HumNotchBank* b)
{
    if (b == nullptr)
        return;
    for (EqObjInterp* band : b->bands)
        EqObjInterpFree(band);
    for (int c = 0; c < kHumBankMaxChannels; ++c)
    {
        VecFree(b->partial[c]);
        VecFree(b->sum[c]);
    }
    FxFree(b);
}

void HumNotchBankSetFreq(HumNotchBank* b, float freq)
{
    b->freq = freq;
}

void HumNotchBankSetWidth(HumNotchBank* b, float width)
{
    b->width = width;
}

void HumNotchBankSetHarmonics(HumNotchBank* b, float harmonics)
{
    b->harmonics = HumHarmonicsOf(harmonics);
}

void HumNotchBankSetBypass(HumNotchBank* b, int bypass)
{
    b->bypass = bypass;
}

void HumNotchBankUpdate(HumNotchBank* b, int ramp)
{
    for (int k = 1; k <= kHumBands; ++k)
    {
        // Band-pass bands are not bypassed here; they are silenced through the gain in their
        // description. With three harmonics, notches 4 to 10 are bypassed.
        EqObjInterp* band = b->bands[k - 1];
        if (b->kind == kHumBankNotch)
            EqObjInterpSetBypass(band, k > b->harmonics || b->bypass != 0 ? 1 : 0, ramp);
        EqObjInterpSetBand(band, Description(b, k), ramp);
    }
}

void HumNotchBankProcess(HumNotchBank* b, float* const in[], float* const out[], uint64_t n)
{
    // Returns without touching the output, so a null bank does not pass the signal through.
    if (b == nullptr || n == 0)
        return;
    if (b->kind == kHumBankBandPass)
        ProcessBandPasses(b, in, out, n);
    else
        ProcessNotches(b, in, out, n);
}

void HumNotchBankReset(HumNotchBank* b)
{
    if (b == nullptr)
        return;
    for (EqObjInterp* band : b->bands)
        EqObjInterpReset(band);
}
