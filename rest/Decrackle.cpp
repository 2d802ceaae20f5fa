/*
 * Hides crackle by fading from a delayed signal to a low-passed copy of itself while bursts of
 * second-difference energy pass. RunPaths first takes a whole piece through the filters, during
 * which the onset detector reports through OnOnset; the sample loop in DetectPiece then stores,
 * measures, tests and mixes one sample at a time. The burst detector reads the line at a younger
 * age than the output does, which leaves room to finish a fade before the burst is heard. Channels
 * share no signal state. DecrackleInit must run before the setters, which act on the channels that
 * exist at that moment.
 */
#include "Decrackle.h"

#include "FirFilter.h"
#include "FracDelay.h"
#include "FxAlloc.h"
#include "FxVector.h"
#include "HvLog.h"
#include "MeterFifo.h"
#include "OnsetDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

const char* const kTag = "Decrackle";

// As a ratio this is 10^(18 / 20) = 7.94: a burst starts once the fast average exceeds 7.94 times
// the slow one.
const float kDefaultThreshDb = 18.0f;

// The repair filters by sample-rate class: symmetric linear-phase low-passes,
// about -0.15 dB at DC, -1.6 dB at 500 Hz, -6.5 dB at 1000 Hz, and from
// 2000 Hz to half the class rate at most -32.7 dB (8000 Hz class), -39.6 dB
// (16000 Hz class), -41.8 dB (22050 Hz class) or -42 dB (the others).
enum { kNumFirClasses = 10 };

// Must stay in ascending order, because FirClassIndex bisects it, and in step with kFirClasses,
// which is read with the same index.
const float kFirClassRates[kNumFirClasses] = { 8000.0f,  16000.0f, 22050.0f,  32000.0f,  44100.0f,
                                               48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f };

// Like the other tables here it has an even length and mirrored halves, so SetLatency can count
// exactly half the length as the filter's delay.
const float kFir8000[6] = { 0.0653567612f, 0.163412765f, 0.245041996f, 0.245041996f, 0.163412765f, 0.0653567612f };

const float kFir16000[14] = { 0.0145115899f, 0.0276564099f, 0.0478950515f, 0.0712135211f, 0.0940653309f,
                              0.112371467f,  0.122565649f,  0.122565649f,  0.112371467f,  0.0940653309f,
                              0.0712135211f, 0.0478950515f, 0.0276564099f, 0.0145115899f };

const float kFir22050[20] = {
    0.00885152444f, 0.0132902116f, 0.0216922387f, 0.0319487192f, 0.0434947163f, 0.0554935597f,
    0.0669254363f, 0.0767146274f, 0.0838769898f, 0.0876612887f, 0.0876612887f, 0.0838769898f,
    0.0767146274f, 0.0669254363f, 0.0554935597f, 0.0434947163f, 0.0319487192f, 0.0216922387f,
    0.0132902116f, 0.00885152444f,
};
const float kFir32000[30] = {
    0.00390670169f, 0.00781305507f, 0.00789680425f, 0.0135541484f, 0.0166989919f, 0.0224140882f,
    0.0272420514f, 0.0331434458f, 0.0385378338f, 0.044076819f, 0.0489584878f, 0.0533136688f,
    0.0567085594f, 0.0591138415f, 0.0603293218f, 0.0603293218f, 0.0591138415f, 0.0567085594f,
    0.0533136688f, 0.0489584878f, 0.044076819f, 0.0385378338f, 0.0331434458f, 0.0272420514f,
    0.0224140882f, 0.0166989919f, 0.0135541484f, 0.00789680425f, 0.00781305507f, 0.00390670169f,
};
const float kFir44100[40] = {
    0.00553976465f, 0.0043560788f, 0.0059370622f, 0.00778127974f, 0.00988209341f, 0.0122233741f,
    0.0147792455f, 0.0175142214f, 0.0203841552f, 0.0233369842f, 0.0263139009f, 0.0292517636f,
    0.032084249f, 0.034744855f, 0.037167877f, 0.0392929576f, 0.0410646312f, 0.0424367003f,
    0.0433725305f, 0.0438467748f, 0.0438467748f, 0.0433725305f, 0.0424367003f, 0.0410646312f,
    0.0392929576f, 0.037167877f, 0.034744855f, 0.032084249f, 0.0292517636f, 0.0263139009f,
    0.0233369842f, 0.0203841552f, 0.0175142214f, 0.0147792455f, 0.0122233741f, 0.00988209341f,
    0.00778127974f, 0.0059370622f, 0.0043560788f, 0.00553976465f,
};
const float kFir48000[44] = {
    0.00505028153f, 0.00369998557f, 0.00496084243f, 0.00642373879f, 0.00808675867f, 0.00994182564f,
    0.0119742611f, 0.0141637539f, 0.0164838005f, 0.0189022608f, 0.0213819239f, 0.0238816831f,
    0.0263566878f, 0.0287611131f, 0.0310477111f, 0.0331698991f, 0.0350838415f, 0.0367477685f,
    0.0381261073f, 0.0391877703f, 0.0399093218f, 0.0402742587f, 0.0402742587f, 0.0399093218f,
    0.0391877703f, 0.0381261073f, 0.0367477685f, 0.0350838415f, 0.0331698991f, 0.0310477111f,
    0.0287611131f, 0.0263566878f, 0.0238816831f, 0.0213819239f, 0.0189022608f, 0.0164838005f,
    0.0141637539f, 0.0119742611f, 0.00994182564f, 0.00808675867f, 0.00642373879f, 0.00496084243f,
    0.00369998557f, 0.00505028153f,
};
const float kFir88200[80] = {
    0.00430989219f, 0.00172559428f, 0.0020578925f, 0.00242227502f, 0.00281925034f, 0.0032488883f,
    0.00371132931f, 0.00420574844f, 0.00473152287f, 0.0052875611f, 0.00587260816f, 0.00648511387f,
    0.00712301815f, 0.00778416172f, 0.00846624654f, 0.00916624535f, 0.00988107361f, 0.0106078358f,
    0.0113428989f, 0.0120825386f, 0.0128232921f, 0.0135611026f, 0.0142915519f, 0.0150110386f,
    0.0157148428f, 0.0163995288f, 0.0170604307f, 0.0176943466f, 0.018295737f, 0.0188631285f,
    0.0193899218f, 0.0198751427f, 0.0203153472f, 0.020706635f, 0.0210470241f, 0.0213346872f,
    0.0215669647f, 0.0217423625f, 0.021860186f, 0.0219195019f, 0.0219195019f, 0.021860186f,
    0.0217423625f, 0.0215669647f, 0.0213346872f, 0.0210470241f, 0.020706635f, 0.0203153472f,
    0.0198751427f, 0.0193899218f, 0.0188631285f, 0.018295737f, 0.0176943466f, 0.0170604307f,
    0.0163995288f, 0.0157148428f, 0.0150110386f, 0.0142915519f, 0.0135611026f, 0.0128232921f,
    0.0120825386f, 0.0113428989f, 0.0106078358f, 0.00988107361f, 0.00916624535f, 0.00846624654f,
    0.00778416172f, 0.00712301815f, 0.00648511387f, 0.00587260816f, 0.0052875611f, 0.00473152287f,
    0.00420574844f, 0.00371132931f, 0.0032488883f, 0.00281925034f, 0.00242227502f, 0.0020578925f,
    0.00172559428f, 0.00430989219f,
};
const float kFir96000[86] = {
    0.00450270157f, 0.00163721701f, 0.00192437356f, 0.00223694183f, 0.00257512415f, 0.00293889153f,
    0.00332824537f, 0.00374294817f, 0.00418231823f, 0.00464574248f, 0.00513236644f, 0.00564107904f,
    0.00617050007f, 0.00671944115f, 0.00728599075f, 0.00786847156f, 0.0084645953f, 0.00907231309f,
    0.00968925748f, 0.0103130732f, 0.0109410426f, 0.0115703f, 0.0121985115f, 0.0128218792f,
    0.0134393172f, 0.0140444683f, 0.0146380384f, 0.0152150048f, 0.015772026f, 0.016307611f,
    0.0168188661f, 0.0173021574f, 0.0177548248f, 0.0181751251f, 0.0185608398f, 0.0189090893f,
    0.0192178711f, 0.0194862783f, 0.0197122544f, 0.0198949669f, 0.0200325679f, 0.020124577f,
    0.0201705378f, 0.0201705378f, 0.020124577f, 0.0200325679f, 0.0198949669f, 0.0197122544f,
    0.0194862783f, 0.0192178711f, 0.0189090893f, 0.0185608398f, 0.0181751251f, 0.0177548248f,
    0.0173021574f, 0.0168188661f, 0.016307611f, 0.015772026f, 0.0152150048f, 0.0146380384f,
    0.0140444683f, 0.0134393172f, 0.0128218792f, 0.0121985115f, 0.0115703f, 0.0109410426f,
    0.0103130732f, 0.00968925748f, 0.00907231309f, 0.0084645953f, 0.00786847156f, 0.00728599075f,
    0.00671944115f, 0.00617050007f, 0.00564107904f, 0.00513236644f, 0.00464574248f, 0.00418231823f,
    0.00374294817f, 0.00332824537f, 0.00293889153f, 0.00257512415f, 0.00223694183f, 0.00192437356f,
    0.00163721701f, 0.00450270157f,
};
const float kFir176400[156] = {
    0.00432615681f, 0.000849993958f, 0.000931960414f, 0.00101805222f, 0.00110818853f, 0.00120247016f,
    0.00130104646f, 0.00140383025f, 0.00151067961f, 0.00162165251f, 0.001736857f, 0.00185619702f,
    0.00197951123f, 0.00210690685f, 0.00223850436f, 0.00237389165f, 0.0025129721f, 0.00265607657f,
    0.00280265417f, 0.00295278896f, 0.00310651772f, 0.00326366955f, 0.00342392572f, 0.0035873286f,
    0.00375369401f, 0.00392273534f, 0.00409435574f, 0.00426852377f, 0.00444505271f, 0.00462364173f,
    0.00480409851f, 0.00498628151f, 0.00516983913f, 0.00535494089f, 0.00553865964f, 0.00572972372f,
    0.0059127314f, 0.00610000174f, 0.00628930004f, 0.00647720834f, 0.0066632214f, 0.00684830267f,
    0.00703299046f, 0.00721700257f, 0.00739978626f, 0.00758082047f, 0.00775950355f, 0.00793530233f,
    0.00810827129f, 0.00827883277f, 0.00844651926f, 0.00861065276f, 0.00877205562f, 0.00892922841f,
    0.00908231735f, 0.00923085678f, 0.00937469304f, 0.00951348338f, 0.0096472092f, 0.00977580529f,
    0.0098990323f, 0.0100166593f, 0.0101285167f, 0.0102343904f, 0.0103339804f, 0.0104271015f,
    0.0105137723f, 0.0105937365f, 0.0106671508f, 0.0107327206f, 0.0107928067f, 0.0108439839f,
    0.0108882766f, 0.0109259384f, 0.0109559912f, 0.0109783355f, 0.0109933736f, 0.0110010682f,
    0.0110010682f, 0.0109933736f, 0.0109783355f, 0.0109559912f, 0.0109259384f, 0.0108882766f,
    0.0108439839f, 0.0107928067f, 0.0107327206f, 0.0106671508f, 0.0105937365f, 0.0105137723f,
    0.0104271015f, 0.0103339804f, 0.0102343904f, 0.0101285167f, 0.0100166593f, 0.0098990323f,
    0.00977580529f, 0.0096472092f, 0.00951348338f, 0.00937469304f, 0.00923085678f, 0.00908231735f,
    0.00892922841f, 0.00877205562f, 0.00861065276f, 0.00844651926f, 0.00827883277f, 0.00810827129f,
    0.00793530233f, 0.00775950355f, 0.00758082047f, 0.00739978626f, 0.00721700257f, 0.00703299046f,
    0.00684830267f, 0.0066632214f, 0.00647720834f, 0.00628930004f, 0.00610000174f, 0.0059127314f,
    0.00572972372f, 0.00553865964f, 0.00535494089f, 0.00516983913f, 0.00498628151f, 0.00480409851f,
    0.00462364173f, 0.00444505271f, 0.00426852377f, 0.00409435574f, 0.00392273534f, 0.00375369401f,
    0.0035873286f, 0.00342392572f, 0.00326366955f, 0.00310651772f, 0.00295278896f, 0.00280265417f,
    0.00265607657f, 0.0025129721f, 0.00237389165f, 0.00223850436f, 0.00210690685f, 0.00197951123f,
    0.00185619702f, 0.001736857f, 0.00162165251f, 0.00151067961f, 0.00140383025f, 0.00130104646f,
    0.00120247016f, 0.00110818853f, 0.00101805222f, 0.000931960414f, 0.000849993958f, 0.00432615681f,
};
const float kFir192000[170] = {
    0.00425143959f, 0.000769066566f, 0.000837738975f, 0.000909613096f, 0.000984566635f, 0.00106251251f,
    0.0011434349f, 0.00122736872f, 0.00131477648f, 0.00140571012f, 0.00150028686f, 0.00159825059f,
    0.00169879908f, 0.00180160394f, 0.00190693245f, 0.00201630499f, 0.00213134359f, 0.00224978151f,
    0.00236287713f, 0.00248871837f, 0.00261242245f, 0.00274017546f, 0.00287043932f, 0.00300310785f,
    0.00313805859f, 0.003275458f, 0.00341511494f, 0.00355722848f, 0.00370141119f, 0.0038472251f,
    0.00399468001f, 0.00414388115f, 0.00429520011f, 0.00444819871f, 0.00460155541f, 0.00475556171f,
    0.0049127168f, 0.00506835431f, 0.00522605889f, 0.00538369035f, 0.00554161146f, 0.00569955725f,
    0.00585749233f, 0.00601510471f, 0.00617251359f, 0.00632908195f, 0.0064847176f, 0.00663940515f,
    0.0067929998f, 0.00694544846f, 0.0070961779f, 0.00724485377f, 0.00739197433f, 0.00753729651f,
    0.00767944055f, 0.00782014243f, 0.00795748923f, 0.0080922395f, 0.00822388195f, 0.00835236721f,
    0.00847741961f, 0.00859909691f, 0.00871672668f, 0.00883061346f, 0.00894044898f, 0.00904609077f,
    0.00914748292f, 0.00924422499f, 0.00933634955f, 0.00942398235f, 0.00950661954f, 0.00958414562f,
    0.00965709798f, 0.0097243255f, 0.00978670269f, 0.009843559f, 0.00989505369f, 0.00994102191f,
    0.00998152886f, 0.0100161023f, 0.0100453403f, 0.0100685619f, 0.0100860922f, 0.0100978687f,
    0.0101036318f, 0.0101036318f, 0.0100978687f, 0.0100860922f, 0.0100685619f, 0.0100453403f,
    0.0100161023f, 0.00998152886f, 0.00994102191f, 0.00989505369f, 0.009843559f, 0.00978670269f,
    0.0097243255f, 0.00965709798f, 0.00958414562f, 0.00950661954f, 0.00942398235f, 0.00933634955f,
    0.00924422499f, 0.00914748292f, 0.00904609077f, 0.00894044898f, 0.00883061346f, 0.00871672668f,
    0.00859909691f, 0.00847741961f, 0.00835236721f, 0.00822388195f, 0.0080922395f, 0.00795748923f,
    0.00782014243f, 0.00767944055f, 0.00753729651f, 0.00739197433f, 0.00724485377f, 0.0070961779f,
    0.00694544846f, 0.0067929998f, 0.00663940515f, 0.0064847176f, 0.00632908195f, 0.00617251359f,
    0.00601510471f, 0.00585749233f, 0.00569955725f, 0.00554161146f, 0.00538369035f, 0.00522605889f,
    0.00506835431f, 0.0049127168f, 0.00475556171f, 0.00460155541f, 0.00444819871f, 0.00429520011f,
    0.00414388115f, 0.00399468001f, 0.0038472251f, 0.00370141119f, 0.00355722848f, 0.00341511494f,
    0.003275458f, 0.00313805859f, 0.00300310785f, 0.00287043932f, 0.00274017546f, 0.00261242245f,
    0.00248871837f, 0.00236287713f, 0.00224978151f, 0.00213134359f, 0.00201630499f, 0.00190693245f,
    0.00180160394f, 0.00169879908f, 0.00159825059f, 0.00150028686f, 0.00140571012f, 0.00131477648f,
    0.00122736872f, 0.0011434349f, 0.00106251251f, 0.000984566635f, 0.000909613096f, 0.000837738975f,
    0.000769066566f, 0.00425143959f,
};

// One repair filter. The coefficients point at the constant tables above and are not owned, so
// nothing may free them.
struct FirClass
{
    int length;
    const float* coeffs;
};

// Entry i belongs to kFirClassRates[i], and each length must equal the size of its array. Both are
// kept by hand, so a changed table needs its length changed here as well.
const FirClass kFirClasses[kNumFirClasses] = {
    { 6, kFir8000 },     { 14, kFir16000 },  { 20, kFir22050 }, { 30, kFir32000 },   { 40, kFir44100 },
    { 44, kFir48000 },   { 80, kFir88200 },  { 86, kFir96000 }, { 156, kFir176400 }, { 170, kFir192000 },
};

// The nearest class rate: bisection between the two neighbours, a tie going
// to the lower rate; outside the table the end classes.
int FirClassIndex(float fs)
{
    // Written as a negated comparison so that NaN also ends here, with the lowest class, and does
    // not enter the bisection.
    if (!(fs > kFirClassRates[0]))
        return 0;
    // With both ends handled, the loop starts with rate[lo] <= fs < rate[hi] and every step keeps
    // that true.
    if (fs >= kFirClassRates[kNumFirClasses - 1])
        return kNumFirClasses - 1;
    int lo = 0;
    int hi = kNumFirClasses - 1;
    while (lo + 1 < hi)
    {
        const int mid = (lo + hi) / 2;
        if (fs >= kFirClassRates[mid])
            lo = mid;
        else
            hi = mid;
    }
    // For 46050 Hz the bisection narrows 0..9 to 4..9, 4..6 and 4..5. Both neighbours, 44100 and
    // 48000, are then 1950 Hz away, and the <= picks 44100.
    return (fs - kFirClassRates[lo] <= kFirClassRates[hi] - fs) ? lo : hi;
}

// A length in samples: computed in double, taken to single precision and
// rounded to the nearest integer, halves away from zero.
int LengthFor(float fs, double ms)
{
    // At 44100 Hz, 0.25 ms is 11.025 and gives 11, 2.5 ms is 110.25 and gives 110, and 25 ms is
    // 1102.5 and gives 1103. At very low rates the result can be 0.
    const float v = static_cast<float>(static_cast<double>(fs) * ms / 1000.0);
    return static_cast<int>(std::round(v));
}

// Strictly above n, because a line read at age n needs n + 1 slots: 132 gives 256, and so does
// 128. The power of two is what lets lineMask replace a modulo.
int SmallestPow2Above(int n)
{
    int p = 1;
    // The bound on p stops the doubling at 2^30, before the shift could overflow a signed int.
    while (p <= n && p < (1 << 30))
        p <<= 1;
    return p;
}

// Later code takes the logarithm of the rate and derives lengths from it, so a rate that is NaN,
// infinite, zero or negative must be replaced before any channel is set up.
float CheckedRate(float fs)
{
    if (std::isfinite(fs) && fs > 0.0f)
        return fs;
    HV_LOG(kHvLogError, kTag, "DecrackleInit: sample rate %g not usable, 48000 used", static_cast<double>(fs));
    return 48000.0f;
}

// The onset detector's report: the onset is reached when processing gets to
// that sample index; a later report replaces an earlier one. The detector
// counts in 32 bits from creation, as processed does in 64: a report always
// lies in the piece being analysed, at or after processed, so the wrapped
// distance from processed widens it without ambiguity, past 2^32 samples too.
void OnOnset(void* user, uint32_t sampleIndex)
{
    DecrackleChannel* c = static_cast<DecrackleChannel*>(user);
    // Unsigned subtraction wraps correctly: with processed at 2^32 + 10 and a report of 15, the
    // low half of processed is 10, ahead is 5 and the onset lands at 2^32 + 15.
    const uint32_t ahead = sampleIndex - static_cast<uint32_t>(c->processed);
    c->onsetIndex = c->processed + ahead;
    c->onsetPending = 1;
}

// About +12 dB per doubling of the rate above 44100 Hz, so that the second
// difference of a given frequency has the same level at every rate.
float SecondDifferenceGain(float fs)
{
    // 88200 Hz is one octave up: the exponent is 0.6 and the gain 3.98. There a low tone moves
    // half as far per sample, which makes its second difference about four times smaller, and the
    // gain makes up for that. At 44100 Hz the gain is 1.
    const float octaves = std::log(fs / 44100.0f) / std::log(2.0f);
    const float exponent = octaves * 12.0f / 20.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
}

// Lines up three delays. The output is read at age latency, and repairDelayLen plus half the
// filter length equals that same latency, so signal and repair match in time. The burst detector's
// tap is always 2f younger than the output, and onsetDelayLen is always tap - l, so the onset path
// runs l samples ahead of the burst detector.
void SetLatency(DecrackleChannel* c, int firLength, int f, int l)
{
    const int half = firLength / 2;
    // The usual case. At 44100 Hz, f = 11, l = 110 and half = 20: latency 132, repair delay 112,
    // tap 110, no onset delay.
    if (2 * f + l >= half)
    {
        c->latency = 2 * f + l;
        c->repairDelayLen = c->latency - half;
        c->onsetDelayLen = 0;
        c->tap = l;
    }
    else
    {
        // Reached only at very low rates, where the filter's delay outlasts 2f + l. At 800 Hz, f =
        // 0, l = 2 and half = 3: latency 3, tap 3, and the onset path is held back by 1 sample to
        // keep its lead of l.
        c->latency = half;
        c->repairDelayLen = 0;
        c->onsetDelayLen = half - 2 * f - l;
        c->tap = half - 2 * f;
    }
}

// Releases what DecrackleInitChannel created but not the record itself, which DecrackleDestroy
// frees afterwards. The fifo is not owned and is left alone.
void FreeChannelParts(DecrackleChannel* c)
{
    OnsetDetectorFree(c->onsetDetector);
    FirFilterFree(c->repairFilter);
    FracDelayFree(c->repairDelay);
    FracDelayFree(c->onsetDelay);
    VecFree(c->line);
    c->onsetDetector = nullptr;
    c->repairFilter = nullptr;
    c->repairDelay = c->onsetDelay = nullptr;
    c->line = nullptr;
}

// Returns a channel to silence but keeps its settings. processed is deliberately not zeroed: the
// onset detector is not restarted here either, and OnOnset needs both counts to stay in step. The
// fade counters can keep old values because StartFadeIn sets them before they are used.
void ResetChannel(DecrackleChannel* c)
{
    c->shortEnergy = 0.0;
    c->longEnergy = 0.0;
    c->repairState = kDecrackleIdle;
    c->burstActive = 0;
    c->onsetActive = 0;
    c->skipBurst = 0;
    c->onsetHold = 0;
    c->mix = 0.0f;
    VecClear(c->line, static_cast<uint64_t>(c->lineSize));
    c->writeIndex = 0;
    c->prev1 = 0.0f;
    c->prev2 = 0.0f;
    c->lowBandState[0] = c->lowBandState[1] = 0.0;
    FirFilterReset(c->repairFilter);
    if (c->repairDelay != nullptr)
        FracDelayClear(c->repairDelay);
    if (c->onsetDelay != nullptr)
        FracDelayClear(c->onsetDelay);
    // Equal coefficients and equal energies put the channel back into its warm-up, as after
    // DecrackleInitChannel.
    c->longCoef = c->shortCoef;
    c->warmup = 0;
}

// Far beyond any audio (+120 dB over full scale), small enough that no
// filter of the paths can overflow on it.
const float kMaxPathInput = 1e6f;
// The squared second difference of a full-scale signal stays below 1e3 at
// every rate; the cap only keeps absurd input from holding the long average
// up for many seconds.
const double kMaxDetectorPower = 1e6;

float Finite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// What the paths see of an input sample: the line's value, limited.
float PathInput(float x)
{
    // Only the paths get the limited value. The line stores the result of Finite alone, so any
    // finite sample, however large, still passes unchanged when no repair is running.
    const float v = Finite(x);
    return v < -kMaxPathInput ? -kMaxPathInput : (v > kMaxPathInput ? kMaxPathInput : v);
}

// Age 0 is the sample at writeIndex. The index moves down with time, so older samples lie at
// higher positions: with 256 slots, writeIndex 250 and age 132, 382 wraps to 126. Valid ages run
// from 0 to lineMask.
float SampleOfAge(const DecrackleChannel* c, int age)
{
    return c->line[(c->writeIndex + age) & c->lineMask];
}

void PushEvent(const DecrackleChannel* c, int type, float value)
{
    // Until DecrackleSetFifo has supplied a fifo, events are simply dropped and processing goes on
    // as usual.
    if (c->fifo != nullptr)
        MeterFifoPush(c->fifo, c->channel, type, value);
}

// Both paths of one piece, from the input with non-finite samples taken as
// silence and absurd ones limited: the delayed, low-passed repair signal in
// repairBuf, and the delayed low band in onsetBuf, which the onset detector
// analyses.
void RunPaths(DecrackleChannel* c, const float* in, int n)
{
    // The whole input piece is copied before any output is written, which is one half of what
    // makes in-place processing work.
    for (int i = 0; i < n; ++i)
        c->repairBuf[i] = PathInput(in[i]);
    // Must run before the repair delay: repairBuf still holds the undelayed input here, and the
    // next call overwrites it in place.
    c->onsetDelay->process(c->onsetDelay, c->repairBuf, c->onsetBuf, n);
    c->repairDelay->process(c->repairDelay, c->repairBuf, c->repairBuf, n);
    FirFilterProcessInterp(c->repairFilter, c->repairBuf, c->repairBuf, static_cast<uint64_t>(n));
    BiquadRun(c->onsetBuf, c->onsetBuf, static_cast<uint64_t>(n), c->lowBand, c->lowBandState);
    const float* const onsetIn[1] = { c->onsetBuf };
    // Reports arrive through OnOnset inside this call, so they are already stored when the sample
    // loop for the same piece begins.
    OnsetDetectorProcess(c->onsetDetector, onsetIn, static_cast<uint64_t>(n));
}

// The squared second difference of the detector tap into the fast and slow
// averages.
void UpdateEnergies(DecrackleChannel* c)
{
    const float u = SampleOfAge(c, c->tap);
    // With k0, k1, k2 = g, -2g, g this is g (u - 2 prev1 + prev2). Steady levels and straight
    // ramps give 0, while a lone sample of 1 at g = 1 gives 1, -2, 1, so squares of 1, 4, 1.
    // Smooth sound thus adds little and crackle a lot.
    const double y = static_cast<double>(c->k2) * c->prev2 + static_cast<double>(c->k1) * c->prev1
        + static_cast<double>(c->k0) * u;
    c->prev2 = c->prev1;
    c->prev1 = u;
    const double y2 = std::min(y * y, kMaxDetectorPower);
    // Both averages take in the same y2 and differ only in their coefficient. While longCoef
    // equals shortCoef and both started from 0 they stay identical, so with a ratio of 1 or more
    // no burst can start during warm-up.
    c->shortEnergy = (1.0 - c->shortCoef) * y2 + c->shortCoef * c->shortEnergy;
    c->longEnergy = (1.0 - c->longCoef) * y2 + c->longCoef * c->longEnergy;
}

// A reported onset, once processing reaches its sample, starts the hold
// during which bursts may be spared.
void StepOnsetHold(DecrackleChannel* c, uint64_t sampleIndex)
{
    if (c->onsetPending && sampleIndex >= c->onsetIndex)
    {
        c->onsetActive = 1;
        c->onsetPending = 0;
        // A new onset during a running hold restarts the full length, it does not add to it.
        c->onsetHold = c->onsetHoldLen;
        PushEvent(c, kEventOnset, 0.0f);
    }
    // The countdown already includes the sample that started the hold, so with a length of 1103
    // DetectBurst sees the onset as active for 1102 samples. A length of 0 or 1 ends at once.
    if (c->onsetActive && --c->onsetHold <= 0)
        c->onsetActive = 0;
}

// A burst may begin while an earlier repair is still holding or fading out, so the fade starts
// from the current mix to avoid a jump. With mix at 0.4 and a fade of 12 samples the step is 0.05,
// and 1 is reached after 12 steps.
void StartFadeIn(DecrackleChannel* c)
{
    // The negated test also catches NaN, which becomes 0.
    if (!(c->mix >= 0.0f && c->mix <= 1.0f))
        c->mix = c->mix > 1.0f ? 1.0f : 0.0f;
    c->repairState = kDecrackleFadeInBurst;
    c->holdCount = 0;
    c->mixStep = (1.0f - c->mix) / static_cast<float>(c->fadeLen);
    c->repairCount = c->fadeLen;
}

void StartBurst(DecrackleChannel* c)
{
    c->burstActive = 1;
    // The logarithm is finite because a burst starts only when shortEnergy is above a threshold
    // that is itself never negative, so it is greater than 0.
    PushEvent(c, kEventCrackleStart, static_cast<float>(20.0 * std::log10(c->shortEnergy)));
    // Decided once, at the start of a burst. The whole burst is then spared even if the onset hold
    // runs out meanwhile, and a repair still finishing from an earlier burst carries on untouched.
    if (c->onsetBypass && c->onsetActive)
        c->skipBurst = 1;  // a musical attack: left as it is
    else
        StartFadeIn(c);
}

// The detector is 2f samples ahead of the output, so the repair must outlast the detected end. An
// end during the fade-in lets that fade complete first; a spared burst has no repair to wind down.
void EndBurst(DecrackleChannel* c)
{
    c->burstActive = 0;
    if (c->skipBurst)
        c->skipBurst = 0;
    else if (c->repairState == kDecrackleFadeInBurst)
        c->repairState = kDecrackleFadeInOver;
    else if (c->repairState == kDecrackleHoldBurst)
    {
        c->repairState = kDecrackleHoldOver;
        // Normally 2f samples in all, exactly the detector's lead: the last burst sample is output
        // on the last sample held at full repair, and the fade-out starts on the next one.
        c->repairCount = c->holdExtra + c->fadeLen;
    }
}

void DetectBurst(DecrackleChannel* c)
{
    // The slow average keeps following during a burst, so the threshold climbs and a lasting rise
    // in level ends the burst by itself. On equality, digital silence included, neither branch is
    // taken and the state stays as it is.
    const double threshold = c->longEnergy * c->ratio;
    if (!c->burstActive && c->shortEnergy > threshold)
        StartBurst(c);
    else if (c->burstActive && c->shortEnergy < threshold)
        EndBurst(c);
}

// mix is a weight between its two resting values, 0 (the signal) and 1 (the
// repair signal): 0 while idle, 1 while holding, and in a fade it moves
// towards one of them and ends exactly on it. Accumulated steps can thus
// never leave the weight outside 0..1 nor a residue in the output once the
// repair is over; a value that is not one of these is taken back to them.
void FadeMix(DecrackleChannel* c, float target)
{
    // Callers decrement repairCount first, so the last step of a fade sees 0 here and lands
    // exactly on the target.
    c->mix += c->mixStep;
    if (c->repairCount <= 0)
        c->mix = target;
    else if (!(c->mix >= 0.0f))
        c->mix = 0.0f;
    else if (c->mix > 1.0f)
        c->mix = 1.0f;
}

// Advances the repair by one sample, after DetectBurst has had its chance to change the state. A
// full repair runs fade-in, hold, hold-over, fade-out and idle; a burst shorter than the fade-in
// takes the fade-in-over state and skips the open-ended hold.
void StepRepair(DecrackleChannel* c)
{
    switch (c->repairState)
    {
    case kDecrackleFadeInBurst:
        // holdCount measures how long the burst lasted during the fade-in; the limit keeps it from
        // overflowing.
        if (c->holdCount < INT32_MAX)
            ++c->holdCount;
        --c->repairCount;
        FadeMix(c, 1.0f);
        if (c->repairCount <= 0)
            c->repairState = kDecrackleHoldBurst;
        break;
    case kDecrackleFadeInOver:
        --c->repairCount;
        FadeMix(c, 1.0f);
        if (c->repairCount <= 0)
        {
            c->repairState = kDecrackleHoldOver;
            // For a fade of 12 and a burst of 5 samples: the fade-in takes 12 samples and this
            // hold 12 + 5 = 17, together 29. The burst is output on samples 25 to 29, counted from
            // its detection, so its last sample is still fully replaced.
            c->repairCount = c->holdExtra + c->holdCount;
        }
        break;
    case kDecrackleHoldBurst:
        if (c->holdCount < INT32_MAX)
            ++c->holdCount;
        c->mix = 1.0f;
        break;
    case kDecrackleHoldOver:
        c->mix = 1.0f;
        if (--c->repairCount <= 0)
        {
            c->repairState = kDecrackleFadeOut;
            c->repairCount = c->fadeLen;
            // mix is exactly 1 here, so a fade of 12 samples falls by 1/12 per sample.
            c->mixStep = -c->mix / static_cast<float>(c->fadeLen);
        }
        break;
    case kDecrackleFadeOut:
        --c->repairCount;
        FadeMix(c, 0.0f);
        if (c->repairCount <= 0)
            c->repairState = kDecrackleIdle;
        break;
    default:
        c->repairState = kDecrackleIdle;
        c->mix = 0.0f;
        break;
    }
}

// One piece of at most kDecracklePieceSize samples.
void DetectPiece(DecrackleChannel* c, const float* in, float* out, float* removed, int n)
{
    // Must come before the loop, which needs the finished repairBuf and any onset reported for
    // this piece.
    RunPaths(c, in, n);
    for (int i = 0; i < n; ++i)
    {
        // Stored before anything reads the line, so age 0 is the current sample. in[i] is also
        // read before out[i] is written, the other half of in-place use.
        c->line[c->writeIndex] = Finite(in[i]);
        UpdateEnergies(c);
        // Runs ahead of DetectBurst so that an onset and a burst falling on the same sample are
        // seen together.
        StepOnsetHold(c, c->processed + static_cast<uint64_t>(i));
        DetectBurst(c);
        StepRepair(c);
        const float v = SampleOfAge(c, c->latency);
        // When idle, mix is 0 and this yields v itself. The repair sample is still multiplied by
        // 0, and since 0 times infinity is NaN, PathInput has to keep bad values out of that path
        // even when nothing is being repaired.
        const float o = (1.0f - c->mix) * v + c->mix * c->repairBuf[i];
        out[i] = o;
        if (removed != nullptr)
            removed[i] = v - o;
        // Moves only after all reads of this sample, because their ages are counted from
        // writeIndex.
        c->writeIndex = (c->writeIndex - 1) & c->lineMask;
    }
    // Advanced once per piece and not inside the loop: OnOnset and the index passed to
    // StepOnsetHold both take processed as the start of the current piece.
    c->processed += static_cast<uint64_t>(n);
}

// The long average starts with the fast coefficient and turns slow at the end
// of the first piece processed after a piece's worth of samples was counted.
void CountWarmup(DecrackleChannel* c, int n)
{
    // If the slow coefficient applied from the start, the long average would lag far behind the
    // first sound and that sound would count as a burst. Short calls add up, so the warm-up may
    // span many pieces.
    if (c->warmup < kDecracklePieceSize)
        c->warmup += static_cast<uint64_t>(n);
    else
        c->longCoef = c->longCoefSlow;
}

void ProcessChannel(DecrackleChannel* c, const float* in, float* out, float* removed, int64_t n)
{
    const int64_t piece = kDecracklePieceSize;
    for (int64_t pos = 0; pos < n; pos += piece)
    {
        // Cut down to the piece size before narrowing, so any 64-bit n fits into an int.
        const int len = static_cast<int>(n - pos < piece ? n - pos : piece);
        DetectPiece(c, in + pos, out + pos, removed != nullptr ? removed + pos : nullptr, len);
        CountWarmup(c, len);
    }
}

}  // namespace

// Uses the rate as given, without CheckedRate: NaN, zero or a negative rate selects the 8000 Hz
// table, whereas DecrackleInit would continue with 48000.
int DecrackleFirLength(float sampleRate)
{
    return kFirClasses[FirClassIndex(sampleRate)].length;
}

const float* DecrackleFirCoeffs(float sampleRate)
{
    return kFirClasses[FirClassIndex(sampleRate)].coeffs;
}

// Expects a positive finite rate and a record that owns nothing, since its contents are zeroed
// without being freed. Allocations are not checked one by one; the return value covers them all,
// and on false the parts already made stay in the record for DecrackleDestroy.
bool DecrackleInitChannel(DecrackleChannel* c, float fs)
{
    FxZero(c, sizeof(*c));
    c->sampleRate = fs;

    c->onsetDetector = OnsetDetectorCreate(fs);
    if (c->onsetDetector != nullptr)
    {
        c->onsetDetector->callback = OnOnset;
        // The detector keeps the address of this record, so a channel must not be moved or copied
        // to another place once initialised.
        c->onsetDetector->user = c;
    }

    const FirClass& fir = kFirClasses[FirClassIndex(fs)];
    // The filter is given its order, which is one less than the number of coefficients.
    c->repairFilter = FirFilterCreate(fir.length - 1, fir.coeffs);

    const int f = LengthFor(fs, 0.25);
    const int l = LengthFor(fs, 2.5);
    // At least one sample, so that a fade never divides by zero at odd rates.
    c->fadeLen = f > 0 ? f : 1;
    c->holdExtra = c->fadeLen;
    // Gets the rounded f, which may be 0, and not fadeLen, which is at least 1.
    SetLatency(c, fir.length, f, l);

    c->lineSize = SmallestPow2Above(c->latency);
    c->lineMask = c->lineSize - 1;
    c->line = VecAlloc(static_cast<uint64_t>(c->lineSize));

    // Either length may be 0, as the onset delay is at 44100 Hz. The objects are still required,
    // because RunPaths calls through both without testing them.
    c->repairDelay = FracDelayCreate(c->repairDelayLen, c->repairDelayLen);
    c->onsetDelay = FracDelayCreate(c->onsetDelayLen, c->onsetDelayLen);

    c->shortCoef = static_cast<float>(OnePoleCoeff(fs, 1000.0f));
    c->longCoef = c->shortCoef;
    c->longCoefSlow = static_cast<float>(OnePoleCoeff(fs, 4.0f));

    c->ratio = static_cast<float>(std::pow(10.0, static_cast<double>(kDefaultThreshDb / 20.0f)));
    c->onsetBypass = 0;

    c->onsetHoldLen = LengthFor(fs, 25.0);
    c->lowBand = BiquadDesignLowpass(fs, 500.0f, 1.0f);

    const float g = SecondDifferenceGain(fs);
    c->k0 = g;
    c->k1 = -2.0f * g;
    c->k2 = g;

    return c->onsetDetector && c->repairFilter && c->line && c->repairDelay && c->onsetDelay;
}

bool DecrackleInit(Decrackle* d, float sampleRate, int numChannels)
{
    if (numChannels < 1 || numChannels > kDecrackleMaxChannels)
    {
        HV_LOG(kHvLogError, kTag, "DecrackleInit: %d channels, limited to 1..%d", numChannels,
               kDecrackleMaxChannels);
        numChannels = numChannels < 1 ? 1 : kDecrackleMaxChannels;
    }
    const float fs = CheckedRate(sampleRate);
    d->numChannels = numChannels;
    d->sampleRate = fs;
    d->fifo = nullptr;
    // Cleared before the first allocation so that DecrackleDestroy can tell made channels from
    // missing ones after a failure. The old pointers are lost, so a container that still owns
    // channels must not be initialised again.
    for (DecrackleChannel*& c : d->channels)
        c = nullptr;
    bool ok = true;
    for (int i = 0; i < numChannels; ++i)
    {
        d->channels[i] = FxCallocArray<DecrackleChannel>(1);
        // After a failure the remaining channels are no longer initialised, but the loop still
        // allocates their records, which DecrackleDestroy releases.
        ok = ok && d->channels[i] != nullptr && DecrackleInitChannel(d->channels[i], fs);
    }
    if (!ok)
        HV_LOG(kHvLogError, kTag, "DecrackleInit: out of memory");
    return ok;
}

Decrackle* DecrackleCreate(float sampleRate, int numChannels)
{
    Decrackle* d = FxCallocArray<Decrackle>(1);
    if (d == nullptr)
        return nullptr;
    if (!DecrackleInit(d, sampleRate, numChannels))
    {
        // Frees both the channels made so far and the container, so the caller has nothing to
        // clean up.
        DecrackleDestroy(d);
        return nullptr;
    }
    return d;
}

// Frees the container as well, so d must come from the allocation hooks and not from the stack or
// the inside of another object.
void DecrackleDestroy(Decrackle* d)
{
    if (d == nullptr)
        return;
    for (DecrackleChannel*& c : d->channels)
    {
        if (c != nullptr)
        {
            FreeChannelParts(c);
            FxFree(c);
            c = nullptr;
        }
    }
    FxFree(d);
}

void DecrackleSetFifo(Decrackle* d, MeterFifo* fifo)
{
    if (d == nullptr)
        return;
    d->fifo = fifo;
    for (int i = 0; i < d->numChannels; ++i)
    {
        if (DecrackleChannel* c = d->channels[i])
        {
            c->fifo = fifo;
            // The index that tags a channel's events is set here and not during initialisation.
            c->channel = i;
        }
    }
}

void DecrackleSetThresh(Decrackle* d, float db)
{
    if (d == nullptr)
        return;
    // A NaN ratio would make both comparisons in DetectBurst false, and a burst in progress would
    // then never end. The old threshold is kept instead.
    if (!std::isfinite(db))
    {
        HV_LOG(kHvLogError, kTag, "DecrackleSetThresh: %g ignored", static_cast<double>(db));
        return;
    }
    const float exponent = db / 20.0f;
    const float ratio = static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
    for (int i = 0; i < d->numChannels; ++i)
        if (DecrackleChannel* c = d->channels[i])
            c->ratio = ratio;
}

// StartBurst is the only reader of this flag, so a change affects the next burst and not a running
// one. Onsets are detected and announced whether it is on or off.
void DecrackleSetOnsetBypass(Decrackle* d, bool on)
{
    if (d == nullptr)
        return;
    for (int i = 0; i < d->numChannels; ++i)
        if (DecrackleChannel* c = d->channels[i])
            c->onsetBypass = on ? 1 : 0;
}

void DecrackleSetOnsetThresh(Decrackle* d, float db)
{
    if (d == nullptr)
        return;
    if (!std::isfinite(db))
    {
        HV_LOG(kHvLogError, kTag, "DecrackleSetOnsetThresh: %g ignored", static_cast<double>(db));
        return;
    }
    // Starts from the defaults each time, so every detector parameter other than the onset ratio
    // is set back to its default.
    OnsetParams params = OnsetParamsDefault();
    params.onRatioDb = db;
    for (int i = 0; i < d->numChannels; ++i)
    {
        DecrackleChannel* c = d->channels[i];
        if (c != nullptr && c->onsetDetector != nullptr)
            OnsetDetectorSetParams(c->onsetDetector, params);
    }
}

// All channels are set up with the same rate, so the first one speaks for all: at 48000 Hz, 2 x 12
// + 120 = 144 samples. Without a channel the answer is 0.
int DecrackleGetLatency(const Decrackle* d)
{
    if (d == nullptr || d->channels[0] == nullptr)
        return 0;
    return d->channels[0]->latency;
}

void DecrackleReset(Decrackle* d)
{
    if (d == nullptr)
        return;
    for (int i = 0; i < d->numChannels; ++i)
        if (DecrackleChannel* c = d->channels[i])
            ResetChannel(c);
}

void DecrackleProcess(Decrackle* d, const float* const in[], float* const out[], float* const removed[], int64_t n)
{
    if (d == nullptr || in == nullptr || out == nullptr || n <= 0)
        return;
    for (int i = 0; i < d->numChannels; ++i)
    {
        DecrackleChannel* c = d->channels[i];
        // A channel without input or output is skipped entirely: its output is not written and its
        // state and sample count stand still, while the other channels go on.
        if (c != nullptr && in[i] != nullptr && out[i] != nullptr)
            ProcessChannel(c, in[i], out[i], removed != nullptr ? removed[i] : nullptr, n);
    }
}
