// The user's interface and logging preferences: one per-user XML properties
// file shared by every instance of the product, in one process or several.
// Each instance holds its own view of the file. A write goes straight through
// to the file under the inter-process lock, after merging in what other
// instances saved meanwhile, so no instance undoes another's preference by
// saving an older view.
//
// A damaged file must never hang, crash or stall the host. JUCE never opens
// the file itself (its streams would wait on a FIFO): the file is read through
// one descriptor opened without waiting, and what was read is checked by
// HvPrefsFileCheck before JUCE's parser sees it, when opening and when a write
// merges what others saved. A file that fails is moved aside (see getBadFile)
// with an Error line, and the defaults apply. The view is a PropertiesFile
// without a file of its own, which this class saves.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class HvPrefs : private juce::ChangeListener, private juce::Timer
{
public:
    // Key names (case-sensitive).
    static const char* const kInterfaceScale;
    static const char* const kMeterUpdateMsec;
    static const char* const kKnobDragMode;
    static const char* const kShowValuePopups;
    static const char* const kLogLevel;
    static const char* const kLogDecor;
    static const char* const kLogFlushLevel;
    static const char* const kGateHorizAxis;
    static const char* const kGateVertAxis;

    // Opens the file, creating it empty (with its folders) when it does not
    // exist, or when what was there failed the check and was moved aside.
    explicit HvPrefs(const juce::File& file);
    ~HvPrefs();

    HvPrefs(const HvPrefs&) = delete;
    HvPrefs& operator=(const HvPrefs&) = delete;

    // The lock file guarding the preferences file: beside it, never the file
    // itself (on Linux JUCE locks the very path it is given, and a save
    // replaces the file, which would drop the lock).
    static juce::String getLockName(const juce::File& file);
    // Where the files that fail the check go, so that the first of them is
    // still there when a person looks: beside the file, with ".bad" added
    // for the first, ".bad2" up to ".bad5" for the next ones. When all are
    // taken, the newest failure replaces the last.
    static constexpr int kBadCopies = 5;
    static juce::File getBadFile(const juce::File& file, int number = 1);
    // Changes made straight to the properties are saved this long after the last.
    static constexpr int kSaveDelayMs = 3000;

    const juce::File& getFile() const { return file; }
    // What was wrong with the file when it was opened (the text of an Error
    // line, for the log that opens after the preferences), or empty.
    const juce::String& getOpeningProblem() const { return openingProblem; }
    juce::PropertiesFile& getProperties() { return *properties; }

    int getInt(const char* key, int defaultValue) const;
    bool getBool(const char* key, bool defaultValue) const;
    // Stores the value unchanged (limits apply when a key is read). False when
    // the file could not be locked or written; the value stays in this view.
    bool setInt(const char* key, int value);

    // Typed readers with each key's default and limits, applied at every read.
    int getInterfaceScale() const;  // 0 or less reads as 100
    int getMeterUpdateMsec() const;  // 20..500, default 50
    int getKnobDragMode() const;  // 0..3, default 2
    bool getShowValuePopups() const;  // default true
    int getLogLevel() const;  // 0..5, default 0
    int getGateHorizAxis() const;  // default 0, no limits
    int getGateVertAxis() const;  // default 0, no limits

private:
    // Reads the file and puts its keys into the view, over the view's own.
    // True when the view may be saved to the file: it was missing, passed the
    // check, or cannot be read at all. A file that fails is moved aside, and
    // problem says what happened; false when even the move failed.
    bool readFile(juce::String& problem);
    void putIntoView(const char* text, size_t size);
    bool moveAside(const char* why, juce::String& problem) const;
    juce::File moveToFreeBadFile() const;
    // Writes the whole view to the file; false when it cannot.
    bool save();

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::File file;
    juce::String openingProblem;
    bool inMemoryOnly = false;  // a damaged file stayed in place: never saved
    std::unique_ptr<juce::InterProcessLock> propertiesLock;
    std::unique_ptr<juce::PropertiesFile> properties;
};
