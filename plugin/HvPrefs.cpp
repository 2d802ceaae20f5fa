#include "HvPrefs.h"

#include "HvLog.h"
#include "HvPlatform.h"
#include "HvPrefsFileCheck.h"
#include "HvPresetFile.h"

#include <cstdio>
#include <cstring>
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

juce::File HvPrefs::getBadFile(const juce::File& file, int number)
{
    const juce::String suffix = number <= 1 ? juce::String(".bad") : ".bad" + juce::String(number);
    return file.getSiblingFile(file.getFileName() + suffix);
}

HvPrefs::HvPrefs(const juce::File& prefsFile) : file(prefsFile)
{
    // Makes the per-user folders too; without them the view works in memory only.
    (void)file.create();
    propertiesLock = std::make_unique<juce::InterProcessLock>(getLockName(file));

    juce::PropertiesFile::Options options;
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // This class saves, on its own timer: JUCE's would only try the file it
    // was not given.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = propertiesLock.get();
    // No file of its own: JUCE would open it by its path, after the check
    // and outside it. Its own saves do nothing; this class saves the view.
    properties = std::make_unique<juce::PropertiesFile>(juce::File(), options);

    // No instance saves between the read and the use of what was read.
    juce::InterProcessLock::ScopedLockType guard(*propertiesLock);
    inMemoryOnly = !readFile(openingProblem);
    if (!inMemoryOnly)
        (void)file.create();  // what was moved aside leaves an empty file, as a new one
    properties->addChangeListener(this);
}

bool HvPrefs::readFile(juce::String& problem)
{
    const std::string path = file.getFullPathName().toStdString();
    std::vector<char> text(kHvPrefsFileMaxSize);
    size_t size = 0;
    // One descriptor, opened without waiting: what is checked is what is read.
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
    if (!HvPrefsFileCheck(text.data(), size, reason, sizeof reason))
        return moveAside(reason, problem);
    putIntoView(text.data(), size);
    return true;
}

void HvPrefs::putIntoView(const char* text, size_t size)
{
    // Checked: plain text in the very shape JUCE writes, which its parser
    // reads safely. The keys go in as JUCE's own reload puts them.
    const std::unique_ptr<juce::XmlElement> doc =
        juce::parseXMLIfTagMatches(juce::String(text, size), "PROPERTIES");
    if (doc == nullptr)
        return;  // empty: no preferences yet
    const juce::ScopedLock sl(properties->getLock());
    for (const juce::XmlElement* value : doc->getChildWithTagNameIterator("VALUE"))
    {
        const juce::String name = value->getStringAttribute("name");
        if (name.isNotEmpty())
            properties->getAllProperties().set(name, value->getStringAttribute("val"));
    }
}

bool HvPrefs::moveAside(const char* why, juce::String& problem) const
{
    problem = "preferences: " + file.getFullPathName() + " is damaged (" + juce::String(why) + ")";
    const juce::File bad = moveToFreeBadFile();
    if (bad != juce::File())
    {
        problem << ": moved to " << bad.getFullPathName() << ", defaults used";
        return true;
    }
    problem << " and cannot be moved: defaults used, nothing saved";
    return false;
}

juce::File HvPrefs::moveToFreeBadFile() const
{
    const std::string from = file.getFullPathName().toStdString();
    for (int number = 1; number <= kBadCopies; ++number)
    {
        const juce::File bad = getBadFile(file, number);
        if (HvPlatformMoveFileWithoutReplacing(from.c_str(), bad.getFullPathName().toRawUTF8()))
            return bad;
    }
    // Every copy is taken: the earlier ones stay, the newest makes way.
    const juce::File last = getBadFile(file, kBadCopies);
    return HvPlatformMoveFileReplacingName(from.c_str(), last.getFullPathName().toRawUTF8()) ? last : juce::File();
}

bool HvPrefs::save()
{
    if (inMemoryOnly)
        return false;
    // As JUCE's PropertiesFile writes it, except that every value is an
    // attribute (JUCE would nest a value that looks like XML, a shape the
    // check refuses).
    juce::XmlElement doc("PROPERTIES");
    {
        const juce::ScopedLock sl(properties->getLock());
        const juce::StringPairArray& all = properties->getAllProperties();
        for (int i = 0; i < all.size(); ++i)
        {
            juce::XmlElement* value = doc.createNewChildElement("VALUE");
            value->setAttribute("name", all.getAllKeys()[i]);
            value->setAttribute("val", all.getAllValues()[i]);
        }
    }
    // Replaced whole, through a link, never over a file the user made
    // read-only; JUCE's own writer would replace a link by a plain file.
    const juce::String text = doc.toString();
    const char* bytes = text.toRawUTF8();
    const size_t size = std::strlen(bytes);
    if (!HvReplaceFileWhole(file, true, [&](FILE* f) { return std::fwrite(bytes, 1, size, f) == size; }))
        return false;
    properties->setNeedsToBeSaved(false);
    return true;
}

void HvPrefs::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (properties->needsToBeSaved())
        startTimer(kSaveDelayMs);
}

void HvPrefs::timerCallback()
{
    stopTimer();
    juce::InterProcessLock::ScopedLockType guard(*propertiesLock);
    if (guard.isLocked() && properties->needsToBeSaved())
        save();
}

HvPrefs::~HvPrefs()
{
    stopTimer();
    properties->removeChangeListener(this);
    {
        // What is still pending is saved, as JUCE saves a PropertiesFile it deletes.
        juce::InterProcessLock::ScopedLockType guard(*propertiesLock);
        if (guard.isLocked() && properties->needsToBeSaved())
            save();
    }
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
    readFile(problem);
    if (problem.isNotEmpty())
        HV_LOG(kHvLogError, kTag, "%s", problem.toRawUTF8());
    properties->setValue(key, juce::var(value));
    if (!save())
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
