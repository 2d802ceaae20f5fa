/*
 * Keeps one bank's presets in two lists, factory and user, addressed by one running index with the
 * factory presets first. Loading a preset sends its values to the owner's parameters; in the other
 * direction a parameter change marks the bank dirty, and UpdateName then looks for a preset with
 * the active values or marks the old name with '*'. A bank may borrow another bank's user list, so
 * the user list is reached through GetUserList or UserList. SaveCurPreset and CommitUserPresets
 * have the owner write the file; the other methods that change the list touch memory alone. The
 * merge near the end reconciles the manager window's list with changes made while it was open.
 */
#include "HvPresetMgr.h"

#include "FxAlloc.h"
#include "FxParam.h"
#include "HvLog.h"
#include "HvModalLoop.h"
#include "HvPlatform.h"
#include "HvPluginDesc.h"
#include "HvPluginPresetMgr.h"
#include "HvPresetDialogs.h"
#include "HvProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace
{
const char kTag[] = "HvPresetMgr";

// Longest chain of banks sharing one another's lists that the lookup follows;
// a longer one can only be a loop.
const int kMaxSharingDepth = 64;

juce::StringArray NamesOf(const HvPresetList& presets)
{
    juce::StringArray names;
    for (const HvPresetPtr& preset : presets)
        names.add(juce::String::fromUTF8(HvPresetGetName(preset.get())));
    return names;
}

// Plain to normalised with the host parameter's record; a parameter without
// one compares its plain values.
float Normalised(HvProcessor& processor, int hostIndex, float plain)
{
    HvParameter* param = processor.getParam(hostIndex);
    FxUIParam* record = param != nullptr ? param->getParamInfo() : nullptr;
    return record != nullptr ? record->ToNormalized(plain) : plain;
}
}

HvPresetMgr::HvPresetMgr(const char* name, int version, const HvFactoryPreset* presets, int numPresets,
                         int paramCount)
    : bankName(name != nullptr ? name : ""), numParams(paramCount), displayName(HvStrDup(""))
{
    // A preset that cannot be created is left out, so those after it move up by one index.
    for (int i = 0; presets != nullptr && i < numPresets; ++i)
    {
        HvPresetPtr preset(HvPresetCreate(presets[i].name, bankName, version, numParams));
        if (preset == nullptr)
            continue;
        HvPresetSetValues(presets[i].values, preset.get());
        factoryPresets.push_back(std::move(preset));
    }
}

HvPresetMgr::~HvPresetMgr()
{
    HV_LOG(kHvLogInfo, kTag, "~HvPresetMgr");
    *alive = false;
    FxFree(displayName);
}

std::unique_ptr<HvPresetMgr> HvPresetMgr::initFromDesc(const HvPluginDesc& desc)
{
    const int version = desc.productInfo != nullptr ? desc.productInfo->version : 0;
    return std::make_unique<HvPresetMgr>(desc.name, version, desc.presets, desc.numPresets, desc.numParams);
}

void HvPresetMgr::ShareUserListOf(HvPresetMgr* other)
{
    // Null or the bank itself ends the sharing. The bank's own userPresets stay in place
    // meanwhile, merely out of reach of the lookup.
    sharesOtherList = other != nullptr && other != this;
    otherBank = sharesOtherList ? other : nullptr;
}

void HvPresetMgr::SetParamRange(int first, int count)
{
    firstParam = first;
    numParams = count;
}

const HvPresetList& HvPresetMgr::GetUserList() const
{
    // Follows the chain to its end: when A shares B's list and B shares C's, A gets C's. The depth
    // limit ends the walk when banks share in a circle.
    const HvPresetMgr* bank = this;
    for (int depth = 0; bank->sharesOtherList && bank->otherBank != nullptr && depth < kMaxSharingDepth; ++depth)
        bank = bank->otherBank;
    return bank->userPresets;
}

HvPresetList& HvPresetMgr::UserList()
{
    // Takes off just the const that the lookup added. A change made through this reference shows
    // in the banks that share the list too.
    return const_cast<HvPresetList&>(static_cast<const HvPresetMgr*>(this)->GetUserList());
}

bool HvPresetMgr::IsFirstBank() const
{
    return owner != nullptr && owner->GetBank(0) == this;
}

const HvPreset* HvPresetMgr::ActiveSet() const
{
    return owner != nullptr ? owner->GetCurValues() : nullptr;
}

const char* HvPresetMgr::GetName() const
{
    // The first bank's name is read from the owner, where SetName puts it as well; other banks,
    // and a bank without an owner, use their own.
    return IsFirstBank() ? owner->GetCurName() : displayName;
}

int HvPresetMgr::GetNumUserPresets() const
{
    return static_cast<int>(GetUserList().size());
}

juce::StringArray HvPresetMgr::GetFactoryPresetNames() const
{
    return NamesOf(factoryPresets);
}

juce::StringArray HvPresetMgr::GetUserPresetNames() const
{
    return NamesOf(GetUserList());
}

int HvPresetMgr::ClampIndex(int index) const
{
    // With no presets at all last is -1 and so is the result, which GetPreset turns into null.
    // Otherwise an index out of range gives the nearest end.
    const int last = GetNumFactoryPresets() + GetNumUserPresets() - 1;
    if (index < 0)
        index = 0;
    return index > last ? last : index;
}

HvPreset* HvPresetMgr::GetPreset(int index) const
{
    // An index out of range yields the first or last preset, not null. The list keeps ownership,
    // so the pointer is good only while the preset stays in it.
    index = ClampIndex(index);
    if (index < 0)
        return nullptr;
    const int numFactory = GetNumFactoryPresets();
    return index < numFactory ? factoryPresets[static_cast<size_t>(index)].get()
                              : GetUserList()[static_cast<size_t>(index - numFactory)].get();
}

const float* HvPresetMgr::GetPresetValues(int index) const
{
    const HvPreset* preset = GetPreset(index);
    return preset != nullptr ? preset->values : nullptr;
}

bool HvPresetMgr::CanSaveCurPreset() const
{
    return curIndex >= GetNumFactoryPresets() && displayName[0] != '\0';
}

bool HvPresetMgr::FindMatchingPreset(int& index) const
{
    // The search starts at the current preset so that duplicates do not move the selection: if
    // presets 2 and 5 hold the same values and 5 is current, 5 stays. Only then is the whole range
    // tried from 0.
    return FindMatchingPresetFrom(curIndex, index) || FindMatchingPresetFrom(0, index);
}

bool HvPresetMgr::FindMatchingPresetFrom(int start, int& index) const
{
    if (owner == nullptr)
        return false;
    return FindFrom(start < 0 ? 0 : start, index);
}

bool HvPresetMgr::FindFrom(int start, int& index) const
{
    const int numFactory = GetNumFactoryPresets();
    for (int i = start; i < numFactory; ++i)
        if (PresetMatches(factoryPresets[static_cast<size_t>(i)].get()))
        {
            index = i;
            return true;
        }
    const HvPresetList& users = GetUserList();
    // Turns the running index into one of the user list: with 10 factory presets a start of 12
    // begins at user preset 2, and a match at user preset 3 is reported as 13.
    for (int u = start > numFactory ? start - numFactory : 0; u < static_cast<int>(users.size()); ++u)
        if (PresetMatches(users[static_cast<size_t>(u)].get()))
        {
            index = numFactory + u;
            return true;
        }
    return false;
}

bool HvPresetMgr::PresetMatches(const HvPreset* preset) const
{
    const HvPreset* active = ActiveSet();
    if (owner == nullptr || active == nullptr || preset == nullptr)
        return false;
    // A bank that covers no parameters has nothing to differ in, so any preset matches.
    if (numParams <= 0)
        return true;
    // Only the values both sides have: a short preset, or one read from a
    // file with fewer values, is never read past its array.
    int n = numParams < preset->numparam ? numParams : preset->numparam;
    // Values are also cut at the end of the active set: with firstParam 90, 16 values and an
    // active set of 100, 10 are compared.
    if (firstParam + n > active->numparam)
        n = active->numparam - firstParam;
    // Without a value in common there is no match; otherwise an empty preset would match every
    // sound.
    if (n <= 0)
        return false;
    HvProcessor& processor = owner->GetProcessor();
    for (int i = 0; i < n; ++i)
    {
        const int hostIndex = firstParam + i;
        const float mine = active->values[hostIndex];
        const float theirs = preset->values[i];
        // The records map a NaN to 0, which would match the bottom of a range.
        if (std::isnan(mine) || std::isnan(theirs))
            return false;
        // Normalising both sides first lets one tolerance serve parameters of wide and narrow
        // range. A difference equal to the tolerance still matches.
        const double difference = static_cast<double>(Normalised(processor, hostIndex, mine))
                                  - static_cast<double>(Normalised(processor, hostIndex, theirs));
        if (std::fabs(difference) > kMatchTolerance)
            return false;
    }
    return true;
}

void HvPresetMgr::SetName(const char* name)
{
    // The copy is made before the old name is freed, since name may point into displayName, as
    // GetName's result can. If no copy can be made the old name stays.
    char* copy = HvStrDup(name);
    if (copy == nullptr)
        return;
    FxFree(displayName);
    displayName = copy;
    if (IsFirstBank())
        owner->SetCurName(copy);
}

void HvPresetMgr::ClearName()
{
    SetName("");
}

void HvPresetMgr::SetCurPreset(int index)
{
    curIndex = ClampIndex(index);
    PutCurPreset();
}

void HvPresetMgr::NextPreset()
{
    const int last = GetNumFactoryPresets() + GetNumUserPresets() - 1;
    // Stepping wraps at both ends, through factory and user presets alike: after the last comes
    // index 0.
    curIndex = curIndex + 1 > last ? 0 : curIndex + 1;
    PutCurPreset();
}

void HvPresetMgr::PrevPreset()
{
    const int last = GetNumFactoryPresets() + GetNumUserPresets() - 1;
    curIndex = curIndex - 1 < 0 ? last : curIndex - 1;
    PutCurPreset();
}

void HvPresetMgr::PutCurPreset()
{
    const HvPreset* preset = GetPreset(curIndex);
    if (preset == nullptr)
        return;
    HV_LOG(kHvLogInfo, kTag, "PutCurPreset %d (%s)", curIndex, HvPresetGetName(preset));
    if (owner != nullptr)
    {
        // A preset with fewer values than the bank covers sets just those it has; the remaining
        // parameters keep their values.
        const int n = numParams < preset->numparam ? numParams : preset->numparam;
        owner->BeginEdit();
        for (int i = 0; i < n; ++i)
            owner->SetParam(firstParam + i, preset->values[i], false);
        owner->EndEdit();
    }
    SetName(HvPresetGetName(preset));
    // Cleared after the parameters are set, so a mark made while they were changing does not start
    // a search for the preset just loaded.
    modified = false;
    dirty = false;
    if (owner == nullptr)
        return;
    // Done last, so the owner and the editor find the new values, name and flags in place.
    const bool firstBank = IsFirstBank();
    if (firstBank && owner->HasSeveralBanks())
        owner->RefreshBanks();
    if (HvPresetMgrEditor* editor = owner->GetEditor())
        editor->presetChanged(firstBank);
}

void HvPresetMgr::MarkDirtyIfCovers(int hostIndex)
{
    // The range is half open: with firstParam 8 and numParams 4, indices 8 to 11 are covered and
    // 12 is not.
    if (hostIndex >= firstParam && hostIndex < firstParam + numParams)
        dirty = true;
}

void HvPresetMgr::Refresh()
{
    // For use after the lists have changed: the index is brought into range before UpdateName
    // starts its search from it.
    curIndex = ClampIndex(curIndex);
    dirty = true;
    UpdateName();
}

void HvPresetMgr::UpdateName()
{
    // Any number of parameter changes between two calls costs one search.
    if (!dirty)
        return;
    int match = 0;
    if (FindMatchingPreset(match))
    {
        modified = false;
        SetName(HvPresetGetName(GetPreset(match)));
        // The selection moves to the match without loading it, as the parameters already hold its
        // values.
        curIndex = match;
    }
    else
    {
        const char* source = GetName();
        modified = true;
        const size_t length = strlen(source);
        // The mark is added once: "Warm" becomes "Warm*", and a further change leaves that as it
        // is.
        if (length > 0 && source[length - 1] != '*')
        {
            char marked[256];
            HvPlatformFormat(marked, sizeof marked, "%s*", source);
            SetName(marked);
        }
    }
    dirty = false;
}

void HvPresetMgr::AddUserPreset(HvPresetPtr preset, bool select)
{
    if (preset == nullptr)
        return;
    HvPresetMakeNameWritable(preset.get());
    HvPresetList& users = UserList();
    users.push_back(std::move(preset));
    if (!select)
        return;
    // The new preset is the last of the running index: with 10 factory presets and 3 user presets
    // after the addition, it is 12.
    curIndex = GetNumFactoryPresets() + static_cast<int>(users.size()) - 1;
    SetName(HvPresetGetName(users.back().get()));
    modified = false;
}

bool HvPresetMgr::SaveCurPreset()
{
    // Factory presets are never overwritten, and an empty name refuses the save.
    if (curIndex < GetNumFactoryPresets() || displayName[0] == '\0' || owner == nullptr)
        return false;
    HvPreset* preset = GetPreset(curIndex);
    const HvPreset* active = ActiveSet();
    if (preset == nullptr || active == nullptr)
        return false;
    // No more values than the active set holds from the first covered one on.
    HvPresetSetSomeValues(active->values + firstParam, active->numparam - firstParam, preset);
    modified = false;
    SetName(HvPresetGetName(preset));
    dirty = false;
    // The result is that of the file write; the preset in memory has its new values either way.
    return owner->SaveUserPresets();
}

void HvPresetMgr::ClearUserPresets()
{
    UserList().clear();
}

void HvPresetMgr::ClearFactoryPresets()
{
    factoryPresets.clear();
}

HvPresetList HvPresetMgr::CopyUserPresets() const
{
    HvPresetList copies;
    for (const HvPresetPtr& preset : GetUserList())
    {
        HvPreset* clone = nullptr;
        HvPresetCloneInto(preset.get(), &clone);
        if (clone != nullptr)
            copies.emplace_back(clone);
    }
    return copies;
}

void HvPresetMgr::SetUserPresets(HvPresetList list)
{
    ClearUserPresets();
    HvPresetList& users = UserList();
    for (HvPresetPtr& preset : list)
    {
        if (preset == nullptr)
            continue;
        HvPresetMakeNameWritable(preset.get());
        users.push_back(std::move(preset));
    }
    // An index past the shortened list falls back to the last preset, or to -1 when none is left.
    const int last = GetNumFactoryPresets() + static_cast<int>(users.size()) - 1;
    if (last < curIndex)
        curIndex = last;
}

bool HvPresetMgr::CommitUserPresets(HvPresetList list)
{
    SetUserPresets(std::move(list));
    const bool saved = owner == nullptr || owner->SaveUserPresets();
    // Clamped again after the save, so that the index fits the list as it stands then. The name is
    // brought up to date even if the write failed.
    curIndex = ClampIndex(curIndex);
    dirty = true;
    UpdateName();
    return saved;
}

bool HvPresetMgr::WriteUserPresets(FILE* file) const
{
    // A borrowed list is written by the bank that owns it; writing it here too would put its
    // presets in the file twice.
    if (sharesOtherList)
        return true;
    for (const HvPresetPtr& preset : userPresets)
        if (!HvPresetWrite(file, preset.get()))
            return false;
    return true;
}

const HvPreset* HvPresetMgr::GetCurUserPreset() const
{
    // Ask for this before TakeUserPresets, which moves the presets out; the pointer then lets
    // PutUserPresets find the same preset again.
    return curIndex >= GetNumFactoryPresets() ? GetPreset(curIndex) : nullptr;
}

HvPresetList HvPresetMgr::TakeUserPresets()
{
    // The presets are moved, not cloned, so each keeps its address and can still be recognised by
    // it.
    return std::move(UserList());
}

void HvPresetMgr::PutUserPresets(HvPresetList list, const HvPreset* current)
{
    HvPresetList& users = UserList();
    users = std::move(list);
    // The selection follows the preset, not its position: found at place 4 behind 10 factory
    // presets, it gets index 14. The pointer is compared, never read through.
    for (size_t i = 0; current != nullptr && i < users.size(); ++i)
        if (users[i].get() == current)
        {
            curIndex = GetNumFactoryPresets() + static_cast<int>(i);
            return;
        }
    curIndex = ClampIndex(curIndex);
    // The selected preset is no longer in the list, so the next UpdateName has to look for another
    // match or mark the name.
    if (current != nullptr)
        dirty = true;
}

HvPresetKeys HvPresetKeysOf(const HvPresetList& presets)
{
    HvPresetKeys keys;
    // A preset is identified by its text, so an edited one counts as the old text removed and a
    // new one added.
    for (const HvPresetPtr& preset : presets)
        keys.insert(HvPresetToText(preset.get()));
    return keys;
}

namespace
{
// How many of one preset the merge keeps: the side that left the base's
// count alone takes the other's; when both changed it, both additions or
// both removals count once, and an addition and a removal offset each other.
size_t MergedCount(size_t base, size_t ours, size_t theirs)
{
    if (ours == base)
        return theirs;
    if (theirs == base)
        return ours;
    // From a base of 1, ours 3 and theirs 2 give 3.
    if (ours > base && theirs > base)
        return std::max(ours, theirs);
    // From a base of 3, ours 1 and theirs 2 give 1.
    if (ours < base && theirs < base)
        return std::min(ours, theirs);
    // One side added and the other removed: from a base of 2, ours 3 and theirs 1 give 4 - 2 = 2.
    const size_t sum = ours + theirs;
    return sum > base ? sum - base : 0;
}
}

HvPresetList HvMergePresetLists(const HvPresetKeys& base, HvPresetList ours, HvPresetList theirs)
{
    // Both sides are counted before the loop, which moves presets out of the lists.
    const HvPresetKeys ourKeys = HvPresetKeysOf(ours);
    const HvPresetKeys theirKeys = HvPresetKeysOf(theirs);
    std::map<std::string, size_t> taken;
    HvPresetList merged;
    // Ours goes first and sets the order; theirs fills what is still wanted. With base A, B, ours
    // A, C and theirs A, B, D the result is A, C, D: B was removed by us, and the second A finds
    // its count of 1 already used.
    for (HvPresetList* side : { &ours, &theirs })
        for (HvPresetPtr& preset : *side)
        {
            const std::string key = HvPresetToText(preset.get());
            size_t& count = taken[key];
            if (count < MergedCount(base.count(key), ourKeys.count(key), theirKeys.count(key)))
            {
                ++count;
                merged.push_back(std::move(preset));
            }
        }
    return merged;
}

// The window works on copies: Cancel or the close button leaves the bank and
// the file as they were. While it is open, another editor may save presets
// and this bank reload them; OK merges the window's list with the bank's as
// it is then, from the list the window showed: presets the window never
// showed stay, those another editor removed meanwhile stay removed. The bank
// may go with its instance while the window's loop runs (the host removes
// the plug-in); then the copies are only freed.
bool HvPresetMgr::RunUserPresetManager(bool* saved)
{
    if (saved != nullptr)
        *saved = false;
    // A local share of the flag outlives the bank. After the loop no member may be touched until
    // it has been read.
    const std::shared_ptr<bool> stillAlive = alive;
    HvPresetList copies = CopyUserPresets();
    // Taken before the copies move into the window; this is the base against which both sides'
    // changes are measured.
    const HvPresetKeys shown = HvPresetKeysOf(copies);
    PresetMgrWindow window;
    window.getListEditor().setPresets(std::move(copies));
    const int result = HvRunModalLoopInFront(window);
    if (!*stillAlive)
    {
        HV_LOG(kHvLogError, kTag, "the preset manager window closed after its bank was gone: nothing is changed");
        return false;
    }
    if (result != 1)
        return false;
    // The bank's list is copied anew here, after the loop, so it includes what changed while the
    // window was open.
    HvPresetList kept = HvMergePresetLists(shown, window.getListEditor().takePresets(), CopyUserPresets());
    const bool written = CommitUserPresets(std::move(kept));
    if (saved != nullptr)
        *saved = written;
    // True means the list was taken over, even if the file could not be written; saved tells that
    // apart.
    return true;
}
