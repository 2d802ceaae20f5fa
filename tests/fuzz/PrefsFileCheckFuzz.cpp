// libFuzzer entry point for the preferences file check. Any input: the check
// must not crash, hang or overrun, and its reason is always terminated. When
// it accepts, the text must be well-formed XML (as read by a small generic
// reader of its own here, independent of the check's grammar) whose document
// is one PROPERTIES element holding at most kHvPrefsFileMaxKeys empty VALUE
// elements, each with a name and a val attribute and nothing else.
//
// Built by hand or by the fuzz build, with the check alone (no JUCE):
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -Iplugin \
//     tests/fuzz/PrefsFileCheckFuzz.cpp plugin/HvPrefsFileCheck.cpp -o prefs_check_fuzz
//   ./prefs_check_fuzz -dict=tests/fuzz/PrefsFileCheckFuzz.dict CORPUS
#include "HvPrefsFileCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "accepted but %s:\n%.*s\n", what, static_cast<int>(text.size() < 400 ? text.size() : 400),
                 text.c_str());
    std::abort();
}

struct Element
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // raw values
    std::vector<Element> children;
    bool hasText = false;  // character data other than whitespace
};

// A generic reader of XML elements, attributes, character data, comments and
// processing instructions: enough to tell well-formed from not, for the
// documents the check can accept.
class XmlReader
{
public:
    explicit XmlReader(const std::string& s) : text(s) {}

    bool Document(Element& root, int& instructions)
    {
        instructions = 0;
        for (;;)
        {
            SkipSpace();
            if (Starts("<?"))
            {
                if (!Instruction())
                    return false;
                ++instructions;
            }
            else if (Starts("<!--"))
            {
                if (!Comment())
                    return false;
            }
            else
                break;
        }
        if (!ElementAt(root, 0))
            return false;
        SkipSpace();
        return pos == text.size();
    }

private:
    bool Starts(const char* s) const { return text.compare(pos, strlen(s), s) == 0; }
    bool AtEnd() const { return pos >= text.size(); }
    static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool NameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == '.' || c == ':';
    }
    void SkipSpace()
    {
        while (!AtEnd() && Space(text[pos]))
            ++pos;
    }
    bool Skip(const char* closing)
    {
        const size_t at = text.find(closing, pos);
        if (at == std::string::npos)
            return false;
        pos = at + strlen(closing);
        return true;
    }
    bool Instruction() { return Skip("?>"); }
    bool Comment() { return Skip("-->"); }

    bool Name(std::string& name)
    {
        const size_t start = pos;
        while (!AtEnd() && NameChar(text[pos]))
            ++pos;
        name = text.substr(start, pos - start);
        return !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    }

    // &name; or &#digits; or &#xhex; with a value that is a character.
    bool Reference(const std::string& value, size_t& i)
    {
        const size_t semi = value.find(';', i);
        if (semi == std::string::npos)
            return false;
        const std::string body = value.substr(i + 1, semi - i - 1);
        i = semi + 1;
        if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos")
            return true;
        if (body.size() < 2 || body[0] != '#')
            return false;
        const bool hex = body[1] == 'x';
        const std::string digits = body.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8)
            return false;
        char* end = nullptr;
        const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        if (*end != '\0' || digits[0] == '+' || digits[0] == '-' || Space(digits[0]))
            return false;
        return code >= 1 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
    }

    bool AttributeValue(std::string& value)
    {
        if (AtEnd() || (text[pos] != '"' && text[pos] != '\''))
            return false;
        const char quote = text[pos++];
        const size_t end = text.find(quote, pos);
        if (end == std::string::npos)
            return false;
        value = text.substr(pos, end - pos);
        pos = end + 1;
        for (size_t i = 0; i < value.size();)
        {
            if (value[i] == '<')
                return false;
            if (value[i] == '&')
            {
                if (!Reference(value, i))
                    return false;
            }
            else
                ++i;
        }
        return true;
    }

    bool ElementAt(Element& e, int depth)
    {
        if (depth > 64 || !Starts("<") || Starts("</") || Starts("<!") || Starts("<?"))
            return false;
        ++pos;
        if (!Name(e.name))
            return false;
        for (;;)
        {
            const bool spaced = !AtEnd() && Space(text[pos]);
            SkipSpace();
            if (Starts("/>"))
            {
                pos += 2;
                return true;
            }
            if (Starts(">"))
            {
                ++pos;
                break;
            }
            std::string name, value;
            if (!spaced || !Name(name))
                return false;
            SkipSpace();
            if (!Starts("="))
                return false;
            ++pos;
            SkipSpace();
            if (!AttributeValue(value))
                return false;
            for (const auto& a : e.attributes)
                if (a.first == name)
                    return false;  // an attribute appears once
            e.attributes.emplace_back(name, value);
        }
        return Content(e, depth);
    }

    bool Content(Element& e, int depth)
    {
        for (;;)
        {
            if (AtEnd())
                return false;
            if (Starts("</"))
            {
                pos += 2;
                std::string name;
                if (!Name(name) || name != e.name)
                    return false;
                SkipSpace();
                if (!Starts(">"))
                    return false;
                ++pos;
                return true;
            }
            if (Starts("<!--"))
            {
                if (!Comment())
                    return false;
                continue;
            }
            if (Starts("<?"))
            {
                if (!Instruction())
                    return false;
                continue;
            }
            if (Starts("<"))
            {
                e.children.emplace_back();
                if (!ElementAt(e.children.back(), depth + 1))
                    return false;
                continue;
            }
            const char c = text[pos++];
            if (c == '&' || c == '>')
                return false;  // kept simple: the check never lets either through here
            if (!Space(c))
                e.hasText = true;
        }
    }

    const std::string& text;
    size_t pos = 0;
};

void ExpectThePropertiesShape(const std::string& text)
{
    size_t firstNonSpace = 0;
    while (firstNonSpace < text.size() && strchr(" \t\r\n", text[firstNonSpace]) != nullptr)
        ++firstNonSpace;
    if (firstNonSpace == text.size())
        return;  // empty: no preferences yet

    Element root;
    int instructions = 0;
    XmlReader reader(text);
    if (!reader.Document(root, instructions))
        Fail("it is not well-formed XML", text);
    if (instructions > 1)
        Fail("it has more than the declaration", text);
    if (instructions == 1 && text.compare(firstNonSpace, 6, "<?xml ") != 0)
        Fail("its processing instruction is not the declaration", text);
    if (root.name != "PROPERTIES" || !root.attributes.empty() || root.hasText)
        Fail("its root is not a bare PROPERTIES element", text);
    if (root.children.size() > static_cast<size_t>(kHvPrefsFileMaxKeys))
        Fail("it holds more keys than the bound", text);
    for (const Element& value : root.children)
    {
        if (value.name != "VALUE" || !value.children.empty() || value.hasText)
            Fail("a child is not an empty VALUE", text);
        if (value.attributes.size() != 2 || value.attributes[0].first != "name" || value.attributes[1].first != "val")
            Fail("a VALUE has other attributes than name and val", text);
    }
    if (text.size() > static_cast<size_t>(kHvPrefsFileMaxSize))
        Fail("it is larger than the bound", text);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char reason[32];
    memset(reason, 'x', sizeof reason);
    const char* text = reinterpret_cast<const char*>(data);
    const bool accepted = HvPrefsFileCheck(text, size, reason, sizeof reason);
    if (memchr(reason, '\0', sizeof reason) == nullptr)
        std::abort();  // the reason must always be terminated
    if (accepted)
        ExpectThePropertiesShape(std::string(text, size));
    return 0;
}
