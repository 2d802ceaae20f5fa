// A small lexical reader over a zero-terminated text: numbers, tokens, runs of
// characters from a set. What it reads lands in its own 128-character buffer.
// Also the character classes the readers and parsers share, and a minimal
// intrusive singly linked list.
#pragma once

#include <cstddef>
#include <cstdint>

enum
{
    kTextScannerCapacity = 128,
    // A number read by TextScannerReadDouble/Float must be followed by a blank
    // or the end of the text.
    kTextScannerStrict = 0x1
};

struct TextScanner
{
    int64_t capacity;  // kTextScannerCapacity; at most capacity - 1 characters are kept
    int32_t flags;     // kTextScannerStrict or 0
    char* buffer;      // capacity + 1 characters, always terminated after a read
    char* cursor;      // write position in the buffer
};

void TextScannerInit(TextScanner* scanner);
void TextScannerFree(TextScanner* scanner);

// Every reader starts at the start of the buffer, advances *text past what it
// took and terminates the buffer.

// Blanks, then "-"*, digits, "."*, digits (at least one digit in the two runs),
// then an optional exponent ("e"/"E", one sign, at least one digit). No "+" in
// front. On success the number's text is in the buffer and *numberText (when
// numberText is not null) points at it.
bool TextScannerReadNumber(TextScanner* scanner, const char** text, const char** numberText);
// TextScannerReadNumber, then a locale-independent conversion.
bool TextScannerReadDouble(TextScanner* scanner, const char** text, double* out);
bool TextScannerReadFloat(TextScanner* scanner, const char** text, float* out);

// Skips spaces and tabs, then takes characters up to a blank or the end.
const char* TextScannerReadToken(TextScanner* scanner, const char** text);
// Takes spaces and tabs.
const char* TextScannerReadBlanks(TextScanner* scanner, const char** text);
// Takes spaces, tabs, CR and LF.
const char* TextScannerReadSpace(TextScanner* scanner, const char** text);
// Takes one character when it is in the set.
const char* TextScannerReadOneOf(TextScanner* scanner, const char** text, const char* set);
// Takes characters while they are in the set.
const char* TextScannerReadSpan(TextScanner* scanner, const char** text, const char* set);
// Takes characters until one is in the set or the text ends.
const char* TextScannerReadUntil(TextScanner* scanner, const char** text, const char* set);

// Building the buffer by hand.
void TextScannerAppend(TextScanner* scanner, const char* chars, size_t n);  // no terminator
void TextScannerPutChar(TextScanner* scanner, char c);
void TextScannerTerminate(TextScanner* scanner);
void TextScannerClear(TextScanner* scanner);

// Character classes (plain ASCII, independent of the locale).
bool TextIsBlank(char c);             // space, tab, CR, LF
bool TextIsDigit(char c);             // 0 to 9
bool TextIsIdentStart(char c);        // letter or underscore
bool TextIsIdentChar(char c);         // letter, digit or underscore
bool TextIsLettersOnly(const char* text);  // non-empty, only letters and underscores

// Intrusive singly linked list: a node is any record whose first field is
// the pointer to the next node.
struct SListNode
{
    SListNode* next;
};

struct SList
{
    SListNode* first;
    SListNode* last;
};

void SListInit(SList* list);
void SListAppend(SList* list, void* node);
// Puts newNode in the place of the first occurrence of oldNode and clears
// oldNode's link. False when oldNode is not in the list.
bool SListReplace(SList* list, void* oldNode, void* newNode);
