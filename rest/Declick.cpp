#include "Declick.h"

#include "FxAlloc.h"
#include "FxVector.h"
#include "HvLog.h"
#include "MeterFifo.h"

#include <cmath>

namespace
{

const char* const kTag = "Declick";

const float kDefaultThreshDb = 12.0f;
const float kDefaultClickTimeMs = 2.0f;

// A usable rate: bad ones are logged and replaced by 48000 Hz, which keeps
// every length and buffer size defined.
float CheckedRate(float fs)
{
    if (std::isfinite(fs) && fs > 0.0f)
        return fs;
    HV_LOG(kHvLogError, kTag, "DeclickInit: sample rate %g not usable, 48000 used", static_cast<double>(fs));
    return 48000.0f;
}

int SmallestPow2Above(int n)
{
    int p = 1;
    while (p <= n && p < (1 << 30))
        p <<= 1;
    return p;
}

// h, the samples a repair reaches past the click, for a click time; at most
// e (10 ms), so the repair never ends on a sample younger than the newest.
int RepairHold(const DeclickChannel* c, float ms)
{
    const int e = c->delay - c->halfMs;
    const float h = std::trunc(ms * c->sampleRate / 1000.0f);
    if (!(h >= 0.0f))
        return 0;
    return h > static_cast<float>(e) ? e : static_cast<int>(h);
}

void SetChannelThresh(DeclickChannel* c, float db)
{
    c->riseRatio = std::pow(10.0f, db / 10.0f);
    c->fallRatio = std::pow(10.0f, (-db * 0.75f) / 10.0f);
}

void SetChannelClickTime(DeclickChannel* c, float ms)
{
    const int h = RepairHold(c, ms);
    c->repairEndAge = c->delay - h - c->halfMs;
    c->repairLen = c->halfMs + h;
}

bool InitChannel(DeclickChannel* c, float fs)
{
    const double rate = fs;
    const int d = static_cast<int>(std::trunc(rate * 0.5 / 1000.0));
    const int e = static_cast<int>(std::trunc(rate * 10.0 / 1000.0));
    const int g = static_cast<int>(std::trunc(rate / 1000.0));

    c->sampleRate = fs;
    c->windowLen = d;
    c->halfMs = d;
    c->riseLen = g;
    c->fallLen = g;
    c->windowNewest = e - 2 * g;
    c->windowOldest = e - 2 * g + d;
    c->delay = d + e;
    c->latency = d + e;
    c->lineSize = SmallestPow2Above(c->delay);
    c->lineMask = c->lineSize - 1;
    // Below 4000 Hz the window holds fewer than two samples and has no
    // unbiased variance; the norm is then 0 (nothing is ever detected).
    c->varianceNorm = d >= 2 ? 1.0f / (static_cast<float>(d) * static_cast<float>(d - 1)) : 0.0f;
    c->decay = static_cast<float>(std::pow(10.0, -600.0 / rate / 10.0));
    SetChannelThresh(c, kDefaultThreshDb);
    SetChannelClickTime(c, kDefaultClickTimeMs);

    c->line = VecAlloc(static_cast<uint64_t>(c->lineSize));
    c->history = VecAlloc(static_cast<uint64_t>(d > 0 ? d : 1));
    return c->line != nullptr && c->history != nullptr;
}

void FreeChannel(DeclickChannel* c)
{
    if (c == nullptr)
        return;
    VecFree(c->line);
    VecFree(c->history);
    FxFree(c);
}

void ResetChannel(DeclickChannel* c)
{
    c->state = kDeclickIdle;
    c->repairRemaining = 0;
    VecClear(c->line, static_cast<uint64_t>(c->lineSize));
    VecClear(c->history, static_cast<uint64_t>(c->windowLen > 0 ? c->windowLen : 1));
    c->historyIndex = 0;
    c->writeIndex = 0;
    c->sum = 0.0;
    c->sumSq = 0.0;
    c->detector = 0.0f;
}

// Window variances are limited to this, so that a peak-hold of overflowing
// input still decays back and the detector recovers.
const double kMaxVariance = 1e30;
const float kDetectorFloor = 1e-16f;

float Finite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

float SampleOfAge(const DeclickChannel* c, int age)
{
    return c->line[(c->writeIndex + age) & c->lineMask];
}

// The window's sums computed afresh from the line.
void ResyncWindowSums(DeclickChannel* c)
{
    double sum = 0.0;
    double sumSq = 0.0;
    for (int age = c->windowNewest; age < c->windowOldest; ++age)
    {
        const double x = SampleOfAge(c, age);
        sum += x;
        sumSq += x * x;
    }
    c->sum = sum;
    c->sumSq = sumSq;
}

// The window gains the sample that reaches windowNewest and loses the one
// reaching windowOldest; returns the window's unbiased variance. Once per
// window length the sums are recomputed: a loud passage leaves a rounding
// residue in add-and-subtract sums that would otherwise outlast it for good
// and swamp the variance of quiet audio (one extra multiply-add per sample).
float UpdateWindowVariance(DeclickChannel* c)
{
    if (c->historyIndex == 0)
        ResyncWindowSums(c);
    else
    {
        const double a = SampleOfAge(c, c->windowNewest);
        const double b = SampleOfAge(c, c->windowOldest);
        c->sum += a - b;
        c->sumSq += a * a - b * b;
    }
    const double var = (c->windowLen * c->sumSq - c->sum * c->sum) * c->varianceNorm;
    // Rounding can leave a tiny negative value once the window is silent.
    return static_cast<float>(var < 0.0 ? 0.0 : (var > kMaxVariance ? kMaxVariance : var));
}

// Peak-hold of the variance; returns the held value of windowLen samples ago,
// the level a rise is measured against.
float UpdateDetector(DeclickChannel* c, float var)
{
    if (var > c->detector)
        c->detector = var;
    else
    {
        c->detector *= c->decay;
        if (c->detector < kDetectorFloor)
            c->detector = 0.0f;
    }
    const float old = c->history[c->historyIndex];
    c->history[c->historyIndex] = c->detector;
    if (++c->historyIndex >= c->windowLen)
        c->historyIndex = 0;
    return old;
}

// A confirmed click: the line starts on the sample about to be output (or
// goes on from where a running repair is) and ends on the true sample of age
// repairEndAge, which is output unchanged right after the line.
void StartRepair(DeclickChannel* c)
{
    if (c->repairLen < 1)
        return;
    if (c->repairRemaining < 1)
        c->repairValue = SampleOfAge(c, c->delay);
    const double end = SampleOfAge(c, c->repairEndAge);
    c->repairRemaining = c->repairLen;
    c->repairStep = static_cast<float>((end - c->repairValue) / c->repairLen);
}

void ConfirmClick(DeclickChannel* c)
{
    c->state = kDeclickIdle;
    if (c->fifo != nullptr)
        MeterFifoPush(c->fifo, c->channel, kEventClick, 10.0f * std::log10(c->peak));
    StartRepair(c);
}

// Idle until the variance jumps riseRatio above its level of windowLen
// samples ago; a rise of riseLen samples collects the peak; the event is a
// click only when the variance stays below peak x fallRatio for fallLen
// samples after it.
void StepDetectorState(DeclickChannel* c, float var, float old)
{
    switch (c->state)
    {
    case kDeclickIdle:
        if (var > old * c->riseRatio)
        {
            c->state = kDeclickRise;
            c->stateCount = 0;
            c->peak = var;
        }
        break;
    case kDeclickRise:
        if (c->stateCount++ >= c->riseLen)
        {
            c->state = kDeclickFall;
            c->stateCount = 0;
        }
        else if (var > c->peak)
            c->peak = var;
        break;
    default:
        if (c->stateCount++ < c->fallLen)
        {
            if (var > c->peak * c->fallRatio)
                c->state = kDeclickIdle;  // the energy did not fall back: no click
        }
        else
            ConfirmClick(c);
        break;
    }
}

float NextOutput(DeclickChannel* c, float v)
{
    if (c->repairRemaining < 1)
        return v;
    const float out = c->repairValue;
    c->repairValue += c->repairStep;
    --c->repairRemaining;
    return out;
}

void ProcessChannel(DeclickChannel* c, const float* in, float* out, float* removed, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
    {
        c->line[c->writeIndex] = Finite(in[i]);
        const float var = UpdateWindowVariance(c);
        const float old = UpdateDetector(c, var);
        StepDetectorState(c, var, old);
        const float v = SampleOfAge(c, c->delay);
        const float o = NextOutput(c, v);
        out[i] = o;
        if (removed != nullptr)
            removed[i] = v - o;
        c->writeIndex = (c->writeIndex - 1) & c->lineMask;
    }
}

}  // namespace

bool DeclickInit(Declick* d, float sampleRate, int numChannels)
{
    if (numChannels < 1 || numChannels > kDeclickMaxChannels)
    {
        HV_LOG(kHvLogError, kTag, "DeclickInit: %d channels, limited to 1..%d", numChannels, kDeclickMaxChannels);
        numChannels = numChannels < 1 ? 1 : kDeclickMaxChannels;
    }
    const float fs = CheckedRate(sampleRate);
    d->numChannels = numChannels;
    d->sampleRate = fs;
    d->fifo = nullptr;
    for (DeclickChannel*& c : d->channels)
        c = nullptr;
    bool ok = true;
    for (int i = 0; i < numChannels; ++i)
    {
        d->channels[i] = FxCallocArray<DeclickChannel>(1);
        ok = ok && d->channels[i] != nullptr && InitChannel(d->channels[i], fs);
    }
    if (!ok)
        HV_LOG(kHvLogError, kTag, "DeclickInit: out of memory");
    return ok;
}

Declick* DeclickCreate(float sampleRate, int numChannels)
{
    Declick* d = FxCallocArray<Declick>(1);
    if (d == nullptr)
        return nullptr;
    if (!DeclickInit(d, sampleRate, numChannels))
    {
        DeclickDestroy(d);
        return nullptr;
    }
    return d;
}

void DeclickDestroy(Declick* d)
{
    if (d == nullptr)
        return;
    for (DeclickChannel*& c : d->channels)
    {
        FreeChannel(c);
        c = nullptr;
    }
    FxFree(d);
}

void DeclickSetFifo(Declick* d, MeterFifo* fifo)
{
    if (d == nullptr)
        return;
    d->fifo = fifo;
    for (int i = 0; i < d->numChannels; ++i)
    {
        if (DeclickChannel* c = d->channels[i])
        {
            c->fifo = fifo;
            c->channel = i;
        }
    }
}

void DeclickSetThresh(Declick* d, float db)
{
    if (d == nullptr)
        return;
    if (!std::isfinite(db))
    {
        HV_LOG(kHvLogError, kTag, "DeclickSetThresh: %g ignored", static_cast<double>(db));
        return;
    }
    for (int i = 0; i < d->numChannels; ++i)
        if (DeclickChannel* c = d->channels[i])
            SetChannelThresh(c, db);
}

void DeclickSetClickTime(Declick* d, float ms)
{
    if (d == nullptr)
        return;
    if (!std::isfinite(ms))
    {
        HV_LOG(kHvLogError, kTag, "DeclickSetClickTime: %g ignored", static_cast<double>(ms));
        return;
    }
    for (int i = 0; i < d->numChannels; ++i)
        if (DeclickChannel* c = d->channels[i])
            SetChannelClickTime(c, ms);
}

int DeclickGetLatency(const Declick* d)
{
    if (d == nullptr || d->channels[0] == nullptr)
        return 0;
    return d->channels[0]->latency;
}

void DeclickReset(Declick* d)
{
    if (d == nullptr)
        return;
    for (int i = 0; i < d->numChannels; ++i)
        if (DeclickChannel* c = d->channels[i])
            ResetChannel(c);
}

void DeclickProcess(Declick* d, const float* const in[], float* const out[], float* const removed[], int64_t n)
{
    if (d == nullptr || in == nullptr || out == nullptr || n <= 0)
        return;
    for (int i = 0; i < d->numChannels; ++i)
    {
        DeclickChannel* c = d->channels[i];
        if (c != nullptr && in[i] != nullptr && out[i] != nullptr)
            ProcessChannel(c, in[i], out[i], removed != nullptr ? removed[i] : nullptr, n);
    }
}
