// The process-wide diagnostic log: levels, line decorations, one output.
// Callers test the level before formatting; HV_LOG does that for them.
//
// Threads and blocking: only a thread that may block (the message thread, a
// test's main thread) writes to the output itself; it says so with
// HvLogAllowBlockingIo, and installing a writer says so too. A line from any
// other thread (the audio thread, a host's worker) is put in a fixed ring of
// line slots, without a lock or an allocation, and written by the next drain
// on a thread that may block: HvLogDrain, every line written directly, and
// every change of writer. A full ring drops the line and counts it.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

enum HvLogLevel
{
    kHvLogNone = 0,
    kHvLogCritical = 1,
    kHvLogError = 2,
    kHvLogInfo = 3,
    kHvLogDebug = 4,
    kHvLogDetailed = 5
};

enum HvLogDecor
{
    kHvLogDecorDate = 0x001,
    kHvLogDecorTime = 0x002,
    kHvLogDecorTag = 0x004,
    kHvLogDecorNewlineAfter = 0x008,
    kHvLogDecorNewlineBefore = 0x010,
    kHvLogDecorBlankBefore = 0x020,
    kHvLogDecorThread = 0x040,
    kHvLogDecorThreadSwitch = 0x080,
    kHvLogDecorStripCR = 0x100
};

enum
{
    kHvLogLineSize = 1024,
    kHvLogQueueSlots = 64,          // lines waiting for a drain
    kHvLogRepeatReportMs = 5000,    // a repeating line is reported at most this often
    kHvLogRepeatTextSize = 64       // the start of a repeating line, quoted in its report
};

// The log file's bound. It never grows past kHvLogFileMaxBytes, nor past the
// process's file-size limit when that is lower (a write past it would end the
// host). Lines stop kHvLogFileNoteRoom bytes short of the bound, or a quarter
// of the bound when that is less, which leaves room for the notes that say
// how many lines were dropped. A file found over half the bound when the log
// opens is moved aside, replacing the one earlier copy, and the log starts
// anew.
const long long kHvLogFileMaxBytes = 4LL * 1024 * 1024;
const long long kHvLogFileNoteRoom = 16 * 1024;

typedef void (*HvLogWriter)(void* arg, int level, const char* line);

int HvLogGetLevel();
void HvLogSetLevel(int level);
int HvLogGetDecor();
void HvLogSetDecor(int decor);
int HvLogGetFlushLevel();
void HvLogSetFlushLevel(int level);

#define HV_LOG_PRINTF(fmtIndex) __attribute__((format(printf, fmtIndex, fmtIndex + 1)))
void HvLogAlways(const char* tag, const char* format, ...) HV_LOG_PRINTF(2);
void HvLogCritical(const char* tag, const char* format, ...) HV_LOG_PRINTF(2);
void HvLogError(const char* tag, const char* format, ...) HV_LOG_PRINTF(2);
void HvLogInfo(const char* tag, const char* format, ...) HV_LOG_PRINTF(2);
void HvLogDebug(const char* tag, const char* format, ...) HV_LOG_PRINTF(2);
void HvLogDetailed(const char* tag, const char* format, ...) HV_LOG_PRINTF(2);
void HvLogWrite(const char* tag, int level, const char* format, ...) HV_LOG_PRINTF(3);
void HvLogWriteV(const char* tag, int level, const char* format, va_list args);
void HvLogOutput(int level, const char* line);

// Output management.
void HvLogSetWriter(HvLogWriter writer, void* arg);
void HvLogFileWriter(void* file, int level, const char* line);
// Opens the log file in append mode and installs the file writer. Only a
// regular file of the user running the process is taken; a symbolic link is
// not followed. A file that is refused is said once on standard error (the
// log has no other place to say it); one that cannot be opened at all (no
// folder) is not.
// The earlier copy of "NAME.EXT" is "NAME.old.EXT", beside it.
bool HvLogOpenFile(const char* path);
void HvLogUseFile();
void HvLogClose();
bool HvLogIsOpen();
void HvLogStartBanner();

// Threads. The calling thread may block on the output from now on.
void HvLogAllowBlockingIo();
bool HvLogBlockingIoAllowed();
// Writes the queued lines, a line for any lost to a full ring, and the counts
// of repeating lines that are due. Does nothing on a thread that may not block.
void HvLogDrain();
// The clock of the repeat reports, in milliseconds; null gives back the
// system's monotonic clock. Tests drive it.
typedef int64_t (*HvLogClock)();
void HvLogSetClock(HvLogClock clock);

// Utilities.
void HvLogStripCR(char* line);
unsigned HvLogThreadId();
void HvLogStrCopy(char* dst, const char* src, size_t n);

// One place in the code that writes a line which may come again every audio
// block (a bad value, an overrun): its first line is written, the next ones
// are only counted, and a drain reports the count ("... repeated N more
// times") once kHvLogRepeatReportMs have passed, after which the place writes
// anew. Changing the writer or closing the log reports every count at once.
// A site is a static of its place, constant-initialised (no guard, no lock),
// and lists itself on first use.
struct HvLogRepeatSite
{
    std::atomic<int> state { 0 };  // 0: the next line is written; 1: lines are counted
    std::atomic<uint32_t> repeats { 0 };
    std::atomic<int64_t> writtenAtMs { 0 };
    std::atomic<bool> described { false };  // tag, level and text below are set
    std::atomic<bool> listed { false };
    HvLogRepeatSite* next = nullptr;
    const char* tag = nullptr;
    int level = 0;
    char text[kHvLogRepeatTextSize] = {};
};
// True when this occurrence is to be written (then call HvLogRepeatWrite);
// false when it was counted, or when no writer is set.
bool HvLogRepeatClaim(HvLogRepeatSite* site);
void HvLogRepeatWrite(HvLogRepeatSite* site, const char* tag, int level, const char* format, ...)
    HV_LOG_PRINTF(4);

// Writes one line when the current level allows it; nothing is formatted otherwise.
#define HV_LOG(level, tag, ...)                        \
    do {                                               \
        if (HvLogGetLevel() >= (level))                \
            HvLogWrite((tag), (level), __VA_ARGS__);   \
    } while (0)

// HV_LOG for a line that may repeat every block: written once, then counted.
#define HV_LOG_REPEAT(level, tag, ...)                                                 \
    do {                                                                               \
        if (HvLogGetLevel() >= (level))                                                \
        {                                                                              \
            static HvLogRepeatSite hvLogRepeatSite;                                    \
            if (HvLogRepeatClaim(&hvLogRepeatSite))                                    \
                HvLogRepeatWrite(&hvLogRepeatSite, (tag), (level), __VA_ARGS__);       \
        }                                                                              \
    } while (0)
