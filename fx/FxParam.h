// The two-sided parameter layer.
//
// FxParam is the audio-side record that lives inside an effect; FxUIParam is
// the host- and editor-side record that the effect container owns. A write to
// an FxUIParam stores the plain value, calls its change callback and hands the
// value to the bound FxParam as a pending value with an atomic changed flag;
// the audio thread applies it at the start of the owning effect's run.
#pragma once

#include "FxParamFmt.h"

#include <atomic>
#include <cstdint>

class Fx;
struct FxParam;

// Called on the audio thread after the applied value changed.
typedef void (*FxParamCallback)(FxParam* param, Fx* owner);

struct FxParam
{
    float value = 0.0f;                  // applied value, engine units
    const char* name = "";               // never null; not owned
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;                    // initial value
    FxParamCallback callback = nullptr;  // may be null
    Fx* owner = nullptr;                 // gates the apply, receives the callback; may be null
    // The hand-over: another thread stores pending (relaxed), then sets
    // changed (release); the audio thread clears changed (acquire), then
    // reads pending.
    std::atomic<float> pending { 0.0f };
    std::atomic<int> changed { 0 };
};

void FxParamInit(FxParam* param, Fx* owner, const char* name, float min, float max, float def,
                 FxParamCallback callback, bool notifyNow);
// FxParamInit without owner, name or callback.
void FxParamInitRange(FxParam* param, float min, float max, float def);
// Any thread: hands v over to the audio thread.
void FxParamSetPending(FxParam* param, float v);
// Sets the changed flag; returns the previous flag.
int FxParamMarkChanged(FxParam* param);
// Clears the changed flag when it is set; true when this call cleared it.
bool FxParamTakeChanged(FxParam* param);
// Audio thread: applies a pending value when the owner accepts changes now.
// True when a pending value was taken (also when it equalled the value).
// A non-finite pending value is taken and dropped (false).
bool FxParamApplyPending(FxParam* param);
// Audio thread: clamps and applies v at once; a non-finite v is ignored.
void FxParamSetNow(FxParam* param, float v);
void FxParamNotify(FxParam* param);
void FxParamSetMin(FxParam* param, float min);
void FxParamSetMax(FxParam* param, float max);

// The parameter list of an effect: an owned array of pointers to parameters
// it does not own.
struct FxParamList
{
    const char* name = "";
    int capacity = 0;
    int count = 0;
    FxParam** params = nullptr;
};

enum { kFxParamListInitialCapacity = 16 };

void FxParamListInit(FxParamList* list, const char* name);
// Index of the added parameter, -1 when the array could not grow.
int FxParamListAdd(FxParamList* list, FxParam* param);
FxParam* FxParamListGet(const FxParamList* list, int index);
void FxParamListFree(FxParamList* list);

// FxUIParam flags.
enum FxUIParamFlags
{
    kFxUIParamLog = 0x01,            // logarithmic normalised value between min and max
    kFxUIParamSoftPickup = 0x02,     // Init starts in pickup state 0 instead of 3
    kFxUIParamInteger = 0x04,        // stepped value
    kFxUIParamOwnsName = 0x08,       // name allocated through the allocation hooks, freed by the record
    kFxUIParamChangesLatency = 0x10  // a write can change the engine's latency
};

// Soft-takeover states of FxUIParam::Pickup.
enum FxUIParamPickupState
{
    kFxPickupUndecided = 0,
    kFxPickupHostBelow = 1,
    kFxPickupHostAbove = 2,
    kFxPickupTracking = 3
};

class FxUIParam;
// Called on the writer's thread when the value changes.
typedef void (*FxUIParamCallback)(FxUIParam* param, void* userData, float value);

class FxUIParam
{
public:
    FxUIParam() = default;
    ~FxUIParam();
    FxUIParam(const FxUIParam&) = delete;
    FxUIParam& operator=(const FxUIParam&) = delete;

    // With kFxUIParamOwnsName in flags the record takes ownership of name.
    void Init(const char* name, const FxParamFmt* format, int flags, FxParam* engineParam);
    void InitWithCallback(const char* name, const FxParamFmt* format, int flags, FxParam* engineParam,
                          void* userData, FxUIParamCallback changeCallback);
    // Attaches the engine parameter and, when not null, copies its value,
    // range and default. Bind(nullptr) detaches the record.
    void Bind(FxParam* engineParam);

    float Clamp(float v) const;
    void SetValue(float v);
    void Pickup(float normalized);

    float ToNormalized(float v) const;
    float FromNormalized(float p) const;
    float GetNormalized() const;

    float GetValue() const { return value.load(std::memory_order_relaxed); }
    float GetMin() const { return min; }
    float GetMax() const { return max; }
    float GetDefault() const { return def; }
    void SetDefault(float v) { def = v; }
    float GetSkewPower() const { return skewPower; }
    void SetSkewPower(float power) { skewPower = power; }
    int GetFlags() const { return flags; }
    int GetPickupState() const { return pickupState; }
    const FxParamFmt* GetFormat() const { return format; }
    FxParam* GetEngineParam() const { return engineParam; }
    void* GetUserData() const { return userData; }
    FxUIParamCallback GetChangeCallback() const { return changeCallback; }
    const char* GetNameText() const { return name != nullptr ? name : ""; }

    void Notify();

    // Texts go into buffers of kFxParamTextSize (128) characters; a record
    // without a format shows an empty text and parses by the generic rule.
    char* GetText(char* out) const;
    char* GetText(float v, char* out) const;
    char* GetValueText(float v, char* out) const;
    char* GetUnitText(char* out) const;
    char* GetName(char* out) const;
    float ParseText(const char* text) const;

    void FreeName();
    void Dump() const;

private:
    const char* name = nullptr;
    const FxParamFmt* format = nullptr;
    FxParam* engineParam = nullptr;
    int flags = 0;
    int pickupState = kFxPickupTracking;
    std::atomic<float> value { 0.0f };  // read lock-free by the host and the editor
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    void* userData = nullptr;
    FxUIParamCallback changeCallback = nullptr;
    float skewPower = 1.0f;
};
