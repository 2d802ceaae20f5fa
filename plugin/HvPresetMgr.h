// A preset bank: the presets of one product for one range of host
// parameters, the descriptor's factory presets first and then the user's own.
// It knows the current preset, shows a display name for the current values
// and marks it with a trailing "*" while the values match no preset of the
// bank.
//
// The bank holds no parameter values: those it compares and loads are the
// active A/B set of its owner, the instance's HvPluginPresetMgr, through which
// every loaded value reaches the processor. Bank 0 of an owner mirrors its
// display name into the name of the owner's active set, so each set keeps
// the name that belongs to its values. Message thread only.
#pragma once

#include "HvPreset.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

class HvPluginPresetMgr;
struct HvFactoryPreset;
struct HvPluginDesc;

struct HvPresetDeleter
{
    void operator()(HvPreset* preset) const { HvPresetFree(preset); }
};
using HvPresetPtr = std::unique_ptr<HvPreset, HvPresetDeleter>;
using HvPresetList = std::vector<HvPresetPtr>;
// Presets as the text they are written as (HvPresetToText), one entry each:
// two presets are the same when name, product, version and values are.
using HvPresetKeys = std::multiset<std::string>;

HvPresetKeys HvPresetKeysOf(const HvPresetList& presets);

// A three-way merge of two lists that both started as base, preset by
// preset (a changed preset counts as the old one removed and the new one
// added): what either side removed since the base stays removed, what either
// side added is kept, once when both added it. The result holds ours in
// their order, then what theirs added, in theirs' order.
HvPresetList HvMergePresetLists(const HvPresetKeys& base, HvPresetList ours, HvPresetList theirs);

class HvPresetMgr
{
public:
    // How far apart two values may be and still match, in normalised units.
    static constexpr double kMatchTolerance = 0.001;

    HvPresetMgr(const char* bankName, int version, const HvFactoryPreset* presets, int numPresets, int numParams);
    ~HvPresetMgr();
    HvPresetMgr(const HvPresetMgr&) = delete;
    HvPresetMgr& operator=(const HvPresetMgr&) = delete;

    // The product's bank: its name, version, factory presets and parameter count.
    static std::unique_ptr<HvPresetMgr> initFromDesc(const HvPluginDesc& desc);

    // The owner is set by HvPluginPresetMgr::AddBank.
    void SetOwner(HvPluginPresetMgr* newOwner) { owner = newOwner; }
    HvPluginPresetMgr* GetOwner() const { return owner; }
    // The bank then uses the other bank's user list instead of one of its own.
    void ShareUserListOf(HvPresetMgr* other);
    bool SharesOtherList() const { return sharesOtherList; }
    // The covered host parameters: first, first + 1, ..., first + count - 1.
    void SetParamRange(int first, int count);

    const char* GetBankName() const { return bankName; }
    int GetFirstParam() const { return firstParam; }
    int GetNumParams() const { return numParams; }
    int GetCurIndex() const { return curIndex; }
    bool IsModified() const { return modified; }
    bool IsDirty() const { return dirty; }
    bool IsFirstBank() const;
    // Bank 0: the owner's active set name; otherwise the display name.
    const char* GetName() const;
    int GetNumFactoryPresets() const { return static_cast<int>(factoryPresets.size()); }
    int GetNumUserPresets() const;
    juce::StringArray GetFactoryPresetNames() const;
    juce::StringArray GetUserPresetNames() const;
    // The preset at the clamped index (factory presets first); null for a
    // bank without presets.
    HvPreset* GetPreset(int index) const;
    const float* GetPresetValues(int index) const;
    int ClampIndex(int index) const;
    bool CanSaveCurPreset() const;
    bool FindMatchingPreset(int& index) const;
    bool FindMatchingPresetFrom(int start, int& index) const;
    // The owner's active values equal the preset's within kMatchTolerance on
    // every covered parameter the preset has a value for. A NaN matches
    // nothing; a preset without any covered value matches nothing either.
    bool PresetMatches(const HvPreset* preset) const;

    void SetName(const char* name);
    void ClearName();
    void SetCurPreset(int index);
    // Stepping wraps round: after the last user preset comes factory preset 0.
    void NextPreset();
    void PrevPreset();
    // Loads the current preset into the owner's active set and the processor
    // as one undo step. Values the preset does not have stay as they are.
    void PutCurPreset();
    void MarkDirtyIfCovers(int hostIndex);
    void Refresh();
    void UpdateName();
    // Takes the preset; its name is first made writable.
    void AddUserPreset(HvPresetPtr preset, bool select);
    // Stores the active values into the current user preset and saves the
    // file; false when nothing was stored or the file could not be written.
    bool SaveCurPreset();
    void ClearUserPresets();
    void ClearFactoryPresets();
    HvPresetList CopyUserPresets() const;
    // Replaces the user presets (names made writable); the current index is
    // lowered to the last preset when the list got shorter.
    void SetUserPresets(HvPresetList list);
    // What the preset manager window's OK does with its final list: replace
    // the user presets, save the file, recompute the name.
    // False when the user-preset file could not be written.
    bool CommitUserPresets(HvPresetList list);
    // Runs the "Preset Manager" window on copies of the user presets; OK
    // commits the final list, anything else frees the copies. True on OK;
    // *saved (when given) tells whether the committed list reached the file.
    bool RunUserPresetManager(bool* saved = nullptr);
    // HvPresetWrite for each preset of the bank's own user list; nothing for
    // a sharing bank. False on a write error.
    bool WriteUserPresets(FILE* file) const;
    // The bank's own user list, or that of the bank it shares.
    const HvPresetList& GetUserList() const;
    // The current preset when it is a user preset, else null.
    const HvPreset* GetCurUserPreset() const;
    // The user list taken out to be merged, and put back: the preset that
    // was current (GetCurUserPreset before) stays current wherever it is now;
    // when it is gone the index stays in range and the name is recomputed.
    HvPresetList TakeUserPresets();
    void PutUserPresets(HvPresetList list, const HvPreset* current);

private:
    HvPresetList& UserList();
    const HvPreset* ActiveSet() const;
    bool FindFrom(int start, int& index) const;

    const char* bankName;
    int firstParam = 0;
    int numParams = 0;
    int curIndex = 0;
    HvPresetList factoryPresets;
    HvPresetList userPresets;
    bool sharesOtherList = false;
    HvPresetMgr* otherBank = nullptr;
    HvPluginPresetMgr* owner = nullptr;
    char* displayName = nullptr;  // allocation hooks, never null after construction
    bool dirty = false;
    bool modified = false;
    // False once the bank is destroyed: the preset manager window's loop
    // may outlive it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    JUCE_LEAK_DETECTOR(HvPresetMgr)
};
