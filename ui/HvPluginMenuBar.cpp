/*
 * Turns clicks on a row of picture buttons into calls on the preset manager and shows the
 * resulting state back on the buttons. A click arrives in buttonClicked, which picks a handler by
 * the button's address; the two menu handlers build their menu afresh, wait for a result id and
 * hand it to a callback that maps it to a preset index or a command. The timer and the handlers
 * both work through the manager, which holds the real state, so the bar can be rebuilt from it.
 * Messages to the user go through tell, which does not block.
 */
#include "HvPluginMenuBar.h"

#include "AboutDialog.h"
#include "HvEditor.h"
#include "HvLog.h"
#include "HvPlatform.h"
#include "HvPluginDesc.h"
#include "HvPluginPresetMgr.h"
#include "HvPresetDialogs.h"
#include "HvProcessor.h"
#include "HvProcessorConfig.h"

#include <algorithm>
#include <utility>

namespace
{
const char kTag[] = "HvPluginMenuBar";
const int kNameRefreshMsec = 100;

// Pixel geometry and picture of one control, relative to the bar. BoundsOf reads the rectangle and
// StripOf the picture, both by row number.
struct LayoutRow
{
    const char* image;  // null: no picture
    int x, y, w, h;
    // Four frames for bypass, A and B, which keep a state between clicks; two for the buttons
    // whose handlers switch them off again. The name row has 0 and no picture, so StripOf is not
    // called for it.
    int frames;
};

// In control order: bypass, undo, copy, A, B, previous, name, next, preset
// menu, tools menu. Neighbours overlap by a pixel or two, as the pictures are
// drawn for.
enum Row { kBypassRow, kUndoRow, kCopyRow, kARow, kBRow, kPreviousRow, kNameRow, kNextRow, kPresetRow, kToolsRow };
// Indexed by Row, so the entries must stay in the order of that enum. Each x follows from the
// neighbour: copy ends at 87 + 41 = 128 and A starts at 127, one pixel of overlap; next ends at
// 411 + 21 = 432 and the preset button starts at 430, two pixels. The row ends at 470 + 41 = 511.
const LayoutRow kLayout[] = {
    { "Halvorn_STANDARDS_TB_BYPASS.png", 0, 0, 47, 30, 4 },
    { "Halvorn_STANDARDS_TB_UNDO.png", 47, 0, 41, 30, 2 },
    { "Halvorn_STANDARDS_TB_COPY.png", 87, 0, 41, 30, 2 },
    { "Halvorn_STANDARDS_TB_CACHE_A.png", 127, 0, 21, 30, 4 },
    { "Halvorn_STANDARDS_TB_CACHE_B.png", 147, 0, 21, 30, 4 },
    { "Halvorn_STANDARDS_TB_PREVIOUS.png", 167, 0, 21, 30, 2 },
    { nullptr, 187, 6, 224, 18, 0 },
    { "Halvorn_STANDARDS_TB_NEXT.png", 411, 0, 21, 30, 2 },
    { "Halvorn_STANDARDS_TB_PRESET_2st.png", 430, 0, 41, 30, 2 },
    { "Halvorn_STANDARDS_TB_TOOLS_2st.png", 470, 0, 41, 30, 2 },
};

HvImageStrip StripOf(Row row)
{
    const LayoutRow& r = kLayout[row];
    return HvImageStrip(HvGetGuiImageFile(r.image), HvPictureFit::scaledInto(1, r.frames, r.w, r.h));
}

juce::Rectangle<int> BoundsOf(Row row)
{
    const LayoutRow& r = kLayout[row];
    return { r.x, r.y, r.w, r.h };
}

// A null name becomes the empty string, so callers can compare names and test them for emptiness
// without a null check of their own. The bytes are read as UTF-8.
juce::String NameOf(const char* name)
{
    return juce::String::fromUTF8(name != nullptr ? name : "");
}

// The static lives inside the function, so it is built on first use and one value serves each menu
// bar in the process. The manual override and the native chooser switch below are kept in the same
// way.
HvPluginMenuBar::DocumentOpener& Opener()
{
    static HvPluginMenuBar::DocumentOpener opener;
    return opener;
}

juce::File& ManualOverride()
{
    static juce::File file;
    return file;
}

bool& NativeChoosersAllowed()
{
    static bool allowed = true;
    return allowed;
}

bool OpenWithDesktop(const juce::File& file)
{
    return HvPlatformOpenDocument(file.getFullPathName().toRawUTF8());
}

// Gives the text for an import that added nothing. The success case yields an empty string, which
// importFrom never shows because it only logs a success. The switch has no default label, so a
// compiler can warn when a new outcome is left out.
juce::String ImportProblem(const HvPresetImportResult& result, const juce::File& file)
{
    const juce::String name = "\"" + file.getFileName() + "\"";
    switch (result.outcome)
    {
    case HvPresetImportResult::kUnreadable:
        return "The file " + name + " could not be read.";
    case HvPresetImportResult::kBroken:
        return "The file " + name + " is not a preset file, or it is damaged. Nothing was imported.";
    case HvPresetImportResult::kNoneForUs:
        return "The file " + name + " holds no presets for " + juce::String(VlmPluginDesc.name) + ".";
    case HvPresetImportResult::kAllKnown:
        return "Every preset in " + name + " is in your user presets already.";
    case HvPresetImportResult::kNotSaved:
        return "The presets of " + name + " could not be saved to your user preset file. Nothing was imported.";
    case HvPresetImportResult::kImported:
        break;
    }
    return {};
}
}

void HvPresetMenuButton::mouseDown(const juce::MouseEvent& e)
{
    // The button's own mouse-down: the state goes down and, since the button
    // triggers on mouse-down, the click (and so the menu) comes at once.
    juce::Button::mouseDown(e);
}

HvPluginMenuBar::HvPluginMenuBar(HvPluginPresetMgr& manager, HvEditor& owner, const HvBitmapFont* font)
    : presetMgr(manager),
      editor(owner),
      processor(owner.getHvProcessor()),
      bypassStrip(StripOf(kBypassRow)),
      undoStrip(StripOf(kUndoRow)),
      copyStrip(StripOf(kCopyRow)),
      bankAStrip(StripOf(kARow)),
      bankBStrip(StripOf(kBRow)),
      previousStrip(StripOf(kPreviousRow)),
      nextStrip(StripOf(kNextRow)),
      presetStrip(StripOf(kPresetRow)),
      toolsStrip(StripOf(kToolsRow)),
      nameText(font)
{
    nameText.centreHorizontally();
    nameText.centreVertically();
    addButton(bypassButton, bypassStrip);
    addButton(undoButton, undoStrip);
    addButton(copyButton, copyStrip);
    addButton(bankAButton, bankAStrip);
    addButton(bankBButton, bankBStrip);
    addButton(previousButton, previousStrip);
    addButton(nextButton, nextStrip);
    addButton(presetButton, presetStrip);
    addButton(toolsButton, toolsStrip);
    // The two menu buttons act as the mouse goes down; the others keep JUCE's default and act on
    // release.
    presetButton.setTriggeredOnMouseDown(true);
    toolsButton.setTriggeredOnMouseDown(true);
    addAndMakeVisible(nameText);
    // The manager outlives editors: the set it has active shows.
    bankAButton.setToggleState(!presetMgr.IsBSelected(), juce::dontSendNotification);
    bankBButton.setToggleState(presetMgr.IsBSelected(), juce::dontSendNotification);
    // The name shows from the start, not only from the first tick.
    timerCallback();
    // JUCE delivers timer ticks through the message loop, so they keep coming while a menu or
    // dialog runs its modal loop, but they cannot cut into the middle of a handler.
    startTimer(kNameRefreshMsec);
}

HvPluginMenuBar::~HvPluginMenuBar()
{
    // A tick uses the manager and the name text, so ticks end before any member goes.
    stopTimer();
    // A chooser still open goes first: its answer must not reach this bar.
    fileChooser.reset();
    // A braced list needs a single element type. The preset button is of a derived class, so its
    // address is cast to the base pointer that the others already have.
    for (HvImageButton* button : { &bypassButton, &undoButton, &copyButton, &bankAButton, &bankBButton,
                                   &previousButton, &nextButton, static_cast<HvImageButton*>(&presetButton),
                                   &toolsButton })
        button->removeListener(this);
}

void HvPluginMenuBar::addButton(HvImageButton& button, const HvImageStrip& strip)
{
    addAndMakeVisible(button);
    button.addListener(this);
    // The strip is handed over by address. The strips are declared before the buttons in the
    // class, so they are destroyed after them; keep that order when adding a member.
    button.setImageStrip(&strip);
    // Buttons without a lasting state toggle as well: a click on undo turns it on, and
    // doUndoButton turns it off once the work is done.
    button.setClickingTogglesState(true);
}

void HvPluginMenuBar::setBypassState(bool bypassed)
{
    // With a notification JUCE would report a click, and doBypassButton would send the value on to
    // the manager again.
    bypassButton.setToggleState(bypassed, juce::dontSendNotification);
}

void HvPluginMenuBar::resized()
{
    bypassButton.setBounds(BoundsOf(kBypassRow));
    undoButton.setBounds(BoundsOf(kUndoRow));
    copyButton.setBounds(BoundsOf(kCopyRow));
    bankAButton.setBounds(BoundsOf(kARow));
    bankBButton.setBounds(BoundsOf(kBRow));
    previousButton.setBounds(BoundsOf(kPreviousRow));
    nameText.setBounds(BoundsOf(kNameRow));
    nextButton.setBounds(BoundsOf(kNextRow));
    presetButton.setBounds(BoundsOf(kPresetRow));
    toolsButton.setBounds(BoundsOf(kToolsRow));
}

// Compares addresses, not button names, so the names given in the class can change freely. A
// button that matches none of these is ignored.
void HvPluginMenuBar::buttonClicked(juce::Button* button)
{
    if (button == &bypassButton)
        doBypassButton();
    else if (button == &undoButton)
        doUndoButton();
    else if (button == &copyButton)
        doCopyButton();
    else if (button == &bankAButton)
        doBankAButton();
    else if (button == &bankBButton)
        doBankBButton();
    else if (button == &previousButton)
        doLeftArrowButton();
    else if (button == &nextButton)
        doRightArrowButton();
    else if (button == &presetButton)
        doPresetButton();
    else if (button == &toolsButton)
        doToolsButton();
}

// ---------------------------------------------------------------------------
// The buttons. Clicking toggled each one before its handler runs; what the
// handler shows afterwards is set without notification. The host hears every
// value a handler applies, and may close the editor meanwhile: nothing of the
// menu bar is touched after that unless it still exists.

void HvPluginMenuBar::doBypassButton()
{
    HvLogInfo(kTag, "doBypassButton");
    // The click has already flipped the button, so its state is the wanted one and must not be
    // inverted: a button that was off passes true here.
    presetMgr.SetBypass(bypassButton.getToggleState());
}

void HvPluginMenuBar::doUndoButton()
{
    HvLogInfo(kTag, "doUndoButton");
    // A SafePointer becomes null when its component is deleted. It lives on the stack, so it can
    // still be read after the call below, when the this pointer alone could not tell whether the
    // bar exists.
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    presetMgr.Undo();
    if (alive != nullptr)
        undoButton.setToggleState(false, juce::dontSendNotification);
}

void HvPluginMenuBar::doCopyButton()
{
    HvLogInfo(kTag, "doCopyButton");
    presetMgr.CopyAB();
    copyButton.setToggleState(false, juce::dontSendNotification);
}

void HvPluginMenuBar::doBankAButton()
{
    HvLogInfo(kTag, "doBankAButton");
    // A and B must behave as a pair although each toggles by itself. If A is active and clicked
    // again, the click has turned it off; this line turns it back on and the test below returns
    // without selecting anything. It stands before SelectA because the bar may be gone afterwards.
    bankAButton.setToggleState(true, juce::dontSendNotification);
    if (!presetMgr.IsBSelected())
        return;
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    presetMgr.SelectA();
    if (alive != nullptr)
        bankBButton.setToggleState(false, juce::dontSendNotification);
}

void HvPluginMenuBar::doBankBButton()
{
    HvLogInfo(kTag, "doBankBButton");
    // Mirror of the A handler: the clicked button is lit first, a click on the active set ends at
    // the test, and A is switched off only after SelectB and only if the bar still exists.
    bankBButton.setToggleState(true, juce::dontSendNotification);
    if (presetMgr.IsBSelected())
        return;
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    presetMgr.SelectB();
    if (alive != nullptr)
        bankAButton.setToggleState(false, juce::dontSendNotification);
}

void HvPluginMenuBar::doLeftArrowButton()
{
    HvLogInfo(kTag, "doLeftArrowButton");
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    presetMgr.PrevPreset();
    if (alive != nullptr)
        previousButton.setToggleState(false, juce::dontSendNotification);
}

void HvPluginMenuBar::doRightArrowButton()
{
    HvLogInfo(kTag, "doRightArrowButton");
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    presetMgr.NextPreset();
    if (alive != nullptr)
        nextButton.setToggleState(false, juce::dontSendNotification);
}

// ---------------------------------------------------------------------------
// The preset menu.

void HvPluginMenuBar::addPresetItems(juce::PopupMenu& factory, juce::PopupMenu& user) const
{
    // The menu is filled from the first bank alone. Without one, both submenus stay empty.
    const HvPresetMgr* bank = presetMgr.GetBank(0);
    if (bank == nullptr)
        return;
    // No loop index equals -1, so a modified preset leaves every item unticked: the sound no
    // longer matches the stored one.
    const int tick = bank->IsModified() ? -1 : bank->GetCurIndex();
    const int numFactory = bank->GetNumFactoryPresets();
    const int total = numFactory + bank->GetNumUserPresets();
    // Ids above kMaxPresetItems are the commands': presets past it stay out
    // of the menu (the preset manager and the arrows still reach them).
    const int shown = std::min(total, kMaxPresetItems);
    // The cut falls at the end of the list, where the user presets are. With 40 factory and 1160
    // user presets, 999 of 1200 are shown: the 40 factory ones and the first 959 user ones.
    if (total > shown)
        HV_LOG(kHvLogInfo, kTag, "preset menu shows %d of %d presets", shown, total);
    for (int i = 0; i < shown; ++i)
    {
        juce::PopupMenu& menu = i < numFactory ? factory : user;
        // Ids start at 1 because JUCE returns 0 for a menu closed without a choice. With 40
        // factory presets, index 39 is the last under Factory with id 40, and index 40 is the
        // first under User with id 41. The numbering runs through both submenus, so
        // presetMenuCallback needs no knowledge of which one was used.
        menu.addItem(i + 1, NameOf(HvPresetGetName(bank->GetPreset(i))), true, i == tick);
    }
}

juce::PopupMenu HvPluginMenuBar::createPresetMenu() const
{
    juce::PopupMenu factory;
    juce::PopupMenu user;
    addPresetItems(factory, user);
    const HvPresetMgr* bank = presetMgr.GetBank(0);
    // Save overwrites the current preset, so it needs a user preset, which means an index at or
    // past the factory count, as well as a name and something changed. With 40 factory presets,
    // index 39 keeps Save disabled however much was modified; Save As remains for that case.
    const bool canSave = bank != nullptr && bank->GetCurIndex() >= bank->GetNumFactoryPresets()
                         && NameOf(bank->GetName()).isNotEmpty() && bank->IsModified();
    const bool hasUserPresets = bank != nullptr && bank->GetNumUserPresets() > 0;

    juce::PopupMenu menu;
    // JUCE greys out a submenu that has no items, so an empty User list cannot be opened.
    menu.addSubMenu("Factory", factory);
    menu.addSubMenu("User", user);
    menu.addItem(kSaveAsId, "Save As...");
    menu.addItem(kSaveId, "Save", canSave);
    menu.addItem(kImportId, "Import...");
    menu.addItem(kExportId, "Export...");
    menu.addItem(kPresetManagerId, "User Preset Manager", hasUserPresets);
    return menu;
}

void HvPluginMenuBar::doPresetButton()
{
    HvLogInfo(kTag, "doPresetButton");
    // A user-preset file read only in part is said first, in place of the menu.
    if (tellFileNotice())
    {
        presetButton.setToggleState(false, juce::dontSendNotification);
        return;
    }
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    // Blocks in a modal loop until an item is chosen or the menu closes. The menu was built for
    // this one showing, so its tick and enabled items reflect the state at the click.
    const int result = createPresetMenu().showMenu(juce::PopupMenu::Options().withTargetComponent(&presetButton));
    // The host may have closed the editor while the menu was open.
    if (alive == nullptr)
        return;
    // A dismissed menu comes here too, with 0: it matches no preset and no command, and only the
    // check for a file notice remains. The button is put back afterwards in both cases.
    presetMenuCallback(result);
    if (alive != nullptr)
        presetButton.setToggleState(false, juce::dontSendNotification);
}

// Splits the id range that addPresetItems and the command enum share. Id 41 selects preset index
// 40; id 999 selects index 998; id 1000 and above go to runPresetCommand, as does 0.
void HvPluginMenuBar::presetMenuCallback(int result)
{
    HV_LOG(kHvLogInfo, kTag, "presetMenuCallback %d", result);
    if (result >= 1 && result <= kMaxPresetItems)
    {
        // Makes the clamped index current and loads it.
        presetMgr.SetCurPreset(result - 1);
        return;
    }
    // A save may have found the user-preset file damaged meanwhile.
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    runPresetCommand(result);
    if (alive != nullptr)
        tellFileNotice();
}

void HvPluginMenuBar::runPresetCommand(int result)
{
    switch (result)
    {
    case kSaveAsId:
        doSaveAs();
        break;
    case kSaveId:
        doSave();
        break;
    case kImportId:
        doImport();
        break;
    case kExportId:
        doExport();
        break;
    case kPresetManagerId:
        if (HvPresetMgr* bank = presetMgr.GetBank(0))
            doPresetManager(*bank);
        break;
    default:
        break;
    }
}

// The window's OK commits its list; a list the file could not take is said,
// as Save and Save As say it.
void HvPluginMenuBar::doPresetManager(HvPresetMgr& bank)
{
    const juce::Component::SafePointer<HvPluginMenuBar> self(this);
    bool saved = false;
    // The operands are in a needed order: the window runs first and fills saved, and only then is
    // it known whether the bar still exists. A false return shows no message, whatever saved
    // holds.
    if (bank.RunUserPresetManager(&saved) && !saved && self != nullptr)
        tell("User Preset Manager", "The changes could not be saved to your user preset file.");
}

bool HvPluginMenuBar::showSaveAsDialog(juce::String& name)
{
    return SaveAsDialog::showModal(name);
}

void HvPluginMenuBar::doSaveAs()
{
    juce::String typed;
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    // The dialog must run before alive is tested, since the bar can be deleted during its loop.
    // Swapped operands would test a moment too early.
    if (showSaveAsDialog(typed) && alive != nullptr)
        saveAsUserPreset(typed);
}

void HvPluginMenuBar::saveAsUserPreset(const juce::String& typed)
{
    // The name the preset file can hold; what had to change is said.
    const HvPresetNameCheck check = presetMgr.CheckPresetName(typed);
    // The checked name is tested, not the typed one, since it is the checked one that gets stored.
    // Trimming serves this test alone: a name of three spaces is refused, while spaces around a
    // real name are left as the check returned them.
    if (check.name.trim().isEmpty())
    {
        HvLogInfo(kTag, "Save As refused: empty name");
        tell("Save As", "A preset needs a name. Nothing was saved.");
        return;
    }
    if (!presetMgr.AddUserPreset(check.name))
    {
        tell("Save As", "The preset \"" + check.name + "\" could not be saved to your user preset file.");
        return;
    }
    // Comes after the store has succeeded, so a failed save gives the failure message and not this
    // one as well.
    if (!check.IsUnchanged())
        tell("Save As", "The preset was saved as \"" + check.name + "\". " + check.Describe());
}

void HvPluginMenuBar::doSave()
{
    // The menu greys out Save when it cannot apply, but this method is public and can be called
    // without the menu, so the manager is asked here again.
    if (!presetMgr.CanSaveCurPreset())
        return;
    // Asterisks at the end of the shown name are cut from the message, so "Warm*" is quoted as
    // "Warm".
    if (!presetMgr.SaveCurPreset())
        tell("Save", "The preset \"" + NameOf(presetMgr.GetCurName()).trimCharactersAtEnd("*")
                         + "\" could not be saved to your user preset file.");
}

// ---------------------------------------------------------------------------
// Import and export.

void HvPluginMenuBar::setNativeFileChoosersAllowed(bool allowed)
{
    NativeChoosersAllowed() = allowed;
}

// JUCE opens its own chooser window when no desktop chooser (zenity or
// kdialog) is installed; a desktop chooser also needs a display to appear on.
bool HvPluginMenuBar::canUseNativeFileChooser()
{
    if (!NativeChoosersAllowed())
        return false;
#if JUCE_LINUX || JUCE_BSD
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty()
        && juce::SystemStats::getEnvironmentVariable("WAYLAND_DISPLAY", {}).isEmpty())
        return false;
#endif
    // Reached only when the switch is on and, on Linux and BSD, a display variable is set. A false
    // result is no error: launchFileChooser passes it on and JUCE shows its own window.
    return juce::FileChooser::isPlatformDialogAvailable();
}

void HvPluginMenuBar::launchFileChooser(const juce::String& title, int flags,
                                        std::function<void(const juce::File&)> picked)
{
    // A new chooser replaces one still open (its choice is dropped).
    fileChooser = std::make_unique<juce::FileChooser>(title, juce::File(), "*", canUseNativeFileChooser());
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    // Returns at once, so the chooser is kept in a member: JUCE needs the object alive until the
    // callback has run. The file is handled later from the message loop, outside the click
    // handler.
    fileChooser->launchAsync(flags, [alive, picked](const juce::FileChooser& chooser) {
        const juce::File file = chooser.getResult();
        // This test guards the call below, because the function given by doImport and doExport
        // holds a plain this pointer. Calling it for a deleted bar would use freed memory.
        if (alive == nullptr || file == juce::File())
            return;  // closed editor, or cancelled: nothing changes
        picked(file);
    });
}

void HvPluginMenuBar::doImport()
{
    launchFileChooser("Select file to open", kImportChooserFlags, [this](const juce::File& file) { importFrom(file); });
}

void HvPluginMenuBar::importFrom(const juce::File& file)
{
    HV_LOG(kHvLogInfo, kTag, "importing %s", file.getFullPathName().toRawUTF8());
    // Success is only logged, as the new presets show up the next time the menu is built. The
    // other outcomes get a message with their reason.
    const HvPresetImportResult result = presetMgr.ImportUserPresetFile(file);
    if (result.outcome == HvPresetImportResult::kImported)
        HV_LOG(kHvLogInfo, kTag, "imported %d presets", result.added);
    else
        tell("Import", ImportProblem(result, file));
    tellFileNotice();
}

void HvPluginMenuBar::doExport()
{
    launchFileChooser("Save file as", kExportChooserFlags, [this](const juce::File& file) { exportTo(file); });
}

void HvPluginMenuBar::exportTo(const juce::File& file)
{
    HV_LOG(kHvLogInfo, kTag, "exporting to %s", file.getFullPathName().toRawUTF8());
    // The user-preset file itself is rewritten as a save does: under its
    // lock and keeping the presets of other products and other writers.
    const bool written =
        file == presetMgr.GetUserPresetFile() ? presetMgr.SaveUserPresets() : presetMgr.WriteUserPresetFile(file);
    // Both ways of writing report failure by the same flag, so one message covers them. Success is
    // silent.
    if (!written)
        tell("Export", "The presets could not be written to \"" + file.getFullPathName() + "\".");
    tellFileNotice();
}

// Shows the box without waiting for it, so callers go on at once and need no check afterwards that
// the bar still exists. The null component leaves the box unattached to the bar. The text is
// logged too.
void HvPluginMenuBar::tell(const juce::String& title, const juce::String& message)
{
    HV_LOG(kHvLogInfo, kTag, "%s: %s", title.toRawUTF8(), message.toRawUTF8());
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message, "OK", nullptr);
}

// The result matters to doPresetButton, which opens the menu only when there was nothing to say.
// The other callers ignore it.
bool HvPluginMenuBar::tellFileNotice()
{
    const juce::String notice = presetMgr.TakeFileNotice();
    if (notice.isEmpty())
        return false;
    tell("User Presets", notice);
    return true;
}

// ---------------------------------------------------------------------------
// The tools menu.

juce::PopupMenu HvPluginMenuBar::createToolsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(kAboutId, "About");
    menu.addItem(kManualId, "Open User Manual");
    menu.addItem(kPrefsId, "Preferences");
    return menu;
}

void HvPluginMenuBar::doToolsButton()
{
    HvLogInfo(kTag, "doToolsButton");
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    const int result = createToolsMenu().showMenu(juce::PopupMenu::Options().withTargetComponent(&toolsButton));
    if (alive == nullptr)
        return;
    toolsMenuCallback(result);
    if (alive != nullptr)
        toolsButton.setToggleState(false, juce::dontSendNotification);
}

// The ids overlap those of the preset menu, where 1, 4 and 5 are presets, so a result must go to
// the callback of the menu it came from. A dismissed menu gives 0 and does nothing.
void HvPluginMenuBar::toolsMenuCallback(int result)
{
    switch (result)
    {
    case kAboutId:
        doAbout();
        break;
    case kManualId:
        doOpenManual();
        break;
    case kPrefsId:
        doPrefs();
        break;
    default:
        break;
    }
}

void HvPluginMenuBar::doAbout()
{
    HvLogInfo(kTag, "doAbout");
    AboutDialog::showModal(processor);
}

void HvPluginMenuBar::setDocumentOpener(DocumentOpener opener)
{
    Opener() = std::move(opener);
}

void HvPluginMenuBar::setManualFileOverride(const juce::File& file)
{
    ManualOverride() = file;
}

// The override wins when set. Otherwise the path comes from the configuration, and without a
// configuration an empty file is returned, which doOpenManual takes as nothing to open.
juce::File HvPluginMenuBar::manualFile() const
{
    if (ManualOverride() != juce::File())
        return ManualOverride();
    HvProcessorConfig* config = processor.getConfig();
    return config != nullptr ? config->getManualFile() : juce::File();
}

void HvPluginMenuBar::doOpenManual()
{
    HvLogInfo(kTag, "doOpenManual");
    const juce::File manual = manualFile();
    // A manual that is not installed: nothing, as the menu item promises no more.
    if (manual.getFullPathName().isEmpty() || !manual.existsAsFile())
        return;
    // An empty std::function tests as false, which is how setDocumentOpener({}) brings the
    // desktop's opener back. A failure is logged and not shown.
    const bool opened = Opener() ? Opener()(manual) : OpenWithDesktop(manual);
    if (!opened)
        HV_LOG(kHvLogError, kTag, "could not open %s", manual.getFullPathName().toRawUTF8());
}

void HvPluginMenuBar::doPrefs()
{
    HvLogInfo(kTag, "doPrefs");
    // Alt held as the item is chosen asks for the logging row.
    const bool showLogging = juce::ModifierKeys::currentModifiers.isAltDown();
    const juce::Component::SafePointer<HvPluginMenuBar> alive(this);
    // The Alt state was read before this call, because the key may be released while the dialog is
    // open. The dialog runs before alive is tested, and the editor is used only if the bar has
    // survived the loop. A false result leaves the editor as it is.
    if (processor.showPrefsDialog(showLogging) && alive != nullptr)
        editor.applyPrefs();
}

// ---------------------------------------------------------------------------
// The name refresh.

void HvPluginMenuBar::timerCallback()
{
    // Must come before the name is read, so that the text shown is the refreshed one.
    presetMgr.UpdateNames();
    const juce::String name = NameOf(presetMgr.GetCurName());
    // The comparison limits the log to real changes; without it ten lines a second would be
    // written. It needs the old text, so it stands before setText.
    if (name != nameText.getText())
        HV_LOG(kHvLogInfo, kTag, "preset name changing from %s to %s", nameText.getText().toRawUTF8(),
               name.toRawUTF8());
    nameText.setText(name);
}
