// The platform layer, on whichever system the tests run (Linux, or Windows
// under Wine): the same expectations hold for every implementation.
#include "HvPlatform.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
// Declared apart from its definition because GCC does not accept the attribute in this place on a
// definition. With it the compiler checks the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = HvPlatformFormatV(text, sizeof text, format, args);
    va_end(args);
    EXPECT_GE(n, 0);
    // Also fails for a text that did not fit: the returned length would then exceed the 255
    // characters stored.
    EXPECT_EQ(static_cast<size_t>(n), strlen(text));
    return text;
}

// Runs each test with a decimal-comma LC_NUMERIC (names for glibc and for the
// Windows runtime) and puts the previous one back.
class HvPlatformCommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* current = setlocale(LC_NUMERIC, nullptr);
        // Copied at once, because the string setlocale returns may be overwritten by the next
        // call, and the loop below makes several.
        previous = current != nullptr ? current : "C";
        const char* names[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252", "de-DE" };
        for (const char* name : names)
            if (setlocale(LC_NUMERIC, name) != nullptr)
            {
                // The first installed locale ends the search, even if its decimal point turns out
                // not to be a comma; haveComma then stays false.
                haveComma = localeconv()->decimal_point[0] == ',';
                break;
            }
    }
    // The locale belongs to the whole process, so leaving it changed would reach the tests that
    // run afterwards.
    void TearDown() override { setlocale(LC_NUMERIC, previous.c_str()); }

    std::string previous;
    // False when none of the names is installed. A test that proves nothing without the comma
    // skips itself; the others hold in either locale and run anyway.
    bool haveComma = false;
};

struct FormatCase
{
    const char* format;
    double value;
    const char* expected;
};

TEST_F(HvPlatformCommaLocale, FloatingPointTextsAreThoseOfTheCLocale)
{
    if (!haveComma)
        GTEST_SKIP() << "no decimal-comma locale installed";
    char own[32];
    // Shows that the comma is in force for the runtime's own snprintf. Without this the cases
    // below could pass simply because the locale had no effect.
    snprintf(own, sizeof own, "%.1f", 1.5);
    ASSERT_STREQ(own, "1,5") << "the locale does not reach the runtime's own formatting";

    // Ties of exactly representable values round to even, exponents have at
    // least two digits: the same texts on every system.
    const FormatCase cases[] = {
        { "%.1f", -3.25, "-3.2" },
        { "%.1f", 0.35, "0.3" },  // 0.35 is slightly below the tie
        { "%.0f", 0.5, "0" },
        { "%.0f", 2.5, "2" },
        { "%.2f", 1.5, "1.50" },
        { "%.02f", 6.05f, "6.05" },
        { "%g", 1e-5, "1e-05" },
        { "%g", 123456789.0, "1.23457e+08" },
        { "%e", 12345.678, "1.234568e+04" },
        { "%G", 0.000123, "0.000123" },
        { "%8.3f|", -2.0, "  -2.000|" },
        { "%-8.1f|", 2.0, "2.0     |" },
        { "%+.3g", 3.14159, "+3.14" },
        { "%#.0f", 3.0, "3." },
        { "%08.2f", -1.5, "-0001.50" },
        { "%f", std::numeric_limits<double>::infinity(), "inf" },
        { "%f", -std::numeric_limits<double>::infinity(), "-inf" },
        { "%.1f", std::numeric_limits<double>::quiet_NaN(), "nan" },
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

TEST_F(HvPlatformCommaLocale, MixedFormatsKeepTheirOtherCharacters)
{
    // The comma inside "a,b" must stay while the number gets a point, so turning commas into
    // points over the finished text would not do.
    EXPECT_EQ(Format("%s=%.2f, %d%% %c", "a,b", 0.25, -7, 'x'), "a,b=0.25, -7% x");
    // Each * takes an int of its own before the value: width 7 and precision 2 for 3.14159, then
    // width 4 for 5. Missing one would shift all later arguments.
    EXPECT_EQ(Format("%*.*f|%-*d|", 7, 2, 3.14159, 4, 5), "   3.14|5   |");
    EXPECT_EQ(Format("%lld %llu", -9000000000LL, 18446744073709551615ULL), "-9000000000 18446744073709551615");
    // long has 8 bytes on 64-bit Linux and 4 on Windows, so %ld must be read by the system's own
    // size. The octal of 8 is 10.
    EXPECT_EQ(Format("%08x %X %o %ld %hd", 0xbeefu, 0xABCu, 8u, -123456L, static_cast<short>(-3)),
              "0000beef ABC 10 -123456 -3");
    EXPECT_EQ(Format("%5s|%-5s|%.2s", "ab", "cd", "xyz"), "   ab|cd   |xy");
    EXPECT_EQ(Format("%s", ""), "");
    EXPECT_EQ(Format("no conversions"), "no conversions");
}

TEST(HvPlatformFormat, CutTextIsTerminatedAndTheFullLengthReturned)
{
    char text[8];
    // Filled with a non-zero character, so that a terminator found later was written by the call.
    memset(text, 'z', sizeof text);
    // The full text "abcdef-1234" has 11 characters. Of the 8 places 7 take text and the last the
    // terminator, which leaves "abcdef-".
    EXPECT_EQ(HvPlatformFormat(text, sizeof text, "%s-%d", "abcdef", 1234), 11);
    EXPECT_STREQ(text, "abcdef-");

    memset(text, 'z', sizeof text);
    EXPECT_EQ(HvPlatformFormat(text, sizeof text, "%.3f", 3.14159), 5);
    EXPECT_STREQ(text, "3.142");

    // Cut inside a floating-point conversion.
    memset(text, 'z', sizeof text);
    // "x2.5000" has 7 characters; a size of 5 keeps 4 of them, although the buffer itself is
    // larger.
    EXPECT_EQ(HvPlatformFormat(text, 5, "x%.4f", 2.5), 7);
    EXPECT_STREQ(text, "x2.5");

    // Exactly filling: the terminator takes the last place.
    EXPECT_EQ(HvPlatformFormat(text, sizeof text, "%s", "1234567"), 7);
    EXPECT_STREQ(text, "1234567");
    // One character more than fits: the stored text is the same as before, and just the returned 8
    // tells that it was cut.
    EXPECT_EQ(HvPlatformFormat(text, sizeof text, "%s", "12345678"), 8);
    EXPECT_STREQ(text, "1234567");

    // Only measuring.
    EXPECT_EQ(HvPlatformFormat(nullptr, 0, "%d %s", 100, "abc"), 7);
    // Set again so that the check below sees the terminator of this call. A size of 1 has room for
    // nothing else, yet the length 3 is still returned.
    text[0] = 'z';
    EXPECT_EQ(HvPlatformFormat(text, 1, "%d", 100), 3);
    EXPECT_EQ(text[0], '\0');
}

TEST(HvPlatformFormat, LongTextsAreFormattedWhole)
{
    const std::string word(3000, 'w');
    std::vector<char> text(4000);
    // One "<", 3000 letters, "> " and "0.5" make 3006 characters, so a fixed inner buffer smaller
    // than that would show here.
    EXPECT_EQ(HvPlatformFormat(text.data(), text.size(), "<%s> %.1f", word.c_str(), 0.5), 3000 + 6);
    EXPECT_EQ(std::string(text.data()), "<" + word + "> 0.5");
}

struct ParseCase
{
    const char* text;
    double value;
    // Characters up to the returned end, leading blanks included: "  +0.25 dB" gives 2 + 5 = 7. It
    // is 0 where no number was found.
    size_t consumed;
};

TEST_F(HvPlatformCommaLocale, ParsingReadsTheCLocalesNumbers)
{
    const ParseCase cases[] = {
        { "1.5", 1.5, 3 },
        { "-3.5e2xyz", -350.0, 6 },
        { "  +0.25 dB", 0.25, 7 },
        { "1,5", 1.0, 1 },
        { ".5", 0.5, 2 },
        { "7.", 7.0, 2 },
        { "1e-3", 0.001, 4 },
        { "abc", 0.0, 0 },
        { "", 0.0, 0 },
        { "-", 0.0, 0 },
    };
    // "1,5" is the telling case: under a comma locale the runtime's own strtod would read 1.5 and
    // take 3 characters, while here reading stops before the comma with 1.0.
    for (const ParseCase& c : cases)
    {
        char* end = nullptr;
        EXPECT_DOUBLE_EQ(HvPlatformParseDouble(c.text, &end), c.value) << '"' << c.text << '"';
        // Text without a number must set end to its start, as strtod does, so callers can tell
        // "abc" from a real zero.
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << '"' << c.text << '"';
    }
    EXPECT_DOUBLE_EQ(HvPlatformParseDouble("0.1", nullptr), 0.1);
}

TEST(HvPlatformParse, FormattedValuesReadBackExactly)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    for (int i = 0; i < 200; ++i)
    {
        const double x = value(random);
        char text[64];
        HvPlatformFormat(text, sizeof text, "%.17g", x);
        // Compared exactly, not nearly: 17 significant digits are enough to name one double, so
        // any difference is an error in formatting or parsing.
        EXPECT_EQ(HvPlatformParseDouble(text, nullptr), x) << text;
    }
}

TEST(HvPlatformLock, OwnerMayEnterAgainAndOthersWait)
{
    HvCriticalSection cs;
    HvCriticalSectionInit(&cs);
    HvCriticalSectionEnter(&cs);
    HvCriticalSectionEnter(&cs);  // recursive: must not deadlock
    // Left as often as it was entered. One Leave too few would keep the lock with this thread, and
    // the threads below would wait forever.
    HvCriticalSectionLeave(&cs);
    HvCriticalSectionLeave(&cs);

    // Unsynchronised read-modify-write under the lock from several threads.
    long counter = 0;
    const int perThread = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < perThread; ++i)
            {
                HvCriticalSectionEnter(&cs);
                const long seen = counter;
                // Keeps the compiler from merging the load and the store, but does nothing between
                // threads. Two threads inside at once could thus lose an addition, and only the
                // lock prevents that.
                std::atomic_signal_fence(std::memory_order_seq_cst);
                counter = seen + 1;
                HvCriticalSectionLeave(&cs);
            }
        });
    // All threads must have ended before the counter is read without the lock, and before the lock
    // is deleted.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 4L * perThread);
    HvCriticalSectionDelete(&cs);
}

TEST(HvPlatformClock, CounterRunsForwardAtItsFrequency)
{
    const int64_t frequency = HvPlatformCounterFrequency();
    ASSERT_GT(frequency, 0);
    using Steady = std::chrono::steady_clock;
    const auto seconds = [](Steady::time_point a, Steady::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    const auto counted = [frequency](int64_t a, int64_t b) {
        // Converted before dividing: whole-number division would turn 20 ms into 0 seconds.
        return static_cast<double>(b - a) / static_cast<double>(frequency);
    };
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    // Two nested pairs of readings against the standard library's steady
    // clock: the counter's interval encloses the steady one in the first and
    // lies inside it in the second, whatever the scheduler does in between.
    // A counter that runs slower than its frequency fails the first, a faster
    // one the second (the margins cover the clocks' resolutions).
    const int64_t outerStart = HvPlatformCounter();
    const Steady::time_point innerStart = Steady::now();
    pause();
    const Steady::time_point innerStop = Steady::now();
    const int64_t outerStop = HvPlatformCounter();
    EXPECT_GT(outerStop, outerStart);
    // For a steady interval of 0.020 s the counter must show at least 0.95 * 0.020 - 0.0001 =
    // 0.0189 s. A longer sleep raises both sides.
    EXPECT_GE(counted(outerStart, outerStop), 0.95 * seconds(innerStart, innerStop) - 1e-4);

    const Steady::time_point wideStart = Steady::now();
    const int64_t narrowStart = HvPlatformCounter();
    pause();
    const int64_t narrowStop = HvPlatformCounter();
    const Steady::time_point wideStop = Steady::now();
    // The upper limit: for 0.020 s at most 1.05 * 0.020 + 0.0001 = 0.0211 s.
    EXPECT_LE(counted(narrowStart, narrowStop), 1.05 * seconds(wideStart, wideStop) + 1e-4);
}

TEST(HvPlatformClock, LocalTimeIsTheCalendarsTime)
{
    // Read the clock twice around the C library's local time; a pair in
    // different minutes straddles a boundary and is read again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        HvLocalTime before {};
        HvPlatformLocalTime(&before);
        const std::time_t seconds = std::time(nullptr);
        // Copied at once, because localtime returns a pointer to storage that a later call may
        // overwrite.
        const std::tm local = *std::localtime(&seconds);
        HvLocalTime after {};
        HvPlatformLocalTime(&after);
        // If both outer readings lie in the same minute, so does the one between them, and all
        // fields down to the minute must agree. Seconds may still differ and are checked by range
        // alone.
        if (before.minute != after.minute)
            continue;
        // The C library counts years from 1900 and months from 0, while HvLocalTime holds the
        // calendar's own numbers. Weekdays are the same in both, with Sunday as 0.
        EXPECT_EQ(before.year, local.tm_year + 1900);
        EXPECT_EQ(before.month, local.tm_mon + 1);
        EXPECT_EQ(before.day, local.tm_mday);
        EXPECT_EQ(before.dayOfWeek, local.tm_wday);
        EXPECT_EQ(before.hour, local.tm_hour);
        EXPECT_EQ(before.minute, local.tm_min);
        EXPECT_GE(before.second, 0);
        // 60 and not 59, which leaves room for a leap second.
        EXPECT_LE(before.second, 60);
        EXPECT_GE(before.millisecond, 0);
        EXPECT_LE(before.millisecond, 999);
        return;
    }
    ADD_FAILURE() << "the clock kept crossing minutes";
}

TEST(HvPlatformThread, IdentifiersTellThreadsApart)
{
    const uint32_t mine = HvPlatformThreadId();
    EXPECT_EQ(HvPlatformThreadId(), mine);
    // Starts equal to mine, so the test fails if the thread does not store its identifier. The
    // join comes before the comparison, which makes the plain variable enough.
    uint32_t other = mine;
    std::thread([&] { other = HvPlatformThreadId(); }).join();
    EXPECT_NE(other, mine);
}

TEST(HvPlatformFile, FlushedLinesAreInTheFile)
{
    namespace fs = std::filesystem;
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const fs::path path = folder.path / "flushed.txt";

    FILE* f = fopen(path.string().c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("first line\n", f);
    EXPECT_TRUE(HvPlatformFlushFile(f));
    // Read while f is still open, so the line can have reached the file only through the flush and
    // not through fclose.
    std::ifstream in(path);  // text mode: the line end of the system
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "first line\n");
    fclose(f);

    EXPECT_FALSE(HvPlatformFlushFile(nullptr));
}

TEST(HvPlatformFile, OpensAFileByItsUtf8Path)
{
    namespace fs = std::filesystem;
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const fs::path& dir = folder.path;
    // A user folder may hold characters outside any ANSI code page.
    const std::string name = "\xc3\x86r\xc3\xb8 \xe6\x97\xa5\xe6\x9c\xac log.txt";
    const fs::path path = dir / fs::u8path(name);
    std::error_code ec;

    // The path is joined as UTF-8 text, and mode "a" creates the file. The check through
    // std::filesystem then shows that it got exactly this name and not one garbled by a code page.
    FILE* f = HvPlatformOpenFile((dir.u8string() + "/" + name).c_str(), "a");
    ASSERT_NE(f, nullptr);
    fputs("line\n", f);
    fclose(f);
    EXPECT_TRUE(fs::exists(path, ec));
    EXPECT_EQ(HvPlatformOpenFile((dir.u8string() + "/missing/x.txt").c_str(), "r"), nullptr);
    EXPECT_EQ(HvPlatformOpenFile(nullptr, "r"), nullptr);
}

TEST(HvPlatformFp, FlushToZeroAndDenormalsAreZeroTakeEffect)
{
    if (!HvPlatformHasFpControl())
        GTEST_SKIP() << "no floating-point control register";
    const uint32_t saved = HvPlatformFpControlGet();
    // Both modes in one mask, cleared together and set together; the other bits of the saved value
    // are kept throughout.
    const uint32_t ftzDaz = 0x8040;
    // volatile forces the multiplications to happen at run time, under the mode just set; the
    // compiler could otherwise work them out beforehand.
    volatile float tiny = std::numeric_limits<float>::min();  // smallest normal
    volatile float half = 0.5f;

    HvPlatformFpControlSet(saved & ~ftzDaz);
    EXPECT_EQ(HvPlatformFpControlGet() & ftzDaz, 0u);
    // Half of the smallest normal float, about 5.9e-39, can be held only as a denormal, so it is
    // above zero exactly when nothing is flushed.
    EXPECT_GT(tiny * half, 0.0f);  // a denormal

    HvPlatformFpControlSet(saved | ftzDaz);
    EXPECT_EQ(HvPlatformFpControlGet() & ftzDaz, ftzDaz);
    EXPECT_EQ(tiny * half, 0.0f);  // flushed

    // Put back before the test ends, since later tests in this thread would otherwise calculate
    // with denormals flushed.
    HvPlatformFpControlSet(saved);
    EXPECT_EQ(HvPlatformFpControlGet(), saved);
}

TEST(HvPlatformShell, NoDocumentIsNotOpened)
{
    EXPECT_FALSE(HvPlatformOpenDocument(nullptr));
    EXPECT_FALSE(HvPlatformOpenDocument(""));
}
}  // namespace

namespace
{
namespace fs = std::filesystem;

// Binary, so the tests see the line ends as stored. A file that cannot be opened gives "".
std::string BytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The platform calls are handed UTF-8; path.string() would give the system's narrow encoding,
// which on Windows may not hold every name.
std::string Utf8(const fs::path& path)
{
    return path.u8string();
}
}

TEST(HvPlatformFile, ReplacesAFileWholeThroughANewFileBesideIt)
{
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const fs::path& dir = folder.path;
    const fs::path target = dir / "presets.txt";
    // The unnamed stream closes at the end of the statement, so the content is in the file before
    // the next call looks at it.
    std::ofstream(target, std::ios::binary) << "old\n";

    char first[1024];
    char second[1024];
    // The flag chooses binary: a is opened as text and b as raw bytes, which the line ends read
    // back below tell apart.
    FILE* a = HvPlatformCreateFileBeside(Utf8(target).c_str(), false, first, sizeof first);
    FILE* b = HvPlatformCreateFileBeside(Utf8(target).c_str(), true, second, sizeof second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STRNE(first, second) << "every call makes a file of its own";
    for (const char* made : { first, second })
    {
        const fs::path path = fs::u8path(made);
        EXPECT_EQ(path.parent_path(), dir);
        // rfind with position 0 matches at the very start or not at all, so this asks whether the
        // name begins with the target's name and a point.
        EXPECT_EQ(path.filename().u8string().rfind("presets.txt.", 0), 0u) << made;
    }
    EXPECT_EQ(BytesOf(target), "old\n") << "the target is not touched before the replacement";

    fputs("new\n", a);
    fputs("raw\n", b);
    EXPECT_TRUE(HvPlatformFlushFile(a));
    // Closed before the replacement, since Windows normally refuses to move a file that is still
    // open.
    fclose(a);
    fclose(b);
#if defined(_WIN32)
    EXPECT_EQ(BytesOf(fs::u8path(first)), "new\r\n") << "text mode writes the system's line ends";
#else
    EXPECT_EQ(BytesOf(fs::u8path(first)), "new\n");
#endif
    EXPECT_EQ(BytesOf(fs::u8path(second)), "raw\n");

    EXPECT_TRUE(HvPlatformReplaceFile(first, Utf8(target).c_str()));
    EXPECT_FALSE(fs::exists(fs::u8path(first)));
    // Searched for and not compared whole, because the text-mode file ends in "\r\n" on Windows.
    EXPECT_NE(BytesOf(target).find("new"), std::string::npos);
    // A file made beside the target and not moved into place stays until the caller removes it. A
    // second removal finds nothing and reports false.
    EXPECT_TRUE(HvPlatformRemoveFile(second));
    EXPECT_FALSE(fs::exists(fs::u8path(second)));
    EXPECT_FALSE(HvPlatformRemoveFile(second));

}

TEST(HvPlatformFile, FailuresLeaveEverythingAsItWas)
{
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const fs::path& dir = folder.path;
    const fs::path target = dir / "kept.txt";
    std::ofstream(target, std::ios::binary) << "kept\n";
    char made[1024];

    EXPECT_EQ(HvPlatformCreateFileBeside(Utf8(dir / "missing" / "x.txt").c_str(), false, made, sizeof made), nullptr);
    // The array is larger, but the call is told of 8 bytes, too few for the path. It must then
    // fail without leaving a file whose name the caller never learns.
    EXPECT_EQ(HvPlatformCreateFileBeside(Utf8(target).c_str(), false, made, 8), nullptr) << "no room for the path";
    EXPECT_EQ(HvPlatformCreateFileBeside(nullptr, false, made, sizeof made), nullptr);
    EXPECT_FALSE(HvPlatformReplaceFile(Utf8(dir / "absent.txt").c_str(), Utf8(target).c_str()));
    EXPECT_EQ(BytesOf(target), "kept\n");
    // Here the target's folder is missing, and it is the source that has to survive the failed
    // move.
    EXPECT_FALSE(HvPlatformReplaceFile(Utf8(target).c_str(), Utf8(dir / "missing" / "y.txt").c_str()));
    EXPECT_EQ(BytesOf(target), "kept\n");
    std::error_code ec;
    // kept.txt is the one entry, so none of the failed calls left a new file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir, ec), fs::directory_iterator()), 1) << "nothing was left behind";
}

#if !defined(_WIN32)
TEST(HvPlatformFile, TheNewFileGetsTheRightsOfTheFileItReplaces)
{
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const fs::path& dir = folder.path;
    const fs::path target = dir / "shared.txt";
    std::ofstream(target) << "x";
    // 0640 differs both from the 0644 a new file usually gets under mask 022 and from a private
    // 0600, so a match means that the rights were taken from the target.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    char made[1024];
    FILE* f = HvPlatformCreateFileBeside(Utf8(target).c_str(), false, made, sizeof made);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(fs::status(fs::u8path(made)).permissions(), fs::status(target).permissions());
}

// A file made where none was takes no right the user's file-creation mask
// withholds (a user with umask 077 keeps every new file private).
TEST(HvPlatformFile, ANewFileKeepsToTheUsersFileCreationMask)
{
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const struct
    {
        mode_t mask;
        fs::perms rights;
    } cases[] = {
        { 022, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read },
        { 027, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read },
        { 077, fs::perms::owner_read | fs::perms::owner_write },
    };
    // umask can be read only by setting it, so this call fetches the old value too. The mask holds
    // for the whole process and is put back after the loop.
    const mode_t before = umask(022);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        umask(c.mask);
        char made[1024];
        // new.txt itself is never made, so each round has no file to take rights from and the mask
        // decides.
        FILE* f = HvPlatformCreateFileBeside(Utf8(folder.path / "new.txt").c_str(), false, made, sizeof made);
        ASSERT_NE(f, nullptr);
        fclose(f);
        // The rights are 0666 without the bits of the mask: 022 gives 0644, 027 gives 0640 and 077
        // gives 0600.
        EXPECT_EQ(fs::status(fs::u8path(made)).permissions(), c.rights);
        EXPECT_TRUE(HvPlatformRemoveFile(made));
    }
    umask(before);
}
#endif

// What the user made read-only, and what is no regular file, is never
// replaced: the new file is not even made.
TEST(HvPlatformFile, AReadOnlyFileOrSomethingThatIsNoFileIsNotReplaced)
{
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const fs::path& dir = folder.path;
    const fs::path target = dir / "kept.txt";
    std::ofstream(target, std::ios::binary) << "kept\n";
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir / "folder");
    char made[1024];
    // Cleared first, so that a value left by an earlier call cannot pass for the reason of this
    // refusal.
    errno = 0;
    EXPECT_EQ(HvPlatformCreateFileBeside(Utf8(target).c_str(), false, made, sizeof made), nullptr);
    EXPECT_EQ(errno, EACCES) << "read-only";
    errno = 0;
    EXPECT_EQ(HvPlatformCreateFileBeside(Utf8(dir / "folder").c_str(), false, made, sizeof made), nullptr);
    EXPECT_EQ(errno, EINVAL) << "a folder";
    EXPECT_EQ(BytesOf(target), "kept\n");
    std::error_code ec;
    // The two entries are kept.txt and the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir, ec), fs::directory_iterator()), 2) << "nothing was made";
    // The write right comes back before the folder goes out of scope, as Windows does not let a
    // read-only file be deleted in the ordinary way.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

TEST(HvPlatformFile, OpensARegularFileToReadAndNothingElse)
{
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const fs::path& dir = folder.path;
    std::ofstream(dir / "presets.txt", std::ios::binary) << "a\r\nb\n";
    fs::create_directory(dir / "folder");
    // Starts as a failure, so kHvFileReadOk must have been written by the call.
    HvFileReadStatus status = kHvFileReadFailed;
    FILE* f = HvPlatformOpenRegularFileToRead(Utf8(dir / "presets.txt").c_str(), true, &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(status, kHvFileReadOk);
    char text[16] = {};
    // Five bytes: a, \r, \n, b, \n. The zeroed array of 16 leaves a terminator after them for the
    // string comparison.
    EXPECT_EQ(fread(text, 1, sizeof text, f), 5u);
    EXPECT_STREQ(text, "a\r\nb\n") << "binary: the bytes as they are";
    fclose(f);
    EXPECT_EQ(HvPlatformOpenRegularFileToRead(Utf8(dir / "missing.txt").c_str(), true, &status), nullptr);
    EXPECT_EQ(status, kHvFileReadMissing);
    EXPECT_EQ(HvPlatformOpenRegularFileToRead(Utf8(dir / "folder").c_str(), true, &status), nullptr);
    EXPECT_EQ(status, kHvFileReadNotRegular);
    // The status may be null, also when the call fails.
    EXPECT_EQ(HvPlatformOpenRegularFileToRead(nullptr, true, nullptr), nullptr);
#if !defined(_WIN32)
    // Opened without waiting, whatever it is.
    ASSERT_EQ(mkfifo(Utf8(dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(HvPlatformOpenRegularFileToRead(Utf8(dir / "fifo").c_str(), false, &status), nullptr);
    EXPECT_EQ(status, kHvFileReadNotRegular);
    EXPECT_EQ(HvPlatformOpenRegularFileToRead("/dev/zero", false, &status), nullptr);
    EXPECT_EQ(status, kHvFileReadNotRegular);
#endif
}

#if !defined(_WIN32)
// A link is written through: the new file is made beside the file it leads
// to and takes that file's place, with its rights; the link stays.
TEST(HvPlatformFile, ALinkIsWrittenThroughToItsTarget)
{
    const testtmp::ScopedFolder folder("hvplatform-");
    ASSERT_FALSE(folder.path.empty());
    const fs::path& dir = folder.path;
    fs::create_directory(dir / "elsewhere");
    struct Case
    {
        const char* what;
        fs::path target;
        // Stored in the link as it stands. A relative text is resolved from the folder that holds
        // the link, not from the working directory.
        std::string linkText;
        bool exists;
        fs::perms rights;  // of the target after
    };
    const fs::perms private640 = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    // What a new file gets under mask 022, which the case without an existing target counts on.
    const fs::perms usual644 = private640 | fs::perms::others_read;
    const Case cases[] = {
        { "to a file elsewhere", dir / "elsewhere" / "mine.txt", Utf8(dir / "elsewhere" / "mine.txt"), true, private640 },
        { "relative", dir / "elsewhere" / "relative.txt", "elsewhere/relative.txt", true, private640 },
        { "to a file not made yet", dir / "elsewhere" / "new.txt", Utf8(dir / "elsewhere" / "new.txt"), false, usual644 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path link = dir / "presets.txt";
        if (c.exists)
        {
            std::ofstream(c.target, std::ios::binary) << "old\n";
            fs::permissions(c.target, private640);
        }
        ASSERT_EQ(symlink(c.linkText.c_str(), Utf8(link).c_str()), 0);
        char made[1024];
        FILE* f = HvPlatformCreateFileBeside(Utf8(link).c_str(), false, made, sizeof made);
        ASSERT_NE(f, nullptr);
        // A rename cannot cross file systems, and a link may lead to another one. The new file
        // therefore has to stand beside the target and not beside the link.
        EXPECT_EQ(fs::u8path(made).parent_path(), c.target.parent_path());
        fputs("new\n", f);
        EXPECT_TRUE(HvPlatformFlushFile(f));
        fclose(f);
        // Given the link's path and not the target's. A plain rename onto it would put the new
        // file in the link's place, which the next check rules out.
        EXPECT_TRUE(HvPlatformReplaceFile(made, Utf8(link).c_str()));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(BytesOf(c.target), "new\n");
        EXPECT_EQ(fs::status(c.target).permissions(), c.rights);
        // Removes the link and not what it leads to, so the name is free for the next round's
        // symlink, which fails on a taken name.
        fs::remove(link);
    }
    ASSERT_EQ(symlink("/dev/null", Utf8(dir / "null.txt").c_str()), 0);
    char made[1024];
    errno = 0;
    EXPECT_EQ(HvPlatformCreateFileBeside(Utf8(dir / "null.txt").c_str(), false, made, sizeof made), nullptr);
    // The kind is judged at the end of the link: the same error as for a folder, and the link
    // itself stays.
    EXPECT_EQ(errno, EINVAL) << "a device";
    EXPECT_TRUE(fs::is_symlink(dir / "null.txt"));
}
#endif
