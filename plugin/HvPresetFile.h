// The preset files on disk: read whole, replaced whole, guarded against
// other processes, and kept aside before a file that could not be read whole
// is replaced. Message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>

struct HvPresetReadReport;
struct SList;

enum class HvPresetFileRead
{
    missing,     // no such file: nothing was read
    unreadable,  // something is there that cannot be read (not a regular file, no access): nothing was read
    whole,       // read to its end without an error
    broken       // errors were found; the presets around them that could be read are in the list
};

// Appends the file's presets to the list. On an error, errorText receives
// the reader's first text; the report (when given) gets all it found. The
// file is opened without ever waiting and read only when it is a regular
// file of at most 16 MB; its line ends may be any of LF, CR LF and CR.
HvPresetFileRead HvReadPresetFile(const juce::File& file, SList* list, juce::String& errorText,
                                  HvPresetReadReport* report = nullptr);

// Writes a new file beside the target (made in one step under a unique
// name), flushes it to the disk and renames it over the target, so the
// target is replaced whole or not at all. A target that is a symbolic link
// is written through: the file it leads to is replaced and the link stays.
// A target the user made read-only, or one that is not a regular file, is
// not written. writeContent gets the new file's stream and returns false on
// a write error. A failure leaves the target as it was, removes the new file
// and is logged at Error.
bool HvReplaceFileWhole(const juce::File& target, bool binary, const std::function<bool(FILE*)>& writeContent);

// Keeps a copy of the file beside it before it is replaced: "<name>.bak", or,
// when that name is taken, the first free "<name>.bak.1", "<name>.bak.2" and
// so on, so no earlier copy is overwritten either (a copy that holds the
// same is the copy), nor a file a link at such a name leads to. The copy has
// the file's rights; a file the user made read-only gets none (it is never
// rewritten). Logged with the reason the copy is kept ("could not be read
// whole"); false when no copy was made. keptAs (when given) gets its path.
bool HvKeepPresetFileCopy(const juce::File& file, const char* why, juce::String* keptAs = nullptr);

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
