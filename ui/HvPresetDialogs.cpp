#include "HvPresetDialogs.h"

SaveAsPresetComponent::SaveAsPresetComponent(const juce::String& initialName, HvPresetNameChecker nameChecker)
    : checker(std::move(nameChecker))
{
    nameEditor.setText(initialName, false);
}

SaveAsPresetComponent::~SaveAsPresetComponent() = default;
void SaveAsPresetComponent::paint(juce::Graphics&) {}
void SaveAsPresetComponent::resized() {}
void SaveAsPresetComponent::textEditorTextChanged(juce::TextEditor&) {}
void SaveAsPresetComponent::textEditorReturnKeyPressed(juce::TextEditor&) {}
void SaveAsPresetComponent::textEditorEscapeKeyPressed(juce::TextEditor&) {}
void SaveAsPresetComponent::textEditorFocusLost(juce::TextEditor&) {}
void SaveAsPresetComponent::buttonClicked(juce::Button*) {}
juce::String SaveAsPresetComponent::getName() const { return nameEditor.getText(); }
void SaveAsPresetComponent::accept() {}
void SaveAsPresetComponent::cancel() {}
void SaveAsPresetComponent::endModal(int) {}

HvPresetNameDialog::HvPresetNameDialog(const juce::String& title, const juce::String& initialName,
                                       HvPresetNameChecker checker)
    : juce::DialogWindow(title, juce::Colour(0xfff0ffff), true, true)
{
    setContentOwned(new SaveAsPresetComponent(initialName, std::move(checker)), true);
}

void HvPresetNameDialog::closeButtonPressed() { exitModalState(0); }
bool HvPresetNameDialog::keyPressed(const juce::KeyPress& key) { return juce::DialogWindow::keyPressed(key); }

SaveAsPresetComponent& HvPresetNameDialog::getNameComponent() const
{
    return *static_cast<SaveAsPresetComponent*>(getContentComponent());
}

bool HvPresetNameDialog::runForName(juce::String&) { return false; }

SaveAsDialog::SaveAsDialog(const juce::String& initialName, HvPresetNameChecker checker)
    : HvPresetNameDialog("Save As", initialName, std::move(checker))
{
}

bool SaveAsDialog::showModal(juce::String& nameOut) { return showModal(nameOut, productNameChecker()); }
bool SaveAsDialog::showModal(juce::String&, const HvPresetNameChecker&) { return false; }
HvPresetNameChecker SaveAsDialog::productNameChecker() { return {}; }

RenameDialog::RenameDialog(const juce::String& initialName, HvPresetNameChecker checker)
    : HvPresetNameDialog("Rename", initialName, std::move(checker))
{
}

PresetListItemModel::PresetListItemModel(PresetListEditor& ownerEditor) : owner(ownerEditor) {}
int PresetListItemModel::getNumRows() { return static_cast<int>(owner.getPresets().size()); }
void PresetListItemModel::paintListBoxItem(int, juce::Graphics&, int, int, bool) {}
void PresetListItemModel::listBoxItemDoubleClicked(int, const juce::MouseEvent&) {}
void PresetListItemModel::selectedRowsChanged(int) {}
void PresetListItemModel::deleteKeyPressed(int) {}

PresetListEditor::PresetListEditor(HvPresetNameChecker nameChecker)
    : checker(std::move(nameChecker)), model(*this), listBox({}, &model)
{
}

PresetListEditor::~PresetListEditor() = default;
void PresetListEditor::resized() {}
void PresetListEditor::setPresets(HvPresetList list) { presets = std::move(list); }
HvPresetList PresetListEditor::takePresets() { return std::move(presets); }
void PresetListEditor::renameSelected() {}
void PresetListEditor::deleteSelected() {}
void PresetListEditor::moveUp() {}
void PresetListEditor::moveDown() {}
void PresetListEditor::moveSelected(int) {}

PresetMgrComponent::PresetMgrComponent(HvPresetNameChecker checker)
    : listEditor(std::make_unique<PresetListEditor>(std::move(checker)))
{
}

PresetMgrComponent::~PresetMgrComponent() = default;
void PresetMgrComponent::paint(juce::Graphics&) {}
void PresetMgrComponent::resized() {}
void PresetMgrComponent::buttonClicked(juce::Button*) {}
std::unique_ptr<juce::TextButton> PresetMgrComponent::makeButton(const char*, const char*, int, int) { return {}; }

PresetMgrWindow::PresetMgrWindow(HvPresetNameChecker checker)
    : juce::DocumentWindow("Preset Manager", juce::Colours::white, juce::DocumentWindow::allButtons, true),
      component(std::move(checker))
{
}

PresetMgrWindow::~PresetMgrWindow() = default;
void PresetMgrWindow::closeButtonPressed() { exitModalState(0); }
