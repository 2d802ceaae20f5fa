// Linux implementation of the platform layer.
#include "HvPlatform.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <new>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define HV_HAS_MXCSR 1
#else
#define HV_HAS_MXCSR 0
#endif

extern char** environ;

int64_t HvPlatformCounter()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t HvPlatformCounterFrequency()
{
    return 1000000000;
}

static_assert(sizeof(pthread_mutex_t) <= sizeof(HvCriticalSection::storage), "lock storage too small");

static pthread_mutex_t* NativeMutex(HvCriticalSection* cs)
{
    return reinterpret_cast<pthread_mutex_t*>(cs->storage);
}

void HvCriticalSectionInit(HvCriticalSection* cs)
{
    // Recursive, like a Windows critical section: the owner may enter again.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (cs->storage) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

void HvCriticalSectionEnter(HvCriticalSection* cs)
{
    pthread_mutex_lock(NativeMutex(cs));
}

void HvCriticalSectionLeave(HvCriticalSection* cs)
{
    pthread_mutex_unlock(NativeMutex(cs));
}

void HvCriticalSectionDelete(HvCriticalSection* cs)
{
    pthread_mutex_destroy(NativeMutex(cs));
}

void HvPlatformLocalTime(HvLocalTime* out)
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local {};
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &local);
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->dayOfWeek = local.tm_wday;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->millisecond = static_cast<int>(ts.tv_nsec / 1000000);
}

uint32_t HvPlatformThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

bool HvPlatformFlushFile(FILE* file)
{
    if (file == nullptr || fflush(file) != 0)
        return false;
    return fsync(fileno(file)) == 0;
}

uint32_t HvPlatformFpControlGet()
{
#if HV_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void HvPlatformFpControlSet(uint32_t value)
{
#if HV_HAS_MXCSR
    _mm_setcsr(value);
#else
    (void) value;
#endif
}

bool HvPlatformHasFpControl()
{
    return HV_HAS_MXCSR != 0;
}

bool HvPlatformOpenDocument(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    // A short-lived shell starts the opener in the background and exits at
    // once, so that the opener is never left as a zombie child of the host.
    // The path is the shell's positional argument "$1": it is never parsed as
    // shell text, whatever characters it holds.
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char script[] = "xdg-open \"$1\" >/dev/null 2>&1 &";
    char name[] = "sh";
    char* argv[] = { shell, dashC, script, name, const_cast<char*>(path), nullptr };
    pid_t pid = 0;
    if (posix_spawn(&pid, shell, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FILE* HvPlatformOpenFile(const char* utf8Path, const char* mode)
{
    if (utf8Path == nullptr || mode == nullptr)
        return nullptr;
    return fopen(utf8Path, mode);
}

// What the opened descriptor is, as an append open sees it.
static HvFileAppendStatus AppendStatusOf(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return kHvFileAppendFailed;
    if (!S_ISREG(info.st_mode))
        return kHvFileAppendNotRegular;
    if (info.st_uid != geteuid())
        return kHvFileAppendNotOwned;
    return kHvFileAppendOk;
}

// Why an append open failed, from its errno.
static HvFileAppendStatus AppendStatusOfError(int error)
{
    switch (error)
    {
    case ELOOP:  // O_NOFOLLOW and a symbolic link at the path
        return kHvFileAppendLink;
    case EISDIR:
    case ENXIO:  // a FIFO that nothing reads, a device without its driver
        return kHvFileAppendNotRegular;
    default:
        return kHvFileAppendFailed;
    }
}

FILE* HvPlatformOpenRegularFileToAppend(const char* utf8Path, HvFileAppendStatus* status)
{
    HvFileAppendStatus unused;
    HvFileAppendStatus& why = status != nullptr ? *status : unused;
    why = kHvFileAppendFailed;
    if (utf8Path == nullptr)
        return nullptr;
    // O_NOFOLLOW: a link at the path would steer the lines into its target.
    // O_NONBLOCK: opening a FIFO for writing would wait for a reader. Without
    // one the open fails at once; with one, the type check below refuses it.
    // 0600: the lines name the user's files and presets.
    const int fd = open(utf8Path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        why = AppendStatusOfError(errno);
        return nullptr;
    }
    why = AppendStatusOf(fd);
    if (why != kHvFileAppendOk)
    {
        close(fd);
        return nullptr;
    }
    // A regular file never blocks anyway; the stream gets an ordinary descriptor.
    fcntl(fd, F_SETFL, O_APPEND);
    FILE* file = fdopen(fd, "a");
    if (file == nullptr)
    {
        close(fd);
        why = kHvFileAppendFailed;
    }
    return file;
}

int64_t HvPlatformFileSize(FILE* file)
{
    struct stat info {};
    if (file == nullptr || fstat(fileno(file), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

int64_t HvPlatformFileSizeLimit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return limit.rlim_cur > static_cast<rlim_t>(INT64_MAX) ? -1 : static_cast<int64_t>(limit.rlim_cur);
}

void HvPlatformLockStream(FILE* file)
{
    flockfile(file);
}

void HvPlatformUnlockStream(FILE* file)
{
    funlockfile(file);
}

// Reads until the buffer is full or the file ends; false on a read error.
static bool ReadAll(int fd, char* buffer, size_t capacity, size_t* size)
{
    size_t total = 0;
    while (total < capacity)
    {
        const ssize_t n = read(fd, buffer + total, capacity - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    *size = total;
    return true;
}

// True when the file holds more after a full buffer (it may have grown since
// its size was read).
static bool HasMore(int fd)
{
    char probe;
    ssize_t n;
    while ((n = read(fd, &probe, 1)) < 0 && errno == EINTR)
    {
    }
    return n > 0;
}

static HvFileReadStatus ReadOpenRegularFile(int fd, char* buffer, size_t capacity, size_t* size)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return kHvFileReadFailed;
    if (!S_ISREG(info.st_mode))
        return kHvFileReadNotRegular;
    if (static_cast<unsigned long long>(info.st_size) > capacity)
        return kHvFileReadTooLarge;
    if (!ReadAll(fd, buffer, capacity, size))
        return kHvFileReadFailed;
    if (*size == capacity && HasMore(fd))
        return kHvFileReadTooLarge;
    return kHvFileReadOk;
}

// Opens for reading without waiting: an ordinary open of a FIFO waits for a
// writer. -1 on failure, with *status telling why.
static int OpenToRead(const char* utf8Path, HvFileReadStatus* status)
{
    const int fd = open(utf8Path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        *status = errno == ENOENT || errno == ENOTDIR ? kHvFileReadMissing : kHvFileReadFailed;
    return fd;
}

HvFileReadStatus HvPlatformReadRegularFile(const char* utf8Path, char* buffer, size_t capacity, size_t* size)
{
    *size = 0;
    if (utf8Path == nullptr || (buffer == nullptr && capacity > 0))
        return kHvFileReadFailed;
    HvFileReadStatus status = kHvFileReadFailed;
    const int fd = OpenToRead(utf8Path, &status);
    if (fd < 0)
        return status;
    status = ReadOpenRegularFile(fd, buffer, capacity, size);
    close(fd);
    if (status != kHvFileReadOk)
        *size = 0;
    return status;
}

HvFileReadStatus HvPlatformReadWholeRegularFile(const char* utf8Path, size_t maxSize, char** data, size_t* size)
{
    *data = nullptr;
    *size = 0;
    if (utf8Path == nullptr)
        return kHvFileReadFailed;
    HvFileReadStatus status = kHvFileReadFailed;
    const int fd = OpenToRead(utf8Path, &status);
    if (fd < 0)
        return status;
    // The size is known only once the file is open; reading checks the rest.
    struct stat info {};
    if (fstat(fd, &info) != 0)
        status = kHvFileReadFailed;
    else if (!S_ISREG(info.st_mode))
        status = kHvFileReadNotRegular;
    else if (static_cast<unsigned long long>(info.st_size) > maxSize)
        status = kHvFileReadTooLarge;
    else
    {
        const size_t capacity = static_cast<size_t>(info.st_size);
        char* buffer = static_cast<char*>(malloc(capacity > 0 ? capacity : 1));
        status = buffer != nullptr ? ReadOpenRegularFile(fd, buffer, capacity, size) : kHvFileReadFailed;
        if (status == kHvFileReadOk)
            *data = buffer;
        else
            free(buffer);
    }
    close(fd);
    if (status != kHvFileReadOk)
        *size = 0;
    return status;
}

FILE* HvPlatformOpenRegularFileToRead(const char* utf8Path, bool binary, HvFileReadStatus* status)
{
    HvFileReadStatus ignored;
    HvFileReadStatus& result = status != nullptr ? *status : ignored;
    result = kHvFileReadFailed;
    if (utf8Path == nullptr)
        return nullptr;
    const int fd = OpenToRead(utf8Path, &result);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        result = kHvFileReadNotRegular;
        return nullptr;
    }
    // A regular file never blocks; the stream gets an ordinary descriptor.
    fcntl(fd, F_SETFL, 0);
    FILE* file = fdopen(fd, binary ? "rb" : "r");
    if (file == nullptr)
    {
        close(fd);
        return nullptr;
    }
    result = kHvFileReadOk;
    return file;
}

// The "C" locale, made once; uselocale switches only the calling thread.
static locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

namespace
{
struct ScopedCLocale
{
    locale_t previous;
    ScopedCLocale() : previous(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(previous); }
};
}

int HvPlatformFormatV(char* out, size_t size, const char* format, va_list args)
{
    ScopedCLocale c;
    return vsnprintf(out, size, format, args);
}

int HvPlatformFormat(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = HvPlatformFormatV(out, size, format, args);
    va_end(args);
    return n;
}

double HvPlatformParseDouble(const char* text, char** end)
{
    return strtod_l(text, end, CLocale());
}

// The file a path names: a symbolic link is followed to the file it leads
// to, which may not exist yet (a link to a file still to be made). Relative
// links are taken from the link's own folder. False (errno ELOOP) on a chain
// of links that does not end.
static bool FollowLinks(const char* utf8Path, std::string& target)
{
    target = utf8Path;
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(target.c_str(), &link[0], link.size());
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) >= link.size())
        {
            errno = ENAMETOOLONG;  // the link grew since its size was read
            return false;
        }
        link.resize(static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        if (link.empty() || link[0] == '/' || slash == std::string::npos)
            target = link;
        else
            target = target.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

// The process's file-creation mask, read without changing it: umask() can
// only be read by setting it, which would race with other threads' files.
static mode_t CurrentUmask()
{
    mode_t mask = 022;
    if (FILE* status = fopen("/proc/self/status", "re"))
    {
        char line[256];
        while (fgets(line, sizeof line, status) != nullptr)
        {
            unsigned value = 0;
            if (sscanf(line, "Umask: %o", &value) == 1)
            {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        fclose(status);
    }
    return mask;
}

// The rights the new file takes: those of the regular file it replaces
// (without set-id and sticky bits), else 0644 less the user's file-creation
// mask. False, with errno, when what is there must not be replaced.
static bool ModeForReplacing(const std::string& target, mode_t& mode)
{
    struct stat info {};
    if (stat(target.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
            return false;
        mode = 0644 & ~CurrentUmask();
        return true;
    }
    if (!S_ISREG(info.st_mode))
    {
        errno = EINVAL;
        return false;
    }
    // Checked on the bits, not with access(): root may write anything.
    if ((info.st_mode & S_IWUSR) == 0)
    {
        errno = EACCES;
        return false;
    }
    mode = info.st_mode & 0777;
    return true;
}

FILE* HvPlatformCreateFileBeside(const char* utf8Path, bool binary, char* tempPath, size_t tempPathSize)
{
    static const char kSuffix[] = ".XXXXXX";
    std::string target;
    mode_t mode = 0644;
    if (utf8Path == nullptr || tempPath == nullptr || !FollowLinks(utf8Path, target) || !ModeForReplacing(target, mode))
        return nullptr;
    if (target.size() + sizeof kSuffix > tempPathSize)
    {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    strcpy(tempPath, target.c_str());
    strcat(tempPath, kSuffix);
    const int fd = mkstemp(tempPath);
    if (fd < 0)
        return nullptr;
    // mkstemp makes the file private; fchmod gives it the rights above.
    FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, binary ? "wb" : "w") : nullptr;
    if (file == nullptr)
    {
        const int error = errno;
        close(fd);
        unlink(tempPath);
        errno = error;
    }
    return file;
}

// A rename lasts only once the folder that holds the name is on the disk.
static void FlushFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool HvPlatformReplaceFile(const char* fromUtf8Path, const char* toUtf8Path)
{
    std::string target;
    if (fromUtf8Path == nullptr || toUtf8Path == nullptr || !FollowLinks(toUtf8Path, target))
        return false;
    if (rename(fromUtf8Path, target.c_str()) != 0)
        return false;
    FlushFolderOf(target);
    return true;
}

bool HvPlatformMoveFileReplacingName(const char* fromUtf8Path, const char* toUtf8Path)
{
    if (fromUtf8Path == nullptr || toUtf8Path == nullptr || rename(fromUtf8Path, toUtf8Path) != 0)
        return false;
    FlushFolderOf(toUtf8Path);
    return true;
}

bool HvPlatformRemoveFile(const char* utf8Path)
{
    return utf8Path != nullptr && unlink(utf8Path) == 0;
}

bool HvPlatformMoveFileWithoutReplacing(const char* fromUtf8Path, const char* toUtf8Path)
{
    if (fromUtf8Path == nullptr || toUtf8Path == nullptr)
        return false;
    if (renameat2(AT_FDCWD, fromUtf8Path, AT_FDCWD, toUtf8Path, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system without the flag: a second name, made only where none
    // stands, then the first one goes.
    if (link(fromUtf8Path, toUtf8Path) != 0)
        return false;
    if (unlink(fromUtf8Path) != 0)
    {
        unlink(toUtf8Path);
        return false;
    }
    return true;
}
