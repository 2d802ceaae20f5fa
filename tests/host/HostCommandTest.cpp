// The command line of the test host, run in process: what `make run` and the
// scripts rely on (exit codes, one JSON object, files written).
#include "HostCommands.h"
#include "HostTestSupport.h"
#include "WavFiles.h"

namespace
{
// What one command left behind. exitCode starts at -1, a value no test here expects, and json
// stays void unless the command was given --json. Indexing a void var yields another void var,
// which converts to 0, false or empty text, so a misspelt or absent property does not crash; it
// reads as zero.
struct Outcome
{
    int exitCode = -1;
    juce::var json;
    juce::String text;
    juce::String errors;
};

// Runs the command inside the test process, so there is no shell: each array element is one
// argument and needs no quoting. Usage errors arrive as an exit code and text in the outcome, for
// the caller to check.
Outcome RunCommand(juce::StringArray args)
{
    const HostCommandOutput output = RunHostCommand(args);
    Outcome outcome;
    outcome.exitCode = output.exitCode;
    outcome.text = output.text;
    outcome.errors = output.errors;
    // Parsed only on request, since the plain report is not JSON. Text that fails to parse leaves
    // json void, which the tests notice through isObject, isArray or size checks.
    if (args.contains("--json"))
        outcome.json = juce::JSON::parse(output.text);
    return outcome;
}

// The last step of the report that ran `action`.
juce::var LastStep(const juce::var& json, const char* action)
{
    // There is no early exit from the loop, so a later match replaces an earlier one; the test of
    // the layout change needs this to see the second "prepare". The result is void if no step
    // matches or the report has no steps array.
    juce::var found;
    if (const auto* steps = json["steps"].getArray())
        for (const juce::var& step : *steps)
            if (step["action"].toString() == action)
                found = step;
    return found;
}

// Gives a full path, so that the file a command writes is the one the test opens, whatever the
// working directory.
juce::String InTestFolder(const char* name)
{
    return TestFolder().getChildFile(name).getFullPathName();
}
}

TEST(HostCommand, InfoListsIdentityLayoutsAndParameters)
{
    const Outcome outcome = RunCommand({ "info", PluginBundlePath(), "--json" });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_TRUE((bool) outcome.json["ok"]);
    EXPECT_FALSE(outcome.json["plugin"]["name"].toString().isEmpty());
    EXPECT_EQ(outcome.json["layouts"].size(), 4);
    EXPECT_TRUE(outcome.json["parameters"].isArray());
    // The type is checked and not the number: a missing latency would be void, which is no int,
    // but would still convert to 0.
    EXPECT_TRUE(outcome.json["latency"].isInt());
}

TEST(HostCommand, DemoWritesBothFilesAndReportsTheLevels)
{
    const Outcome outcome = RunCommand({ "demo", PluginBundlePath(), "--rate", "44100", "--block", "128", "--out",
                                  InTestFolder("out.wav"), "--write-input", InTestFolder("in.wav"), "--json" });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const juce::var render = LastStep(outcome.json, "render");
    // Stops here if no render step was reported. Otherwise the lookups below would read void
    // values, and the NaN count would pass as 0.
    ASSERT_TRUE(render.isObject());
    // The demo's bursts peak at -12 dBFS and its floor lies at -60 dBFS RMS.
    EXPECT_NEAR((double) render["levels"]["input"]["bursts"]["peakDb"], -12.0, 0.2);
    EXPECT_NEAR((double) render["levels"]["input"]["gaps"]["rmsDb"], -60.0, 1.0);
    EXPECT_TRUE(render["levels"]["output"]["gaps"].isObject());
    EXPECT_TRUE((bool) render["audioThread"]["interposed"]);
    EXPECT_EQ((int) render["samples"]["nan"], 0);

    for (const char* name : { "in.wav", "out.wav" })
    {
        WavContents wav;
        juce::String error;
        ASSERT_TRUE(ReadWavFile(TestFolder().getChildFile(name), wav, error)) << error;
        EXPECT_EQ(wav.sampleRate, 44100.0);
        // No --seconds was given, so this also pins the demo's default length: 88200 samples at
        // 44100 Hz are 2 s.
        EXPECT_EQ(wav.audio.getNumSamples(), 88200);
    }
}

TEST(HostCommand, RunsActionsInOrderAndRendersAWavFile)
{
    const juce::String state = InTestFolder("state.bin");
    // Half a second at the default 48 kHz, so the file holds 24000 samples; the warning and the
    // call count below rest on both numbers.
    const Outcome first = RunCommand({ "demo", PluginBundlePath(), "--seconds", "0.5", "--write-input",
                                InTestFolder("input.wav") });
    ASSERT_EQ(first.exitCode, 0) << first.errors;

    // The order of the options is what is tested. Parameter 0 is saved at 1, set to 0 and then
    // loaded, so only a working restore brings back the 1. The steps later take it to 0 at the
    // start and to 1 at 0.1 s. Played at 96 kHz the file lasts 24000 / 96000 = 0.25 s, so that
    // second point is reached.
    const Outcome outcome = RunCommand({ "run", PluginBundlePath(), "--json", "--set", "0=1", "--save-state", state,
                                  "--set", "0=0", "--load-state", state, "--input", InTestFolder("input.wav"),
                                  "--prepare", "96000:64", "--steps", "0=0:0,0.1:1", "--render",
                                  InTestFolder("rendered.wav"), "--values" });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const juce::var steps = outcome.json["steps"];
    // Nine actions, nine steps: --json only selects the form of the report and adds no step. The
    // fatal check comes first because the indices below rely on this count.
    ASSERT_EQ(steps.size(), 9);
    const char* order[] = { "set", "save-state", "set", "load-state", "input", "prepare", "steps", "render", "values" };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(steps[i]["action"].toString(), order[i]);
    EXPECT_EQ((float) steps[2]["value"], 0.0f);
    EXPECT_EQ((float) steps[3]["values"][0]["value"], 1.0f); // restored
    EXPECT_TRUE(steps[7]["warning"].toString().contains("48000")); // a 48 kHz file at 96 kHz
    // With steps to play, the render goes in calls of 32 samples although 64 were prepared: 750
    // calls, where whole blocks would make 375.
    EXPECT_EQ((int) steps[7]["processCalls"], 24000 / 32);
    EXPECT_EQ((float) steps[8]["values"][0]["value"], 1.0f); // the last step point
}

TEST(HostCommand, APresetFileSavedIsLoadedBack)
{
    const juce::String preset = InTestFolder("host.vstpreset");
    // The value is moved to 0.75 between saving and loading, so a load that did nothing would show
    // 0.75 and not 0.25.
    const Outcome outcome = RunCommand({ "run", PluginBundlePath(), "--json", "--set", "2=0.25", "--save-preset", preset,
                                         "--set", "2=0.75", "--load-preset", preset, "--values" });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_GT((int) LastStep(outcome.json, "save-preset")["bytes"], 40);
    // Checked twice: in what the load itself reports, and in a separate reading afterwards.
    EXPECT_NEAR((float) LastStep(outcome.json, "load-preset")["values"][2]["value"], 0.25f, 1e-6f);
    EXPECT_NEAR((float) LastStep(outcome.json, "values")["values"][2]["value"], 0.25f, 1e-6f);
}

TEST(HostCommand, RawChunksOfAnyLengthLoad)
{
    const juce::File chunk = TestFolder().getChildFile("odd.bin");
    for (const int size : { 0, 1, 39, 41, 100000 })
    {
        // create() leaves an existing file as it is, so a chunk from an earlier pass or run has to
        // go first for the size 0 case to be really empty.
        chunk.deleteFile();
        ASSERT_TRUE(chunk.create());
        // Size 0 keeps the file just created: replaceWithData with no bytes would delete it
        // instead of leaving it empty.
        if (size > 0)
        {
            ASSERT_TRUE(chunk.replaceWithData(juce::MemoryBlock((size_t) size, true).getData(), (size_t) size));
        }
        // The render after the load makes the exit code cover processing with the odd state too,
        // not just the loading.
        const Outcome outcome = RunCommand({ "run", PluginBundlePath(), "--json", "--load-raw-state",
                                      chunk.getFullPathName(), "--render", "-" });
        EXPECT_EQ(outcome.exitCode, 0) << size << ": " << outcome.errors;
        EXPECT_EQ((int) outcome.json["steps"][0]["bytes"], size);
    }
}

TEST(HostCommand, SavesTheRawChunkAndItsSize)
{
    const Outcome outcome = RunCommand({ "run", PluginBundlePath(), "--json", "--save-raw-state", InTestFolder("raw.bin") });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const juce::var step = outcome.json["steps"][0];
    // The reported size must match the file on disk and the component's own state, while the state
    // the host keeps is strictly larger, so the two kinds cannot be swapped unnoticed.
    EXPECT_EQ((int) step["bytes"], (int) TestFolder().getChildFile("raw.bin").getSize());
    EXPECT_EQ((int) step["bytes"], (int) step["componentStateBytes"]);
    EXPECT_GT((int) step["hostStateBytes"], (int) step["bytes"]);
}

TEST(HostCommand, ReportsWrongCommandLinesAndFailedActions)
{
    // Exit code 2 means the command line itself could not be understood, 1 that an action or the
    // loading failed. So --prepare without a value gives 2, while "--prepare fast" has a value and
    // fails with 1 when that is read. The message need only occur somewhere in the error text.
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        { { "frobnicate", PluginBundlePath() }, 2, "unknown command" },
        { { "run" }, 2, "missing the plug-in bundle" },
        { { "run", PluginBundlePath(), "--no-such-option" }, 2, "unknown option" },
        { { "run", PluginBundlePath(), "--prepare" }, 2, "needs a value" },
        { { "run", PluginBundlePath(), "--prepare", "fast" }, 1, "expected RATE" },
        { { "run", PluginBundlePath(), "--set", "no such parameter=0.5" }, 1, "the parameters are" },
        { { "run", PluginBundlePath(), "--set", "0=1.5" }, 1, "from 0 to 1" },
        { { "run", PluginBundlePath(), "--input", "/no/such.wav" }, 1, "no such file" },
        { { "info", TestFolder().getChildFile("none.vst3").getFullPathName() }, 1, "no such file" },
        { { "run", PluginBundlePath(), "--editor", "ajar" }, 1, "expected open or close" },
        { { "run", PluginBundlePath(), "--screenshot", "view.png" }, 1, "the editor is not open" },
        { { "run", PluginBundlePath(), "--load-preset", "/no/such.vstpreset" }, 1, "cannot read" },
    };
    for (const Case& c : cases)
    {
        const Outcome outcome = RunCommand(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.args.joinIntoString(" ");
        EXPECT_TRUE(outcome.errors.contains(c.message)) << outcome.errors;
    }
}

TEST(HostCommand, ParsesNumbersWhateverTheLocale)
{
    // The test program runs with a decimal-comma locale where one is installed.
    const Outcome outcome = RunCommand({ "run", PluginBundlePath(), "--json", "--prepare", "44100.5:100", "--set", "0=0.75" });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ((double) outcome.json["steps"][0]["sampleRate"], 44100.5);
    EXPECT_NEAR((double) outcome.json["steps"][1]["requested"], 0.75, 1e-6);
}

TEST(HostCommand, ALayoutChangeRendersAtThePreviousRate)
{
    int inputs = 0;
    // The inner scope lets go of this instance before the command loads the bundle for itself. The
    // test for zero inputs keeps the first accepted layout, so the test does not depend on which
    // ones the module takes.
    int outputs = 0;
    {
        auto plugin = LoadPluginUnderTest();
        ASSERT_NE(plugin, nullptr);
        for (const LayoutProbe& probe : plugin->ProbeLayouts())
            if (probe.accepted && inputs == 0)
            {
                inputs = probe.inputChannels;
                outputs = probe.outputChannels;
            }
    }
    ASSERT_GT(inputs, 0) << "the module accepts neither mono nor stereo";

    const juce::String layout = juce::String(inputs) + ":" + juce::String(outputs);
    const Outcome outcome = RunCommand({ "run", PluginBundlePath(), "--json", "--prepare", "44100:256", "--layout",
                                         layout, "--input", "demo:0.2", "--render", "-" });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    // The last prepare is the one the host adds after the layout change, marked implicit; the
    // explicit one came before it. It must repeat the 44100 Hz and 256 samples given earlier, with
    // the new channel counts.
    const juce::var prepare = LastStep(outcome.json, "prepare");
    EXPECT_TRUE((bool) prepare["implicit"]);
    EXPECT_EQ((double) prepare["sampleRate"], 44100.0);
    EXPECT_EQ((int) prepare["blockSize"], 256);
    EXPECT_EQ((int) prepare["inputChannels"], inputs);
    EXPECT_EQ((int) LastStep(outcome.json, "render")["outputChannels"], outputs);
}
