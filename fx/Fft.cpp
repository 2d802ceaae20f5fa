#include "Fft.h"

#include "FxAlloc.h"
#include "HvLog.h"
#include "HvPlatform.h"

#include <fftw3.h>

#include <cstring>

namespace
{

const char* const kTag = "Fft";

// Our buffers start on this boundary, enough for every SIMD kind FFTW uses,
// so its plans may use aligned loads on them.
const uintptr_t kAlign = 64;

// FFTW's planner (plan creation and destruction) keeps global state: one lock
// for the whole process. Made on first use in static storage and never torn
// down (it has no destructor), so it outlives every Fft whatever the order of
// static destruction, and nothing of it is left on the heap when the module
// is unloaded.
class PlannerLock
{
public:
    static PlannerLock& Get()
    {
        static PlannerLock lock;
        return lock;
    }
    void Enter() { HvCriticalSectionEnter(&cs_); }
    void Leave() { HvCriticalSectionLeave(&cs_); }

    // Plans alive in the process, counted under the lock. When the last one
    // goes, FFTW's planner gives back what it keeps between plans: a host
    // that unloads the module then finds nothing of it left behind.
    void PlanMade() { ++livePlans_; }
    void PlanDestroyed()
    {
        if (--livePlans_ == 0)
            fftwf_cleanup();
    }

private:
    PlannerLock() { HvCriticalSectionInit(&cs_); }
    HvCriticalSection cs_;
    int64_t livePlans_ = 0;
};

class PlannerScope
{
public:
    PlannerScope() { PlannerLock::Get().Enter(); }
    ~PlannerScope() { PlannerLock::Get().Leave(); }
    PlannerScope(const PlannerScope&) = delete;
    PlannerScope& operator=(const PlannerScope&) = delete;
};

bool IsPowerOfTwo(uint64_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

void* AlignUp(void* p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<void*>((a + kAlign - 1) & ~(kAlign - 1));
}

// FFTW runs a plan on new arrays only when they have the alignment of the
// arrays it was made for (ours, on kAlign).
bool PlanCanUse(const float* p)
{
    return fftwf_alignment_of(const_cast<float*>(p)) == 0;
}

// Plans estimated from FFTW's model: a few milliseconds to make and the same
// plan in every process (measured plans take seconds per size at creation and
// may differ from run to run).
const unsigned kPlanFlags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;

bool MakePlans(Fft* fft)
{
    const int n = static_cast<int>(fft->n);
    fftwf_complex* half = reinterpret_cast<fftwf_complex*>(fft->work);
    PlannerScope planner;
    fft->forwardPlan = fftwf_plan_dft_r2c_1d(n, fft->real, half, kPlanFlags);
    if (fft->forwardPlan != nullptr)
        PlannerLock::Get().PlanMade();
    fft->inversePlan = fftwf_plan_dft_c2r_1d(n, half, fft->real, kPlanFlags);
    if (fft->inversePlan != nullptr)
        PlannerLock::Get().PlanMade();
    return fft->forwardPlan != nullptr && fft->inversePlan != nullptr;
}

void DestroyPlans(Fft* fft)
{
    PlannerScope planner;
    if (fft->forwardPlan != nullptr)
    {
        fftwf_destroy_plan(fft->forwardPlan);
        PlannerLock::Get().PlanDestroyed();
    }
    if (fft->inversePlan != nullptr)
    {
        fftwf_destroy_plan(fft->inversePlan);
        PlannerLock::Get().PlanDestroyed();
    }
    fft->forwardPlan = fft->inversePlan = nullptr;
}

}  // namespace

Fft* FftCreate(int packed, uint64_t n)
{
    // FFTW takes the length as an int; the layouts need a power of two.
    if (!IsPowerOfTwo(n) || n > (uint64_t { 1 } << 30))
    {
        HV_LOG(kHvLogError, kTag, "FftCreate: length %llu is not a power of two up to 2^30",
               static_cast<unsigned long long>(n));
        return nullptr;
    }
    Fft* fft = FxCallocArray<Fft>(1);
    if (fft == nullptr)
        return nullptr;
    fft->n = n;
    fft->packed = packed;
    // The half spectrum (n/2 + 1 complex values), then n real values, each on
    // the boundary.
    const size_t halfBytes = ((n / 2 + 1) * sizeof(FxComplex) + kAlign - 1) & ~(kAlign - 1);
    fft->block = FxCalloc(kAlign + halfBytes + n * sizeof(float));
    if (fft->block == nullptr)
    {
        HV_LOG(kHvLogError, kTag, "FftCreate: out of memory (length %llu)", static_cast<unsigned long long>(n));
        FftFree(fft);
        return nullptr;
    }
    char* base = static_cast<char*>(AlignUp(fft->block));
    fft->work = reinterpret_cast<FxComplex*>(base);
    fft->real = reinterpret_cast<float*>(base + halfBytes);
    if (!MakePlans(fft))
    {
        HV_LOG(kHvLogError, kTag, "FftCreate: no plan for length %llu", static_cast<unsigned long long>(n));
        FftFree(fft);
        return nullptr;
    }
    return fft;
}

void FftFree(Fft* fft)
{
    if (fft == nullptr)
        return;
    DestroyPlans(fft);
    FxFree(fft->block);
    FxFree(fft);
}

void FftForward(Fft* fft, float* buffer)
{
    if (fft == nullptr || buffer == nullptr)
        return;
    float* in = buffer;
    if (!PlanCanUse(buffer))
    {
        std::memcpy(fft->real, buffer, fft->n * sizeof(float));
        in = fft->real;
    }
    fftwf_execute_dft_r2c(fft->forwardPlan, in, reinterpret_cast<fftwf_complex*>(fft->work));
    if (fft->packed)
        FftRealToPacked(fft->work, buffer, fft->n);
    else
        FftRealToFull(fft->work, buffer, fft->n);
}

void FftInverse(Fft* fft, float* buffer)
{
    if (fft == nullptr || buffer == nullptr)
        return;
    if (fft->packed)
        FftPackedToReal(buffer, fft->work, fft->n);
    else
        FftFullToReal(buffer, fft->work, fft->n);
    float* out = PlanCanUse(buffer) ? buffer : fft->real;
    fftwf_execute_dft_c2r(fft->inversePlan, reinterpret_cast<fftwf_complex*>(fft->work), out);
    const float scale = 1.0f / static_cast<float>(fft->n);
    for (uint64_t i = 0; i < fft->n; ++i)
        buffer[i] = out[i] * scale;
}

void FftRealToFull(const FxComplex* half, float* full, uint64_t n)
{
    FxComplex* x = reinterpret_cast<FxComplex*>(full);
    const uint64_t nyquist = n / 2;
    for (uint64_t k = 0; k <= nyquist && k < n; ++k)
        x[k] = half[k];
    x[0].im = 0.0f;
    x[nyquist].im = 0.0f;
    for (uint64_t k = nyquist + 1; k < n; ++k)
        x[k] = ComplexConj(half[n - k]);
}

void FftRealToPacked(const FxComplex* half, float* packed, uint64_t n)
{
    packed[0] = half[0].re;
    if (n < 2)
        return;  // X[N/2] is X[0]: the buffer holds one value
    packed[1] = half[n / 2].re;
    for (uint64_t k = 1; k < n / 2; ++k)
    {
        packed[2 * k] = half[k].re;
        packed[2 * k + 1] = half[k].im;
    }
}

void FftFullToReal(const float* full, FxComplex* half, uint64_t n)
{
    const FxComplex* x = reinterpret_cast<const FxComplex*>(full);
    const uint64_t nyquist = n / 2;
    for (uint64_t k = 0; k <= nyquist; ++k)
        half[k] = x[k];
    half[0].im = 0.0f;
    half[nyquist].im = 0.0f;
}

void FftPackedToReal(const float* packed, FxComplex* half, uint64_t n)
{
    half[0] = { packed[0], 0.0f };
    if (n < 2)
        return;
    half[n / 2] = { packed[1], 0.0f };
    for (uint64_t k = 1; k < n / 2; ++k)
        half[k] = { packed[2 * k], packed[2 * k + 1] };
}

uint32_t FftLog2(uint64_t n)
{
    uint32_t bits = 0;
    for (uint64_t v = n - 1; n != 0 && v != 0; v >>= 1)
        ++bits;
    return bits;
}
