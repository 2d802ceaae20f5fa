// The process-wide diagnostic log. No lock of its own: a line is assembled in
// the caller's buffer and handed to the writer in one call (the stream's own
// lock keeps lines whole); the settings are atomics read without a lock.
// Lines of threads that may not block go through the ring of HvLogQueue.cpp,
// and the log file is HvLogFile.cpp's.
#include "HvLog.h"

#include "HvLogInternal.h"
#include "HvPlatform.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
std::atomic<int> gLevel { kHvLogInfo };
std::atomic<int> gDecor { kHvLogDecorTime | kHvLogDecorTag | kHvLogDecorNewlineAfter };
std::atomic<int> gFlushLevel { kHvLogError };
std::atomic<unsigned> gLastThread { 0 };

// The writer changes only on the message thread while instances are created
// or destroyed; the audio thread only reads it.
std::atomic<HvLogWriter> gWriter { nullptr };
std::atomic<void*> gWriterArg { nullptr };

const char kTooLarge[] = "*log message too large*\n";

// Set by each thread that may block on the output. Initial-exec: the module
// is loaded with dlopen, and a lazily made TLS block would be allocated on the
// first line of the audio thread.
#if defined(__ELF__)
thread_local bool tBlockingIoAllowed __attribute__((tls_model("initial-exec"))) = false;
#else
thread_local bool tBlockingIoAllowed = false;
#endif

int ClampLevel(int n)
{
    return n < 0 ? 0 : (n > 5 ? 5 : n);
}

// Appends src to the line at *len, within size - 1 characters in total.
void Append(char* line, size_t size, size_t* len, const char* src)
{
    const size_t room = size - 1 - *len;
    size_t n = strlen(src);
    if (n > room)
        n = room;
    memcpy(line + *len, src, n);
    *len += n;
    line[*len] = '\0';
}

// The date and time decorations, read from one reading of the local time.
void AppendDateAndTime(char* line, size_t size, size_t* len, int decor)
{
    HvLocalTime now;
    HvPlatformLocalTime(&now);
    char stamp[32];  // this call's own: threads format at the same time
    if (decor & kHvLogDecorDate)
    {
        HvPlatformFormat(stamp, sizeof stamp, "%02d-%02d-%04d ", now.month, now.day, now.year);
        Append(line, size, len, stamp);
    }
    if (decor & kHvLogDecorTime)
    {
        HvPlatformFormat(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", now.hour, now.minute, now.second,
                         now.millisecond);
        Append(line, size, len, stamp);
    }
}
}

int HvLogGetLevel() { return gLevel.load(std::memory_order_relaxed); }
void HvLogSetLevel(int level) { gLevel.store(ClampLevel(level), std::memory_order_relaxed); }
int HvLogGetDecor() { return gDecor.load(std::memory_order_relaxed); }
void HvLogSetDecor(int decor) { gDecor.store(decor, std::memory_order_relaxed); }
int HvLogGetFlushLevel() { return gFlushLevel.load(std::memory_order_relaxed); }
void HvLogSetFlushLevel(int level) { gFlushLevel.store(ClampLevel(level), std::memory_order_relaxed); }

#define HV_LOG_LEVEL_FUNCTION(name, level)          \
    void name(const char* tag, const char* format, ...) \
    {                                               \
        va_list args;                               \
        va_start(args, format);                     \
        HvLogWriteV(tag, level, format, args);      \
        va_end(args);                               \
    }

HV_LOG_LEVEL_FUNCTION(HvLogAlways, kHvLogNone)
HV_LOG_LEVEL_FUNCTION(HvLogCritical, kHvLogCritical)
HV_LOG_LEVEL_FUNCTION(HvLogError, kHvLogError)
HV_LOG_LEVEL_FUNCTION(HvLogInfo, kHvLogInfo)
HV_LOG_LEVEL_FUNCTION(HvLogDebug, kHvLogDebug)
HV_LOG_LEVEL_FUNCTION(HvLogDetailed, kHvLogDetailed)

void HvLogWrite(const char* tag, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    HvLogWriteV(tag, level, format, args);
    va_end(args);
}

void HvLogWriteV(const char* tag, int level, const char* format, va_list args)
{
    if (!hvlog::HasWriter())
        return;
    char line[kHvLogLineSize + 1];
    hvlog::FormatLine(line, tag, format, args);
    HvLogOutput(level, line);
}

size_t hvlog::FormatLine(char* line, const char* tag, const char* format, va_list args)
{
    const unsigned thread = HvLogThreadId();
    const int decor = HvLogGetDecor();
    const size_t size = kHvLogLineSize + 1;
    size_t len = 0;
    line[0] = '\0';

    if (decor & kHvLogDecorNewlineBefore)
        Append(line, size, &len, "\n");
    if (decor & kHvLogDecorBlankBefore)
        Append(line, size, &len, " ");
    if (decor & (kHvLogDecorDate | kHvLogDecorTime))
        AppendDateAndTime(line, size, &len, decor);
    if (decor & kHvLogDecorThread)
    {
        char id[16];
        HvPlatformFormat(id, sizeof id, "%08x ", thread);
        Append(line, size, &len, id);
    }
    if ((decor & kHvLogDecorThreadSwitch) && len < size - 1)
        Append(line, size, &len, thread != gLastThread.load(std::memory_order_relaxed) ? "!" : " ");
    if (decor & kHvLogDecorTag)
    {
        Append(line, size, &len, tag != nullptr ? tag : "");
        if (len < size - 1)
            Append(line, size, &len, " ");
    }
    gLastThread.store(thread, std::memory_order_relaxed);

    const size_t messageStart = len;
    const size_t room = size - len;  // includes the terminator
    const int n = HvPlatformFormatV(line + len, room, format, args);
    if (n < 0 || static_cast<size_t>(n) >= room - 1)
    {
        line[len] = '\0';
        if (sizeof kTooLarge <= room)
            Append(line, size, &len, kTooLarge);
    }
    else
    {
        len += static_cast<size_t>(n);
        const size_t flen = strlen(format);
        if ((decor & kHvLogDecorNewlineAfter) && flen > 0 && format[flen - 1] != '\n' && len < size - 1)
            Append(line, size, &len, "\n");
    }
    if (decor & kHvLogDecorStripCR)
        HvLogStripCR(line);
    return messageStart;
}

void HvLogOutput(int level, const char* line)
{
    if (!hvlog::HasWriter())
        return;
    if (!HvLogBlockingIoAllowed())
    {
        hvlog::Enqueue(level, line);
        return;
    }
    hvlog::Drain(hvlog::Reports::None);  // what other threads queued comes first
    hvlog::WriteLine(level, line);
}

bool hvlog::HasWriter()
{
    return gWriter.load(std::memory_order_acquire) != nullptr;
}

void hvlog::WriteLine(int level, const char* line)
{
    const HvLogWriter writer = gWriter.load(std::memory_order_acquire);
    if (writer == nullptr)
        return;
    writer(gWriterArg.load(std::memory_order_acquire), level, line);
}

void hvlog::WriteFormatted(const char* tag, int level, const char* format, ...)
{
    if (!HasWriter())
        return;
    char line[kHvLogLineSize + 1];
    va_list args;
    va_start(args, format);
    FormatLine(line, tag, format, args);
    va_end(args);
    WriteLine(level, line);
}

void HvLogAllowBlockingIo()
{
    tBlockingIoAllowed = true;
}

bool HvLogBlockingIoAllowed()
{
    return tBlockingIoAllowed;
}

void HvLogDrain()
{
    if (HvLogBlockingIoAllowed())
        hvlog::Drain(hvlog::Reports::Due);
}

void HvLogSetWriter(HvLogWriter writer, void* arg)
{
    // What the old writer was owed goes to it: queued lines and every count.
    hvlog::Drain(hvlog::Reports::All);
    gWriterArg.store(arg, std::memory_order_release);
    gWriter.store(writer, std::memory_order_release);
    // Whoever sets up the output is a thread that may block on it.
    if (writer != nullptr)
        HvLogAllowBlockingIo();
}

bool HvLogIsOpen()
{
    return gWriter.load(std::memory_order_acquire) != nullptr;
}

void HvLogStartBanner()
{
    const int saved = HvLogGetDecor();
    HvLogSetDecor(kHvLogDecorDate | kHvLogDecorTime | kHvLogDecorTag | kHvLogDecorNewlineAfter
                  | kHvLogDecorNewlineBefore);
    HvLogAlways("HvLog", "============================== Log started at level %d", HvLogGetLevel());
    HvLogSetDecor(saved);
}

void HvLogStripCR(char* line)
{
    char* out = line;
    for (const char* in = line; *in != '\0'; ++in)
        if (*in != '\r')
            *out++ = *in;
    *out = '\0';
}

unsigned HvLogThreadId()
{
    return HvPlatformThreadId();
}

void HvLogStrCopy(char* dst, const char* src, size_t n)
{
    if (n == 0)
        return;
    size_t i = 0;
    for (; i + 1 < n && src[i] != '\0'; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
}
