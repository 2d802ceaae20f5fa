#include "HvPluginPresetMgr.h"

#include "HvLog.h"
#include "HvPluginDesc.h"
#include "HvPresetChangeMgr.h"
#include "HvPresetFile.h"
#include "HvProcessor.h"
#include "TextScanner.h"

#include <cstring>
#include <utility>

namespace
{
const char kTag[] = "HvPresetMgr";

// Saves of the user-preset file made by the managers of this process. A
// manager whose own change message comes back skips the reload only when no
// other manager saved after it (their messages merge into one callback).
unsigned long long gSavesInProcess = 0;

int VersionOf(const HvPluginDesc& desc)
{
    return desc.productInfo != nullptr ? desc.productInfo->version : 0;
}

HvPresetPtr NewSet(const HvPluginDesc& desc)
{
    const bool hasPreset0 = desc.presets != nullptr && desc.numPresets > 0;
    HvPresetPtr set(HvPresetCreate(hasPreset0 ? desc.presets[0].name : "", desc.name, VersionOf(desc), desc.numParams));
    if (set != nullptr && hasPreset0)
        HvPresetSetValues(desc.presets[0].values, set.get());
    return set;
}

// A clone in the slot; on failure the slot keeps what it held.
void CloneInto(HvPresetPtr& slot, const HvPreset* preset)
{
    if (preset == nullptr)
        return;
    HvPreset* held = slot.release();
    HvPresetCloneInto(preset, &held);
    slot.reset(held);
}

// Takes the presets out of a list that the reader filled, in order.
std::vector<HvPreset*> TakeAll(SList& list)
{
    std::vector<HvPreset*> presets;
    auto* node = reinterpret_cast<HvPreset*>(list.first);
    while (node != nullptr)
    {
        HvPreset* next = node->next;
        node->next = nullptr;
        presets.push_back(node);
        node = next;
    }
    SListInit(&list);
    return presets;
}

void LogReadError(const juce::File& file, const juce::String& errorText)
{
    HV_LOG(kHvLogError, kTag, "error reading preset file %s:\n%s", file.getFullPathName().toRawUTF8(),
           errorText.toRawUTF8());
}
}

juce::String HvPresetNameCheck::Describe() const
{
    juce::StringArray sentences;
    if (changes & kHvNameQuotesReplaced)
        sentences.add("Double quotes in the name were replaced by apostrophes.");
    if (changes & kHvNameControlsRemoved)
        sentences.add("Line breaks and tabs were removed from the name.");
    if (changes & kHvNameShortened)
        sentences.add("The name was shortened to the " + juce::String(maxLength)
                      + " characters that the preset file takes.");
    return sentences.joinIntoString(" ");
}

HvPresetNameCheck HvPresetNameCheck::For(const char* plug, int version, int numparam, const juce::String& typed)
{
    HvPresetNameCheck check;
    check.maxLength = HvPresetMaxNameLength(plug, version, numparam);
    std::string name;
    check.changes = HvPresetWritableName(typed.toRawUTF8(), check.maxLength, name);
    check.name = juce::String::fromUTF8(name.c_str());
    return check;
}

HvPluginPresetMgr::HvPluginPresetMgr(HvProcessor& owningProcessor, HvPresetMgrEditor* shownBy)
    : processor(owningProcessor),
      editor(shownBy),
      userPresetFile(HvGetUserPresetsFile(VlmPluginDesc.name)),
      descriptor(&VlmPluginDesc)
{
    for (int i = 0; i < 2; ++i)
    {
        sets[i] = NewSet(*descriptor);
        CloneInto(undoSets[i], sets[i].get());
    }
    broadcaster = processor.getPresetChangeMgr();
    if (broadcaster != nullptr)
        broadcaster->addChangeListener(this);
    processor.setParamEditIFace(this);
}

HvPluginPresetMgr::~HvPluginPresetMgr()
{
    if (broadcaster != nullptr)
        broadcaster->removeChangeListener(this);
    // A manager made later for the same processor keeps its registration.
    if (processor.getParamEditIFace() == this)
        processor.setParamEditIFace(nullptr);
    for (HvPresetMgr* bank : banks)
        if (bank->GetOwner() == this)
            bank->SetOwner(nullptr);
}

void HvPluginPresetMgr::AddBank(HvPresetMgr* bank)
{
    if (bank == nullptr)
        return;
    banks.push_back(bank);
    bank->SetOwner(this);
}

HvPresetMgr* HvPluginPresetMgr::GetBank(int index) const
{
    return index >= 0 && index < GetNumBanks() ? banks[static_cast<size_t>(index)] : nullptr;
}

bool HvPluginPresetMgr::IsFirstBank(const HvPresetMgr* bank) const
{
    return bank != nullptr && GetBank(0) == bank;
}

const char* HvPluginPresetMgr::GetCurName() const
{
    return HvPresetGetName(GetCurValues());
}

void HvPluginPresetMgr::SetCurName(const char* name)
{
    if (HvPreset* active = GetCurValues())
        HvPresetSetName(active, name);
}

bool HvPluginPresetMgr::IsModified() const
{
    const HvPresetMgr* bank = GetBank(0);
    return bank != nullptr && bank->IsModified();
}

bool HvPluginPresetMgr::CanSaveCurPreset() const
{
    const HvPresetMgr* bank = GetBank(0);
    return bank != nullptr && bank->CanSaveCurPreset();
}

juce::StringArray HvPluginPresetMgr::GetFactoryPresetNames() const
{
    const HvPresetMgr* bank = GetBank(0);
    return bank != nullptr ? bank->GetFactoryPresetNames() : juce::StringArray();
}

juce::StringArray HvPluginPresetMgr::GetUserPresetNames() const
{
    const HvPresetMgr* bank = GetBank(0);
    return bank != nullptr ? bank->GetUserPresetNames() : juce::StringArray();
}

void HvPluginPresetMgr::SetCurPreset(int index)
{
    if (HvPresetMgr* bank = GetBank(0))
        bank->SetCurPreset(index);
}

void HvPluginPresetMgr::NextPreset()
{
    if (HvPresetMgr* bank = GetBank(0))
        bank->NextPreset();
}

void HvPluginPresetMgr::PrevPreset()
{
    if (HvPresetMgr* bank = GetBank(0))
        bank->PrevPreset();
}

bool HvPluginPresetMgr::SaveCurPreset()
{
    HvPresetMgr* bank = GetBank(0);
    return bank != nullptr && bank->SaveCurPreset();
}

void HvPluginPresetMgr::UpdateNames()
{
    for (HvPresetMgr* bank : banks)
        bank->UpdateName();
}

// ---------------------------------------------------------------------------
// A/B and undo.

void HvPluginPresetMgr::SelectA()
{
    if (activeSet == 0)
        return;
    activeSet = 0;
    ApplyCurValues();
}

void HvPluginPresetMgr::SelectB()
{
    if (activeSet == 1)
        return;
    activeSet = 1;
    ApplyCurValues();
}

void HvPluginPresetMgr::ToggleAB()
{
    activeSet = 1 - activeSet;
    ApplyCurValues();
}

void HvPluginPresetMgr::CopyAB()
{
    CloneInto(sets[1 - activeSet], GetCurValues());
}

void HvPluginPresetMgr::Undo()
{
    HV_LOG(kHvLogInfo, kTag, "Undo");
    std::swap(sets[activeSet], undoSets[activeSet]);
    ApplyCurValues();
}

void HvPluginPresetMgr::SnapshotUndo()
{
    for (int i = 0; i < 2; ++i)
        CloneInto(undoSets[i], sets[i].get());
}

void HvPluginPresetMgr::SetBypass(bool bypass)
{
    if (descriptor->bypassIndex >= 0)
        SetEditorParam(descriptor->bypassIndex, bypass ? 0.0f : 1.0f);
}

void HvPluginPresetMgr::SetEditorParam(int hostIndex, float plainValue)
{
    if (hostIndex < 0 || hostIndex >= processor.getNumParams())
        return;
    processor.applyParamValue(hostIndex, plainValue);
}

void HvPluginPresetMgr::ApplyCurValues()
{
    const HvPreset* active = GetCurValues();
    for (int i = 0; i < descriptor->numParams && i < active->numparam; ++i)
        SetEditorParam(i, active->values[i]);
    RefreshBanks();
    // Read again: the host may have closed the editor while it heard the values.
    if (editor != nullptr)
        editor->presetChanged(true);
}

void HvPluginPresetMgr::RefreshBanks()
{
    ResetOtherBankNames();
    for (HvPresetMgr* bank : banks)
        bank->Refresh();
}

void HvPluginPresetMgr::ResetOtherBankNames()
{
    for (size_t i = 1; i < banks.size(); ++i)
        banks[i]->ClearName();
}

// ---------------------------------------------------------------------------
// ParamEditIFace.

void HvPluginPresetMgr::BeginEdit()
{
    editing = true;
    CloneInto(undoSets[activeSet], GetCurValues());
}

void HvPluginPresetMgr::SetParam(int hostIndex, float plainValue, bool fromProcessor)
{
    HvPreset* active = GetCurValues();
    if (hostIndex < 0 || hostIndex >= descriptor->numParams || hostIndex >= active->numparam)
        return;
    float& held = active->values[hostIndex];
    // Any difference counts, a NaN on either side included.
    if (!(held == plainValue))
    {
        held = plainValue;
        for (HvPresetMgr* bank : banks)
            bank->MarkDirtyIfCovers(hostIndex);
    }
    if (!fromProcessor)
        SetEditorParam(hostIndex, plainValue);
}

void HvPluginPresetMgr::EndEdit()
{
    editing = false;
}

// ---------------------------------------------------------------------------
// User presets and the file.

HvPresetNameCheck HvPluginPresetMgr::CheckPresetName(const juce::String& typed) const
{
    return CheckPresetNameFor(*descriptor, typed);
}

HvPresetNameCheck HvPluginPresetMgr::CheckPresetNameFor(const HvPluginDesc& desc, const juce::String& typed)
{
    return HvPresetNameCheck::For(desc.name, VersionOf(desc), desc.numParams, typed);
}

bool HvPluginPresetMgr::AddUserPreset(const juce::String& name)
{
    HvPresetMgr* bank = GetBank(0);
    if (bank == nullptr)
        return false;
    const HvPresetNameCheck check = CheckPresetName(name);
    HvPresetPtr preset(HvPresetCreate(check.name.toRawUTF8(), descriptor->name, VersionOf(*descriptor),
                                      descriptor->numParams));
    if (preset == nullptr)
        return false;
    HvPresetCopyValues(GetCurValues(), preset.get());
    bank->AddUserPreset(std::move(preset), true);
    return SaveUserPresets();
}

bool HvPluginPresetMgr::SaveUserPresets()
{
    bool saved = false;
    {
        // Makes the folder again should it have gone while the host runs.
        (void)userPresetFile.getParentDirectory().createDirectory();
        const HvPresetFileLock lock(userPresetFile);
        HvPresetList foreign;
        std::set<std::string> written;
        if (lock.isLocked() && MergeFileBeforeRewrite(foreign))
            saved = WriteBanks(userPresetFile, foreign, &written);
        if (saved)
            seenInFile = std::move(written);
    }
    // Sent after a failure too: the others then reload the unchanged file.
    if (broadcaster != nullptr)
    {
        ownBroadcast = true;
        ownSave = ++gSavesInProcess;
        broadcaster->sendChangeMessage();
    }
    return saved;
}

// Under the lock, before the rewrite: what the file holds now. A preset that
// this manager never saw there (neither read from the file nor written to
// it) and that none of its banks holds was added by another writer (another
// instance, another host, a plug-in process of its own): it joins the banks,
// so the rewrite keeps it. Presets of other products are carried over as
// they are. A file that cannot be read whole is copied aside first; without
// the copy it is not rewritten.
bool HvPluginPresetMgr::MergeFileBeforeRewrite(HvPresetList& foreign)
{
    SList parsed;
    SListInit(&parsed);
    juce::String errorText;
    if (HvReadPresetFile(userPresetFile, &parsed, errorText) == HvPresetFileRead::broken)
    {
        LogReadError(userPresetFile, errorText);
        if (!HvKeepPresetFileCopy(userPresetFile))
        {
            HvPresetFreeList(&parsed);
            HV_LOG(kHvLogError, kTag, "%s is not rewritten: no copy of it could be kept",
                   userPresetFile.getFullPathName().toRawUTF8());
            return false;
        }
    }
    const std::set<std::string> inBanks = KeysInBanks();
    for (HvPreset* read : TakeAll(parsed))
    {
        const std::string asRead = HvPresetToText(read);
        HvPresetPtr preset(Import(read));
        if (FindBank(preset->plug) == nullptr)
        {
            foreign.push_back(std::move(preset));
            continue;
        }
        if (seenInFile.count(asRead) != 0 || inBanks.count(HvPresetToText(preset.get())) != 0)
            continue;
        HV_LOG(kHvLogInfo, kTag, "keeping preset '%s' that another writer added to %s", preset->name,
               userPresetFile.getFullPathName().toRawUTF8());
        Distribute(std::move(preset));
    }
    return true;
}

std::set<std::string> HvPluginPresetMgr::KeysInBanks() const
{
    std::set<std::string> keys;
    for (const HvPresetMgr* bank : banks)
        if (!bank->SharesOtherList())
            for (const HvPresetPtr& preset : bank->GetUserList())
                keys.insert(HvPresetToText(preset.get()));
    return keys;
}

bool HvPluginPresetMgr::WriteBanks(const juce::File& file, const HvPresetList& foreign,
                                   std::set<std::string>* written)
{
    const bool ok = HvReplaceFileWhole(file, false, [this, &foreign](FILE* f) {
        for (const HvPresetMgr* bank : banks)
            if (!bank->WriteUserPresets(f))
                return false;
        for (const HvPresetPtr& preset : foreign)
            if (!HvPresetWrite(f, preset.get()))
                return false;
        return true;
    });
    if (ok && written != nullptr)
    {
        *written = KeysInBanks();
        for (const HvPresetPtr& preset : foreign)
            written->insert(HvPresetToText(preset.get()));
    }
    return ok;
}

bool HvPluginPresetMgr::WriteUserPresetFile(const juce::File& file)
{
    return WriteBanks(file, {}, nullptr);
}

bool HvPluginPresetMgr::ReadUserPresetFile(const juce::File& file)
{
    bool whole = false;
    ReadPresetFile(file, file == userPresetFile, whole);
    return whole;
}

void HvPluginPresetMgr::ReloadUserPresets()
{
    for (HvPresetMgr* bank : banks)
        bank->ClearUserPresets();
    ReadUserPresetFile(userPresetFile);
}

void HvPluginPresetMgr::ReadPresetFile(const juce::File& file, bool isUserFile, bool& whole)
{
    SList parsed;
    SListInit(&parsed);
    juce::String errorText;
    const HvPresetFileRead result = HvReadPresetFile(file, &parsed, errorText);
    whole = result == HvPresetFileRead::whole;
    if (result == HvPresetFileRead::broken)
        LogReadError(file, errorText);
    if (isUserFile)
        seenInFile.clear();
    for (HvPreset* read : TakeAll(parsed))
    {
        if (isUserFile)
            seenInFile.insert(HvPresetToText(read));
        Distribute(HvPresetPtr(Import(read)));
    }
    RefreshBanks();
}

HvPresetImportResult HvPluginPresetMgr::ImportUserPresetFile(const juce::File& file)
{
    HvPresetImportResult result;
    SList parsed;
    SListInit(&parsed);
    juce::String errorText;
    const HvPresetFileRead read = HvReadPresetFile(file, &parsed, errorText);
    if (read != HvPresetFileRead::whole)
    {
        HvPresetFreeList(&parsed);
        if (read == HvPresetFileRead::broken)
            LogReadError(file, errorText);
        else
            HV_LOG(kHvLogError, kTag, "cannot import %s: it cannot be read", file.getFullPathName().toRawUTF8());
        result.outcome = read == HvPresetFileRead::broken ? HvPresetImportResult::kBroken
                                                          : HvPresetImportResult::kUnreadable;
        return result;
    }
    // A preset already in the lists (same name, product and values) is not
    // added twice, so importing a file again, or the user-preset file
    // itself, duplicates nothing.
    std::set<std::string> known = KeysInBanks();
    HvPresetList fresh;
    bool anyForUs = false;
    for (HvPreset* taken : TakeAll(parsed))
    {
        HvPresetPtr preset(Import(taken));
        if (FindBank(preset->plug) == nullptr)
            continue;
        anyForUs = true;
        if (known.insert(HvPresetToText(preset.get())).second)
            fresh.push_back(std::move(preset));
    }
    if (fresh.empty())
    {
        result.outcome = anyForUs ? HvPresetImportResult::kAllKnown : HvPresetImportResult::kNoneForUs;
        HV_LOG(kHvLogInfo, kTag, "nothing to import from %s", file.getFullPathName().toRawUTF8());
        return result;
    }
    // The lists as they were, for a save that fails.
    std::vector<HvPresetList> before;
    for (const HvPresetMgr* bank : banks)
        before.push_back(bank->SharesOtherList() ? HvPresetList() : bank->CopyUserPresets());
    result.added = static_cast<int>(fresh.size());
    for (HvPresetPtr& preset : fresh)
        Distribute(std::move(preset));
    RefreshBanks();
    if (SaveUserPresets())
    {
        result.outcome = HvPresetImportResult::kImported;
        return result;
    }
    // The lists go back to what they were, so they never show presets that
    // the file does not hold.
    for (size_t i = 0; i < banks.size(); ++i)
        if (!banks[i]->SharesOtherList())
            banks[i]->SetUserPresets(std::move(before[i]));
    RefreshBanks();
    result.outcome = HvPresetImportResult::kNotSaved;
    result.added = 0;
    return result;
}

// The first importer whose plug name is the preset's converts it; a preset
// it refuses stays as it was.
HvPreset* HvPluginPresetMgr::Import(HvPreset* preset) const
{
    for (int i = 0; i < descriptor->numImporters; ++i)
    {
        const HvPresetImporter& importer = descriptor->importers[i];
        if (importer.plugName == nullptr || strcmp(importer.plugName, preset->plug) != 0)
            continue;
        HvPreset* converted = importer.import != nullptr ? importer.import(preset) : nullptr;
        if (converted == nullptr)
            return preset;
        HvPresetFree(preset);
        return converted;
    }
    return preset;
}

HvPresetMgr* HvPluginPresetMgr::FindBank(const char* plug) const
{
    for (HvPresetMgr* bank : banks)
        if (plug != nullptr && strcmp(bank->GetBankName(), plug) == 0)
            return bank;
    return nullptr;
}

// Into the first bank of the preset's product; a preset of another product
// is dropped.
void HvPluginPresetMgr::Distribute(HvPresetPtr preset)
{
    if (HvPresetMgr* bank = FindBank(preset->plug))
        bank->AddUserPreset(std::move(preset), false);
}

void HvPluginPresetMgr::changeListenerCallback(juce::ChangeBroadcaster*)
{
    HV_LOG(kHvLogDebug, kTag, "changeListenerCallback");
    if (ownBroadcast)
    {
        ownBroadcast = false;
        if (ownSave == gSavesInProcess)
            return;
    }
    ReloadUserPresets();
}
