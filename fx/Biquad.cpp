/*
 * Designs second-order filter sections and runs them over blocks of audio. Each design turns a
 * sample rate, a frequency and the shape's settings into five coefficients with a0 normalised to
 * 1, and falls back to the identity when the input is NaN or the result is unusable. EqObjDesign
 * picks the design for an equaliser band. The runners apply coefficients that are fixed, ramped
 * per sample, or crossfaded between two sets, and keep two doubles of state per channel between
 * calls. The multichannel runners also move the caller's buffer pointers on by the block length,
 * so consecutive segments can be run without adjusting them.
 */
#include "Biquad.h"

#include "MathSafe.h"

#include <cmath>

// The fields are b0, b1, b2, a1, a2; with b0 = 1 and the rest 0 the output equals the input.
const BiquadCoeffs kBiquadIdentity = { 1.0, 0.0, 0.0, 0.0, 0.0 };

// kEqTypeLowpass2 has a design below but no name in this table.
const EqTypeName EqTypeNames[kEqTypeNameCount] = {
    { kEqTypePeak, "P-metric" },   { kEqTypeLowShelf, "Lo Shelf" },        { kEqTypeHighShelf, "Hi Shelf" },
    { kEqTypeVintageLowShelf, "Vint LS" }, { kEqTypeVintageHighShelf, "Vint HS" }, { kEqTypeLowpass, "Lopass" },
    { kEqTypeHighpass, "Hipass" }, { kEqTypeNotch, "Notch" },              { kEqTypeBandpass, "Bandp" },
    { kEqTypeResLowShelf, "Res LS" }, { kEqTypeResHighShelf, "Res HS" },
};

namespace
{
const double kPi = 3.141592653589793;
const double kTwoPi = 6.283185307179586;
const double kLn2 = 0.69314718055995;
const float kHalfSqrt2 = 0.70710677f;
const float kSqrt2 = 1.4142135f;
const float kShelfQ = 0.70710677f;
// One cent is 1/1200 octave. The float is slightly above the double used for the comparison, so a
// bandwidth of exactly this float value is kept as it is.
const float kOneCentOct = 0.00083333335f;
const double kOneCentOctCompare = 0.0008333333333333334;
// The shelf frequency stays between 1e-4 and pi * (1 - 1e-4) radians, which keeps the warping
// factor m of BiquadDesignShelf2Q strictly between -1 and 1.
const double kShelfMinW = 1e-4;
const double kShelfMaxW = 3.141278494324434;

// Each point pairs a Q with the factor by which BiquadDesignVintageShelf shifts the corner
// frequency.
const PwlPoint kVintagePoints[] = { { 0.70710677f, 0.53f }, { 1.0f, 0.66f }, { 1.2f, 0.74f }, { 1.4142135f, 0.8f } };
}

const PwlTable kEqVintageShelfTable = { kVintagePoints, 4 };

namespace
{
bool IsNaN(float x)
{
    // NaN is the only value unequal to itself. The designs test for it first because every
    // comparison with NaN is false, so a clamp such as ClampToNyquist would hand it on.
    return x != x;
}

bool AnyNaN(float a, float b, float c)
{
    return IsNaN(a) || IsNaN(b) || IsNaN(c);
}

bool AnyNaN(float a, float b, float c, float d)
{
    return AnyNaN(a, b, c) || IsNaN(d);
}

// The last line of every design: coefficients that are not finite, or whose
// poles are not strictly inside the unit circle, would blow the filter state
// up; the identity is the safe pass-through.
BiquadCoeffs Guarded(const BiquadCoeffs& c)
{
    const bool finite = std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1)
        && std::isfinite(c.a2);
    // This is the stability triangle of a second-order denominator. For a2 = 0.5 it admits |a1|
    // below 1.5; a1 = -1.6 would put a pole at about 1.17.
    const bool stable = std::fabs(c.a2) < 1.0 && std::fabs(c.a1) < 1.0 + c.a2;
    return finite && stable ? c : kBiquadIdentity;
}

BiquadCoeffs PassWithGain(float gain)
{
    // The guard still matters here: an infinite gain turns into the identity.
    return Guarded({ gain, 0.0, 0.0, 0.0, 0.0 });
}

// f clamped to [0, fs/2] in float.
float ClampToNyquist(float fs, float f)
{
    const float nyquist = fs * 0.5f;
    if (f < 0.0f)
        return 0.0f;
    return f > nyquist ? nyquist : f;
}

// Radian frequency 2*pi*f/fs; +-1e10 for fs = 0.
double RadianFreq(float fs, float f)
{
    return MathDivSafe(kTwoPi * f, fs);
}

// Poles shared by the low- and high-pass types: a conjugate pair at the
// one-pole radius of fc / sqrt(2).
struct PolePair
{
    float fc;
    double a1;
    double a2;
    double lowSum;   // 1 - 2pc + p^2: the denominator at DC
    double highSum;  // 1 + 2pc + p^2: the denominator at fs/2
};

PolePair DesignPolePair(float fs, float f)
{
    PolePair pp;
    pp.fc = ClampToNyquist(fs, f);
    // The pole angle and the pole radius are both taken at this lowered frequency, not at fc.
    const float fp = static_cast<float>(pp.fc / 1.4142135623731);
    const double c = std::cos(RadianFreq(fs, fp));
    const double p = OnePoleCoeff(fs, fp);
    // A pair at radius p and angle w has the denominator 1 - 2p cos(w) z^-1 + p^2 z^-2, where c is
    // the cosine.
    pp.a1 = -2.0 * p * c;
    pp.a2 = p * p;
    pp.lowSum = 1.0 - 2.0 * p * c + p * p;
    pp.highSum = 1.0 + 2.0 * p * c + p * p;
    return pp;
}

// Low-pass types: at or below 0 Hz the poles sit on the unit circle (the
// state would grow without bound), so the identity; at fs/2 a plain gain.
bool LowpassDegenerate(float fs, float f, float gain)
{
    // Written as !(f > 0) so that zero and negative frequencies are both caught; zero would give a
    // pole radius of 1.
    return AnyNaN(fs, f, gain) || !(f > 0.0f);
}

// Upper band edge at most fs/2 and the bandwidth of the band-pass forms:
// m = tan((w*F - w/F) / 2) with F = 2^(bw/2), capped at pi/w.
double EdgeWidthTan(double w, double edgeFactor)
{
    const double cap = MathDivSafe(kPi, w);
    // The lower edge is derived from the capped factor, so both edges move in together. At w =
    // pi/2 a width of 4 octaves asks for a factor of 4 but gets 2: the edges become pi and pi/4,
    // and m = tan(3 pi/8), about 2.41.
    const double factor = edgeFactor > cap ? cap : edgeFactor;
    const double lower = MathDivSafe(w, factor);
    return MathTanSafe((factor * w - lower) / 2.0);
}
}

double OnePoleCoeff(float fs, float f)
{
    const double c = std::cos(RadianFreq(fs, f));
    // Setting the power response of a one-pole low-pass to one half at f gives p^2 + d p + 1 = 0
    // with d = 2 cos(w) - 4. The two roots multiply to 1, so taking the smaller one keeps the pole
    // inside the unit circle. At fs/4 the cosine is 0, d is -4 and p is about 0.268; at 0 Hz p is
    // 1.
    const double d = 2.0 * c - 4.0;
    const double r = d * d - 4.0;
    const double p = (-d - (r < 0.0 ? 0.0 : std::sqrt(r))) / 2.0;
    return std::isfinite(p) ? p : 0.0;
}

BiquadCoeffs BiquadDesignLowpass(float fs, float f, float gain)
{
    if (LowpassDegenerate(fs, f, gain))
        return kBiquadIdentity;
    const PolePair pp = DesignPolePair(fs, f);
    // An exact comparison works because ClampToNyquist returns this same product when it limits
    // the frequency.
    if (pp.fc == fs * 0.5f)
        return PassWithGain(gain);
    // Two equal taps put one zero at fs/2. They sum to lowSum * gain, so the response at DC is
    // exactly the gain.
    const double b = pp.lowSum * gain * 0.5;
    return Guarded({ b, b, 0.0, pp.a1, pp.a2 });
}

BiquadCoeffs BiquadDesignLowpass2(float fs, float f, float gain)
{
    if (LowpassDegenerate(fs, f, gain))
        return kBiquadIdentity;
    const PolePair pp = DesignPolePair(fs, f);
    if (pp.fc == fs * 0.5f)
        return PassWithGain(gain);
    // The taps 1, 2, 1 put a double zero at fs/2 and sum to 4b, hence the quarter for the same DC
    // gain.
    const double b = pp.lowSum * gain * 0.25;
    return Guarded({ b, 2.0 * b, b, pp.a1, pp.a2 });
}

BiquadCoeffs BiquadDesignHighpass2(float fs, float f, float gain)
{
    if (AnyNaN(fs, f, gain))
        return kBiquadIdentity;
    const PolePair pp = DesignPolePair(fs, f);
    // With the corner at 0 Hz there is nothing to remove, so only the gain is left.
    if (f < 0.0f || pp.fc == 0.0f)
        return PassWithGain(gain);
    // The taps 1, -2, 1 put a double zero at DC; at fs/2 their magnitudes add up to 4b, so the
    // gain is reached there.
    const double b = pp.highSum * gain * 0.25;
    return Guarded({ b, -2.0 * b, b, pp.a1, pp.a2 });
}

BiquadCoeffs BiquadDesignPeak(float fs, float f, float bandwidthOct, float gainDb, float gain)
{
    if (AnyNaN(fs, f, bandwidthOct, gainDb) || IsNaN(gain))
        return kBiquadIdentity;
    const double a = std::pow(10.0, gainDb / 20.0);
    const double w = RadianFreq(fs, ClampToNyquist(fs, f));

    // The band's upper edge w * 2^(bw/2) stays at or below pi.
    const float cap = static_cast<float>(2.0 * (std::log(kPi) - MathLogSafe(w)) / kLn2);
    // The cap is the width in octaves at which the upper edge reaches pi. For w = pi/4 that is 4
    // octaves, two on each side of the centre.
    const float bw = bandwidthOct < cap ? bandwidthOct : cap;
    // No width (asked for, or left at fs/2) puts the poles on the unit circle.
    if (!(bw > 0.0f))
        return kBiquadIdentity;

    const double sinW = std::sin(w);
    const double cosW = std::cos(w);
    // The factor w / sin(w) makes up for the bilinear transform's squeezing of bandwidth towards
    // fs/2.
    const double o = MathDivSafe(bw * w * kLn2, 2.0 * sinW);
    const double alpha = std::sinh(o) * sinW;
    const double rootA = std::sqrt(a);
    // Dividing by the root of the linear gain gives the pole width; the numerator gets the
    // matching product through a. If a has underflowed to 0, a large constant replaces the
    // quotient.
    const double u = (a < 0.0 || rootA == 0.0) ? (alpha >= 0.0 ? 1e10 : -1e10) : alpha / rootA;
    const double k = (1.0 - u) / (1.0 + u);
    // A cosine of 1 means 0 Hz, where no peak can be placed.
    if (cosW >= 1.0 || k <= -1.0)
        return kBiquadIdentity;
    // The response is a * gain at the centre and gain at DC and fs/2. At 0 dB a is 1, so b0 =
    // gain, b2 = k * gain and b1 = a1 * gain, and the section is flat.
    const double b0 = ((1.0 - k) * a + (1.0 + k)) * gain / 2.0;
    const double b1 = -(1.0 + k) * cosW * gain;
    const double b2 = ((1.0 + k) - (1.0 - k) * a) * gain / 2.0;
    return Guarded({ b0, b1, b2, -(1.0 + k) * cosW, k });
}

BiquadCoeffs BiquadDesignNotch(float fs, float f, float bandwidthOct, float gain)
{
    if (AnyNaN(fs, f, bandwidthOct, gain))
        return kBiquadIdentity;
    const double w = RadianFreq(fs, ClampToNyquist(fs, f));
    // A notch without width would have its poles on its zeros on the unit circle, so zero and
    // negative widths are raised to one cent; the peak and the band-pass return the identity for
    // them.
    const float bw = bandwidthOct < kOneCentOctCompare ? kOneCentOct : bandwidthOct;
    const double m = EdgeWidthTan(w, std::pow(2.0, bw / 2.0));
    // k becomes a2, the squared radius of a conjugate pole pair. It nears 1 as the notch narrows:
    // m = 0.01 gives about 0.98, m = 1 gives 0.
    const double k = MathDivSafe(1.0 - m, 1.0 + m);
    const double cosW = std::cos(w);
    if (cosW >= 1.0 || k <= -1.0)
        return kBiquadIdentity;
    // Equal outer taps with b1 = -2 cos(w) * b0 put the zeros on the unit circle at the notch
    // frequency, while DC and fs/2 pass at the given gain.
    const double b0 = (1.0 + k) * 0.5 * gain;
    const double b1 = (1.0 + k) * -cosW * gain;
    return Guarded({ b0, b1, b0, (1.0 + k) * -cosW, k });
}

BiquadCoeffs BiquadDesignBandpass(float fs, float f, float bandwidthOct, float gain)
{
    // No width puts the poles on the unit circle, a negative one outside it.
    if (AnyNaN(fs, f, bandwidthOct, gain) || !(bandwidthOct > 0.0f))
        return kBiquadIdentity;
    const double w = RadianFreq(fs, ClampToNyquist(fs, f));
    const double m = EdgeWidthTan(w, std::pow(2.0, bandwidthOct / 2.0));
    const double k = MathDivSafe(1.0 - m, 1.0 + m);
    const double cosW = std::cos(w);
    if (MathNegPart(-cosW) >= 1.0 || MathNegPart(k) >= 1.0)
        return kBiquadIdentity;
    // The zeros lie at DC and fs/2. For k below 1 this b0 is negative, and the response at the
    // centre frequency is -gain.
    const double b0 = (k - 1.0) * 0.5 * gain;
    return Guarded({ b0, 0.0, -b0, -cosW * (1.0 + k), k });
}

BiquadCoeffs BiquadDesignShelf2Q(float fs, float f, float gainDb, float qZero, float qPole, float gain, bool high)
{
    if (AnyNaN(fs, f, gainDb, qZero) || IsNaN(qPole) || IsNaN(gain))
        return kBiquadIdentity;
    double w;
    // A zero sample rate goes straight to the limit that an infinite quotient of the same sign
    // would be clamped to.
    if (fs == 0.0f)
        w = f >= 0.0f ? kShelfMaxW : kShelfMinW;
    else
        w = kTwoPi * f / fs;
    w = w < kShelfMinW ? kShelfMinW : (w > kShelfMaxW ? kShelfMaxW : w);

    const double a = std::pow(10.0, gainDb / 20.0);
    // The shelf is designed at fs/4 and then moved to w by replacing z^-1 with (z^-1 + m) / (1 + m
    // z^-1). At w = pi/2, m is 0 and the coefficients reduce to a0 = p, a1 = wd and a2 = mm.
    const double m = MathTanSafe((w - 1.5707963267948966) / 2.0);
    const double m2 = m * m;

    const double s = a < 0.0 ? 0.0 : std::sqrt(a);
    const double sq = s * s;
    const double r = a * a - sq;
    // The quotient reduces to 1/a, so t is a^(-1/4). At 12 dB a is about 3.98 and t about 0.708.
    // Near 0 dB numerator and denominator both vanish, so t is set to 1 directly.
    const double t = std::fabs(r) <= 1e-6 ? 1.0 : std::pow(MathDivSafe(sq - 1.0, r), 0.25);
    const double t2 = t * t;

    // The sign decides which end of the spectrum gets the gain: it swaps the roles of DC and fs/2
    // in the design at fs/4.
    const double sigma = high ? 2.0 : -2.0;
    // Q is held at 0.5 or more; at 0.5 the two poles of the design at fs/4 coincide on the real
    // axis.
    const double kp = 1.0 / (qPole > 0.5f ? qPole : 0.5f);
    const double kz = 1.0 / (qZero > 0.5f ? qZero : 0.5f);

    const double p = t2 + 1.0 + kp * t;
    const double mm = t2 + 1.0 - kp * t;
    const double wd = (1.0 - t2) * sigma;
    const double a0 = wd * m + p + mm * m2;
    const double a1 = (mm + p) * 2.0 * m + (m2 + 1.0) * wd;
    const double a2 = p * m2 + wd * m + mm;

    // Outside the case of t = 1, v is a^(1/4), the inverse of t. Zeros scaled by v and poles by t
    // make the shelf end v^2 / t^2 = a, while the other end stays at 1.
    const double v = s * t;
    const double kzv = kz * v;
    const double g = v * v + 1.0;
    const double vn = (1.0 - v * v) * sigma;
    const double b0 = (kzv + g) + vn * m + (g - kzv) * m2;
    const double b1 = 2.0 * g * 2.0 * m + (m2 + 1.0) * vn;
    const double b2 = (kzv + g) * m2 + vn * m + (g - kzv);

    // Dividing by a0 normalises the section, since the runners assume a leading coefficient of 1.
    // The extra gain multiplies the numerator only and leaves the poles alone.
    const double j = a0 == 0.0 ? 1e10 : 1.0 / a0;
    return Guarded({ j * b0 * gain, j * b1 * gain, j * b2 * gain, j * a1, j * a2 });
}

BiquadCoeffs BiquadDesignShelf(float fs, float f, float gainDb, float q, float gain, bool high)
{
    // With one Q for zeros and poles, a cut is the mirror image of the equal boost.
    return BiquadDesignShelf2Q(fs, f, gainDb, q, q, gain, high);
}

BiquadCoeffs BiquadDesignVintageShelf(float fs, float f, float gainDb, float q, float gain, bool high)
{
    if (AnyNaN(fs, f, gainDb, q) || IsNaN(gain))
        return kBiquadIdentity;
    const double g = std::fabs(gainDb);
    // The Q is limited to the range the shift table covers, which also keeps r below between 0 and
    // 1 as the blend between the two ends' slopes.
    const float qc = q < kHalfSqrt2 ? kHalfSqrt2 : (q > kSqrt2 ? kSqrt2 : q);
    const double scale = PwlTableLookup(kEqVintageShelfTable, qc);
    const double r = (static_cast<double>(qc) - kHalfSqrt2) / kHalfSqrt2;
    // The table factors are below 1, so a high shelf moves down and a low shelf moves up. A factor
    // of 0.53 turns 1000 Hz into 530 Hz or about 1887 Hz.
    const float fShifted = static_cast<float>(high ? f * scale : f / scale);
    // The two Qs spread apart as the gain grows. At the lowest Q and 12 dB, u is 0.707 - 12 *
    // 0.0115 = 0.569 and v is 0.707 + 12 * 0.032944 = 1.102. Beyond about 18 dB u drops under 0.5
    // there, and BiquadDesignShelf2Q holds it at that floor.
    const float u = static_cast<float>(qc + g * (-0.027222 * r - 0.0115 * (1.0 - r)));
    const float v = static_cast<float>(qc + g * (0.032944 * (1.0 - r) + 0.063333 * r));
    // The zeros take the broader Q on a boost and the poles on a cut.
    if (gainDb >= 0.0f)
        return BiquadDesignShelf2Q(fs, fShifted, gainDb, v, u, gain, high);
    // Swapping the Qs makes the zeros of the cut the poles of the equal boost, so the two curves
    // mirror each other.
    return BiquadDesignShelf2Q(fs, fShifted, gainDb, u, v, gain, high);
}

BiquadCoeffs BiquadDesignLowShelf(float fs, float f, float gainDb, float gain)
{
    return BiquadDesignShelf(fs, f, gainDb, kShelfQ, gain, false);
}

BiquadCoeffs BiquadDesignHighShelf(float fs, float f, float gainDb, float gain)
{
    return BiquadDesignShelf(fs, f, gainDb, kShelfQ, gain, true);
}

BiquadCoeffs BiquadDesignResLowShelf(float fs, float f, float gainDb, float q, float gain)
{
    return BiquadDesignShelf(fs, f, gainDb, q, gain, false);
}

BiquadCoeffs BiquadDesignResHighShelf(float fs, float f, float gainDb, float q, float gain)
{
    return BiquadDesignShelf(fs, f, gainDb, q, gain, true);
}

BiquadCoeffs BiquadDesignVintageLowShelf(float fs, float f, float gainDb, float q, float gain)
{
    return BiquadDesignVintageShelf(fs, f, gainDb, q, gain, false);
}

BiquadCoeffs BiquadDesignVintageHighShelf(float fs, float f, float gainDb, float q, float gain)
{
    return BiquadDesignVintageShelf(fs, f, gainDb, q, gain, true);
}

BiquadCoeffs EqObjDesign(int type, const EqBand& band)
{
    const float fs = band.sampleRate;
    switch (type)
    {
    case kEqTypeLowpass: return BiquadDesignLowpass(fs, band.freq, band.gain);
    case kEqTypeLowpass2: return BiquadDesignLowpass2(fs, band.freq, band.gain);
    case kEqTypeHighpass: return BiquadDesignHighpass2(fs, band.freq, band.gain);
    // band.q is a bandwidth in octaves for the peak, notch and band-pass types, but a Q for the
    // vintage and resonant shelves. The plain shelves ignore it and use kShelfQ.
    case kEqTypePeak: return BiquadDesignPeak(fs, band.freq, band.q, band.gainDb, band.gain);
    case kEqTypeNotch: return BiquadDesignNotch(fs, band.freq, band.q, band.gain);
    case kEqTypeBandpass: return BiquadDesignBandpass(fs, band.freq, band.q, band.gain);
    case kEqTypeLowShelf: return BiquadDesignLowShelf(fs, band.freq, band.gainDb, band.gain);
    case kEqTypeHighShelf: return BiquadDesignHighShelf(fs, band.freq, band.gainDb, band.gain);
    case kEqTypeVintageLowShelf: return BiquadDesignVintageLowShelf(fs, band.freq, band.gainDb, band.q, band.gain);
    case kEqTypeVintageHighShelf: return BiquadDesignVintageHighShelf(fs, band.freq, band.gainDb, band.q, band.gain);
    case kEqTypeResLowShelf: return BiquadDesignResLowShelf(fs, band.freq, band.gainDb, band.q, band.gain);
    case kEqTypeResHighShelf: return BiquadDesignResHighShelf(fs, band.freq, band.gainDb, band.q, band.gain);
    default: return kBiquadIdentity;
    }
}

// ---------------------------------------------------------------------------
// Runners. One step of direct form II: w = x - a1 w1 - a2 w2;
// y = b0 w + b1 w1 + b2 w2. The states live in locals for the whole block and
// are written back at the end.
//
// The arithmetic keeps exactly this order, so results are the same to the bit
// on every build. Speed: a biquad's recursion over time is serial; across
// channels there is no dependency: stereo pairs run in one loop on
// two-lane vectors, which halves the arithmetic and lets the two chains
// overlap. The mono and the paired steps do the same operations in the same
// order, so a channel's output does not depend on how channels are grouped.

namespace
{
#if defined(__GNUC__)
// GCC's loop and SLP vectorisers do not vectorise the pair through the
// recursion by themselves; the vector extension states it directly.
typedef double Double2 __attribute__((vector_size(16)));

inline Double2 MakeDouble2(double a, double b)
{
    return Double2 { a, b };
}
#else
// Where the vector extension is absent, this type supplies just the operations StepPair and the
// state copies use, lane by lane and in the same order.
struct Double2
{
    double lane[2];
    double operator[](int k) const { return lane[k]; }
};

inline Double2 MakeDouble2(double a, double b)
{
    return Double2 { { a, b } };
}
inline Double2 operator+(Double2 a, Double2 b)
{
    return MakeDouble2(a[0] + b[0], a[1] + b[1]);
}
inline Double2 operator-(Double2 a, Double2 b)
{
    return MakeDouble2(a[0] - b[0], a[1] - b[1]);
}
inline Double2 operator*(double s, Double2 v)
{
    return MakeDouble2(s * v[0], s * v[1]);
}
#endif

inline double Step(double x, const BiquadCoeffs& c, double& w1, double& w2)
{
    // The output must be formed before the delay cells shift, since it needs the old w1 and w2.
    // From a zero state an input of 1 gives b0; a following 0 gives b1 - a1 * b0.
    const double w = x - c.a1 * w1 - c.a2 * w2;
    const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
    w2 = w1;
    w1 = w;
    return y;
}

inline Double2 StepPair(Double2 x, const BiquadCoeffs& c, Double2& w1, Double2& w2)
{
    const Double2 w = x - c.a1 * w1 - c.a2 * w2;
    const Double2 y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
    w2 = w1;
    w1 = w;
    return y;
}

// The {w1, w2} states of two channels as one vector per delay cell.
struct PairState
{
    Double2 w1;
    Double2 w2;
};

inline PairState LoadPair(double* const states[2])
{
    // Memory holds both delay cells of one channel together; the vectors hold one cell of both
    // channels, so loading transposes the 2 by 2 block and StorePair transposes it back.
    return { MakeDouble2(states[0][0], states[1][0]), MakeDouble2(states[0][1], states[1][1]) };
}

inline void StorePair(const PairState& s, double* const states[2])
{
    for (int k = 0; k < 2; ++k)
    {
        states[k][0] = s.w1[k];
        states[k][1] = s.w2[k];
    }
}

inline void StepCoeffs(BiquadCoeffs& c, const BiquadCoeffs& inc)
{
    c.b0 += inc.b0;
    c.b1 += inc.b1;
    c.b2 += inc.b2;
    c.a1 += inc.a1;
    c.a2 += inc.a2;
}

inline float Mix(float weight, double yOld, double yNew)
{
    // Both outputs are rounded to float before they are weighted. The single and paired crossfades
    // share this function, which keeps their results identical.
    return (1.0f - weight) * static_cast<float>(yOld) + weight * static_cast<float>(yNew);
}

// Calls body(i) for i = 0..n-1, unrolled by four with a scalar tail.
template <typename Body>
inline void Unrolled4(uint64_t n, Body body)
{
    uint64_t i = 0;
    // Writing i + 4 <= n avoids an unsigned n - 4, which would wrap for short blocks. For n = 10,
    // two rounds cover 0 to 7 and the tail runs 8 and 9. The ascending order matters because the
    // bodies carry filter state.
    for (; i + 4 <= n; i += 4)
    {
        body(i);
        body(i + 1);
        body(i + 2);
        body(i + 3);
    }
    for (; i < n; ++i)
        body(i);
}

void RunFixedPair(float* const in[2], float* const out[2], uint64_t n, const BiquadCoeffs& coeffs,
                  double* const states[2])
{
    const BiquadCoeffs c = coeffs;
    const float* in0 = in[0];
    const float* in1 = in[1];
    float* out0 = out[0];
    float* out1 = out[1];
    PairState s = LoadPair(states);
    Unrolled4(n, [&](uint64_t i) {
        // Both inputs are read before either output is written, so each channel may be filtered in
        // place.
        const Double2 y = StepPair(MakeDouble2(in0[i], in1[i]), c, s.w1, s.w2);
        out0[i] = static_cast<float>(y[0]);
        out1[i] = static_cast<float>(y[1]);
    });
    StorePair(s, states);
}

void RunInterpSingle(const float* in, float* out, uint64_t n, BiquadCoeffs& coeffs, const BiquadCoeffs& inc,
                     double state[2])
{
    BiquadCoeffs c = coeffs;
    double w1 = state[0];
    double w2 = state[1];
    Unrolled4(n, [&](uint64_t i) {
        // The step comes before the sample: the first sample already uses start + inc and the last
        // one start + n * inc, so a ramp ends on its target, up to rounding.
        StepCoeffs(c, inc);
        out[i] = static_cast<float>(Step(in[i], c, w1, w2));
    });
    state[0] = w1;
    state[1] = w2;
    // The coefficients reached go back to the caller, so the next block continues the ramp.
    coeffs = c;
}

void RunInterpPair(float* const in[2], float* const out[2], uint64_t n, BiquadCoeffs& coeffs,
                   const BiquadCoeffs& inc, double* const states[2])
{
    BiquadCoeffs c = coeffs;
    const float* in0 = in[0];
    const float* in1 = in[1];
    float* out0 = out[0];
    float* out1 = out[1];
    PairState s = LoadPair(states);
    Unrolled4(n, [&](uint64_t i) {
        StepCoeffs(c, inc);
        const Double2 y = StepPair(MakeDouble2(in0[i], in1[i]), c, s.w1, s.w2);
        out0[i] = static_cast<float>(y[0]);
        out1[i] = static_cast<float>(y[1]);
    });
    StorePair(s, states);
    coeffs = c;
}

float RunCrossfadeSingle(const float* in, float* out, uint64_t n, const BiquadCoeffs& oldCoeffs, double oldState[2],
                         const BiquadCoeffs& newCoeffs, double newState[2], float weight, float step)
{
    const BiquadCoeffs co = oldCoeffs;
    const BiquadCoeffs cn = newCoeffs;
    double o1 = oldState[0], o2 = oldState[1];
    double n1 = newState[0], n2 = newState[1];
    float g = weight;
    Unrolled4(n, [&](uint64_t i) {
        const double x = in[i];
        // Both filters process every sample whatever the weight, so the new filter's state builds
        // up while it is still faded down.
        const double yOld = Step(x, co, o1, o2);
        const double yNew = Step(x, cn, n1, n2);
        out[i] = Mix(g, yOld, yNew);
        // Unlike the coefficient ramp, the weight moves after the sample. From 0 with a step of
        // 0.25, four samples use 0, 0.25, 0.5 and 0.75, and 1 is returned for the next block.
        g += step;
    });
    oldState[0] = o1;
    oldState[1] = o2;
    newState[0] = n1;
    newState[1] = n2;
    return g;
}

float RunCrossfadePair(float* const in[2], float* const out[2], uint64_t n, const BiquadCoeffs& oldCoeffs,
                       double* const oldStates[2], const BiquadCoeffs& newCoeffs, double* const newStates[2],
                       float weight, float step)
{
    const BiquadCoeffs co = oldCoeffs;
    const BiquadCoeffs cn = newCoeffs;
    const float* in0 = in[0];
    const float* in1 = in[1];
    float* out0 = out[0];
    float* out1 = out[1];
    PairState so = LoadPair(oldStates);
    PairState sn = LoadPair(newStates);
    float g = weight;
    Unrolled4(n, [&](uint64_t i) {
        const Double2 x = MakeDouble2(in0[i], in1[i]);
        const Double2 yOld = StepPair(x, co, so.w1, so.w2);
        const Double2 yNew = StepPair(x, cn, sn.w1, sn.w2);
        out0[i] = Mix(g, yOld[0], yNew[0]);
        out1[i] = Mix(g, yOld[1], yNew[1]);
        g += step;
    });
    StorePair(so, oldStates);
    StorePair(sn, newStates);
    return g;
}

// A caller running in place may pass one array as both in and out; it must
// move on once, not twice.
void Advance(int numChannels, float* in[], float* out[], uint64_t n)
{
    for (int c = 0; c < numChannels; ++c)
        in[c] += n;
    if (out != in)
        for (int c = 0; c < numChannels; ++c)
            out[c] += n;
}
}

void BiquadRun(const float* in, float* out, uint64_t n, const BiquadCoeffs& coeffs, double state[2])
{
    const BiquadCoeffs c = coeffs;
    double w1 = state[0];
    double w2 = state[1];
    // x is taken from in[i] before out[i] is stored, so in and out may be the same buffer.
    Unrolled4(n, [&](uint64_t i) { out[i] = static_cast<float>(Step(in[i], c, w1, w2)); });
    state[0] = w1;
    state[1] = w2;
}

void BiquadRunMulti(int numChannels, float* in[], float* out[], uint64_t n, const BiquadCoeffs& coeffs,
                    double* states[])
{
    int c = 0;
    // Channels go in pairs and an odd last one runs alone: three channels make the pair 0, 1 and
    // the single 2.
    for (; c + 2 <= numChannels; c += 2)
        RunFixedPair(in + c, out + c, n, coeffs, states + c);
    if (c < numChannels)
        BiquadRun(in[c], out[c], n, coeffs, states[c]);
    Advance(numChannels, in, out, n);
}

void BiquadRunInterp(int numChannels, float* in[], float* out[], uint64_t n, BiquadCoeffs& coeffs,
                     const BiquadCoeffs& increments, double* states[])
{
    // Every channel steps from the same start; the last one leaves the result.
    const BiquadCoeffs start = coeffs;
    BiquadCoeffs stepped = start;
    int c = 0;
    for (; c + 2 <= numChannels; c += 2)
    {
        // The runner overwrites its coefficients with the end of the ramp, so each group needs a
        // fresh copy of the start.
        stepped = start;
        RunInterpPair(in + c, out + c, n, stepped, increments, states + c);
    }
    if (c < numChannels)
    {
        stepped = start;
        RunInterpSingle(in[c], out[c], n, stepped, increments, states[c]);
    }
    // Without channels no runner steps the coefficients, so the ramp is advanced here and stays in
    // time with the n samples.
    if (numChannels <= 0)
        for (uint64_t i = 0; i < n; ++i)
            StepCoeffs(stepped, increments);
    coeffs = stepped;
    Advance(numChannels, in, out, n);
}

float BiquadRunCrossfade(int numChannels, float* in[], float* out[], uint64_t n, const BiquadCoeffs& oldCoeffs,
                         double* oldStates[], const BiquadCoeffs& newCoeffs, double* newStates[], float weight,
                         float step)
{
    float result = weight;
    int c = 0;
    for (; c + 2 <= numChannels; c += 2)
        result = RunCrossfadePair(in + c, out + c, n, oldCoeffs, oldStates + c, newCoeffs, newStates + c, weight, step);
    if (c < numChannels)
        result = RunCrossfadeSingle(in[c], out[c], n, oldCoeffs, oldStates[c], newCoeffs, newStates[c], weight, step);
    // The fade also has to progress when there is no channel to process.
    if (numChannels <= 0)
        for (uint64_t i = 0; i < n; ++i)
            result += step;
    Advance(numChannels, in, out, n);
    return result;
}
