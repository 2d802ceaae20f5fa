// What the two halves of the log share: line formatting and direct output
// (HvLog.cpp), and the ring of queued lines with the repeat sites
// (HvLogQueue.cpp). Not for use outside the log.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace hvlog
{
bool HasWriter();
// Formats one decorated line into line (kHvLogLineSize + 1 bytes); returns
// where the message starts in it.
size_t FormatLine(char* line, const char* tag, const char* format, va_list args);
// Hands a finished line to the writer and flushes it when its level asks for
// that. Only on a thread that may block.
void WriteLine(int level, const char* line);
// FormatLine, then WriteLine.
void WriteFormatted(const char* tag, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Copies the line into the ring; false when the ring was full and the line
// was dropped (and counted). Any thread; no lock, no allocation.
bool Enqueue(int level, const char* line);

enum class Reports
{
    None,  // the queued lines only
    Due,   // and the dropped count and the repeat counts that are due
    All    // and every repeat count, now
};
// Writes the queued lines in their order, then the reports asked for. Only
// one thread drains at a time; a second one returns at once.
void Drain(Reports reports);
}
