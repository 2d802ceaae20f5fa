/*
 * Tests the log from its settings and decorations to the file behind it and the queue in front of
 * it. A line is decorated and goes to the installed writer or the open file if its thread may
 * block; otherwise it waits in a ring until a drain, a direct line or a close writes it. The
 * fixture resets the shared log settings around its tests and records lines, levels and writing
 * threads. Later groups cover the file's size bound, failed writes, a full ring, and repeating
 * lines that are counted and reported after a time. Installing a writer also allows the installing
 * thread to block, which the direct tests rely on.
 */
#include "HvLog.h"
#include "LogCapture.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
// Every test starts from the module's initial settings with a capturing
// writer, and leaves the log closed with those settings back.
class HvLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Closing first ends whatever an earlier test left open, before the settings it was using
        // change.
        HvLogClose();
        HvLogSetLevel(kHvLogInfo);
        HvLogSetDecor(kHvLogDecorTime | kHvLogDecorTag | kHvLogDecorNewlineAfter);
        HvLogSetFlushLevel(kHvLogError);
        HvLogSetWriter(&HvLogTest::Capture, this);
    }
    void TearDown() override
    {
        // The file has to be closed before its folder is removed, as Windows does not delete a
        // file that is open.
        HvLogClose();
        HvLogSetLevel(kHvLogInfo);
        HvLogSetDecor(kHvLogDecorTime | kHvLogDecorTag | kHvLogDecorNewlineAfter);
        HvLogSetFlushLevel(kHvLogError);
        if (!tempDir.empty())
        {
            std::error_code ec;
            // The overload with an error code does not throw, so a folder that cannot be removed
            // does not turn into a test failure.
            std::filesystem::remove_all(tempDir, ec);
        }
    }

    // Runs on whichever thread writes the line, and notes its id so that a test can tell who
    // wrote. It takes no lock of its own.
    static void Capture(void* arg, int level, const char* line)
    {
        auto* self = static_cast<HvLogTest*>(arg);
        self->lines.push_back(line);
        self->levels.push_back(level);
        self->writingThreads.push_back(std::this_thread::get_id());
    }

    // A log file in a fresh temporary folder.
    std::string TempLogPath()
    {
        // An empty path tells the caller that no folder could be made; callers assert on it before
        // opening a log.
        const std::filesystem::path dir = testtmp::MakeFolder("hvlog-");
        if (dir.empty())
            return {};
        // Remembered so that TearDown removes the folder, also when the test stops early at an
        // assertion.
        tempDir = dir.string();
        return (dir / "Velmora 6 log.txt").string();
    }

    // A missing file reads as an empty string, the same as an empty one, so a test that must tell
    // them apart cannot use this alone.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);  // text mode, as the log writes it
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::vector<std::string> lines;
    std::vector<int> levels;
    std::vector<std::thread::id> writingThreads;
    std::string tempDir;
};

bool IsTimeText(const std::string& s)
{
    // "hh:mm:ss.mmm "
    if (s.size() != 13)
        return false;
    const char* shape = "dd:dd:dd.ddd ";
    // A 'd' in the shape asks for a digit; any other character has to match itself, including the
    // blank at the end.
    for (size_t i = 0; i < s.size(); ++i)
        if (shape[i] == 'd' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != shape[i])
            return false;
    return true;
}
}

TEST_F(HvLogTest, DefaultDecorationsAreTimeTagAndNewline)
{
    HvLogInfo("HvfxC", "Reset()");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    // An assertion, because substr throws when its start lies beyond the end of the string.
    ASSERT_GE(line.size(), 13u);
    EXPECT_TRUE(IsTimeText(line.substr(0, 13))) << line;
    EXPECT_EQ(line.substr(13), "HvfxC Reset()\n");
    EXPECT_EQ(levels[0], kHvLogInfo);
}

TEST_F(HvLogTest, EachDecorationInItsPlace)
{
    // Newline, blank and tag come in that order before the text. The closing newline is added
    // unless the text already ends in one, and an empty line gets none. A carriage return does not
    // count as a line end, so "a\r" becomes "a\r\n" unless stripping is on.
    struct
    {
        int decor;
        const char* format;
        const char* expected;
    } cases[] = {
        { 0, "plain %d", "plain 7" },
        { kHvLogDecorNewlineAfter, "ends\n", "ends\n" },
        { kHvLogDecorNewlineAfter, "no end", "no end\n" },
        { kHvLogDecorNewlineAfter, "", "" },
        { kHvLogDecorNewlineBefore | kHvLogDecorBlankBefore | kHvLogDecorTag, "m", "\n T m" },
        { kHvLogDecorBlankBefore, "m", " m" },
        { kHvLogDecorStripCR | kHvLogDecorNewlineAfter, "a\r\nb\r", "a\nb\n" },
        { kHvLogDecorNewlineAfter, "a\r", "a\r\n" },
    };
    for (const auto& c : cases)
    {
        lines.clear();
        HvLogSetDecor(c.decor);
        // The 7 is passed for formats without %d as well; printf-style formatting ignores
        // arguments it has no use for.
        HvLogWrite("T", kHvLogInfo, c.format, 7);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.expected) << "decor " << c.decor;
    }
}

TEST_F(HvLogTest, DateAndThreadDecorations)
{
    HvLogSetDecor(kHvLogDecorDate | kHvLogDecorTime | kHvLogDecorThread);
    HvLogInfo("T", "x");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    // "MM-DD-YYYY hh:mm:ss.mmm xxxxxxxx x"
    ASSERT_EQ(line.size(), 11u + 13u + 9u + 1u) << line;
    EXPECT_EQ(line[2], '-');
    EXPECT_EQ(line[5], '-');
    EXPECT_EQ(line[10], ' ');
    EXPECT_TRUE(IsTimeText(line.substr(11, 13)));
    char id[16];
    // Eight hex digits padded with zeros, so the columns after the id stay in line.
    std::snprintf(id, sizeof id, "%08x ", HvLogThreadId());
    EXPECT_EQ(line.substr(24, 9), id);
    EXPECT_EQ(line.substr(33), "x");
}

TEST_F(HvLogTest, ThreadSwitchMarksTheFirstLineAfterAChange)
{
    HvLogSetDecor(kHvLogDecorThreadSwitch);
    HvLogInfo("T", "a");  // may or may not follow another thread's line
    HvLogInfo("T", "b");
    // This thread may not block, so its line waits in the queue. Logging "d" here writes "c"
    // first, which is why five lines arrive without a drain.
    std::thread other([] { HvLogInfo("T", "c"); });
    other.join();
    HvLogInfo("T", "d");
    HvLogInfo("T", "e");
    ASSERT_EQ(lines.size(), 5u);
    // A blank stands where the mark would be, so text keeps its column whether or not the thread
    // changed.
    EXPECT_EQ(lines[1], " b");
    EXPECT_EQ(lines[2], "!c");
    EXPECT_EQ(lines[3], "!d");
    EXPECT_EQ(lines[4], " e");
}

TEST_F(HvLogTest, TooLargeMessageIsReplacedAndKeepsItsDecorations)
{
    HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
    // "Tag " leaves 1020 characters: a message that needs them all is too large.
    const std::string tooLarge(1020, 'x');
    HvLogInfo("Tag", "%s", tooLarge.c_str());
    ASSERT_EQ(lines.size(), 1u);
    // The text is replaced as a whole rather than cut, and tag and newline are still added around
    // it.
    EXPECT_EQ(lines[0], "Tag *log message too large*\n");

    // One less fits, and its newline fills the line to exactly 1024 characters.
    lines.clear();
    const std::string fits(1019, 'x');
    // 4 for the tag, 1019 of text and 1 for the newline make 1024.
    HvLogInfo("Tag", "%s", fits.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Tag " + fits + "\n");
    EXPECT_EQ(lines[0].size(), 1024u);

    // Decorations filling the whole line leave no room for the replacement.
    lines.clear();
    const std::string hugeTag(1100, 't');
    HvLogInfo(hugeTag.c_str(), "m");
    ASSERT_EQ(lines.size(), 1u);
    // The tag alone is cut at 1024 characters; neither the message nor the newline gets in.
    EXPECT_EQ(lines[0], hugeTag.substr(0, 1024));
}

TEST_F(HvLogTest, NothingIsWrittenWithoutAWriter)
{
    HvLogSetWriter(nullptr, nullptr);
    EXPECT_FALSE(HvLogIsOpen());
    HvLogCritical("T", "%s", "dropped");
    // Putting the writer back shows that the line was dropped and not kept for the next writer.
    HvLogSetWriter(&HvLogTest::Capture, this);
    EXPECT_TRUE(lines.empty());
}

TEST_F(HvLogTest, LevelsAreLimitedAndTheMacroTestsBeforeFormatting)
{
    // Both levels are held to 0 to 5, so 9 becomes 5 and -3 becomes 0. The decorations are a set
    // of bits and are stored as given.
    HvLogSetLevel(9);
    EXPECT_EQ(HvLogGetLevel(), 5);
    HvLogSetLevel(-3);
    EXPECT_EQ(HvLogGetLevel(), 0);
    HvLogSetFlushLevel(-1);
    EXPECT_EQ(HvLogGetFlushLevel(), 0);
    HvLogSetFlushLevel(12);
    EXPECT_EQ(HvLogGetFlushLevel(), 5);
    HvLogSetDecor(0x7fff);
    EXPECT_EQ(HvLogGetDecor(), 0x7fff);

    HvLogSetDecor(0);
    int formatted = 0;
    // Counts how often the argument is evaluated. If the macro called the log function first and
    // tested the level there, the count would rise for the dropped line too.
    auto count = [&formatted] { return ++formatted; };
    HvLogSetLevel(kHvLogError);
    HV_LOG(kHvLogDebug, "T", "%d", count());
    EXPECT_EQ(formatted, 0);
    EXPECT_TRUE(lines.empty());
    HV_LOG(kHvLogError, "T", "%d", count());
    EXPECT_EQ(formatted, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "1");
}

TEST_F(HvLogTest, NumbersUseADecimalPointWhateverTheLocale)
{
    HvLogSetDecor(0);
    HvLogInfo("T", "%.2f %g", 1.5, 0.25);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "1.50 0.25");
}

TEST_F(HvLogTest, StartBannerHasItsOwnDecorationsAndRestoresTheOthers)
{
    HvLogSetLevel(kHvLogDebug);
    // The banner carries date and time whatever decorations are set, so they have to be swapped
    // for one line and then put back.
    HvLogStartBanner();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(levels[0], kHvLogNone);
    const std::string& line = lines[0];
    // One newline, 11 characters of date and 13 of time come before the tag, which therefore
    // starts at 25. The first dash of the date is at 3.
    ASSERT_GT(line.size(), 25u);
    EXPECT_EQ(line[0], '\n');
    EXPECT_EQ(line[3], '-');
    EXPECT_TRUE(IsTimeText(line.substr(12, 13))) << line;
    EXPECT_EQ(line.substr(25), "HvLog ============================== Log started at level 4\n");
    EXPECT_EQ(HvLogGetDecor(), kHvLogDecorTime | kHvLogDecorTag | kHvLogDecorNewlineAfter);
}

TEST_F(HvLogTest, FileGetsLinesAndOnlyLowLevelsAreFlushedAtOnce)
{
    const std::string path = TempLogPath();
    ASSERT_FALSE(path.empty());
    HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
    HvLogSetLevel(kHvLogDetailed);
    ASSERT_TRUE(HvLogOpenFile(path.c_str()));
    EXPECT_TRUE(HvLogIsOpen());

    HvLogDetailed("T", "detailed");
    // The flush level is Error, so this more detailed line may wait. The error that follows
    // flushes the stream and takes the waiting line with it, in order.
    EXPECT_EQ(ReadFile(path), "");  // still in the stream's buffer
    HvLogError("T", "error");
    EXPECT_EQ(ReadFile(path), "T detailed\nT error\n");

    HvLogClose();
    EXPECT_FALSE(HvLogIsOpen());
    // With the file closed this line has nowhere to go and is dropped, though an error would
    // otherwise be flushed at once.
    HvLogError("T", "after close");
    EXPECT_EQ(ReadFile(path), "T detailed\nT error\n");

    // Re-opening appends.
    ASSERT_TRUE(HvLogOpenFile(path.c_str()));
    HvLogCritical("T", "again");
    HvLogClose();
    EXPECT_EQ(ReadFile(path), "T detailed\nT error\nT again\n");
}

TEST_F(HvLogTest, FileThatCannotBeOpenedLeavesTheLogClosed)
{
    // The fixture's writer is removed first, so that the open state below depends on the file
    // alone.
    HvLogSetWriter(nullptr, nullptr);
    EXPECT_FALSE(HvLogOpenFile("/nonexistent-folder/sub/log.txt"));
    EXPECT_FALSE(HvLogIsOpen());
}

TEST_F(HvLogTest, LinesFromManyThreadsStayWhole)
{
    const std::string path = TempLogPath();
    ASSERT_FALSE(path.empty());
    HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
    ASSERT_TRUE(HvLogOpenFile(path.c_str()));
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Without this permission the lines would go through the ring, and the test would not
            // have several threads writing the file at once.
            HvLogAllowBlockingIo();  // each writes to the file itself
            for (int i = 0; i < kLines; ++i)
                HvLogInfo("T", "thread %d line %d", t, i);
        });
    for (auto& th : threads)
        th.join();
    // Comes after the joins, so the last lines are in before the file closes.
    HvLogClose();

    std::istringstream in(ReadFile(path));
    std::string line;
    int count = 0;
    while (std::getline(in, line))
    {
        int t = -1, i = -1;
        // Both numbers must be found; a line cut into by another thread would fail to parse or
        // upset the total.
        EXPECT_EQ(std::sscanf(line.c_str(), "T thread %d line %d", &t, &i), 2) << line;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

// ---------------------------------------------------------------------------
// The file's bound and failed writes.

namespace
{
int CountLinesStartingWith(const std::string& text, const std::string& start)
{
    std::istringstream in(text);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        count += line.compare(0, start.size(), start) == 0 ? 1 : 0;
    return count;
}
}

TEST_F(HvLogTest, TheFileNeverGrowsPastItsBoundAndCountsWhatItDropped)
{
    const std::string path = TempLogPath();
    ASSERT_FALSE(path.empty());
    HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
    ASSERT_TRUE(HvLogOpenFile(path.c_str()));
    const std::string filler(1000, 'x');
    // A line takes 1009 characters, so this many come to more than the bound, with 300 lines or
    // more to spare.
    const int sent = static_cast<int>(kHvLogFileMaxBytes / 1000) + 300;
    for (int i = 0; i < sent; ++i)
        HvLogInfo("T", "%05d %s", i, filler.c_str());
    HvLogClose();

    const std::string text = ReadFile(path);
    EXPECT_LE(static_cast<long long>(text.size()), kHvLogFileMaxBytes);
    const int written = CountLinesStartingWith(text, "T ");
    EXPECT_GT(written, 0);
    EXPECT_LT(written, sent);
    char last[16];
    // If the last number present is one less than the number of lines, the lines kept are the
    // first ones, without a gap.
    std::snprintf(last, sizeof last, "T %05d ", written - 1);
    EXPECT_EQ(CountLinesStartingWith(text, last), 1) << "the first lines, in order";
    // The notice appears once, not for each line dropped after it.
    EXPECT_EQ(CountLinesStartingWith(text, "HvLog the log file has reached its limit of "), 1);
    const std::string count = "HvLog " + std::to_string(sent - written) + " log lines dropped: the log file was full\n";
    EXPECT_GE(text.size(), count.size());
    // The count is the last line, written on closing, so the bound must leave room for it. The
    // std::min keeps the subtraction from wrapping when the text is shorter than expected.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), count.size())), count);
}

#ifndef _WIN32
// A full disk, in a small file system of its own (a mount namespace of a
// child process, which only root may make): the lines that could not be
// written are counted, and once there is room again the log goes on and says
// how many.
TEST_F(HvLogTest, WritesThatFailAreCountedAndTheLogGoesOn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a file system of its own needs root";
    const std::string path = TempLogPath();
    ASSERT_FALSE(path.empty());
    const std::string small = tempDir + "/small";
    const std::string log = small + "/Velmora 6 log.txt";
    const std::string filler = small + "/filler";
    const std::string copy = tempDir + "/copy.txt";
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    const int kFailing = 50;
    // The child ends through _exit on its own paths, so it neither runs the fixture's cleanup nor
    // reports test results a second time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Making the mounts private keeps the small file system from showing up in the parent's
        // namespace. Exit code 77 tells the parent to skip, as this is a limit of the machine and
        // not a failure.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        // Fills the file system up.
        const int fill = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
        static char block[4096];
        // Writes until the file system refuses; write then returns -1 and the loop ends.
        while (write(fill, block, sizeof block) > 0)
        {
        }
        // Space is freed when a file has neither a name nor an open descriptor, so without this
        // close the unlink below would make no room.
        close(fill);
        HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
        if (!HvLogOpenFile(log.c_str()))
            _exit(2);
        for (int i = 0; i < kFailing; ++i)
            HvLogError("T", "line %d", i);  // flushed at once, and failing
        // From here on writes can succeed again, and the log has to carry on with the same open
        // file.
        unlink(filler.c_str());
        HvLogError("T", "after");
        HvLogClose();
        // The parent cannot see the small file system, so the log is copied to the folder both can
        // reach.
        std::ifstream in(log, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        out.close();  // _exit runs no destructor
        _exit(out.good() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before the exit code, which has a meaning only for a process that ended by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "the writing process ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace or tmpfs here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // None of the 50 failed lines turns up later; their number follows the first line that got
    // through.
    EXPECT_EQ(ReadFile(copy), "T after\nHvLog " + std::to_string(kFailing) + " log lines lost: writing the log file failed\n");
}
#endif

// ---------------------------------------------------------------------------
// Threads that may not block: their lines wait in the ring for a drain on a
// thread that may.

namespace
{
// Runs body on a new thread, which has not said it may block (as a host's
// audio thread), and waits for it.
template <typename Body>
void OnAudioThread(Body body)
{
    // Permission to block belongs to a thread, so a new one starts without it. After the join its
    // lines are in the ring, or counted as dropped.
    std::thread audio(body);
    audio.join();
}

// One place in the code that may write its line every block.
void WriteRepeatingLine(int value)
{
    // The count of repeats belongs to this place in the code, so the tests that call this function
    // share one site.
    HV_LOG_REPEAT(kHvLogError, "Fx", "value %d ignored", value);
}

int CountContaining(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}
}

TEST_F(HvLogTest, ALineOfAThreadThatMayNotBlockReachesTheFileOnlyAtADrain)
{
    const std::string path = TempLogPath();
    ASSERT_FALSE(path.empty());
    HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
    HvLogSetLevel(kHvLogDetailed);
    // With this setting, a line that is missing from the file was not written at all, rather than
    // left in the stream's buffer.
    HvLogSetFlushLevel(kHvLogDetailed);  // every line written is flushed at once
    ASSERT_TRUE(HvLogOpenFile(path.c_str()));

    OnAudioThread([] {
        EXPECT_FALSE(HvLogBlockingIoAllowed());
        HvLogError("Audio", "bad value");
        HvLogDetailed("Audio", "overrun");
        HvLogDrain();  // may not block here: does nothing
    });
    // Had the audio thread written the file, the flush would have put it there.
    EXPECT_EQ(ReadFile(path), "");
    // This thread may block, because the fixture installed its writer here, so this drain does
    // write.
    HvLogDrain();
    EXPECT_EQ(ReadFile(path), "Audio bad value\nAudio overrun\n");
    HvLogClose();
}

TEST_F(HvLogTest, OnlyThreadsThatMayBlockCallTheWriterAndQueuedLinesKeepTheirOrder)
{
    HvLogSetDecor(0);
    const std::thread::id main = std::this_thread::get_id();
    EXPECT_TRUE(HvLogBlockingIoAllowed()) << "installing a writer allows the installing thread";
    HvLogInfo("T", "1");
    OnAudioThread([] {
        HvLogInfo("T", "2");
        HvLogInfo("T", "3");
    });
    // The two lines of the other thread are still in the ring, as nothing has drained it.
    EXPECT_EQ(lines, (std::vector<std::string> { "1" }));
    HvLogInfo("T", "4");  // a direct line first writes what waits
    EXPECT_EQ(lines, (std::vector<std::string> { "1", "2", "3", "4" }));
    for (const std::thread::id& writer : writingThreads)
        EXPECT_EQ(writer, main);
}

TEST_F(HvLogTest, ClosingTheLogWritesWhatIsQueued)
{
    const std::string path = TempLogPath();
    ASSERT_FALSE(path.empty());
    HvLogSetDecor(0);
    ASSERT_TRUE(HvLogOpenFile(path.c_str()));
    OnAudioThread([] { HvLogInfo("T", "late"); });
    HvLogClose();
    // No drain was called: closing has to empty the ring before it lets go of the file.
    EXPECT_EQ(ReadFile(path), "late");
}

TEST_F(HvLogTest, AFullRingDropsLinesAndTheDrainSaysHowMany)
{
    HvLogSetDecor(kHvLogDecorTag);
    constexpr int kExtra = 10;
    OnAudioThread([] {
        // Nothing drains in the meantime, so the ring fills up and the last 10 lines find no slot.
        for (int i = 0; i < kHvLogQueueSlots + kExtra; ++i)
            HvLogInfo("T", "%d", i);
    });
    HvLogDrain();
    // One line for each slot and one more with the number dropped.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kHvLogQueueSlots) + 1);
    // The oldest lines are kept and new ones dropped, so the numbers run from 0 without a gap.
    for (int i = 0; i < kHvLogQueueSlots; ++i)
        EXPECT_EQ(lines[static_cast<size_t>(i)], "T " + std::to_string(i));
    EXPECT_EQ(lines.back(), "HvLog 10 log lines dropped");
    EXPECT_EQ(levels.back(), kHvLogError);

    // The ring is free again, and the count starts over.
    lines.clear();
    OnAudioThread([] { HvLogInfo("T", "after"); });
    HvLogDrain();
    EXPECT_EQ(lines, (std::vector<std::string> { "T after" }));
}

TEST_F(HvLogTest, ManyThreadsQueueingWhileOneDrainsLoseNoLineUncounted)
{
    HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    // Goes down as each thread finishes, which lets this thread drain while the others are still
    // queueing.
    std::atomic<int> running { kThreads };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kLines; ++i)
                HvLogInfo("T", "thread %d line %d", t, i);
            --running;
        });
    while (running.load() > 0)
        HvLogDrain();
    for (auto& th : threads)
        th.join();
    // Lines may have been queued after the last drain in the loop; with the threads joined,
    // nothing comes after this one.
    HvLogDrain();

    int written = 0;
    int dropped = 0;
    // Holds the lowest number each thread may show next. Dropped lines leave gaps, so after 5 a 9
    // is accepted, but a 4 or a second 5 is not.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines)
    {
        int t = -1, i = -1, n = 0;
        if (std::sscanf(line.c_str(), "T thread %d line %d", &t, &i) == 2)
        {
            ASSERT_TRUE(t >= 0 && t < kThreads) << line;
            // Whole, and in each thread's own order.
            EXPECT_GT(i, next[static_cast<size_t>(t)] - 1) << line;
            next[static_cast<size_t>(t)] = i + 1;
            ++written;
        }
        else if (std::sscanf(line.c_str(), "HvLog %d log lines dropped", &n) == 1)
            dropped += n;
        else
            ADD_FAILURE() << "unexpected line: " << line;
    }
    // Whatever the timing, 4 * 2000 = 8000 lines are either written or counted as dropped.
    EXPECT_EQ(written + dropped, kThreads * kLines);
}

TEST_F(HvLogTest, ARepeatingLineIsWrittenOnceThenCountedAndReportedWhenItsTimeHasCome)
{
    // Puts the time of the repeat reports in the test's hands, so the interval can be stepped
    // through without waiting.
    LogTestClock clock;
    HvLogSetDecor(kHvLogDecorTag);
    OnAudioThread([] {
        for (int i = 0; i < 100; ++i)
            WriteRepeatingLine(i);
    });
    HvLogDrain();
    // The first of the 100 calls is written and holds the site; the other 99 are counted without a
    // line of their own.
    EXPECT_EQ(lines, (std::vector<std::string> { "Fx value 0 ignored" }));

    // One millisecond short of the interval, to pin down the moment at which the report falls due.
    clock.Advance(kHvLogRepeatReportMs - 1);
    HvLogDrain();
    EXPECT_EQ(lines.size(), 1u) << "reported at most once every kHvLogRepeatReportMs";

    clock.Advance(1);
    HvLogDrain();
    ASSERT_EQ(lines.size(), 2u);
    // The report repeats the text of the line that was written, value 0, not that of the latest
    // call.
    EXPECT_EQ(lines[1], "Fx value 0 ignored ... repeated 99 more times");
    EXPECT_EQ(levels[1], kHvLogError);

    // Reported: the next one is written anew, and a quiet site reports nothing.
    OnAudioThread([] { WriteRepeatingLine(7); });
    clock.Advance(kHvLogRepeatReportMs);
    HvLogDrain();
    // The third line is the new one. It had no repeats, so the interval passing adds no report.
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Fx value 7 ignored");
}

TEST_F(HvLogTest, ClosingOrChangingTheWriterReportsEveryCountAtOnce)
{
    LogTestClock clock;
    const std::string path = TempLogPath();
    ASSERT_FALSE(path.empty());
    HvLogSetDecor(kHvLogDecorTag | kHvLogDecorNewlineAfter);
    ASSERT_TRUE(HvLogOpenFile(path.c_str()));
    OnAudioThread([] {
        for (int i = 0; i < 3; ++i)
            WriteRepeatingLine(i);
    });
    // The clock has not moved, so it is closing, and not the interval, that brings out the count
    // of 2 for the calls after the first.
    HvLogClose();
    EXPECT_EQ(ReadFile(path), "Fx value 0 ignored\nFx value 0 ignored ... repeated 2 more times\n");

    // A new writer starts with every site free.
    HvLogSetWriter(&HvLogTest::Capture, this);
    // If the site were still held from before, this line would be counted and not written.
    WriteRepeatingLine(5);
    EXPECT_EQ(CountContaining(lines, "Fx value 5 ignored"), 1);
}

TEST_F(HvLogTest, ARepeatingLineBelowTheLevelOrWithoutAWriterIsNeitherWrittenNorCounted)
{
    LogTestClock clock;
    HvLogSetDecor(kHvLogDecorTag);
    HvLogSetLevel(kHvLogCritical);
    // Below the level, the call must not take the site; otherwise the line with value 3 would
    // count as a repeat and never appear.
    WriteRepeatingLine(1);
    HvLogSetLevel(kHvLogError);
    HvLogSetWriter(nullptr, nullptr);
    WriteRepeatingLine(2);
    HvLogSetWriter(&HvLogTest::Capture, this);
    WriteRepeatingLine(3);
    // The interval passes so that any count kept from the first two calls would come out as a
    // second line.
    clock.Advance(kHvLogRepeatReportMs);
    HvLogDrain();
    EXPECT_EQ(lines, (std::vector<std::string> { "Fx value 3 ignored" }));
}

TEST(HvLogUtil, StripCRAndStrCopy)
{
    char line[] = "\ra\r\rb\r";
    // Removes carriage returns in place wherever they stand: at the start, two in a row, and at
    // the end.
    HvLogStripCR(line);
    EXPECT_STREQ(line, "ab");

    char dst[4] = { 'z', 'z', 'z', 'z' };
    // Four bytes hold three characters and the terminator, so the copy is cut but still ends
    // properly.
    HvLogStrCopy(dst, "abcdef", sizeof dst);
    EXPECT_STREQ(dst, "abc");
    HvLogStrCopy(dst, "", sizeof dst);
    EXPECT_STREQ(dst, "");
    HvLogStrCopy(dst, "q", 0);  // no room: untouched
    EXPECT_STREQ(dst, "");
}
