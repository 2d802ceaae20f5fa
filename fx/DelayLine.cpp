#include "DelayLine.h"

#include "FxAlloc.h"
#include "FxVector.h"
#include "HvLog.h"

#include <cstring>

namespace {

// In-place calls are staged through a stack block of this many samples so
// that the plain step can run as block copies.
constexpr int64_t kStageBlock = 256;

uint64_t LimitMaxDelay(int maxDelay)
{
    if (maxDelay < 1)
        return 1;
    return maxDelay > kDelayMaxDelay ? static_cast<uint64_t>(kDelayMaxDelay) : static_cast<uint64_t>(maxDelay);
}

int64_t Wrap(const DelayLine* line, int64_t index)
{
    return index & line->mask;
}

void PointReadAt(DelayLine* line, uint64_t delay)
{
    line->readIndex = Wrap(line, line->writeIndex - static_cast<int64_t>(delay));
}

void ClearBuffer(DelayLine* line)
{
    memset(line->buffer, 0, static_cast<size_t>(line->size) * sizeof(float));
}

bool InitLine(DelayLine* line, uint64_t maxDelay)
{
    memset(line, 0, sizeof *line);
    line->maxDelay = maxDelay;
    line->size = NextPow2Capped(static_cast<int>(maxDelay) + 1);
    line->mask = line->size - 1;
    line->fadeLength = kDelayDefaultFadeLength;
    line->buffer = static_cast<float*>(FxCalloc(static_cast<size_t>(line->size) * sizeof(float)));
    return line->buffer != nullptr;
}

// ---- Request handling -------------------------------------------------------

void StartFade(DelayLine* line)
{
    line->newDelay = line->requestedDelay;
    line->fadeGain = 1.0f;
    line->fromZero = line->delay == 0 ? 1 : 0;
    line->fadeHalf = line->fadeLength;
    line->fadeRemaining = 2 * line->fadeLength;
    line->fadeStep = static_cast<float>(1.0 / static_cast<double>(line->fadeLength));
}

void JumpToRequest(DelayLine* line)
{
    // At delay 0 the buffer is not written, so what it holds is from before
    // that time; a line leaving 0 starts from silence instead.
    if (line->delay == 0)
        ClearBuffer(line);
    line->delay = line->requestedDelay;
    PointReadAt(line, line->delay);
}

void ApplyPendingRequest(DelayLine* line)
{
    if (line->fadeRemaining != 0 || !line->changePending)
        return;
    if (line->requestedDelay != line->delay) {
        if (line->fadeRequested && line->fadeLength != 0)
            StartFade(line);
        else
            JumpToRequest(line);
    }
    line->changePending = 0;
}

// ---- Per-sample fade steps ---------------------------------------------------
// Fades are short and rare; they run sample by sample with the gain
// accumulated one step at a time.

// The gain moves by step each sample: -fadeStep fading out, +fadeStep fading in.
void FadeSteps(DelayLine* line, const float* x, float* y, int64_t n, float step)
{
    float* buf = line->buffer;
    int64_t w = line->writeIndex;
    int64_t r = line->readIndex;
    float g = line->fadeGain;
    for (int64_t i = 0; i < n; ++i) {
        buf[w] = x[i];
        y[i] = buf[r] * g;
        g += step;
        w = Wrap(line, w + 1);
        r = Wrap(line, r + 1);
    }
    line->writeIndex = w;
    line->readIndex = r;
    line->fadeGain = g;
}

// After a fade from delay 0 the output is clean, and the input fades in as it
// is written.
void FadeInFromZeroSteps(DelayLine* line, const float* x, float* y, int64_t n)
{
    float* buf = line->buffer;
    int64_t w = line->writeIndex;
    int64_t r = line->readIndex;
    float g = line->fadeGain;
    for (int64_t i = 0; i < n; ++i) {
        buf[w] = x[i] * g;
        y[i] = buf[r];
        g += line->fadeStep;
        w = Wrap(line, w + 1);
        r = Wrap(line, r + 1);
    }
    line->writeIndex = w;
    line->readIndex = r;
    line->fadeGain = g;
}

void SwitchDelay(DelayLine* line)
{
    line->delay = line->newDelay;
    PointReadAt(line, line->delay);
    if (line->fromZero)
        ClearBuffer(line);  // not written while at delay 0: stale
}

// Runs the fade for as many of the n samples as it needs; returns how many.
int64_t RunFade(DelayLine* line, const float* x, float* y, int64_t n)
{
    int64_t done = 0;
    if (line->fadeRemaining > line->fadeHalf) {
        const uint64_t outLeft = line->fadeRemaining - line->fadeHalf;
        const int64_t k = static_cast<uint64_t>(n) < outLeft ? n : static_cast<int64_t>(outLeft);
        FadeSteps(line, x, y, k, -line->fadeStep);
        line->fadeRemaining -= static_cast<uint64_t>(k);
        done = k;
    }
    // The switch point; also reached at the start of a call when the fade-out
    // half ended exactly with the previous one. Done once per fade.
    if (line->fadeRemaining == line->fadeHalf && line->delay != line->newDelay)
        SwitchDelay(line);
    if (done < n && line->fadeRemaining <= line->fadeHalf && line->fadeRemaining > 0) {
        const int64_t left = n - done;
        const int64_t k = static_cast<uint64_t>(left) < line->fadeRemaining
                              ? left
                              : static_cast<int64_t>(line->fadeRemaining);
        if (line->fromZero)
            FadeInFromZeroSteps(line, x + done, y + done, k);
        else
            FadeSteps(line, x + done, y + done, k, line->fadeStep);
        line->fadeRemaining -= static_cast<uint64_t>(k);
        done += k;
    }
    return done;
}

// ---- Plain step as block copies ----------------------------------------------

// dst[0..n) := buffer[start..start + n) with the index wrapping at the size.
void ReadRing(const DelayLine* line, int64_t start, float* dst, int64_t n)
{
    const int64_t first = n < line->size - start ? n : line->size - start;
    memcpy(dst, line->buffer + start, static_cast<size_t>(first) * sizeof(float));
    if (first < n)
        memcpy(dst + first, line->buffer, static_cast<size_t>(n - first) * sizeof(float));
}

// buffer[start..start + n) := src[0..n) with wrapping; n <= size.
void WriteRing(DelayLine* line, int64_t start, const float* src, int64_t n)
{
    const int64_t first = n < line->size - start ? n : line->size - start;
    memcpy(line->buffer + start, src, static_cast<size_t>(first) * sizeof(float));
    if (first < n)
        memcpy(line->buffer, src + first, static_cast<size_t>(n - first) * sizeof(float));
}

// The plain step (write, then read delay samples back) for n samples of
// disjoint x and y at a delay of at least 1: the first min(delay, n) outputs
// come from the buffer, the rest straight from the input; the buffer then
// receives the input (only its last size samples can still be read).
void PlainStepsDisjoint(DelayLine* line, const float* x, float* y, int64_t n)
{
    const auto d = static_cast<int64_t>(line->delay);
    const int64_t fromBuffer = n < d ? n : d;
    ReadRing(line, line->readIndex, y, fromBuffer);
    if (n > d)
        memcpy(y + d, x, static_cast<size_t>(n - d) * sizeof(float));
    const int64_t keep = n < line->size ? n : line->size;
    WriteRing(line, Wrap(line, line->writeIndex + n - keep), x + n - keep, keep);
    line->writeIndex = Wrap(line, line->writeIndex + n);
    line->readIndex = Wrap(line, line->readIndex + n);
}

void PlainSteps(DelayLine* line, const float* x, float* y, int64_t n)
{
    if (x != y) {
        PlainStepsDisjoint(line, x, y, n);
        return;
    }
    float stage[kStageBlock];
    for (int64_t done = 0; done < n;) {
        const int64_t len = n - done < kStageBlock ? n - done : kStageBlock;
        memcpy(stage, x + done, static_cast<size_t>(len) * sizeof(float));
        PlainStepsDisjoint(line, stage, y + done, len);
        done += len;
    }
}

void ProcessLine(DelayLine* line, const float* x, float* y, int64_t n)
{
    ApplyPendingRequest(line);
    int64_t done = 0;
    if (line->fadeRemaining != 0)
        done = RunFade(line, x, y, n);
    if (done == n)
        return;
    if (line->delay != 0)
        PlainSteps(line, x + done, y + done, n - done);
    else if (x != y)
        VecCopy(y + done, x + done, static_cast<uint64_t>(n - done));
}

}  // namespace

MultiDelay* MultiDelayCreate(int numChannels, int maxDelay)
{
    auto* delay = static_cast<MultiDelay*>(FxCalloc(sizeof(MultiDelay)));
    if (delay == nullptr)
        return nullptr;
    if (!MultiDelayInit(delay, numChannels, maxDelay)) {
        FxFree(delay);
        return nullptr;
    }
    return delay;
}

bool MultiDelayInit(MultiDelay* delay, int numChannels, int maxDelay)
{
    if (numChannels < 0 || maxDelay < 0 || maxDelay > kDelayMaxDelay)
        HV_LOG(kHvLogError, "DelayLine", "MultiDelayInit: %d channels, max delay %d, limited to %d and %llu",
               numChannels, maxDelay, numChannels < 0 ? 0 : numChannels,
               static_cast<unsigned long long>(LimitMaxDelay(maxDelay)));
    delay->numChannels = 0;
    delay->lines = nullptr;
    if (numChannels <= 0)
        return true;
    auto** lines = static_cast<DelayLine**>(FxCalloc(static_cast<size_t>(numChannels) * sizeof(DelayLine*)));
    if (lines == nullptr)
        return false;
    delay->lines = lines;
    const uint64_t limit = LimitMaxDelay(maxDelay);
    for (int c = 0; c < numChannels; ++c) {
        auto* line = static_cast<DelayLine*>(FxCalloc(sizeof(DelayLine)));
        delay->lines[c] = line;
        delay->numChannels = c + 1;
        if (line == nullptr || !InitLine(line, limit)) {
            HV_LOG(kHvLogError, "DelayLine", "MultiDelayInit: out of memory for %d channels of %llu samples",
                   numChannels, static_cast<unsigned long long>(limit));
            MultiDelayDestroy(delay);
            return false;
        }
    }
    return true;
}

void MultiDelayDestroy(MultiDelay* delay)
{
    for (int c = 0; c < delay->numChannels; ++c) {
        if (delay->lines[c] != nullptr)
            FxFree(delay->lines[c]->buffer);
        FxFree(delay->lines[c]);
    }
    FxFree(delay->lines);
    delay->lines = nullptr;
    delay->numChannels = 0;
}

void MultiDelayFree(MultiDelay* delay)
{
    if (delay == nullptr)
        return;
    MultiDelayDestroy(delay);
    FxFree(delay);
}

void MultiDelayProcess(MultiDelay* delay, const float* const* in, float* const* out, int64_t n)
{
    if (n <= 0)
        return;
    for (int c = 0; c < delay->numChannels; ++c)
        ProcessLine(delay->lines[c], in[c], out[c], n);
}

bool MultiDelayCallsJoinable(const MultiDelay* delay)
{
    for (int c = 0; c < delay->numChannels; ++c) {
        const DelayLine* line = delay->lines[c];
        if (line->fadeRemaining != 0 && line->changePending)
            return false;
    }
    return true;
}

void MultiDelaySetDelay(MultiDelay* delay, int samples, int interpolate)
{
    const auto asked = static_cast<uint64_t>(static_cast<uint32_t>(samples));
    for (int c = 0; c < delay->numChannels; ++c) {
        DelayLine* line = delay->lines[c];
        line->requestedDelay = asked < line->maxDelay ? asked : line->maxDelay;
        line->fadeRequested = interpolate != 0 ? 1 : 0;
        line->changePending = 1;
    }
}

void MultiDelaySetFadeLength(MultiDelay* delay, uint64_t n)
{
    for (int c = 0; c < delay->numChannels; ++c)
        delay->lines[c]->fadeLength = n;
}

void MultiDelayClear(MultiDelay* delay)
{
    for (int c = 0; c < delay->numChannels; ++c)
        ClearBuffer(delay->lines[c]);
}
