#include "HvPluginPresetMgr.h"

#include "HvLog.h"
#include "HvPluginDesc.h"
#include "HvPresetChangeMgr.h"
#include "HvPresetFile.h"
#include "HvProcessor.h"
#include "TextScanner.h"

#include <cstring>
#include <set>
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

// The reader's first text in the line it always had, then each further
// problem in a line of its own.
void LogReadError(const juce::File& file, const juce::String& errorText, const HvPresetReadReport* report = nullptr)
{
    const char* path = file.getFullPathName().toRawUTF8();
    HV_LOG(kHvLogError, kTag, "error reading preset file %s:\n%s", path, errorText.toRawUTF8());
    if (report == nullptr)
        return;
    for (size_t i = 1; i < report->problems.size(); ++i)
        HV_LOG(kHvLogError, kTag, "preset file %s: %s", path, report->problems[i].message.c_str());
    if (report->moreProblems > 0)
        HV_LOG(kHvLogError, kTag, "preset file %s: %d more problems", path, report->moreProblems);
}

// A name from a damaged file, fit to show: without control characters, its
// bytes as UTF-8 when they are that (else only the ASCII ones, the others as
// "?"), and not too long.
juce::String ShownName(const std::string& name)
{
    std::string printable;
    for (const char c : name)
        if (!(static_cast<unsigned char>(c) < 0x20 || c == 0x7f))
            printable += c;
    if (!juce::CharPointer_UTF8::isValidString(printable.c_str(), static_cast<int>(printable.size())))
        for (char& c : printable)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
    juce::String shown = juce::String::fromUTF8(printable.c_str());
    const int kLongest = 40;
    if (shown.length() > kLongest)
        shown = shown.substring(0, kLongest) + "...";
    return shown;
}

juce::String DescribeProblem(const HvPresetReadProblem& problem)
{
    const juce::String where = "line " + juce::String(problem.line);
    const juce::String name = ShownName(problem.name);
    return name.isEmpty() ? "the text at " + where : "\"" + name + "\" (" + where + ")";
}
}

juce::String HvPresetNameCheck::Describe() const
{
    juce::StringArray sentences;
    if (changes & kHvNameQuotesReplaced)
        sentences.add("Double quotes in the name were replaced by apostrophes.");
    if (changes & kHvNameControlsRemoved)
        sentences.add("Line breaks and tabs were removed from the name.");
    // In characters as the person sees them: the file's limit is in bytes,
    // and a letter outside ASCII takes more than one.
    if (changes & kHvNameShortened)
        sentences.add("The name was shortened to " + juce::String(name.length())
                      + " characters to fit the preset file.");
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
        if (lock.isLocked() && MergeFileBeforeRewrite(foreign))
            saved = WriteBanks(userPresetFile, foreign);
        // After a failed write the base stays: the file still holds what it
        // held, and the banks merged with it compare with that base as before.
        if (saved)
            baseInFile = KeysInBanks();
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

// Under the lock, before the rewrite: what the file holds now is merged
// into the banks, with the file as this manager last read or wrote it as the
// base, so the rewrite keeps what other writers (another instance, another
// host, a plug-in process of its own) added, changed or removed since, and
// applies what this manager did. Presets of other products are carried over
// as they are. A file that is not there was changed by nobody: the banks are
// written as they are. One that is there but cannot be read is not
// rewritten. One that cannot be read whole, or that holds text the rewrite
// drops, is copied aside first; without the copy it is not rewritten.
bool HvPluginPresetMgr::MergeFileBeforeRewrite(HvPresetList& foreign)
{
    SList parsed;
    SListInit(&parsed);
    juce::String errorText;
    HvPresetReadReport report;
    const HvPresetFileRead read = HvReadPresetFile(userPresetFile, &parsed, errorText, &report);
    const char* path = userPresetFile.getFullPathName().toRawUTF8();
    if (read == HvPresetFileRead::unreadable)
    {
        HV_LOG(kHvLogError, kTag, "%s is not rewritten: what is there cannot be read", path);
        return false;
    }
    if (read == HvPresetFileRead::broken || report.HasTextARewriteDrops())
    {
        const bool broken = read == HvPresetFileRead::broken;
        if (broken)
            LogReadError(userPresetFile, errorText, &report);
        juce::String keptAs;
        const bool copied = HvKeepPresetFileCopy(
            userPresetFile, broken ? "could not be read whole" : "holds comments or header keys that a rewrite drops",
            &keptAs);
        if (broken)
            NoteUnreadPresets(report, keptAs);
        if (!copied)
        {
            HvPresetFreeList(&parsed);
            HV_LOG(kHvLogError, kTag, "%s is not rewritten: no copy of it could be kept", path);
            return false;
        }
    }
    HvPresetList theirs;
    for (HvPreset* taken : TakeAll(parsed))
    {
        HvPresetPtr preset(Import(taken));
        if (FindBank(preset->plug) == nullptr)
            foreign.push_back(std::move(preset));
        else
            theirs.push_back(std::move(preset));
    }
    if (read != HvPresetFileRead::missing)
        MergeIntoBanks(std::move(theirs));
    return true;
}

// Each bank's own user list, merged with the file's presets that belong to
// it; the current preset stays current.
void HvPluginPresetMgr::MergeIntoBanks(HvPresetList theirs)
{
    const char* path = userPresetFile.getFullPathName().toRawUTF8();
    for (HvPresetMgr* bank : banks)
    {
        if (bank->SharesOtherList())
            continue;
        HvPresetList theirsHere;
        for (HvPresetPtr& preset : theirs)
        {
            const HvPresetMgr* owner = preset != nullptr ? FindBank(preset->plug) : nullptr;
            if (owner != nullptr && &owner->GetUserList() == &bank->GetUserList())
                theirsHere.push_back(std::move(preset));
        }
        const HvPreset* current = bank->GetCurUserPreset();
        HvPresetList ours = bank->TakeUserPresets();
        std::set<const HvPreset*> fromUs;
        for (const HvPresetPtr& preset : ours)
            fromUs.insert(preset.get());
        HvPresetList merged = HvMergePresetLists(baseInFile, std::move(ours), std::move(theirsHere));
        size_t keptOfOurs = 0;
        for (const HvPresetPtr& preset : merged)
        {
            if (fromUs.count(preset.get()) != 0)
                ++keptOfOurs;
            else
                HV_LOG(kHvLogInfo, kTag, "keeping preset '%s' that another writer added to %s", preset->name, path);
        }
        if (keptOfOurs < fromUs.size())
            HV_LOG(kHvLogInfo, kTag, "leaving out %d presets that another writer removed from %s",
                   static_cast<int>(fromUs.size() - keptOfOurs), path);
        bank->PutUserPresets(std::move(merged), current);
    }
}

void HvPluginPresetMgr::NoteUnreadPresets(const HvPresetReadReport& report, const juce::String& keptAs)
{
    juce::StringArray leftOut;
    juce::StringArray incomplete;
    for (const HvPresetReadProblem& problem : report.problems)
        (problem.kept ? incomplete : leftOut).add(DescribeProblem(problem));
    juce::String notice = "Your user preset file could not be read whole.";
    if (!leftOut.isEmpty() || report.moreProblems > 0)
    {
        notice << " Left out: " << leftOut.joinIntoString(", ");
        if (report.moreProblems > 0)
            notice << (leftOut.isEmpty() ? "" : ", ") << "and " << report.moreProblems << " more";
        notice << ".";
    }
    if (!incomplete.isEmpty())
        notice << " Kept with values missing: " << incomplete.joinIntoString(", ") << ".";
    if (keptAs.isNotEmpty())
        notice << " The file as it was is kept as \"" << keptAs << "\".";
    else
        notice << " No copy of the file as it was could be kept, so it is not rewritten.";
    fileNotice = notice;
}

juce::String HvPluginPresetMgr::TakeFileNotice()
{
    // Every manager of the process reads the same file: the person is told
    // of one damaged file once, by whichever editor comes first.
    static std::set<std::string> told;
    const juce::String notice = std::exchange(fileNotice, juce::String());
    if (notice.isEmpty() || !told.insert(notice.toStdString()).second)
        return {};
    return notice;
}

HvPresetKeys HvPluginPresetMgr::KeysInBanks() const
{
    HvPresetKeys keys;
    for (const HvPresetMgr* bank : banks)
        if (!bank->SharesOtherList())
            for (const HvPresetPtr& preset : bank->GetUserList())
                keys.insert(HvPresetToText(preset.get()));
    return keys;
}

bool HvPluginPresetMgr::WriteBanks(const juce::File& file, const HvPresetList& foreign)
{
    return HvReplaceFileWhole(file, false, [this, &foreign](FILE* f) {
        for (const HvPresetMgr* bank : banks)
            if (!bank->WriteUserPresets(f))
                return false;
        for (const HvPresetPtr& preset : foreign)
            if (!HvPresetWrite(f, preset.get()))
                return false;
        return true;
    });
}

bool HvPluginPresetMgr::WriteUserPresetFile(const juce::File& file)
{
    return WriteBanks(file, {});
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

// Reading the user-preset file also sets the merge's base. When its presets
// cannot all be read, the file as it is now is kept aside at once and the
// person is told at the next chance (TakeFileNotice), before a save could
// leave out what was not read.
void HvPluginPresetMgr::ReadPresetFile(const juce::File& file, bool isUserFile, bool& whole)
{
    SList parsed;
    SListInit(&parsed);
    juce::String errorText;
    HvPresetReadReport report;
    const HvPresetFileRead result = HvReadPresetFile(file, &parsed, errorText, &report);
    whole = result == HvPresetFileRead::whole;
    if (result == HvPresetFileRead::broken)
        LogReadError(file, errorText, &report);
    if (isUserFile)
        baseInFile.clear();
    for (HvPreset* read : TakeAll(parsed))
    {
        HvPresetPtr preset(Import(read));
        if (isUserFile && FindBank(preset->plug) != nullptr)
            baseInFile.insert(HvPresetToText(preset.get()));
        Distribute(std::move(preset));
    }
    if (isUserFile && result == HvPresetFileRead::broken)
    {
        juce::String keptAs;
        HvKeepPresetFileCopy(file, "could not be read whole", &keptAs);
        NoteUnreadPresets(report, keptAs);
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
    const HvPresetKeys held = KeysInBanks();
    std::set<std::string> known(held.begin(), held.end());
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
