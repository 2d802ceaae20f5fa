#include "Declick.h"

#include "FxAlloc.h"
#include "FxVector.h"
#include "HvLog.h"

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
    c->state = 0;
    c->repairRemaining = 0;
    VecClear(c->line, static_cast<uint64_t>(c->lineSize));
    VecClear(c->history, static_cast<uint64_t>(c->windowLen > 0 ? c->windowLen : 1));
    c->historyIndex = 0;
    c->writeIndex = 0;
    c->sum = 0.0f;
    c->sumSq = 0.0f;
    c->detector = 0.0f;
}

// Stand-in processing: the input passes unchanged and nothing is removed.
void PassChannel(const float* in, float* out, float* removed, int64_t n)
{
    if (out != nullptr && in != nullptr)
        VecCopy(out, in, static_cast<uint64_t>(n));
    if (removed != nullptr)
        VecClear(removed, static_cast<uint64_t>(n));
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
        PassChannel(in[i], out[i], removed != nullptr ? removed[i] : nullptr, n);
}
