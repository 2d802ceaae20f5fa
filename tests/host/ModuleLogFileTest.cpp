// The module's log file as a host meets it, through the test host in a child
// process: the log writes only a regular file of the user running the host
// (never through a link, never into another user's file) and says once on
// standard error why it does not log; it stays below its bound and below the
// host's file-size limit, so that the host is never ended by SIGXFSZ; and a
// file that has grown large is kept as the one earlier copy while the log
// starts anew.
#include "HvLog.h"
#include "ModuleHome.h"

#if defined(VLM_HOST_CLI)

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kRefusal[] = "HvLog: not logging to ";
const char kBanner[] = "Log started at level 5";

int CountLinesWith(const juce::String& text, const juce::String& part)
{
    juce::StringArray lines;
    lines.addLines(text);
    int count = 0;
    for (const juce::String& line : lines)
        count += line.contains(part) ? 1 : 0;
    return count;
}

// The host's info command opens and closes the log more than once, and
// writes some 7 KB of lines at level 5.
juce::StringArray Info()
{
    return { "info", PluginBundlePath() };
}

bool IsLink(const juce::File& file)
{
    struct stat info {};
    return lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A log file of that many bytes, lines of text as an earlier session left it.
void WriteOldLog(const juce::File& file, int64_t size)
{
    juce::String line = "11-02-2022 14:13:43.000 HvLog an earlier session\n";
    juce::MemoryOutputStream text;
    while ((int64_t) text.getDataSize() + line.length() <= size)
        text << line;
    while ((int64_t) text.getDataSize() < size)
        text << "x";
    ASSERT_TRUE(file.replaceWithData(text.getData(), text.getDataSize()));
}
}

TEST(ModuleLogFile, IsNeverWrittenThroughALinkNorIntoAnotherUsersFile)
{
    struct Case
    {
        const char* what;
        const char* reason;
        // Sets the log path up; gives the file that must stay as it is.
        std::function<juce::File(const ModuleHome&)> arrange;
    };
    const Case cases[] = {
        { "a symbolic link to another file", "it is a symbolic link",
          [](const ModuleHome& home) {
              const juce::File target = home.Home().getChildFile("elsewhere.txt");
              EXPECT_TRUE(target.replaceWithText("someone's own text\n"));
              EXPECT_EQ(symlink(target.getFullPathName().toRawUTF8(), home.LogFile().getFullPathName().toRawUTF8()), 0);
              return target;
          } },
        { "a symbolic link to nowhere", "it is a symbolic link",
          [](const ModuleHome& home) {
              const juce::File target = home.Home().getChildFile("nowhere.txt");
              EXPECT_EQ(symlink(target.getFullPathName().toRawUTF8(), home.LogFile().getFullPathName().toRawUTF8()), 0);
              return target;
          } },
        { "a file of another user", "it belongs to another user",
          [](const ModuleHome& home) {
              EXPECT_TRUE(home.LogFile().replaceWithText("their own text\n"));
              EXPECT_EQ(chown(home.LogFile().getFullPathName().toRawUTF8(), 65534, 65534), 0);
              return home.LogFile();
          } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (juce::String(c.what) == "a file of another user" && geteuid() != 0)
        {
            std::printf("a file of another user needs root to be made: not tried\n");
            continue;
        }
        ModuleHome home("log-refused-");
        home.WriteVerboseLogPrefs();
        const juce::File untouched = c.arrange(home);
        const bool existed = untouched.existsAsFile();
        const juce::String before = existed ? untouched.loadFileAsString() : juce::String();

        const ChildHostResult run = RunChildHost(home, Info());
        ASSERT_TRUE(run.Ok()) << run.Describe();
        EXPECT_EQ(untouched.existsAsFile(), existed) << "a link's target is not made";
        if (existed)
        {
            EXPECT_EQ(untouched.loadFileAsString(), before) << "lines were written into it";
        }
        if (untouched != home.LogFile())
        {
            EXPECT_TRUE(IsLink(home.LogFile())) << "the link stays a link";
        }
        EXPECT_EQ(CountLinesWith(run.errors, kRefusal), 1) << run.errors;
        EXPECT_EQ(CountLinesWith(run.errors, juce::String(kRefusal) + home.LogFile().getFullPathName() + ": " + c.reason), 1)
            << run.errors;
    }
}

TEST(ModuleLogFile, AFileOverHalfItsBoundStartsAnewBesideOneEarlierCopy)
{
    ModuleHome home("log-anew-");
    home.WriteVerboseLogPrefs();
    const int64_t large = kHvLogFileMaxBytes / 2 + 4096;
    WriteOldLog(home.LogFile(), large);
    ASSERT_TRUE(home.EarlierLogFile().replaceWithText("a still earlier copy\n"));

    const ChildHostResult first = RunChildHost(home, Info());
    ASSERT_TRUE(first.Ok()) << first.Describe();
    EXPECT_EQ(home.EarlierLogFile().getSize(), large) << "the large file is the earlier copy";
    EXPECT_TRUE(home.EarlierLogFile().loadFileAsString().startsWith("11-02-2022"));
    const juce::String fresh = home.LogFile().loadFileAsString();
    EXPECT_LT(home.LogFile().getSize(), 64 * 1024);
    EXPECT_TRUE(fresh.startsWith("\n")) << "a new file, the banner first";
    const int banners = CountLinesWith(fresh, kBanner);
    EXPECT_GT(banners, 0);
    EXPECT_FALSE(fresh.contains("an earlier session"));

    // A small file is appended to, and the earlier copy stays.
    const ChildHostResult second = RunChildHost(home, Info());
    ASSERT_TRUE(second.Ok()) << second.Describe();
    EXPECT_EQ(CountLinesWith(home.LogFile().loadFileAsString(), kBanner), 2 * banners);
    EXPECT_EQ(home.EarlierLogFile().getSize(), large);
}

// The lines name the user's files and presets: a log file the module makes,
// the first and one that starts anew, is readable by its user alone.
TEST(ModuleLogFile, ANewLogFileIsTheUsersAlone)
{
    const auto rightsOf = [](const juce::File& file) {
        struct stat info {};
        return stat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 0777 : 07777u;
    };
    ModuleHome home("log-rights-");
    home.WriteVerboseLogPrefs();
    const ChildHostResult first = RunChildHost(home, Info());
    ASSERT_TRUE(first.Ok()) << first.Describe();
    EXPECT_EQ(rightsOf(home.LogFile()), 0600u);

    WriteOldLog(home.LogFile(), kHvLogFileMaxBytes / 2 + 4096);
    const ChildHostResult anew = RunChildHost(home, Info());
    ASSERT_TRUE(anew.Ok()) << anew.Describe();
    ASSERT_TRUE(home.EarlierLogFile().existsAsFile());
    EXPECT_EQ(rightsOf(home.LogFile()), 0600u);
}

// A link put where the earlier copy goes is replaced by the copy: the file
// it leads to keeps what it held (a host running as root would otherwise
// move its log onto any file of the system).
TEST(ModuleLogFile, ALinkInTheEarlierCopysPlaceNeverSteersTheMove)
{
    ModuleHome home("log-anew-link-");
    home.WriteVerboseLogPrefs();
    const int64_t large = kHvLogFileMaxBytes / 2 + 4096;
    WriteOldLog(home.LogFile(), large);
    const juce::File elsewhere = home.Home().getChildFile("someone else's file");
    ASSERT_TRUE(elsewhere.replaceWithText("not the log's\n"));
    const juce::String held = elsewhere.loadFileAsString();
    ASSERT_EQ(symlink(elsewhere.getFullPathName().toRawUTF8(), home.EarlierLogFile().getFullPathName().toRawUTF8()), 0);

    const ChildHostResult run = RunChildHost(home, Info());
    ASSERT_TRUE(run.Ok()) << run.Describe();
    EXPECT_EQ(elsewhere.loadFileAsString(), held);
    EXPECT_FALSE(home.EarlierLogFile().isSymbolicLink());
    EXPECT_EQ(home.EarlierLogFile().getSize(), large) << "the large file is the earlier copy";
    EXPECT_LT(home.LogFile().getSize(), 64 * 1024);
}

// The host opens the log more than once in its run, so the file may start
// anew in the middle of it: what it wrote is in the log and its earlier copy.
TEST(ModuleLogFile, UnderAFileSizeLimitTheHostLivesAndTheLogStaysBelowIt)
{
    // The host writes some 7 KB at level 5, more than each limit leaves.
    const struct
    {
        const char* what;
        int64_t limit;
        int64_t before;  // bytes of the log when the host starts
    } cases[] = {
        { "a log already larger than the limit", 8192, 20000 },
        { "a log that reaches the limit while the host runs", 4096, 2000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ModuleHome home("log-limit-");
        home.WriteVerboseLogPrefs();
        WriteOldLog(home.LogFile(), c.before);

        const ChildHostResult run = RunChildHost(home, Info(), c.limit);
        ASSERT_TRUE(run.Ok()) << run.Describe();
        EXPECT_LE(home.LogFile().getSize(), c.limit);
        EXPECT_LE(home.EarlierLogFile().getSize(), std::max(c.limit, c.before));
        const juce::String written = home.EarlierLogFile().loadFileAsString() + home.LogFile().loadFileAsString();
        EXPECT_GT(CountLinesWith(written, kBanner), 0);
        EXPECT_GE(CountLinesWith(written, "HvLog the log file has reached its limit of"), 1) << written;
        EXPECT_GE(CountLinesWith(written, "log lines dropped: the log file was full"), 1) << written;
    }
}

#endif
