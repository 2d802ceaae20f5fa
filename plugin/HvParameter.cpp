/*
 * Converts between the host's normalised values and the plain values of a record. Host writes go
 * through setValue to writeHostValue, which changes the record and remembers the host's number
 * under the processor's lock. getValue returns that number while recordHolds agrees and otherwise
 * asks valueOfRecord; the bypass class overrides these two hooks to show an inverted enable.
 * setPlainValue writes the record without touching the remembered number.
 */
#include "HvParameter.h"

#include "FxParam.h"
#include "HvLog.h"
#include "HvProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
const char kTag[] = "HvProcessor";

// A limit of 0 or less means no limit here, whereas getName cuts to an empty text at 0.
juce::String CutTo(juce::String text, int maximumLength)
{
    return (maximumLength > 0 && maximumLength < text.length()) ? text.substring(0, maximumLength) : text;
}

// The value of a plain value without its unit. A format that builds its whole
// text in one callback chooses its own precision there (an attack of 0.1 ms
// shows as 0.10 ms); its plain printf format would round that to 0, so the
// host gets the callback's text with the unit taken off instead.
void ValueTextWithoutUnit(const FxUIParam* record, float plain, char* out)
{
    const FxParamFmt* format = record->GetFormat();
    if (format == nullptr || format->valueText != nullptr || format->fullText == nullptr)
    {
        record->GetValueText(plain, out);
        return;
    }
    format->fullText(format, plain, out, kFxParamTextSize);
    out[kFxParamTextSize - 1] = '\0';

    char unit[kFxParamTextSize];
    FxParamFmtUnitText(format, plain, unit);
    const size_t unitLength = strlen(unit);
    const size_t length = strlen(out);
    // The unit is cut only when a space precedes it: "0.10 ms" has length 7 and its unit length 2,
    // so the space at index 4 becomes the terminator, leaving "0.10". The length test comes first
    // because the unsigned index would wrap for a text no longer than its unit.
    if (unitLength > 0 && length > unitLength && out[length - unitLength - 1] == ' '
        && strcmp(out + length - unitLength, unit) == 0)
        out[length - unitLength - 1] = '\0';
}
}

HvParameter::HvParameter(int hostIndex, FxUIParam* boundRecord, HvProcessor* owner)
    : index(hostIndex), record(boundRecord), processor(owner)
{
}

HvParameter::~HvParameter() = default;

bool HvParameter::isUsable(float value, const char* what)
{
    if (std::isfinite(value))
        return true;
    // May come from the audio thread with every block.
    HV_LOG_REPEAT(kHvLogError, kTag, "%s: non-finite value ignored", what);
    return false;
}

float HvParameter::getValue() const
{
    if (record == nullptr)
        return 0.0f;
    const float held = hostValue.load(std::memory_order_relaxed);
    // The starting -1 fails the range test, so recordHolds only sees a value that was really
    // written.
    return held >= 0.0f && recordHolds(held) ? held : valueOfRecord();
}

// The hook that the bypass class inverts; getRecordNormalized is not virtual and gives the
// record's own value even there.
float HvParameter::valueOfRecord() const
{
    return getRecordNormalized();
}

float HvParameter::getRecordNormalized() const
{
    return record != nullptr ? record->GetNormalized() : 0.0f;
}

// Compares plain values after the record's own conversion and clamping, so a number between two
// steps still counts while the record sits on its step. Needs a record; getValue checks for null
// first.
bool HvParameter::recordHolds(float held) const
{
    return record->Clamp(record->FromNormalized(held)) == record->GetValue();
}

void HvParameter::setValue(float newValue)
{
    if (record == nullptr || !isUsable(newValue, "HvParameter::setValue"))
        return;
    writeHostValue(newValue, newValue);
}

// Takes two numbers because the bypass writes the inverse of what the host sent: for a bypass of
// 0.3 the record is offered 0 and 0.3 is held.
void HvParameter::writeHostValue(float recordValue, float heldValue)
{
    {
        const juce::ScopedLock guard(processor->getLock());
        record->Pickup(recordValue);
        // The limit also keeps the held value from going negative, which would read as not set:
        // -0.2 is held as 0.
        hostValue.store(juce::jlimit(0.0f, 1.0f, heldValue), std::memory_order_relaxed);
    }
    // Outside the lock: a latency change made here, or an enable the host's
    // bypass moved before, reaches the host now when this is its UI thread.
    processor->deliverPendingReports();
}

float HvParameter::getDefaultValue() const
{
    return record != nullptr ? record->ToNormalized(record->GetDefault()) : 0.0f;
}

juce::String HvParameter::getName(int maximumStringLength) const
{
    if (record == nullptr)
        return {};
    char name[kFxParamTextSize];
    record->GetName(name);
    const juce::String text(name);
    if (maximumStringLength < 0)
        return text;
    return maximumStringLength < text.length() ? text.substring(0, maximumStringLength) : text;
}

juce::String HvParameter::getLabel() const
{
    if (record == nullptr)
        return {};
    char unit[kFxParamTextSize];
    return juce::String(record->GetUnitText(unit));
}

int HvParameter::getNumSteps() const
{
    if (record == nullptr || !isDiscrete())
        return juce::AudioProcessor::getDefaultNumParameterSteps();
    // Both ends count: a range of 0 to 3 has 4 steps.
    return static_cast<int>(record->GetMax() - record->GetMin() + 1.0f);
}

bool HvParameter::isDiscrete() const
{
    return record != nullptr && (record->GetFlags() & kFxUIParamInteger) != 0;
}

juce::String HvParameter::getText(float normalisedValue, int maximumStringLength) const
{
    if (record == nullptr)
        return {};
    char text[kFxParamTextSize];
    ValueTextWithoutUnit(record, record->FromNormalized(normalisedValue), text);
    return CutTo(juce::String(text), maximumStringLength);
}

float HvParameter::getValueForText(const juce::String& text) const
{
    if (record == nullptr)
        return 0.0f;
    // Parsed without the process locale; the result is limited to the range.
    return record->ToNormalized(record->ParseText(text.toRawUTF8()));
}

bool HvParameter::isAutomatable() const
{
    // The host automates the gate's enable through the bypass parameter.
    if (processor->getBypassParameter() == this)
        return true;
    const int bypassIndex = processor->getBypassIndex();
    return bypassIndex < 0 || index != bypassIndex;
}

float HvParameter::getPlainValue() const
{
    return record != nullptr ? record->GetValue() : 0.0f;
}

float HvParameter::getMinValue() const
{
    return record != nullptr ? record->GetMin() : 0.0f;
}

float HvParameter::getMaxValue() const
{
    return record != nullptr ? record->GetMax() : 0.0f;
}

float HvParameter::toNormalized(float plainValue) const
{
    return record != nullptr ? record->ToNormalized(plainValue) : 0.0f;
}

bool HvParameter::changesLatency() const
{
    return record != nullptr && (record->GetFlags() & kFxUIParamChangesLatency) != 0;
}

void HvParameter::setPlainValueNotifyingHost(float plainValue)
{
    if (!isUsable(plainValue, "HvParameter::setPlainValueNotifyingHost"))
        return;
    const float normalised = toNormalized(plainValue);
    setValue(normalised);
    sendValueChangedMessageToListeners(normalised);
}

// Leaves hostValue alone: once the record moves away, recordHolds fails and getValue follows the
// record.
void HvParameter::setPlainValue(float plainValue)
{
    if (record == nullptr || !isUsable(plainValue, "HvParameter::setPlainValue"))
        return;
    {
        const juce::ScopedLock guard(processor->getLock());
        record->SetValue(plainValue);
    }
    // Read back from the record, so listeners hear what it now holds rather than what was asked,
    // after the lock taken above is released.
    sendValueChangedMessageToListeners(record->GetNormalized());
}

juce::String HvParameter::getTextForValue(float normalisedValue) const
{
    if (record == nullptr)
        return {};
    char text[kFxParamTextSize];
    return juce::String(record->GetText(record->FromNormalized(normalisedValue), text));
}

// ---------------------------------------------------------------------------

float HvBypassParameter::valueOfRecord() const
{
    return HvParameter::valueOfRecord() == 0.0f ? 1.0f : 0.0f;
}

// Compares on and off only: a held 0.3 stays valid while the enable is 0, and once the enable is 1
// getValue returns 0 instead.
bool HvBypassParameter::recordHolds(float held) const
{
    return (held != 0.0f) == (HvParameter::valueOfRecord() == 0.0f);
}

void HvBypassParameter::setValue(float newValue)
{
    if (getParamInfo() == nullptr || !isUsable(newValue, "HvBypassParameter::setValue"))
        return;
    // Hosts send it from the audio thread, some of them every block.
    HV_LOG_REPEAT(kHvLogInfo, kTag, "HvBypassParameter::setValue %f", static_cast<double>(newValue));
    // The base class is named because a virtual call would return the inverted value. Reading the
    // enable before and after the write means a host that repeats the same bypass every block
    // causes no further follow-up.
    const float enableBefore = HvParameter::valueOfRecord();
    writeHostValue(newValue == 0.0f ? 1.0f : 0.0f, newValue);
    if (HvParameter::valueOfRecord() != enableBefore)
        getProcessor()->enableFollowedHostBypass();
}

float HvBypassParameter::getDefaultValue() const
{
    return HvParameter::getDefaultValue() == 0.0f ? 1.0f : 0.0f;
}

juce::String HvBypassParameter::getName(int) const
{
    return "Bypass";
}

// Any nonzero value shows as On, the same split that setValue uses; the length limit is ignored.
juce::String HvBypassParameter::getText(float normalisedValue, int) const
{
    return normalisedValue != 0.0f ? "On" : "Off";
}
