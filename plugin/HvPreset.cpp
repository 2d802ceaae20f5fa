#include "HvPreset.h"

#include "FxAlloc.h"
#include "HvPlatform.h"
#include "TextScanner.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

char* HvStrDup(const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(FxMalloc(size));
    if (copy != nullptr)
        memcpy(copy, text, size);
    return copy;
}

bool HvPresetInit(HvPreset* preset, const char* name, const char* plug, int version, int numparam)
{
    FxZero(preset, sizeof *preset);
    if (numparam < 0)
        numparam = 0;
    preset->name = HvStrDup(name);
    preset->plug = HvStrDup(plug);
    preset->version = version;
    preset->numparam = numparam;
    // One float more than needed, so that a preset without values still has
    // an array and every caller may rely on it.
    preset->values = FxCallocArray<float>(static_cast<size_t>(numparam) + 1);
    if (preset->name != nullptr && preset->plug != nullptr && preset->values != nullptr)
        return true;
    HvPresetClear(preset);
    return false;
}

HvPreset* HvPresetCreate(const char* name, const char* plug, int version, int numparam)
{
    auto* preset = static_cast<HvPreset*>(FxCalloc(sizeof(HvPreset)));
    if (preset == nullptr)
        return nullptr;
    if (!HvPresetInit(preset, name, plug, version, numparam))
    {
        FxFree(preset);
        return nullptr;
    }
    return preset;
}

void HvPresetClear(HvPreset* preset)
{
    if (preset == nullptr)
        return;
    FxFree(preset->name);
    FxFree(preset->plug);
    FxFree(preset->values);
    preset->name = nullptr;
    preset->plug = nullptr;
    preset->values = nullptr;
    preset->numparam = 0;
}

void HvPresetFree(HvPreset* preset)
{
    if (preset == nullptr)
        return;
    HvPresetClear(preset);
    FxFree(preset);
}

void HvPresetSetName(HvPreset* preset, const char* name)
{
    char* copy = HvStrDup(name);
    if (copy == nullptr)
        return;
    FxFree(preset->name);
    preset->name = copy;
}

const char* HvPresetGetName(const HvPreset* preset)
{
    return preset != nullptr && preset->name != nullptr ? preset->name : "";
}

void HvPresetSetValues(const float* values, HvPreset* preset)
{
    HvPresetSetSomeValues(values, preset->numparam, preset);
}

void HvPresetSetSomeValues(const float* values, int count, HvPreset* preset)
{
    const int n = count < preset->numparam ? count : preset->numparam;
    if (n > 0 && values != nullptr)
        memcpy(preset->values, values, static_cast<size_t>(n) * sizeof(float));
}

void HvPresetCopyValues(const HvPreset* source, HvPreset* destination)
{
    HvPresetSetSomeValues(source->values, source->numparam, destination);
}

HvPreset* HvPresetClone(const HvPreset* preset)
{
    HvPreset* clone = HvPresetCreate(preset->name, preset->plug, preset->version, preset->numparam);
    if (clone != nullptr)
        HvPresetSetValues(preset->values, clone);
    return clone;
}

void HvPresetCloneInto(const HvPreset* preset, HvPreset** slot)
{
    HvPreset* clone = HvPresetClone(preset);
    if (clone == nullptr)
        return;  // the slot keeps what it held rather than nothing
    HvPresetFree(*slot);
    *slot = clone;
}

void HvPresetFreeList(SList* list)
{
    auto* node = reinterpret_cast<HvPreset*>(list->first);
    while (node != nullptr)
    {
        HvPreset* next = node->next;
        HvPresetFree(node);
        node = next;
    }
    SListInit(list);
}

// ---------------------------------------------------------------------------
// Writing.

namespace
{
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    const int n = HvPlatformFormatV(text, sizeof text, format, args);
    va_end(args);
    return n >= 0 ? std::string(text) : std::string();
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

// The plug is written unquoted as a rule; one that holds a comma would end
// early that way, so it is quoted (without double quotes or line breaks).
std::string PlugText(const char* plug)
{
    std::string text;
    for (const char* p = plug != nullptr ? plug : ""; *p != '\0'; ++p)
        if (*p != '"' && !IsControl(static_cast<unsigned char>(*p)))
            text += *p;
    if (text.find(',') != std::string::npos)
        text = "\"" + text + "\"";
    return text;
}

std::string HeaderText(const std::string& name, const std::string& plugText, int version, int numparam)
{
    return "preset name = \"" + name + "\", plug = " + plugText + ", version = " + Formatted("%d", version)
           + ", numparam = " + Formatted("%d", numparam) + "\n";
}

// The reader takes numbers only: "inf" or "nan" would end the value line
// and the preset would take the next lines' values.
float WritableValue(float value)
{
    if (std::isnan(value))
        return 0.0f;
    if (std::isinf(value))
        return value > 0 ? FLT_MAX : -FLT_MAX;
    return value;
}
}

int HvPresetMaxNameLength(const char* plug, int version, int numparam)
{
    const int fixed = static_cast<int>(HeaderText("", PlugText(plug), version, numparam).size());
    return fixed < kHvPresetMaxLine ? kHvPresetMaxLine - fixed : 0;
}

int HvPresetWritableName(const char* name, int maxLength, std::string& out)
{
    int changes = 0;
    out.clear();
    for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p)
    {
        if (*p == '"')
        {
            out += '\'';
            changes |= kHvNameQuotesReplaced;
        }
        else if (IsControl(static_cast<unsigned char>(*p)))
        {
            changes |= kHvNameControlsRemoved;
        }
        else
        {
            out += *p;
        }
    }
    if (maxLength < 0)
        maxLength = 0;
    if (out.size() > static_cast<size_t>(maxLength))
    {
        // Never in the middle of a UTF-8 sequence: back up to a lead byte.
        size_t cut = static_cast<size_t>(maxLength);
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
        changes |= kHvNameShortened;
    }
    return changes;
}

std::string HvPresetToText(const HvPreset* preset)
{
    std::string name;
    HvPresetWritableName(preset->name, HvPresetMaxNameLength(preset->plug, preset->version, preset->numparam), name);
    std::string text = HeaderText(name, PlugText(preset->plug), preset->version, preset->numparam);
    for (int i = 0; i < preset->numparam; ++i)
    {
        const bool lineEnds = i % 6 == 5 || i == preset->numparam - 1;
        text += Formatted("%g", static_cast<double>(WritableValue(preset->values[i])));
        text += lineEnds ? "\n" : " ";
    }
    return text;
}

bool HvPresetWrite(FILE* file, const HvPreset* preset)
{
    if (file == nullptr || preset == nullptr)
        return false;
    return fputs(HvPresetToText(preset).c_str(), file) >= 0 && ferror(file) == 0;
}

// ---------------------------------------------------------------------------
// Reading.

namespace
{
struct Header
{
    std::string name;
    std::string plug;
    int version = 0;
    long long numparam = 0;
};

enum class ValuesEnd
{
    complete,    // every value read
    nextHeader,  // a header line came first; it is the current line
    damaged,     // a line of the values is damaged; it is the current line
    endOfFile
};

// atoi's reading, without its undefined result on overflow.
long long ParseInteger(const std::string& text)
{
    errno = 0;
    return strtoll(text.c_str(), nullptr, 10);
}

int LimitToInt(long long value)
{
    return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
}

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// The name of a header that does not parse, as far as it can be told: the
// text after `name =`, quoted up to the last double quote that a comma or
// the line's end follows (so a name that holds a double quote comes whole),
// unquoted up to the next comma.
std::string GuessName(const char* line)
{
    for (const char* key = strstr(line, "name"); key != nullptr; key = strstr(key + 1, "name"))
    {
        const char* p = SkipBlanks(key + 4);
        if (*p != '=')
            continue;
        p = SkipBlanks(p + 1);
        if (*p != '"')
            return std::string(p, strcspn(p, ","));
        ++p;
        const char* end = nullptr;
        for (const char* q = p; *q != '\0'; ++q)
        {
            const char* after = SkipBlanks(q + 1);
            if (*q == '"' && (*after == ',' || *after == '\0'))
                end = q;
        }
        return end != nullptr ? std::string(p, end) : std::string(p);
    }
    return std::string();
}

class PresetReader
{
public:
    PresetReader(FILE* stream, SList* presets, char* error, HvPresetReadReport* found)
        : file(stream), list(presets), errorText(error), report(found)
    {
        TextScannerInit(&scanner);
        if (errorText != nullptr)
            errorText[0] = '\0';
    }
    ~PresetReader() { TextScannerFree(&scanner); }
    PresetReader(const PresetReader&) = delete;
    PresetReader& operator=(const PresetReader&) = delete;

    int Run()
    {
        bool haveLine = NextLine();
        while (haveLine)
        {
            if (IsComment())
            {
                if (report != nullptr)
                    ++report->commentLines;
                haveLine = NextLine();
                continue;
            }
            if (IsEmpty() && !IsDamaged())
            {
                haveLine = NextLine();
                continue;
            }
            if (!ReadPreset(haveLine))
                return 0;
        }
        return failed ? 0 : 1;
    }

private:
    // One preset from its header line on; false only when reading must stop
    // (memory ran out). haveLine tells whether a line is waiting in the
    // buffer afterwards.
    bool ReadPreset(bool& haveLine)
    {
        headerLine = lineNumber;
        if (IsDamaged())
        {
            haveLine = LeaveOut(GuessName(line), "%s, line %d", DamageText(), lineNumber);
            return true;
        }
        const char* p = line;
        const std::string command = TextScannerReadToken(&scanner, &p);
        if (command != "preset")
        {
            haveLine = LeaveOut("", "unknown command '%s', line %d", command.c_str(), lineNumber);
            return true;
        }
        Header header;
        const char* headerError = ReadHeader(p, header);
        if (headerError != nullptr)
        {
            haveLine = LeaveOut(GuessName(line), headerError, lineNumber);
            return true;
        }
        if (header.numparam < 0 || header.numparam > kHvPresetMaxValues)
        {
            haveLine = LeaveOut(header.name, "bad numparam %lld (0 to %d), line %d", header.numparam,
                                kHvPresetMaxValues, lineNumber);
            return true;
        }
        HvPreset* preset = HvPresetCreate(header.name.c_str(), header.plug.c_str(), header.version,
                                          static_cast<int>(header.numparam));
        if (preset == nullptr)
        {
            Report(Problem(header.name, false), "out of memory, line %d", lineNumber);
            return false;
        }
        int filled = 0;
        switch (ReadValues(preset, filled))
        {
            case ValuesEnd::complete:
                SListAppend(list, preset);
                haveLine = NextLine();
                return true;
            case ValuesEnd::nextHeader:
                // Kept with what it has: the header that cut it short starts
                // the next preset, which is not lost.
                Report(Problem(preset->name, true), "preset '%s' has %d of %d values, line %d", preset->name,
                       filled, preset->numparam, lineNumber);
                SListAppend(list, preset);
                haveLine = true;
                return true;
            case ValuesEnd::damaged:
                haveLine = LeaveOut(preset->name, "%s, line %d", DamageText(), lineNumber);
                HvPresetFree(preset);
                return true;
            case ValuesEnd::endOfFile:
                break;
        }
        Report(Problem(preset->name, false), "unexpected EOF, line %d", lineNumber);
        HvPresetFree(preset);
        haveLine = false;
        return true;
    }

    // The key = value pairs after "preset"; the format of the error text
    // (taking the line number) when they do not parse.
    const char* ReadHeader(const char* p, Header& header)
    {
        for (;;)
        {
            TextScannerReadSpace(&scanner, &p);
            if (*p == '\0')
                return nullptr;
            const std::string key = TextScannerReadToken(&scanner, &p);
            TextScannerReadSpace(&scanner, &p);
            if (*p != '=')
                return "expected '=', line %d";
            ++p;
            TextScannerReadSpace(&scanner, &p);
            std::string value;
            if (!ReadValue(p, value))
                return "unterminated string, line %d";
            TextScannerReadBlanks(&scanner, &p);
            if (*p == ',')
                ++p;
            Assign(header, key, value);
        }
    }

    // A quoted text runs to the next double quote on the line; anything else
    // up to the next comma or the line's end, blanks included.
    bool ReadValue(const char*& p, std::string& value)
    {
        if (*p != '"')
        {
            value = TextScannerReadUntil(&scanner, &p, ",\r\n");
            return true;
        }
        ++p;
        value = TextScannerReadUntil(&scanner, &p, "\"");
        if (*p != '"')
            return false;
        ++p;
        return true;
    }

    void Assign(Header& header, const std::string& key, const std::string& value)
    {
        if (key == "name")
            header.name = value;
        else if (key == "plug")
            header.plug = value;
        else if (key == "version")
            header.version = LimitToInt(ParseInteger(value));
        else if (key == "numparam")
            header.numparam = ParseInteger(value);
        else if (report != nullptr)
            ++report->unknownKeys;
    }

    // Numbers from the start of each further line until the count is reached.
    ValuesEnd ReadValues(HvPreset* preset, int& filled)
    {
        filled = 0;
        while (filled < preset->numparam)
        {
            if (!NextLine())
                return ValuesEnd::endOfFile;
            if (StartsHeader())
                return ValuesEnd::nextHeader;
            if (IsDamaged())
                return ValuesEnd::damaged;
            const char* p = line;
            float value = 0.0f;
            while (filled < preset->numparam && TextScannerReadFloat(&scanner, &p, &value))
                preset->values[filled++] = value;
        }
        return ValuesEnd::complete;
    }

    // A preset that cannot be made is reported and left out with its value
    // lines: reading goes on at the next header. True when there is one.
    template <typename... Args>
    bool LeaveOut(const std::string& name, const char* format, Args... args)
    {
        Report(Problem(name, false), format, args...);
        return SkipToNextHeader();
    }

    bool SkipToNextHeader()
    {
        while (NextLine())
            if (StartsHeader())
                return true;
        return false;
    }

    // The next line, without its end (LF, CR LF or CR alone). At most
    // kHvPresetMaxLine characters of it are kept; a longer one is read to
    // its end all the same and counts as damaged.
    bool NextLine()
    {
        int c = getc(file);
        if (c == EOF)
            return false;
        ++lineNumber;
        size_t length = 0;
        hasNul = false;
        while (c != EOF && c != '\n' && c != '\r')
        {
            if (length < kHvPresetMaxLine)
                line[length] = static_cast<char>(c);
            hasNul = hasNul || c == '\0';
            ++length;
            c = getc(file);
        }
        if (c == '\r')
        {
            const int next = getc(file);
            if (next != '\n' && next != EOF)
                ungetc(next, file);
        }
        tooLong = length > kHvPresetMaxLine;
        line[tooLong ? static_cast<size_t>(kHvPresetMaxLine) : length] = '\0';
        return true;
    }

    bool IsComment() const { return line[0] == ';'; }

    bool IsEmpty()
    {
        const char* p = line;
        TextScannerReadSpace(&scanner, &p);
        return *p == '\0';
    }

    bool IsDamaged() const { return tooLong || hasNul; }

    const char* DamageText() const
    {
        return tooLong ? "line longer than 127 characters" : "NUL character";
    }

    // A line whose first word is "preset" is a header, never values.
    bool StartsHeader()
    {
        const char* p = line;
        return strcmp(TextScannerReadToken(&scanner, &p), "preset") == 0;
    }

    // A problem of the preset whose header is the last one read.
    HvPresetReadProblem Problem(const std::string& name, bool kept) const
    {
        HvPresetReadProblem problem;
        problem.line = headerLine;
        problem.name = name;
        problem.kept = kept;
        return problem;
    }

    // Keeps the first error's text in errorText and every problem in the
    // report; reading may go on.
    void Report(HvPresetReadProblem problem, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        char text[kHvPresetErrorSize];
        va_list args;
        va_start(args, format);
        HvPlatformFormatV(text, sizeof text, format, args);
        va_end(args);
        if (!failed && errorText != nullptr)
            memcpy(errorText, text, sizeof text);
        failed = true;
        if (report == nullptr)
            return;
        if (report->problems.size() >= kHvPresetMaxProblems)
        {
            ++report->moreProblems;
            return;
        }
        problem.message = text;
        report->problems.push_back(std::move(problem));
    }

    FILE* file;
    SList* list;
    char* errorText;
    HvPresetReadReport* report;
    TextScanner scanner {};
    char line[kHvPresetMaxLine + 1] = {};
    int lineNumber = 0;
    int headerLine = 0;  // where the preset being read begins
    bool tooLong = false;
    bool hasNul = false;
    bool failed = false;
};
}

int HvPresetReadFile(FILE* file, SList* list, char* errorText, HvPresetReadReport* report)
{
    if (file == nullptr || list == nullptr)
        return 0;
    PresetReader reader(file, list, errorText, report);
    return reader.Run();
}

int HvPresetMakeNameWritable(HvPreset* preset)
{
    std::string name;
    const int changes = HvPresetWritableName(
        preset->name, HvPresetMaxNameLength(preset->plug, preset->version, preset->numparam), name);
    if (changes != 0)
        HvPresetSetName(preset, name.c_str());
    return changes;
}
