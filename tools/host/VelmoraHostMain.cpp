// velmora-host: the project's VST 3 test host on the command line.
#include "AudioThreadAudit.h"
#include "HostCommands.h"
#include "HostRuntime.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Declared outside the block so that the result outlives the runtime; it is printed after the
    // runtime has been destroyed.
    HostCommandOutput output;
    {
        const HostRuntime runtime;
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add(juce::String::fromUTF8(argv[i]));
        output = RunHostCommand(args);
    }
    std::fputs(output.text.toRawUTF8(), stdout);
    std::fputs(output.errors.toRawUTF8(), stderr);
    // Only a warning: the exit code stays the command's own.
    if (!AudioThreadAudit::IsInterposed())
        std::fputs("warning: the allocation counters are not the process's allocator; counts are incomplete\n", stderr);
    return output.exitCode;
}
