// The strict shape check of the preferences file: what JUCE's PropertiesFile
// writes passes, anything else (above all what makes JUCE's XML parser hang,
// overflow or read past its buffer) fails with a reason.
#include "HvPrefsFileCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The declaration is accepted in this exact form or not at all: a case below leaves out the
// encoding and is refused with "expected <PROPERTIES>".
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

// The buffer starts out as "untouched", so a check that passes without clearing the reason is
// noticed by the test that expects an empty one.
bool Check(const std::string& text, std::string* reason = nullptr)
{
    char why[128] = "untouched";
    const bool ok = HvPrefsFileCheck(text.data(), text.size(), why, sizeof why);
    if (reason != nullptr)
        *reason = why;
    return ok;
}

// Puts a body into an otherwise valid file, so a refusal can come only from the body.
std::string Properties(const std::string& body)
{
    return kHeader + "<PROPERTIES>\r\n" + body + "</PROPERTIES>\r\n";
}

// The tags stay open. At 3 bytes a level, 40000 levels are 120000 bytes and fail on size, while
// 1000 levels are small enough to reach the shape check.
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    return text;
}

// The number makes each key unique. A line takes at most 36 bytes for up to 1000 keys, so 256 keys
// stay below 10 KB and the key limit is met well before the size limit.
std::string Values(int count)
{
    std::string body;
    for (int i = 0; i < count; ++i)
        body += "  <VALUE name=\"Key" + std::to_string(i) + "\" val=\"" + std::to_string(i) + "\"/>\r\n";
    return body;
}
}

TEST(HvPrefsFileCheck, AcceptsWhatJuceWritesAndAnEmptyFile)
{
    // An empty or blank file passes, and the header is optional. The last entry holds exactly the
    // permitted number of keys, so that limit is inclusive; one more is refused in the next test.
    const std::string accepted[] = {
        "",
        " \r\n\t",
        kHeader + "<PROPERTIES/>\r\n",
        "<PROPERTIES/>",
        "<PROPERTIES></PROPERTIES>",
        Properties("  <VALUE name=\"LogLevel\" val=\"5\"/>\r\n  <VALUE name=\"ShowValuePopups\" val=\"1\"/>\r\n"),
        // Escapes as JUCE writes them, and an attribute wrapped onto its own line.
        Properties("  <VALUE name=\"odd &lt;&amp;&quot;'&gt; &#233;&#9;key &#127925;\" val=\"x&#10;y\"/>\r\n"),
        Properties("  <VALUE name=\"AVeryLongKeyNameThatGoesOnAndOnBeyondTheLineWrap\"\r\n         val=\"1\"/>\r\n"),
        Properties("<VALUE name=\"a\" val=\"&apos;&#x1F3B5;\"/>"),
        Properties("<VALUE name=\"\" val=\"\"/>"),
        "<PROPERTIES >\n<VALUE name=\"a\" val=\"1\" />\n</PROPERTIES >\n",
        Properties(Values(kHvPrefsFileMaxKeys)),
    };
    for (const std::string& text : accepted)
    {
        std::string reason;
        EXPECT_TRUE(Check(text, &reason)) << text << "\nreason: " << reason;
        EXPECT_EQ(reason, "") << "a file that passes leaves no reason";
    }
}

TEST(HvPrefsFileCheck, RefusesEveryOtherShapeAndSaysWhy)
{
    // The numeric references sit on the edges of Unicode: 0 is NUL, 55296 is the first surrogate
    // and 1114112 is one past the last code point.
    struct
    {
        // A std::string, because some cases contain NUL bytes. Those are built with an explicit
        // length; from a plain literal the text would end at the first NUL.
        std::string text;
        // Part of the expected reason. Offsets count from 0: "<PROPERTIES>" takes bytes 0 to 11,
        // so its content starts at 12. In the cut multi-byte case, 12 for the root, 6 for
        // "<VALUE", 9 for the name with its blank and 6 up to the opening quote put the bad byte
        // at 33.
        const char* reason;
    } cases[] = {
        // Made JUCE's parser loop for ever.
        { "<PROPERTIES><?x?>a</PROPERTIES>", "expected <VALUE or </PROPERTIES> at byte 12" },
        // Overflowed its stack: refused by size, and by shape when it fits.
        { "<PROPERTIES>" + Nested(40000), "larger than 65536 bytes" },
        { "<PROPERTIES>" + Nested(1000), "expected <VALUE or </PROPERTIES> at byte 12" },
        { Properties("<VALUE name=\"a\" val=\"1\"><b/></VALUE>"), "expected \"/>\" closing a VALUE" },
        { Properties("<!-- note -->"), "expected <VALUE" },
        { "<!DOCTYPE x [<!ENTITY e \"&e;&e;\">]><PROPERTIES/>", "expected <PROPERTIES>" },
        { Properties("<![CDATA[x]]>"), "expected <VALUE" },
        { "<?xml version=\"1.0\"?><PROPERTIES/>", "expected <PROPERTIES>" },
        { "<?xml-stylesheet x?>" + Properties(""), "expected <PROPERTIES>" },
        { Properties("text"), "expected <VALUE" },
        { "<OTHER/>", "expected <PROPERTIES>" },
        { "<PROPERTIESX/>", "expected '>' after <PROPERTIES" },
        { "<PROPERTIES/><PROPERTIES/>", "text after </PROPERTIES>" },
        { "<PROPERTIES>", "expected <VALUE or </PROPERTIES>" },
        { "<PROPERTIES></PROPERTIES", "expected '>' after </PROPERTIES" },
        // Cut short or broken inside a value, as fuzzed files were.
        { "<PROPERTIES><VALUE name=\"LogLevel\" val=\"5", "unterminated attribute" },
        { "<PROPERTIES><VALUE name=\"a\" val=\"&#", "bad character reference" },
        { "<PROPERTIES><VALUE name=\"a\" val=\"&", "unknown entity" },
        { Properties("<VALUE name=\"a\" val=\"&#x;\"/>"), "bad character reference" },
        { Properties("<VALUE name=\"a\" val=\"&#0;\"/>"), "bad character reference" },
        { Properties("<VALUE name=\"a\" val=\"&#55296;\"/>"), "bad character reference" },
        { Properties("<VALUE name=\"a\" val=\"&#1114112;\"/>"), "bad character reference" },
        { Properties("<VALUE name=\"a\" val=\"&#12345678;\"/>"), "bad character reference" },
        { Properties("<VALUE name=\"a\" val=\"&#x1234567;\"/>"), "bad character reference" },
        { Properties("<VALUE name=\"a\" val=\"&AMP;\"/>"), "unknown entity" },
        { Properties("<VALUE name=\"a\" val=\"&e;\"/>"), "unknown entity" },
        { Properties("<VALUE name=\"a\" val=\"<\"/>"), "'<' in an attribute" },
        { Properties("<VALUE name='a' val='1'/>"), "expected name=\"" },
        { Properties("<VALUE val=\"1\" name=\"a\"/>"), "expected name=\"" },
        { Properties("<VALUE name=\"a\"/>"), "expected a blank before an attribute" },
        { Properties("<VALUE name=\"a\"val=\"1\"/>"), "expected a blank before an attribute" },
        { Properties("<VALUE name = \"a\" val=\"1\"/>"), "expected name=\"" },
        { Properties("<VALUE name=\"a\" val=\"1\" other=\"2\"/>"), "expected \"/>\" closing a VALUE" },
        { Properties("<VALUEX name=\"a\" val=\"1\"/>"), "expected a blank before an attribute" },
        // Bytes JUCE never writes: a multi-byte sequence cut at the end, NUL, binary.
        { "<PROPERTIES><VALUE name=\"a\" val=\"\xf0", "not plain text at byte 33" },
        { Properties("<VALUE name=\"\xc3\xa9\" val=\"1\"/>"), "not plain text" },
        { std::string("<PROPERTIES/>\0", 14), "not plain text at byte 13" },
        { std::string("PROP\x01\x00\x00\x00", 8), "not plain text at byte 4" },
        // Bounds: keys (JUCE's load takes time growing with their square) and size.
        { Properties(Values(kHvPrefsFileMaxKeys + 1)), "more than 256 keys" },
        { Properties(Values(40000)), "larger than 65536 bytes" },
        { Properties("") + std::string(kHvPrefsFileMaxSize, ' '), "larger than 65536 bytes" },
    };
    for (const auto& c : cases)
    {
        std::string reason;
        // Shows the first 200 bytes only, since several cases are larger than 64 KB.
        EXPECT_FALSE(Check(c.text, &reason)) << c.text.substr(0, 200);
        EXPECT_NE(reason.find(c.reason), std::string::npos)
            << "reason: " << reason << "\nexpected: " << c.reason << "\nfor: " << c.text.substr(0, 200);
    }
}

TEST(HvPrefsFileCheck, TheReasonFitsAnyBufferAndNullDataIsEmpty)
{
    const std::string bad = "<OTHER/>";
    // Filled to the brim, so a missing terminator would show. Eight bytes leave room for seven
    // characters of "expected <PROPERTIES>", which gives "expecte".
    char tiny[8] = "xxxxxxx";
    EXPECT_FALSE(HvPrefsFileCheck(bad.data(), bad.size(), tiny, sizeof tiny));
    EXPECT_EQ(std::string(tiny), "expecte");
    // With no buffer the verdict must still come back, and nothing may be written through the null
    // pointer.
    EXPECT_FALSE(HvPrefsFileCheck(bad.data(), bad.size(), nullptr, 0));
    char reason[64];
    // Null with size 0 counts as an empty file, and that passes.
    EXPECT_TRUE(HvPrefsFileCheck(nullptr, 0, reason, sizeof reason));
}
