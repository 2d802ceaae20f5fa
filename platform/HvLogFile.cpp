// The log's file: opened only when it is a regular file of the user running
// the process, kept within its bound (see kHvLogFileMaxBytes), started anew
// beside one earlier copy when it has grown large. Every line reaches the file
// through HvLogFileWriter, under the stream's own lock, which also guards the
// file's account below.
#include "HvLog.h"

#include "HvLogInternal.h"
#include "HvPlatform.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Changes only on the message thread while instances are created or destroyed.
std::atomic<FILE*> gFile { nullptr };

const char kTag[] = "HvLog";

// The open log file's account, kept under the stream's own lock: every line
// reaches the file through HvLogFileWriter, which takes it.
struct FileAccount
{
    int64_t pending = 0;        // bytes handed to the stream since it was last flushed here
    uint32_t pendingLines = 0;
    bool full = false;          // a line found no room: every later one is dropped
    uint32_t dropped = 0;       // lines that found no room
    uint32_t lost = 0;          // lines whose write failed (a full disk, say)
};
FileAccount gAccount;

void AddSaturating(uint32_t& count, uint32_t n)
{
    count = n > UINT32_MAX - count ? UINT32_MAX : count + n;
}

// The bound of the log file now: the file-size limit may be lowered while the
// process runs.
int64_t FileBound()
{
    const int64_t limit = HvPlatformFileSizeLimit();
    return limit >= 0 && limit < kHvLogFileMaxBytes ? limit : kHvLogFileMaxBytes;
}

int64_t LinesBound(int64_t bound)
{
    const int64_t noteRoom = bound / 4 < kHvLogFileNoteRoom ? bound / 4 : kHvLogFileNoteRoom;
    return bound - noteRoom;
}

// The bytes the line takes in the file.
int64_t FileLength(const char* line)
{
    int64_t length = static_cast<int64_t>(strlen(line));
#if defined(_WIN32)
    for (const char* c = line; *c != '\0'; ++c)
        length += *c == '\n' ? 1 : 0;  // text mode writes "\r\n"
#endif
    return length;
}

// A write failed: what the stream held is gone, since the C runtime drops its
// buffer after a failed write instead of trying it again; the lines are
// counted, and the next line is a new try.
void LosePending(FILE* file, uint32_t alsoThisOne)
{
    AddSaturating(gAccount.lost, gAccount.pendingLines + alsoThisOne);
    gAccount.pending = 0;
    gAccount.pendingLines = 0;
    clearerr(file);
}

bool FlushPending(FILE* file)
{
    if (fflush(file) != 0 || ferror(file))
    {
        LosePending(file, 0);
        return false;
    }
    gAccount.pending = 0;
    gAccount.pendingLines = 0;
    return true;
}

// True when length more bytes keep the file within limit. What the stream
// holds is counted as not yet in the file; near the limit it is flushed, so
// that the count is exact. The size is read every time: other processes may
// append to the same file.
bool Fits(FILE* file, int64_t length, int64_t limit)
{
    int64_t size = HvPlatformFileSize(file);
    if (size >= 0 && size + gAccount.pending + length <= limit)
        return true;
    if (gAccount.pending > 0)
    {
        FlushPending(file);
        size = HvPlatformFileSize(file);
    }
    return size >= 0 && size + length <= limit;
}

// Hands the line to the stream when it fits within limit; false when not.
bool PutLine(FILE* file, const char* line, int64_t limit)
{
    const int64_t length = FileLength(line);
    if (!Fits(file, length, limit))
        return false;
    if (fputs(line, file) < 0 || ferror(file))
    {
        LosePending(file, 1);
        return true;
    }
    gAccount.pending += length;
    ++gAccount.pendingLines;
    return true;
}

// One line of the log's own, within the whole bound (the room lines leave).
void WriteNote(FILE* file, const char* format, ...) HV_LOG_PRINTF(2);
void WriteNote(FILE* file, const char* format, ...)
{
    char line[kHvLogLineSize + 1];
    va_list args;
    va_start(args, format);
    hvlog::FormatLine(line, kTag, format, args);
    va_end(args);
    if (PutLine(file, line, FileBound()))
        FlushPending(file);
}

// The file writer on the log's own file, under the stream's lock.
void WriteBounded(FILE* file, int level, const char* line)
{
    if (gAccount.full || !PutLine(file, line, LinesBound(FileBound())))
    {
        AddSaturating(gAccount.dropped, 1);
        if (!gAccount.full)
        {
            gAccount.full = true;
            WriteNote(file, "the log file has reached its limit of %lld bytes: later lines are dropped and counted",
                      static_cast<long long>(LinesBound(FileBound())));
        }
        return;
    }
    // Flushed to disk, so that the line survives a crash of the host.
    if (level <= HvLogGetFlushLevel() && FlushPending(file))
        HvPlatformFlushFile(file);
}

void WriteClosingNotes(FILE* file)
{
    HvPlatformLockStream(file);
    if (gAccount.dropped > 0)
        WriteNote(file, "%u log lines dropped: the log file was full", static_cast<unsigned>(gAccount.dropped));
    if (gAccount.lost > 0)
        WriteNote(file, "%u log lines lost: writing the log file failed", static_cast<unsigned>(gAccount.lost));
    HvPlatformUnlockStream(file);
}

// "NAME.EXT" becomes "NAME.old.EXT"; a name without an extension gets ".old".
std::string EarlierCopyPath(const char* path)
{
    const std::string whole(path);
#if defined(_WIN32)
    const size_t slash = whole.find_last_of("/\\");
#else
    const size_t slash = whole.find_last_of('/');
#endif
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = whole.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart)
        return whole + ".old";
    return whole.substr(0, dot) + ".old" + whole.substr(dot);
}

// Why the log stays closed, said on standard error: it has nowhere else to
// go. Once for each reason in the process's life, however often instances
// open the log.
void SayWhyNotLogging(unsigned reason, const char* format, ...) HV_LOG_PRINTF(2);
void SayWhyNotLogging(unsigned reason, const char* format, ...)
{
    static std::atomic<unsigned> said { 0 };
    if (said.fetch_or(1u << reason, std::memory_order_relaxed) & (1u << reason))
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

const unsigned kCannotStartAnew = 8;  // beyond the append statuses

// A file found over half the bound: moved aside (replacing the earlier copy)
// and opened anew. Null when it could not be moved or opened.
FILE* StartAnew(const char* path, HvFileAppendStatus* status)
{
    const std::string earlier = EarlierCopyPath(path);
    // The earlier copy's name is replaced, never followed: a link put there
    // would move the log onto the file it leads to.
    if (!HvPlatformMoveFileReplacingName(path, earlier.c_str()))
    {
        SayWhyNotLogging(kCannotStartAnew, "HvLog: not logging to %s: it holds more than %lld bytes and cannot be moved to %s\n",
                         path, static_cast<long long>(FileBound() / 2), earlier.c_str());
        *status = kHvFileAppendFailed;
        return nullptr;
    }
    return HvPlatformOpenRegularFileToAppend(path, status);
}

void SayRefused(const char* path, HvFileAppendStatus status)
{
    const char* why = nullptr;
    switch (status)
    {
    case kHvFileAppendLink:
        why = "it is a symbolic link";
        break;
    case kHvFileAppendNotRegular:
        why = "it is not a regular file";
        break;
    case kHvFileAppendNotOwned:
        why = "it belongs to another user";
        break;
    case kHvFileAppendOk:
    case kHvFileAppendFailed:
        break;  // no folder, no rights: silently closed
    }
    if (why != nullptr)
        SayWhyNotLogging(static_cast<unsigned>(status), "HvLog: not logging to %s: %s\n", path, why);
}
}


void HvLogFileWriter(void* file, int level, const char* line)
{
    FILE* f = static_cast<FILE*>(file);
    if (f == nullptr)
        return;
    if (f != gFile.load(std::memory_order_acquire))
    {
        fputs(line, f);  // a stream of the caller's: no bound, no flush
        return;
    }
    HvPlatformLockStream(f);
    WriteBounded(f, level, line);
    HvPlatformUnlockStream(f);
}

bool HvLogOpenFile(const char* path)
{
    HvLogClose();
    HvFileAppendStatus status = kHvFileAppendFailed;
    FILE* f = HvPlatformOpenRegularFileToAppend(path, &status);
    if (f != nullptr && HvPlatformFileSize(f) > FileBound() / 2)
    {
        fclose(f);
        f = StartAnew(path, &status);
    }
    if (f == nullptr)
    {
        SayRefused(path, status);
        return false;
    }
    gAccount = FileAccount();
    gFile.store(f, std::memory_order_release);
    HvLogUseFile();
    return true;
}

void HvLogUseFile()
{
    FILE* f = gFile.load(std::memory_order_acquire);
    if (f != nullptr)
        HvLogSetWriter(HvLogFileWriter, f);
}

void HvLogClose()
{
    HvLogSetWriter(nullptr, nullptr);  // the file still gets what was queued
    FILE* f = gFile.exchange(nullptr, std::memory_order_acq_rel);
    if (f == nullptr)
        return;
    WriteClosingNotes(f);
    if (f != stdout)
        fclose(f);
}

