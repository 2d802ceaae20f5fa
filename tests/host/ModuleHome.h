// A HOME of a test's own for the module's per-user files (preferences, log,
// presets), and running the command-line test host in a child process on it:
// what a host makes of the module's files is seen from outside, with limits
// that the test process itself must not take (a file-size limit).
#pragma once

#include "HostTestSupport.h"

#include <cstdint>

class ModuleHome
{
public:
    // A fresh folder below the test folder, made atomically, with the
    // product's per-user folder in it.
    explicit ModuleHome(const char* prefix);

    const juce::File& Home() const { return home; }
    const juce::File& ProductFolder() const { return folder; }
    juce::File PrefsFile() const { return folder.getChildFile("Velmora 6 Prefs.xml"); }
    juce::File LogFile() const { return folder.getChildFile("Velmora 6 log.txt"); }
    juce::File EarlierLogFile() const { return folder.getChildFile("Velmora 6 log.old.txt"); }
    juce::StringArray LogLines() const;

    // Preferences that turn the log on at level 5, every line flushed at once.
    void WriteVerboseLogPrefs() const;
    void WritePrefs(const juce::String& values) const;  // the VALUE lines

private:
    juce::File home;
    juce::File folder;
};

// Points this process's HOME at the folder for the scope, so that the module
// loaded in process uses it; the previous HOME comes back afterwards.
class ScopedHome
{
public:
    explicit ScopedHome(const ModuleHome& home);
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    juce::String previous;
};

// A HOME of its own whose preferences turn the module's log on at level 5,
// every line flushed at once, pointed to for the scope. Made before the
// module is loaded (the first instance opens the log).
class VerboseLogHome : public ModuleHome
{
public:
    explicit VerboseLogHome(const char* prefix = "log-home-");

private:
    ScopedHome scoped;
};

#if !defined(_WIN32) && defined(VLM_HOST_CLI)
struct ChildHostResult
{
    bool exited = false;  // ended by exit(), not by a signal
    int exitCode = -1;
    int signal = 0;
    juce::String out;
    juce::String errors;

    bool Ok() const { return exited && exitCode == 0; }
    juce::String Describe() const;
};

// Runs the command-line test host (velmora-host ARGS) on that HOME and waits
// for it. A file-size limit of 0 or more is set in the child (RLIMIT_FSIZE,
// in bytes), with the host's own handling of SIGXFSZ: writing past it ends
// the host.
ChildHostResult RunChildHost(const ModuleHome& home, const juce::StringArray& args, int64_t fileSizeLimit = -1);
#endif
