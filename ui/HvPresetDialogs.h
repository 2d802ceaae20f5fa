// The preset menu's modal windows: "Save As" asks for the name of a new user
// preset, "Rename" for a new name in the preset manager (both show one
// SaveAsPresetComponent), and "Preset Manager" renames, deletes and reorders
// a working copy of the user presets. The windows never touch the bank or the
// file: the caller hands the working copy in and takes it back on OK.
//
// Each window runs one modal loop; result 1 is OK, 0 Cancel or closed.
// Message thread only.
#pragma once

#include "HvPluginPresetMgr.h"
#include "HvPresetMgr.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The form a typed name is stored in and what had to change in it.
using HvPresetNameChecker = std::function<HvPresetNameCheck(const juce::String&)>;

class SaveAsPresetComponent : public juce::Component,
                              public juce::TextEditor::Listener,
                              public juce::Button::Listener
{
public:
    // An empty checker accepts every name as typed.
    SaveAsPresetComponent(const juce::String& initialName, HvPresetNameChecker checker);
    ~SaveAsPresetComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void buttonClicked(juce::Button* button) override;

    juce::String getPresetName() const;
    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    // What was said about the last name refused as typed; empty otherwise.
    juce::String getMessage() const { return message.getText(); }

private:
    void accept();
    void cancel();
    void endModal(int result);

    HvPresetNameChecker checker;
    juce::Label label;
    juce::TextEditor nameEditor;
    juce::TextButton cancelButton;
    juce::TextButton okButton;
    juce::Label message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SaveAsPresetComponent)
};

// The common window of the two name dialogs.
class HvPresetNameDialog : public juce::DialogWindow
{
public:
    HvPresetNameDialog(const juce::String& title, const juce::String& initialName, HvPresetNameChecker checker);

    void closeButtonPressed() override;
    bool keyPressed(const juce::KeyPress& key) override;

    SaveAsPresetComponent& getNameComponent() const;
    // Runs the modal loop; true on OK with the entered name in nameOut.
    bool runForName(juce::String& nameOut);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvPresetNameDialog)
};

class SaveAsDialog : public HvPresetNameDialog
{
public:
    SaveAsDialog(const juce::String& initialName, HvPresetNameChecker checker = HvPresetNameChecker());

    // Runs a "Save As" dialog with an empty name; true on OK with the text in
    // nameOut. The checker (default: the product's user-preset file) decides
    // how a typed name is stored.
    static bool showModal(juce::String& nameOut);
    static bool showModal(juce::String& nameOut, const HvPresetNameChecker& checker);

    // The name check of a new user preset of the product.
    static HvPresetNameChecker productNameChecker();
};

class RenameDialog : public HvPresetNameDialog
{
public:
    RenameDialog(const juce::String& initialName, HvPresetNameChecker checker = HvPresetNameChecker());

    // The name check of a new name for the preset (its own header decides
    // how long a name the file takes).
    static HvPresetNameChecker checkerFor(const HvPreset& preset);
};

class PresetListEditor;

class PresetListItemModel : public juce::ListBoxModel
{
public:
    explicit PresetListItemModel(PresetListEditor& owner);

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;

private:
    PresetListEditor& owner;
};

class PresetListEditor : public juce::Component
{
public:
    PresetListEditor();
    ~PresetListEditor() override;

    void resized() override;

    // The working list: set before the window runs, taken back after OK.
    // The editor owns the presets it holds.
    void setPresets(HvPresetList list);
    HvPresetList takePresets();
    const HvPresetList& getPresets() const { return presets; }

    void renameSelected();
    void deleteSelected();
    void moveUp();
    void moveDown();

    juce::ListBox& getListBox() { return listBox; }

private:
    void moveSelected(int step);

    PresetListItemModel model;
    juce::ListBox listBox;
    HvPresetList presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetListEditor)
};

class PresetMgrComponent : public juce::Component, public juce::Button::Listener
{
public:
    PresetMgrComponent();
    ~PresetMgrComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    PresetListEditor& getListEditor() { return *listEditor; }
    juce::TextButton& getRenameButton() { return *renameButton; }
    juce::TextButton& getDeleteButton() { return *deleteButton; }
    juce::TextButton& getUpButton() { return *upButton; }
    juce::TextButton& getDownButton() { return *downButton; }
    juce::TextButton& getCancelButton() { return *cancelButton; }
    juce::TextButton& getOkButton() { return *okButton; }

private:
    std::unique_ptr<juce::TextButton> makeButton(const char* name, const char* text, int x, int y);
    void endModal(int result);

    std::unique_ptr<PresetListEditor> listEditor;
    std::unique_ptr<juce::TextButton> renameButton;
    std::unique_ptr<juce::TextButton> deleteButton;
    std::unique_ptr<juce::TextButton> upButton;
    std::unique_ptr<juce::TextButton> downButton;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::TextButton> okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMgrComponent)
};

class PresetMgrWindow : public juce::DocumentWindow
{
public:
    PresetMgrWindow();
    ~PresetMgrWindow() override;

    void closeButtonPressed() override;

    PresetMgrComponent& getManagerComponent() { return component; }
    PresetListEditor& getListEditor() { return component.getListEditor(); }

private:
    PresetMgrComponent component;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMgrWindow)
};
