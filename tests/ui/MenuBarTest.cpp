// The editor's tool bar on the real processor, in a window on the virtual
// display: what each button does to the parameters and the preset manager,
// the preset menu's items and ticks (also past 999 presets), picking presets
// and commands with real keys in the open menus, import and export through
// JUCE's chooser window and real files, what failures tell the person, and
// the tools menu.
#include "AboutDialog.h"
#include "DialogDriver.h"
#include "HvLog.h"
#include "HvPluginDesc.h"
#include "HvPluginMenuBar.h"
#include "HvPrefs.h"
#include "HvPreset.h"
#include "HvPresetDialogs.h"
#include "HvPrefsDialog.h"
#include "LogCapture.h"
#include "RecordingProcessor.h"
#include "TestWindow.h"
#include "UiTestEnvironment.h"
#include "VlmEditor.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <memory>
#include <vector>

using namespace uitest;

namespace
{
// Indices of the parameters the tests work on. Bypass shows as this one at 0; the other is the
// value the tests change to make a preset count as modified.
const int kEnable = 0;
const int kThreshold = 2;

// The keys that pick an item of an open menu: Down to the item (disabled
// items are passed over), Right into a sub-menu, Return.
std::vector<juce::KeyPress> KeysFor(const juce::PopupMenu& menu, int id)
{
    // Counts the Down presses needed at this menu level. Nothing is highlighted when a menu opens,
    // so the first enabled item already takes one.
    int steps = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        // The arrow keys skip these entries, so counting them would land on a later item. With
        // Factory, User and Save As enabled and Save disabled, Import takes four presses, not
        // five.
        if (!item.isEnabled || item.isSeparator)
            continue;
        ++steps;
        if (item.itemID == id && item.subMenu == nullptr)
        {
            std::vector<juce::KeyPress> keys(static_cast<size_t>(steps), juce::KeyPress(juce::KeyPress::downKey));
            keys.push_back(juce::KeyPress(juce::KeyPress::returnKey));
            return keys;
        }
        if (item.subMenu != nullptr)
        {
            std::vector<juce::KeyPress> inner = KeysFor(*item.subMenu, id);
            // The id is not in this sub-menu. Its heading stays counted in steps, because Down
            // still has to pass over it to reach later items.
            if (inner.empty())
                continue;
            // Right opens the sub-menu on its first item.
            inner.erase(inner.begin());
            // For id 3 in a Factory sub-menu at the top, inner was Down, Down, Down, Return and
            // has lost its first Down. The result is Down to reach the heading, Right to enter,
            // then Down, Down, Return.
            std::vector<juce::KeyPress> keys(static_cast<size_t>(steps), juce::KeyPress(juce::KeyPress::downKey));
            keys.push_back(juce::KeyPress(juce::KeyPress::rightKey));
            keys.insert(keys.end(), inner.begin(), inner.end());
            return keys;
        }
    }
    // An empty list means the id is absent or its item is disabled. A found item gives at least
    // Down and Return, so the two cannot be confused.
    return {};
}

// Holds copies of the checked properties, so a list stays usable after its menu is gone, as when
// ItemsOf is given a temporary menu.
struct MenuItemState
{
    juce::String text;
    int id;
    bool enabled;
    bool ticked;
};

// Lists one level only: a sub-menu appears as its heading, and disabled items are included. Tests
// therefore index the result by position in the menu, not by Down presses.
std::vector<MenuItemState> ItemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItemState> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back({ it.getItem().text, it.getItem().itemID, it.getItem().isEnabled, it.getItem().isTicked });
    return items;
}

// The pointer belongs to the item inside the menu, so the menu must outlive it. The result is null
// for an unknown name and for an item that has no sub-menu.
const juce::PopupMenu* SubMenu(const juce::PopupMenu& menu, const char* name)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Puts a real editor in a window and drives it as a person would. Menus and dialogs run nested
// message loops, so their answers are queued in a ModalScript before the click that opens them.
// Choosers and message boxes arrive by posted messages, so they are handled after settle(). The
// preferences, the static switches of the menu bar and the user-preset file outlive a single test,
// which is why both constructor and destructor reset them.
struct MenuBarFixture : public ::testing::Test
{
    MenuBarFixture()
    {
        processor.getPrefs()->getProperties().clear();
        // With desktop choosers off, import and export open a JUCE component, which the test can
        // find among the modal components and type into.
        HvPluginMenuBar::setNativeFileChoosersAllowed(false);
        // Must come before open(): an editor reads the user-preset file when it is made, so a
        // leftover file would fill the bank.
        userFile().deleteFile();
        open();
    }
    ~MenuBarFixture() override
    {
        // The editor goes first, while the processor, the window and the settings it was made with
        // are still in place.
        editor.reset();
        HvPluginMenuBar::setNativeFileChoosersAllowed(true);
        // The opener is static and one test gives it a lambda that refers to a local list, so it
        // must not survive into the next test.
        HvPluginMenuBar::setDocumentOpener({});
        HvPluginMenuBar::setManualFileOverride({});
        // The modifier state is global too; an Alt left set would change what later clicks mean.
        juce::ModifierKeys::currentModifiers = {};
        userFile().deleteFile();
    }

    // Stands for the host closing the view: the processor and its parameter values stay, and
    // open() makes a new editor on them.
    void close() { editor.reset(); }
    void open()
    {
        editor = std::make_unique<VlmEditor>(processor);
        window.add(*editor, { 0, 0, VlmEditor::kWidth, VlmEditor::kHeight });
        // Drops whatever calls making the editor caused, so that counts in a test start from zero.
        processor.calls.clear();
    }

    HvPluginMenuBar& bar() { return editor->getMenuBar(); }
    HvPluginPresetMgr& manager() { return editor->getPresetManager(); }
    HvPresetMgr& bank() { return editor->getPresetBank(); }
    juce::File userFile() { return HvGetUserPresetsFile(VlmPluginDesc.name); }
    // The value in the parameter's own units, such as -20 for the threshold, not the 0 to 1 value
    // a host sees.
    float plain(int i) { return processor.getParamValue(i); }
    juce::String shownName()
    {
        // Runs the name refresh by hand instead of waiting for its timer, so the text is current
        // when it is read.
        bar().timerCallback();
        return bar().getNameText().getText();
    }

    void click(juce::Component& c)
    {
        window.click(c, c.getLocalBounds().getCentre());
        window.pause();
    }
    // Presses the button of a menu and, inside the menu's loop, picks the
    // item with keys (Alt still held as the menu returns, if asked); the
    // script's further steps play the window the item opens.
    void pickWithKeys(juce::Button& menuButton, const juce::PopupMenu& menu, int id,
                      const std::function<void(ModalScript&)>& andThen = {}, bool altHeld = false)
    {
        // The keys are worked out from a menu built just before the click. They fit the opened
        // menu only if nothing that enables or adds items changes in between.
        const std::vector<juce::KeyPress> keys = KeysFor(menu, id);
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_FALSE(keys.empty()) << "no item " << id;
        ModalScript script;
        // The step has to be queued before openMenu, which does not return until the menu's loop
        // has ended.
        script.onMenu("item " + std::to_string(id) + " with keys", [keys, altHeld](juce::Component& open) {
            for (const juce::KeyPress& k : keys)
                Key(open, k);
            // Set after the keys have been sent, so they go out as plain keys, while the code that
            // runs when the menu returns finds Alt held.
            if (altHeld)
                juce::ModifierKeys::currentModifiers = juce::ModifierKeys::altModifier;
        });
        if (andThen)
            andThen(script);
        openMenu(menuButton);
        // False means a queued step never found its window, for example because the picked item
        // opened no dialog.
        EXPECT_TRUE(script.finished());
        juce::ModifierKeys::currentModifiers = {};
    }
    void pickPreset(int id, const std::function<void(ModalScript&)>& andThen = {})
    {
        pickWithKeys(bar().getPresetButton(), bar().createPresetMenu(), id, andThen);
    }
    void pickTool(int id, const std::function<void(ModalScript&)>& andThen = {}, bool altHeld = false)
    {
        pickWithKeys(bar().getToolsButton(), bar().createToolsMenu(), id, andThen, altHeld);
    }
    // Returns when the menu's loop (and any it opened) has ended.
    void openMenu(juce::Button& menuButton)
    {
        // The menu opens on the press, and its loop runs inside this call. The button must still
        // exist afterwards for the release, so a test that destroys the editor from within the
        // menu calls press alone.
        window.press(menuButton, { 20, 15 });
        window.release(menuButton, { 20, 15 });
        window.pause();
    }

    // Delivers every message posted so far (the end of a modal state, the
    // chooser's result, a message box's dismissal): a marker posted after
    // them arrives after them.
    static void settle()
    {
        // A message handled in the first round may post another one behind the marker; the second
        // round's marker waits for that one.
        for (int round = 0; round < 2; ++round)
        {
            // Shared with the posted callback, which may still run after the loop below has given
            // up and this function has returned.
            auto delivered = std::make_shared<bool>(false);
            juce::MessageManager::callAsync([delivered] { *delivered = true; });
            // Gives up after 10000 short turns instead of hanging. No failure is reported then;
            // the caller's own checks have to notice.
            for (int i = 0; i < 10000 && !*delivered; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
    }

    // Runs an import or export whose chooser window is answered with the
    // path, typed into its file name box, and Return.
    void chooseFileFor(int command, const juce::File& file)
    {
        // Goes straight to the menu's callback. The call returns with the chooser still open, so
        // the window can be looked up on the next line, with no script.
        bar().presetMenuCallback(command);
        auto* box = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr) << "JUCE's chooser window did not open";
        auto* name = FindChild<juce::TextEditor>(*box);
        ASSERT_NE(name, nullptr);
        Click(*name);
        name->grabKeyboardFocus();
        Type(*name, file.getFullPathName());
        // The first Return goes to the folder, the second takes the name.
        Key(*name, juce::KeyPress(juce::KeyPress::returnKey));
        Key(*name, juce::KeyPress(juce::KeyPress::returnKey));
        // The chosen path comes back in a message, so the import or export has not run until this
        // returns.
        settle();
    }

    // The text of the open message box (as its log line has it), which is
    // then closed with its button; empty when no box is open.
    juce::String takeMessageBox()
    {
        // The box may itself be opened by a message that is still waiting.
        settle();
        auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (alert == nullptr)
            return {};
        juce::String text;
        // The log line holds the box's title, a colon and the text. For a title T, a line
        // containing "T: some text" yields "some text".
        const juce::String prefix = alert->getName() + ": ";
        // There is no break, so the last matching line wins, which belongs to the box opened most
        // recently.
        for (const std::string& line : log.lines)
            if (juce::String(line).contains(prefix))
                text = juce::String(line).fromFirstOccurrenceOf(prefix, false, false);
        // Keeps this text from being found again for a later box with the same title. It also
        // drops all other lines, so tests that count log lines do that before calling this or
        // start afresh.
        log.lines.clear();
        if (auto* ok = FindChild<juce::TextButton>(*alert))
            Click(*ok);
        settle();
        return text;
    }

    // Fills the bank in memory only: a test that needs the presets on disk calls SaveUserPresets
    // afterwards. The names count from 1, so the default prefix gives "User 1", "User 2" and so
    // on.
    void addUserPresets(int count, const char* prefix = "User ")
    {
        for (int i = 0; i < count; ++i)
        {
            const juce::String name = prefix + juce::String(i + 1);
            HvPresetPtr preset(HvPresetCreate(name.toRawUTF8(), VlmPluginDesc.name, 605, VlmPluginDesc.numParams));
            // Every parameter gets a value from the first factory preset, so a user preset differs
            // from it by name and threshold alone.
            HvPresetSetValues(VlmPluginDesc.presets[0].values, preset.get());
            // Gives neighbouring presets different thresholds, so a test can tell which one was
            // loaded. The values run from -60 to -11 and repeat after 50 presets.
            preset->values[kThreshold] = -60.0f + static_cast<float>(i % 50);
            // The bank takes ownership; preset is empty after this line.
            bank().AddUserPreset(std::move(preset), false);
        }
    }

    // Declared before the editor because the editor is built on it and must be destroyed before
    // it.
    RecordingProcessor processor;
    TestWindow window { VlmEditor::kWidth, VlmEditor::kHeight };
    std::unique_ptr<VlmEditor> editor;
    // Captures from information level up, since the tests read handler names and the texts of
    // message boxes from these lines.
    LogCapture log { kHvLogInfo };
};
}

TEST_F(MenuBarFixture, ControlsSitWhereTheirPicturesAreDrawnFor)
{
    struct Case { const char* what; juce::Component* c; juce::Rectangle<int> bounds; };
    // Some neighbours overlap: undo ends at 47 + 41 = 88 while copy starts at 87, and next ends at
    // 432 while presets starts at 430. The positions therefore cannot be worked out by adding up
    // widths.
    const Case cases[] = {
        { "bypass", &bar().getBypassButton(), { 0, 0, 47, 30 } },
        { "undo", &bar().getUndoButton(), { 47, 0, 41, 30 } },
        { "copy", &bar().getCopyButton(), { 87, 0, 41, 30 } },
        { "A", &bar().getBankAButton(), { 127, 0, 21, 30 } },
        { "B", &bar().getBankBButton(), { 147, 0, 21, 30 } },
        { "previous", &bar().getPreviousButton(), { 167, 0, 21, 30 } },
        { "name", &bar().getNameText(), { 187, 6, 224, 18 } },
        { "next", &bar().getNextButton(), { 411, 0, 21, 30 } },
        { "presets", &bar().getPresetButton(), { 430, 0, 41, 30 } },
        { "tools", &bar().getToolsButton(), { 470, 0, 41, 30 } },
    };
    EXPECT_EQ(bar().getBounds(), juce::Rectangle<int>(0, 0, 768, 30));
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.c->getBounds(), c.bounds) << c.what;
        EXPECT_TRUE(c.c->isVisible()) << c.what;
    }
    EXPECT_TRUE(bar().getBankAButton().getToggleState());
    EXPECT_FALSE(bar().getBankBButton().getToggleState());
    EXPECT_EQ(shownName(), juce::String(VlmPluginDesc.presets[0].name));
}

TEST_F(MenuBarFixture, EachButtonLogsItsHandlerAndLeavesItsToggleAsItShouldShow)
{
    struct Case { const char* line; juce::Button* button; bool onAfter; };
    // The order matters: B is clicked before A, so A's click has something to switch back. Bypass
    // and the chosen set stay on after their click, while undo, copy and the arrows must come back
    // off.
    const Case cases[] = {
        { "doBypassButton", &bar().getBypassButton(), true },
        { "doUndoButton", &bar().getUndoButton(), false },
        { "doCopyButton", &bar().getCopyButton(), false },
        { "doBankBButton", &bar().getBankBButton(), true },
        { "doBankAButton", &bar().getBankAButton(), true },
        { "doRightArrowButton", &bar().getNextButton(), false },
        { "doLeftArrowButton", &bar().getPreviousButton(), false },
    };
    for (const Case& c : cases)
    {
        log.lines.clear();
        click(*c.button);
        EXPECT_EQ(log.Count(c.line), 1) << c.line;
        EXPECT_EQ(c.button->getToggleState(), c.onAfter) << c.line;
    }
    // Clicking A must also have released B, which the loop saw switched on.
    EXPECT_FALSE(bar().getBankBButton().getToggleState());
}

TEST_F(MenuBarFixture, BypassWritesTheEnableAndTheNameShowsTheChangeWhileBypassed)
{
    const juce::String name = shownName();
    click(bar().getBypassButton());
    EXPECT_EQ(plain(kEnable), 0.0f);
    EXPECT_TRUE(bar().getBypassState());
    // Called directly, so the test need not wait for the poll. Without it the preset manager would
    // not yet know that a value changed.
    editor->parameterChanged();  // the editor's poll reports it to the preset manager
    EXPECT_EQ(shownName(), name + "*");

    click(bar().getBypassButton());
    EXPECT_EQ(plain(kEnable), 1.0f);
    editor->parameterChanged();
    // The star goes again once the value matches the preset, so the mark follows the comparison
    // and does not stick after a first edit.
    EXPECT_EQ(shownName(), name);

    // A host change of the enable shows on the button and writes nothing back.
    processor.setFromHost(kEnable, 0.0f);
    editor->parameterChanged();
    EXPECT_TRUE(bar().getBypassState());
    EXPECT_EQ(processor.count("hostValue"), 0);
}

TEST_F(MenuBarFixture, AAndBArePairedRadioButtonsOverTwoSetsWithCopyAndUndo)
{
    // Set A's threshold, remembered to prove later that editing B left it alone.
    const float a = plain(kThreshold);
    // A is active: clicking it again writes nothing.
    click(bar().getBankAButton());
    EXPECT_TRUE(bar().getBankAButton().getToggleState());
    EXPECT_EQ(processor.count("hostValue"), 0);

    // B starts as the same preset; give it another value.
    click(bar().getBankBButton());
    EXPECT_TRUE(manager().IsBSelected());
    EXPECT_FALSE(bar().getBankAButton().getToggleState());
    // Changes the live parameter while B is active, so the value belongs to B: switching to A must
    // bring back the old one, and switching to B again this one.
    processor.setParamValueNotifyingHost(kThreshold, -20.0f);
    EXPECT_FLOAT_EQ(plain(kThreshold), -20.0f);

    click(bar().getBankAButton());
    EXPECT_FLOAT_EQ(plain(kThreshold), a);
    EXPECT_TRUE(bar().getBankAButton().getToggleState());
    EXPECT_FALSE(bar().getBankBButton().getToggleState());
    click(bar().getBankBButton());
    EXPECT_FLOAT_EQ(plain(kThreshold), -20.0f);

    // Copy puts the active set (B) into A.
    click(bar().getCopyButton());
    click(bar().getBankAButton());
    // A held its own value until the copy, so reading -20 here shows that B's set was carried over
    // and not only displayed.
    EXPECT_FLOAT_EQ(plain(kThreshold), -20.0f);

    // An edit, then undo brings back the value before it.
    processor.addGestureParam(kThreshold);
    processor.beginParamGesture();
    processor.setParamValueNotifyingHost(kThreshold, -30.0f);
    processor.endParamGesture();
    EXPECT_FLOAT_EQ(plain(kThreshold), -30.0f);
    click(bar().getUndoButton());
    EXPECT_FLOAT_EQ(plain(kThreshold), -20.0f);
}

TEST_F(MenuBarFixture, ArrowsStepThroughFactoryThenUserPresetsAndWrapRound)
{
    const int numFactory = VlmPluginDesc.numPresets;
    struct Case { int users; int from; juce::Button* button; int to; };
    // Presets share one index range: factory ones from 0 to numFactory - 1, user ones after them.
    // With two user presets the last index is numFactory + 1, so Previous from 0 lands there,
    // while with none it lands on numFactory - 1.
    for (const Case& c : { Case { 0, 0, &bar().getPreviousButton(), numFactory - 1 },
                           Case { 0, numFactory - 1, &bar().getNextButton(), 0 },
                           Case { 2, 0, &bar().getPreviousButton(), numFactory + 1 },
                           Case { 2, numFactory + 1, &bar().getNextButton(), 0 },
                           Case { 2, numFactory - 1, &bar().getNextButton(), numFactory } })
    {
        SCOPED_TRACE(testing::Message() << c.users << " user presets, from " << c.from);
        // The cases share one bank, so it is rebuilt each time to hold exactly the number of user
        // presets the case expects.
        bank().ClearUserPresets();
        addUserPresets(c.users);
        manager().SetCurPreset(c.from);
        click(*c.button);
        EXPECT_EQ(bank().GetCurIndex(), c.to);
        // Checks the parameter as well as the index: stepping must load the preset's values, not
        // merely move the selection.
        EXPECT_FLOAT_EQ(plain(kThreshold), bank().GetPreset(c.to)->values[kThreshold]);
        EXPECT_EQ(shownName(), juce::String::fromUTF8(bank().GetPreset(c.to)->name));
    }
}

TEST_F(MenuBarFixture, PresetMenuTicksTheCurrentPresetAndEnablesSaveOnlyForAModifiedUserPreset)
{
    const int numFactory = VlmPluginDesc.numPresets;
    // A tick of -1 means no item is ticked, which is what a modified preset shows. Save needs both
    // a user preset and a change, while the preset manager item needs only that some user preset
    // exists.
    struct Case { const char* what; int users; int current; bool modify; int tick; bool save; bool manager; };
    const Case cases[] = {
        { "first factory preset", 0, 0, false, 0, false, false },
        { "modified factory preset", 0, 1, true, -1, false, false },
        { "user preset", 2, numFactory + 1, false, numFactory + 1, false, true },
        { "modified user preset", 2, numFactory, true, -1, true, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bank().ClearUserPresets();
        addUserPresets(c.users);
        manager().SetCurPreset(c.current);
        if (c.modify)
            processor.setParamValueNotifyingHost(kThreshold, -11.0f);
        // Refreshes the bar after the edit, before the menu is built from its state.
        bar().timerCallback();

        const juce::PopupMenu menu = bar().createPresetMenu();
        const std::vector<MenuItemState> top = ItemsOf(menu);
        ASSERT_EQ(top.size(), 7u);
        // The two headings carry id 0. The commands start at 1000, above the ids of the presets.
        const std::vector<std::pair<const char*, int>> expected = {
            { "Factory", 0 }, { "User", 0 }, { "Save As...", 1000 }, { "Save", 1001 },
            { "Import...", 1002 }, { "Export...", 1003 }, { "User Preset Manager", 1004 } };
        for (size_t i = 0; i < top.size(); ++i)
        {
            EXPECT_EQ(top[i].text, expected[i].first);
            EXPECT_EQ(top[i].id, expected[i].second) << top[i].text;
        }
        EXPECT_EQ(top[3].enabled, c.save);
        EXPECT_EQ(top[6].enabled, c.manager);

        std::vector<MenuItemState> items = ItemsOf(*SubMenu(menu, "Factory"));
        const std::vector<MenuItemState> users = ItemsOf(*SubMenu(menu, "User"));
        // With the user items put behind the factory ones, position i in this list is index i in
        // the bank.
        items.insert(items.end(), users.begin(), users.end());
        ASSERT_EQ(static_cast<int>(items.size()), numFactory + c.users);
        for (int i = 0; i < static_cast<int>(items.size()); ++i)
        {
            // Ids are the index plus one, because JUCE uses 0 for a menu that was closed without a
            // choice.
            EXPECT_EQ(items[static_cast<size_t>(i)].id, i + 1);
            EXPECT_EQ(items[static_cast<size_t>(i)].text, juce::String::fromUTF8(bank().GetPreset(i)->name));
            EXPECT_EQ(items[static_cast<size_t>(i)].ticked, i == c.tick) << "item " << i;
        }
    }
}

TEST_F(MenuBarFixture, SavingAModifiedUserPresetBringsBackItsTickAndDisablesSave)
{
    addUserPresets(1);
    // The index numPresets is the first one after the factory presets, so this selects "User 1".
    manager().SetCurPreset(VlmPluginDesc.numPresets);
    processor.setParamValueNotifyingHost(kThreshold, -12.0f);
    bar().timerCallback();
    // Item 3 is Save. KeysFor skips disabled items, so without this state the pick below would
    // find nothing.
    ASSERT_TRUE(ItemsOf(bar().createPresetMenu())[3].enabled);

    pickPreset(HvPluginMenuBar::kSaveId);
    bar().timerCallback();
    const juce::PopupMenu menu = bar().createPresetMenu();
    EXPECT_FALSE(ItemsOf(menu)[3].enabled);
    EXPECT_TRUE(ItemsOf(*SubMenu(menu, "User"))[0].ticked);
    EXPECT_FLOAT_EQ(bank().GetPreset(VlmPluginDesc.numPresets)->values[kThreshold], -12.0f);
    // Saving must reach the file as well as the bank.
    EXPECT_TRUE(userFile().loadFileAsString().contains("User 1"));
}

TEST_F(MenuBarFixture, PickingAFactoryPresetWithKeysInTheOpenMenuLoadsIt)
{
    const int last = VlmPluginDesc.numPresets - 1;
    log.lines.clear();
    // The menu id is one higher than the bank index, so last + 1 picks the preset at index last.
    pickPreset(last + 1);
    EXPECT_EQ(log.Count("doPresetButton"), 1);
    EXPECT_EQ(log.Count(("presetMenuCallback " + std::to_string(last + 1)).c_str()), 1);
    EXPECT_EQ(bank().GetCurIndex(), last);
    for (int i = 0; i < VlmPluginDesc.numParams; ++i)
        EXPECT_NEAR(plain(i), VlmPluginDesc.presets[last].values[i], 1e-3) << "parameter " << i;
    EXPECT_EQ(shownName(), juce::String(VlmPluginDesc.presets[last].name));
    EXPECT_FALSE(bar().getPresetButton().getToggleState());
}

TEST_F(MenuBarFixture, DismissingAMenuChangesNothingAndTurnsItsButtonOff)
{
    // The casts give both entries one type, which a braced list in a range-based loop needs.
    for (juce::Button* button : { static_cast<juce::Button*>(&bar().getPresetButton()),
                                  static_cast<juce::Button*>(&bar().getToolsButton()) })
    {
        ModalScript script;
        // Escape ends the menu without a choice, so the callback must not load a preset or run a
        // command.
        script.onMenu("Escape", [](juce::Component& open) { Key(open, juce::KeyPress(juce::KeyPress::escapeKey)); });
        openMenu(*button);
        EXPECT_TRUE(script.finished());
        EXPECT_FALSE(button->getToggleState());
    }
    EXPECT_EQ(processor.count("hostValue"), 0);
}

TEST_F(MenuBarFixture, AnEditorClosedWhileItsMenuIsOpenIsNotTouchedAfterwards)
{
    ModalScript script;
    script.onMenu("the host closes the view, then item 2 with keys", [this](juce::Component&) {
        // Has to come before the reset: bar() reaches through the editor, which is gone one line
        // later.
        const std::vector<juce::KeyPress> keys = KeysFor(bar().createPresetMenu(), 2);
        editor.reset();
        // The keys go to the open menu, whichever window takes them.
        for (const juce::KeyPress& k : keys)
            window.key(k);
        // Ends the menu's loop even if the keys did not close it, so the press below can return.
        juce::PopupMenu::dismissAllActiveMenus();
    });
    // Uses press alone, not openMenu, whose release would go to a button that no longer exists.
    window.press(editor->getMenuBar().getPresetButton(), { 20, 15 });
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(editor, nullptr);
}

TEST_F(MenuBarFixture, PresetIdsNeverReachTheCommandsPastNineHundredNinetyNinePresets)
{
    // Together with the factory presets this is far more than the ids below 1000 can number.
    addUserPresets(1200);
    const juce::PopupMenu menu = bar().createPresetMenu();
    std::vector<MenuItemState> items = ItemsOf(*SubMenu(menu, "Factory"));
    const std::vector<MenuItemState> users = ItemsOf(*SubMenu(menu, "User"));
    items.insert(items.end(), users.begin(), users.end());
    // The menu stops at 999 presets, factory ones included, so the highest preset id stays just
    // under the first command id, 1000.
    ASSERT_EQ(items.size(), 999u);
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(items[static_cast<size_t>(i)].id, i + 1);
    EXPECT_EQ(ItemsOf(menu)[2].id, HvPluginMenuBar::kSaveAsId);

    // The last item shown is preset 999; Save As is still Save As.
    bar().presetMenuCallback(999);
    // Id 999 stands for index 998.
    EXPECT_EQ(bank().GetCurIndex(), 998);
    // The bank holds over 1200 presets, so index 1002 exists: if the export id were taken for a
    // preset, the current index would change and the check below would see it.
    const int presetsBefore = bank().GetNumUserPresets();
    bar().presetMenuCallback(HvPluginMenuBar::kExportId);  // a command, not preset 1003
    EXPECT_EQ(bank().GetCurIndex(), 998);
    EXPECT_NE(bar().getFileChooser(), nullptr);
    juce::Component* chooser = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(dynamic_cast<juce::FileChooserDialogBox*>(chooser), nullptr);
    // Ends the chooser as a cancel would; the export must then finish without effect once its
    // message is delivered.
    chooser->exitModalState(0);  // cancelled
    settle();
    EXPECT_EQ(bank().GetNumUserPresets(), presetsBefore);
}

TEST_F(MenuBarFixture, ExportThenImportThroughTheChooserWindowCarriesTheUserPresets)
{
    addUserPresets(3, "Round ");
    // Writes the presets to the user file as well, the state in which a person would normally
    // export.
    ASSERT_TRUE(manager().SaveUserPresets());
    const juce::File folder = NewFolder("export-");
    const juce::File exported = folder.getChildFile("mine.txt");

    chooseFileFor(HvPluginMenuBar::kExportId, exported);
    ASSERT_TRUE(exported.existsAsFile());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);  // nothing left beside
    // An empty text means that no message box was open: success is silent.
    EXPECT_EQ(takeMessageBox(), juce::String());

    // A fresh list, then the import brings the three back and saves them.
    bank().ClearUserPresets();
    // Saves the empty list, so "Round 3" can be in the user file later only if the import wrote it
    // there.
    ASSERT_TRUE(manager().SaveUserPresets());
    chooseFileFor(HvPluginMenuBar::kImportId, exported);
    EXPECT_EQ(takeMessageBox(), juce::String());
    ASSERT_EQ(bank().GetNumUserPresets(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(bank().GetPreset(VlmPluginDesc.numPresets + i)->name, ("Round " + std::to_string(i + 1)).c_str());
    EXPECT_TRUE(userFile().loadFileAsString().contains("Round 3"));

    // The same file again adds nothing twice and says so.
    const juce::String fileBefore = userFile().loadFileAsString();
    chooseFileFor(HvPluginMenuBar::kImportId, exported);
    EXPECT_TRUE(takeMessageBox().contains("already"));
    EXPECT_EQ(bank().GetNumUserPresets(), 3);
    EXPECT_EQ(userFile().loadFileAsString(), fileBefore);
}

TEST_F(MenuBarFixture, AFailedImportSaysWhyAndChangesNeitherTheListsNorTheFile)
{
    addUserPresets(2);
    ASSERT_TRUE(manager().SaveUserPresets());
    const juce::String fileBefore = userFile().loadFileAsString();
    const juce::File folder = NewFolder("import-");
    // A null content asks for a pipe in place of a text file.
    struct Case { const char* what; const char* name; const char* content; const char* says; };
    const Case cases[] = {
        { "a pipe, not a file", "pipe.txt", nullptr, "could not be read" },
        { "not a preset file", "junk.txt", "\x01\x02 this is no preset\nnumparam = banana\n", "not a preset file" },
        { "damaged after a good preset",
          "half.txt", "preset name = \"Good\", plug = Velmora 6, version = 605, numparam = 2\n1 0\nnumparam = -5 x\n",
          "not a preset file" },
        { "another product's presets", "other.txt",
          "preset name = \"Theirs\", plug = Somebody Else, version = 100, numparam = 2\n1 0\n", "no presets for" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::File file = folder.getChildFile(c.name);
        if (c.content != nullptr)
        {
            ASSERT_TRUE(file.replaceWithText(c.content));
        }
        else
        {
            // The owner may read and write the pipe, so what fails the import is the kind of file
            // and not its permissions.
            ASSERT_EQ(mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
        }
        chooseFileFor(HvPluginMenuBar::kImportId, file);
        EXPECT_TRUE(takeMessageBox().contains(c.says));
        // Checked after each case, so a preset let in by one file cannot hide behind the next.
        EXPECT_EQ(bank().GetNumUserPresets(), 2);
        EXPECT_EQ(userFile().loadFileAsString(), fileBefore);
    }
}

TEST_F(MenuBarFixture, AFailedExportSaysSoAndLeavesNoFileBehind)
{
    addUserPresets(1);
    const juce::File folder = NewFolder("export-fail-");
    // A file where the export's folder would have to be.
    const juce::File blocker = folder.getChildFile("not-a-folder");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    // The parent of this path is an ordinary file, so the export can neither create the folder nor
    // write inside it.
    chooseFileFor(HvPluginMenuBar::kExportId, blocker.getChildFile("presets.txt"));
    EXPECT_TRUE(takeMessageBox().contains("could not be written"));
    // The one entry is the blocker itself; a temporary file left behind would make it two.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ(blocker.loadFileAsString(), "x");
}

TEST_F(MenuBarFixture, SaveAsStoresTheNameThePresetFileCanHoldAndSaysWhatChanged)
{
    struct Case { const char* what; juce::String typed; juce::String stored; const char* says; };
    const juce::String longName = juce::String::repeatedString("n", 200);
    // Asks the manager for the expected result, so the test does not repeat the limit on the
    // length of a name.
    const HvPresetNameCheck longCheck = manager().CheckPresetName(longName);
    const Case cases[] = {
        { "plain name", "Quiet Room", "Quiet Room", nullptr },
        { "double quotes", "The \"Best\"", "The 'Best'", "apostrophes" },
        { "over-long name", longName, longCheck.name, "shortened" },
        { "empty name", "  ", juce::String(), "needs a name" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int before = bank().GetNumUserPresets();
        // Enters at the point after the dialog, so names can be tried without typing them.
        bar().saveAsUserPreset(c.typed);
        const juce::String said = takeMessageBox();
        if (c.says == nullptr)
            EXPECT_EQ(said, juce::String());
        else
            EXPECT_TRUE(said.contains(c.says)) << said;
        if (c.stored.isEmpty())
        {
            EXPECT_EQ(bank().GetNumUserPresets(), before);
            continue;
        }
        ASSERT_EQ(bank().GetNumUserPresets(), before + 1);
        // A newly saved preset also becomes the current one, which is why the shown name follows
        // it.
        EXPECT_EQ(juce::String::fromUTF8(bank().GetPreset(bank().GetCurIndex())->name), c.stored);
        EXPECT_EQ(shownName(), c.stored);
    }
    // Makes sure the long name really was cut; if it had been kept whole, its case would have
    // tested nothing.
    EXPECT_LT(longCheck.name.length(), 200);
    // What was saved reads back as it was saved.
    manager().ReloadUserPresets();
    // Three of the four cases store a preset; the blank name stores none.
    ASSERT_EQ(bank().GetNumUserPresets(), 3);
    // The presets come back in the order they were saved, so the second user preset is the one
    // with replaced quotes.
    EXPECT_STREQ(bank().GetPreset(VlmPluginDesc.numPresets + 1)->name, "The 'Best'");
}

TEST_F(MenuBarFixture, OpenUserManualOpensAnInstalledManualAndNothingOtherwise)
{
    std::vector<juce::String> opened;
    // Takes the place of the real viewer and records the path. Returning true reports that the
    // document was opened.
    HvPluginMenuBar::setDocumentOpener([&opened](const juce::File& f) {
        opened.push_back(f.getFullPathName());
        return true;
    });
    const juce::File folder = NewFolder("manual-");
    const juce::File manual = folder.getChildFile("Sablewood Suite 6 Manual.pdf");
    struct Case { const char* what; juce::File file; bool create; size_t opens; };
    // The order matters: the first and third cases share a path, which must not exist until the
    // third creates it. The folder case shows that a path which exists but is no file is not
    // opened.
    const Case cases[] = {
        { "missing manual", manual, false, 0 },
        { "a folder in its place", folder, false, 0 },
        { "installed manual", manual, true, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        opened.clear();
        if (c.create)
        {
            ASSERT_TRUE(c.file.replaceWithText("%PDF-1.4\n"));
        }
        HvPluginMenuBar::setManualFileOverride(c.file);
        log.lines.clear();
        pickWithKeys(bar().getToolsButton(), bar().createToolsMenu(), HvPluginMenuBar::kManualId);
        EXPECT_EQ(log.Count("doToolsButton"), 1);
        // The handler logs its name even when there is nothing to open, so the pick is known to
        // have arrived in every case.
        EXPECT_EQ(log.Count("doOpenManual"), 1);
        // Stops the test on a wrong count, as opened[0] below needs an entry.
        ASSERT_EQ(opened.size(), c.opens);
        if (c.opens > 0)
        {
            EXPECT_EQ(opened[0], manual.getFullPathName());
        }
        EXPECT_FALSE(bar().getToolsButton().getToggleState());
    }
}

TEST_F(MenuBarFixture, ToolsMenuOffersAboutManualAndPreferences)
{
    const std::vector<MenuItemState> items = ItemsOf(bar().createToolsMenu());
    ASSERT_EQ(items.size(), 3u);
    // The ids are not consecutive, so an item's id cannot be taken from its position.
    const std::pair<const char*, int> expected[] = { { "About", 1 }, { "Open User Manual", 4 }, { "Preferences", 5 } };
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].text, expected[i].first);
        EXPECT_EQ(items[i].id, expected[i].second);
        EXPECT_TRUE(items[i].enabled);
    }
}

TEST_F(MenuBarFixture, TheNameRefreshLogsAChangedName)
{
    const juce::String before = shownName();
    log.lines.clear();
    processor.setParamValueNotifyingHost(kThreshold, -13.0f);
    EXPECT_EQ(shownName(), before + "*");
    EXPECT_EQ(log.Count(("preset name changing from " + before + " to " + before + "*").toRawUTF8()), 1);
    // A second refresh with the same name must log nothing, so the count stays at one.
    bar().timerCallback();
    EXPECT_EQ(log.Count("preset name changing"), 1);
}

TEST_F(MenuBarFixture, SaveAsFromTheMenuRunsTheDialogAndStoresTheTypedName)
{
    // Moves the threshold away from the loaded preset, so the saved one is seen to hold the live
    // values and not a copy of what was loaded.
    processor.setParamValueNotifyingHost(kThreshold, -14.0f);
    struct Case { const char* what; bool ok; };
    // The cancelled run comes first and types the name too, so it shows that typed text is
    // dropped. The count is then 0, and 1 after the second run.
    for (const Case& c : { Case { "cancelled", false }, Case { "typed and OK", true } })
    {
        SCOPED_TRACE(c.what);
        // The dialog opens from inside the menu pick, so its step is queued behind the menu's step
        // in the same script.
        pickPreset(HvPluginMenuBar::kSaveAsId, [&c](ModalScript& script) {
            script.on<SaveAsDialog>("type Evening", [&c](SaveAsDialog& dialog) {
                SaveAsPresetComponent& content = dialog.getNameComponent();
                Click(content.getNameEditor());
                Type(content.getNameEditor(), "Evening");
                Click(c.ok ? content.getOkButton() : content.getCancelButton());
            });
        });
        EXPECT_EQ(bank().GetNumUserPresets(), c.ok ? 1 : 0);
    }
    EXPECT_STREQ(bank().GetPreset(bank().GetCurIndex())->name, "Evening");
    EXPECT_FLOAT_EQ(bank().GetPreset(bank().GetCurIndex())->values[kThreshold], -14.0f);
    EXPECT_EQ(shownName(), "Evening");
    EXPECT_TRUE(userFile().loadFileAsString().contains("\"Evening\""));
}

TEST_F(MenuBarFixture, AboutFromTheToolsMenuShowsTheAboutBoxUntilItsOkButton)
{
    // The box runs its own loop within the menu's callback, so pickTool returns only when OK has
    // closed it.
    pickTool(HvPluginMenuBar::kAboutId, [](ModalScript& script) {
        script.on<AboutDialog>("OK", [](AboutDialog& dialog) { Click(dialog.getAboutComponent().getOkButton()); });
    });
    EXPECT_EQ(log.Count("doAbout"), 1);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_FALSE(bar().getToolsButton().getToggleState());
}

TEST_F(MenuBarFixture, PreferencesShowTheLoggingRowOnlyWithAltAndApplyOnOk)
{
    struct Case { const char* what; bool alt; bool ok; bool loggingRow; int period; };
    const Case cases[] = {
        { "cancelled", false, false, false, 50 },
        { "OK", false, true, false, 200 },
        { "OK with Alt held", true, true, true, 200 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case needs a new editor, as an earlier OK leaves the timer at 200. The preferences
        // are empty again by then, so the new one starts at 50.
        close();
        open();
        ASSERT_EQ(editor->getTimerPeriod(), 50);
        // A period the dialog keeps as it is; applying the preferences takes it.
        processor.getPrefs()->setInt("MeterUpdateMsec", 200);
        bool sawLoggingRow = false;
        log.lines.clear();
        pickTool(
            HvPluginMenuBar::kPrefsId,
            [&](ModalScript& script) {
                script.on<HvPrefsDialog>("look for the logging row, then close", [&](HvPrefsDialog& dialog) {
                    // Looked up while the dialog is open, as its rows are gone once the pick
                    // returns.
                    sawLoggingRow = FindChild<juce::PropertyComponent>(dialog, "Logging:") != nullptr;
                    auto* content = dynamic_cast<HvPrefsComponent*>(dialog.getContentComponent());
                    // Inside the lambda a failed ASSERT ends only this step. The dialog would stay
                    // open until the script's time-out closes it.
                    ASSERT_NE(content, nullptr);
                    Click(c.ok ? content->getOkButton() : content->getCancelButton());
                });
            },
            c.alt);
        EXPECT_EQ(log.Count("doPrefs"), 1);
        EXPECT_EQ(sawLoggingRow, c.loggingRow);
        EXPECT_EQ(editor->getTimerPeriod(), c.period);
        // Removes the 200 before the next case opens an editor, which would otherwise start with
        // it.
        processor.getPrefs()->getProperties().clear();
    }
}

TEST_F(MenuBarFixture, WithoutADesktopChooserImportOpensJucesOwnChooserWindow)
{
    // Not allowed, or no display to show a desktop chooser on: never native.
    HvPluginMenuBar::setNativeFileChoosersAllowed(false);
    EXPECT_FALSE(HvPluginMenuBar::canUseNativeFileChooser());
    HvPluginMenuBar::setNativeFileChoosersAllowed(true);
    const juce::String display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
    unsetenv("DISPLAY");
    // The answer is kept and checked after DISPLAY has been put back, so the variable is absent
    // for this one call only.
    const bool nativeWithoutDisplay = HvPluginMenuBar::canUseNativeFileChooser();
    setenv("DISPLAY", display.toRawUTF8(), 1);
    EXPECT_FALSE(nativeWithoutDisplay);

    // Where a desktop chooser is installed, the import would open a window outside JUCE, which the
    // test could neither find nor close.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a desktop chooser is installed here";
    // Allowed, but none installed: JUCE's own window, not nothing.
    bar().presetMenuCallback(HvPluginMenuBar::kImportId);
    juce::Component* chooser = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(dynamic_cast<juce::FileChooserDialogBox*>(chooser), nullptr);
    chooser->exitModalState(0);
    settle();
}

TEST_F(MenuBarFixture, ExportOntoTheUserPresetFileKeepsWhatOtherProductsStoredThere)
{
    addUserPresets(1, "Ours ");
    ASSERT_TRUE(manager().SaveUserPresets());
    const juce::String theirs = "preset name = \"Theirs\", plug = Somebody Else, version = 100, numparam = 2\n1 0\n";
    // Adds a preset of another plug-in to the same file. Export onto this path must merge with it
    // and not replace the file with this plug-in's presets alone.
    ASSERT_TRUE(userFile().appendText(theirs));
    chooseFileFor(HvPluginMenuBar::kExportId, userFile());
    // The chooser asks before it overwrites: yes.
    settle();
    // Return takes the box's default answer. If no question is open, the step is passed over and
    // the checks on the content decide.
    if (auto* ask = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()))
        Key(*ask, juce::KeyPress(juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ(takeMessageBox(), juce::String());
    const juce::String content = userFile().loadFileAsString();
    EXPECT_TRUE(content.contains("Ours 1"));
    EXPECT_TRUE(content.contains("Theirs"));
}

TEST_F(MenuBarFixture, AnEditorClosedWhileADialogOrChooserIsOpenIsNotTouchedAfterwards)
{
    struct Case { const char* what; std::function<void()> run; };
    const Case cases[] = {
        { "Save As dialog", [this] {
              ModalScript script;
              script.on<SaveAsDialog>("the host closes the view, then x and OK", [this](SaveAsDialog& dialog) {
                  // The editor goes while the dialog's loop is still running inside the callback
                  // called below. The dialog is used on after that, and its OK must not reach the
                  // destroyed menu bar.
                  editor.reset();
                  SaveAsPresetComponent& content = dialog.getNameComponent();
                  Click(content.getNameEditor());
                  Type(content.getNameEditor(), "x");
                  Click(content.getOkButton());
              });
              // Calls the callback directly instead of clicking, so no code of the test touches
              // the bar's button after the editor is gone.
              bar().presetMenuCallback(HvPluginMenuBar::kSaveAsId);
              EXPECT_TRUE(script.finished());
          } },
        { "preferences", [this] {
              ModalScript script;
              script.on<HvPrefsDialog>("the host closes the view, then OK", [this](HvPrefsDialog& dialog) {
                  editor.reset();
                  Click(dynamic_cast<HvPrefsComponent*>(dialog.getContentComponent())->getOkButton());
              });
              bar().toolsMenuCallback(HvPluginMenuBar::kPrefsId);
              EXPECT_TRUE(script.finished());
          } },
        { "about box", [this] {
              ModalScript script;
              script.on<AboutDialog>("the host closes the view, then OK", [this](AboutDialog& dialog) {
                  editor.reset();
                  Click(dialog.getAboutComponent().getOkButton());
              });
              bar().toolsMenuCallback(HvPluginMenuBar::kAboutId);
              EXPECT_TRUE(script.finished());
          } },
        { "import chooser", [this] {
              // The chooser does not block, so no script is needed: the call returns with the
              // window open and the editor is then closed over it. Settling delivers any late
              // result.
              bar().presetMenuCallback(HvPluginMenuBar::kImportId);
              editor.reset();
              settle();
          } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case before has destroyed the editor, so a new one is made for each.
        if (editor == nullptr)
            open();
        c.run();
        EXPECT_EQ(editor, nullptr);
        settle();
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
        // The name typed into the Save As dialog must not be stored once its editor is gone, so no
        // file may appear.
        EXPECT_FALSE(userFile().existsAsFile());
    }
}

TEST_F(MenuBarFixture, SaveSaveAsAndImportSayWhenTheUserPresetFileCannotBeWritten)
{
    addUserPresets(1, "Kept ");
    manager().SetCurPreset(VlmPluginDesc.numPresets);
    // The change makes the preset modified, the state in which Save is offered.
    processor.setParamValueNotifyingHost(kThreshold, -15.0f);
    bar().timerCallback();
    const juce::File folder = NewFolder("import-unsaved-");
    const juce::File importFile = folder.getChildFile("one.txt");
    ASSERT_TRUE(importFile.replaceWithText(
        "preset name = \"Brought\", plug = Velmora 6, version = 605, numparam = 2\n1 0\n"));
    // A folder where the user-preset file should be: it cannot be replaced.
    ASSERT_TRUE(userFile().createDirectory());

    struct Case { const char* what; std::function<void()> run; const char* says; int users; };
    // The cases run in this order on one bank, so the counts build up: Save leaves the one preset,
    // Save As adds a second, and the refused import leaves two.
    const Case cases[] = {
        { "Save", [this] { bar().presetMenuCallback(HvPluginMenuBar::kSaveId); }, "could not be saved", 1 },
        { "Save As", [this] { bar().saveAsUserPreset("Another"); }, "could not be saved", 2 },
        { "Import", [&] { chooseFileFor(HvPluginMenuBar::kImportId, importFile); }, "could not be saved", 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.run();
        EXPECT_TRUE(takeMessageBox().contains(c.says));
        // Save As keeps the new preset in the list (it is current); an import
        // that could not be saved adds nothing.
        EXPECT_EQ(bank().GetNumUserPresets(), c.users);
    }
    // The folder is still a folder, so none of the three attempts removed it to make room for the
    // file.
    EXPECT_TRUE(userFile().isDirectory());
    EXPECT_TRUE(userFile().deleteRecursively());
}

TEST_F(MenuBarFixture, UserPresetManagerSaysWhenItsEditsCannotBeSaved)
{
    addUserPresets(2, "Listed ");
    // A folder where the user-preset file should be: it cannot be replaced.
    ASSERT_TRUE(userFile().createDirectory());
    pickPreset(HvPluginMenuBar::kPresetManagerId, [](ModalScript& script) {
        // The parameter named window is the dialog and hides the fixture's test window inside this
        // lambda.
        script.on<PresetMgrWindow>("OK", [](PresetMgrWindow& window) { Click(window.getManagerComponent().getOkButton()); });
    });
    EXPECT_TRUE(takeMessageBox().contains("could not be saved"));
    EXPECT_TRUE(userFile().deleteRecursively());
}

TEST_F(MenuBarFixture, UserPresetManagerFromTheMenuCommitsItsEditsOnOk)
{
    addUserPresets(2, "Listed ");
    ASSERT_TRUE(manager().SaveUserPresets());
    pickPreset(HvPluginMenuBar::kPresetManagerId, [](ModalScript& script) {
        script.on<PresetMgrWindow>("delete the first preset, then OK", [](PresetMgrWindow& window) {
            juce::ListBox& list = window.getListEditor().getListBox();
            // The row's position is taken relative to the list box, the same component the click
            // goes to. The check that follows proves the row was hit before anything is deleted.
            Click(list, list.getRowPosition(0, true).getCentre());
            EXPECT_EQ(list.getSelectedRow(), 0);
            Click(window.getManagerComponent().getDeleteButton());
            // The deletion counts only once OK commits it to the bank and the file.
            Click(window.getManagerComponent().getOkButton());
        });
    });
    ASSERT_EQ(bank().GetNumUserPresets(), 1);
    // With the first preset gone, "Listed 2" moves up to the first user index.
    EXPECT_STREQ(bank().GetPreset(VlmPluginDesc.numPresets)->name, "Listed 2");
    EXPECT_FALSE(userFile().loadFileAsString().contains("Listed 1"));
    EXPECT_FALSE(bar().getPresetButton().getToggleState());
}

// The driver's time-out: a step whose moment never comes, or a loop that
// outlives the script, fails the test once with the step's name and ends
// every modal loop, so a broken menu or dialog cannot hang the tests.
TEST_F(MenuBarFixture, AScriptStepThatNeverComesFailsByItsNameAndEndsTheLoops)
{
    // Each case queues steps that cannot all be played, then opens something modal. The last field
    // is part of the one failure text expected.
    struct Case
    {
        const char* what;
        std::function<void(ModalScript&)> steps;
        std::function<void()> open;
        const char* says;
    };
    // Plays its step but closes nothing, so the menu's loop outlives it.
    const auto leaveOpen = [](juce::Component&) {};
    const Case cases[] = {
        { "a menu that never opens", [](ModalScript& s) { s.onMenu("the tools menu", [](juce::Component&) {}); },
          [this] { bar().toolsMenuCallback(HvPluginMenuBar::kAboutId); },
          "the step \"the tools menu\" never found its moment (on top: About)" },
        { "a dialog that never opens over a menu left open",
          [&](ModalScript& s) {
              s.onMenu("leave the menu open", leaveOpen);
              s.on<SaveAsDialog>("the Save As dialog", [](SaveAsDialog&) {});
          },
          [this] { openMenu(bar().getPresetButton()); },
          "the step \"the Save As dialog\" never found its moment (on top: menu)" },
        { "a menu that never closes", [&](ModalScript& s) { s.onMenu("leave the menu open", leaveOpen); },
          [this] { openMenu(bar().getToolsButton()); },
          "a modal window stayed open after the script's last step \"leave the menu open\"" },
    };
    // Ticks of the script's own timer: few, as the moment never comes.
    const int fewTicks = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing::TestPartResultArray failures;
        // Starts as true, so the check for false below passes only if the script itself reported
        // it.
        bool finished = true;
        {
            // Collects the failures raised on this thread into the list, so the script's expected
            // failure does not fail this test. It works until the end of the block, and the checks
            // after the block count as usual.
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            ModalScript script(fewTicks);
            c.steps(script);
            c.open();  // returns: the script has ended the loops
            // Read before the block ends, as the script is destroyed there.
            finished = script.finished();
        }
        EXPECT_FALSE(finished);
        // The time-out must report once and not at every further tick; it also makes sure the
        // entry read next exists.
        ASSERT_EQ(failures.size(), 1);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, c.says, failures.GetTestPartResult(0).message());
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_FALSE(bar().getPresetButton().getToggleState());
        EXPECT_FALSE(bar().getToolsButton().getToggleState());
    }
    EXPECT_EQ(processor.count("hostValue"), 0);
}

namespace
{
std::string PresetText(const std::string& name)
{
    return "preset name = \"" + name + "\", plug = Velmora 6, version = 605, numparam = 10\n1 0 -40 50 0.1 30\n2 0 0 0\n";
}
}

// Mended: a user-preset file that could be read only in part is said once,
// at the next click on the preset menu (in place of the menu): which presets
// were left out and where the file as it was is kept. The click after that,
// and another editor on the same file, open the menu as always.
TEST_F(MenuBarFixture, AFileReadInPartIsSaidOnceAtTheNextClickOnThePresetMenu)
{
    // The file is read when an editor is made, so it has to be in place between closing and
    // opening.
    close();
    ASSERT_TRUE(userFile().getParentDirectory().createDirectory());
    // Plain line feeds keep the text the same on disk, so the line number in the expected message
    // holds.
    ASSERT_TRUE(userFile().replaceWithText(PresetText("Good") + PresetText("Broken \"quote\" name") + PresetText("After"),
                                           false, false, "\n"));
    open();
    // The presets before and after the damaged one are both kept.
    EXPECT_EQ(bank().GetUserPresetNames(), juce::StringArray({ "Good", "After" }));
    const juce::File copy = userFile().getSiblingFile(userFile().getFileName() + ".bak");
    {
        ModalScript script;
        // Does nothing on purpose: the box stays open so that takeMessageBox can read and close it
        // below.
        script.on<juce::AlertWindow>("the message, in place of the menu", [](juce::AlertWindow&) {});
        openMenu(bar().getPresetButton());
        // The box can appear after the click has returned, so messages are run until the script
        // has seen it, with a limit in case it never comes.
        for (int i = 0; i < 10000 && !script.finished(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(takeMessageBox().trimEnd(),
              "Your user preset file could not be read whole. Left out: \"Broken \"quote\" name\" (line 4). "
              "The file as it was is kept as \"" + copy.getFullPathName() + "\".");
    EXPECT_FALSE(bar().getPresetButton().getToggleState());
    // The second pass makes a new editor on the same file, which must not repeat the message
    // either.
    for (const bool anotherEditor : { false, true })
    {
        SCOPED_TRACE(anotherEditor ? "another editor" : "the next click");
        if (anotherEditor)
        {
            close();
            open();
        }
        ModalScript script;
        // Finding a menu here proves that the click opens it again; Escape closes it so that
        // openMenu can return.
        script.onMenu("the preset menu, closed", [](juce::Component& menu) { Key(menu, juce::KeyPress(juce::KeyPress::escapeKey)); });
        openMenu(bar().getPresetButton());
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(takeMessageBox(), juce::String());
    }
    EXPECT_TRUE(copy.existsAsFile());
    // The fixture deletes only the user-preset file, so the copy beside it has to be removed here.
    EXPECT_TRUE(copy.deleteFile());
}

// Mended: a save that finds the user-preset file damaged meanwhile (another
// writer) keeps the presets around the damage and says so after saving.
TEST_F(MenuBarFixture, ASaveAsThatFindsTheFileDamagedMeanwhileSaysSoAfterSaving)
{
    ASSERT_TRUE(userFile().getParentDirectory().createDirectory());
    const std::string damaged = PresetText("Mine") + "1 2 3 and then nonsense\ngarbage\n" + PresetText("Theirs");
    // Written while the editor is already open, so its bank knows nothing of these presets until
    // the save reads the file again.
    ASSERT_TRUE(userFile().replaceWithText(damaged, false, false, "\n"));
    pickPreset(HvPluginMenuBar::kSaveAsId, [](ModalScript& script) {
        script.on<SaveAsDialog>("type Evening", [](SaveAsDialog& dialog) {
            SaveAsPresetComponent& content = dialog.getNameComponent();
            Click(content.getNameEditor());
            Type(content.getNameEditor(), "Evening");
            Click(content.getOkButton());
        });
    });
    const juce::File copy = userFile().getSiblingFile(userFile().getFileName() + ".bak");
    EXPECT_EQ(takeMessageBox().trimEnd(), "Your user preset file could not be read whole. Left out: the text at line 4. "
                                          "The file as it was is kept as \"" + copy.getFullPathName() + "\".");
    // The copy must hold the text exactly as it was, damage included, as the user file itself is
    // rewritten.
    EXPECT_EQ(copy.loadFileAsString().toStdString(), damaged);
    // "Evening" was in the bank first; the presets found in the file during the save come after
    // it, in file order.
    EXPECT_EQ(bank().GetUserPresetNames(), juce::StringArray({ "Evening", "Mine", "Theirs" }));
    EXPECT_TRUE(userFile().loadFileAsString().contains("\"Theirs\""));
    EXPECT_TRUE(copy.deleteFile());
}
