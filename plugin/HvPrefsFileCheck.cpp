/*
 * Checks a preferences text in one forward pass, without allocating or recursing. The entry
 * function bounds the size, tests every byte for plain text, then lets the scanner match the
 * elements in order. The scanner's methods share one read position: a match moves it on, and a
 * failure writes the reason with that position and returns false, which each caller hands straight
 * up. The first failure therefore decides the message.
 */
#include "HvPrefsFileCheck.h"

#include <cstdio>
#include <cstring>

static_assert(kHvPrefsFileMaxKeys == 256 && kHvPrefsFileMaxSize == 65536, "the reasons below name the bounds");

namespace
{
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What JUCE writes: printable ASCII and line breaks, nothing else.
bool IsPlainText(char c)
{
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7e).
    return (c >= 0x20 && c <= 0x7e) || IsSpace(c);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A character that Unicode allows in text: not 0, not a surrogate, in range.
bool IsCharacterCode(unsigned long code)
{
    return code >= 1 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
}

class Scanner
{
public:
    Scanner(const char* data, size_t size, char* reasonOut, size_t reasonOutSize)
        : begin(data), p(data), end(data + size), reason(reasonOut), reasonSize(reasonOutSize)
    {
        // Clears the text so that a check that passes leaves an empty reason.
        if (reasonSize > 0)
            reason[0] = '\0';
    }

    bool Fail(const char* what)
    {
        if (reasonSize > 0)
            snprintf(reason, reasonSize, "%s at byte %zu", what, static_cast<size_t>(p - begin));
        return false;
    }

    bool FailWithoutPlace(const char* what)
    {
        if (reasonSize > 0)
            snprintf(reason, reasonSize, "%s", what);
        return false;
    }

    bool AtEnd() const { return p >= end; }

    void SkipSpace()
    {
        while (p < end && IsSpace(*p))
            ++p;
    }

    // Consumes the literal when the text goes on with it.
    bool Take(const char* literal)
    {
        const size_t n = strlen(literal);
        // The length test comes first so that memcmp stays inside the buffer. A mismatch leaves p
        // where it was, which lets callers try one literal after another.
        if (static_cast<size_t>(end - p) < n || memcmp(p, literal, n) != 0)
            return false;
        p += n;
        return true;
    }

    // The first byte that is not plain text, if any.
    bool AllPlainText()
    {
        for (const char* q = begin; q < end; ++q)
            if (!IsPlainText(*q))
            {
                // Moved here only so that Fail names this byte; on success p stays at the start.
                p = q;
                return false;
            }
        return true;
    }

    // ` name="text"`: at least one blank before it, none around '='.
    bool Attribute(const char* name)
    {
        if (AtEnd() || !IsSpace(*p))
            return Fail("expected a blank before an attribute");
        SkipSpace();
        if (!Take(name) || !Take("=\""))
            return Fail(strcmp(name, "name") == 0 ? "expected name=\"" : "expected val=\"");
        while (!AtEnd() && *p != '"')
        {
            if (*p == '<')
                return Fail("'<' in an attribute");
            if (*p == '&')
            {
                // Entity has already moved p past the ';', so the step below must be skipped.
                if (!Entity())
                    return false;
                continue;
            }
            ++p;
        }
        if (AtEnd())
            return Fail("unterminated attribute");
        ++p;
        return true;
    }

    bool Value()
    {
        // The order is fixed: val before name is refused, and so is a third attribute.
        if (!Attribute("name") || !Attribute("val"))
            return false;
        SkipSpace();
        if (!Take("/>"))
            return Fail("expected \"/>\" closing a VALUE");
        return true;
    }

    // <PROPERTIES> with its VALUEs and </PROPERTIES>, or <PROPERTIES/>.
    bool Properties()
    {
        if (!Take("<PROPERTIES"))
            return Fail("expected <PROPERTIES>");
        SkipSpace();
        if (Take("/>"))
            return true;
        if (!Take(">"))
            return Fail("expected '>' after <PROPERTIES");
        int keys = 0;
        for (;;)
        {
            SkipSpace();
            if (Take("</PROPERTIES"))
            {
                SkipSpace();
                return Take(">") ? true : Fail("expected '>' after </PROPERTIES");
            }
            if (!Take("<VALUE"))
                return Fail("expected <VALUE or </PROPERTIES>");
            // The 256th VALUE passes and the 257th fails. Names are not compared, so duplicates
            // count too.
            if (++keys > kHvPrefsFileMaxKeys)
                return Fail("more than 256 keys");
            if (!Value())
                return false;
        }
    }

private:
    // One of the five named references, or a character reference.
    bool Entity()
    {
        static const char* const kNamed[] = { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" };
        for (const char* named : kNamed)
            if (Take(named))
                return true;
        // Must be tried before "&#", which would also match and then refuse the 'x' as a decimal
        // digit.
        if (Take("&#x"))
            return CharacterReference(16, 6);
        if (Take("&#"))
            return CharacterReference(10, 7);
        return Fail("unknown entity");
    }

    // Digits of the base (at most maxDigits, one at least) and ';'.
    bool CharacterReference(int base, int maxDigits)
    {
        unsigned long code = 0;
        int digits = 0;
        for (; !AtEnd() && *p != ';'; ++p, ++digits)
        {
            const int digit = base == 16 ? HexValue(*p) : (IsDigit(*p) ? *p - '0' : -1);
            // The digit limit keeps code below 2^24, so it cannot overflow, yet leaves room for
            // 0x10ffff (1114111). Leading zeros count as digits: &#x000041; passes, &#x0000041;
            // does not.
            if (digit < 0 || digits == maxDigits)
                return Fail("bad character reference");
            // For &#233; code goes 2, 23, 233.
            code = code * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
        }
        // Catches a reference cut off by the end of the text, the empty "&#;", and codes such as
        // &#0; or &#xd800;.
        if (AtEnd() || digits == 0 || !IsCharacterCode(code))
            return Fail("bad character reference");
        ++p;
        return true;
    }

    const char* begin;
    const char* p;
    const char* end;
    char* reason;
    size_t reasonSize;
};
}

bool HvPrefsFileCheck(const char* data, size_t size, char* reason, size_t reasonSize)
{
    // A null buffer is taken as empty whatever its size, so it passes below.
    if (data == nullptr && size > 0)
        size = 0;
    Scanner scan(data, size, reason, reasonSize);
    // Tested before any byte is read, which bounds the work of the passes that follow. Nothing has
    // been scanned yet, so the reason gives no place.
    if (size > kHvPrefsFileMaxSize)
        return scan.FailWithoutPlace("larger than 65536 bytes");
    if (!scan.AllPlainText())
        return scan.Fail("not plain text");
    scan.SkipSpace();
    if (scan.AtEnd())
        return true;  // no preferences yet
    // Only this exact spelling is skipped; any other declaration is left in place and fails in
    // Properties. A declaration with nothing after it fails there too.
    if (scan.Take(kDeclaration))
        scan.SkipSpace();
    if (!scan.Properties())
        return false;
    scan.SkipSpace();
    return scan.AtEnd() ? true : scan.Fail("text after </PROPERTIES>");
}
