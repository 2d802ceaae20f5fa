// Windows implementation of the platform layer (Win32 and the C runtime).
#include "HvPlatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include <xmmintrin.h>

// Flush-to-zero and denormals-are-zero work only on SSE arithmetic; the x87
// unit ignores the MXCSR (the 32-bit toolchain file sets -msse2 -mfpmath=sse).
#if !defined(__SSE2__) || (defined(__i386__) && !defined(__SSE2_MATH__))
#error "Windows builds need SSE2 arithmetic: compile with -msse2 -mfpmath=sse"
#endif

int64_t HvPlatformCounter()
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

int64_t HvPlatformCounterFrequency()
{
    // Fixed at boot; never 0 on Windows XP and later.
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return frequency;
}

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(HvCriticalSection::storage), "lock storage too small");
static_assert(alignof(CRITICAL_SECTION) <= alignof(HvCriticalSection), "lock storage misaligned");

static CRITICAL_SECTION* NativeSection(HvCriticalSection* cs)
{
    return reinterpret_cast<CRITICAL_SECTION*>(cs->storage);
}

void HvCriticalSectionInit(HvCriticalSection* cs)
{
    // Recursive by nature: the owner may enter again.
    InitializeCriticalSection(NativeSection(cs));
}

void HvCriticalSectionEnter(HvCriticalSection* cs)
{
    EnterCriticalSection(NativeSection(cs));
}

void HvCriticalSectionLeave(HvCriticalSection* cs)
{
    LeaveCriticalSection(NativeSection(cs));
}

void HvCriticalSectionDelete(HvCriticalSection* cs)
{
    DeleteCriticalSection(NativeSection(cs));
}

void HvPlatformLocalTime(HvLocalTime* out)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    out->year = now.wYear;
    out->month = now.wMonth;
    out->dayOfWeek = now.wDayOfWeek;
    out->day = now.wDay;
    out->hour = now.wHour;
    out->minute = now.wMinute;
    out->second = now.wSecond;
    out->millisecond = now.wMilliseconds;
}

uint32_t HvPlatformThreadId()
{
    return static_cast<uint32_t>(GetCurrentThreadId());
}

bool HvPlatformFlushFile(FILE* file)
{
    if (file == nullptr || fflush(file) != 0)
        return false;
    const intptr_t handle = _get_osfhandle(_fileno(file));
    if (handle == -1)
        return false;
    return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

uint32_t HvPlatformFpControlGet()
{
    return _mm_getcsr();
}

void HvPlatformFpControlSet(uint32_t value)
{
    _mm_setcsr(value);
}

bool HvPlatformHasFpControl()
{
    // Both Windows builds require SSE2, so the register is always there.
    return true;
}

// UTF-8 to UTF-16 for the wide Win32 calls; false on text that is not UTF-8.
static bool WidenUtf8(const char* text, std::vector<wchar_t>& wide)
{
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (needed <= 0)
        return false;
    wide.assign(static_cast<size_t>(needed), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), needed) == needed;
}

bool HvPlatformOpenDocument(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    std::vector<wchar_t> widePath;
    if (!WidenUtf8(path, widePath))
        return false;
    // The path is the file to open, never a command line.
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", widePath.data(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success.
    return reinterpret_cast<intptr_t>(result) > 32;
}

FILE* HvPlatformOpenFile(const char* utf8Path, const char* mode)
{
    if (utf8Path == nullptr || mode == nullptr)
        return nullptr;
    std::vector<wchar_t> widePath, wideMode;
    if (!WidenUtf8(utf8Path, widePath) || !WidenUtf8(mode, wideMode))
        return nullptr;
    return _wfopen(widePath.data(), wideMode.data());
}

// Every process may read, write, rename or delete the file while we hold it,
// as with the C runtime's own opens.
static const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

static HANDLE CreateSharedFile(const wchar_t* path, DWORD access, DWORD disposition)
{
    return CreateFileW(path, access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A disk file, not a pipe, console or other device.
static bool IsDiskFile(HANDLE handle)
{
    return GetFileType(handle) == FILE_TYPE_DISK;
}

static bool IsDirectory(const wchar_t* path);

// What the opened handle is, as an append open sees it. The owner is not
// compared (see HvPlatform.h).
static HvFileAppendStatus AppendStatusOf(HANDLE handle)
{
    if (!IsDiskFile(handle))
        return kHvFileAppendNotRegular;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return kHvFileAppendFailed;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return kHvFileAppendLink;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return kHvFileAppendNotRegular;
    return kHvFileAppendOk;
}

FILE* HvPlatformOpenRegularFileToAppend(const char* utf8Path, HvFileAppendStatus* status)
{
    HvFileAppendStatus unused;
    HvFileAppendStatus& why = status != nullptr ? *status : unused;
    why = kHvFileAppendFailed;
    if (utf8Path == nullptr)
        return nullptr;
    std::vector<wchar_t> widePath;
    if (!WidenUtf8(utf8Path, widePath))
        return nullptr;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself,
    // never its target; the attributes of the handle then refuse it. A
    // directory cannot be opened this way; a pipe or device can, and is
    // refused by its type. GENERIC_WRITE: FlushFileBuffers needs it.
    HANDLE handle = CreateFileW(widePath.data(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        if (IsDirectory(widePath.data()))
            why = kHvFileAppendNotRegular;
        return nullptr;
    }
    why = AppendStatusOf(handle);
    if (why != kHvFileAppendOk)
    {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_TEXT);
    if (fd < 0)
    {
        CloseHandle(handle);
        why = kHvFileAppendFailed;
        return nullptr;
    }
    FILE* file = _fdopen(fd, "a");
    if (file == nullptr)
    {
        _close(fd);  // closes the handle too
        why = kHvFileAppendFailed;
    }
    return file;
}

int64_t HvPlatformFileSize(FILE* file)
{
    if (file == nullptr)
        return -1;
    const intptr_t handle = _get_osfhandle(_fileno(file));
    LARGE_INTEGER size;
    if (handle == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &size))
        return -1;
    return size.QuadPart;
}

int64_t HvPlatformFileSizeLimit()
{
    return -1;  // Windows has no per-process file-size limit
}

void HvPlatformLockStream(FILE* file)
{
    _lock_file(file);
}

void HvPlatformUnlockStream(FILE* file)
{
    _unlock_file(file);
}

static bool IsDirectory(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What the opened handle is, told from the handle itself: kHvFileReadOk for a
// file on a disk (not a pipe, a console or another device) of at most bound
// bytes, its size then in *fileSize. With fileSize null only the type is
// checked (a stream's reader bounds itself).
static HvFileReadStatus CheckRegularFile(HANDLE handle, size_t bound, size_t* fileSize)
{
    if (!IsDiskFile(handle))
        return kHvFileReadNotRegular;
    if (fileSize == nullptr)
        return kHvFileReadOk;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle, &length))
        return kHvFileReadFailed;
    if (length.QuadPart < 0 || static_cast<unsigned long long>(length.QuadPart) > bound)
        return kHvFileReadTooLarge;
    *fileSize = static_cast<size_t>(length.QuadPart);
    return kHvFileReadOk;
}

// Reads a checked file whole into buffer; kHvFileReadTooLarge when it holds
// more than capacity bytes after all.
static HvFileReadStatus ReadCheckedFile(HANDLE handle, char* buffer, size_t capacity, size_t* size)
{
    size_t total = 0;
    while (total < capacity)
    {
        const size_t left = capacity - total;
        const DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(handle, buffer + total, chunk, &got, nullptr))
            return kHvFileReadFailed;
        if (got == 0)
            break;
        total += got;
    }
    if (total == capacity)
    {
        // The file may have grown since its size was read.
        char probe;
        DWORD got = 0;
        if (ReadFile(handle, &probe, 1, &got, nullptr) && got > 0)
            return kHvFileReadTooLarge;
    }
    *size = total;
    return kHvFileReadOk;
}

// Opens an existing file for reading; INVALID_HANDLE_VALUE on failure, with
// *status telling why (a directory cannot be opened this way).
static HANDLE OpenToRead(const char* utf8Path, HvFileReadStatus* status)
{
    std::vector<wchar_t> widePath;
    *status = kHvFileReadFailed;
    if (!WidenUtf8(utf8Path, widePath))
        return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateSharedFile(widePath.data(), GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            *status = kHvFileReadMissing;
        else if (IsDirectory(widePath.data()))
            *status = kHvFileReadNotRegular;
    }
    return handle;
}

HvFileReadStatus HvPlatformReadRegularFile(const char* utf8Path, char* buffer, size_t capacity, size_t* size)
{
    *size = 0;
    if (utf8Path == nullptr || (buffer == nullptr && capacity > 0))
        return kHvFileReadFailed;
    HvFileReadStatus status = kHvFileReadFailed;
    HANDLE handle = OpenToRead(utf8Path, &status);
    if (handle == INVALID_HANDLE_VALUE)
        return status;
    size_t fileSize = 0;
    status = CheckRegularFile(handle, capacity, &fileSize);
    if (status == kHvFileReadOk)
        status = ReadCheckedFile(handle, buffer, capacity, size);
    CloseHandle(handle);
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
    HANDLE handle = OpenToRead(utf8Path, &status);
    if (handle == INVALID_HANDLE_VALUE)
        return status;
    // The size is known only once the file is open; reading checks the rest.
    size_t capacity = 0;
    status = CheckRegularFile(handle, maxSize, &capacity);
    if (status == kHvFileReadOk)
    {
        char* buffer = static_cast<char*>(malloc(capacity > 0 ? capacity : 1));
        status = buffer != nullptr ? ReadCheckedFile(handle, buffer, capacity, size) : kHvFileReadFailed;
        if (status == kHvFileReadOk)
            *data = buffer;
        else
            free(buffer);
    }
    CloseHandle(handle);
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
    // A directory cannot be opened this way; a pipe or device can, and is
    // refused by the type of the handle opened.
    HANDLE handle = OpenToRead(utf8Path, &result);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    result = CheckRegularFile(handle, SIZE_MAX, nullptr);
    if (result != kHvFileReadOk)
    {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | (binary ? _O_BINARY : _O_TEXT));
    if (fd < 0)
    {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, binary ? "rb" : "r");
    if (file == nullptr)
    {
        _close(fd);  // closes the handle too
        return nullptr;
    }
    result = kHvFileReadOk;
    return file;
}

// The "C" locale, made once. Null only if the runtime could not make it, in
// which case _strtod_l uses the process locale.
static _locale_t CLocale()
{
    static const _locale_t c = _create_locale(LC_ALL, "C");
    return c;
}

// Formatting. The runtime's own _vsnprintf_l with the "C" locale would be
// locale-independent, but it rounds ties away from zero ("%.1f" of -3.25 gives
// -3.3), writes three exponent digits and odd texts for infinities, so the
// texts would differ from those of every other build. MinGW-w64's C99 printf
// gives glibc's texts but takes its decimal point from the process locale.
// So each conversion of the format is done on its own by MinGW's printf, and
// the decimal point of a floating-point conversion is put back to '.'.
namespace
{
// Output with snprintf's contract: at most size - 1 characters and a
// terminator; `length` counts what the whole text needs.
struct FormatSink
{
    char* out;
    size_t size;
    size_t length = 0;

    char* Cursor() const { return length < size ? out + length : nullptr; }
    size_t Room() const { return length < size ? size - length : 0; }

    void Put(const char* text, size_t n)
    {
        if (length < size)
        {
            const size_t fit = n < size - length ? n : size - length;
            memcpy(out + length, text, fit);
        }
        length += n;
    }
};

enum class ArgKind
{
    Int,
    Long,
    LongLong,
    Size,
    IntMax,
    PtrDiff,
    Double,
    LongDouble,
    Pointer,
    Count,  // %n: consumed, never written
    Percent,
    Invalid
};

// One conversion, rebuilt as a C99 directive for MinGW's printf.
struct Conversion
{
    char spec[48];
    size_t specLength = 0;
    int stars = 0;  // '*' width and precision, taken from the arguments in order
    ArgKind kind = ArgKind::Invalid;
    bool floating = false;

    void Add(char c)
    {
        if (specLength < sizeof spec - 1)
            spec[specLength++] = c;
        spec[specLength] = '\0';
    }
};

bool IsFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the conversion after a '%'; returns the character after it. The
// length modifiers are C99's and the runtime's (I, I32, I64), which callers'
// formats are checked against.
const char* ParseConversion(const char* p, Conversion& c)
{
    c.Add('%');
    for (; IsFlag(*p); ++p)
        if (*p != '\'')  // digit grouping would follow the locale too
            c.Add(*p);
    if (*p == '*')
    {
        c.Add(*p++);
        ++c.stars;
    }
    else
        for (; IsDigit(*p); ++p)
            c.Add(*p);
    if (*p == '.')
    {
        c.Add(*p++);
        if (*p == '*')
        {
            c.Add(*p++);
            ++c.stars;
        }
        else
            for (; IsDigit(*p); ++p)
                c.Add(*p);
    }

    ArgKind integer = ArgKind::Int;
    bool longDouble = false;
    if (p[0] == 'h')
        p += p[1] == 'h' ? 2 : 1;  // promoted to int
    else if (p[0] == 'l' && p[1] == 'l')
    {
        integer = ArgKind::LongLong;
        p += 2;
    }
    else if (p[0] == 'l')
    {
        integer = ArgKind::Long;
        ++p;
    }
    else if (p[0] == 'q' || (p[0] == 'I' && p[1] == '6' && p[2] == '4'))
    {
        integer = ArgKind::LongLong;
        p += p[0] == 'q' ? 1 : 3;
    }
    else if (p[0] == 'I' && p[1] == '3' && p[2] == '2')
        p += 3;
    else if (p[0] == 'z' || p[0] == 'I')
    {
        integer = ArgKind::Size;
        ++p;
    }
    else if (p[0] == 'j')
    {
        integer = ArgKind::IntMax;
        ++p;
    }
    else if (p[0] == 't')
    {
        integer = ArgKind::PtrDiff;
        ++p;
    }
    else if (p[0] == 'L')
    {
        longDouble = true;
        ++p;
    }

    const char conv = *p;
    switch (conv)
    {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
            c.kind = integer;
            switch (integer)
            {
                case ArgKind::Long: c.Add('l'); break;
                case ArgKind::LongLong: c.Add('l'); c.Add('l'); break;
                case ArgKind::Size: c.Add('z'); break;
                case ArgKind::IntMax: c.Add('j'); break;
                case ArgKind::PtrDiff: c.Add('t'); break;
                default: break;
            }
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            c.kind = longDouble ? ArgKind::LongDouble : ArgKind::Double;
            c.floating = true;
            if (longDouble)
                c.Add('L');
            break;
        case 'c':
            c.kind = ArgKind::Int;  // char and wint_t are promoted to int
            if (integer == ArgKind::Long)
                c.Add('l');
            break;
        case 's':
            c.kind = ArgKind::Pointer;
            if (integer == ArgKind::Long)
                c.Add('l');
            break;
        case 'p': c.kind = ArgKind::Pointer; break;
        case 'n': c.kind = ArgKind::Count; break;
        case '%': c.kind = ArgKind::Percent; break;
        default: c.kind = ArgKind::Invalid; return p;
    }
    c.Add(conv);
    return p + 1;
}

template <typename T>
int FormatOne(char* out, size_t room, const Conversion& c, const int* stars, T value)
{
    switch (c.stars)
    {
        case 0: return __mingw_snprintf(out, room, c.spec, value);
        case 1: return __mingw_snprintf(out, room, c.spec, stars[0], value);
        default: return __mingw_snprintf(out, room, c.spec, stars[0], stars[1], value);
    }
}

// Replaces the locale's decimal point in a formatted number with '.'; the new
// length.
size_t PutBackDecimalPoint(char* text, size_t length)
{
    const lconv* lc = localeconv();
    const char* point = lc != nullptr ? lc->decimal_point : nullptr;
    if (point == nullptr || point[0] == '\0' || (point[0] == '.' && point[1] == '\0'))
        return length;
    const size_t n = strlen(point);
    for (size_t i = 0; i + n <= length; ++i)
        if (memcmp(text + i, point, n) == 0)
        {
            text[i] = '.';
            memmove(text + i + 1, text + i + n, length - i - n);
            length -= n - 1;
            text[length] = '\0';
            break;  // a number has one decimal point
        }
    return length;
}

// Formats one floating-point conversion through a buffer of its own, where
// the decimal point is put back before the text reaches the output.
template <typename T>
void FormatFloating(FormatSink& sink, const Conversion& c, const int* stars, T value)
{
    char number[512];
    const int n = FormatOne(number, sizeof number, c, stars, value);
    if (n < 0)
        return;
    const size_t written = static_cast<size_t>(n) < sizeof number ? static_cast<size_t>(n) : sizeof number - 1;
    const size_t fixed = PutBackDecimalPoint(number, written);
    sink.Put(number, fixed);
    if (static_cast<size_t>(n) > written)
        sink.length += static_cast<size_t>(n) - written;  // cut: still counts the whole text
}

template <typename T>
void FormatDirect(FormatSink& sink, const Conversion& c, const int* stars, T value)
{
    char* cursor = sink.Cursor();
    const int n = FormatOne(cursor, sink.Room(), c, stars, value);
    if (n > 0)
        sink.length += static_cast<size_t>(n);
}
}  // namespace

int HvPlatformFormatV(char* out, size_t size, const char* format, va_list args)
{
    if (out == nullptr)
        size = 0;
    FormatSink sink { out, size };
    va_list ap;
    va_copy(ap, args);
    const char* p = format != nullptr ? format : "";
    while (*p != '\0')
    {
        if (*p != '%')
        {
            const char* run = p;
            while (*p != '\0' && *p != '%')
                ++p;
            sink.Put(run, static_cast<size_t>(p - run));
            continue;
        }
        const char* directive = p;
        Conversion c;
        p = ParseConversion(p + 1, c);
        int stars[2] = { 0, 0 };
        for (int i = 0; i < c.stars; ++i)
            stars[i] = va_arg(ap, int);
        switch (c.kind)
        {
            case ArgKind::Int: FormatDirect(sink, c, stars, va_arg(ap, int)); break;
            case ArgKind::Long: FormatDirect(sink, c, stars, va_arg(ap, long)); break;
            case ArgKind::LongLong: FormatDirect(sink, c, stars, va_arg(ap, long long)); break;
            case ArgKind::Size: FormatDirect(sink, c, stars, va_arg(ap, size_t)); break;
            case ArgKind::IntMax: FormatDirect(sink, c, stars, va_arg(ap, intmax_t)); break;
            case ArgKind::PtrDiff: FormatDirect(sink, c, stars, va_arg(ap, ptrdiff_t)); break;
            case ArgKind::Pointer: FormatDirect(sink, c, stars, va_arg(ap, void*)); break;
            case ArgKind::Double: FormatFloating(sink, c, stars, va_arg(ap, double)); break;
            case ArgKind::LongDouble: FormatFloating(sink, c, stars, va_arg(ap, long double)); break;
            case ArgKind::Count: (void) va_arg(ap, void*); break;
            case ArgKind::Percent: sink.Put("%", 1); break;
            case ArgKind::Invalid:
                // Shown as written, and nothing after it is read: the
                // arguments can no longer be matched to the format.
                sink.Put(directive, strlen(directive));
                p = directive + strlen(directive);
                break;
        }
    }
    va_end(ap);
    if (size > 0)
        out[sink.length < size ? sink.length : size - 1] = '\0';
    return sink.length > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(sink.length);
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
    return _strtod_l(text, end, CLocale());
}

// UTF-16 to UTF-8; false on text that is not UTF-16.
static bool NarrowToUtf8(const wchar_t* text, std::string& out)
{
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return false;
    std::vector<char> narrow(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, narrow.data(), needed, nullptr, nullptr) != needed)
        return false;
    out = narrow.data();
    return true;
}

// The file a path names: a symbolic link (a reparse point) is followed to
// the file it leads to. A path that names no link, or a link that leads
// nowhere, is taken as it is.
static bool FollowLinks(const char* utf8Path, std::string& target)
{
    target = utf8Path;
    std::vector<wchar_t> widePath;
    if (!WidenUtf8(utf8Path, widePath))
        return false;
    const DWORD attributes = GetFileAttributesW(widePath.data());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return true;
    // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows the link.
    HANDLE handle = CreateFileW(widePath.data(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    std::vector<wchar_t> finalPath(MAX_PATH + 1, L'\0');
    DWORD n = GetFinalPathNameByHandleW(handle, finalPath.data(), static_cast<DWORD>(finalPath.size()), FILE_NAME_NORMALIZED);
    if (n >= finalPath.size())
    {
        finalPath.assign(static_cast<size_t>(n) + 1, L'\0');
        n = GetFinalPathNameByHandleW(handle, finalPath.data(), static_cast<DWORD>(finalPath.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(handle);
    if (n == 0 || n >= finalPath.size())
        return false;
    // The final path comes as \\?\C:\... or \\?\UNC\server\share\...
    std::wstring path(finalPath.data());
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    return NarrowToUtf8(path.c_str(), target);
}

// False, with errno, when what is at the path must not be replaced: a
// read-only file (EACCES), or a folder or device (EINVAL). Nothing there is
// fine.
static bool CanBeReplaced(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            errno = EINVAL;
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        {
            errno = EACCES;
            return false;
        }
    }
    HANDLE handle = CreateSharedFile(path, 0, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    const bool disk = IsDiskFile(handle);
    CloseHandle(handle);
    if (!disk)
        errno = EINVAL;
    return disk;
}

FILE* HvPlatformCreateFileBeside(const char* utf8Path, bool binary, char* tempPath, size_t tempPathSize)
{
    std::string target;
    std::vector<wchar_t> wideTarget;
    if (utf8Path == nullptr || tempPath == nullptr || !FollowLinks(utf8Path, target)
        || !WidenUtf8(target.c_str(), wideTarget) || !CanBeReplaced(wideTarget.data()))
        return nullptr;
    // _O_EXCL makes the creation fail on an existing name, so a name is never
    // "found free" first and created afterwards; another name is tried then.
    static volatile LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const unsigned suffix = static_cast<unsigned>(GetTickCount()) * 31u + GetCurrentProcessId() * 7919u
                                + static_cast<unsigned>(InterlockedIncrement(&counter));
        const int n = snprintf(tempPath, tempPathSize, "%s.%08x", target.c_str(), suffix);
        if (n < 0 || static_cast<size_t>(n) >= tempPathSize)
            return nullptr;
        std::vector<wchar_t> widePath;
        if (!WidenUtf8(tempPath, widePath))
            return nullptr;
        int fd = -1;
        const errno_t error = _wsopen_s(&fd, widePath.data(), _O_CREAT | _O_EXCL | _O_WRONLY | (binary ? _O_BINARY : _O_TEXT), _SH_DENYNO,
                                        _S_IREAD | _S_IWRITE);
        if (error == EEXIST)
            continue;
        if (error != 0 || fd < 0)
            return nullptr;
        FILE* file = _fdopen(fd, binary ? "wb" : "w");
        if (file == nullptr)
        {
            _close(fd);
            _wremove(widePath.data());
        }
        return file;
    }
    return nullptr;
}

static bool MoveFileByUtf8Paths(const char* fromUtf8Path, const char* toUtf8Path, DWORD flags)
{
    if (fromUtf8Path == nullptr || toUtf8Path == nullptr)
        return false;
    std::vector<wchar_t> from, to;
    if (!WidenUtf8(fromUtf8Path, from) || !WidenUtf8(toUtf8Path, to))
        return false;
    return MoveFileExW(from.data(), to.data(), flags) != 0;
}

bool HvPlatformReplaceFile(const char* fromUtf8Path, const char* toUtf8Path)
{
    std::string target;
    if (toUtf8Path == nullptr || !FollowLinks(toUtf8Path, target))
        return false;
    // MOVEFILE_WRITE_THROUGH returns once the move is on the disk.
    return MoveFileByUtf8Paths(fromUtf8Path, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool HvPlatformMoveFileReplacingName(const char* fromUtf8Path, const char* toUtf8Path)
{
    // MoveFileExW replaces the name itself; a reparse point there is not followed.
    return MoveFileByUtf8Paths(fromUtf8Path, toUtf8Path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool HvPlatformRemoveFile(const char* utf8Path)
{
    std::vector<wchar_t> path;
    if (utf8Path == nullptr || !WidenUtf8(utf8Path, path))
        return false;
    return DeleteFileW(path.data()) != 0;
}

bool HvPlatformMoveFileWithoutReplacing(const char* fromUtf8Path, const char* toUtf8Path)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    return MoveFileByUtf8Paths(fromUtf8Path, toUtf8Path, MOVEFILE_WRITE_THROUGH);
}
