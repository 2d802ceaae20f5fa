#include "HvPresetFile.h"

#include "HvLog.h"
#include "HvPlatform.h"
#include "HvPreset.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{
const char kTag[] = "HvPresetMgr";

// How long a writer waits for another process that holds the lock; a writer
// never holds it for more than one read and one write of the file.
const int kLockTimeoutMsec = 10000;

std::string PathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

bool WriteBytes(FILE* file, const juce::MemoryBlock& data)
{
    return data.getSize() == 0 || fwrite(data.getData(), 1, data.getSize(), file) == data.getSize();
}

// A new file of its own beside the path, never renamed: the copy that must
// not overwrite an older copy.
bool WriteNewFileBeside(const juce::File& file, const juce::MemoryBlock& data, juce::String& madePath)
{
    std::vector<char> path(PathOf(file).size() + 64);
    FILE* f = HvPlatformCreateFileBeside(PathOf(file).c_str(), true, path.data(), path.size());
    if (f == nullptr)
        return false;
    const bool ok = WriteBytes(f, data) && HvPlatformFlushFile(f);
    if (fclose(f) != 0 || !ok)
    {
        HvPlatformRemoveFile(path.data());
        return false;
    }
    madePath = juce::String::fromUTF8(path.data());
    return true;
}

// Only a regular file is opened: fopen of a FIFO waits for a writer, and a
// device may never end, either of which would hang the host.
bool IsRegularFileAt(const juce::File& file)
{
    size_t size = 0;
    const HvFileReadStatus status = HvPlatformReadRegularFile(PathOf(file).c_str(), nullptr, 0, &size);
    return status == kHvFileReadOk || status == kHvFileReadTooLarge;
}
}

HvPresetFileRead HvReadPresetFile(const juce::File& file, SList* list, juce::String& errorText)
{
    if (!IsRegularFileAt(file))
    {
        if (file.exists())
            HV_LOG(kHvLogError, kTag, "%s is not a regular file: not read", PathOf(file).c_str());
        return HvPresetFileRead::missing;
    }
    FILE* f = HvPlatformOpenFile(PathOf(file).c_str(), "r");
    if (f == nullptr)
        return HvPresetFileRead::missing;
    char error[kHvPresetErrorSize] = {};
    const int whole = HvPresetReadFile(f, list, error);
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
        HV_LOG(kHvLogError, kTag, "cannot write %s: no new file can be made beside it (%s)", path.c_str(),
               strerror(errno));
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

bool HvKeepPresetFileCopy(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
    {
        HV_LOG(kHvLogError, kTag, "cannot read %s to keep a copy of it", PathOf(file).c_str());
        return false;
    }
    const juce::File copy = file.getSiblingFile(file.getFileName() + ".bak");
    juce::String madePath = copy.getFullPathName();
    bool ok = false;
    juce::MemoryBlock earlier;
    if (copy.existsAsFile())
        ok = (copy.loadFileAsData(earlier) && earlier == data) || WriteNewFileBeside(copy, data, madePath);
    else
        ok = HvReplaceFileWhole(copy, true, [&data](FILE* f) { return WriteBytes(f, data); });
    if (ok)
        HV_LOG(kHvLogError, kTag, "%s could not be read whole: a copy of it is kept as %s", PathOf(file).c_str(),
               madePath.toRawUTF8());
    else
        HV_LOG(kHvLogError, kTag, "cannot keep a copy of %s", PathOf(file).c_str());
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
