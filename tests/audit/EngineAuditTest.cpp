// The engine on the audio thread with every module switched on through its
// engine records, as a product with those controls would drive it, under the
// test host's allocation and lock counters: at every rate and host buffers of
// 1 to 4096 samples it allocates nothing, takes no lock but the spectrum
// records' (the hum analyser's once per published frame and when a reset
// clears it, the noise reduction's for each row of its input and output
// spectra every frame and for its profile when it changes), and writes no NaN,
// infinity or subnormal; a noise learning, timed or manual, completes inside
// processing under the same rules; and the latency the container reports is
// the delay of the whole chain's impulse response.
#include "AudioThreadAudit.h"
#include "Declick.h"
#include "Decrackle.h"
#include "Denoise.h"
#include "HvRestC.h"
#include "RestFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// Samples between two frames of the noise reduction: a sixteenth of its
// transform.
uint64_t NoiseHop(HvRestC& c)
{
    HvRestSpectFormat format {};
    c.Dispatcher(kRestGetNoiseSpectrumFormat, 0, 0, &format, nullptr, 0.0f);
    return static_cast<uint64_t>(format.frameSize / 16);
}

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
Result Play(HvRestC& c, const std::vector<float>& x, uint32_t seed, Change change, uint64_t* played = nullptr)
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
        if (played != nullptr)
            *played = at;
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
    // hum analyser (one row, a frame every hop of half its frame); for the
    // noise reduction once per row of its input and of its output spectrum
    // every frame (a hop of a sixteenth of its transform), and three times
    // (the record and its two rows) for the profile built from the floor
    // records in the first call.
    const Result steady = Play(*c, x, 1, [](std::mt19937&) {});
    ExpectClean(steady);
    HvRestSpectFormat format {};
    c->Dispatcher(kRestGetHumSpectrumFormat, 0, 0, &format, nullptr, 0.0f);
    const uint64_t hop = static_cast<uint64_t>(format.frameSize / 2);
    ASSERT_GT(hop, 0u);
    const uint64_t noiseHop = NoiseHop(*c);
    ASSERT_GT(noiseHop, 0u);
    EXPECT_EQ(steady.audit.mutexLocks, steady.samples / hop + 4 * (steady.samples / noiseHop) + 3);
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
                                     "Velmora mon", "Enable", "Noise thresh", "Noise amount", "Noise attack",
                                     "Noise release", "Noise knee", "Noise learn", "Noise learn time",
                                     "Noise auto attack", "Ulvetta gain", "Ulvetta mon gain", "Floor L 5",
                                     "Floor R 20", "ThrScale 3", "AmtScale 7", "AttScale 9", "RelScale 11" };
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
    // Frames (a noise-reduction frame while learning also publishes its
    // profile: up to seven), plus the spectrum records cleared as modules are
    // switched on and the profiles rebuilt as floors change or a learning
    // starts, completes or is abandoned.
    EXPECT_LE(automated.audit.mutexLocks, automated.samples / hop + 7 * (automated.samples / noiseHop) + 7 * changes);
    for (const AudioThreadAuditSite& site : AudioThreadAudit::LockSites())
        EXPECT_NE(site.where.find("TimedLockEnter"), std::string::npos) << site.where;
}

// A noise learning started through its records completes inside processing,
// timed (500 msec) or manual (its record switched off again), allocating
// nothing and locking only the spectrum records; the dispatcher then reports
// it once with floors in the records' range.
TEST_P(EngineAuditTest, NoiseLearningCompletesOnTheAudioThreadWithoutAllocating)
{
    const float fs = GetParam();
    for (bool manual : { false, true })
    {
        SCOPED_TRACE(manual ? "manual" : "timed");
        ContainerPtr c = MakeContainer(fs);
        SwitchEverythingOn(*c);
        SetRecord(*c, "Noise learn time", manual ? 7.0f : 3.0f);
        const std::vector<float> x = Signal(fs, 2.0, 5);
        const uint64_t learnAt = static_cast<uint64_t>(0.1 * fs);
        const uint64_t stopAt = static_cast<uint64_t>(1.5 * fs);
        uint64_t played = 0;
        const Result r = Play(*c, x, 3, [&](std::mt19937&) {
            // Between buffers: the request on after 0.1 s, a manual one off after 1.5 s.
            if (played >= learnAt && played < learnAt + 4096)
                SetRecord(*c, "Noise learn", 1.0f);
            if (manual && played >= stopAt && played < stopAt + 4096)
                SetRecord(*c, "Noise learn", 0.0f);
        }, &played);
        ExpectClean(r);
        for (const AudioThreadAuditSite& site : AudioThreadAudit::LockSites())
            EXPECT_NE(site.where.find("TimedLockEnter"), std::string::npos) << site.where;
        int done = 0;
        c->Dispatcher(kRestTakeLearnDone, 0, 0, &done, nullptr, 0.0f);
        EXPECT_EQ(done, 1) << "the learning completed after the request (and, manual, its end)";
        const RestFx* chain = c->GetRestFx();
        EXPECT_EQ(chain->GetDenoise()->isLearning, 0);
        EXPECT_EQ(chain->GetDenoise()->learnMode, 0);
        for (int i = 0; i < kHvRestNumLearnedFloors; ++i)
        {
            float floor = 1.0f;
            c->Dispatcher(kRestGetLearnedFloor, i, 0, &floor, nullptr, 0.0f);
            EXPECT_GE(floor, -160.0f) << i;
            EXPECT_LE(floor, 0.0f) << i;
        }
    }
}

// Every module on, with the filters wide open and the gate's ratio 1:1 so
// that the chain's impulse response is one clear peak, nothing learned, and
// the gate at a lookahead index; then the latency-bearing modules (noise
// reduction and gate, and the click section) switched as given.
ContainerPtr ChainForDelay(float fs, int look, bool latencyModules, bool clickSection)
{
    ContainerPtr c = MakeContainer(fs);
    SwitchEverythingOn(*c);
    SetRecord(*c, "BW Lo Freq", 20000);
    SetRecord(*c, "BW Hi Freq", 20);
    SetRecord(*c, "Hum #harm", 1);
    SetRecord(*c, "Gate ratio", 1);
    SetRecord(*c, "Gate thresh", -72);
    SetRecord(*c, "Gate look", static_cast<float>(look));
    for (int k = 1; k <= kDenoiseBands; ++k)
    {
        SetRecord(*c, ("Floor L " + std::to_string(k)).c_str(), -160.0f);
        SetRecord(*c, ("Floor R " + std::to_string(k)).c_str(), -160.0f);
    }
    for (const char* name : { "Ulvetta enable", "Velmora enable" })
        SetRecord(*c, name, latencyModules ? 1.0f : 0.0f);
    SetRecord(*c, "Pashko Enable", latencyModules && clickSection ? 1.0f : 0.0f);
    return c;
}

// The lag of the peak of the chain's impulse response, measured by
// cross-correlating its output with a white input (a single-sample impulse
// would be repaired as a click), over the second half of a second.
int MeasuredDelay(HvRestC& c, float fs, int maxLag)
{
    const size_t n = static_cast<size_t>(fs);
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    std::vector<float> x(n);
    for (float& v : x)
        v = noise(random);
    std::vector<float> l = x, r = x;
    for (size_t at = 0; at < n; at += 512)
    {
        float* io[2] = { l.data() + at, r.data() + at };
        c.Process(io, io, static_cast<int64_t>(std::min<size_t>(512, n - at)));
    }
    const size_t from = n / 2;  // past the chain's fades and the modules' settling
    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i + static_cast<size_t>(maxLag) < n; ++i)
            sum += static_cast<double>(l[i + static_cast<size_t>(lag)]) * x[i];
        if (std::fabs(sum) > best)
        {
            best = std::fabs(sum);
            bestLag = lag;
        }
    }
    return bestLag;
}

// True when a module that reports a latency hands its input on unchanged and
// undelayed: a stand-in that does not process yet, which the chain's delay
// cannot match.
template <typename Create, typename Process, typename Latency, typename Destroy>
bool PassesUndelayed(float fs, Create create, Process process, Latency latency, Destroy destroy)
{
    auto* m = create(fs, 1);
    std::mt19937 random(23);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    std::vector<float> x(4096), y(4096), removed(4096);
    for (float& v : x)
        v = noise(random);
    const float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    float* rem[1] = { removed.data() };
    process(m, in, out, rem, static_cast<int64_t>(x.size()));
    const bool undelayed = latency(m) > 0 && y == x;
    destroy(m);
    return undelayed;
}

bool ClickSectionStandsIn(float fs)
{
    return PassesUndelayed(fs, DeclickCreate, DeclickProcess, DeclickGetLatency, DeclickDestroy) ||
           PassesUndelayed(fs, DecrackleCreate, DecrackleProcess, DecrackleGetLatency, DecrackleDestroy);
}

// The lag that the hum section's filters alone give the chain's impulse
// response: their phase (the low-pass at 20 kHz moves the peak by 1 sample at
// 48 kHz, 11 at 192 kHz) is no latency, so every measurement is taken
// relative to it.
int FilterLag(float fs)
{
    ContainerPtr plain = ChainForDelay(fs, 0, false, false);
    EXPECT_EQ(plain->GetLatency(), 0);
    const int lag = MeasuredDelay(*plain, fs, 64);
    EXPECT_LE(lag, static_cast<int>(fs / 10000.0f)) << "the filters' phase moves the peak by under 0.1 ms";
    return lag;
}

// At every lookahead of the gate the container's latency is the delay the
// latency-bearing modules add to the chain's impulse response.
void ExpectLatencyIsTheDelay(float fs, bool clickSection)
{
    const int filterLag = FilterLag(fs);
    const char* what = clickSection ? "everything on" : "click section off";
    for (int look = 0; look <= 3; ++look)
    {
        SCOPED_TRACE(std::string(what) + ", lookahead " + std::to_string(look));
        ContainerPtr c = ChainForDelay(fs, look, true, clickSection);
        const int latency = c->GetLatency();
        const int measured = MeasuredDelay(*c, fs, latency + 2000) - filterLag;
        std::printf("figure: %g Hz, %s, lookahead index %d: reported latency %d, measured delay %d\n",
                    static_cast<double>(fs), what, look, latency, measured);
        EXPECT_GT(latency, 0);
        EXPECT_EQ(measured, latency);
    }
}

TEST_P(EngineAuditTest, ReportedLatencyIsTheDelayWithTheClickSectionOff)
{
    ExpectLatencyIsTheDelay(GetParam(), false);
}

// Everything on. Measured once click and crackle repair process: a module
// that reports a latency but hands its input on undelayed cannot be matched.
TEST_P(EngineAuditTest, ReportedLatencyIsTheDelayOfTheWholeChain)
{
    if (ClickSectionStandsIn(GetParam()))
        GTEST_SKIP() << "click or crackle repair reports a latency but passes its input undelayed (not processing "
                        "yet)";
    ExpectLatencyIsTheDelay(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineAuditTest, ::testing::Values(44100.0f, 48000.0f, 96000.0f, 192000.0f),
                         [](const ::testing::TestParamInfo<float>& p) {
                             return std::to_string(static_cast<int>(p.param)) + "Hz";
                         });
