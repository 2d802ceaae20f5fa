/*
 * Gives a test its own HOME with a preferences file, points this process at it for a scope, and
 * runs the command-line host on it in a child process. The folders lie below TestFolder() and are
 * not removed here, so files can still be read after a scope ends. HOME belongs to the whole
 * process, so scopes have to nest and the module must be loaded inside one. The child gets HOME
 * through its own environment instead, and leaves this process's HOME alone.
 */
#include "ModuleHome.h"

#include "HangWatchdog.h"
#include "TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace
{
juce::File NewFolderIn(const juce::File& parent, const char* prefix)
{
    const std::filesystem::path made =
        testtmp::MakeFolderIn(std::filesystem::u8path(parent.getFullPathName().toStdString()), prefix);
    EXPECT_FALSE(made.empty()) << "no folder for " << prefix;
    return made.empty() ? juce::File() : juce::File(juce::String::fromUTF8(made.u8string().c_str()));
}
}

// The product folder is derived from the home member, which the class declares first and so
// initialises first; the order of the two must stay.
ModuleHome::ModuleHome(const char* prefix)
    : home(NewFolderIn(TestFolder(), prefix)), folder(home.getChildFile(".config/Halvorn/Velmora 6"))
{
    EXPECT_TRUE(folder.createDirectory().wasOk());
}

void ModuleHome::WriteVerboseLogPrefs() const
{
    WritePrefs("  <VALUE name=\"LogLevel\" val=\"5\"/>\n  <VALUE name=\"LogFlushLevel\" val=\"5\"/>\n");
}

void ModuleHome::WritePrefs(const juce::String& values) const
{
    // Replaces the whole file, so a second call drops the values of the first. The caller passes
    // complete VALUE lines, as nothing is escaped here.
    EXPECT_TRUE(PrefsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values
                                            + "</PROPERTIES>\n"));
}

juce::StringArray ModuleHome::LogLines() const
{
    juce::StringArray lines;
    lines.addLines(LogFile().loadFileAsString());
    return lines;
}

// The base class makes the folders, then the scoped member points HOME at them, and the
// preferences come last. All three are done when the constructor returns, so the module may be
// loaded right after it.
VerboseLogHome::VerboseLogHome(const char* prefix) : ModuleHome(prefix), scoped(*this)
{
    WriteVerboseLogPrefs();
}

ScopedHome::ScopedHome(const ModuleHome& home)
    : previous(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "")
{
    setenv("HOME", home.Home().getFullPathName().toRawUTF8(), 1);
}

ScopedHome::~ScopedHome()
{
    setenv("HOME", previous.toRawUTF8(), 1);
}

#if !defined(_WIN32) && defined(VLM_HOST_CLI)
juce::String ChildHostResult::Describe() const
{
    juce::String text = exited ? "exit code " + juce::String(exitCode) : "ended by signal " + juce::String(signal);
    return text + "\nstdout:\n" + out + "\nstderr:\n" + errors;
}

ChildHostResult RunChildHost(const ModuleHome& home, const juce::StringArray& args, int64_t fileSizeLimit)
{
    // Everything the child needs is made before fork(): after it, a child of
    // a threaded process may only make plain system calls.
    const juce::File outputs = NewFolderIn(TestFolder(), "child-host-");
    const std::string outPath = outputs.getChildFile("stdout").getFullPathName().toStdString();
    const std::string errPath = outputs.getChildFile("stderr").getFullPathName().toStdString();
    std::vector<std::string> argStrings { VLM_HOST_CLI };
    for (const juce::String& arg : args)
        argStrings.push_back(arg.toStdString());
    // Both variables are set here and the inherited ones are left out below, so that the child
    // finds just one entry for each.
    std::vector<std::string> envStrings { "HOME=" + home.Home().getFullPathName().toStdString(), "DISPLAY=none" };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0)
            envStrings.push_back(*e);
    // These arrays point into the strings above, which must not be added to or moved from here to
    // execve(). The loops take references because a pointer into a copy would dangle.
    std::vector<char*> argv, envp;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The default of -1 turns into a huge number in this cast, but the child applies the limit
    // only when the argument is 0 or more.
    const rlimit limit { static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit) };

    ChildHostResult result;
    HangWatchdog watchdog("the test host in a child process");
    const pid_t child = fork();
    if (child < 0)
    {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    if (child == 0)
    {
        // SIGXFSZ as a host leaves it by default: writing past the limit ends it.
        signal(SIGXFSZ, SIG_DFL);
        // Files take the output instead of pipes, so a child that prints a lot never blocks on a
        // parent that is only waiting for it.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit() skips the exit handlers and stream buffers copied from the parent. 126 stands
        // for a failed set-up and 127 for a failed execve(); both reach the caller as exit codes,
        // so Ok() is false.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        // A resource limit outlasts execve(), so it holds for the host. It also covers the two
        // output files, not just the log.
        if (fileSizeLimit >= 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    // A signal to this process can interrupt the wait, which is then simply taken up again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    result.exited = WIFEXITED(status);
    // The exit code means something only after a normal exit. Exit code 3 gives exited, 3 and
    // signal 0; an end by SIGXFSZ gives not exited, -1 and that signal's number.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = juce::File(outPath).loadFileAsString();
    result.errors = juce::File(errPath).loadFileAsString();
    return result;
}
#endif
