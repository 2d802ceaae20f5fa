// The platform calls that read and append to per-user files by path: they
// take only regular files, and whatever else stands at the path (a FIFO, a
// device, a directory) is refused without waiting on it.
#include "HangWatchdog.h"
#include "HvPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
namespace fs = std::filesystem;

// A new folder of this test's own, made in one step (a name already taken
// is never reused).
class TempFolder
{
public:
    // Leaves path empty when the root cannot be used or all 100 names fail, and throws nothing for
    // that. A test therefore has to check Ok() before it builds paths with File().
    TempFolder()
    {
        const char* base = std::getenv("VLM_TEST_TMP");
        std::error_code ec;
        const fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path(ec);
        fs::create_directories(root, ec);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt)
        {
            const fs::path candidate = root / ("regular-file-" + std::to_string(random()) + std::to_string(random()));
            // create_directory returns true only if this call made the folder. A name that already
            // stands there gives false, so the loop draws another instead of sharing a folder.
            if (fs::create_directory(candidate, ec))
                path = candidate;
        }
    }
    // The error_code overload keeps a failed removal from throwing, which in a destructor would
    // end the whole test program.
    ~TempFolder()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
    // Two objects with the same path would both remove the folder, the first while the other still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Takes and returns UTF-8, the form in which the tests hand paths to the platform calls. It
    // relies on u8string() returning std::string, as it does in C++17; C++20 returns another type.
    std::string File(const std::string& name) const { return (path / fs::u8path(name)).u8string(); }
    bool Ok() const { return !path.empty(); }

private:
    fs::path path;
};

// Truncates what is there, so writing "" turns an existing file into an empty one. Binary mode
// keeps the byte counts that the size limits below depend on.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(fs::u8path(path), std::ios::binary);
    out << text;
}

// A missing file and an empty one both give "", so where the difference matters the tests also ask
// fs::exists.
std::string ReadText(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

HvFileReadStatus Read(const std::string& path, std::string& text, size_t capacity = 64)
{
    std::string buffer(capacity, '\0');
    // A wrong size on purpose: if the call left it alone on a refusal, substr would return the
    // whole buffer of NULs and the comparison with "" would fail.
    size_t size = 99;
    const HvFileReadStatus status = HvPlatformReadRegularFile(path.c_str(), &buffer[0], capacity, &size);
    text = buffer.substr(0, size);
    return status;
}

// The whole file in a buffer of its own size, or a status and nothing.
HvFileReadStatus ReadWhole(const std::string& path, std::string& text, size_t maxSize = 64)
{
    char* data = reinterpret_cast<char*>(&text);  // not null: the call must set it
    size_t size = 99;
    const HvFileReadStatus status = HvPlatformReadWholeRegularFile(path.c_str(), maxSize, &data, &size);
    // "(none)" keeps a null buffer apart from the buffer of an empty file, which gives "".
    text = data != nullptr ? std::string(data, size) : std::string("(none)");
    // Checked on each call: there is a buffer exactly when the status is kHvFileReadOk.
    EXPECT_EQ(data == nullptr, status != kHvFileReadOk);
    // The caller owns the buffer and releases it with free; after a refusal the pointer is null
    // and free does nothing.
    free(data);
    return status;
}
}

TEST(HvPlatformRegularFile, ReadsAWholeFileWithinItsBufferAndNothingElse)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("prefs \xc3\xa6\xc3\xb8.xml");
    // 15 bytes: 13 for the tag and 2 for the line end. A capacity of 15 fits, so no place is
    // needed for a terminator, and 14 is one too few.
    WriteText(path, "<PROPERTIES/>\r\n");
    std::string text;
    EXPECT_EQ(Read(path, text), kHvFileReadOk);
    EXPECT_EQ(text, "<PROPERTIES/>\r\n");
    EXPECT_EQ(Read(path, text, 15), kHvFileReadOk) << "exactly the buffer";
    EXPECT_EQ(Read(path, text, 14), kHvFileReadTooLarge);
    EXPECT_EQ(text, "") << "nothing of a file that does not fit";

    WriteText(path, "");
    EXPECT_EQ(Read(path, text), kHvFileReadOk);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Read(folder.File("missing.xml"), text), kHvFileReadMissing);
    // A missing parent folder counts as a missing file, not as a failed read.
    EXPECT_EQ(Read(folder.File("no folder/missing.xml"), text), kHvFileReadMissing);
    fs::create_directory(fs::u8path(folder.File("a folder")));
    EXPECT_EQ(Read(folder.File("a folder"), text), kHvFileReadNotRegular);
    size_t size = 0;
    EXPECT_EQ(HvPlatformReadRegularFile(nullptr, nullptr, 0, &size), kHvFileReadFailed);
}

TEST(HvPlatformRegularFile, ReadsAWholeFileOfAtMostTheBoundIntoABufferOfItsOwn)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("picture \xc3\xa6.png");
    // 8 bytes, hence the bounds 8 and 7 below. The line ends and the 0x1a would not survive a
    // text-mode read on Windows, so equality also shows that the bytes come through unchanged.
    WriteText(path, "\x89PNG\r\n\x1a\n");
    std::string text;
    EXPECT_EQ(ReadWhole(path, text), kHvFileReadOk);
    EXPECT_EQ(text, "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(ReadWhole(path, text, 8), kHvFileReadOk) << "exactly the bound";
    EXPECT_EQ(ReadWhole(path, text, 7), kHvFileReadTooLarge);
    EXPECT_EQ(text, "(none)");

    WriteText(path, "");
    EXPECT_EQ(ReadWhole(path, text), kHvFileReadOk) << "an empty file has a buffer too";
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadWhole(folder.File("missing.png"), text), kHvFileReadMissing);
    EXPECT_EQ(ReadWhole(folder.File("no folder/missing.png"), text), kHvFileReadMissing);
    fs::create_directory(fs::u8path(folder.File("a folder")));
    EXPECT_EQ(ReadWhole(folder.File("a folder"), text), kHvFileReadNotRegular);
    char* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(HvPlatformReadWholeRegularFile(nullptr, 64, &data, &size), kHvFileReadFailed);
}

TEST(HvPlatformRegularFile, AppendsToARegularFileCreatingItAndRefusesAFolder)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("log \xe6\x97\xa5\xe6\x9c\xac.txt");
    for (const char* line : { "first\n", "second\n" })
    {
        // Opened anew for each line: the first round creates the file, and the second must add to
        // it, since an open that truncates would leave just "second".
        FILE* file = HvPlatformOpenRegularFileToAppend(path.c_str());
        ASSERT_NE(file, nullptr);
        fputs(line, file);
        EXPECT_TRUE(HvPlatformFlushFile(file));
        fclose(file);
    }
    std::ifstream in(fs::u8path(path));  // text mode: the line end of the system
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "first\nsecond\n");

    fs::create_directory(fs::u8path(folder.File("a folder")));
    EXPECT_EQ(HvPlatformOpenRegularFileToAppend(folder.File("a folder").c_str()), nullptr);
    EXPECT_EQ(HvPlatformOpenRegularFileToAppend(folder.File("no folder/log.txt").c_str()), nullptr);
    EXPECT_EQ(HvPlatformOpenRegularFileToAppend(nullptr), nullptr);
}

// A replacing move takes the place of what stands there; the other kind
// leaves a taken name alone.
TEST(HvPlatformRegularFile, MovingAFileTakesItsPlaceInOneStepAndReplacesOnlyWhenAsked)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string from = folder.File("prefs.xml");
    const std::string taken = folder.File("prefs.xml.bad");
    const std::string free = folder.File("prefs.xml.bad2");
    WriteText(from, "new");
    WriteText(taken, "old");
    // The refusal must leave both files as they were, so source and target are each read back.
    EXPECT_FALSE(HvPlatformMoveFileWithoutReplacing(from.c_str(), taken.c_str()));
    EXPECT_EQ(ReadText(taken), "old");
    EXPECT_EQ(ReadText(from), "new");
    EXPECT_TRUE(HvPlatformMoveFileWithoutReplacing(from.c_str(), free.c_str()));
    EXPECT_EQ(ReadText(free), "new");
    EXPECT_FALSE(fs::exists(fs::u8path(from)));

    EXPECT_TRUE(HvPlatformReplaceFile(free.c_str(), taken.c_str()));
    EXPECT_EQ(ReadText(taken), "new");
    EXPECT_FALSE(fs::exists(fs::u8path(free)));
    // The source went away with the move above. A failed replacement must not cost the target its
    // content, which is checked after both calls.
    EXPECT_FALSE(HvPlatformReplaceFile(free.c_str(), taken.c_str())) << "nothing to move";
    EXPECT_FALSE(HvPlatformMoveFileWithoutReplacing(free.c_str(), from.c_str())) << "nothing to move";
    EXPECT_EQ(ReadText(taken), "new");
    EXPECT_FALSE(HvPlatformReplaceFile(nullptr, taken.c_str()));
    EXPECT_FALSE(HvPlatformMoveFileWithoutReplacing(nullptr, free.c_str()));
}

#ifndef _WIN32
// What an append open refuses, and why, told from the opened descriptor.
TEST(HvPlatformRegularFile, AppendingTakesOnlyARegularFileOfTheUsersOwn)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string target = folder.File("someone else's file");
    WriteText(target, "theirs\n");
    // One link leads to an existing file and one to nothing. Both must be refused as links,
    // without writing to the first target or creating the second.
    ASSERT_EQ(symlink(target.c_str(), folder.File("link.txt").c_str()), 0);
    ASSERT_EQ(symlink(folder.File("nowhere").c_str(), folder.File("dangling.txt").c_str()), 0);
    fs::create_directory(fs::u8path(folder.File("a folder")));
    const struct
    {
        std::string path;
        HvFileAppendStatus status;
    } cases[] = {
        { folder.File("link.txt"), kHvFileAppendLink },
        { folder.File("dangling.txt"), kHvFileAppendLink },
        { folder.File("a folder"), kHvFileAppendNotRegular },
        { "/dev/null", kHvFileAppendNotRegular },
        { folder.File("no folder/log.txt"), kHvFileAppendFailed },
    };
    for (const auto& c : cases)
    {
        // Starts as the one value no case expects, so a call that forgets to set the status is
        // noticed.
        HvFileAppendStatus status = kHvFileAppendOk;
        EXPECT_EQ(HvPlatformOpenRegularFileToAppend(c.path.c_str(), &status), nullptr) << c.path;
        EXPECT_EQ(status, c.status) << c.path;
    }
    EXPECT_EQ(ReadText(target), "theirs\n");
    EXPECT_FALSE(fs::exists(fs::u8path(folder.File("nowhere")))) << "a dangling link's target is not made";

    HvFileAppendStatus status = kHvFileAppendFailed;
    // The same file that was refused through link.txt opens by its own path, so it was the link
    // that was refused and not the file. Its 7 bytes are "theirs" and the line end.
    FILE* own = HvPlatformOpenRegularFileToAppend(target.c_str(), &status);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(status, kHvFileAppendOk);
    EXPECT_EQ(HvPlatformFileSize(own), 7);
    fclose(own);

    if (geteuid() != 0)
    {
        std::printf("a file of another user needs root to be made: not tried\n");
        return;
    }
    // Root could open this file whatever its mode, so a refusal here comes from comparing the
    // owner and not from the system's permission check.
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    EXPECT_EQ(HvPlatformOpenRegularFileToAppend(target.c_str(), &status), nullptr);
    EXPECT_EQ(status, kHvFileAppendNotOwned);
}

TEST(HvPlatformRegularFile, AFifoIsNeverWaitedOnNorWrittenTo)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    {
        // The braces limit the watchdog to the one call: a plain open of a FIFO for reading blocks
        // until a writer comes, and here none does.
        HangWatchdog watchdog("reading a FIFO that nothing writes");
        EXPECT_EQ(Read(fifo, text), kHvFileReadNotRegular);
    }
    {
        HangWatchdog watchdog("appending to a FIFO that nothing reads");
        EXPECT_EQ(HvPlatformOpenRegularFileToAppend(fifo.c_str()), nullptr);
    }
    // With a reader present, even a non-blocking open for writing succeeds on a FIFO. The refusal
    // below must therefore come from looking at the kind of file, not from a failed open.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    HvFileAppendStatus status = kHvFileAppendOk;
    EXPECT_EQ(HvPlatformOpenRegularFileToAppend(fifo.c_str(), &status), nullptr);
    EXPECT_EQ(status, kHvFileAppendNotRegular);
    char byte;
    // 0 means no writer has the FIFO open and nothing was left in it; a result of 1 would mean
    // that the append call had written a byte.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);

    EXPECT_EQ(HvPlatformOpenRegularFileToAppend("/dev/null"), nullptr) << "a device";
    EXPECT_EQ(Read("/dev/zero", text), kHvFileReadNotRegular);
    {
        HangWatchdog watchdog("reading a whole FIFO that nothing writes");
        EXPECT_EQ(ReadWhole(fifo, text), kHvFileReadNotRegular);
    }
    // Refused for its kind and not as too large, although the bound is 2^30 bytes.
    EXPECT_EQ(ReadWhole("/dev/zero", text, 1u << 30), kHvFileReadNotRegular) << "a device that never ends";
}
#endif
