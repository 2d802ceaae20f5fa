/*
 * Turns the host's findings into two forms: the ...ToVar functions build juce::var trees for JSON,
 * and the Describe... functions build indented lines for people. MeasureSignal produces the
 * SignalLevels that LevelsToVar and DescribeLevels then report; the other functions take structs
 * filled elsewhere. The functions keep no state between calls, so their order is free. JSON
 * carries raw values except for decibels, which go through RoundDb, while the text rounds through
 * FormatNumber and leaves out some fields. A change to a key changes the JSON that callers
 * receive.
 */
#include "HostReport.h"

#include "HvPlatform.h"

#include <cmath>

namespace
{
// The returned Ptr holds a reference while the properties are filled in. Returning or adding
// object.get() makes a juce::var that takes its own reference, so the object outlives the local
// Ptr.
juce::DynamicObject::Ptr NewObject()
{
    return new juce::DynamicObject();
}

// Shared by the whole, burst and gap entries of LevelsToVar, so the three have the same keys.
juce::var StatsToVar(const LevelStats& stats)
{
    auto object = NewObject();
    object->setProperty("peakDb", RoundDb(stats.peakDb));
    object->setProperty("rmsDb", RoundDb(stats.rmsDb));
    // juce::var stores whole numbers as int or int64; the cast picks the wide one, here and for
    // the counts further down.
    object->setProperty("samples", (juce::int64) stats.samples);
    return object.get();
}

juce::String Quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

// Counts other than 1 and 2 are spelled out: 6 gives "6 channels" and 0 gives "0 channels".
juce::String ChannelsName(int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String(channels) + " channels";
}

// One decimal, and no "-0.0" for a change that rounds to nothing.
juce::String FormatDbChange(double db)
{
    // Rounding comes before formatting because printf-style output keeps the sign: -0.04 would
    // print as "-0.0". Here it becomes -0.4, rounds to -0.0, and adding 0.0 makes it plain zero,
    // so the text is "0.0".
    return FormatNumber("%.1f", std::round(db * 10.0) / 10.0 + 0.0);
}

// Two right-aligned cells of eight characters, peak then RMS: -12.34 becomes three spaces and
// "-12.3". DescribeLevels builds its rows from these, so a new width here means new header lines
// there.
juce::String LevelCells(const LevelStats& stats)
{
    return FormatNumber("%8.1f", stats.peakDb) + FormatNumber("%8.1f", stats.rmsDb);
}
}

// Without a demo spec just the whole signal is measured, and hasSegments stays false to tell the
// reporting functions that bursts and gaps hold nothing measured. With one, the same offset goes
// into both window lists, so bursts and gaps are taken from the same alignment of the audio.
SignalLevels MeasureSignal(const juce::AudioBuffer<float>& audio, const DemoSignalSpec* demo, int offset)
{
    SignalLevels levels;
    levels.whole = MeasureLevels(audio);
    if (demo != nullptr)
    {
        levels.hasSegments = true;
        levels.bursts = MeasureLevels(audio, DemoBurstWindows(*demo, offset));
        levels.gaps = MeasureLevels(audio, DemoGapWindows(*demo, offset));
    }
    return levels;
}

// Works in hundredths: -12.346 becomes -1234.6, rounds to -1235 and returns as -12.35. A tiny
// negative such as -0.004 would end as -0.0 without the final addition.
double RoundDb(double db)
{
    return std::round(db * 100.0) / 100.0 + 0.0; // + 0.0: no negative zero
}

// The format must hold exactly one conversion, and one that takes a double, such as "%.4f"; an
// integer conversion would misread the argument. The text is built in a local buffer of 64
// characters and copied into the returned string, so formats should stay short.
juce::String FormatNumber(const char* format, double value)
{
    char text[64];
    HvPlatformFormat(text, sizeof(text), format, value);
    return text;
}

// Properties keep the order in which they are set, so this is also the order of the keys in the
// JSON.
juce::var IdentityToVar(const PluginIdentity& identity)
{
    auto object = NewObject();
    object->setProperty("name", identity.name);
    object->setProperty("descriptiveName", identity.descriptiveName);
    object->setProperty("vendor", identity.vendor);
    object->setProperty("version", identity.version);
    object->setProperty("category", identity.category);
    object->setProperty("format", identity.format);
    object->setProperty("file", identity.file);
    object->setProperty("identifier", identity.identifier);
    object->setProperty("uniqueId", identity.uniqueId);
    object->setProperty("deprecatedUid", identity.deprecatedUid);
    object->setProperty("isInstrument", identity.isInstrument);
    object->setProperty("inputChannels", identity.inputChannels);
    object->setProperty("outputChannels", identity.outputChannels);
    return object.get();
}

// One object per bus in the order given; no buses give an empty array, not a null value. The flag
// isInput is written as the word "input" or "output", the same words DescribeBuses prints.
juce::var BusesToVar(const std::vector<BusInfo>& buses)
{
    juce::Array<juce::var> list;
    for (const BusInfo& bus : buses)
    {
        auto object = NewObject();
        object->setProperty("direction", bus.isInput ? "input" : "output");
        object->setProperty("index", bus.index);
        object->setProperty("name", bus.name);
        object->setProperty("layout", bus.layout);
        object->setProperty("defaultLayout", bus.defaultLayout);
        object->setProperty("channels", bus.channels);
        object->setProperty("enabled", bus.enabled);
        object->setProperty("main", bus.isMain);
        list.add(object.get());
    }
    return list;
}

// Refused layouts are listed too, with "accepted" false, so a reader can tell a refused layout
// from one that was not tried.
juce::var LayoutsToVar(const std::vector<LayoutProbe>& layouts)
{
    juce::Array<juce::var> list;
    for (const LayoutProbe& layout : layouts)
    {
        auto object = NewObject();
        object->setProperty("inputChannels", layout.inputChannels);
        object->setProperty("outputChannels", layout.outputChannels);
        object->setProperty("accepted", layout.accepted);
        list.add(object.get());
    }
    return list;
}

// Numbers go out unrounded here, while DescribeParameters cuts them to a few digits. Some keys
// differ from the field names: defaultValue is written as "default" and the samples as "texts".
juce::var ParameterToVar(const ParameterInfo& parameter)
{
    auto object = NewObject();
    object->setProperty("index", parameter.index);
    object->setProperty("id", parameter.id);
    object->setProperty("name", parameter.name);
    object->setProperty("label", parameter.label);
    object->setProperty("numSteps", parameter.numSteps);
    object->setProperty("default", parameter.defaultValue);
    object->setProperty("value", parameter.value);
    object->setProperty("text", parameter.text);
    // Each sample pairs a value with the text that belongs to it. The array is present even when
    // there are no samples, so readers need not check for the key.
    juce::Array<juce::var> samples;
    for (const ValueText& sample : parameter.samples)
    {
        auto entry = NewObject();
        entry->setProperty("value", sample.value);
        entry->setProperty("text", sample.text);
        samples.add(entry.get());
    }
    object->setProperty("texts", samples);
    object->setProperty("automatable", parameter.automatable);
    object->setProperty("isBypass", parameter.isBypass);
    object->setProperty("isMeta", parameter.isMeta);
    object->setProperty("discrete", parameter.discrete);
    object->setProperty("boolean", parameter.boolean);
    object->setProperty("orientationInverted", parameter.orientationInverted);
    return object.get();
}

// Keeps the order of the input, and each entry carries its own index as well.
juce::var ParametersToVar(const std::vector<ParameterInfo>& parameters)
{
    juce::Array<juce::var> list;
    for (const ParameterInfo& parameter : parameters)
        list.add(ParameterToVar(parameter));
    return list;
}

// The short form for reporting values again without the fixed properties. Its keys mean the same
// as in ParameterToVar, so entries of both lists can be matched by "index".
juce::var ValuesToVar(const std::vector<ParameterInfo>& parameters)
{
    juce::Array<juce::var> list;
    for (const ParameterInfo& parameter : parameters)
    {
        auto object = NewObject();
        object->setProperty("index", parameter.index);
        object->setProperty("name", parameter.name);
        object->setProperty("value", parameter.value);
        object->setProperty("text", parameter.text);
        list.add(object.get());
    }
    return list;
}

// For a signal without segments the "bursts" and "gaps" keys are left out altogether, so that
// default values are not taken for measurements. Readers must test for the keys.
juce::var LevelsToVar(const SignalLevels& levels)
{
    auto object = NewObject();
    object->setProperty("whole", StatsToVar(levels.whole));
    if (levels.hasSegments)
    {
        object->setProperty("bursts", StatsToVar(levels.bursts));
        object->setProperty("gaps", StatsToVar(levels.gaps));
    }
    return object.get();
}

// The plug-in's shares come from the methods of the counts struct, not from a sum made here.
// Bytes, frees and the host's locks are reported in this form but not in DescribeAudit.
juce::var AuditToVar(const AudioThreadAuditCounts& counts)
{
    auto object = NewObject();
    object->setProperty("allocations", (juce::int64) counts.allocations);
    object->setProperty("pluginAllocations", (juce::int64) counts.PluginAllocations());
    object->setProperty("hostAllocations", (juce::int64) counts.hostAllocations);
    object->setProperty("allocatedBytes", (juce::int64) counts.allocatedBytes);
    object->setProperty("frees", (juce::int64) counts.frees);
    object->setProperty("mutexLocks", (juce::int64) counts.mutexLocks);
    object->setProperty("pluginMutexLocks", (juce::int64) counts.PluginMutexLocks());
    object->setProperty("hostMutexLocks", (juce::int64) counts.hostMutexLocks);
    object->setProperty("contendedLocks", (juce::int64) counts.contendedLocks);
    return object.get();
}

// Serves allocation sites and lock sites alike; the caller's key has to say which list it is.
// "inHost" is found just here, as the lines of DescribeAudit do not show it.
juce::var SitesToVar(const std::vector<AudioThreadAuditSite>& sites)
{
    juce::Array<juce::var> list;
    for (const AudioThreadAuditSite& site : sites)
    {
        auto object = NewObject();
        object->setProperty("where", juce::String(site.where));
        object->setProperty("calls", (juce::int64) site.calls);
        object->setProperty("inHost", site.inHost);
        list.add(object.get());
    }
    return list;
}

// The keys are singular, unlike the field names: nans is written as "nan".
juce::var HealthToVar(const SampleHealth& health)
{
    auto object = NewObject();
    object->setProperty("nan", (juce::int64) health.nans);
    object->setProperty("infinite", (juce::int64) health.infinities);
    object->setProperty("subnormal", (juce::int64) health.subnormals);
    return object.get();
}

// A shorter selection than IdentityToVar: the descriptive name, the numeric ids and the channel
// counts are left to the JSON.
juce::String DescribeIdentity(const PluginIdentity& identity)
{
    juce::String text;
    text << identity.name << " by " << identity.vendor << ", version " << identity.version << " ("
         << identity.format << ", " << identity.category << ")\n";
    text << "  file: " << identity.file << "\n";
    text << "  identifier: " << identity.identifier << "\n";
    return text;
}

// A stereo main input reads: input 0 "Main": Stereo (2 channels, default Stereo), main. Being
// enabled is the normal case and goes unmentioned; ", disabled" and ", main" are added when they
// apply.
juce::String DescribeBuses(const std::vector<BusInfo>& buses)
{
    juce::String text;
    for (const BusInfo& bus : buses)
    {
        text << "  " << (bus.isInput ? "input " : "output ") << bus.index << " " << Quoted(bus.name) << ": "
             << bus.layout << " (" << bus.channels << (bus.channels == 1 ? " channel" : " channels") << ", default "
             << bus.defaultLayout << ")" << (bus.enabled ? "" : ", disabled") << (bus.isMain ? ", main" : "") << "\n";
    }
    return text;
}

juce::String DescribeLayouts(const std::vector<LayoutProbe>& layouts)
{
    juce::String text;
    for (const LayoutProbe& layout : layouts)
        text << "  " << ChannelsName(layout.inputChannels) << " in, " << ChannelsName(layout.outputChannels)
             << " out: " << (layout.accepted ? "accepted" : "refused") << "\n";
    return text;
}

// One line per parameter, and with withSamples a second one below it with the value and text
// pairs.
juce::String DescribeParameters(const std::vector<ParameterInfo>& parameters, bool withSamples)
{
    juce::String text;
    for (const ParameterInfo& parameter : parameters)
    {
        text << "  " << parameter.index << " " << Quoted(parameter.name);
        // Without a unit the brackets are dropped, so no empty "[]" appears.
        if (parameter.label.isNotEmpty())
            text << " [" << parameter.label << "]";
        // The number of steps is shown for discrete parameters; for the others the word
        // "continuous" stands in its place.
        text << " = " << FormatNumber("%.4f", parameter.value) << " " << Quoted(parameter.text) << ", default "
             << FormatNumber("%.4f", parameter.defaultValue) << ", "
             << (parameter.discrete ? juce::String(parameter.numSteps) + " steps" : juce::String("continuous"))
             << (parameter.automatable ? ", automatable" : ", not automatable")
             << (parameter.isBypass ? ", bypass" : "") << (parameter.isMeta ? ", meta" : "")
             << (parameter.boolean ? ", boolean" : "") << "\n";
        if (!withSamples)
            continue;
        text << "     ";
        // Three significant digits without trailing zeros keep this line short: 0.5 prints as
        // "0.5" and a third as "0.333".
        for (const ValueText& sample : parameter.samples)
            text << " " << FormatNumber("%.3g", sample.value) << " " << Quoted(sample.text);
        text << "\n";
    }
    return text;
}

// The text counterpart of ValuesToVar, with the same four fields per parameter.
juce::String DescribeValues(const std::vector<ParameterInfo>& parameters)
{
    juce::String text;
    for (const ParameterInfo& parameter : parameters)
        text << "  " << parameter.index << " " << Quoted(parameter.name) << " = "
             << FormatNumber("%.4f", parameter.value) << " " << Quoted(parameter.text) << "\n";
    return text;
}

// Input and output stand side by side. The segment rows need both signals measured with a demo
// spec; if either lacks segments, just the whole row is printed.
juce::String DescribeLevels(const SignalLevels& input, const SignalLevels& output)
{
    juce::String text;
    text << "                   input           output     (dBFS)\n";
    text << "                peak     RMS     peak     RMS\n";
    text << "  whole    " << LevelCells(input.whole) << " " << LevelCells(output.whole) << "\n";
    if (input.hasSegments && output.hasSegments)
    {
        text << "  bursts   " << LevelCells(input.bursts) << " " << LevelCells(output.bursts) << "\n";
        text << "  gaps     " << LevelCells(input.gaps) << " " << LevelCells(output.gaps) << "\n";
        // Input minus output, so a positive number means the output is quieter: gaps at -60 dB
        // going in and -80 dB coming out print "20.0 dB lower", and a negative number means they
        // got louder. The difference uses unrounded RMS levels and can be 0.1 off the table:
        // -10.04 and -12.06 show as -10.0 and -12.1, yet the change prints as 2.0.
        text << "  The gaps between the bursts came out " << FormatDbChange(input.gaps.rmsDb - output.gaps.rmsDb)
             << " dB lower, the bursts " << FormatDbChange(input.bursts.rmsDb - output.bursts.rmsDb) << " dB lower.\n";
    }
    return text;
}

// Sums up one render: the calls made, what happened inside them, where it came from, and the state
// of the output samples.
juce::String DescribeAudit(const RenderResult& result)
{
    juce::String text;
    text << "  audio thread: " << (juce::int64) result.processCalls << " process calls of "
         << result.smallestCall << " to " << result.largestCall << " samples, "
         << (juce::int64) result.parameterChanges << " parameter changes between them\n";
    const AudioThreadAuditCounts& audit = result.audit;
    // The first call's allocations are given separately, so that a one-time set-up cost can be
    // told from allocations that go on during the render.
    text << "  in the calls: " << (juce::int64) audit.allocations << " heap allocations ("
         << (juce::int64) audit.PluginAllocations() << " by the plug-in, " << (juce::int64) audit.hostAllocations
         << " by the host; " << (juce::int64) result.firstCall.allocations << " in the first call), "
         << (juce::int64) audit.mutexLocks << " mutex locks (" << (juce::int64) audit.PluginMutexLocks()
         << " by the plug-in, " << (juce::int64) audit.contendedLocks << " contended)\n";
    // An empty site list adds no lines, so a render without recorded sites goes straight on to the
    // output samples.
    for (const AudioThreadAuditSite& site : result.allocationSites)
        text << "    " << (juce::int64) site.calls << " allocations from " << juce::String(site.where) << "\n";
    for (const AudioThreadAuditSite& site : result.lockSites)
        text << "    " << (juce::int64) site.calls << " locks from " << juce::String(site.where) << "\n";
    text << "  output samples: " << (juce::int64) result.health.nans << " NaN, "
         << (juce::int64) result.health.infinities << " infinite, " << (juce::int64) result.health.subnormals
         << " subnormal\n";
    return text;
}
