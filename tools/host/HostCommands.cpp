/*
 * Turns a command line into a report, as plain text or JSON, and an exit code. The arguments
 * become a list of option and value pairs, the plug-in is loaded, and a Session carries the pairs
 * out in order until one fails. The demo and stress commands only build such a list, so they take
 * the same path as run; info and screenshot branch off once the plug-in is loaded. The Session
 * keeps what one action leaves for a later one, such as the input, the automation lanes or the
 * open view, so the order of the actions changes the result.
 */
#include "HostCommands.h"

#include "DemoSignal.h"
#include "HostReport.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"
#include "HvPlatform.h"
#include "ScreenshotCommand.h"
#include "WavFiles.h"

#include <cmath>
#include <set>

namespace
{
// The rate a render prepares at when nothing was prepared before and the input is the demo signal.
// ExpandDemo and ExpandStress spell the same default out as text.
constexpr double kDefaultSampleRate = 48000.0;
constexpr int kDefaultBlockSize = 512;
// Bounds both the block of --prepare and the samples of --interval. The error messages of
// DoPrepare and DoInterval quote the number in words, so a change here has to reach them too.
constexpr int kLargestBlockSize = 65536;

// One thing for the Session to do. Parsing checks only that the option's name is known; the value
// is checked when the action runs, so a bad value in the third action shows up after the first two
// have taken effect.
struct Action
{
    juce::String option; // without the leading "--"
    juce::String value;
};

// The parsed arguments. The action list stays empty for info and screenshot, which don't go
// through a Session.
struct CommandLine
{
    juce::String command;
    juce::String plugin;
    bool json = false;
    std::vector<Action> actions;
};

// Each name here needs its branch in Session::Run as well: a name without one would pass the
// parsing and then fail as an unknown action once the plug-in is loaded.
const std::set<juce::String> kRunValueOptions = {
    "layout", "prepare", "set", "set-text", "bypass", "input", "ramp", "steps", "interval", "randomise",
    "render", "write-input", "save-state", "load-state", "save-raw-state", "load-raw-state", "settle",
    "editor", "save-preset", "load-preset", "screenshot",
};
// These take no value, so the argument after them is read as the next option.
const std::set<juce::String> kRunFlagOptions = { "values" };

// ---- Parsing ------------------------------------------------------------------

bool ParseDouble(const juce::String& text, double& value)
{
    // The trimmed copy needs a name: toRawUTF8 points into its storage, and both start and end are
    // used until the function returns.
    const juce::String trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const char* start = trimmed.toRawUTF8();
    char* end = nullptr;
    value = HvPlatformParseDouble(start, &end);
    // The number must use up the whole text, so "48000Hz" is refused because end stops at the H.
    // Infinite and NaN results are refused too, which lets the callers get by with plain range
    // comparisons. The output may have been written even when this gives false.
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

// Goes through ParseDouble, so a whole number written as "512.0" passes and "512.5" does not. The
// output stays untouched on failure, which ParsePrepare and the like can rely on.
bool ParseInt(const juce::String& text, int& value)
{
    double number = 0.0;
    // The bound of 2.0e9 lies below the largest int, 2147483647, so the cast that follows cannot
    // overflow.
    if (!ParseDouble(text, number) || number != std::floor(number) || std::abs(number) > 2.0e9)
        return false;
    value = (int) number;
    return true;
}

// Both ends, 0 and 1, are allowed. A NaN would slip through these two comparisons, but ParseDouble
// has already turned it away.
bool ParseNormalised(const juce::String& text, float& value)
{
    double number = 0.0;
    if (!ParseDouble(text, number) || number < 0.0 || number > 1.0)
        return false;
    value = (float) number;
    return true;
}

// Matches the exact words: there is no trimming and no change of case here, so "Mono" or " 1" is
// refused.
bool ParseChannels(const juce::String& text, int& channels)
{
    if (text == "mono" || text == "1")
        channels = 1;
    else if (text == "stereo" || text == "2")
        channels = 2;
    else
        return false;
    return true;
}

// "mono", "stereo" or "IN:OUT" with 1 or 2 (or mono/stereo) on each side.
bool ParseLayout(const juce::String& text, int& inputs, int& outputs)
{
    // A single word stands for both sides: "mono" gives 1 in and 1 out.
    if (!text.contains(":"))
    {
        if (!ParseChannels(text, inputs))
            return false;
        outputs = inputs;
        return true;
    }
    // Split at the first colon: "1:2" gives 1 in and 2 out, while "1:2:1" leaves "2:1" for the
    // output side, which ParseChannels refuses. The inputs may already be set when the output side
    // fails, so use neither after a false.
    return ParseChannels(text.upToFirstOccurrenceOf(":", false, false), inputs)
        && ParseChannels(text.fromFirstOccurrenceOf(":", false, false), outputs);
}

// "RATE" or "RATE:BLOCK".
bool ParsePrepare(const juce::String& text, double& rate, int& block)
{
    // Set before anything else so that a bare rate keeps it: "48000" gives 48000 Hz and blocks of
    // 512.
    block = kDefaultBlockSize;
    const juce::String rateText = text.upToFirstOccurrenceOf(":", false, false);
    if (!ParseDouble(rateText, rate) || rate <= 0.0)
        return false;
    // A colon promises a block size: "48000:" has an empty one and is refused instead of falling
    // back to the default.
    if (text.contains(":") && !ParseInt(text.fromFirstOccurrenceOf(":", false, false), block))
        return false;
    return block >= 1 && block <= kLargestBlockSize;
}

// Ignores case, unlike ParseChannels, so "On" and "TRUE" both work.
bool ParseSwitch(const juce::String& text, bool& on)
{
    const juce::String word = text.toLowerCase();
    if (word == "on" || word == "1" || word == "true")
        on = true;
    else if (word == "off" || word == "0" || word == "false")
        on = false;
    else
        return false;
    return true;
}

// "PARAM=VALUE": the parameter part and the value part.
bool SplitAssignment(const juce::String& text, juce::String& parameter, juce::String& value)
{
    if (!text.contains("="))
        return false;
    // The parameter part loses its outer spaces, but the value keeps them and any further equals
    // signs, because --set-text hands it to the plug-in word for word: "Mode = a=b" gives "Mode"
    // and " a=b".
    parameter = text.upToFirstOccurrenceOf("=", false, false).trim();
    value = text.fromFirstOccurrenceOf("=", false, false);
    // An empty value passes here. Whether it makes sense is up to the action that asked for the
    // split.
    return parameter.isNotEmpty();
}

// Keeps the actions in the order given, repeats included, since each acts on what the ones before
// it left behind. --json is no action and may stand between any two of them.
bool ParseRunActions(const juce::StringArray& args, int first, CommandLine& line, juce::String& error)
{
    for (int i = first; i < args.size(); ++i)
    {
        const juce::String& arg = args[i];
        if (arg == "--json")
        {
            line.json = true;
            continue;
        }
        // Only arguments in an option's place get here, as the values are consumed together with
        // their options further down.
        if (!arg.startsWith("--"))
        {
            error = "unexpected argument: " + arg;
            return false;
        }
        const juce::String option = arg.substring(2);
        if (kRunFlagOptions.count(option) != 0)
        {
            line.actions.push_back({ option, {} });
            continue;
        }
        if (kRunValueOptions.count(option) == 0)
        {
            error = "unknown option: " + arg;
            return false;
        }
        if (i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so "--render -" works,
        // and so would a value that starts with two dashes.
        line.actions.push_back({ option, args[++i] });
    }
    return true;
}

// Options of the shorthand commands: "--name value" pairs, "--json" alone.
bool ParseShorthandOptions(const juce::StringArray& args, int first, const std::set<juce::String>& known,
                           juce::StringPairArray& values, bool& json, juce::String& error)
{
    for (int i = first; i < args.size(); ++i)
    {
        if (args[i] == "--json")
        {
            json = true;
            continue;
        }
        // An argument without the dashes turns into an empty name, which none of the known sets
        // contains, so it ends in the same error as a misspelt option.
        const juce::String option = args[i].startsWith("--") ? args[i].substring(2) : juce::String();
        if (known.count(option) == 0)
        {
            error = "unknown option: " + args[i];
            return false;
        }
        if (i + 1 >= args.size())
        {
            error = args[i] + " needs a value";
            return false;
        }
        // Setting a name again replaces its value, so the last of several equal options counts.
        // This differs from run, where repeated options are separate actions.
        values.set(option, args[++i]);
    }
    return true;
}

// demo and stress are fixed lists of run actions.
bool ExpandDemo(const juce::StringArray& args, CommandLine& line, juce::String& error)
{
    // Options start at index 2, after the command and the plug-in. Their values pass through
    // unchecked: a rate of "abc" becomes "abc:512" and is refused by DoPrepare when it runs.
    juce::StringPairArray options;
    if (!ParseShorthandOptions(args, 2, { "rate", "block", "layout", "seconds", "out", "write-input" }, options,
                               line.json, error))
        return false;
    // The layout has to come before the preparation, because a layout change releases the plug-in
    // and a render would then have to prepare it again.
    if (options.containsKey("layout"))
        line.actions.push_back({ "layout", options["layout"] });
    line.actions.push_back({ "prepare", options.getValue("rate", "48000") + ":" + options.getValue("block", "512") });
    line.actions.push_back({ "input", "demo:" + options.getValue("seconds", "2") });
    if (options.containsKey("write-input"))
        line.actions.push_back({ "write-input", options["write-input"] });
    // This must be the last action: a render takes the input and the file to write it to from the
    // actions before it. A dash means that the output is measured but not written.
    line.actions.push_back({ "render", options.getValue("out", "-") });
    return true;
}

// With no options given this becomes prepare 48000:4096, input demo:5, randomise 1 and render -,
// in that order. The randomise action has to precede the render, which uses it up.
bool ExpandStress(const juce::StringArray& args, CommandLine& line, juce::String& error)
{
    juce::StringPairArray options;
    if (!ParseShorthandOptions(args, 2, { "rate", "max-block", "layout", "seconds", "seed" }, options, line.json,
                               error))
        return false;
    if (options.containsKey("layout"))
        line.actions.push_back({ "layout", options["layout"] });
    line.actions.push_back({ "prepare", options.getValue("rate", "48000") + ":" + options.getValue("max-block", "4096") });
    line.actions.push_back({ "input", "demo:" + options.getValue("seconds", "5") });
    line.actions.push_back({ "randomise", options.getValue("seed", "1") });
    line.actions.push_back({ "render", "-" });
    return true;
}

// ---- Running the actions --------------------------------------------------------

juce::DynamicObject::Ptr NewStep(const juce::String& action)
{
    // A step starts out as successful and Fail changes that. It belongs to the returned pointer
    // until Fail or Finish puts it in the list, so a step dropped on the way frees itself.
    juce::DynamicObject::Ptr step = new juce::DynamicObject();
    step->setProperty("action", action);
    step->setProperty("ok", true);
    return step;
}

juce::File FileFromArgument(const juce::String& path)
{
    // A relative path counts from the working directory; an absolute one is taken as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// Like File::replaceWithData, but an empty block gives an empty file (not none).
bool WriteBytes(const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The result is not looked at here: if the folder could not be made, the write below fails and
    // gives the false.
    file.getParentDirectory().createDirectory();
    if (bytes.getSize() > 0)
        return file.replaceWithData(bytes.getData(), bytes.getSize());
    // deleteFile also succeeds when there was no file, so this gives an empty file whether or not
    // one existed.
    return file.deleteFile() && file.create().wasOk();
}

juce::String ChannelsText(int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String(channels) + " channels";
}

// Everything one render did, for its report.
struct RenderReport
{
    bool demoInput = true;
    DemoSignalSpec demo;
    // The rate the plug-in was prepared at, which is the rate the samples are processed at.
    double rate = 0.0;
    // The rate the input itself states. It equals the processing rate for the demo signal and may
    // differ for a WAV file, which is not resampled.
    double inputRate = 0.0;
    juce::String inputName;
    juce::AudioBuffer<float> input;
    juce::File inputFile;  // where the input was written, if anywhere
    juce::File outputFile; // where the output was written, if anywhere
    RenderOptions options;
    RenderResult result;
    SignalLevels inputLevels;
    SignalLevels outputLevels;
};

void AddRenderReport(juce::DynamicObject& step, const RenderReport& report)
{
    const RenderResult& result = report.result;
    // A new object has no owner until setProperty wraps it in a var, which then counts the
    // references. It must not be deleted here, and the same goes for the levels below.
    auto source = new juce::DynamicObject();
    source->setProperty("demo", report.demoInput);
    source->setProperty("description", report.inputName);
    source->setProperty("sampleRate", report.inputRate);
    source->setProperty("channels", report.input.getNumChannels());
    source->setProperty("samples", report.input.getNumSamples());
    step.setProperty("input", source);
    // An exact comparison is enough, because the demo signal's rate is copied from the processing
    // rate and so cannot set off the warning.
    if (report.inputRate != report.rate)
        step.setProperty("warning", "the input's rate is " + FormatNumber("%.0f", report.inputRate)
                                        + " Hz; it was processed as " + FormatNumber("%.0f", report.rate) + " Hz");

    auto levels = new juce::DynamicObject();
    levels->setProperty("input", LevelsToVar(report.inputLevels));
    levels->setProperty("output", LevelsToVar(report.outputLevels));
    step.setProperty("levels", levels);
    if (report.demoInput)
    {
        // Positive numbers mean that the output is quieter: gaps at -40 dB going in and -60 dB
        // coming out give 20. Both reductions need the demo signal, since only its gaps and bursts
        // are known.
        step.setProperty("gapReductionDb", RoundDb(report.inputLevels.gaps.rmsDb - report.outputLevels.gaps.rmsDb));
        step.setProperty("burstReductionDb",
                         RoundDb(report.inputLevels.bursts.rmsDb - report.outputLevels.bursts.rmsDb));
    }
    // A default File has an empty path, so the two file properties are there in every report and
    // are empty when nothing was written.
    step.setProperty("inputFile", report.inputFile.getFullPathName());
    step.setProperty("outputFile", report.outputFile.getFullPathName());
    step.setProperty("outputChannels", result.output.getNumChannels());
    step.setProperty("latencyBefore", result.latencyBefore);
    step.setProperty("latencyAfter", result.latencyAfter);
    // A var holds whole numbers as int or int64, hence the cast of the counters.
    step.setProperty("processCalls", (juce::int64) result.processCalls);
    step.setProperty("smallestCall", result.smallestCall);
    step.setProperty("largestCall", result.largestCall);
    step.setProperty("parameterChanges", (juce::int64) result.parameterChanges);
    step.setProperty("randomised", report.options.randomise);
    step.setProperty("automationLanes", (int) report.options.lanes.size());

    juce::var audit = AuditToVar(result.audit);
    // The var refers to a shared object, so the properties added through getDynamicObject land in
    // the audit that is stored in the step below. AuditToVar has to return an object for this to
    // work.
    audit.getDynamicObject()->setProperty("firstCall", AuditToVar(result.firstCall));
    audit.getDynamicObject()->setProperty("interposed", AudioThreadAudit::IsInterposed());
    audit.getDynamicObject()->setProperty("allocationSites", SitesToVar(result.allocationSites));
    audit.getDynamicObject()->setProperty("lockSites", SitesToVar(result.lockSites));
    step.setProperty("audioThread", audit);
    step.setProperty("samples", HealthToVar(result.health));
}

// The text counterpart of AddRenderReport. DoRender calls both only after the render and the
// requested writes have succeeded, so the files named here exist by then.
juce::String DescribeRender(const RenderReport& report)
{
    const RenderResult& result = report.result;
    juce::String text;
    text << "Rendered " << (report.demoInput ? "the demo signal (" + report.inputName + ")" : report.inputName) << ": "
         << report.input.getNumSamples() << " samples at " << FormatNumber("%.0f", report.rate) << " Hz"
         << (report.options.randomise ? ", random block sizes and parameter values" : juce::String())
         << (report.options.lanes.empty()
                 ? juce::String()
                 : ", " + juce::String((int) report.options.lanes.size()) + " automated parameters")
         << "\n";
    if (report.inputRate != report.rate)
        text << "  (the input's rate is " << FormatNumber("%.0f", report.inputRate) << " Hz)\n";
    text << DescribeLevels(report.inputLevels, report.outputLevels);
    text << "  latency " << result.latencyBefore << " samples (" << result.latencyAfter << " after the render)"
         << (report.demoInput ? "; the output's windows are shifted by it" : "") << "\n";
    text << DescribeAudit(result);
    // A default File is the mark for "not written", here and in DoRender.
    if (report.inputFile != juce::File())
        text << "  wrote the input to " << report.inputFile.getFullPathName() << "\n";
    if (report.outputFile != juce::File())
        text << "  wrote the output to " << report.outputFile.getFullPathName() << "\n";
    return text;
}

// Carries out actions on one plug-in and collects both forms of the report. Each action either
// ends in Finish, which records its step, or in Fail, which records the step, sets the error and
// gives the false that stops the run.
class Session
{
public:
    Session(HostedPlugin& hostedPlugin) : plugin(hostedPlugin) {}

    // False when the action failed; `error` then says why.
    bool Run(const Action& action);

    // The steps for the JSON report, in the order they finished. After a failure the last one is
    // the failed step. A render may add a step for its own preparation ahead of itself.
    juce::Array<juce::var> steps;
    juce::String text;
    // After a failed Run this holds the action's name and the reason. ResolveParameter also uses
    // it to pass a bare reason to its caller, which then hands it to Fail.
    juce::String error;

private:
    bool Fail(juce::DynamicObject::Ptr step, const juce::String& why);
    bool Finish(juce::DynamicObject::Ptr step);
    bool ResolveParameter(const juce::String& selector, int& index);

    bool DoLayout(const juce::String& value);
    bool DoPrepare(const juce::String& value);
    bool Prepare(double rate, int block, bool implicit);
    bool DoSet(const juce::String& value, bool fromText);
    bool DoBypass(const juce::String& value);
    bool DoInput(const juce::String& value);
    bool DoRamp(const juce::String& value);
    bool DoSteps(const juce::String& value);
    bool DoInterval(const juce::String& value);
    bool DoRandomise(const juce::String& value);
    bool DoWriteInput(const juce::String& value);
    bool PrepareForRender(double inputRate);
    bool DoRender(const juce::String& value);
    bool DoSaveState(const juce::String& value, bool raw);
    bool DoLoadState(const juce::String& value, bool raw);
    bool DoValues();
    bool DoSettle(const juce::String& value);
    bool DoEditor(const juce::String& value);
    bool DoSavePreset(const juce::String& value);
    bool DoLoadPreset(const juce::String& value);
    bool DoScreenshot(const juce::String& value);

    // Owned by the caller and must outlive the Session. A view that is still open at the end goes
    // with the Session, and so before the plug-in.
    HostedPlugin& plugin;
    // The plug-in's view while --editor opened it: the other actions then
    // act under it, as a host's do while the user has the window open.
    std::unique_ptr<HostedEditor> editor;
    // What the next render uses.
    bool demoInput = true;
    double demoSeconds = 2.0;
    juce::File inputFile;
    // Counts for one render only: DoRender takes it and clears it.
    juce::File writeInputFile;
    // Collected by --ramp and --steps and used up by the next render. The interval below stays in
    // force for the renders after it.
    std::vector<AutomationLane> lanes;
    int automationInterval = 32;
    // Asks for random block sizes and parameter values in the next render, which clears it again.
    bool randomise = false;
    uint32_t seed = 1;
};

// Gives false so that an action can end with "return Fail(...)". The step may already carry
// properties, and these stay in the report beside the error.
bool Session::Fail(juce::DynamicObject::Ptr step, const juce::String& why)
{
    step->setProperty("ok", false);
    step->setProperty("error", why);
    // The var added here shares the ownership of the step, which therefore outlives the pointer
    // passed in.
    steps.add(step.get());
    // The reason may be a reference to this very member, as after ResolveParameter. The right-hand
    // side is built in full before the assignment and the step has its copy already, so the reason
    // must not be read again after this line.
    error = step->getProperty("action").toString() + ": " + why;
    text << "Failed: " << error << "\n";
    return false;
}

bool Session::Finish(juce::DynamicObject::Ptr step)
{
    steps.add(step.get());
    return true;
}

// On failure it leaves the reason in the error member but records no step. The caller has to pass
// the reason on to Fail, or the failure would be missing from the report.
bool Session::ResolveParameter(const juce::String& selector, int& index)
{
    index = plugin.FindParameter(selector);
    if (index >= 0)
        return true;
    error = "no parameter \"" + selector + "\"; the parameters are: " + plugin.ParameterNames().joinIntoString(", ");
    return false;
}

// The paired options share a method and differ by its flag: set and set-text by where the number
// comes from, the state options by whether they handle the host's blob or the plug-in's own chunk.
bool Session::Run(const Action& action)
{
    const juce::String& value = action.value;
    if (action.option == "layout") return DoLayout(value);
    if (action.option == "prepare") return DoPrepare(value);
    if (action.option == "set") return DoSet(value, false);
    if (action.option == "set-text") return DoSet(value, true);
    if (action.option == "bypass") return DoBypass(value);
    if (action.option == "input") return DoInput(value);
    if (action.option == "ramp") return DoRamp(value);
    if (action.option == "steps") return DoSteps(value);
    if (action.option == "interval") return DoInterval(value);
    if (action.option == "randomise") return DoRandomise(value);
    if (action.option == "write-input") return DoWriteInput(value);
    if (action.option == "render") return DoRender(value);
    if (action.option == "save-state") return DoSaveState(value, false);
    if (action.option == "save-raw-state") return DoSaveState(value, true);
    if (action.option == "load-state") return DoLoadState(value, false);
    if (action.option == "load-raw-state") return DoLoadState(value, true);
    if (action.option == "values") return DoValues();
    if (action.option == "settle") return DoSettle(value);
    if (action.option == "editor") return DoEditor(value);
    if (action.option == "save-preset") return DoSavePreset(value);
    if (action.option == "load-preset") return DoLoadPreset(value);
    if (action.option == "screenshot") return DoScreenshot(value);
    // Reached when an option passes the parser's lists but has no branch above.
    return Fail(NewStep(action.option), "unknown action");
}

bool Session::DoLayout(const juce::String& value)
{
    auto step = NewStep("layout");
    int inputs = 0;
    int outputs = 0;
    if (!ParseLayout(value, inputs, outputs))
        return Fail(step, "expected mono, stereo or IN:OUT with 1 or 2 channels, not \"" + value + "\"");
    // Recorded before the plug-in is asked, so a layout that it refuses still appears in the
    // failed step.
    step->setProperty("inputChannels", inputs);
    step->setProperty("outputChannels", outputs);
    juce::String why;
    if (!plugin.SetMainLayout(inputs, outputs, why))
        return Fail(step, why);
    text << "Layout: " << ChannelsText(inputs) << " in, " << ChannelsText(outputs) << " out\n";
    return Finish(step);
}

bool Session::DoPrepare(const juce::String& value)
{
    double rate = 0.0;
    int block = 0;
    // Prepare makes the step on the good path, so one is made here only for a value that can't be
    // parsed.
    if (!ParsePrepare(value, rate, block))
        return Fail(NewStep("prepare"), "expected RATE or RATE:BLOCK (block 1 to 65536), not \"" + value + "\"");
    return Prepare(rate, block, false);
}

// Shared by --prepare and by a render that finds the plug-in unprepared. The implicit flag tells
// the two apart in the report.
bool Session::Prepare(double rate, int block, bool implicit)
{
    auto step = NewStep("prepare");
    // Has to be read before the preparation, which may change it; the report shows both sides.
    const int latencyBefore = plugin.Latency();
    plugin.Prepare(rate, block);
    const int latencyAfter = plugin.Latency();
    step->setProperty("implicit", implicit);
    step->setProperty("sampleRate", rate);
    step->setProperty("blockSize", block);
    step->setProperty("inputChannels", plugin.MainInputChannels());
    step->setProperty("outputChannels", plugin.MainOutputChannels());
    step->setProperty("latencyBefore", latencyBefore);
    step->setProperty("latencyAfter", latencyAfter);
    step->setProperty("values", ValuesToVar(plugin.Parameters()));
    text << "Prepared at " << FormatNumber("%.0f", rate) << " Hz for blocks of up to " << block << " samples, "
         << ChannelsText(plugin.MainInputChannels()) << " in, " << ChannelsText(plugin.MainOutputChannels())
         << " out: latency " << latencyBefore << " samples before, " << latencyAfter << " after preparation\n";
    return Finish(step);
}

bool Session::DoSet(const juce::String& value, bool fromText)
{
    auto step = NewStep(fromText ? "set-text" : "set");
    juce::String selector;
    juce::String given;
    int index = -1;
    if (!SplitAssignment(value, selector, given))
        return Fail(step, "expected PARAMETER=VALUE, not \"" + value + "\"");
    if (!ResolveParameter(selector, index))
        return Fail(step, error);
    float normalised = 0.0f;
    if (fromText)
    {
        // The plug-in turns the text into a normalised value, and that value is then reported as
        // the requested one, beside the text as given.
        normalised = plugin.SetParameterFromText(index, given);
        step->setProperty("givenText", given);
    }
    else
    {
        if (!ParseNormalised(given, normalised))
            return Fail(step, "expected a normalised value from 0 to 1, not \"" + given + "\"");
        plugin.SetParameter(index, normalised);
    }
    // The value, text and latency are read only after this, so that the report shows what the
    // plug-in has made of the change and not only what was asked for.
    plugin.Settle();
    const ParameterInfo info = plugin.DescribeParameter(index);
    step->setProperty("index", index);
    step->setProperty("name", info.name);
    // Kept apart from the value read back, since the two can differ, for example when a parameter
    // snaps to steps.
    step->setProperty("requested", normalised);
    step->setProperty("value", info.value);
    step->setProperty("text", info.text);
    step->setProperty("latency", plugin.Latency());
    text << "Set " << index << " \"" << info.name << "\" to " << FormatNumber("%.4f", info.value) << " \""
         << info.text << "\"" << (fromText ? " from \"" + given + "\"" : juce::String()) << "; latency "
         << plugin.Latency() << " samples\n";
    return Finish(step);
}

bool Session::DoBypass(const juce::String& value)
{
    auto step = NewStep("bypass");
    bool on = false;
    if (!ParseSwitch(value, on))
        return Fail(step, "expected on or off, not \"" + value + "\"");
    // A negative index means that the plug-in offers no bypass parameter, and the action then
    // fails without touching anything.
    const int index = plugin.BypassParameterIndex();
    if (index < 0)
        return Fail(step, "the plug-in has no bypass parameter");
    plugin.SetParameter(index, on ? 1.0f : 0.0f);
    plugin.Settle();
    const ParameterInfo info = plugin.DescribeParameter(index);
    step->setProperty("index", index);
    step->setProperty("name", info.name);
    step->setProperty("value", info.value);
    step->setProperty("text", info.text);
    step->setProperty("latency", plugin.Latency());
    text << "Bypass " << (on ? "on" : "off") << " through " << index << " \"" << info.name << "\"; latency "
         << plugin.Latency() << " samples\n";
    return Finish(step);
}

bool Session::DoInput(const juce::String& value)
{
    auto step = NewStep("input");
    // The word demo wins over a file of that name; "./demo" would reach the file.
    if (value == "demo" || value.startsWith("demo:"))
    {
        double seconds = 2.0;
        // A colon must be followed by a length: "demo:5" gives 5 seconds and "demo:" is refused. A
        // bare "demo" goes back to 2 seconds even if an earlier action set another length.
        if (value.contains(":") && (!ParseDouble(value.fromFirstOccurrenceOf(":", false, false), seconds)
                                    || seconds <= 0.0 || seconds > 3600.0))
            return Fail(step, "expected demo or demo:SECONDS (up to 3600), not \"" + value + "\"");
        demoInput = true;
        demoSeconds = seconds;
        step->setProperty("demo", true);
        step->setProperty("seconds", seconds);
        return Finish(step);
    }
    const juce::File file = FileFromArgument(value);
    // Only the file's existence is checked here. It is read in DoRender, so a file that is no
    // readable WAV makes the render step fail and not this one.
    if (!file.existsAsFile())
        return Fail(step, "no such file: " + file.getFullPathName());
    demoInput = false;
    inputFile = file;
    step->setProperty("file", file.getFullPathName());
    return Finish(step);
}

bool Session::DoRamp(const juce::String& value)
{
    auto step = NewStep("ramp");
    juce::String selector;
    juce::String range;
    AutomationLane lane;
    lane.shape = AutomationLane::Shape::Ramp;
    // The order of the tests matters: SplitAssignment fills in the range that the later ones take
    // apart. "Gain=0:0.5" gives a lane from 0 to 0.5.
    if (!SplitAssignment(value, selector, range) || !range.contains(":")
        || !ParseNormalised(range.upToFirstOccurrenceOf(":", false, false), lane.from)
        || !ParseNormalised(range.fromFirstOccurrenceOf(":", false, false), lane.to))
        return Fail(step, "expected PARAMETER=FROM:TO with normalised values, not \"" + value + "\"");
    if (!ResolveParameter(selector, lane.parameter))
        return Fail(step, error);
    // Lanes add up until the next render, so several parameters can move in the same one.
    lanes.push_back(lane);
    step->setProperty("index", lane.parameter);
    step->setProperty("from", lane.from);
    step->setProperty("to", lane.to);
    return Finish(step);
}

bool Session::DoSteps(const juce::String& value)
{
    auto step = NewStep("steps");
    juce::String selector;
    juce::String list;
    AutomationLane lane;
    lane.shape = AutomationLane::Shape::Steps;
    if (!SplitAssignment(value, selector, list))
        return Fail(step, "expected PARAMETER=SECONDS:VALUE,SECONDS:VALUE..., not \"" + value + "\"");
    juce::StringArray points;
    points.addTokens(list, ",", "");
    // Lies below 0 so that a first point at 0 seconds passes the test for rising times.
    double previous = -1.0;
    for (const juce::String& point : points)
    {
        double seconds = 0.0;
        float normalised = 0.0f;
        // A time may equal the one before it but not fall below it: "0:0.2,1:0.8" passes, and
        // "1:0.8,0:0.2" fails at its second point, since 0 is less than 1. Only the offending
        // point is quoted in the error.
        if (!point.contains(":") || !ParseDouble(point.upToFirstOccurrenceOf(":", false, false), seconds)
            || !ParseNormalised(point.fromFirstOccurrenceOf(":", false, false), normalised) || seconds < previous)
            return Fail(step, "expected rising SECONDS:VALUE points with normalised values, not \"" + point + "\"");
        lane.points.push_back({ seconds, normalised });
        previous = seconds;
    }
    // "Gain=" ends here: an empty list splits into no points, so the loop has nothing to refuse.
    if (lane.points.empty())
        return Fail(step, "no points in \"" + value + "\"");
    if (!ResolveParameter(selector, lane.parameter))
        return Fail(step, error);
    lanes.push_back(lane);
    step->setProperty("index", lane.parameter);
    step->setProperty("points", (int) lane.points.size());
    return Finish(step);
}

bool Session::DoInterval(const juce::String& value)
{
    auto step = NewStep("interval");
    int samples = 0;
    if (!ParseInt(value, samples) || samples < 1 || samples > kLargestBlockSize)
        return Fail(step, "expected a number of samples from 1 to 65536, not \"" + value + "\"");
    // Stays in force for all later renders until it is set again, unlike the lanes it applies to.
    automationInterval = samples;
    step->setProperty("samples", samples);
    return Finish(step);
}

bool Session::DoRandomise(const juce::String& value)
{
    auto step = NewStep("randomise");
    int number = 0;
    if (!ParseInt(value, number) || number < 0)
        return Fail(step, "expected a seed (a whole number from 0), not \"" + value + "\"");
    randomise = true;
    // The cast keeps the number as it is: negative seeds were refused above, and ParseInt stops at
    // 2.0e9, which fits in 32 bits.
    seed = (uint32_t) number;
    step->setProperty("seed", number);
    return Finish(step);
}

bool Session::DoWriteInput(const juce::String& value)
{
    // Only noted here. DoRender writes the file, because the input's rate and channels depend on
    // how the plug-in is prepared by then.
    writeInputFile = FileFromArgument(value);
    auto step = NewStep("write-input");
    step->setProperty("file", writeInputFile.getFullPathName());
    return Finish(step);
}

bool Session::PrepareForRender(double inputRate)
{
    if (plugin.IsPrepared())
        return true;
    // Again as last time (a layout change releases the plug-in), else at the
    // input's rate.
    const bool preparedBefore = plugin.SampleRate() > 0.0;
    // A plug-in that was prepared for 96000:256 before a layout change gets 96000:256 again. One
    // that was never prepared gets a 44100 Hz file's own rate and blocks of 512. This adds a
    // prepare step of its own to the report.
    return Prepare(preparedBefore ? plugin.SampleRate() : inputRate,
                   preparedBefore ? plugin.BlockSize() : kDefaultBlockSize, true);
}

// Takes the input and the options collected so far, processes them and reports. The order inside
// is fixed: the file's rate may decide the preparation, and the preparation decides the rate and
// channels of the demo signal.
bool Session::DoRender(const juce::String& value)
{
    RenderReport report;
    report.demoInput = demoInput;
    WavContents wav;
    juce::String why;
    // Read before the preparation, which may need the file's rate. A file that can't be read thus
    // fails the render before the plug-in is prepared for it.
    if (!demoInput && !ReadWavFile(inputFile, wav, why))
        return Fail(NewStep("render"), why);
    if (!PrepareForRender(demoInput ? kDefaultSampleRate : wav.sampleRate))
        return false;

    auto step = NewStep("render");
    // Taken from the plug-in and not from the input: a 44100 Hz file under a plug-in prepared at
    // 48000 Hz is processed as 48000 Hz, and the report warns of it.
    report.rate = plugin.SampleRate();
    report.demo.sampleRate = report.rate;
    // A plug-in without a main input still gets a signal of one channel, so the demo signal never
    // has zero channels.
    report.demo.channels = std::max(1, plugin.MainInputChannels());
    report.demo.seconds = demoSeconds;
    report.input = demoInput ? MakeDemoSignal(report.demo) : wav.audio;
    report.inputRate = demoInput ? report.rate : wav.sampleRate;
    report.inputName = demoInput ? DescribeDemoSignal(report.demo) : inputFile.getFullPathName();
    report.inputFile = writeInputFile;
    // Cleared before the write, so that the request holds for this render alone.
    writeInputFile = juce::File();
    // Written with the processing rate, not the file's own, so the copy plays at the speed at
    // which the plug-in was given it.
    if (report.inputFile != juce::File() && !WriteWavFile(report.inputFile, report.input, report.rate, why))
        return Fail(step, why);

    report.options.lanes = lanes;
    report.options.automationInterval = automationInterval;
    report.options.randomise = randomise;
    report.options.seed = seed;
    // The options have their copies by now. Clearing the lanes and the random mode makes them
    // count for one render; the input, its length, the interval and the seed stay as they are.
    lanes.clear();
    randomise = false;
    report.result = plugin.Render(report.input, report.options);
    if (!report.result.ok)
        return Fail(step, report.result.error);

    // The render is complete at this point, so a failed write loses the report of the levels but
    // not the changes the render made to the plug-in.
    report.outputFile = value == "-" ? juce::File() : FileFromArgument(value);
    if (report.outputFile != juce::File() && !WriteWavFile(report.outputFile, report.result.output, report.rate, why))
        return Fail(step, why);

    // Points into the local report and is null for a file, whose quiet and loud parts are unknown;
    // the measuring then has no windows to work with.
    const DemoSignalSpec* segments = demoInput ? &report.demo : nullptr;
    report.inputLevels = MeasureSignal(report.input, segments, 0);
    // The output lags by the latency: its windows are shifted by it.
    report.outputLevels = MeasureSignal(report.result.output, segments, report.result.latencyBefore);
    AddRenderReport(*step, report);
    step->setProperty("values", ValuesToVar(plugin.Parameters()));
    text << DescribeRender(report);
    return Finish(step);
}

bool Session::DoSaveState(const juce::String& value, bool raw)
{
    auto step = NewStep(raw ? "save-raw-state" : "save-state");
    const juce::MemoryBlock hostState = plugin.SaveState();
    juce::MemoryBlock component;
    // The host's blob wraps the plug-in's own chunk. It is taken out even when the whole blob is
    // saved, because the report gives the sizes of both.
    const bool hasComponent = ExtractComponentState(hostState, component);
    const juce::MemoryBlock& saved = raw ? component : hostState;
    const juce::File file = FileFromArgument(value);
    if (!WriteBytes(file, saved))
        return Fail(step, "cannot write " + file.getFullPathName());
    step->setProperty("file", file.getFullPathName());
    step->setProperty("bytes", (juce::int64) saved.getSize());
    step->setProperty("hostStateBytes", (juce::int64) hostState.getSize());
    // -1 tells a blob in which no chunk was found from one whose chunk is empty, which gives 0.
    step->setProperty("componentStateBytes", hasComponent ? (juce::int64) component.getSize() : (juce::int64) -1);
    step->setProperty("pluginStateBytes", (juce::int64) PluginStateSizeInJuceChunk(component));
    text << "Saved the " << (raw ? "plug-in's chunk" : "host state") << " to " << file.getFullPathName() << ": "
         << (juce::int64) saved.getSize() << " bytes";
    // A negative size means that the chunk holds no plug-in state of the kind looked for, so the
    // sentence is left out of the text; the JSON gives the negative number as it is.
    if (PluginStateSizeInJuceChunk(component) >= 0)
        text << " (the plug-in's own state is " << (juce::int64) PluginStateSizeInJuceChunk(component)
             << " bytes of its " << (juce::int64) component.getSize() << "-byte chunk)";
    text << "\n";
    return Finish(step);
}

bool Session::DoLoadState(const juce::String& value, bool raw)
{
    auto step = NewStep(raw ? "load-raw-state" : "load-state");
    const juce::File file = FileFromArgument(value);
    juce::MemoryBlock data;
    // Only the reading is checked. The bytes go to the plug-in unexamined, so that any content can
    // be tried.
    if (!file.existsAsFile() || !file.loadFileAsData(data))
        return Fail(step, "cannot read " + file.getFullPathName());
    const int latencyBefore = plugin.Latency();
    if (raw)
        plugin.LoadComponentState(data.getData(), data.getSize());
    else
        plugin.LoadState(data.getData(), data.getSize());
    // The load calls give no verdict here, and the step counts as done once they return. The
    // values and latency read afterwards are what shows the effect.
    const std::vector<ParameterInfo> values = plugin.Parameters();
    step->setProperty("file", file.getFullPathName());
    step->setProperty("bytes", (juce::int64) data.getSize());
    step->setProperty("latencyBefore", latencyBefore);
    step->setProperty("latencyAfter", plugin.Latency());
    step->setProperty("values", ValuesToVar(values));
    text << "Loaded " << (raw ? "a plug-in chunk" : "a host state") << " of " << (juce::int64) data.getSize()
         << " bytes from " << file.getFullPathName() << "; latency " << latencyBefore << " samples before, "
         << plugin.Latency() << " after; values now:\n"
         << DescribeValues(values);
    return Finish(step);
}

bool Session::DoValues()
{
    auto step = NewStep("values");
    const std::vector<ParameterInfo> values = plugin.Parameters();
    step->setProperty("values", ValuesToVar(values));
    step->setProperty("latency", plugin.Latency());
    text << "Values (latency " << plugin.Latency() << " samples):\n" << DescribeValues(values);
    return Finish(step);
}

bool Session::DoSettle(const juce::String& value)
{
    auto step = NewStep("settle");
    int milliseconds = 0;
    // 0 is allowed, and the upper bound keeps a mistyped number from holding up the run for more
    // than a minute.
    if (!ParseInt(value, milliseconds) || milliseconds < 0 || milliseconds > 60000)
        return Fail(step, "expected milliseconds from 0 to 60000, not \"" + value + "\"");
    HostedPlugin::Settle(milliseconds);
    step->setProperty("milliseconds", milliseconds);
    return Finish(step);
}

bool Session::DoEditor(const juce::String& value)
{
    auto step = NewStep("editor");
    if (value != "open" && value != "close")
        return Fail(step, "expected open or close, not \"" + value + "\"");
    const bool open = value == "open";
    step->setProperty("open", open);
    if (!open)
    {
        // Closing is not an error when no view is open: resetting an empty pointer does nothing
        // and the step still succeeds.
        editor.reset();
        text << "Closed the editor\n";
        return Finish(step);
    }
    // A second open is refused instead of replacing the view, so the plug-in never has two views
    // from this Session.
    if (editor != nullptr)
        return Fail(step, "the editor is open already");
    juce::String why;
    // On failure the pointer stays null and the reason is filled in. On success the view remains
    // open for the actions that follow, until it is closed or the Session ends.
    editor = HostedEditor::Open(plugin, why);
    if (editor == nullptr)
        return Fail(step, why);
    const juce::Rectangle<int> area = editor->ScreenArea();
    step->setProperty("width", area.getWidth());
    step->setProperty("height", area.getHeight());
    text << "Opened the editor (" << area.getWidth() << " x " << area.getHeight() << ")\n";
    return Finish(step);
}

bool Session::DoSavePreset(const juce::String& value)
{
    auto step = NewStep("save-preset");
    const juce::MemoryBlock preset = plugin.SavePresetFile();
    // Checked before the file is touched, so an existing preset file stays as it was when the
    // plug-in gives nothing.
    if (preset.isEmpty())
        return Fail(step, "the plug-in gave no preset");
    const juce::File file = FileFromArgument(value);
    if (!WriteBytes(file, preset))
        return Fail(step, "cannot write " + file.getFullPathName());
    step->setProperty("file", file.getFullPathName());
    step->setProperty("bytes", (juce::int64) preset.getSize());
    text << "Saved a preset file of " << (juce::int64) preset.getSize() << " bytes to " << file.getFullPathName()
         << "\n";
    return Finish(step);
}

bool Session::DoLoadPreset(const juce::String& value)
{
    auto step = NewStep("load-preset");
    const juce::File file = FileFromArgument(value);
    juce::MemoryBlock preset;
    if (!file.existsAsFile() || !file.loadFileAsData(preset))
        return Fail(step, "cannot read " + file.getFullPathName());
    // Unlike the state loads, this one reports a refusal, and the run then stops at this step.
    if (!plugin.LoadPresetFile(preset))
        return Fail(step, "the plug-in refused the preset file " + file.getFullPathName());
    const std::vector<ParameterInfo> values = plugin.Parameters();
    step->setProperty("file", file.getFullPathName());
    step->setProperty("values", ValuesToVar(values));
    text << "Loaded the preset file " << file.getFullPathName() << (editor != nullptr ? " under the open editor" : "")
         << "; values now:\n"
         << DescribeValues(values);
    return Finish(step);
}

bool Session::DoScreenshot(const juce::String& value)
{
    auto step = NewStep("screenshot");
    // Photographs the view that --editor opened and doesn't open one itself. The screenshot
    // command is a separate path through RunScreenshot.
    if (editor == nullptr)
        return Fail(step, "the editor is not open (--editor open first)");
    const juce::File file = FileFromArgument(value);
    juce::String why;
    if (!editor->WriteScreenshot(file, why))
        return Fail(step, why);
    step->setProperty("file", file.getFullPathName());
    text << "Wrote a screenshot of the editor to " << file.getFullPathName() << "\n";
    return Finish(step);
}

// ---- Commands -------------------------------------------------------------------

juce::String ToJson(const juce::var& value)
{
    // The false asks for JSON spread over several lines; the line break at the end completes the
    // last one.
    return juce::JSON::toString(value, false) + "\n";
}

// Used when the plug-in could not be loaded. With --json the reason goes into the object and into
// the error text, so a script that parses the output and a person who reads the errors both get
// it.
HostCommandOutput LoadFailure(const juce::String& why, bool json)
{
    HostCommandOutput output;
    output.exitCode = 1;
    if (json)
    {
        auto object = new juce::DynamicObject();
        object->setProperty("ok", false);
        object->setProperty("error", why);
        output.text = ToJson(object);
    }
    output.errors = why + "\n";
    return output;
}

// Asks for everything first and then formats it in one of the two forms. It does not call Prepare,
// so the latency shown is the one before any preparation.
HostCommandOutput RunInfo(HostedPlugin& plugin, bool json)
{
    HostCommandOutput output;
    const PluginIdentity identity = plugin.Identity();
    const std::vector<BusInfo> buses = plugin.Buses();
    const std::vector<LayoutProbe> layouts = plugin.ProbeLayouts();
    const std::vector<ParameterInfo> parameters = plugin.Parameters();
    if (json)
    {
        auto object = new juce::DynamicObject();
        object->setProperty("ok", true);
        object->setProperty("plugin", IdentityToVar(identity));
        object->setProperty("buses", BusesToVar(buses));
        object->setProperty("layouts", LayoutsToVar(layouts));
        object->setProperty("latency", plugin.Latency());
        object->setProperty("tailSeconds", plugin.Instance().getTailLengthSeconds());
        object->setProperty("bypassParameter", plugin.BypassParameterIndex());
        object->setProperty("parameters", ParametersToVar(parameters));
        output.text = ToJson(object);
        return output;
    }
    output.text << DescribeIdentity(identity) << "Buses:\n"
                << DescribeBuses(buses) << "Layouts:\n"
                << DescribeLayouts(layouts) << "Latency: " << plugin.Latency() << " samples (not prepared)\n"
                << "Parameters (" << (int) parameters.size() << "):\n"
                << DescribeParameters(parameters, true);
    return output;
}

HostCommandOutput RunActions(HostedPlugin& plugin, const CommandLine& line)
{
    Session session(plugin);
    bool ok = true;
    for (const Action& action : line.actions)
    {
        // The run ends at the first failure, since later actions build on the earlier ones. What
        // was done up to then is still reported.
        if (!session.Run(action))
        {
            ok = false;
            break;
        }
    }

    HostCommandOutput output;
    output.exitCode = ok ? 0 : 1;
    // In text mode the reason appears twice: here for the error output, and in the Session's text
    // as its "Failed:" line.
    if (!ok)
        output.errors = session.error + "\n";
    if (line.json)
    {
        auto object = new juce::DynamicObject();
        object->setProperty("command", line.command);
        object->setProperty("ok", ok);
        if (!ok)
            object->setProperty("error", session.error);
        object->setProperty("plugin", IdentityToVar(plugin.Identity()));
        object->setProperty("steps", session.steps);
        output.text = ToJson(object);
        return output;
    }
    output.text << DescribeIdentity(plugin.Identity()) << session.text;
    return output;
}

// Exit code 2 stands for a command line that can't be used, against 1 for a plug-in that didn't
// load or an action that failed. The usage goes to the errors and leaves the normal output empty.
HostCommandOutput UsageError(const juce::String& why)
{
    HostCommandOutput output;
    output.exitCode = 2;
    output.errors = why + "\n\n" + HostCommandUsage();
    return output;
}
}

// The defaults and option names are written out by hand here, for example 48000, 512, 4096 and the
// interval of 32. They have to be changed together with the option lists, the Expand functions and
// the Session's initial values.
juce::String HostCommandUsage()
{
    return "usage: velmora-host COMMAND PLUGIN.vst3 [OPTIONS] [--json]\n"
           "\n"
           "  info    identity, buses, accepted layouts, parameters, latency\n"
           "  demo    renders the built-in demo signal and reports the levels\n"
           "          --rate HZ (48000) --block N (512) --layout L --seconds S (2)\n"
           "          --out FILE.wav --write-input FILE.wav\n"
           "  stress  random block sizes (1 to --max-block) with random values of every\n"
           "          parameter: counts heap allocations and locks in the process calls and\n"
           "          NaN, infinite and subnormal output samples\n"
           "          --rate HZ (48000) --max-block N (4096) --seconds S (5) --seed N (1) --layout L\n"
           "  screenshot  opens the plug-in's editor, plays the demo signal through it at\n"
           "          its own speed and writes a PNG of the editor at work (needs an X display)\n"
           "          --out FILE.png (velmora-editor.png) --seconds S (3)\n"
           "  run     the actions below, in the order given\n"
           "\n"
           "Actions of run:\n"
           "  --layout mono|stereo|IN:OUT   main bus channels (IN and OUT 1 or 2)\n"
           "  --prepare RATE[:BLOCK]        (re)prepare; block 512 unless given\n"
           "  --set PARAM=VALUE             normalised value from 0 to 1\n"
           "  --set-text PARAM=TEXT         value parsed by the plug-in (plain value or text)\n"
           "  --bypass on|off               through the plug-in's bypass parameter\n"
           "  --input FILE.wav|demo[:SECONDS]  input of the renders (default demo, 2 s)\n"
           "  --ramp PARAM=FROM:TO          linear automation over the next render\n"
           "  --steps PARAM=S:V[,S:V...]    value V from S seconds on, in the next render\n"
           "  --interval SAMPLES            automation interval (32)\n"
           "  --randomise SEED              the next render as in stress\n"
           "  --write-input FILE.wav        writes the next render's input\n"
           "  --render OUT.wav|-            processes the input (prepares first if needed)\n"
           "  --save-state FILE, --load-state FILE          the host's state blob\n"
           "  --save-raw-state FILE, --load-raw-state FILE  the plug-in's own chunk (any bytes)\n"
           "  --save-preset FILE, --load-preset FILE        a VST 3 preset file, as a host's presets\n"
           "  --editor open|close           opens the plug-in's view (needs an X display); the\n"
           "                                actions after it run under the open view\n"
           "  --screenshot FILE.png         what the open view shows\n"
           "  --values                      every parameter's value and text\n"
           "  --settle MS                   runs the message thread for a while\n"
           "PARAM is a parameter's name, its index or id:ID.\n";
}

HostCommandOutput RunHostCommand(const juce::StringArray& args)
{
    if (args.isEmpty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h")
    {
        HostCommandOutput output;
        output.text = HostCommandUsage();
        // The same text serves two cases: asked for, it is a success with 0; shown because there
        // were no arguments at all, it is a usage error with 2.
        output.exitCode = args.isEmpty() ? 2 : 0;
        return output;
    }

    CommandLine line;
    line.command = args[0];
    // The plug-in has to come right after the command: in "info --json" an option stands in its
    // place, which counts as a missing bundle.
    if (args.size() < 2 || args[1].startsWith("--"))
        return UsageError("missing the plug-in bundle");
    line.plugin = args[1];

    juce::String why;
    bool parsed = false;
    // info takes no options besides --json: its set of known names is empty, so noOptions is there
    // for the call alone and stays empty.
    juce::StringPairArray noOptions, screenshotValues;
    if (line.command == "info")
        parsed = ParseShorthandOptions(args, 2, {}, noOptions, line.json, why);
    else if (line.command == "run")
        parsed = ParseRunActions(args, 2, line, why);
    else if (line.command == "demo")
        parsed = ExpandDemo(args, line, why);
    else if (line.command == "stress")
        parsed = ExpandStress(args, line, why);
    else if (line.command == "screenshot")
        parsed = ParseShorthandOptions(args, 2, { "out", "seconds" }, screenshotValues, line.json, why);
    else
        return UsageError("unknown command: " + line.command);
    // Checked before the load, so a misspelt option is reported without starting the plug-in.
    if (!parsed)
        return UsageError(why);

    // This owns the plug-in until the function returns. The runners below only borrow it, and
    // whatever they hold, such as the Session's view, is gone before it is destroyed.
    auto plugin = HostedPlugin::Load(line.plugin, why);
    if (plugin == nullptr)
        return LoadFailure(why, line.json);
    if (line.command == "info")
        return RunInfo(*plugin, line.json);
    if (line.command == "screenshot")
    {
        ScreenshotOptions screenshot;
        screenshot.out = juce::File::getCurrentWorkingDirectory().getChildFile(
            screenshotValues.getValue("out", "velmora-editor.png"));
        // Values out of range are moved to the nearest limit and not refused: 100 gives 60 and 0
        // gives 0.5. Text that is no number reads as 0 and so also gives 0.5.
        screenshot.seconds = juce::jlimit(0.5, 60.0, screenshotValues.getValue("seconds", "3").getDoubleValue());
        screenshot.json = line.json;
        return RunScreenshot(*plugin, screenshot);
    }
    return RunActions(*plugin, line);
}
