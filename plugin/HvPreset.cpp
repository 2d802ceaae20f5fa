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

class PresetReader
{
public:
    PresetReader(FILE* stream, SList* presets, char* error) : file(stream), list(presets), errorText(error)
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
            if (IsCommentOrEmpty())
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
    // One preset from its header line on; false when reading must stop.
    // haveLine tells whether a line is waiting in the buffer afterwards.
    bool ReadPreset(bool& haveLine)
    {
        const char* p = line;
        const std::string command = TextScannerReadToken(&scanner, &p);
        if (command != "preset")
            return Fail("unknown command '%s', line %d", command.c_str(), lineNumber);
        Header header;
        if (!ReadHeader(p, header))
            return false;
        if (header.numparam < 0 || header.numparam > kHvPresetMaxValues)
        {
            Report("bad numparam %lld (0 to %d), line %d", header.numparam, kHvPresetMaxValues, lineNumber);
            haveLine = SkipToNextHeader();
            return true;
        }
        HvPreset* preset = HvPresetCreate(header.name.c_str(), header.plug.c_str(), header.version,
                                          static_cast<int>(header.numparam));
        if (preset == nullptr)
            return Fail("out of memory, line %d", lineNumber);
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
                Report("preset '%s' has %d of %d values, line %d", preset->name, filled, preset->numparam,
                       lineNumber);
                SListAppend(list, preset);
                haveLine = true;
                return true;
            case ValuesEnd::endOfFile:
                break;
        }
        HvPresetFree(preset);
        return Fail("unexpected EOF, line %d", lineNumber);
    }

    // The key = value pairs after "preset".
    bool ReadHeader(const char* p, Header& header)
    {
        for (;;)
        {
            TextScannerReadSpace(&scanner, &p);
            if (*p == '\0')
                return true;
            const std::string key = TextScannerReadToken(&scanner, &p);
            TextScannerReadSpace(&scanner, &p);
            if (*p != '=')
                return Fail("expected '=', line %d", lineNumber);
            ++p;
            TextScannerReadSpace(&scanner, &p);
            std::string value;
            if (!ReadValue(p, value))
                return Fail("unterminated string, line %d", lineNumber);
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

    static void Assign(Header& header, const std::string& key, const std::string& value)
    {
        if (key == "name")
            header.name = value;
        else if (key == "plug")
            header.plug = value;
        else if (key == "version")
            header.version = LimitToInt(ParseInteger(value));
        else if (key == "numparam")
            header.numparam = ParseInteger(value);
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
            const char* p = line;
            float value = 0.0f;
            while (filled < preset->numparam && TextScannerReadFloat(&scanner, &p, &value))
                preset->values[filled++] = value;
        }
        return ValuesEnd::complete;
    }

    // After a preset that cannot be made: its value lines go, up to the next header.
    bool SkipToNextHeader()
    {
        while (NextLine())
            if (StartsHeader())
                return true;
        return false;
    }

    bool NextLine()
    {
        if (fgets(line, sizeof line, file) == nullptr)
            return false;
        ++lineNumber;
        return true;
    }

    bool IsCommentOrEmpty()
    {
        if (line[0] == ';')
            return true;
        const char* p = line;
        TextScannerReadSpace(&scanner, &p);
        return *p == '\0';
    }

    // A line whose first word is "preset" is a header, never values.
    bool StartsHeader()
    {
        const char* p = line;
        return strcmp(TextScannerReadToken(&scanner, &p), "preset") == 0;
    }

    // Keeps the first error's text; reading may go on.
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (failed)
            return;
        failed = true;
        if (errorText == nullptr)
            return;
        va_list args;
        va_start(args, format);
        HvPlatformFormatV(errorText, kHvPresetErrorSize, format, args);
        va_end(args);
    }

    template <typename... Args>
    bool Fail(const char* format, Args... args)
    {
        Report(format, args...);
        return false;
    }

    FILE* file;
    SList* list;
    char* errorText;
    TextScanner scanner {};
    char line[kHvPresetMaxLine + 1] = {};
    int lineNumber = 0;
    bool failed = false;
};
}

int HvPresetReadFile(FILE* file, SList* list, char* errorText)
{
    if (file == nullptr || list == nullptr)
        return 0;
    PresetReader reader(file, list, errorText);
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
