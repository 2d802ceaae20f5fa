// The operating-system calls the framework makes, behind one small interface.
// Linux is implemented in HvPlatformLinux.cpp; a Windows implementation takes
// the same declarations. No operating-system type appears here.
#pragma once

#include <cstdint>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

// High-resolution monotonic counter and its frequency in counts per second.
int64_t HvPlatformCounter();
int64_t HvPlatformCounterFrequency();

// A non-recursive-use critical section held in storage large enough for
// every platform's native lock. Init before use, Delete when done.
struct HvCriticalSection
{
    alignas(16) unsigned char storage[64];
};
void HvCriticalSectionInit(HvCriticalSection* cs);
void HvCriticalSectionEnter(HvCriticalSection* cs);
void HvCriticalSectionLeave(HvCriticalSection* cs);
void HvCriticalSectionDelete(HvCriticalSection* cs);

// Local wall-clock time with milliseconds.
struct HvLocalTime
{
    int year;
    int month;      // 1 to 12
    int dayOfWeek;  // 0 Sunday to 6 Saturday
    int day;        // 1 to 31
    int hour;
    int minute;
    int second;
    int millisecond;
};
void HvPlatformLocalTime(HvLocalTime* out);

// Identifier of the calling thread (unique among live threads of the process).
uint32_t HvPlatformThreadId();

// Flushes the stream's buffer and then the operating system's file buffers, so
// that what was written survives a crash of the process. False on failure.
bool HvPlatformFlushFile(FILE* file);

// The processor's floating-point control register (MXCSR on x86 with SSE).
// On a processor without one, Get returns 0 and Set does nothing.
uint32_t HvPlatformFpControlGet();
void HvPlatformFpControlSet(uint32_t value);
// True when the control register exists and the flush-to-zero and
// denormals-are-zero bits take effect.
bool HvPlatformHasFpControl();

// Opens a document with the desktop's default application, without a shell.
// False when the opener could not be started.
bool HvPlatformOpenDocument(const char* path);

// Number formatting and parsing in the "C" locale, whatever the process
// locale is (a host may set a decimal-comma LC_NUMERIC). No allocation.
int HvPlatformFormatV(char* out, size_t size, const char* format, va_list args);
int HvPlatformFormat(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
double HvPlatformParseDouble(const char* text, char** end);

// Opens a file by its UTF-8 path with fopen's modes (a Windows user folder may
// hold characters outside the ANSI code page). Null on failure.
FILE* HvPlatformOpenFile(const char* utf8Path, const char* mode);

// Replacing a file whole. The file replaced is the one utf8Path names: when
// utf8Path is a symbolic link, the file it leads to (which need not exist
// yet), so the link stays a link. CreateFileBeside makes a new, empty file in
// the folder of that file, named after it with a unique suffix, in one step
// (an existing file is never opened or truncated), and opens it for writing,
// in text mode or in binary mode; its UTF-8 path goes to tempPath. The new
// file gets the access rights of the file it will replace (never the special
// bits), or those of a new file of its own (0644 at most, less the user's
// file-creation mask) when there is none.
// Null on failure, with errno: EACCES when the file is there but read-only
// for its owner (the user's "do not touch"), EINVAL when something other
// than a regular file is there (a device, a FIFO, a folder).
FILE* HvPlatformCreateFileBeside(const char* utf8Path, bool binary, char* tempPath, size_t tempPathSize);
// Puts the file at fromPath in the place of the file toPath names (a link is
// followed as by CreateFileBeside) in one step, so it holds either its old
// content or the new one, never a mix, and makes the change last (the folder
// is flushed to the disk). False on failure; the file is then unchanged.
bool HvPlatformReplaceFile(const char* fromUtf8Path, const char* toUtf8Path);
bool HvPlatformRemoveFile(const char* utf8Path);

enum HvFileAppendStatus
{
    kHvFileAppendOk,
    kHvFileAppendFailed,      // no such folder, no rights, or the like
    kHvFileAppendLink,        // a symbolic link (on Windows any reparse point)
    kHvFileAppendNotRegular,  // a FIFO, device, directory or the like
    kHvFileAppendNotOwned     // a file of another user
};
// Opens a regular file of the user running the process for appending in text
// mode (as fopen's "a"), creating it when it does not exist. What stands at
// the path may be anything a person or a program left there: a symbolic link
// is not followed, and a FIFO, a device, a directory or another user's file is
// never waited on and never written to. Each is told apart on the opened
// descriptor itself, so nothing can be swapped in between. Null on refusal or
// failure, with the reason in *status when status is given.
//
// Windows: FILE_FLAG_OPEN_REPARSE_POINT stands for O_NOFOLLOW. The owner is
// not compared: a file made by an elevated process belongs to the
// Administrators group rather than to the user, and the per-user folder's
// access rights are what keep other users out.
FILE* HvPlatformOpenRegularFileToAppend(const char* utf8Path, HvFileAppendStatus* status = nullptr);

// Size in bytes of an open file as the file system has it (what is still in
// the stream's buffer is not counted); -1 when it cannot be told.
int64_t HvPlatformFileSize(FILE* file);
// The largest size this process may give a file (RLIMIT_FSIZE: writing past
// it raises SIGXFSZ, which ends the process); -1 when there is no such limit.
int64_t HvPlatformFileSizeLimit();
// The stream's own lock, the one each stream call takes; recursive.
void HvPlatformLockStream(FILE* file);
void HvPlatformUnlockStream(FILE* file);

// Moves the file at fromPath to toPath in one step, only when nothing stands
// at toPath (a name is never looked up first and taken afterwards). False on
// failure, toPath taken included; both paths are then unchanged.
bool HvPlatformMoveFileWithoutReplacing(const char* fromUtf8Path, const char* toUtf8Path);
// Moves the file at fromPath to toPath in one step, replacing whatever name
// stands at toPath: a symbolic link there is replaced itself, never followed
// (unlike ReplaceFile, whose link leads to the file meant), so a link left in
// a spare copy's place cannot steer the move onto another file. The change is
// made to last. False on failure; both paths are then unchanged.
bool HvPlatformMoveFileReplacingName(const char* fromUtf8Path, const char* toUtf8Path);

enum HvFileReadStatus
{
    kHvFileReadOk,
    kHvFileReadMissing,     // nothing at the path
    kHvFileReadNotRegular,  // a FIFO, device, directory or the like
    kHvFileReadTooLarge,    // more than the buffer holds
    kHvFileReadFailed
};
// Reads a whole regular file by its UTF-8 path into buffer, which holds
// capacity bytes; *size gets the number read. The file is opened without
// waiting (a FIFO with no writer would block an ordinary open) and is read
// only when it is a regular file.
HvFileReadStatus HvPlatformReadRegularFile(const char* utf8Path, char* buffer, size_t capacity, size_t* size);
// The same for a file whose size is not known beforehand: the buffer is
// allocated with malloc at the file's own size, after the file was found to be
// a regular file of at most maxSize bytes (a larger one is refused before
// anything is allocated or read). On kHvFileReadOk *data holds the content
// (never null, also for an empty file) and the caller frees it with free; on
// any other status *data is null and *size 0.
HvFileReadStatus HvPlatformReadWholeRegularFile(const char* utf8Path, size_t maxSize, char** data, size_t* size);
// Opens a regular file for reading as a stream, in text or binary mode. The
// open never waits (a FIFO without a writer would block an ordinary one) and
// the type is checked on the opened file itself, so nothing swapped in
// between a check and the open is ever read. Null when it is not a regular
// file or cannot be opened; *status (when given) says which.
FILE* HvPlatformOpenRegularFileToRead(const char* utf8Path, bool binary, HvFileReadStatus* status);
