/*
 * Takes pieces off the front of a text. Each read clears the scanner's one buffer, moves the
 * caller's text pointer past what it consumed and terminates what it stored, so a returned string
 * lasts only until the next read. The double and float reads convert the text that
 * TextScannerReadNumber isolates. Apart from the scanner, the code ends with an intrusive singly
 * linked list that neither allocates nor frees its nodes.
 */
#include "TextScanner.h"

#include "FxAlloc.h"
#include "HvPlatform.h"

#include <cstring>

namespace
{
// Characters the buffer can still take (one place stays for the terminator).
size_t Room(const TextScanner* s)
{
    if (s->buffer == nullptr || s->capacity < 1)
        return 0;
    // With capacity 4 at most 3 characters are stored: after 2 of them the room is 3 - 2 = 1.
    const size_t used = static_cast<size_t>(s->cursor - s->buffer);
    const size_t keep = static_cast<size_t>(s->capacity - 1);
    return used < keep ? keep - used : 0;
}

bool InSet(char c, const char* set)
{
    // strchr would also match the terminator of set, so '\0' is ruled out first;
    // TextScannerReadOneOf relies on this at the end of the text.
    return c != '\0' && set != nullptr && strchr(set, c) != nullptr;
}

bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// The buffer after a read: what was put there, terminated.
const char* Finish(TextScanner* s)
{
    TextScannerTerminate(s);
    return s->buffer != nullptr ? s->buffer : "";
}

// Consumes characters while keep(c) holds, storing those that fit.
template <typename Keep>
void TakeWhile(TextScanner* s, const char** text, Keep keep)
{
    const char* p = *text;
    // The pointer advances even when the buffer is full, so an overlong token is cut in the buffer
    // but consumed whole.
    while (*p != '\0' && keep(*p))
        TextScannerPutChar(s, *p++);
    *text = p;
}

// Consumes characters while keep(c) holds without storing them.
template <typename Keep>
const char* SkipWhile(const char* p, Keep keep)
{
    while (*p != '\0' && keep(*p))
        ++p;
    return p;
}
}

void TextScannerInit(TextScanner* scanner)
{
    scanner->capacity = kTextScannerCapacity;
    scanner->flags = 0;
    scanner->buffer = static_cast<char*>(FxCalloc(kTextScannerCapacity + 1));
    if (scanner->buffer == nullptr)
        scanner->capacity = 0;  // every read then gives an empty text
    scanner->cursor = scanner->buffer;
}

void TextScannerFree(TextScanner* scanner)
{
    FxFree(scanner->buffer);
    scanner->buffer = nullptr;
    scanner->cursor = nullptr;
    scanner->capacity = 0;
}

bool TextScannerReadNumber(TextScanner* scanner, const char** text, const char** numberText)
{
    TextScannerClear(scanner);
    const char* p = SkipWhile(*text, TextIsBlank);
    const char* start = p;

    // Runs of minus signs and of dots pass, so the shape is checked only loosely; a leading plus
    // does not pass and makes the read fail.
    p = SkipWhile(p, [](char c) { return c == '-'; });
    const char* intStart = p;
    p = SkipWhile(p, TextIsDigit);
    const bool hasInt = p != intStart;
    p = SkipWhile(p, [](char c) { return c == '.'; });
    const char* fracStart = p;
    p = SkipWhile(p, TextIsDigit);
    const bool hasFrac = p != fracStart;

    // Blanks, signs and dots stay consumed on failure: "-x" leaves *text at the x and numberText
    // unwritten.
    if (!hasInt && !hasFrac)
    {
        *text = p;
        Finish(scanner);
        return false;
    }
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        const char* expStart = p;
        p = SkipWhile(p, TextIsDigit);
        // An e needs digits after it: "2em" fails as a whole, with *text at the m.
        if (p == expStart)
        {
            *text = p;
            Finish(scanner);
            return false;
        }
    }
    TextScannerAppend(scanner, start, static_cast<size_t>(p - start));
    *text = p;
    const char* number = Finish(scanner);
    if (numberText != nullptr)
        *numberText = number;
    return true;
}

bool TextScannerReadDouble(TextScanner* scanner, const char** text, double* out)
{
    const char* number = nullptr;
    if (!TextScannerReadNumber(scanner, text, &number))
        return false;
    // Strict wants a blank or the end after the number. "12px" fails with *text already at the p
    // and out unwritten; without the flag it gives 12.
    if ((scanner->flags & kTextScannerStrict) && **text != '\0' && !TextIsBlank(**text))
        return false;
    // A shape the conversion cannot read (such as "--3") gives 0, as atof does.
    *out = HvPlatformParseDouble(number, nullptr);
    return true;
}

bool TextScannerReadFloat(TextScanner* scanner, const char** text, float* out)
{
    double value = 0.0;
    if (!TextScannerReadDouble(scanner, text, &value))
        return false;
    *out = static_cast<float>(value);
    return true;
}

const char* TextScannerReadToken(TextScanner* scanner, const char** text)
{
    TextScannerClear(scanner);
    *text = SkipWhile(*text, IsSpaceOrTab);
    // Line breaks end a token but are not skipped before it, so at a line break the token is empty
    // and *text stays there.
    TakeWhile(scanner, text, [](char c) { return !TextIsBlank(c); });
    return Finish(scanner);
}

const char* TextScannerReadBlanks(TextScanner* scanner, const char** text)
{
    TextScannerClear(scanner);
    TakeWhile(scanner, text, IsSpaceOrTab);
    return Finish(scanner);
}

const char* TextScannerReadSpace(TextScanner* scanner, const char** text)
{
    TextScannerClear(scanner);
    TakeWhile(scanner, text, TextIsBlank);
    return Finish(scanner);
}

const char* TextScannerReadOneOf(TextScanner* scanner, const char** text, const char* set)
{
    TextScannerClear(scanner);
    if (InSet(**text, set))
        TextScannerPutChar(scanner, *(*text)++);
    return Finish(scanner);
}

const char* TextScannerReadSpan(TextScanner* scanner, const char** text, const char* set)
{
    TextScannerClear(scanner);
    TakeWhile(scanner, text, [set](char c) { return InSet(c, set); });
    return Finish(scanner);
}

const char* TextScannerReadUntil(TextScanner* scanner, const char** text, const char* set)
{
    TextScannerClear(scanner);
    // The stopping character is left in the text. A null set matches nothing, so the whole rest is
    // taken.
    TakeWhile(scanner, text, [set](char c) { return !InSet(c, set); });
    return Finish(scanner);
}

void TextScannerAppend(TextScanner* scanner, const char* chars, size_t n)
{
    const size_t room = Room(scanner);
    if (n > room)
        n = room;
    if (n == 0)
        return;
    memcpy(scanner->cursor, chars, n);
    scanner->cursor += n;
}

void TextScannerPutChar(TextScanner* scanner, char c)
{
    if (Room(scanner) > 0)
        *scanner->cursor++ = c;
}

void TextScannerTerminate(TextScanner* scanner)
{
    if (scanner->cursor != nullptr)
        *scanner->cursor = '\0';
}

void TextScannerClear(TextScanner* scanner)
{
    scanner->cursor = scanner->buffer;
}

bool TextIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool TextIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

static bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool TextIsIdentStart(char c)
{
    return IsLetter(c) || c == '_';
}

bool TextIsIdentChar(char c)
{
    return TextIsIdentStart(c) || TextIsDigit(c);
}

bool TextIsLettersOnly(const char* text)
{
    if (text == nullptr || *text == '\0')
        return false;
    // Underscores count as letters here and digits do not: "a_b" passes, "a1" does not.
    for (; *text != '\0'; ++text)
        if (!TextIsIdentStart(*text))
            return false;
    return true;
}

void SListInit(SList* list)
{
    list->first = nullptr;
    list->last = nullptr;
}

void SListAppend(SList* list, void* node)
{
    auto* n = static_cast<SListNode*>(node);
    // A node already in the list must not be appended again: clearing its next would cut off the
    // nodes after it.
    n->next = nullptr;
    if (list->first == nullptr)
    {
        list->first = n;
        list->last = n;
        return;
    }
    list->last->next = n;
    list->last = n;
}

bool SListReplace(SList* list, void* oldNode, void* newNode)
{
    auto* oldN = static_cast<SListNode*>(oldNode);
    auto* newN = static_cast<SListNode*>(newNode);
    // link is the address of the pointer that leads to the node, be it first or some next, so
    // replacing the first node needs no case of its own.
    for (SListNode** link = &list->first; *link != nullptr; link = &(*link)->next)
    {
        if (*link != oldN)
            continue;
        *link = newN;
        // The new node's own next is overwritten here, so it must not be in the list already.
        newN->next = oldN->next;
        oldN->next = nullptr;
        if (list->last == oldN)
            list->last = newN;
        return true;
    }
    return false;
}
