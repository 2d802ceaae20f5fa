#include "HvPresetFile.h"

#include "HvLog.h"
#include "HvPlatform.h"
#include "HvPreset.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const char kTag[] = "HvPresetMgr";

// How long a writer waits for another process that holds the lock; a writer
// never holds it for more than one read and one write of the file.
const int kLockTimeoutMsec = 10000;

// The menu holds at most 999 presets of a few hundred bytes each: a file
// larger than this is no preset file, and reading it would stall the host.
const size_t kMaxFileSize = 16 * 1024 * 1024;

// The names a copy of the file may take, tried in this order.
const int kMaxCopies = 100;

std::string PathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

bool WriteBytes(FILE* file, const juce::MemoryBlock& data)
{
    return data.getSize() == 0 || fwrite(data.getData(), 1, data.getSize(), file) == data.getSize();
}

// Only a regular file is read: fopen of a FIFO waits for a writer, and a
// device may never end, either of which would hang the host. The type is
// that of the file opened, so nothing swapped in meanwhile is read.
FILE* OpenRegularFile(const juce::File& file, HvFileReadStatus& status)
{
    FILE* f = HvPlatformOpenRegularFileToRead(PathOf(file).c_str(), true, &status);
    if (status == kHvFileReadNotRegular)
        HV_LOG(kHvLogError, kTag, "%s is not a regular file: not read", PathOf(file).c_str());
    else if (f == nullptr && status != kHvFileReadMissing)
        HV_LOG(kHvLogError, kTag, "cannot read %s (%s)", PathOf(file).c_str(), strerror(errno));
    return f;
}

bool LoadRegularFile(const juce::File& file, juce::MemoryBlock& data)
{
    char* bytes = nullptr;
    size_t size = 0;
    if (HvPlatformReadWholeRegularFile(PathOf(file).c_str(), kMaxFileSize, &bytes, &size) != kHvFileReadOk)
        return false;
    data.replaceAll(bytes, size);
    free(bytes);
    return true;
}

juce::File CopyName(const juce::File& file, int number)
{
    const juce::String name = file.getFileName() + ".bak";
    return file.getSiblingFile(number == 0 ? name : name + "." + juce::String(number));
}

// The bytes go into a new file made beside the file (with its rights), which
// then takes the first free name of "<name>.bak", "<name>.bak.1" and so on.
// That move never replaces what stands at a name and never follows a link
// there, so no earlier copy, and no file a link there leads to, is written.
bool KeepNewCopy(const juce::File& file, const juce::MemoryBlock& data, juce::String& madePath)
{
    const std::string path = PathOf(file);
    std::vector<char> made(path.size() + 4096);
    FILE* f = HvPlatformCreateFileBeside(path.c_str(), true, made.data(), made.size());
    if (f == nullptr)
        return false;
    bool ok = WriteBytes(f, data) && HvPlatformFlushFile(f);
    if (fclose(f) != 0)
        ok = false;
    for (int number = 0; ok && number < kMaxCopies; ++number)
    {
        const juce::File copy = CopyName(file, number);
        if (HvPlatformMoveFileWithoutReplacing(made.data(), copy.getFullPathName().toRawUTF8()))
        {
            madePath = copy.getFullPathName();
            return true;
        }
    }
    HvPlatformRemoveFile(made.data());
    return false;
}
}

namespace
{
// An earlier copy of the file that holds these very bytes: "<name>.bak" or
// one of the "<name>.bak.<number>" beside it.
juce::File FindCopyOf(const juce::File& file, const juce::MemoryBlock& data)
{
    const juce::String bak = file.getFileName() + ".bak";
    for (const juce::File& candidate : file.getParentDirectory().findChildFiles(juce::File::findFiles, false))
    {
        const juce::String name = candidate.getFileName();
        if (name != bak && !name.startsWith(bak + "."))
            continue;
        juce::MemoryBlock held;
        if (candidate.getSize() == static_cast<juce::int64>(data.getSize()) && LoadRegularFile(candidate, held)
            && held == data)
            return candidate;
    }
    return {};
}
}

HvPresetFileRead HvReadPresetFile(const juce::File& file, SList* list, juce::String& errorText,
                                  HvPresetReadReport* report)
{
    HvFileReadStatus status = kHvFileReadFailed;
    // Binary: the reader takes every kind of line end itself.
    FILE* f = OpenRegularFile(file, status);
    if (f == nullptr)
        return status == kHvFileReadMissing ? HvPresetFileRead::missing : HvPresetFileRead::unreadable;
    if (const int64_t size = HvPlatformFileSize(f); size < 0 || size > static_cast<int64_t>(kMaxFileSize))
    {
        HV_LOG(kHvLogError, kTag, "%s is not read: it holds %lld bytes, more than a preset file of %d MB can",
               PathOf(file).c_str(), static_cast<long long>(size), static_cast<int>(kMaxFileSize >> 20));
        fclose(f);
        return HvPresetFileRead::unreadable;
    }
    char error[kHvPresetErrorSize] = {};
    const int whole = HvPresetReadFile(f, list, error, report);
    fclose(f);
    if (whole)
        return HvPresetFileRead::whole;
    errorText = juce::String::fromUTF8(error);
    return HvPresetFileRead::broken;
}

bool HvReplaceFileWhole(const juce::File& target, bool binary, const std::function<bool(FILE*)>& writeContent)
{
    const std::string path = PathOf(target);
    std::vector<char> tempPath(path.size() + 64);
    FILE* f = HvPlatformCreateFileBeside(path.c_str(), binary, tempPath.data(), tempPath.size());
    if (f == nullptr)
    {
        const int error = errno;
        if (error == EACCES && target.existsAsFile())
            HV_LOG(kHvLogError, kTag, "cannot write %s: it is read-only, so it is left as it is", path.c_str());
        else if (error == EINVAL)
            HV_LOG(kHvLogError, kTag, "cannot write %s: it is not a regular file, so it is left as it is",
                   path.c_str());
        else
            HV_LOG(kHvLogError, kTag, "cannot write %s: no new file can be made beside it (%s)", path.c_str(),
                   strerror(error));
        return false;
    }
    bool ok = writeContent(f) && HvPlatformFlushFile(f);
    int error = ok ? 0 : errno;
    if (fclose(f) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && !HvPlatformReplaceFile(tempPath.data(), path.c_str()))
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        HvPlatformRemoveFile(tempPath.data());
        HV_LOG(kHvLogError, kTag, "cannot write %s (%s): the file is unchanged", path.c_str(), strerror(error));
    }
    return ok;
}

bool HvKeepPresetFileCopy(const juce::File& file, const char* why, juce::String* keptAs)
{
    juce::MemoryBlock data;
    if (!LoadRegularFile(file, data))
    {
        HV_LOG(kHvLogError, kTag, "cannot read %s to keep a copy of it", PathOf(file).c_str());
        return false;
    }
    juce::String madePath;
    bool ok = false;
    if (const juce::File same = FindCopyOf(file, data); same != juce::File())
    {
        madePath = same.getFullPathName();
        ok = true;
    }
    else
        ok = KeepNewCopy(file, data, madePath);
    if (ok)
        HV_LOG(kHvLogError, kTag, "%s %s: a copy of it is kept as %s", PathOf(file).c_str(), why,
               madePath.toRawUTF8());
    else
        HV_LOG(kHvLogError, kTag, "cannot keep a copy of %s", PathOf(file).c_str());
    if (ok && keptAs != nullptr)
        *keptAs = madePath;
    return ok;
}

juce::String HvPresetFileLock::getLockName(const juce::File& file)
{
    return file.getFullPathName() + ".lock";
}

HvPresetFileLock::HvPresetFileLock(const juce::File& file) : lock(getLockName(file))
{
    locked = lock.enter(kLockTimeoutMsec);
    if (!locked)
        HV_LOG(kHvLogError, kTag, "cannot lock %s", getLockName(file).toRawUTF8());
}

HvPresetFileLock::~HvPresetFileLock()
{
    if (locked)
        lock.exit();
}
