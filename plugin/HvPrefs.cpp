#include "HvPrefs.h"

#include "HvLog.h"
#include "HvPlatform.h"
#include "HvPrefsFileCheck.h"

#include <vector>

const char* const HvPrefs::kInterfaceScale = "InterfaceScale";
const char* const HvPrefs::kMeterUpdateMsec = "MeterUpdateMsec";
const char* const HvPrefs::kKnobDragMode = "KnobDragMode";
const char* const HvPrefs::kShowValuePopups = "ShowValuePopups";
const char* const HvPrefs::kLogLevel = "LogLevel";
const char* const HvPrefs::kLogDecor = "LogDecor";
const char* const HvPrefs::kLogFlushLevel = "LogFlushLevel";
const char* const HvPrefs::kGateHorizAxis = "GateHorizAxis";
const char* const HvPrefs::kGateVertAxis = "GateVertAxis";

namespace
{
const char kTag[] = "HvProcessor";

int Limit(int value, int lo, int hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}
}

juce::String HvPrefs::getLockName(const juce::File& file)
{
    return file.getFullPathName() + ".lock";
}

juce::File HvPrefs::getBadFile(const juce::File& file)
{
    return file.getSiblingFile(file.getFileName() + ".bad");
}

HvPrefs::HvPrefs(const juce::File& prefsFile) : file(prefsFile)
{
    // Makes the per-user folders too; without them the view works in memory only.
    (void)file.create();
    propertiesLock = std::make_unique<juce::InterProcessLock>(getLockName(file));
    // No instance saves between the check and JUCE's read.
    juce::InterProcessLock::ScopedLockType guard(*propertiesLock);
    const bool readable = screenFile(openingProblem);
    if (readable)
        (void)file.create();  // what was moved aside leaves an empty file, as a new one

    juce::PropertiesFile::Options options;
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = propertiesLock.get();
    // A bad file that stays in place is never read: the view lives in memory.
    properties = std::make_unique<juce::PropertiesFile>(readable ? file : juce::File(), options);
}

bool HvPrefs::screenFile(juce::String& problem) const
{
    const std::string path = file.getFullPathName().toStdString();
    std::vector<char> text(kHvPrefsFileMaxSize);
    size_t size = 0;
    switch (HvPlatformReadRegularFile(path.c_str(), text.data(), text.size(), &size))
    {
    case kHvFileReadMissing:
        return true;
    case kHvFileReadNotRegular:
        return moveAside("not a regular file", problem);
    case kHvFileReadTooLarge:
        return moveAside("larger than 65536 bytes", problem);
    case kHvFileReadFailed:
        problem = "preferences: cannot read " + file.getFullPathName();
        return true;
    case kHvFileReadOk:
        break;
    }
    char reason[128];
    return HvPrefsFileCheck(text.data(), size, reason, sizeof reason) || moveAside(reason, problem);
}

bool HvPrefs::moveAside(const char* why, juce::String& problem) const
{
    const juce::File bad = getBadFile(file);
    problem = "preferences: " + file.getFullPathName() + " is damaged (" + juce::String(why) + ")";
    if (HvPlatformReplaceFile(file.getFullPathName().toRawUTF8(), bad.getFullPathName().toRawUTF8()))
    {
        problem << ": moved to " << bad.getFullPathName() << ", defaults used";
        return true;
    }
    problem << " and cannot be moved: defaults used, nothing saved";
    return false;
}

HvPrefs::~HvPrefs()
{
    // The properties save what is still pending and need the lock for it.
    properties.reset();
    propertiesLock.reset();
}

int HvPrefs::getInt(const char* key, int defaultValue) const
{
    return properties->getIntValue(key, defaultValue);
}

bool HvPrefs::getBool(const char* key, bool defaultValue) const
{
    return properties->getBoolValue(key, defaultValue);
}

bool HvPrefs::setInt(const char* key, int value)
{
    juce::InterProcessLock::ScopedLockType guard(*propertiesLock);
    if (!guard.isLocked())
    {
        HV_LOG(kHvLogError, kTag, "preferences: cannot lock %s, %s kept unsaved", getLockName(file).toRawUTF8(), key);
        properties->setValue(key, juce::var(value));
        return false;
    }
    // What other instances saved since this view was read comes in first, so
    // that the save below writes their keys back unchanged; a file damaged
    // since then is moved aside instead, and this view is saved in its place.
    juce::String problem;
    const bool readable = screenFile(problem);
    if (problem.isNotEmpty())
        HV_LOG(kHvLogError, kTag, "%s", problem.toRawUTF8());
    if (readable)
        properties->reload();
    properties->setValue(key, juce::var(value));
    if (!properties->save())
    {
        HV_LOG(kHvLogError, kTag, "preferences: cannot write %s", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

int HvPrefs::getInterfaceScale() const
{
    const int scale = getInt(kInterfaceScale, 100);
    return scale <= 0 ? 100 : scale;
}

int HvPrefs::getMeterUpdateMsec() const
{
    return Limit(getInt(kMeterUpdateMsec, 50), 20, 500);
}

int HvPrefs::getKnobDragMode() const
{
    return Limit(getInt(kKnobDragMode, 2), 0, 3);
}

bool HvPrefs::getShowValuePopups() const
{
    return getBool(kShowValuePopups, true);
}

int HvPrefs::getLogLevel() const
{
    return Limit(getInt(kLogLevel, 0), 0, 5);
}

int HvPrefs::getGateHorizAxis() const
{
    return getInt(kGateHorizAxis, 0);
}

int HvPrefs::getGateVertAxis() const
{
    return getInt(kGateVertAxis, 0);
}
