// The preset files on disk: read whole, replaced whole, guarded against
// other processes, and kept aside before a file that could not be read whole
// is replaced. Message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>

struct SList;

enum class HvPresetFileRead
{
    missing,  // no such file, or it cannot be opened: nothing was read
    whole,    // read to its end without an error
    broken    // an error was found; the presets around it that could be read are in the list
};

// Appends the file's presets to the list. On an error, errorText receives
// the reader's text.
HvPresetFileRead HvReadPresetFile(const juce::File& file, SList* list, juce::String& errorText);

// Writes a new file beside the target (made in one step under a unique
// name), flushes it to the disk and renames it over the target, so the
// target is replaced whole or not at all. writeContent gets the new file's
// stream and returns false on a write error. A failure leaves the target as
// it was, removes the new file and is logged at Error.
bool HvReplaceFileWhole(const juce::File& target, bool binary, const std::function<bool(FILE*)>& writeContent);

// Keeps a copy of the file beside it before it is replaced: "<name>.bak", or,
// when a different .bak is already there, a new "<name>.bak.<unique>", so no
// earlier copy is overwritten either. Logged; false when no copy was made.
bool HvKeepPresetFileCopy(const juce::File& file);

// The inter-process lock around read, merge and write of a preset file: a
// lock file beside it (as for the preferences), taken for as long as this
// object lives. Another process's writer waits for it.
class HvPresetFileLock
{
public:
    explicit HvPresetFileLock(const juce::File& file);
    ~HvPresetFileLock();
    HvPresetFileLock(const HvPresetFileLock&) = delete;
    HvPresetFileLock& operator=(const HvPresetFileLock&) = delete;

    static juce::String getLockName(const juce::File& file);
    bool isLocked() const { return locked; }

private:
    juce::InterProcessLock lock;
    bool locked = false;
};
