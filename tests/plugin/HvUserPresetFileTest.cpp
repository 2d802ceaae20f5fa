// The user-preset file on disk: no preset is lost by a rewrite (presets that
// another writer added are kept, a file that could not be read whole is kept
// aside first), the file is replaced whole or not at all (a read-only folder,
// a full disk, a folder that cannot exist), and two processes writing at
// once lose nothing.
#include "HvPresetFile.h"
#include "LogCapture.h"
#include "PresetTestEditor.h"
#include "PresetTestHome.h"
#include "VlmTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        ASSERT_TRUE(UserPresetFile().replaceWithText(text, false, false, "\n"));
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

// Mended: a file that could not be read whole is kept beside it before it
// is rewritten from the shorter list.
TEST_F(UserPresetFileTest, AFileReadWithAnErrorIsKeptBesideBeforeTheRewrite)
{
    const std::string original = Preset("Good") + "garbage line\n" + Preset("Unread");
    WriteFile(original);
    const juce::File copy = UserPresetFile().getSiblingFile("Velmora 6 Presets.txt.bak");
    Open();
    EXPECT_EQ(Mgr().GetUserPresetNames(), juce::StringArray({ "Good" }));
    {
        LogCapture log(kHvLogError);
        ASSERT_TRUE(Mgr().AddUserPreset("New"));
        EXPECT_TRUE(log.Contains("a copy of it is kept as " + copy.getFullPathName().toStdString())) << log.All();
    }
    EXPECT_EQ(copy.loadFileAsString().toStdString(), original);
    EXPECT_EQ(NamesIn(UserPresetFile()), juce::StringArray({ "Good", "New" }));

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
