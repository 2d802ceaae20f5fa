/*
 * Turns blocks of samples into power spectrum frames and holds the latest until a reader takes it.
 * Feeding copies the input into one ring per row; each completed hop sends the rings through
 * window, FFT and squaring into the SpectData record. A read copies that record out and clears its
 * ready flag, which with peak hold also decides whether the next frame replaces or merges. Only
 * the record is locked: rings, positions and work buffers are not, so feeding, resetting and
 * destroying an analyser must not overlap.
 */
#include "SpectAnalyser.h"

#include "Fft.h"
#include "FxAlloc.h"
#include "HvLog.h"

#include <cmath>

namespace
{

const char* const kTag = "SpectAnalyser";

// Holds the record's lock for a scope, when the record uses one.
class SpectDataScope
{
public:
    explicit SpectDataScope(SpectData* data) : data_(data)
    {
        if (data_->locking)
            TimedLockEnter(&data_->lock);
    }
    ~SpectDataScope()
    {
        if (data_->locking)
            TimedLockLeave(&data_->lock);
    }
    SpectDataScope(const SpectDataScope&) = delete;
    SpectDataScope& operator=(const SpectDataScope&) = delete;

private:
    SpectData* data_;
};

bool RowUsable(const SpectData* data, int row)
{
    return row >= 0 && row < data->numChannels && data->rows[row] != nullptr;
}

// Writes one row; the caller holds the lock.
void WriteRowLocked(SpectData* data, const float* values, int row, int replace, float scale)
{
    float* dst = data->rows[row];
    const int n = data->numBins;
    if (replace)
    {
        for (int k = 0; k < n; ++k)
            dst[k] = values[k] * scale;
    }
    else
    {
        for (int k = 0; k < n; ++k)
        {
            const float v = values[k] * scale;
            if (v > dst[k])
                dst[k] = v;
        }
    }
    // Only the last row announces the frame, so a writer of two rows has to write row 0 first and
    // row 1 after it.
    if (row + 1 == data->numChannels)
        data->ready = 1;
}

// One row of an analysed frame, under one acquisition of the lock: merged
// into a frame that waits unread when peak hold is on, else replacing it.
void WriteFrameRow(SpectData* data, const float* values, int row, bool peakHold, float scale)
{
    if (!RowUsable(data, row))
        return;
    SpectDataScope scope(data);
    // Decided under the same lock as the write, so a read cannot clear ready in between. Once a
    // frame has been read, ready is 0 and the next one overwrites it, which restarts the peaks;
    // otherwise they could never fall.
    const int replace = peakHold && data->ready ? 0 : 1;
    WriteRowLocked(data, values, row, replace, scale);
}

int64_t Min64(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

SpectConfig SanitisedConfig(const SpectConfig& in)
{
    SpectConfig c = in;
    c.frameLength = NextPow2Capped(c.frameLength);
    c.fftSize = NextPow2Capped(c.fftSize);
    if (c.fftSize < c.frameLength)
        c.fftSize = c.frameLength;
    if (c.overlap < 1)
        c.overlap = 1;
    // Keeps the hop at 1 or more. With frame 4 and overlap 8 the division would give 0, and the
    // loop in SpectAnalyserFeed would take 0 samples a turn and never end.
    if (c.overlap > c.frameLength)
        c.overlap = c.frameLength;
    if (c.frameLength != in.frameLength || c.fftSize != in.fftSize || c.overlap != in.overlap)
        HV_LOG(kHvLogError, kTag, "SpectAnalyserCreate: config frame %d fft %d overlap %d used as %d %d %d",
               in.frameLength, in.fftSize, in.overlap, c.frameLength, c.fftSize, c.overlap);
    return c;
}

// One hop completed: for each row the ring, unrolled oldest first, is
// windowed, zero-padded to the FFT size and transformed; its power, scaled so
// that a full-scale sine at a bin centre reads about 1, goes into the data.
// With peak hold, a frame not yet read is merged by per-bin maximum.
void AnalyseFrame(SpectAnalyser* a)
{
    if (a->fft == nullptr)
        return;
    const uint64_t frame = static_cast<uint64_t>(a->config.frameLength);
    const uint64_t size = static_cast<uint64_t>(a->config.fftSize);
    // ringPosition is the next slot to write and so holds the oldest sample. With a ring of 8 and
    // position 3, slots 3 to 7 (5 samples) come first, then slots 0 to 2; at position 0 the second
    // copy has length 0.
    const uint64_t older = static_cast<uint64_t>(a->ringLength - a->ringPosition);
    const float powerScale = a->scale * a->scale;
    const FxComplex* spectrum = reinterpret_cast<const FxComplex*>(a->transform);
    for (int r = 0; r < a->numRows; ++r)
    {
        const float* ring = a->rings[r];
        // Works on a copy because the window and the FFT overwrite their buffer, while the next
        // overlapping frame needs the ring's samples unchanged.
        VecCopy(a->transform, ring + a->ringPosition, older);
        VecCopy(a->transform + older, ring, frame - older);
        VecMul(a->transform, a->window, static_cast<int>(frame));
        // The previous transform's output still lies here, so the padding is cleared for every
        // row.
        VecClear(a->transform + frame, size - frame);
        FftForward(a->fft, a->transform);
        VecMagSquared(a->power, spectrum, a->numBins);
        WriteFrameRow(a->data, a->power, r, a->config.peakHold != 0, powerScale);
    }
}

}  // namespace

bool SpectDataInit(SpectData* data, SpectDims dims)
{
    if (dims.numChannels < 1 || dims.numChannels > kSpectMaxRows || dims.frameSize < 0)
    {
        HV_LOG(kHvLogError, kTag, "SpectDataInit: frame size %d channels %d out of range", dims.frameSize,
               dims.numChannels);
        dims.numChannels = dims.numChannels < 1 ? 1 : (dims.numChannels > kSpectMaxRows ? kSpectMaxRows : dims.numChannels);
        if (dims.frameSize < 0)
            dims.frameSize = 0;
    }
    data->frameSize = dims.frameSize;
    data->numChannels = dims.numChannels;
    data->numBins = SpectDimsNumBins(dims);
    data->ready = 0;
    TimedLockInit(&data->lock);
    data->locking = 1;
    bool ok = true;
    // Runs over both slots and does not stop at a failed allocation, so that every pointer is
    // either null or owned when SpectDataDestroy frees them.
    for (int r = 0; r < kSpectMaxRows; ++r)
    {
        data->rows[r] = nullptr;
        if (r < data->numChannels)
        {
            data->rows[r] = VecAlloc(static_cast<uint64_t>(data->numBins));
            ok = ok && data->rows[r] != nullptr;
        }
    }
    return ok;
}

// Does not take the lock it destroys, so no other thread may still be using the record. Afterwards
// the rows are null and ready is 0: writes are ignored and reads return false.
void SpectDataDestroy(SpectData* data)
{
    if (data == nullptr)
        return;
    for (float*& row : data->rows)
    {
        VecFree(row);
        row = nullptr;
    }
    // Only an initialised lock is destroyed, so a record that was never
    // initialised (or is destroyed twice) is safe.
    if (data->locking)
        TimedLockDestroy(&data->lock);
    data->locking = 0;
    data->ready = 0;
}

SpectData* SpectDataCreate(SpectDims dims)
{
    SpectData* data = FxCallocArray<SpectData>(1);
    if (data == nullptr)
        return nullptr;
    if (!SpectDataInit(data, dims))
    {
        SpectDataDelete(data);
        return nullptr;
    }
    return data;
}

void SpectDataDelete(SpectData* data)
{
    if (data == nullptr)
        return;
    SpectDataDestroy(data);
    FxFree(data);
}

void SpectDataClear(SpectData* data)
{
    if (data == nullptr)
        return;
    SpectDataScope scope(data);
    for (int r = 0; r < data->numChannels; ++r)
        if (data->rows[r] != nullptr)
            VecClear(data->rows[r], static_cast<uint64_t>(data->numBins));
    data->ready = 0;
}

void SpectDataWrite(SpectData* data, const float* values, int row, int replace)
{
    SpectDataWriteScaled(data, values, row, replace, 1.0f);
}

void SpectDataWriteScaled(SpectData* data, const float* values, int row, int replace, float scale)
{
    if (data == nullptr || values == nullptr || !RowUsable(data, row))
        return;
    SpectDataScope scope(data);
    WriteRowLocked(data, values, row, replace, scale);
}

bool SpectDataRead(SpectData* data, float* out[])
{
    if (data == nullptr || out == nullptr)
        return false;
    SpectDataScope scope(data);
    if (!data->ready)
        return false;
    // out needs numChannels entries. A null entry skips that row, yet the frame still counts as
    // read.
    for (int r = 0; r < data->numChannels; ++r)
        if (out[r] != nullptr && data->rows[r] != nullptr)
            VecCopy(out[r], data->rows[r], static_cast<uint64_t>(data->numBins));
    // Inside the lock, so a frame finished after this copy keeps its own ready flag.
    data->ready = 0;
    return true;
}

bool SpectDataIsReady(SpectData* data)
{
    if (data == nullptr)
        return false;
    SpectDataScope scope(data);
    return data->ready != 0;
}

SpectDims SpectDataGetDims(SpectData* data)
{
    if (data == nullptr)
        return { 0, 0 };
    SpectDataScope scope(data);
    return { data->frameSize, data->numChannels };
}

void SpectConfigInit(SpectConfig* config, int n)
{
    config->peakHold = 0;
    config->monoMix = 0;
    SpectConfigSetSize(config, n);
}

void SpectConfigSetSize(SpectConfig* config, int n)
{
    config->frameLength = NextPow2Capped(n);
    config->fftSize = config->frameLength;
    config->overlap = 2;
}

bool SpectAnalyserCreate(SpectAnalyser* a, const SpectConfig& config, int numInputs)
{
    if (numInputs < 1 || numInputs > kSpectMaxRows)
    {
        HV_LOG(kHvLogError, kTag, "SpectAnalyserCreate: %d inputs, limited to 1..%d", numInputs, kSpectMaxRows);
        numInputs = numInputs < 1 ? 1 : kSpectMaxRows;
    }
    a->config = SanitisedConfig(config);
    a->numInputs = numInputs;
    a->numRows = a->config.monoMix ? 1 : numInputs;
    // Integer division: frame 1024 with overlap 3 gives hop 341, so three hops end at ring slot
    // 1023 and the fourth is split into 1 and 340 samples.
    a->hop = a->config.frameLength / a->config.overlap;
    a->numBins = a->config.fftSize / 2 + 1;
    a->overlap = a->config.overlap;
    // A sine of amplitude 1 puts half of it into its positive bin and the window averages about
    // 0.5, so with frame 1024 the peak is near 1024 * 0.5 * 0.5 = 256, and 256 * 4 / 1024 = 1.
    a->scale = 4.0f / static_cast<float>(a->config.frameLength);
    a->ringLength = a->config.frameLength;
    a->ringPosition = 0;
    a->fill = 0;
    a->transform = VecAlloc(2 * static_cast<uint64_t>(a->config.fftSize));
    a->power = VecAlloc(static_cast<uint64_t>(a->numBins));
    // Sized from fftSize so that its bin count equals a->numBins; WriteRowLocked reads that many
    // values from the power buffer.
    a->data = SpectDataCreate({ a->config.fftSize, a->numRows });
    a->window = HannWindowCreate(a->config.frameLength);
    bool ok = a->transform && a->power && a->data && a->window;
    for (int r = 0; r < kSpectMaxRows; ++r)
    {
        a->rings[r] = nullptr;
        if (r < a->numRows)
        {
            a->rings[r] = VecAlloc(static_cast<uint64_t>(a->ringLength));
            ok = ok && a->rings[r] != nullptr;
        }
    }
    a->fft = FftCreate(0, static_cast<uint64_t>(a->config.fftSize));
    ok = ok && a->fft != nullptr;
    if (!ok)
        HV_LOG(kHvLogError, kTag, "SpectAnalyserCreate: out of memory (frame %d fft %d)", a->config.frameLength,
               a->config.fftSize);
    return ok;
}

void SpectAnalyserFeed(SpectAnalyser* a, const float* const in[], int64_t n)
{
    if (a == nullptr || in == nullptr || a->data == nullptr || n <= 0)
        return;
    for (int r = 0; r < a->numRows; ++r)
        if (a->rings[r] == nullptr)
            return;
    // A local copy for the loop to advance. Every channel is checked before the first sample is
    // stored, so a null one drops the whole block and the rows stay in step.
    const float* src[kSpectMaxRows] = {};
    for (int c = 0; c < a->numInputs; ++c)
    {
        if (in[c] == nullptr)
            return;
        src[c] = in[c];
    }
    int64_t left = n;
    // Takes pieces that end at a hop, at the ring end or with the input. From an empty ring, hop
    // 512 and n 700 give a piece of 512 and a frame, then 188 samples that wait in fill for the
    // next call.
    while (left > 0)
    {
        // The ring end bounds the write too, which matters only for a hop that
        // does not divide the ring (an overlap that is not a power of two).
        const int64_t b = Min64(Min64(a->hop - a->fill, left), a->ringLength - a->ringPosition);
        if (a->config.monoMix)
        {
            float* dst = a->rings[0] + a->ringPosition;
            VecCopy(dst, src[0], static_cast<uint64_t>(b));
            for (int c = 1; c < a->numInputs; ++c)
                VecAdd(dst, src[c], static_cast<uint64_t>(b));
            if (a->numInputs > 1)
                VecScale(dst, static_cast<uint64_t>(b), 1.0f / static_cast<float>(a->numInputs));
        }
        else
        {
            for (int r = 0; r < a->numRows; ++r)
                VecCopy(a->rings[r] + a->ringPosition, src[r], static_cast<uint64_t>(b));
        }
        a->ringPosition += b;
        // Wrapped before the analysis, which takes ringPosition for the oldest sample.
        if (a->ringPosition >= a->ringLength)
            a->ringPosition = 0;
        a->fill += b;
        if (a->fill >= a->hop)
        {
            a->fill = 0;
            AnalyseFrame(a);
        }
        for (int c = 0; c < a->numInputs; ++c)
            src[c] += b;
        left -= b;
    }
}

void SpectAnalyserReset(SpectAnalyser* a)
{
    if (a == nullptr)
        return;
    // Zeros stand in for the samples not fed yet: with overlap 2 the first frame after a reset is
    // half zeros, half input.
    for (int r = 0; r < a->numRows; ++r)
        if (a->rings[r] != nullptr)
            VecClear(a->rings[r], static_cast<uint64_t>(a->ringLength));
    a->ringPosition = 0;
    a->fill = 0;
    if (a->data != nullptr)
        SpectDataClear(a->data);
}

bool SpectAnalyserRead(SpectAnalyser* a, float* out[])
{
    if (a == nullptr || a->data == nullptr)
        return false;
    return SpectDataRead(a->data, out);
}

SpectDims SpectAnalyserGetDims(SpectAnalyser* a)
{
    if (a == nullptr || a->data == nullptr)
        return { 0, 0 };
    return SpectDataGetDims(a->data);
}

void SpectAnalyserDestroy(SpectAnalyser* a)
{
    if (a == nullptr)
        return;
    FftFree(a->fft);
    a->fft = nullptr;
    VecFree(a->transform);
    VecFree(a->power);
    VecFree(a->window);
    a->transform = a->power = a->window = nullptr;
    for (float*& ring : a->rings)
    {
        VecFree(ring);
        ring = nullptr;
    }
    SpectDataDelete(a->data);
    // With data null, later feeds and reads return at their first test.
    a->data = nullptr;
}

void SpectAnalyserDelete(SpectAnalyser* a)
{
    if (a == nullptr)
        return;
    SpectAnalyserDestroy(a);
    FxFree(a);
}

float* HannWindowCreate(int n)
{
    if (n <= 0)
        return nullptr;
    float* w = VecAlloc(static_cast<uint64_t>(n));
    if (w != nullptr)
        HannWindowFill(w, n);
    return w;
}

void HannWindowFill(float* w, int n)
{
    // For n = 3 this gives 0.5, 1 and 0.5.
    for (int i = 0; i < n; ++i)
        w[i] = static_cast<float>(0.5 * (1.0 - std::cos(6.28318530718 * (i + 1) / (n + 1))));
}

void VecMagSquared(float* out, const FxComplex* in, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
        out[k] = MagSquared(in[k]);
}
