#include "OnsetDetector.h"

#include "FxAlloc.h"
#include "FxVector.h"
#include "MathSafe.h"

#include <cmath>

namespace
{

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
    PeakEnvelopeSetTime(e, time);
    e->state = 0.0;
}

void PeakEnvelopeSetTime(PeakEnvelope* e, float time)
{
    e->time = time;
    e->decay = static_cast<float>(OnePoleCoeff(e->sampleRate, static_cast<float>(MathDivSafe(1.0, time))));
}

void PeakEnvelopeFree(PeakEnvelope* e)
{
    FxFree(e);
}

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
