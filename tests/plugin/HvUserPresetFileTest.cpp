// The user-preset file on disk: no preset is lost by a rewrite (presets that
// another writer added are kept, a file that could not be read whole is kept
// aside first), the file is replaced whole or not at all (a read-only folder,
// a full disk, a folder that cannot exist), and two processes writing at
// once lose nothing.
#include "HangWatchdog.h"
#include "HvPresetFile.h"
#include "LogCapture.h"
#include "PresetTestEditor.h"
#include "PresetTestHome.h"
#include "TextScanner.h"
#include "VlmTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using presettest::UserPresetFile;

std::string Preset(const char* name, const char* plug = "Velmora 6")
{
    return std::string("preset name = \"") + name + "\", plug = " + plug
           + ", version = 605, numparam = 10\n1 0 -40 50 0.1 30\n2 0 0 0\n";
}

juce::StringArray NamesIn(const juce::File& file)
{
    juce::StringArray names;
    for (const juce::String& line : juce::StringArray::fromLines(file.loadFileAsString()))
        if (line.startsWith("preset name = \""))
            names.add(line.fromFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf("\"", false, false));
    return names;
}

// Files a failed write might leave beside the user-preset file.
juce::StringArray LeftoversBeside(const juce::File& file)
{
    juce::StringArray left;
    for (const juce::File& f : file.getParentDirectory().findChildFiles(juce::File::findFiles, false))
    {
        const juce::String name = f.getFileName();
        if (name.startsWith(file.getFileName() + ".") && !name.endsWith(".lock") && !name.endsWith(".bak"))
            left.add(name);
    }
    return left;
}

// A small tmpfs over a folder (root only); unmounted when it goes.
class SmallDisk
{
public:
    SmallDisk(const juce::File& folder, const char* options)
        : path(folder.getFullPathName().toStdString()), mountOptions(options)
    {
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, mountOptions) == 0;
        if (!mounted)
            why = strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted)
            umount2(path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool MakeReadOnly()
    {
        return mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, mountOptions) == 0;
    }

    const std::string path;
    const char* mountOptions;
    bool mounted = false;
    std::string why;
};

// Writes blocks into a file of its own until the disk is full.
void FillDisk(const juce::File& filler)
{
    FILE* f = fopen(filler.getFullPathName().toRawUTF8(), "w");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'x');
    for (int i = 0; i < 100000; ++i)
        if (fwrite(block.data(), 1, block.size(), f) != block.size() || fflush(f) != 0)
            break;
    fclose(f);
}

class UserPresetFileTest : public ::testing::Test
{
protected:
    void TearDown() override { Close(); }

    void Open()
    {
        processor = vlmtest::MakeProcessor();
        ASSERT_NE(processor, nullptr);
        editor = std::make_unique<presettest::Editor>(*processor);
    }

    void Close()
    {
        editor.reset();
        processor.reset();
    }

    static void WriteFile(const std::string& text)
    {
        ASSERT_TRUE(UserPresetFile().getParentDirectory().createDirectory());
        ASSERT_TRUE(UserPresetFile().replaceWithData(text.data(), text.size()));
    }

    HvPluginPresetMgr& Mgr() { return editor->Manager(); }

    presettest::ScopedHome home;
    std::unique_ptr<VlmProcessor> processor;
    std::unique_ptr<presettest::Editor> editor;
};

// Mended: a rewrite keeps what another writer added since this manager read
// the file (another host, or a plug-in process of its own).
TEST_F(UserPresetFileTest, ARewriteKeepsPresetsAnotherWriterAdded)
{
    WriteFile(Preset("Old"));
    Open();
    WriteFile(Preset("Old") + Preset("From elsewhere"));
    ASSERT_TRUE(Mgr().AddUserPreset("Mine"));
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Old", "Mine", "From elsewhere" }));
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Old", "Mine", "From elsewhere" }));
    EXPECT_EQ(editor->Bank().GetCurIndex(), 5) << "the new preset stays current";
}

TEST_F(UserPresetFileTest, APresetThisManagerRemovedStaysRemoved)
{
    WriteFile(Preset("Keep") + Preset("Drop"));
    Open();
    HvPresetList kept;
    kept.push_back(std::move(editor->Bank().CopyUserPresets()[0]));
    editor->Bank().CommitUserPresets(std::move(kept));
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Keep" }));
    ASSERT_TRUE(Mgr().AddUserPreset("New"));
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Keep", "New" }));
}

TEST_F(UserPresetFileTest, PresetsOfOtherProductsStayInTheFile)
{
    WriteFile(Preset("Theirs", "Mirelle 3") + Preset("Ours"));
    Open();
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Ours" }));
    ASSERT_TRUE(Mgr().AddUserPreset("New"));
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Ours", "New", "Theirs" }));
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Ours", "New" }));
}

// Mended: a file that could not be read whole is kept beside it, as soon as
// it is read and before it is rewritten without what could not be read.
TEST_F(UserPresetFileTest, AFileReadWithAnErrorIsKeptBesideBeforeTheRewrite)
{
    const std::string original = Preset("Good") + "garbage line\n" + Preset("After");
    WriteFile(original);
    const juce::File copy = UserPresetFile().getSiblingFile("Velmora 6 Presets.txt.bak");
    Open();
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Good", "After" }));
    EXPECT_EQ(copy.loadFileAsString().toStdString(), original);
    {
        LogCapture log(kHvLogError);
        ASSERT_TRUE(Mgr().AddUserPreset("New"));
        EXPECT_TRUE(log.Contains("a copy of it is kept as " + copy.getFullPathName().toStdString())) << log.All();
    }
    EXPECT_EQ(copy.loadFileAsString().toStdString(), original);
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Good", "After", "New" }));

    // The rewritten file reads whole: the next save makes no copy.
    const juce::Time copied = copy.getLastModificationTime();
    ASSERT_TRUE(Mgr().AddUserPreset("Newer"));
    EXPECT_EQ(copy.getLastModificationTime(), copied);
    EXPECT_EQ(copy.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.bak*").size(), 1);

    // A later broken file never overwrites the earlier copy.
    const std::string second = Preset("Short").substr(0, 80) + "\n1 2\n" + Preset("Other");
    WriteFile(second);
    Mgr().ReloadUserPresets();
    ASSERT_TRUE(Mgr().AddUserPreset("Third"));
    EXPECT_EQ(copy.loadFileAsString().toStdString(), original);
    juce::Array<juce::File> copies = copy.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.bak.*");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].loadFileAsString().toStdString(), second);
}

namespace
{
mode_t RightsOf(const juce::File& file)
{
    struct stat info {};
    EXPECT_EQ(stat(file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info.st_mode & 0777;
}
}

// Mended: the copies of a file the user keeps private (0600) were made 0644,
// readable by everyone. Each copy, the first and a later one beside it, has
// no right the file lacks.
TEST_F(UserPresetFileTest, TheCopiesOfAPrivateFileArePrivateToo)
{
    WriteFile(Preset("Good") + "garbage line\n" + Preset("After"));
    ASSERT_EQ(chmod(UserPresetFile().getFullPathName().toRawUTF8(), 0600), 0);
    Open();
    const juce::File copy = UserPresetFile().getSiblingFile("Velmora 6 Presets.txt.bak");
    ASSERT_TRUE(copy.existsAsFile());
    EXPECT_EQ(RightsOf(copy), 0600u);

    WriteFile(Preset("Short").substr(0, 80) + "\n1 2\n" + Preset("Other"));
    ASSERT_EQ(chmod(UserPresetFile().getFullPathName().toRawUTF8(), 0600), 0);
    Mgr().ReloadUserPresets();
    const juce::Array<juce::File> later =
        copy.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.bak.*");
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(RightsOf(later[0]), 0600u);
}

// Mended: a failed write leaves the old file and is logged at Error.
TEST_F(UserPresetFileTest, AReadOnlyFolderLeavesTheFileAsItWas)
{
    const juce::File folder = UserPresetFile().getParentDirectory();
    ASSERT_TRUE(folder.createDirectory());
    // As root the permission bits do not stop a write: a read-only tmpfs does.
    std::unique_ptr<SmallDisk> disk;
    if (geteuid() == 0)
    {
        disk = std::make_unique<SmallDisk>(folder, "size=1m,mode=0755");
        if (!disk->mounted)
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk->why << "): no read-only folder as root";
    }
    Open();
    ASSERT_TRUE(Mgr().AddUserPreset("Kept"));
    const juce::String before = UserPresetFile().loadFileAsString();
    if (disk != nullptr)
        ASSERT_TRUE(disk->MakeReadOnly()) << strerror(errno);
    else
        ASSERT_EQ(chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);

    LogCapture log(kHvLogError);
    EXPECT_FALSE(Mgr().AddUserPreset("Not saved"));
    EXPECT_TRUE(log.Contains("cannot write " + UserPresetFile().getFullPathName().toStdString())) << log.All();
    EXPECT_EQ(UserPresetFile().loadFileAsString(), before);
    EXPECT_TRUE(LeftoversBeside(UserPresetFile()).isEmpty());
    Close();
    if (disk == nullptr)
        chmod(folder.getFullPathName().toRawUTF8(), 0755);
}

TEST_F(UserPresetFileTest, AFullDiskLeavesTheFileAsItWasUntilThereIsRoom)
{
    const juce::File folder = UserPresetFile().getParentDirectory();
    ASSERT_TRUE(folder.createDirectory());
    SmallDisk disk(folder, "size=64k,mode=0755");
    if (!disk.mounted)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.why << "): no full disk to write to";
    Open();
    ASSERT_TRUE(Mgr().AddUserPreset("Kept"));
    const juce::String before = UserPresetFile().loadFileAsString();
    const juce::File filler = folder.getChildFile("filler");
    FillDisk(filler);

    {
        LogCapture log(kHvLogError);
        EXPECT_FALSE(Mgr().AddUserPreset("Waiting"));
        EXPECT_TRUE(log.Contains("cannot write " + UserPresetFile().getFullPathName().toStdString())) << log.All();
    }
    EXPECT_EQ(UserPresetFile().loadFileAsString(), before);
    EXPECT_TRUE(LeftoversBeside(UserPresetFile()).isEmpty()) << LeftoversBeside(UserPresetFile()).joinIntoString(", ");

    ASSERT_TRUE(filler.deleteFile());
    EXPECT_TRUE(Mgr().AddUserPreset("After"));
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Kept", "Waiting", "After" }));
    Close();
}

TEST_F(UserPresetFileTest, AFolderThatCannotExistFailsTheSave)
{
    // The maker folder is a regular file: the product folder cannot be made.
    const juce::File maker = UserPresetFile().getParentDirectory().getParentDirectory();
    ASSERT_TRUE(maker.getParentDirectory().createDirectory());
    ASSERT_TRUE(maker.replaceWithText("not a folder"));
    Open();
    LogCapture log(kHvLogError);
    EXPECT_FALSE(Mgr().AddUserPreset("Nowhere"));
    EXPECT_TRUE(log.Contains("cannot write " + UserPresetFile().getFullPathName().toStdString())) << log.All();
    EXPECT_EQ(maker.loadFileAsString(), "not a folder");
}

TEST_F(UserPresetFileTest, ExportWritesTheUserPresetsOnlyAndImportAddsAFilesPresets)
{
    Open();
    ASSERT_TRUE(Mgr().AddUserPreset("Mine"));
    const juce::File exported = home.folder.getChildFile("export.txt");
    ASSERT_TRUE(Mgr().WriteUserPresetFile(exported));
    EXPECT_EQ(NamesIn(exported), juce::StringArray({ "Mine" }));

    const juce::File other = home.folder.getChildFile("import.txt");
    ASSERT_TRUE(other.replaceWithText(Preset("Imported") + Preset("Old", "Velmora")));
    EXPECT_TRUE(Mgr().ReadUserPresetFile(other));
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Mine", "Imported", "Old" }));
    ASSERT_TRUE(Mgr().SaveUserPresets());
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Mine", "Imported", "Old" }));
}

// Two processes writing presets into one user-preset file at the same time.
TEST_F(UserPresetFileTest, TwoProcessesWritingAtOnceLoseNothing)
{
    ASSERT_TRUE(UserPresetFile().getParentDirectory().createDirectory());
    const juce::File start = home.folder.getChildFile("start");
    const int count = 25;
    const std::string countText = std::to_string(count);
    const std::string startPath = start.getFullPathName().toStdString();
    pid_t children[2] = {};
    const char* tags[2] = { "first", "second" };
    for (int i = 0; i < 2; ++i)
    {
        char* argv[] = { const_cast<char*>(VLM_PRESET_WRITER), const_cast<char*>(tags[i]),
                         const_cast<char*>(countText.c_str()), const_cast<char*>(startPath.c_str()), nullptr };
        ASSERT_EQ(posix_spawn(&children[i], VLM_PRESET_WRITER, nullptr, nullptr, argv, environ), 0);
    }
    ASSERT_TRUE(start.create());
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    const juce::StringArray names = NamesIn(UserPresetFile());
    juce::StringArray missing;
    for (const char* tag : tags)
        for (int k = 0; k < count; ++k)
            if (!names.contains(juce::String(tag) + " " + juce::String(k)))
                missing.add(juce::String(tag) + " " + juce::String(k));
    EXPECT_TRUE(missing.isEmpty()) << "lost: " << missing.joinIntoString(", ");
    EXPECT_EQ(names.size(), 2 * count) << "each preset once";

    // A fresh editor reads all of them.
    Open();
    EXPECT_EQ(Mgr().GetUserPresetNames().size(), 2 * count);
}
}

// Mended: a FIFO (or a device) at the path is never opened: fopen would wait
// for a writer and hang the host as the editor opens.
TEST_F(UserPresetFileTest, APipeInPlaceOfTheFileIsNotReadAndDoesNotHang)
{
    ASSERT_TRUE(UserPresetFile().getParentDirectory().createDirectory());
    ASSERT_EQ(mkfifo(UserPresetFile().getFullPathName().toRawUTF8(), 0600), 0);
    processor = vlmtest::MakeProcessor();
    ASSERT_NE(processor, nullptr);
    LogCapture log(kHvLogError);  // after the processor, which sets the level from its preferences
    editor = std::make_unique<presettest::Editor>(*processor);
    EXPECT_TRUE(Mgr().GetUserPresetNames().isEmpty());
    EXPECT_TRUE(log.Contains("is not a regular file")) << log.All();
    EXPECT_EQ(Mgr().ImportUserPresetFile(UserPresetFile()).outcome, HvPresetImportResult::kUnreadable);
}

// An import is all or nothing: presets of this product (older products'
// presets converted) that the lists do not hold yet, or no change at all.
TEST_F(UserPresetFileTest, AnImportAddsOnlyNewPresetsOfThisProductOrChangesNothing)
{
    WriteFile(Preset("Mine"));
    Open();
    const std::string fileBefore = UserPresetFile().loadFileAsString().toStdString();
    struct Case { const char* what; const char* name; std::string content; HvPresetImportResult::Outcome outcome; int added; };
    const Case cases[] = {
        { "missing", "missing.txt", "", HvPresetImportResult::kUnreadable, 0 },
        { "damaged", "damaged.txt", Preset("Good") + "garbage line\n", HvPresetImportResult::kBroken, 0 },
        { "another product", "other.txt", Preset("Theirs", "Mirelle 3"), HvPresetImportResult::kNoneForUs, 0 },
        { "already held", "same.txt", Preset("Mine"), HvPresetImportResult::kAllKnown, 0 },
        { "the user-preset file", nullptr, "", HvPresetImportResult::kAllKnown, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::File file = UserPresetFile();
        if (c.name != nullptr)
        {
            file = home.folder.getChildFile(c.name);
            if (!c.content.empty())
            {
                ASSERT_TRUE(file.replaceWithText(c.content));
            }
        }
        const HvPresetImportResult result = Mgr().ImportUserPresetFile(file);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.added, c.added);
        EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Mine" }));
        EXPECT_EQ(UserPresetFile().loadFileAsString().toStdString(), fileBefore);
    }

    const juce::File good = home.folder.getChildFile("good.txt");
    ASSERT_TRUE(good.replaceWithText(Preset("Mine") + Preset("New") + Preset("New") + Preset("Old", "Velmora")
                                     + Preset("Theirs", "Mirelle 3")));
    const HvPresetImportResult result = Mgr().ImportUserPresetFile(good);
    EXPECT_EQ(result.outcome, HvPresetImportResult::kImported);
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Mine", "New", "Old" }));
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Mine", "New", "Old" }));
}

namespace
{
// A preset of this product whose threshold tells its versions apart.
std::string PresetAt(const char* name, int threshold)
{
    return std::string("preset name = \"") + name + "\", plug = Velmora 6, version = 605, numparam = 10\n1 0 "
           + std::to_string(threshold) + " 50 0.1 30\n2 0 0 0\n";
}

// "name threshold" of each preset in the file, in file order.
juce::StringArray ContentsOf(const juce::File& file)
{
    juce::StringArray contents;
    FILE* f = fopen(file.getFullPathName().toRawUTF8(), "r");
    if (f == nullptr)
        return contents;
    SList list;
    SListInit(&list);
    HvPresetReadFile(f, &list, nullptr);
    fclose(f);
    for (auto* p = reinterpret_cast<HvPreset*>(list.first); p != nullptr; p = p->next)
        contents.add(juce::String(p->name) + " " + juce::String(p->numparam > 2 ? p->values[2] : 0.0f));
    HvPresetFreeList(&list);
    return contents;
}

std::string ModeOf(const juce::File& file)
{
    struct stat info {};
    if (stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return "none";
    char text[8];
    snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

bool IsLink(const juce::File& file)
{
    struct stat info {};
    return lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}
}

// Mended: another writer's changes since this editor read the file are kept
// by this editor's save, and this editor's own changes are applied: a merge
// of the two with the file as this editor read it.
TEST_F(UserPresetFileTest, ASaveMergesWithWhatAnotherWriterChangedSinceTheFileWasRead)
{
    // This editor's change: the list it then saves.
    const auto addNew = [](HvPluginPresetMgr& mgr, HvPresetMgr&) { ASSERT_TRUE(mgr.AddUserPreset("New")); };
    const auto dropSecondChangeFirst = [](HvPluginPresetMgr&, HvPresetMgr& bank) {
        HvPresetList list = bank.CopyUserPresets();
        list[0]->values[2] = -10.0f;
        list.pop_back();
        ASSERT_TRUE(bank.CommitUserPresets(std::move(list)));
    };
    const auto dropSecond = [](HvPluginPresetMgr&, HvPresetMgr& bank) {
        HvPresetList list = bank.CopyUserPresets();
        list.pop_back();
        ASSERT_TRUE(bank.CommitUserPresets(std::move(list)));
    };
    const auto changeFirst = [](HvPluginPresetMgr&, HvPresetMgr& bank) {
        HvPresetList list = bank.CopyUserPresets();
        list[0]->values[2] = -10.0f;
        ASSERT_TRUE(bank.CommitUserPresets(std::move(list)));
    };
    struct Case
    {
        const char* what;
        std::string before;  // as this editor reads it
        std::string theirs;  // what another host made of it meanwhile ("" removes the file)
        std::function<void(HvPluginPresetMgr&, HvPresetMgr&)> ours;
        juce::StringArray after;
    };
    const Case cases[] = {
        { "they removed U2 and changed U1, this editor adds a preset", PresetAt("U1", -40) + PresetAt("U2", -40),
          PresetAt("U1", -30), addNew, { "New -40", "U1 -30" } },
        { "this editor removed U2 and changed U1, they added a preset", PresetAt("U1", -40) + PresetAt("U2", -40),
          PresetAt("U1", -40) + PresetAt("U2", -40) + PresetAt("T", -20), dropSecondChangeFirst,
          { "U1 -10", "T -20" } },
        { "both added the same preset", PresetAt("U1", -30), PresetAt("U1", -30) + PresetAt("New", -40), addNew,
          { "U1 -30", "New -40" } },
        { "both removed the same preset", PresetAt("U1", -30) + PresetAt("U2", -30), PresetAt("U1", -30), dropSecond,
          { "U1 -30" } },
        { "both changed U1, each its own way: nothing is lost", PresetAt("U1", -40), PresetAt("U1", -30), changeFirst,
          { "U1 -10", "U1 -30" } },
        { "the file is gone meanwhile", PresetAt("U1", -30), "", addNew, { "U1 -30", "New -40" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(c.before);
        Open();
        if (c.theirs.empty())
            ASSERT_TRUE(UserPresetFile().deleteFile());
        else
            WriteFile(c.theirs);
        c.ours(Mgr(), editor->Bank());
        EXPECT_EQ(ContentsOf(UserPresetFile()), c.after);
        juce::StringArray names;
        for (const juce::String& entry : c.after)
            names.add(entry.upToFirstOccurrenceOf(" ", false, false));
        EXPECT_EQ(Mgr().GetUserPresetNames(), names) << "the editor shows what the file holds";
        Close();
        ASSERT_TRUE(UserPresetFile().deleteFile() || !UserPresetFile().exists());
    }
}

TEST_F(UserPresetFileTest, TheNewPresetStaysCurrentWhenAnotherWriterRemovedPresetsBeforeIt)
{
    WriteFile(PresetAt("U1", -30) + PresetAt("U2", -20));
    Open();
    WriteFile(PresetAt("U2", -20));
    ASSERT_TRUE(Mgr().AddUserPreset("New"));
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "U2", "New" }));
    EXPECT_EQ(editor->Bank().GetCurIndex(), VlmPluginDesc.numPresets + 1);
    EXPECT_STREQ(Mgr().GetCurName(), "New");
}

// Mended: a link is written through to its target, which keeps its own
// rights; a new file gets 0644.
TEST_F(UserPresetFileTest, ASaveWritesThroughALinkToItsTargetWithTheTargetsRights)
{
    const juce::File elsewhere = home.folder.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    struct Case
    {
        const char* what;
        const char* target;    // in "elsewhere"
        const char* linkText;  // what the link holds; %s the target's path
        const char* mode;      // of the target before, null when it is not there
        const char* modeAfter;
    };
    const Case cases[] = {
        { "a private file elsewhere", "private.txt", "%s", "0600", "0600" },
        { "a file shared with the group", "shared.txt", "%s", "0664", "0664" },
        { "a file not made yet", "new.txt", "%s", nullptr, "0644" },
        { "a relative link", "relative.txt", "../../../elsewhere/relative.txt", "0640", "0640" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::File target = elsewhere.getChildFile(c.target);
        if (c.mode != nullptr)
        {
            ASSERT_TRUE(target.replaceWithText(Preset("Old")));
            ASSERT_EQ(chmod(target.getFullPathName().toRawUTF8(), static_cast<mode_t>(strtol(c.mode, nullptr, 8))), 0);
        }
        ASSERT_TRUE(UserPresetFile().getParentDirectory().createDirectory());
        char linkText[1024];
        snprintf(linkText, sizeof linkText, c.linkText, target.getFullPathName().toRawUTF8());
        ASSERT_EQ(symlink(linkText, UserPresetFile().getFullPathName().toRawUTF8()), 0) << strerror(errno);
        Open();
        ASSERT_TRUE(Mgr().AddUserPreset("New"));
        Close();
        EXPECT_TRUE(IsLink(UserPresetFile())) << "the link stays a link";
        EXPECT_EQ(NamesIn(target).joinIntoString(","), c.mode != nullptr ? "Old,New" : "New");
        EXPECT_EQ(ModeOf(target), c.modeAfter);
        EXPECT_TRUE(LeftoversBeside(target).isEmpty());
        ASSERT_TRUE(UserPresetFile().deleteFile());
    }
}

// Mended: what the user made read-only, and what is no file at all (a link
// to /dev/null), is not written: the save fails as for an unwritable file.
TEST_F(UserPresetFileTest, AReadOnlyFileOrALinkToADeviceIsNotWritten)
{
    const juce::File elsewhere = home.folder.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    const juce::File readOnly = elsewhere.getChildFile("read-only.txt");
    ASSERT_TRUE(readOnly.replaceWithText(Preset("Old")));
    ASSERT_EQ(chmod(readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    struct Case
    {
        const char* what;
        juce::File linkTo;  // none: the file itself is made read-only
        const char* says;   // after the file's path
    };
    const juce::File devNull("/dev/null");
    const Case cases[] = {
        { "a read-only file", {}, ": it is read-only" },
        { "a link to a read-only file", readOnly, ": it is read-only" },
        { "a link to /dev/null", devNull, " is not rewritten: what is there cannot be read" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = UserPresetFile().getFullPathName().toStdString();
        if (c.linkTo == juce::File())
        {
            WriteFile(Preset("Old"));
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        else
        {
            ASSERT_TRUE(UserPresetFile().getParentDirectory().createDirectory());
            ASSERT_EQ(symlink(c.linkTo.getFullPathName().toRawUTF8(), path.c_str()), 0);
        }
        const juce::File written = c.linkTo == juce::File() ? UserPresetFile() : c.linkTo;
        const std::string modeBefore = ModeOf(written);
        Open();
        {
            LogCapture log(kHvLogError);
            EXPECT_FALSE(Mgr().AddUserPreset("New"));
            EXPECT_TRUE(log.Contains(path + c.says)) << log.All();
        }
        Close();
        EXPECT_EQ(IsLink(UserPresetFile()), c.linkTo != juce::File());
        EXPECT_EQ(ModeOf(written), modeBefore);
        if (written != devNull)
        {
            EXPECT_EQ(NamesIn(written), juce::StringArray({ "Old" }));
        }
        EXPECT_TRUE(LeftoversBeside(UserPresetFile()).isEmpty());
        EXPECT_TRUE(LeftoversBeside(written).isEmpty());
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Mended: what stands at the copy's name is never written or followed: a
// link there (to a file elsewhere, or to none yet), a file made read-only, or
// a folder. The copy takes the next free name, and the rewrite goes on.
TEST_F(UserPresetFileTest, WhatStandsAtTheCopysNameIsLeftAloneAndTheCopyTakesTheNext)
{
    const juce::File elsewhere = home.folder.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    const juce::File theirs = elsewhere.getChildFile("theirs.txt");
    const juce::File notYet = elsewhere.getChildFile("not yet.txt");
    enum class Kind { linkToAFile, linkToNone, readOnlyFile, folder };
    struct Case
    {
        const char* what;
        Kind kind;
    };
    const Case cases[] = {
        { "a link to a file elsewhere", Kind::linkToAFile },
        { "a link to no file yet", Kind::linkToNone },
        { "a read-only file", Kind::readOnlyFile },
        { "a folder", Kind::folder },
    };
    const std::string original = Preset("Good") + "garbage line\n" + Preset("After");
    const juce::File copy = UserPresetFile().getSiblingFile("Velmora 6 Presets.txt.bak");
    const juce::File next = UserPresetFile().getSiblingFile("Velmora 6 Presets.txt.bak.1");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(original);
        ASSERT_TRUE(theirs.replaceWithData("theirs\n", 7));
        const std::string at = copy.getFullPathName().toStdString();
        if (c.kind == Kind::linkToAFile)
            ASSERT_EQ(symlink(theirs.getFullPathName().toRawUTF8(), at.c_str()), 0);
        else if (c.kind == Kind::linkToNone)
            ASSERT_EQ(symlink(notYet.getFullPathName().toRawUTF8(), at.c_str()), 0);
        else if (c.kind == Kind::readOnlyFile)
        {
            ASSERT_TRUE(copy.replaceWithData("an older copy\n", 14));
            ASSERT_EQ(chmod(at.c_str(), 0444), 0);
        }
        else
            ASSERT_TRUE(copy.createDirectory());

        Open();
        EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Good", "After" }));
        ASSERT_TRUE(Mgr().AddUserPreset("New")) << "the copy was kept, so the rewrite goes on";
        Close();
        EXPECT_EQ(next.loadFileAsString().toStdString(), original);
        EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Good", "After", "New" }));
        EXPECT_EQ(theirs.loadFileAsString().toStdString(), "theirs\n");
        EXPECT_FALSE(notYet.exists());
        EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ(IsLink(copy), c.kind == Kind::linkToAFile || c.kind == Kind::linkToNone);
        if (c.kind == Kind::readOnlyFile)
        {
            EXPECT_EQ(copy.loadFileAsString().toStdString(), "an older copy\n");
        }
        EXPECT_EQ(copy.isDirectory(), c.kind == Kind::folder);
        EXPECT_TRUE(LeftoversBeside(UserPresetFile()).size() == 1) << LeftoversBeside(UserPresetFile()).joinIntoString(", ");

        ASSERT_EQ(unlink(next.getFullPathName().toRawUTF8()), 0);
        if (c.kind == Kind::folder)
            ASSERT_TRUE(copy.deleteRecursively());
        else
            ASSERT_EQ(unlink(at.c_str()), 0);
    }
}

// Mended: a file far larger than any preset file (a sparse gigabyte) is
// neither read, which held the host for seconds, nor copied, nor rewritten.
TEST_F(UserPresetFileTest, AFileFarLargerThanAnyPresetFileIsLeftAsItIs)
{
    WriteFile(Preset("Old"));
    const std::string path = UserPresetFile().getFullPathName().toStdString();
    const off_t size = off_t(1) << 30;
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    Open();
    EXPECT_TRUE(Mgr().GetUserPresetNames().isEmpty());
    LogCapture log(kHvLogError);
    Mgr().ReloadUserPresets();
    EXPECT_TRUE(Mgr().GetUserPresetNames().isEmpty());
    EXPECT_EQ(log.Count("Velmora 6 Presets.txt is not read: it holds 1073741824 bytes, more than a preset file of 16 MB can"), 1)
        << log.All();
    EXPECT_FALSE(Mgr().AddUserPreset("New"));
    Close();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, size);
    EXPECT_TRUE(LeftoversBeside(UserPresetFile()).isEmpty());
    EXPECT_FALSE(UserPresetFile().getSiblingFile("Velmora 6 Presets.txt.bak").exists());
}

// Mended: comments and header keys that the reader skips are gone after a
// rewrite; the first rewrite keeps the file as it was beside it.
TEST_F(UserPresetFileTest, TheFirstRewriteThatDropsCommentsOrUnknownKeysKeepsACopy)
{
    const juce::File copy = UserPresetFile().getSiblingFile("Velmora 6 Presets.txt.bak");
    struct Case
    {
        const char* what;
        std::string original;
    };
    const Case cases[] = {
        { "a comment", "; my presets, sorted by room\n" + Preset("A") },
        { "an unknown header key",
          "preset name = \"A\", plug = Velmora 6, version = 605, numparam = 10, room = studio 2\n1 0 -40 50 0.1 30\n2 0 0 0\n" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(c.original);
        Open();
        EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "A" }));
        EXPECT_FALSE(copy.exists()) << "reading keeps nothing aside";
        ASSERT_TRUE(Mgr().AddUserPreset("New"));
        EXPECT_EQ(copy.loadFileAsString().toStdString(), c.original);
        EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "A", "New" }));
        ASSERT_TRUE(Mgr().AddUserPreset("Newer"));
        EXPECT_EQ(copy.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.bak*").size(), 1);
        Close();
        ASSERT_TRUE(copy.deleteFile());
    }
}

// Mended: the type check and the read are of one open file. A FIFO that
// takes the file's name while it is being opened (the open is held, through
// fanotify, until the FIFO is in place) is never opened, so never waited on.
TEST_F(UserPresetFileTest, AFifoSwappedInWhileTheFileIsOpenedIsNeverWaitedOn)
{
    WriteFile(Preset("Regular"));
    Open();
    const std::string path = UserPresetFile().getFullPathName().toStdString();
    const std::string fifo = path + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
    if (fan < 0)
        GTEST_SKIP() << "no fanotify with permission events here (" << strerror(errno) << ")";
    if (fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0)
    {
        close(fan);
        GTEST_SKIP() << "no open permission events here (" << strerror(errno) << ")";
    }
    std::atomic<bool> stop { false };
    std::atomic<int> opens { 0 };
    // Each open of the file waits for this answer; before the first is let
    // go, the FIFO takes the file's name.
    std::thread answerer([&] {
        while (!stop)
        {
            pollfd wait { fan, POLLIN, 0 };
            if (poll(&wait, 1, 20) <= 0)
                continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t length = read(fan, buffer, sizeof buffer);
            for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, length);
                 event = FAN_EVENT_NEXT(event, length))
            {
                if ((event->mask & FAN_OPEN_PERM) != 0 && opens++ == 0)
                    rename(fifo.c_str(), path.c_str());
                const fanotify_response allow { event->fd, FAN_ALLOW };
                (void)write(fan, &allow, sizeof allow);
                close(event->fd);
            }
        }
    });
    {
        HangWatchdog watchdog("reading the user presets while a FIFO takes the file's place");
        Mgr().ReloadUserPresets();
    }
    stop = true;
    answerer.join();
    close(fan);
    EXPECT_GE(opens.load(), 1);
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Regular" })) << "the file that was opened is read";
}

// When the file could be read only in part, the editor is told which presets
// were left out and where the file as it was is kept, once in the process.
TEST_F(UserPresetFileTest, AFileReadInPartIsToldOnceWithWhatWasLeftOutAndWhereTheCopyIs)
{
    const std::string longName(200, 'L');
    WriteFile(Preset("Good") + "stray text\n" + PresetAt(longName.c_str(), -30) + Preset("Say \"hi\"")
              + Preset("Caf\xe9 \"x\"") + Preset("After"));
    Open();
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Good", "After" }));
    const juce::File copy = UserPresetFile().getSiblingFile("Velmora 6 Presets.txt.bak");
    const juce::String notice = Mgr().TakeFileNotice();
    EXPECT_EQ(notice, "Your user preset file could not be read whole. Left out: the text at line 4, \""
                          + juce::String::repeatedString("L", 40) + "...\" (line 5), \"Say \"hi\"\" (line 8), \"Caf? \"x\"\" (line 11)."
                          + " The file as it was is kept as \"" + copy.getFullPathName() + "\".");
    EXPECT_TRUE(copy.existsAsFile());
    EXPECT_EQ(Mgr().TakeFileNotice(), juce::String()) << "once";

    // Another editor of the process reads the same file: it is not said again.
    presettest::Editor second(*processor);
    EXPECT_EQ(second.Manager().GetUserPresetNames(), juce::StringArray({ "Good", "After" }));
    EXPECT_EQ(second.Manager().TakeFileNotice(), juce::String());
}
