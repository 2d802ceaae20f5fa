// The preset record and the preset text file: the reader over a table of
// file texts (the format's edge cases and the mends for short presets and
// bad counts), the writer's exact text, round trips of the factory presets
// and of odd values, and names kept writable.
#include "FxAlloc.h"
#include "HvPluginDesc.h"
#include "HvPreset.h"
#include "TextScanner.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One preset as a table row expects it. The size of values doubles as the expected numparam, so a
// preset without values has an empty vector here.
struct Expected
{
    std::string name;
    std::string plug;
    int version;
    std::vector<float> values;
};

// The outcome of one read, and the owner of the presets it produced. Copying is deleted because
// two copies would free the same presets twice.
struct ReadResult
{
    // Neither of the two results the tests expect, 0 or 1, so a read that never reached the reader
    // cannot pass for either.
    int result = -1;
    std::string error;
    std::vector<HvPreset*> presets;

    ReadResult() = default;
    ReadResult(const ReadResult&) = delete;
    ReadResult& operator=(const ReadResult&) = delete;
    // Freeing here rather than at the end of a test also covers a test that a failed ASSERT leaves
    // early.
    ~ReadResult()
    {
        for (HvPreset* preset : presets)
            HvPresetFree(preset);
    }
};

// A real stream over the text (tmpfile is made under a unique name).
FILE* StreamOf(const std::string& text)
{
    FILE* f = tmpfile();
    if (f == nullptr)
        return nullptr;
    // The length comes from the string, not from a terminator, so a NUL inside the text reaches
    // the file like any other byte.
    fwrite(text.data(), 1, text.size(), f);
    // C requires a reposition between writing to a stream and reading from it; this also puts the
    // reader at the first byte.
    rewind(f);
    return f;
}

// Reads the text as a file; the report, when given, gets what the read found.
void Read(const std::string& text, ReadResult& out, HvPresetReadReport* report = nullptr)
{
    FILE* f = StreamOf(text);
    // ASSERT returns from this helper alone. The test that called it goes on and sees result still
    // at -1.
    ASSERT_NE(f, nullptr);
    SList list;
    SListInit(&list);
    char error[kHvPresetErrorSize];
    // Filled with a nonzero character, so that a failure which writes no message shows up as a
    // wrong text instead of passing as an empty string.
    memset(error, 'x', sizeof error);
    out.result = HvPresetReadFile(f, &list, error, report);
    fclose(f);
    // After a success the buffer is not looked at, so the empty error in a successful row says
    // nothing about what the reader left there.
    out.error = out.result == 1 ? std::string() : std::string(error);
    // The list's nodes are the presets themselves, linked through next. The pointers go into the
    // vector in list order, and from then on ReadResult frees them. This happens after a failed
    // read too, since result 0 can come with presets.
    for (auto* node = reinterpret_cast<HvPreset*>(list.first); node != nullptr; node = node->next)
        out.presets.push_back(node);
}

std::string Header(const char* name, int numparam)
{
    // The name goes between the quotes as it is, with no escaping, which lets the tests build
    // broken headers. Plug and version are fixed, and the text ends with its newline, so a header
    // counts as exactly one line.
    return std::string("preset name = \"") + name + "\", plug = Velmora 6, version = 605, numparam = "
           + std::to_string(numparam) + "\n";
}

// Ten values, so that the text needs one full line of six and one partial line. 0.1f is not exact
// in binary and yet must be written as 0.1.
const std::vector<float> kTen = { 1, 0, -40, 50, 0.1f, 30, 2, 0, 0, 0 };
const std::string kTenLines = "1 0 -40 50 0.1 30\n2 0 0 0\n";

// One row of the table: a whole file text and everything the read must yield. A row with result 0
// may still expect presets, because an error does not empty the list.
struct ReadCase
{
    const char* label;
    std::string text;
    int result;
    std::string error;
    std::vector<Expected> presets;
};

std::vector<ReadCase> ReadCases()
{
    const Expected ten { "Fast", "Velmora 6", 605, kTen };
    // The three values a short preset did supply, followed by seven zeros: numparam stays at the
    // 10 its header announced.
    std::vector<float> shortValues(10, 0.0f);
    shortValues[0] = 1;
    shortValues[1] = 2;
    shortValues[2] = 3;
    return {
        { "only comments and blank lines", "; one\n\n   \n;two\n\t\n", 1, "", {} },
        { "a quoted name holding a comma and a blank",
          "preset name = \"Gate, soft\", plug = Velmora 6, version = 605, numparam = 10\n" + kTenLines, 1, "",
          { { "Gate, soft", "Velmora 6", 605, kTen } } },
        { "values one per line", Header("Fast", 10) + "1\n0\n-40\n50\n0.1\n30\n2\n0\n0\n0\n", 1, "", { ten } },
        { "all values on one line", Header("Fast", 10) + "1 0 -40 50 0.1 30 2 0 0 0\n", 1, "", { ten } },
        { "twelve numbers for ten values", Header("Fast", 10) + "1 0 -40 50 0.1 30 2 0 0 0 7 8\n", 1, "", { ten } },
        { "CR LF line ends",
          "; comment\r\n" + Header("Fast", 10).insert(Header("Fast", 10).size() - 1, "\r")
              + "1 0 -40 50 0.1 30\r\n2 0 0 0\r\n",
          1, "", { ten } },
        { "no newline at the end", Header("Fast", 10) + "1 0 -40 50 0.1 30\n2 0 0 0", 1, "", { ten } },
        { "a comment and a blank line between values", Header("Fast", 10) + "1 0 -40\n; note\n\n50 0.1 30\n2 0 0 0\n",
          1, "", { ten } },
        { "a header after leading blanks", "   " + Header("Fast", 10) + kTenLines, 1, "", { ten } },
        { "numparam 0 reads no value line", Header("Empty", 0) + Header("Fast", 10) + kTenLines, 1, "",
          { { "Empty", "Velmora 6", 605, {} }, ten } },
        { "a key twice keeps its last value, other keys are ignored, missing keys give empty and 0",
          "preset name = \"a\", name = b c , colour = red, numparam = 1\n5\n", 1, "",
          { { "b c ", "", 0, { 5 } } } },
        { "the stream ends inside the values", Header("Two", 2) + "1\n", 0, "unexpected EOF, line 2", {} },
        { "a line beginning with presets", Header("Fast", 10) + kTenLines + "presets name = \"x\"\n", 0,
          "unknown command 'presets', line 4", { ten } },
        { "a key without an equals sign", "preset name \"x\"\n", 0, "expected '=', line 1", {} },
        { "a name holding a double quote", "preset name = \"a\"b\", plug = Velmora 6, numparam = 0\n", 0,
          "expected '=', line 1", {} },
        { "a quoted value without its closing quote", "preset name = \"open, plug = Velmora 6\n", 0,
          "unterminated string, line 1", {} },
        // Mended: a header is never read as a value line.
        { "a preset that ends early keeps its values and does not swallow the next one",
          Header("Short", 10) + "1 2 3\n" + Header("Next", 2) + "4 5\n", 0, "preset 'Short' has 3 of 10 values, line 3",
          { { "Short", "Velmora 6", 605, shortValues }, { "Next", "Velmora 6", 605, { 4, 5 } } } },
        // Mended: a count from the file is never an allocation of that size.
        { "a count above the limit", Header("Huge", 100000) + "1 2 3\n4 5 6\n" + Header("Next", 2) + "4 5\n", 0,
          "bad numparam 100000 (0 to 1024), line 1", { { "Next", "Velmora 6", 605, { 4, 5 } } } },
        { "a negative count", Header("Negative", -3) + "1 2 3\n" + Header("Next", 2) + "4 5\n", 0,
          "bad numparam -3 (0 to 1024), line 1", { { "Next", "Velmora 6", 605, { 4, 5 } } } },
        { "a count that overflows", "preset name = \"Over\", numparam = 99999999999999999999\n" + Header("Next", 1) + "7\n",
          0, "bad numparam 9223372036854775807 (0 to 1024), line 1", { { "Next", "Velmora 6", 605, { 7 } } } },
    };
}

TEST(PresetFileRead, TableOfFileTexts)
{
    for (const ReadCase& c : ReadCases())
    {
        SCOPED_TRACE(c.label);
        ReadResult r;
        Read(c.text, r);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.error, c.error);
        // An ASSERT because the loop below indexes r.presets by the expected count. A failure here
        // ends the whole test, so later rows do not run.
        ASSERT_EQ(r.presets.size(), c.presets.size());
        for (size_t i = 0; i < c.presets.size(); ++i)
        {
            const Expected& e = c.presets[i];
            const HvPreset* p = r.presets[i];
            EXPECT_EQ(std::string(p->name), e.name);
            EXPECT_EQ(std::string(p->plug), e.plug);
            EXPECT_EQ(p->version, e.version);
            // Checked before the values are read, since the loop below would otherwise run past
            // the end of a shorter array.
            ASSERT_EQ(p->numparam, static_cast<int>(e.values.size()));
            for (size_t v = 0; v < e.values.size(); ++v)
                EXPECT_FLOAT_EQ(p->values[v], e.values[v]) << "value " << v;
        }
    }
}

TEST(PresetFileRead, TheErrorTextNamesTheLineAndThePresetsAroundItAreRead)
{
    ReadResult r;
    // Comments and blank lines count as lines: the comment is 1, One takes 2 and 3, the blank line
    // is 4, Two takes 5 and 6, so the bogus line is 7.
    Read("; a file\n" + Header("One", 1) + "1\n\n" + Header("Two", 1) + "2\nbogus line\n" + Header("Three", 1) + "3\n",
         r);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error, "unknown command 'bogus', line 7");
    ASSERT_EQ(r.presets.size(), 3u) << "presets before and after the error are in the list";
    EXPECT_STREQ(r.presets[2]->name, "Three");
}

// Mended: a damaged preset costs only itself. The reader goes on at the next
// header line, so no good preset after it is lost, whatever line ends the
// file has; each damage is reported with its line and what could be read of
// the preset's name.
TEST(PresetFileRead, ADamagedPresetIsLeftOutAndReadingGoesOnAtTheNextHeader)
{
    // Longer by itself than the 127 characters a line may have, so the closing quote and the other
    // keys are never within reach.
    const std::string longName(200, 'n');
    const std::string megabyte(1 << 20, '7');
    // Built by count, because a string made from the literal "\0" would end at the NUL and be
    // empty.
    const std::string nul(1, '\0');
    const std::string good = Header("A", 2) + "1 2\n";
    const std::string after = Header("B", 2) + "5 6\n";
    // One kind of damage, placed between two good presets. The error names the line where the
    // damage is noticed, which can be later than the line where the damaged preset begins.
    struct Case
    {
        const char* label;
        std::string damaged;
        std::string error;
        std::string name;  // as the report has it
    };
    // For the long name, the report holds what fits on the line after the 15 characters up to and
    // including the opening quote. For the name with inner quotes it holds the full name, although
    // the header failed to parse. Text outside a preset has no name to report.
    const Case cases[] = {
        { "a name of 200 characters", Header(longName.c_str(), 2) + "3 4\n", "line longer than 127 characters, line 4",
          longName.substr(0, kHvPresetMaxLine - strlen("preset name = \"")) },
        { "a double quote inside a name", Header("say \"hi\" now", 2) + "3 4\n", "expected '=', line 4",
          "say \"hi\" now" },
        { "a NUL inside a header", "preset name = \"N" + nul + "UL\", plug = Velmora 6, numparam = 2\n3 4\n",
          "NUL character, line 4", "N" },
        { "a NUL inside the values", Header("Zero", 2) + "3" + nul + " 4\n", "NUL character, line 5", "Zero" },
        { "a line of a megabyte outside a preset", megabyte + "\n", "line longer than 127 characters, line 4", "" },
        { "a line of a megabyte inside the values", Header("Big", 2) + "3 " + megabyte + "\n",
          "line longer than 127 characters, line 5", "Big" },
        { "text that is no preset", "bogus, line\n4 5\n", "unknown command 'bogus,', line 4", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ReadResult r;
        HvPresetReadReport report;
        // The good preset behind the damage shows that the reader found its place again; the one
        // in front shows that nothing already read was lost.
        Read("; notes\n" + good + c.damaged + after, r, &report);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error, c.error);
        ASSERT_EQ(r.presets.size(), 2u);
        EXPECT_STREQ(r.presets[0]->name, "A");
        EXPECT_STREQ(r.presets[1]->name, "B");
        EXPECT_FLOAT_EQ(r.presets[1]->values[1], 6.0f);
        // One damage gives one problem: the value lines left over behind a bad header, such as "3
        // 4", must not be reported as errors of their own.
        ASSERT_EQ(report.problems.size(), 1u);
        EXPECT_EQ(report.problems[0].line, 4) << "where the damaged preset or text begins";
        EXPECT_EQ(report.problems[0].message, c.error);
        EXPECT_EQ(report.problems[0].name, c.name);
        EXPECT_FALSE(report.problems[0].kept);
        EXPECT_EQ(report.commentLines, 1);
    }
}

TEST(PresetFileRead, LinesMayEndInLfCrLfOrCrAlone)
{
    // The lines are kept without their ends, so each header loses its final newline here and the
    // loop can add the end under test.
    const std::string lines[] = { "; notes", Header("Fast", 10).substr(0, Header("Fast", 10).size() - 1),
                                  "1 0 -40 50 0.1 30", "2 0 0 0", "bogus", Header("Two", 1).substr(0, Header("Two", 1).size() - 1),
                                  "7" };
    for (const char* end : { "\n", "\r\n", "\r" })
    {
        // PrintToString shows the line end as an escape; the raw characters would be invisible in
        // the failure output.
        SCOPED_TRACE(testing::PrintToString(end));
        std::string text;
        for (const std::string& line : lines)
            text += line + end;
        ReadResult r;
        Read(text, r);
        EXPECT_EQ(r.error, "unknown command 'bogus', line 5") << "one line end is one line";
        ASSERT_EQ(r.presets.size(), 2u);
        EXPECT_FLOAT_EQ(r.presets[0]->values[9], 0.0f);
        // The last number on its line, directly before the line end, so a stray CR must not
        // disturb it.
        EXPECT_FLOAT_EQ(r.presets[0]->values[5], 30.0f);
        EXPECT_FLOAT_EQ(r.presets[1]->values[0], 7.0f);
    }
}

TEST(PresetFileRead, TheReportCountsWhatARewriteWouldDrop)
{
    ReadResult r;
    HvPresetReadReport report;
    // The second comment is a bare semicolon and still counts. The keys colour and mood are
    // unknown, which is no error: the read succeeds and lists no problem, yet rewriting the file
    // would lose them.
    Read("; mine\n;\n" + Header("A", 1) + "1\n"
             + "preset name = \"B\", plug = Velmora 6, colour = red, mood = calm, numparam = 1\n2\n",
         r, &report);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.presets.size(), 2u);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.commentLines, 2);
    EXPECT_EQ(report.unknownKeys, 2);
    EXPECT_TRUE(report.HasTextARewriteDrops());
}

// Returns what the writer puts into a file, byte for byte. The checks are EXPECT because an ASSERT
// cannot be used in a function that returns a value.
std::string TextOf(const HvPreset* preset)
{
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(HvPresetWrite(f, preset));
    // The position after writing is the length of the text, so it must be taken before the rewind.
    std::string text(static_cast<size_t>(ftell(f)), '\0');
    rewind(f);
    EXPECT_EQ(fread(&text[0], 1, text.size(), f), text.size());
    fclose(f);
    return text;
}

// Creates a preset whose numparam is the number of values given. HvPresetSetValues is passed no
// count, so the array has to match the preset. The caller frees the result.
HvPreset* PresetOf(const char* name, const std::vector<float>& values)
{
    HvPreset* preset = HvPresetCreate(name, "Velmora 6", 605, static_cast<int>(values.size()));
    HvPresetSetValues(values.data(), preset);
    return preset;
}

TEST(PresetFileWrite, HeaderAndSixValuesToALine)
{
    HvPreset* preset = PresetOf("Fast Gate", kTen);
    EXPECT_EQ(TextOf(preset), "preset name = \"Fast Gate\", plug = Velmora 6, version = 605, numparam = 10\n" + kTenLines);
    // The text made in memory and the text written to a file must be identical.
    EXPECT_EQ(HvPresetToText(preset), TextOf(preset));
    HvPresetFree(preset);

    // Twelve is an exact multiple of six, the case where a writer could add an empty third line.
    preset = PresetOf("Twelve", std::vector<float>(12, 1.5f));
    EXPECT_EQ(TextOf(preset), Header("Twelve", 12) + "1.5 1.5 1.5 1.5 1.5 1.5\n1.5 1.5 1.5 1.5 1.5 1.5\n");
    HvPresetFree(preset);

    // Without values the header stands alone, with no blank line after it.
    preset = PresetOf("None", {});
    EXPECT_EQ(TextOf(preset), Header("None", 0));
    HvPresetFree(preset);
}

// Writes the presets one after another and reads the file back.
void RoundTrip(const std::vector<HvPreset*>& presets, ReadResult& back)
{
    // The texts are joined with nothing between them, so each preset must end its own last line
    // for the next header to be recognized. The presets passed in stay the caller's.
    std::string text;
    for (const HvPreset* preset : presets)
        text += TextOf(preset);
    Read(text, back);
    ASSERT_EQ(back.result, 1) << back.error << "\n" << text;
    ASSERT_EQ(back.presets.size(), presets.size());
}

TEST(PresetFileWrite, EveryFactoryPresetComesBackUnchanged)
{
    std::vector<HvPreset*> presets;
    for (int i = 0; i < VlmPluginDesc.numPresets; ++i)
    {
        // The presets are built from the plugin's own table, so a factory preset added there is
        // covered without a change here.
        presets.push_back(HvPresetCreate(VlmPluginDesc.presets[i].name, VlmPluginDesc.name, 605, VlmPluginDesc.numParams));
        HvPresetSetValues(VlmPluginDesc.presets[i].values, presets.back());
    }
    ReadResult back;
    RoundTrip(presets, back);
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // Name and values are compared exactly, not within a tolerance. The file keeps six
        // significant digits, so a factory value such as 0.1234567 would come back as 0.123457 and
        // fail here.
        EXPECT_STREQ(back.presets[i]->name, presets[i]->name);
        for (int v = 0; v < presets[i]->numparam; ++v)
            EXPECT_EQ(back.presets[i]->values[v], presets[i]->values[v]) << presets[i]->name << " value " << v;
        HvPresetFree(presets[i]);
    }
}

TEST(PresetFileWrite, OddValuesKeepSixSignificantDigitsAndStayNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // FLT_MIN / 4 is a subnormal number, about 2.93874e-39, and must not be flushed to 0. Thirteen
    // values also leave a last line with a single number.
    const std::vector<float> values = { 0.123456789f, -0.0f, 1e-10f, 1e10f, -123456789.0f, FLT_MIN / 4, FLT_MAX,
                                        nan, inf, -inf, 7.0f, -2.5e-7f, 1e38f };
    // What comes back: six significant digits; a NaN as 0 and an infinity as
    // the largest finite value, since the reader takes numbers only.
    const std::vector<float> expected = { 0.123457f, -0.0f, 1e-10f, 1e10f, -1.23457e8f, 2.93874e-39f, 3.40282e38f,
                                          0.0f, 3.40282e38f, -3.40282e38f, 7.0f, -2.5e-7f, 1e38f };
    HvPreset* preset = PresetOf("Odd", values);
    HvPreset* after = PresetOf("After", { 1, 2 });
    ReadResult back;
    RoundTrip({ preset, after }, back);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_FLOAT_EQ(back.presets[0]->values[i], expected[i]) << "value " << i;
    // Needs signbit, because -0 and 0 compare equal and the loop above would accept either.
    EXPECT_TRUE(std::signbit(back.presets[0]->values[1])) << "-0 keeps its sign";
    EXPECT_STREQ(back.presets[1]->name, "After") << "the preset after the odd values is read as its own";
    HvPresetFree(preset);
    HvPresetFree(after);
}

// A name as typed, the name expected in the file, and the changes made on the way as flags joined
// by OR, with 0 for a name left alone.
struct NameCase
{
    const char* label;
    std::string typed;
    std::string written;
    int changes;
};

TEST(PresetNames, EveryNameIsWrittenSoThatItReadsBack)
{
    // The limit depends on plug, version and count because they share the header line with the
    // name. The arguments match the presets built below, whose count of 10 takes two digits.
    const int maxLength = HvPresetMaxNameLength("Velmora 6", 605, 10);
    // The header with an empty name, its newline included, and the name fill the line.
    EXPECT_EQ(maxLength, kHvPresetMaxLine - static_cast<int>(Header("", 10).size()));
    const std::string longest(static_cast<size_t>(maxLength), 'n');
    // A two-byte character across the limit is dropped whole.
    const std::string accented = std::string(static_cast<size_t>(maxLength - 1), 'a') + "\xc3\xa9" + "z";
    // The accented name is two bytes over the limit, and a cut exactly at the limit would keep the
    // first byte of the two-byte character, so the result is one byte shorter than allowed. In the
    // last case the quote is replaced, the newline removed, and the name is then one byte too
    // long: what remains is the apostrophe and maxLength - 1 letters.
    const NameCase cases[] = {
        { "plain", "Warm Vocal", "Warm Vocal", 0 },
        { "comma, blanks and a semicolon", " Gate, soft; 2 ", " Gate, soft; 2 ", 0 },
        { "a double quote", "12\" vinyl", "12' vinyl", kHvNameQuotesReplaced },
        { "line breaks and a tab", "two\r\nlines\tx", "twolinesx", kHvNameControlsRemoved },
        { "as long as the line allows", longest, longest, 0 },
        { "one byte too long", longest + "!", longest, kHvNameShortened },
        { "a character at the limit", accented, accented.substr(0, static_cast<size_t>(maxLength - 1)),
          kHvNameShortened },
        { "everything at once", "\"" + longest + "\n", "'" + longest.substr(1), kHvNameQuotesReplaced
                                                                                     | kHvNameControlsRemoved
                                                                                     | kHvNameShortened },
    };
    for (const NameCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string fixed;
        EXPECT_EQ(HvPresetWritableName(c.typed.c_str(), maxLength, fixed), c.changes);
        EXPECT_EQ(fixed, c.written);

        // The writer itself never writes a name it could not read back.
        HvPreset* preset = PresetOf(c.typed.c_str(), kTen);
        HvPreset* after = PresetOf("After", { 1 });
        const std::string text = TextOf(preset);
        // The position of the first newline is the header's length. If there were no newline, find
        // would return the largest size_t and the check would fail.
        EXPECT_LE(text.find('\n'), static_cast<size_t>(kHvPresetMaxLine - 1)) << "the header fits the reader's line";
        ReadResult back;
        // A second preset follows, so a name that broke its header line would also show up as a
        // wrong count or a wrong neighbour.
        RoundTrip({ preset, after }, back);
        EXPECT_EQ(std::string(back.presets[0]->name), c.written);
        EXPECT_EQ(back.presets[0]->values[9], 0.0f);
        EXPECT_STREQ(back.presets[1]->name, "After");
        HvPresetFree(preset);
        HvPresetFree(after);
    }
}

TEST(PresetNames, APlugHoldingACommaIsQuoted)
{
    // A comma separates the keys of a header, so an unquoted plug would be cut at "Maker". The
    // value line is 0 because a new preset starts with zeros.
    HvPreset* preset = HvPresetCreate("Name", "Maker, Product", 100, 1);
    EXPECT_EQ(TextOf(preset), "preset name = \"Name\", plug = \"Maker, Product\", version = 100, numparam = 1\n0\n");
    ReadResult back;
    RoundTrip({ preset }, back);
    EXPECT_STREQ(back.presets[0]->plug, "Maker, Product");
    HvPresetFree(preset);
}

TEST(PresetRecord, OperationsCopyNeverPastEitherArray)
{
    HvPreset* ten = HvPresetCreate("Ten", "Velmora 6", 605, 10);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->next, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ten->values[i], 0.0f);
    HvPresetSetValues(kTen.data(), ten);

    // Smaller than the source, so the copy must stop at the target's count; wide, further down, is
    // larger than its source, so the copy must stop at the source's count.
    HvPreset* four = HvPresetCreate("Four", "Velmora", 600, 4);
    HvPresetCopyValues(ten, four);  // the first four only
    EXPECT_EQ(four->values[2], -40.0f);
    HvPreset* wide = HvPresetCreate("Wide", "Velmora 6", 605, 10);
    HvPresetCopyValues(four, wide);  // four values, the rest stays 0
    EXPECT_EQ(wide->values[3], 50.0f);
    EXPECT_EQ(wide->values[4], 0.0f);
    const float three[] = { 7, 8, 9 };
    // Replaces the first three values, 1 0 -40, by 7 8 9. The fourth stays 50.
    HvPresetSetSomeValues(three, 3, ten);
    EXPECT_EQ(ten->values[2], 9.0f);
    EXPECT_EQ(ten->values[3], 50.0f);

    // Taken after the values changed and before the source is renamed, so the clone must keep
    // "Ten" and 7: it shares neither name nor values with the source.
    HvPreset* clone = HvPresetClone(ten);
    HvPresetSetName(ten, "Renamed");
    ten->values[0] = 99;
    EXPECT_STREQ(HvPresetGetName(clone), "Ten");
    EXPECT_EQ(clone->values[0], 7.0f);
    EXPECT_STREQ(clone->plug, "Velmora 6");
    EXPECT_EQ(clone->version, 605);

    HvPreset* slot = four;
    HvPresetCloneInto(ten, &slot);  // frees the preset the slot held
    EXPECT_STREQ(HvPresetGetName(slot), "Renamed");
    // The slot held a preset of four values. A count of 10 shows it now holds a full clone and not
    // values squeezed into the old record.
    EXPECT_EQ(slot->numparam, 10);

    // Null texts become empty strings and a negative count becomes 0, so the caller still gets a
    // usable record.
    HvPreset* none = HvPresetCreate(nullptr, nullptr, 0, -5);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->numparam, 0);
    EXPECT_STREQ(none->name, "");
    char* copy = HvStrDup("text");
    EXPECT_STREQ(copy, "text");
    // The duplicate comes from the Fx allocator's side and is released with FxFree, not with free
    // or delete.
    FxFree(copy);

    // Slot stands in for four, which HvPresetCloneInto has already freed; listing four as well
    // would free it twice.
    for (HvPreset* p : { ten, wide, clone, slot, none })
        HvPresetFree(p);
}
}
