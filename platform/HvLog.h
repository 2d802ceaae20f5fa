// The process-wide diagnostic log: levels, line decorations, one output.
// Callers test the level before formatting; HV_LOG does that for them.
#pragma once

#include <cstdarg>
#include <cstddef>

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

enum { kHvLogLineSize = 1024 };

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
bool HvLogOpenFile(const char* path);  // append mode; installs the file writer
void HvLogUseFile();
void HvLogClose();
bool HvLogIsOpen();
void HvLogStartBanner();

// Utilities.
void HvLogStripCR(char* line);
unsigned HvLogThreadId();
void HvLogStrCopy(char* dst, const char* src, size_t n);

// Writes one line when the current level allows it; nothing is formatted otherwise.
#define HV_LOG(level, tag, ...)                        \
    do {                                               \
        if (HvLogGetLevel() >= (level))                \
            HvLogWrite((tag), (level), __VA_ARGS__);   \
    } while (0)
