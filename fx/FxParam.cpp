/*
 * Carries parameter values from host and editor threads to the effect that owns them, and maps
 * them to normalized positions and text for display. A writer stores the pending value, raises the
 * record's changed flag and then marks the owner; the owner's run takes the flag, reads the value,
 * clamps it and calls the callback. The UI record keeps its own value and a copy of the engine
 * range, taken when it is bound, and hands over only real changes. The parameter list holds
 * pointers and never frees the records behind them.
 */
#include "FxParam.h"

#include "Fx.h"
#include "FxAlloc.h"
#include "FxParamFmt.h"
#include "HvLog.h"

#include <cmath>
#include <cstring>

// Host and editor threads read a record's value without a lock.
static_assert(std::atomic<float>::is_always_lock_free, "lock-free float atomics are required");
static_assert(std::atomic<int>::is_always_lock_free, "lock-free int atomics are required");

namespace
{
const char kTag[] = "FxUIParam";
// Distance in normalized units at which a host position counts as having reached the current
// value.
const float kPickupWindow = 1.0f / 256.0f;

// Shown and parsed for a record without a format: empty texts, generic parse rule.
const FxParamFmt kNoFormat = { nullptr, nullptr, nullptr, nullptr, nullptr, "", "" };

// Below min gives min, otherwise the smaller of max and v.
float ClampToRange(float v, float min, float max)
{
    if (v < min)
        return min;
    // A NaN fails both comparisons and would come out as max, so ApplyValue's callers,
    // ToNormalized and ParseText sort it out beforehand.
    return v < max ? v : max;
}

float Clamp01(float v)
{
    if (!(v > 0.0f))  // NaN too
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

void CopyCut(char* out, const char* text)
{
    if (text == nullptr)
        text = "";
    // The buffer must hold kFxParamTextSize characters; one of them is kept for the terminator.
    size_t n = strlen(text);
    if (n > kFxParamTextSize - 1)
        n = kFxParamTextSize - 1;
    memcpy(out, text, n);
    out[n] = '\0';
}

// Stores the new value and calls the callback when the clamped value differs.
void ApplyValue(FxParam* param, float v)
{
    const float clamped = ClampToRange(v, param->min, param->max);
    if (clamped == param->value)
        return;
    // Stored before the call, so the callback already reads the new value from the record.
    param->value = clamped;
    if (param->callback != nullptr)
        param->callback(param, param->owner);
}
}

// ---------------------------------------------------------------------------
// FxParam

void FxParamInit(FxParam* param, Fx* owner, const char* name, float min, float max, float def,
                 FxParamCallback callback, bool notifyNow)
{
    // The default is taken as given, without clamping. The name is kept by pointer, so its text
    // must outlive the record.
    param->value = def;
    param->pending.store(def, std::memory_order_relaxed);
    param->changed.store(0, std::memory_order_relaxed);
    param->name = name != nullptr ? name : "";
    param->min = min;
    param->max = max;
    param->def = def;
    param->callback = callback;
    param->owner = owner;
    if (owner != nullptr)
        FxParamListAdd(owner->GetParamList(), param);
    // Comes last, so the callback sees a complete record that has been offered to the owner's
    // list.
    if (notifyNow && callback != nullptr)
        callback(param, owner);
}

void FxParamInitRange(FxParam* param, float min, float max, float def)
{
    FxParamInit(param, nullptr, nullptr, min, max, def, nullptr, true);
}

void FxParamSetPending(FxParam* param, float v)
{
    // Relaxed is enough because the exchange in FxParamMarkChanged publishes this store; the value
    // must therefore be written before the flag. Non-finite values are sorted out when the value
    // is applied.
    param->pending.store(v, std::memory_order_relaxed);
    FxParamMarkChanged(param);
}

int FxParamMarkChanged(FxParam* param)
{
    const int previous = param->changed.exchange(1, std::memory_order_acq_rel);
    // After the flag: the owner's run that sees its mark sees the flag too.
    if (param->owner != nullptr)
        param->owner->MarkParamsPending();
    // 1 means an earlier value had not been taken yet; there is one pending slot, so only the
    // latest value gets applied.
    return previous;
}

bool FxParamTakeChanged(FxParam* param)
{
    int expected = 1;
    // Acquire pairs with the release in the writers: whoever takes the flag also sees the pending
    // value stored before it.
    return param->changed.compare_exchange_strong(expected, 0, std::memory_order_acquire,
                                                  std::memory_order_relaxed);
}

bool FxParamApplyPending(FxParam* param)
{
    if (param->changed.load(std::memory_order_relaxed) == 0)
        return false;
    // Asked before the flag is taken, so a refused value stays pending. An InterpFx refuses while
    // it is started and has a ramp running or actions queued.
    if (param->owner != nullptr && !param->owner->CanApplyParams())
        return false;
    if (!FxParamTakeChanged(param))
        return false;
    // Read after the flag was cleared: a write arriving in between sets the flag again and is
    // looked at next time. In the opposite order that write could be lost.
    const float v = param->pending.load(std::memory_order_relaxed);
    if (!std::isfinite(v))
        return false;  // dropped: a NaN or an infinity never becomes an engine value
    ApplyValue(param, v);
    // True means the value was taken, even if it clamped to the current one and no callback ran.
    return true;
}

void FxParamSetNow(FxParam* param, float v)
{
    if (!std::isfinite(v))
        return;
    // Works on the calling thread without asking CanApplyParams, and leaves pending and changed
    // alone, so a value still waiting there replaces this one when it is applied.
    ApplyValue(param, v);
}

void FxParamNotify(FxParam* param)
{
    if (param->callback != nullptr)
        param->callback(param, param->owner);
}

void FxParamSetMin(FxParam* param, float min)
{
    // The current value is not clamped again; the new bound counts from the next applied value on.
    // UI records bound earlier keep the range they copied.
    param->min = min;
}

void FxParamSetMax(FxParam* param, float max)
{
    param->max = max;
}

// ---------------------------------------------------------------------------
// FxParamList

void FxParamListInit(FxParamList* list, const char* name)
{
    list->name = name != nullptr ? name : "";
    list->count = 0;
    list->params = FxCallocArray<FxParam*>(kFxParamListInitialCapacity);
    // Capacity 0 after a failure equals the count, so the first FxParamListAdd tries the
    // allocation again.
    list->capacity = list->params != nullptr ? kFxParamListInitialCapacity : 0;
    if (list->params == nullptr)
        HV_LOG(kHvLogError, kTag, "%s: no memory for the parameter list", list->name);
}

int FxParamListAdd(FxParamList* list, FxParam* param)
{
    if (list->count == list->capacity)
    {
        const int newCapacity = list->capacity > 0 ? 2 * list->capacity : kFxParamListInitialCapacity;
        // The old array is released only after the copy, so a failed growth leaves the list and
        // its entries as they were.
        FxParam** grown = FxCallocArray<FxParam*>(static_cast<size_t>(newCapacity));
        if (grown == nullptr)
        {
            HV_LOG(kHvLogError, kTag, "%s: parameter list cannot grow beyond %d, parameter %s not listed",
                   list->name, list->capacity, param != nullptr ? param->name : "");
            return -1;
        }
        if (list->count > 0)
            memcpy(grown, list->params, static_cast<size_t>(list->count) * sizeof(FxParam*));
        FxFree(list->params);
        list->params = grown;
        list->capacity = newCapacity;
    }
    list->params[list->count] = param;
    // Returns the index of the new entry, the one FxParamListGet takes.
    return list->count++;
}

FxParam* FxParamListGet(const FxParamList* list, int index)
{
    if (index < 0 || index >= list->count)
        return nullptr;
    return list->params[index];
}

void FxParamListFree(FxParamList* list)
{
    // Only the pointer array goes. The list stays usable, since adding to it allocates a new
    // array.
    FxFree(list->params);
    list->params = nullptr;
    list->capacity = 0;
    list->count = 0;
}

// ---------------------------------------------------------------------------
// FxUIParam

FxUIParam::~FxUIParam()
{
    FreeName();
}

void FxUIParam::Init(const char* newName, const FxParamFmt* newFormat, int newFlags, FxParam* newEngineParam)
{
    // A name this record owns and is not given again would be lost.
    if (newName != name)
        FreeName();
    name = newName;
    format = newFormat;
    // Set after FreeName, which needs the old flags to tell whether the old name was owned. From
    // here on the new flags decide that for the new name.
    flags = newFlags;
    userData = nullptr;
    changeCallback = nullptr;
    pickupState = (newFlags & kFxUIParamSoftPickup) ? kFxPickupUndecided : kFxPickupTracking;
    skewPower = 1.0f;
    value.store(0.0f, std::memory_order_relaxed);
    min = 0.0f;
    max = 1.0f;
    def = 0.0f;
    engineParam = nullptr;
    // Replaces the 0..1 defaults above when there is an engine parameter. No callback is installed
    // yet, and Bind would not call one.
    Bind(newEngineParam);
}

void FxUIParam::InitWithCallback(const char* newName, const FxParamFmt* newFormat, int newFlags,
                                 FxParam* newEngineParam, void* newUserData, FxUIParamCallback newCallback)
{
    Init(newName, newFormat, newFlags, newEngineParam);
    userData = newUserData;
    changeCallback = newCallback;
}

void FxUIParam::Bind(FxParam* newEngineParam)
{
    engineParam = newEngineParam;
    if (newEngineParam == nullptr)
        return;
    // Stored directly, not through SetValue: the engine already has this value, so nothing is
    // handed back to it.
    value.store(newEngineParam->value, std::memory_order_relaxed);
    min = newEngineParam->min;
    max = newEngineParam->max;
    def = newEngineParam->def;
}

float FxUIParam::Clamp(float v) const
{
    return ClampToRange(v, min, max);
}

void FxUIParam::SetValue(float v)
{
    if (!std::isfinite(v))
    {
        // Host automation brings these on the audio thread, possibly every block.
        HV_LOG_REPEAT(kHvLogError, kTag, "%s: non-finite value ignored", GetNameText());
        return;
    }
    float limited = v;
    if (limited > max)
        limited = max;
    else if (limited < min)
        limited = min;

    // An unchanged value reaches neither the callback nor the engine, so a host repeating the same
    // value causes no work there.
    if (limited != GetValue())
    {
        value.store(limited, std::memory_order_relaxed);
        if (changeCallback != nullptr)
            changeCallback(this, userData, limited);
        if (engineParam != nullptr)
        {
            engineParam->pending.store(limited, std::memory_order_relaxed);
            int seen = engineParam->changed.load(std::memory_order_relaxed);
            // Sets the flag to 1 whatever it was; a failed exchange only reloads seen and tries
            // again. Release publishes the pending value stored above.
            while (!engineParam->changed.compare_exchange_weak(seen, 1, std::memory_order_release,
                                                               std::memory_order_relaxed))
            {
            }
            // Marked after the flag, as in FxParamMarkChanged: an owner that saw the mark first
            // could walk its list, find nothing changed and skip the value until another mark.
            if (engineParam->owner != nullptr)
                engineParam->owner->MarkParamsPending();
        }
    }
    Dump();
}

void FxUIParam::Pickup(float h)
{
    if (!std::isfinite(h))
    {
        HV_LOG_REPEAT(kHvLogError, kTag, "%s: non-finite host value ignored", GetNameText());
        return;
    }
    // Decided once, on the first host position. With the current value at 0.5, a host at 0.8 is
    // above, and its moves are ignored until it comes down to 0.5 + 1/256, about 0.504. The switch
    // below runs in the same call, so a host that starts inside the window takes over at once.
    if (pickupState == kFxPickupUndecided)
        pickupState = ToNormalized(GetValue()) <= h ? kFxPickupHostAbove : kFxPickupHostBelow;

    switch (pickupState)
    {
    case kFxPickupHostBelow:
        // The current value is read on each call, so the point to reach moves along if the value
        // is changed by other means.
        if (h >= ToNormalized(GetValue()) - kPickupWindow)
        {
            pickupState = kFxPickupTracking;
            SetValue(FromNormalized(h));
        }
        break;
    case kFxPickupHostAbove:
        if (h <= ToNormalized(GetValue()) + kPickupWindow)
        {
            pickupState = kFxPickupTracking;
            SetValue(FromNormalized(h));
        }
        break;
    case kFxPickupTracking:
        SetValue(FromNormalized(h));
        break;
    default:
        break;
    }
}

float FxUIParam::ToNormalized(float v) const
{
    if (std::isnan(v))
        return 0.0f;
    // Limit to the range first: a value outside it must map to 0 or 1, never
    // through the logarithm of a negative ratio or a power of a negative base.
    const float lo = min < max ? min : max;
    // A range may run backwards: with min 10 and max 0, the value 2.5 gives (2.5 - 10) / (0 - 10)
    // = 0.75.
    const float hi = min < max ? max : min;
    v = ClampToRange(v, lo, hi);

    float result;
    if (flags & kFxUIParamLog)
    {
        // A logarithm needs positive bounds, and equal bounds would divide by log 1 = 0.
        if (max <= 0.0f || min <= 0.0f || v == 0.0f || max == min)
            result = 0.0f;
        else
            result = logf(v / min) / logf(max / min);
    }
    else
    {
        result = (max == min) ? 0.0f : (v - min) / (max - min);
    }
    result = Clamp01(result);
    // Inverse of the power in FromNormalized: on a linear range 0..10 with skew 2, position 0.5
    // becomes 0.25 and value 2.5, and 2.5 comes back as the root of 0.25, which is 0.5.
    if (skewPower != 1.0f && skewPower > 0.0f)
        result = powf(result, 1.0f / skewPower);
    return Clamp01(result);
}

float FxUIParam::FromNormalized(float p) const
{
    p = Clamp01(p);
    if (skewPower != 1.0f && skewPower > 0.0f)
        p = powf(p, skewPower);

    if (flags & kFxUIParamLog)
    {
        if (max <= 0.0f || min <= 0.0f)
            return 0.0f;
        // Equal ratios for equal steps: from 20 to 20000, position 1/3 gives 20 * 1000^(1/3) =
        // 200. The integer flag has no effect on this path.
        return min * powf(max / min, p);
    }
    const float span = (max - min) * p;
    // Whole steps are counted from min, not from 0: with 0.5..4.5 and position 0.4 the span 1.6
    // rounds to 2 and the result is 2.5.
    if (flags & kFxUIParamInteger)
        return roundf(span) + min;  // halves away from zero
    return span + min;
}

float FxUIParam::GetNormalized() const
{
    return ToNormalized(GetValue());
}

void FxUIParam::Notify()
{
    if (changeCallback != nullptr)
        changeCallback(this, userData, GetValue());
}

char* FxUIParam::GetText(char* out) const
{
    return GetText(GetValue(), out);
}

char* FxUIParam::GetText(float v, char* out) const
{
    return FxParamFmtToText(format != nullptr ? format : &kNoFormat, v, out);
}

char* FxUIParam::GetValueText(float v, char* out) const
{
    return FxParamFmtValueText(format != nullptr ? format : &kNoFormat, v, out);
}

char* FxUIParam::GetUnitText(char* out) const
{
    return FxParamFmtUnitText(format != nullptr ? format : &kNoFormat, GetValue(), out);
}

char* FxUIParam::GetName(char* out) const
{
    CopyCut(out, name);
    return out;
}

float FxUIParam::ParseText(const char* text) const
{
    float v = FxParamFmtFromText(format != nullptr ? format : &kNoFormat, text != nullptr ? text : "");
    if (std::isnan(v))
        v = 0.0f;  // as a text without a readable number
    // The 0 put in for a NaN is limited as well, so a range of 20..200 yields 20.
    return Clamp(v);
}

void FxUIParam::FreeName()
{
    if ((flags & kFxUIParamOwnsName) == 0 || name == nullptr)
        return;
    FxFree(const_cast<char*>(name));
    // With the flag cleared, a later Init or the destructor does not free the same name again.
    flags &= ~kFxUIParamOwnsName;
    name = "";
}

void FxUIParam::Dump() const
{
    // SetValue gets here for each finite value, so the level is tested before any text is built.
    if (HvLogGetLevel() < kHvLogDebug)
        return;
    char nameText[kFxParamTextSize];
    char valueText[kFxParamTextSize];
    GetName(nameText);
    GetText(valueText);
    HvLogWrite(kTag, kHvLogDebug, "%s %s\n", nameText, valueText);
}
