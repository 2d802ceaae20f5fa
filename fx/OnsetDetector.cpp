/*
 * Finds the starts of loud events by comparing a signal's peak envelope with a low-passed copy of
 * itself. Each chunk passes through the peak follower, the smoothing filter and the on/off
 * decision, in that order, since each stage reads the buffer filled by the one before. Follower
 * state, filter state, on flag and sample counter live in the record and carry over between chunks
 * and calls. Parameters may be set again at any point between calls without clearing that state.
 */
#include "OnsetDetector.h"

#include "FxAlloc.h"
#include "FxVector.h"
#include "MathSafe.h"

#include <cmath>

namespace
{

// Inverse of 20 x log10: 9 dB gives about 2.82, -1 dB about 0.89 and -40 dB gives 0.01.
float DbToFactor(float db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

}  // namespace

OnsetParams OnsetParamsDefault()
{
    return { 0.1f, 0.1f, 9.0f, -1.0f, -40.0f };
}

PeakEnvelope* PeakEnvelopeCreate(float sampleRate, float time)
{
    PeakEnvelope* e = FxCallocArray<PeakEnvelope>(1);
    if (e != nullptr)
        PeakEnvelopeInit(e, sampleRate, time);
    return e;
}

void PeakEnvelopeInit(PeakEnvelope* e, float sampleRate, float time)
{
    e->sampleRate = sampleRate;
    e->unused = 0;
    // Needs sampleRate to be set already, as the decay is computed from it.
    PeakEnvelopeSetTime(e, time);
    e->state = 0.0;
}

void PeakEnvelopeSetTime(PeakEnvelope* e, float time)
{
    e->time = time;
    // The time is passed on as a rate: 0.1 s becomes 10 Hz, and a time of 0 becomes 1e10 rather
    // than infinity.
    e->decay = static_cast<float>(OnePoleCoeff(e->sampleRate, static_cast<float>(MathDivSafe(1.0, time))));
}

void PeakEnvelopeFree(PeakEnvelope* e)
{
    FxFree(e);
}

// Callback, user, counter, filter state and on flag are not set here, which is why the record must
// arrive zero-filled. On failure the parts already allocated stay in the record, and
// OnsetDetectorCreate releases them through OnsetDetectorFree.
bool OnsetDetectorInit(OnsetDetector* od, float sampleRate)
{
    const OnsetParams defaults = OnsetParamsDefault();
    od->sampleRate = sampleRate;
    od->numChannels = 1;
    od->envelope = PeakEnvelopeCreate(sampleRate, defaults.envelopeTime);
    od->envelopeBuf = VecAlloc(kOnsetChunk);
    od->smoothedBuf = VecAlloc(kOnsetChunk);
    if (od->envelope == nullptr || od->envelopeBuf == nullptr || od->smoothedBuf == nullptr)
        return false;
    OnsetDetectorSetParams(od, defaults);
    return true;
}

OnsetDetector* OnsetDetectorCreate(float sampleRate)
{
    OnsetDetector* od = FxCallocArray<OnsetDetector>(1);
    if (od == nullptr)
        return nullptr;
    if (!OnsetDetectorInit(od, sampleRate))
    {
        OnsetDetectorFree(od);
        return nullptr;
    }
    return od;
}

void OnsetDetectorDestroy(OnsetDetector* od)
{
    if (od == nullptr)
        return;
    PeakEnvelopeFree(od->envelope);
    VecFree(od->envelopeBuf);
    VecFree(od->smoothedBuf);
    // With these pointers null, OnsetDetectorProcess returns at once on a destroyed record.
    od->envelope = nullptr;
    od->envelopeBuf = od->smoothedBuf = nullptr;
}

void OnsetDetectorFree(OnsetDetector* od)
{
    if (od == nullptr)
        return;
    OnsetDetectorDestroy(od);
    FxFree(od);
}

void OnsetDetectorSetParams(OnsetDetector* od, const OnsetParams& params)
{
    od->params = params;
    if (od->envelope != nullptr)
        PeakEnvelopeSetTime(od->envelope, params.envelopeTime);
    od->smoothing = BiquadDesignLowpass(od->sampleRate, static_cast<float>(MathDivSafe(1.0, params.smoothingTime)), 1.0f);
    od->onRatio = DbToFactor(params.onRatioDb);
    od->offRatio = DbToFactor(params.offRatioDb);
    od->floor = DbToFactor(params.floorDb);
}

void PeakEnvelopeProcess(PeakEnvelope* e, const float* in, float* out, uint64_t n)
{
    const double decay = e->decay;
    double state = e->state;
    for (uint64_t i = 0; i < n; ++i)
    {
        // Decay comes before the comparison: with a decay of 0.5 and a state of 1, an input of 0.2
        // gives 0.5, and a following -0.8 decays the state to 0.25 and then lifts it to 0.8.
        state *= decay;
        const double x = std::fabs(static_cast<double>(in[i]));
        if (x > state)
            state = x;
        out[i] = static_cast<float>(state);
    }
    e->state = state;
}

namespace
{

// The chunk's source for the peak follower: the one channel itself, or the
// sum (not the mean) of all channels in the envelope buffer.
const float* ChunkSource(OnsetDetector* od, const float* const ch[], int numChannels, uint64_t len)
{
    if (numChannels < 2)
        return ch[0];
    // The signed samples are summed before the follower takes magnitudes, so channels in opposite
    // phase cancel. The follower then runs in place on this buffer.
    VecCopy(od->envelopeBuf, ch[0], len);
    for (int c = 1; c < numChannels; ++c)
        VecAddTo(od->envelopeBuf, ch[c], len);
    return od->envelopeBuf;
}

// The on/off decisions of one chunk; reports each switch-on above the floor.
void DetectOnsets(OnsetDetector* od, uint64_t len)
{
    const float* e = od->envelopeBuf;
    const float* s = od->smoothedBuf;
    int32_t on = od->on;
    for (uint64_t i = 0; i < len; ++i)
    {
        int32_t next = on;
        // With the default ratios and a smoothed value of 0.1, the detector switches on above
        // about 0.282 and off below about 0.089; in between it keeps its state, so a wavering
        // envelope does not report repeatedly.
        if (e[i] > od->floor && e[i] > s[i] * od->onRatio)
            next = 1;
        else if (e[i] < s[i] * od->offRatio)
            next = 0;
        // The callback runs inside the loop and gets the index of the current sample, counted from
        // 0. od->on still holds the value from the chunk's start at that moment and is overwritten
        // after the loop.
        if (next == 1 && on == 0 && e[i] > od->floor && od->callback != nullptr)
            od->callback(od->user, od->sampleCounter);
        on = next;
        ++od->sampleCounter;
    }
    od->on = on;
}

}  // namespace

void OnsetDetectorProcess(OnsetDetector* od, const float* const in[], uint64_t n)
{
    if (od == nullptr || in == nullptr || od->envelope == nullptr || od->envelopeBuf == nullptr ||
        od->smoothedBuf == nullptr)
        return;
    // A count below 1 is treated as one channel, so in[0] is always read.
    const int numChannels = od->numChannels < 1 ? 1 : (od->numChannels > kOnsetMaxChannels ? kOnsetMaxChannels : od->numChannels);
    const float* ch[kOnsetMaxChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        // Checked for the used channels before any analysis, so a null channel leaves the state
        // and the counter untouched.
        if (in[c] == nullptr)
            return;
        ch[c] = in[c];
    }
    for (uint64_t done = 0; done < n;)
    {
        const uint64_t chunk = kOnsetChunk;
        // The last chunk takes the rest: 1000 samples run as 512 and 488, which keeps both buffers
        // within their size.
        const uint64_t len = n - done < chunk ? n - done : chunk;
        PeakEnvelopeProcess(od->envelope, ChunkSource(od, ch, numChannels, len), od->envelopeBuf, len);
        BiquadRun(od->envelopeBuf, od->smoothedBuf, len, od->smoothing, od->smoothingState);
        DetectOnsets(od, len);
        for (int c = 0; c < numChannels; ++c)
            ch[c] += len;
        done += len;
    }
}
