// The preset manager of one instance. It keeps two complete parameter sets,
// A and B, one of them active, with an undo set behind each; the list of
// preset banks (not owned); and the user-preset file. The processor owns the
// instance's manager and its bank, so that they outlive every editor; an
// open editor shows them and is told when the active set was applied. As the
// processor's ParamEditIFace it hears of every value the editor writes or
// observes, so the active set mirrors the processor's parameters while an
// editor is open; every preset, A/B or undo change goes back to the
// processor, which tells the host of each value as an edit.
//
// The user-preset file is shared: between the instances of one process
// through the process-wide preset-change broadcaster (after a save every
// other open manager reloads the file), and between processes through a
// lock beside the file, under which each save reads the file again and
// merges: against the file as this manager last read or wrote it, what other
// writers added, changed or removed since then is taken over, and what this
// manager added, changed or removed is applied. The file is replaced whole
// or not at all; one whose presets could not all be read, or that holds text
// a rewrite drops (comments, unknown keys), is kept aside first.
//
// Message thread only.
#pragma once

#include "HvPresetMgr.h"
#include "ParamEditIFace.h"

#include <juce_events/juce_events.h>

#include <set>
#include <string>
#include <vector>

class HvPresetChangeMgr;
class HvProcessor;
struct HvPluginDesc;

// What the manager tells the editor that shows it (HvEditor provides it).
class HvPresetMgrEditor
{
public:
    virtual ~HvPresetMgrEditor() = default;
    // The manager applied the active set or a bank loaded a preset.
    virtual void presetChanged(bool firstBank) = 0;
};

// What became of a name a person typed (Save As, rename, import), so the
// dialog can say so.
struct HvPresetNameCheck
{
    juce::String name;  // the name as it is stored and written
    int changes = 0;    // kHvName* bits of HvPreset.h
    int maxLength = 0;  // the longest name the file takes, in UTF-8 bytes

    bool IsUnchanged() const { return changes == 0; }
    // The form a typed name takes in the header of a preset with this plug,
    // version and value count.
    static HvPresetNameCheck For(const char* plug, int version, int numparam, const juce::String& typed);
    // One sentence per change, for the dialog; empty when nothing changed.
    juce::String Describe() const;
};

// What became of an import of a preset file.
struct HvPresetImportResult
{
    enum Outcome
    {
        kImported,     // new presets were added and the user-preset file saved
        kUnreadable,   // missing, not a file, or not readable: nothing changed
        kBroken,       // not a preset file, or damaged: nothing changed
        kNoneForUs,    // no preset of this product in it: nothing changed
        kAllKnown,     // every preset in it is in the lists already: nothing changed
        kNotSaved      // the user-preset file could not be rewritten: nothing kept
    };
    Outcome outcome = kUnreadable;
    int added = 0;
};

class HvPluginPresetMgr : public juce::ChangeListener, public ParamEditIFace
{
public:
    // Sets A and B start as factory preset 0. Registers with the processor
    // as its ParamEditIFace and with the shared preset-change broadcaster.
    explicit HvPluginPresetMgr(HvProcessor& processor, HvPresetMgrEditor* editor = nullptr);
    ~HvPluginPresetMgr() override;
    HvPluginPresetMgr(const HvPluginPresetMgr&) = delete;
    HvPluginPresetMgr& operator=(const HvPluginPresetMgr&) = delete;

    // Appends the bank (not owned) and becomes its owner.
    void AddBank(HvPresetMgr* bank);

    // The editor that shows the manager now; null while none is open. An
    // editor sets itself when it opens and clears itself when it closes.
    void SetEditor(HvPresetMgrEditor* shownBy) { editor = shownBy; }
    HvPresetMgrEditor* GetEditor() const { return editor; }
    HvProcessor& GetProcessor() const { return processor; }
    const HvPluginDesc& GetDescriptor() const { return *descriptor; }
    const juce::File& GetUserPresetFile() const { return userPresetFile; }
    int GetNumBanks() const { return static_cast<int>(banks.size()); }
    bool HasSeveralBanks() const { return banks.size() > 1; }
    HvPresetMgr* GetBank(int index) const;
    bool IsFirstBank(const HvPresetMgr* bank) const;
    bool IsBSelected() const { return activeSet == 1; }
    HvPreset* GetCurValues() const { return sets[activeSet].get(); }
    const char* GetCurName() const;
    void SetCurName(const char* name);
    // The undo set behind the active set.
    const HvPreset* GetCurUndoValues() const { return undoSets[activeSet].get(); }
    bool IsModified() const;
    bool CanSaveCurPreset() const;
    juce::StringArray GetFactoryPresetNames() const;
    juce::StringArray GetUserPresetNames() const;

    // Preset selection on bank 0.
    void SetCurPreset(int index);
    void NextPreset();
    void PrevPreset();
    bool SaveCurPreset();
    void UpdateNames();

    // A/B and undo.
    void SelectA();
    void SelectB();
    void ToggleAB();
    void CopyAB();
    void Undo();
    void SnapshotUndo();
    void SetBypass(bool bypass);

    // Through the processor (HvProcessor::applyParamValue): the host hears
    // each changed value as an edit, and an editor closed meanwhile stops
    // nothing.
    void SetEditorParam(int hostIndex, float plainValue);
    void ApplyCurValues();
    void RefreshBanks();
    void ResetOtherBankNames();

    // ParamEditIFace.
    void BeginEdit() override;
    void SetParam(int hostIndex, float plainValue, bool fromProcessor) override;
    void EndEdit() override;
    bool IsEditing() override { return editing; }

    // The form a typed name is stored in, and what had to change.
    HvPresetNameCheck CheckPresetName(const juce::String& typed) const;
    // The same for a new user preset of the described product.
    static HvPresetNameCheck CheckPresetNameFor(const HvPluginDesc& desc, const juce::String& typed);
    // A new user preset of the active values under the checked name
    // (CheckPresetName tells beforehand what it will be), made current and
    // saved. False when there is no bank or the file could not be written.
    bool AddUserPreset(const juce::String& name);
    // Rewrites the user-preset file from the banks (keeping what other
    // writers added meanwhile) and tells the other managers of the process.
    // False when the file could not be written (the Error is logged).
    bool SaveUserPresets();

    // The user presets of all banks, to any file (export); replaced whole.
    bool WriteUserPresetFile(const juce::File& file);
    // Adds the file's presets to the banks' user lists; false when the file
    // was missing or could not be read whole (what could be read is kept).
    bool ReadUserPresetFile(const juce::File& file);
    // Empties every bank's user list and reads the user-preset file.
    void ReloadUserPresets();
    // When the user-preset file was last read only in part: what to tell the
    // person (which presets were left out, where the file as it was is
    // kept), handed out once in the process; empty otherwise.
    juce::String TakeFileNotice();
    // The import a person asks for: all or nothing. The file must read whole
    // and hold presets of this product that the lists do not have yet; they
    // are added and the user-preset file is saved (and broadcast). In every
    // other case the banks and the user-preset file stay as they were.
    HvPresetImportResult ImportUserPresetFile(const juce::File& file);

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    HvPreset* OtherSet() const { return sets[1 - activeSet].get(); }
    void ReadPresetFile(const juce::File& file, bool isUserFile, bool& whole);
    HvPreset* Import(HvPreset* preset) const;
    HvPresetMgr* FindBank(const char* plug) const;
    void Distribute(HvPresetPtr preset);
    HvPresetKeys KeysInBanks() const;
    bool MergeFileBeforeRewrite(HvPresetList& foreign);
    void MergeIntoBanks(HvPresetList theirs);
    void NoteUnreadPresets(const HvPresetReadReport& report, const juce::String& keptAs);
    bool WriteBanks(const juce::File& file, const HvPresetList& foreign);

    HvProcessor& processor;
    HvPresetMgrEditor* editor;
    HvPresetChangeMgr* broadcaster = nullptr;
    // Set when this manager sent the change message, with the process's
    // count of saves at that time.
    bool ownBroadcast = false;
    unsigned long long ownSave = 0;
    std::vector<HvPresetMgr*> banks;
    juce::File userPresetFile;
    const HvPluginDesc* descriptor;
    int activeSet = 0;  // 0 = A, 1 = B
    HvPresetPtr sets[2];
    HvPresetPtr undoSets[2];
    bool editing = false;
    // The presets of this product's banks as this manager last read them
    // from the user-preset file or wrote them to it: the base of the merge
    // with what the file holds at the next rewrite.
    HvPresetKeys baseInFile;
    // What to tell the person about the last read of the file, until told.
    juce::String fileNotice;

    JUCE_LEAK_DETECTOR(HvPluginPresetMgr)
};
