/*
 * Asks for preset names and edits a list of presets in modal windows. The content components do
 * the work and end the loop of the window around them with 1 for OK or 0 for Cancel; the code that
 * ran the loop then reads the result from the component. Save As and Rename share one name
 * component, which can send a name back to the user for confirmation before accepting it. The list
 * editor owns its presets between setPresets and takePresets, and its edits stay in memory:
 * nothing here writes a file.
 */
#include "HvPresetDialogs.h"

#include "HvModalLoop.h"
#include "HvPluginDesc.h"

#include <algorithm>

namespace
{
const juce::Colour kPanelColour(0xff323e44);
const juce::Colour kDialogColour(0xfff0ffff);
const juce::Colour kListFrameColour(0xff808080);

// Where the message about a changed name goes, below the buttons; the
// component grows by its height while it shows.
const juce::Rectangle<int> kMessageBounds(16, 100, 376, 48);
const int kNameComponentWidth = 408;
// Height without the message: the buttons end at 64 + 24 = 88, and 16 pixels of margin follow. The
// width is the message's 376 plus 16 on either side.
const int kNameComponentHeight = 104;

juce::Font RegularFont(float height)
{
    juce::Font font(height);
    font.setTypefaceStyle("Regular");
    return font;
}

// The component does not know its window, so it ends the modal state of whatever component is at
// the top of its parents. The result becomes the return value of the loop that window is running.
void EndModalLoopOf(juce::Component& c, int result)
{
    if (auto* window = c.getTopLevelComponent())
        window->exitModalState(result);
}
}

// ---------------------------------------------------------------------------
// The name component of "Save As" and "Rename".

SaveAsPresetComponent::SaveAsPresetComponent(const juce::String& initialName, HvPresetNameChecker nameChecker)
    : checker(std::move(nameChecker)),
      label("new label", "Preset Name:"),
      nameEditor("presetName"),
      cancelButton("cancelButton"),
      okButton("OK")
{
    label.setFont(RegularFont(15.0f));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
    label.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    label.setBounds(16, 16, 96, 24);
    addAndMakeVisible(label);

    nameEditor.setMultiLine(false);
    // Makes Return arrive in textEditorReturnKeyPressed, where it acts as OK.
    nameEditor.setReturnKeyStartsNewLine(false);
    nameEditor.setReadOnly(false);
    nameEditor.setScrollbarsShown(true);
    nameEditor.setCaretVisible(true);
    nameEditor.setPopupMenuEnabled(true);
    nameEditor.setBounds(120, 16, 272, 24);
    addAndMakeVisible(nameEditor);

    cancelButton.setButtonText("Cancel");
    cancelButton.setBounds(24, 64, 104, 24);
    addAndMakeVisible(cancelButton);
    okButton.setButtonText("OK");
    okButton.setBounds(288, 64, 104, 24);
    addAndMakeVisible(okButton);

    message.setFont(RegularFont(13.0f));
    message.setJustificationType(juce::Justification::topLeft);
    message.setBounds(kMessageBounds);
    // Added but left hidden; accept shows it when a name had to change.
    addChildComponent(message);

    cancelButton.addListener(this);
    okButton.addListener(this);
    nameEditor.addListener(this);
    // The false keeps the listeners from being told about this text. Selecting it all lets the
    // first key typed replace the old name in Rename.
    nameEditor.setText(initialName, false);
    nameEditor.selectAll();
    setSize(kNameComponentWidth, kNameComponentHeight);
}

SaveAsPresetComponent::~SaveAsPresetComponent() = default;

void SaveAsPresetComponent::paint(juce::Graphics& g)
{
    g.fillAll(kPanelColour);
}

// The layout is fixed in the constructor, so the growth in accept moves nothing: it only uncovers
// the area of the message.
void SaveAsPresetComponent::resized() {}

void SaveAsPresetComponent::textEditorTextChanged(juce::TextEditor&) {}

void SaveAsPresetComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    accept();
}

// The text editor takes Escape before the dialog sees it: it cancels here,
// as the dialog's Escape would.
void SaveAsPresetComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    cancel();
}

void SaveAsPresetComponent::textEditorFocusLost(juce::TextEditor&) {}

void SaveAsPresetComponent::buttonClicked(juce::Button* button)
{
    if (button == &okButton)
        accept();
    else if (button == &cancelButton)
        cancel();
}

juce::String SaveAsPresetComponent::getPresetName() const
{
    return nameEditor.getText();
}

// A name the preset file cannot hold as typed is not returned behind the
// user's back: the field shows the form it would be stored in, with the
// reason, and the next OK takes it.
void SaveAsPresetComponent::accept()
{
    // An empty checker accepts any text as typed. Otherwise a changed name costs one more OK: the
    // first shows the new form and returns, the second checks that form and closes. So a checker
    // must report its own output as unchanged, or OK would never close the dialog.
    if (checker)
    {
        const HvPresetNameCheck check = checker(nameEditor.getText());
        if (!check.IsUnchanged())
        {
            nameEditor.setText(check.name, false);
            nameEditor.selectAll();
            message.setText(check.Describe() + " Press OK to take the name as it is shown now.",
                            juce::dontSendNotification);
            message.setVisible(true);
            // Grows to 100 + 48 + 8 = 156 pixels from 104. The window follows, since the dialog
            // set its content to be fitted to size. A second changed name sets the same size
            // again.
            setSize(kNameComponentWidth, kMessageBounds.getBottom() + 8);
            return;
        }
    }
    endModal(1);
}

void SaveAsPresetComponent::cancel()
{
    endModal(0);
}

void SaveAsPresetComponent::endModal(int result)
{
    EndModalLoopOf(*this, result);
}

// ---------------------------------------------------------------------------
// The two name dialogs.

HvPresetNameDialog::HvPresetNameDialog(const juce::String& title, const juce::String& initialName,
                                       HvPresetNameChecker checker)
    : juce::DialogWindow(title, kDialogColour, true, true)
{
    // The window owns the component and deletes it with itself. The true sizes the window to its
    // content, so the centring below already has the final width and height.
    setContentOwned(new SaveAsPresetComponent(initialName, std::move(checker)), true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    setAlwaysOnTop(true);
    // The name field takes the keys.
    setWantsKeyboardFocus(false);
}

void HvPresetNameDialog::closeButtonPressed()
{
    exitModalState(0);
}

// Escape on the buttons (the name field answers it itself) ends the dialog
// as Cancel: JUCE's own Escape only hides the window.
bool HvPresetNameDialog::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        closeButtonPressed();
        return true;
    }
    return juce::DialogWindow::keyPressed(key);
}

SaveAsPresetComponent& HvPresetNameDialog::getNameComponent() const
{
    // The constructor is where the content is set, and it is always this type, so the cast needs
    // no check.
    return *static_cast<SaveAsPresetComponent*>(getContentComponent());
}

// Runs the dialog and copies the name out only for result 1. On a cancel or a closed window
// nameOut keeps its old value, so callers must look at the return value. The component is still
// there to be read after the loop, because the dialog belongs to the caller and is not deleted by
// closing.
bool HvPresetNameDialog::runForName(juce::String& nameOut)
{
    getNameComponent().getNameEditor().grabKeyboardFocus();
    if (HvRunModalLoopInFront(*this) != 1)
        return false;
    nameOut = getNameComponent().getPresetName();
    return true;
}

SaveAsDialog::SaveAsDialog(const juce::String& initialName, HvPresetNameChecker checker)
    : HvPresetNameDialog("Save As", initialName, std::move(checker))
{
}

bool SaveAsDialog::showModal(juce::String& nameOut)
{
    return showModal(nameOut, productNameChecker());
}

// The dialog lives on the stack for the length of the loop and starts with an empty name. The
// overload above supplies the checker of this product; this one lets the caller choose.
bool SaveAsDialog::showModal(juce::String& nameOut, const HvPresetNameChecker& checker)
{
    SaveAsDialog dialog({}, checker);
    return dialog.runForName(nameOut);
}

HvPresetNameChecker SaveAsDialog::productNameChecker()
{
    return [](const juce::String& typed) { return HvPluginPresetMgr::CheckPresetNameFor(VlmPluginDesc, typed); };
}

RenameDialog::RenameDialog(const juce::String& initialName, HvPresetNameChecker checker)
    : HvPresetNameDialog("Rename", initialName, std::move(checker))
{
}

HvPresetNameChecker RenameDialog::checkerFor(const HvPreset& preset)
{
    // The values are copied into the checker, the text as a String, so it holds no reference to
    // the preset and does not depend on how long the preset lives. The name is judged by the
    // preset's own values and not by those of the running plug-in.
    const juce::String plug = juce::String::fromUTF8(preset.plug != nullptr ? preset.plug : "");
    const int version = preset.version;
    const int numparam = preset.numparam;
    return [plug, version, numparam](const juce::String& typed) {
        return HvPresetNameCheck::For(plug.toRawUTF8(), version, numparam, typed);
    };
}

// ---------------------------------------------------------------------------
// The list of the preset manager.

PresetListItemModel::PresetListItemModel(PresetListEditor& ownerEditor) : owner(ownerEditor) {}

int PresetListItemModel::getNumRows()
{
    return static_cast<int>(owner.getPresets().size());
}

void PresetListItemModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    const juce::LookAndFeel& look = juce::LookAndFeel::getDefaultLookAndFeel();
    // The highlight comes before the range check because JUCE may ask for rows past the end of the
    // list, as when the box is taller than its contents; such rows get no text.
    if (selected)
        g.fillAll(look.findColour(juce::TextEditor::highlightColourId));
    const HvPresetList& presets = owner.getPresets();
    if (row < 0 || row >= static_cast<int>(presets.size()))
        return;
    g.setColour(look.findColour(juce::TextEditor::textColourId));
    // The font scales with the row: a 22-pixel row gives 15.4.
    g.setFont(static_cast<float>(height) * 0.7f);
    g.drawText(juce::String::fromUTF8(HvPresetGetName(presets[static_cast<size_t>(row)].get())), 5, 0, width,
               height, juce::Justification::centredLeft, true);
}

void PresetListItemModel::listBoxItemDoubleClicked(int, const juce::MouseEvent&)
{
    owner.renameSelected();
}

void PresetListItemModel::selectedRowsChanged(int) {}

void PresetListItemModel::deleteKeyPressed(int)
{
    owner.deleteSelected();
}

PresetListEditor::PresetListEditor() : model(*this), listBox({}, &model)
{
    setName("PresetListEditor");
    listBox.setMultipleSelectionEnabled(false);
    addAndMakeVisible(listBox);
}

PresetListEditor::~PresetListEditor()
{
    // The list box holds a plain pointer to the model. Clearing it here means the box cannot call
    // the model while the members are being destroyed.
    listBox.setModel(nullptr);
}

void PresetListEditor::resized()
{
    listBox.setBounds(4, 4, std::max(0, getWidth() - 8), std::max(0, getHeight() - 8));
}

void PresetListEditor::setPresets(HvPresetList list)
{
    // Takes over the presets. The list box keeps its own row count, so updateContent must follow
    // any change in the number of presets.
    presets = std::move(list);
    listBox.updateContent();
}

HvPresetList PresetListEditor::takePresets()
{
    HvPresetList taken = std::move(presets);
    // A moved-from list may hold anything valid, so it is cleared explicitly before the box counts
    // its rows again. The editor is empty afterwards and can be given a new list.
    presets.clear();
    listBox.updateContent();
    return taken;
}

void PresetListEditor::renameSelected()
{
    const int row = listBox.getSelectedRow();
    // Without a selection the box returns -1, and nothing happens. A double click, the button and
    // the delete key all come through tests like this one.
    if (row < 0 || row >= static_cast<int>(presets.size()))
        return;
    HvPreset* preset = presets[static_cast<size_t>(row)].get();
    RenameDialog dialog(juce::String::fromUTF8(HvPresetGetName(preset)), RenameDialog::checkerFor(*preset));
    juce::String newName;
    if (!dialog.runForName(newName))
        return;
    // The preset is renamed in place, so its position and the row count stay the same and a
    // repaint is enough.
    HvPresetSetName(preset, newName.toRawUTF8());
    listBox.repaint();
}

void PresetListEditor::deleteSelected()
{
    const int row = listBox.getSelectedRow();
    const int count = static_cast<int>(presets.size());
    if (row < 0 || row >= count)
        return;
    presets.erase(presets.begin() + row);
    // Deleting the last row would leave the selection past the end, so it moves up one. With five
    // presets, deleting row 4 selects row 3; deleting row 1 keeps row 1 selected, which now shows
    // the next preset. If the only preset goes, nothing is selected. The selection is moved before
    // updateContent, while the box still counts the old rows.
    if (row == count - 1)
    {
        listBox.deselectRow(row);
        if (row > 0)
            listBox.selectRow(row - 1);
    }
    listBox.updateContent();
}

void PresetListEditor::moveUp()
{
    moveSelected(-1);
}

void PresetListEditor::moveDown()
{
    moveSelected(1);
}

void PresetListEditor::moveSelected(int step)
{
    const int row = listBox.getSelectedRow();
    const int target = row + step;
    // The row needs its own test: with no selection it is -1, and a step down would give target 0,
    // which is a valid index. At either end of the list the move is dropped and does not wrap
    // round.
    if (row < 0 || target < 0 || target >= static_cast<int>(presets.size()))
        return;
    std::swap(presets[static_cast<size_t>(row)], presets[static_cast<size_t>(target)]);
    // The selection follows the preset, so pressing Move Up repeatedly carries the same one along:
    // from row 3 to 2, then to 1.
    listBox.deselectRow(row);
    listBox.selectRow(target);
    listBox.repaint();
}

// ---------------------------------------------------------------------------
// The preset manager window.

PresetMgrComponent::PresetMgrComponent()
    : listEditor(std::make_unique<PresetListEditor>()),
      renameButton(makeButton("renameButton", "Rename", 16, 320)),
      deleteButton(makeButton("deleteButton", "Delete", 96, 320)),
      upButton(makeButton("upButton", "Move Up", 176, 320)),
      downButton(makeButton("downButton", "Move Dn", 256, 320)),
      cancelButton(makeButton("cancelButton", "Cancel", 16, 368)),
      okButton(makeButton("okButton", "OK", 256, 368))
{
    listEditor->setBounds(16, 16, 320, 288);
    addAndMakeVisible(*listEditor);
    setSize(352, 408);
}

PresetMgrComponent::~PresetMgrComponent() = default;

// Called from the constructor's initialiser list, which works because the Component base is
// already built by then. The caller keeps the returned pointer, as adding a child does not hand
// over ownership. Buttons are 72 wide and placed 80 apart, which leaves gaps of 8.
std::unique_ptr<juce::TextButton> PresetMgrComponent::makeButton(const char* name, const char* text, int x, int y)
{
    auto button = std::make_unique<juce::TextButton>(name);
    button->setButtonText(text);
    button->addListener(this);
    button->setBounds(x, y, 72, 24);
    addAndMakeVisible(*button);
    return button;
}

void PresetMgrComponent::paint(juce::Graphics& g)
{
    g.fillAll(kPanelColour);
    g.setColour(kListFrameColour);
    // Drawn one pixel outside the list, because children are painted over their parent and would
    // cover a frame drawn on the list's own edge.
    g.drawRect(listEditor->getBounds().expanded(1), 1);
}

void PresetMgrComponent::resized() {}

void PresetMgrComponent::buttonClicked(juce::Button* button)
{
    if (button == renameButton.get())
        listEditor->renameSelected();
    else if (button == deleteButton.get())
        listEditor->deleteSelected();
    else if (button == upButton.get())
        listEditor->moveUp();
    else if (button == downButton.get())
        listEditor->moveDown();
    else if (button == cancelButton.get())
        endModal(0);
    else if (button == okButton.get())
        endModal(1);
}

void PresetMgrComponent::endModal(int result)
{
    // Cancel goes through the window's close handler, so it ends exactly as the title bar's close
    // button does. OK, or a component placed in some other kind of window, ends the loop directly
    // with its result.
    auto* window = dynamic_cast<juce::DocumentWindow*>(getTopLevelComponent());
    if (result == 0 && window != nullptr)
        window->closeButtonPressed();
    else
        EndModalLoopOf(*this, result);
}

// No minimise button: the framework ends a modal loop whose window stops
// showing, and a minimised window does not show, so minimising would throw
// the user's edits away as a Cancel does.
PresetMgrWindow::PresetMgrWindow()
    : juce::DocumentWindow("Preset Manager", juce::Colours::white,
                           juce::DocumentWindow::closeButton | juce::DocumentWindow::maximiseButton, true)
{
    // The framework's monitor area, without its origin: the window opens a
    // quarter of the way in.
    const juce::Rectangle<int> area = getParentMonitorArea();
    const int width = area.getWidth();
    const int height = area.getHeight();
    // On an area of 1920 by 1080 the window opens at 480, 270.
    setBounds(static_cast<int>(width * 0.25), static_cast<int>(height * 0.25), std::max(850, static_cast<int>(width * 0.5)),
              std::max(600, static_cast<int>(height * 0.7)));
    // The component is a member of the window, so it is given as not owned; otherwise the window
    // would try to delete it. The true fits the window to the component's 352 by 408.
    setContentNonOwned(&component, true);
    setVisible(true);
    setAlwaysOnTop(true);
}

PresetMgrWindow::~PresetMgrWindow()
{
    // Lets go of the member component before it is destroyed, since the base class that still
    // points to it is destroyed later.
    clearContentComponent();
}

void PresetMgrWindow::closeButtonPressed()
{
    // Only ends the loop with 0. The window itself stays until its owner destroys it.
    exitModalState(0);
}
