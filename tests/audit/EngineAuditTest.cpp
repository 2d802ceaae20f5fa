// The engine on the audio thread with every module switched on through its
// engine records, as a product with those controls would drive it, under the
// test host's allocation and lock counters: at every rate and host buffers of
// 1 to 4096 samples it allocates nothing, takes no lock but the hum
// analyser's spectrum lock (once per published frame, and when a reset
// clears it), and writes no NaN, infinity or subnormal.
#include "AudioThreadAudit.h"
#include "HvRestC.h"
#include "RestFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

struct ContainerDeleter
{
    void operator()(HvRestC* c) const { delete c; }
};
using ContainerPtr = std::unique_ptr<HvRestC, ContainerDeleter>;

ContainerPtr MakeContainer(float fs)
{
    ContainerPtr c(new HvRestC());
    HvRestContext* ctx = static_cast<HvRestContext*>(c->NewContext());
    ctx->sampleRate = fs;
    ctx->numIn = ctx->numOut = 2;
    ctx->productId = kHvRestProductVelmora;
    if (!c->CreateEffect(ctx))
    {
        delete ctx;
        ADD_FAILURE() << "CreateEffect refused " << fs;
    }
    return c;
}

int RecordIndex(HvRestC& c, const char* name)
{
    for (int i = 0; i < c.GetNumParams(); ++i)
        if (std::string(c.GetParam(i)->GetNameText()) == name)
            return i;
    ADD_FAILURE() << "no record " << name;
    return -1;
}

void SetRecord(HvRestC& c, const char* name, float value)
{
    const int i = RecordIndex(c, name);
    if (i >= 0)
        c.GetParam(i)->SetValue(value);
}

// Every module's switch, and the hum section's settings.
const char* const kSwitches[] = {
    "Drennic Enable", "Hum enable", "Buzz enable", "BW Lo Enable", "BW Hi Enable", "Pashko Enable",
    "Click enable",   "Crack enable", "Ulvetta enable", "Velmora enable",
};

void SwitchEverythingOn(HvRestC& c)
{
    for (const char* name : kSwitches)
        SetRecord(c, name, 1);
    SetRecord(c, "Hum freq", 50);
    SetRecord(c, "Hum #harm", 10);
    SetRecord(c, "BW Lo Freq", 12000);
    SetRecord(c, "BW Hi Freq", 30);
    c.Dispatcher(kRestSetHumAnalysis, 1, 1, nullptr, nullptr, 0.0f);
}

// Program, hum and noise, with stretches of silence in which every filter
// and the comb decay towards the subnormal range.
std::vector<float> Signal(double fs, double seconds, uint32_t seed)
{
    const size_t n = static_cast<size_t>(fs * seconds);
    std::vector<float> x(n);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / fs;
        const bool silent = std::fmod(t, 0.5) > 0.3;
        const double v = 0.3 * std::sin(2.0 * kPi * 50.0 * t) + 0.1 * std::sin(2.0 * kPi * 150.0 * t) +
                         0.2 * std::sin(2.0 * kPi * 1234.0 * t) + noise(random);
        x[i] = silent ? 0.0f : static_cast<float>(v);
    }
    return x;
}

struct Health
{
    uint64_t nans = 0;
    uint64_t infinities = 0;
    uint64_t subnormals = 0;

    void Count(const float* y, int64_t n)
    {
        for (int64_t i = 0; i < n; ++i)
            switch (std::fpclassify(y[i]))
            {
            case FP_NAN: ++nans; break;
            case FP_INFINITE: ++infinities; break;
            case FP_SUBNORMAL: ++subnormals; break;
            default: break;
            }
    }
};

struct Result
{
    AudioThreadAuditCounts audit;
    Health health;
    int64_t smallest = 1 << 30;
    int64_t largest = 0;
    uint64_t samples = 0;
};

// Plays x through the container in random host buffers of 1 to 4096 samples
// (the first ones 1 and 4096), counting only what happens inside Process.
// change(random) runs between buffers, outside the counted scope.
template <typename Change>
Result Play(HvRestC& c, const std::vector<float>& x, uint32_t seed, Change change)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> length(1, 4096);
    std::vector<float> l(4096), r(4096);
    Result result;
    AudioThreadAudit::Reset();
    size_t at = 0;
    for (int call = 0; at < x.size(); ++call)
    {
        change(random);
        int64_t n = call == 0 ? 1 : (call == 1 ? 4096 : length(random));
        n = std::min<int64_t>(n, static_cast<int64_t>(x.size() - at));
        for (int64_t i = 0; i < n; ++i)
            l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = x[at + static_cast<size_t>(i)];
        float* io[2] = { l.data(), r.data() };
        {
            const AudioThreadAudit::Scope audited;
            c.Process(io, io, n);
        }
        result.health.Count(l.data(), n);
        result.health.Count(r.data(), n);
        result.smallest = std::min(result.smallest, n);
        result.largest = std::max(result.largest, n);
        at += static_cast<size_t>(n);
    }
    result.samples = at;
    result.audit = AudioThreadAudit::Read();
    return result;
}

void ExpectClean(const Result& r)
{
    EXPECT_EQ(r.health.nans, 0u);
    EXPECT_EQ(r.health.infinities, 0u);
    EXPECT_EQ(r.health.subnormals, 0u);
    EXPECT_EQ(r.audit.allocations, 0u) << "allocations on the audio thread";
    if (r.audit.allocations != 0)
        for (const AudioThreadAuditSite& site : AudioThreadAudit::AllocationSites())
            ADD_FAILURE() << "allocated at " << site.where << " (" << site.calls << ")";
    EXPECT_EQ(r.smallest, 1);
    EXPECT_EQ(r.largest, 4096);
}

}  // namespace

TEST(EngineAudit, TheCountersSeeThisProcess)
{
    EXPECT_TRUE(AudioThreadAudit::IsInterposed());
}

class EngineAuditTest : public ::testing::TestWithParam<float>
{
};

TEST_P(EngineAuditTest, EveryModuleOnStaysCleanWithoutAllocatingOrLockingBeyondTheSpectrum)
{
    const float fs = GetParam();
    ContainerPtr c = MakeContainer(fs);
    SwitchEverythingOn(*c);
    const std::vector<float> x = Signal(fs, 3.0, static_cast<uint32_t>(fs));

    // Steady: the only lock is the spectrum records', once per frame of the
    // hum analyser (one row, a frame every hop of half its frame), and once
    // for each of the noise reduction's three records, cleared as it is
    // switched on in the first call.
    const Result steady = Play(*c, x, 1, [](std::mt19937&) {});
    ExpectClean(steady);
    HvRestSpectFormat format {};
    c->Dispatcher(kRestGetHumSpectrumFormat, 0, 0, &format, nullptr, 0.0f);
    const uint64_t hop = static_cast<uint64_t>(format.frameSize / 2);
    ASSERT_GT(hop, 0u);
    EXPECT_EQ(steady.audit.mutexLocks, steady.samples / hop + 3);
    for (const AudioThreadAuditSite& site : AudioThreadAudit::LockSites())
        EXPECT_NE(site.where.find("TimedLockEnter"), std::string::npos) << site.where;
    EXPECT_EQ(steady.audit.contendedLocks, 0u);

    // Automated: before every other buffer a random switch or hum setting
    // takes a random value, monitors included; crossfades, resets of the
    // analyser (the chain switched on) and comb moves all happen inside.
    const char* const settings[] = { "Drennic Enable", "Drennic mon", "Hum enable", "Hum freq", "Hum #harm",
                                     "Hum width", "Buzz enable", "Buzz freq", "Buzz width", "BW Lo Freq",
                                     "BW Lo Enable", "BW Hi Freq", "BW Hi Enable", "Drennic gain",
                                     "Drennic mon gain", "Pashko Enable", "Pashko mon", "Click enable",
                                     "Crack enable", "Ulvetta enable", "Ulvetta mon", "Velmora enable",
                                     "Velmora mon", "Enable" };
    uint64_t changes = 0;
    HvRestC& container = *c;
    int calls = 0;
    const Result automated = Play(container, x, 2, [&](std::mt19937& random) {
        // Now and then every switch and monitor at once, as a preset would:
        // all their crossfades queue in the same run.
        if (++calls % 16 == 0)
        {
            const float v = (calls / 16) % 2 ? 0.0f : 1.0f;
            for (const char* name : { "Enable", "Drennic Enable", "Pashko Enable", "Click enable", "Crack enable",
                                      "Ulvetta enable", "Drennic mon", "Pashko mon", "Ulvetta mon", "Velmora mon" })
                SetRecord(container, name, name[0] == 'E' ? 1.0f - v : v);
            changes += 10;
            return;
        }
        if (random() % 2 != 0)
            return;
        const char* name = settings[random() % (sizeof settings / sizeof settings[0])];
        const int index = RecordIndex(container, name);
        FxUIParam* p = container.GetParam(index);
        const float u = static_cast<float>(random() % 1000) / 999.0f;
        p->SetValue(p->GetMin() + u * (p->GetMax() - p->GetMin()));
        ++changes;
    });
    ExpectClean(automated);
    EXPECT_GT(changes, 20u);
    // Frames, plus the spectrum records cleared as modules are switched on.
    EXPECT_LE(automated.audit.mutexLocks, automated.samples / hop + 3 * changes);
    for (const AudioThreadAuditSite& site : AudioThreadAudit::LockSites())
        EXPECT_NE(site.where.find("TimedLockEnter"), std::string::npos) << site.where;
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineAuditTest, ::testing::Values(44100.0f, 48000.0f, 96000.0f, 192000.0f),
                         [](const ::testing::TestParamInfo<float>& p) {
                             return std::to_string(static_cast<int>(p.param)) + "Hz";
                         });
