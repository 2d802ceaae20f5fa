// The tool bar along the top of the editor: bypass, undo, copy, A, B,
// previous preset, the current preset's name, next preset, the preset menu
// and the tools menu. Each control hands its action to the editor's preset
// manager and its first bank, or opens a menu, a file chooser or a dialog.
// A 100 ms timer keeps the shown name current. Message thread only; log tag
// "HvPluginMenuBar".
//
// Menus and dialogs run modal loops inside the click handlers; the host may
// close the editor meanwhile, so nothing of the menu bar is touched after a
// loop unless it still exists. The file choosers of import and export run
// asynchronously instead (a native chooser's modal loop inside a host's view
// can hang on Linux).
#pragma once

#include "HvImageWidgets.h"
#include "HvTextWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class HvBitmapFont;
class HvEditor;
class HvPluginPresetMgr;
class HvPresetMgr;
class HvProcessor;

// The preset menu's button: its menu opens as the mouse button goes down.
class HvPresetMenuButton : public HvImageButton
{
public:
    using HvImageButton::HvImageButton;

    void mouseDown(const juce::MouseEvent& e) override;
};

class HvPluginMenuBar : public juce::Component, public juce::Button::Listener, private juce::Timer
{
public:
    // Preset items take the ids 1 to kMaxPresetItems, so the menu holds at
    // most that many presets (the first ones); the commands follow.
    static constexpr int kMaxPresetItems = 999;
    enum PresetMenuId
    {
        kSaveAsId = 1000,
        kSaveId = 1001,
        kImportId = 1002,
        kExportId = 1003,
        kPresetManagerId = 1004
    };
    enum ToolsMenuId
    {
        kAboutId = 1,
        kManualId = 4,
        kPrefsId = 5
    };
    // The file chooser flags of import and export.
    static constexpr int kImportChooserFlags =
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int kExportChooserFlags = juce::FileBrowserComponent::saveMode
                                               | juce::FileBrowserComponent::canSelectFiles
                                               | juce::FileBrowserComponent::warnAboutOverwriting;

    HvPluginMenuBar(HvPluginPresetMgr& presetMgr, HvEditor& editor, const HvBitmapFont* font);
    ~HvPluginMenuBar() override;

    // Shows the bypassed state without telling anyone.
    void setBypassState(bool bypassed);
    bool getBypassState() const { return bypassButton.getToggleState(); }

    // The parts, for the editor and the tests.
    HvImageButton& getBypassButton() { return bypassButton; }
    HvImageButton& getUndoButton() { return undoButton; }
    HvImageButton& getCopyButton() { return copyButton; }
    HvImageButton& getBankAButton() { return bankAButton; }
    HvImageButton& getBankBButton() { return bankBButton; }
    HvImageButton& getPreviousButton() { return previousButton; }
    HvImageButton& getNextButton() { return nextButton; }
    HvPresetMenuButton& getPresetButton() { return presetButton; }
    HvImageButton& getToolsButton() { return toolsButton; }
    HvStaticText& getNameText() { return nameText; }

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    // The name refresh; tests call it instead of waiting.
    void timerCallback() override;

    // The menus as they would open now.
    juce::PopupMenu createPresetMenu() const;
    juce::PopupMenu createToolsMenu() const;
    void presetMenuCallback(int result);
    void toolsMenuCallback(int result);

    // The menu commands.
    void doSaveAs();
    void doPresetManager(HvPresetMgr& bank);
    void doSave();
    void doImport();
    void doExport();
    void doAbout();
    void doOpenManual();
    void doPrefs();
    // The "Save As" dialog; true on OK with the typed name in name.
    bool showSaveAsDialog(juce::String& name);
    // What Save As does with the typed name: a new user preset under the
    // name the preset file can hold, with a message saying what had to
    // change; an empty name is refused with a message.
    void saveAsUserPreset(const juce::String& typed);

    // The chooser of a running import or export, while it is open.
    juce::FileChooser* getFileChooser() const { return fileChooser.get(); }

    // What opens the manual; by default the desktop's opener
    // (HvPlatformOpenDocument). Tests put a recorder in; an empty function
    // restores the default.
    using DocumentOpener = std::function<bool(const juce::File&)>;
    static void setDocumentOpener(DocumentOpener opener);
    // Where the manual is looked for instead of the configuration's path;
    // an empty file restores the configuration's.
    static void setManualFileOverride(const juce::File& file);
    // Whether the desktop's own file chooser may be used. When it is not, or
    // none is installed, JUCE's chooser window opens instead.
    static void setNativeFileChoosersAllowed(bool allowed);
    static bool canUseNativeFileChooser();

private:
    void addButton(HvImageButton& button, const HvImageStrip& strip);
    void doBypassButton();
    void doUndoButton();
    void doCopyButton();
    void doBankAButton();
    void doBankBButton();
    void doLeftArrowButton();
    void doRightArrowButton();
    void doPresetButton();
    void doToolsButton();
    void launchFileChooser(const juce::String& title, int flags, std::function<void(const juce::File&)> picked);
    void importFrom(const juce::File& file);
    void exportTo(const juce::File& file);
    void runPresetCommand(int result);
    void tell(const juce::String& title, const juce::String& message);
    // Says what the preset manager found wrong with the user-preset file,
    // when there is something it has not said yet; true when it said so.
    bool tellFileNotice();
    void addPresetItems(juce::PopupMenu& factory, juce::PopupMenu& user) const;
    juce::File manualFile() const;

    HvPluginPresetMgr& presetMgr;
    HvEditor& editor;
    HvProcessor& processor;
    HvImageStrip bypassStrip;
    HvImageStrip undoStrip;
    HvImageStrip copyStrip;
    HvImageStrip bankAStrip;
    HvImageStrip bankBStrip;
    HvImageStrip previousStrip;
    HvImageStrip nextStrip;
    HvImageStrip presetStrip;
    HvImageStrip toolsStrip;
    HvStaticText nameText;
    HvImageButton bypassButton { "bypass" };
    HvImageButton undoButton { "undo" };
    HvImageButton copyButton { "copy" };
    HvImageButton bankAButton { "A" };
    HvImageButton bankBButton { "B" };
    HvImageButton previousButton { "previous" };
    HvImageButton nextButton { "next" };
    HvPresetMenuButton presetButton { "presets" };
    HvImageButton toolsButton { "tools" };
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HvPluginMenuBar)
};
