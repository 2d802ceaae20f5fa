// Lines of threads that may not block, and lines that repeat.
//
// The ring is a bounded multi-producer queue of line slots in static storage
// (one sequence number per slot): a producer takes a position with one
// compare-and-swap, copies its line into the slot and publishes it; it never
// waits, and a full ring drops the line. One drainer at a time reads the
// slots in order on a thread that may block.
//
// Repeat sites list themselves, once, at the head of a lock-free list that
// only ever grows (the sites are statics of the module, as the list is).
#include "HvLog.h"

#include "HvLogInternal.h"
#include "HvPlatform.h"

#include <atomic>
#include <cstring>

namespace
{
static_assert((kHvLogQueueSlots & (kHvLogQueueSlots - 1)) == 0, "the positions wrap: a power of two");

struct QueueSlot
{
    // The position this slot waits for, less the slot's index: zero, as
    // static storage starts, means "free for position index".
    std::atomic<uint32_t> sequence { 0 };
    int level = 0;
    char line[kHvLogLineSize + 1] = {};
};

QueueSlot gSlots[kHvLogQueueSlots];
std::atomic<uint32_t> gEnqueuePos { 0 };
std::atomic<uint32_t> gDequeuePos { 0 };  // the drainer's alone
std::atomic<uint32_t> gDropped { 0 };
std::atomic_flag gDraining = ATOMIC_FLAG_INIT;

std::atomic<HvLogRepeatSite*> gSites { nullptr };
std::atomic<HvLogClock> gClock { nullptr };

uint32_t IndexOf(uint32_t position)
{
    return position & (kHvLogQueueSlots - 1);
}

// The slot's sequence as a position: what its producer or drainer waits for.
uint32_t SequenceOf(const QueueSlot& slot, uint32_t index)
{
    return slot.sequence.load(std::memory_order_acquire) + index;
}

void SetSequence(QueueSlot& slot, uint32_t index, uint32_t position)
{
    slot.sequence.store(position - index, std::memory_order_release);
}

void AddSaturating(std::atomic<uint32_t>& count)
{
    uint32_t n = count.load(std::memory_order_relaxed);
    while (n < UINT32_MAX && !count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed))
    {
    }
}

// Takes the oldest published line into line; false when there is none (or
// its producer has not finished copying it yet).
bool Dequeue(int* level, char* line)
{
    const uint32_t position = gDequeuePos.load(std::memory_order_relaxed);
    const uint32_t index = IndexOf(position);
    QueueSlot& slot = gSlots[index];
    if (SequenceOf(slot, index) != position + 1)
        return false;
    *level = slot.level;
    memcpy(line, slot.line, sizeof slot.line);
    gDequeuePos.store(position + 1, std::memory_order_relaxed);
    SetSequence(slot, index, position + kHvLogQueueSlots);  // free for the next round
    return true;
}

void WriteQueued()
{
    int level = 0;
    char line[kHvLogLineSize + 1];
    while (Dequeue(&level, line))
        hvlog::WriteLine(level, line);
}

void ReportDropped()
{
    const uint32_t dropped = gDropped.exchange(0, std::memory_order_relaxed);
    if (dropped > 0)
        hvlog::WriteFormatted("HvLog", kHvLogError, "%d log lines dropped", static_cast<int>(dropped));
}

int64_t SystemMilliseconds()
{
    const int64_t frequency = HvPlatformCounterFrequency();
    const int64_t perMillisecond = frequency >= 1000 ? frequency / 1000 : 1;
    return HvPlatformCounter() / perMillisecond;
}

int64_t NowMs()
{
    const HvLogClock clock = gClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : SystemMilliseconds();
}

void ListSite(HvLogRepeatSite* site)
{
    if (site->listed.exchange(true, std::memory_order_acq_rel))
        return;
    HvLogRepeatSite* head = gSites.load(std::memory_order_relaxed);
    do
        site->next = head;
    while (!gSites.compare_exchange_weak(head, site, std::memory_order_release, std::memory_order_relaxed));
}

// The first line of the message, cut to the site's text.
void Describe(HvLogRepeatSite* site, const char* tag, int level, const char* message)
{
    size_t n = 0;
    while (n + 1 < sizeof site->text && message[n] != '\0' && message[n] != '\n' && message[n] != '\r')
    {
        site->text[n] = message[n];
        ++n;
    }
    site->text[n] = '\0';
    site->tag = tag;
    site->level = level;
    site->described.store(true, std::memory_order_release);
}

// Reports the site's count when its time has come (or always), and lets its
// next line be written again.
void ReportSite(HvLogRepeatSite* site, int64_t now, bool always)
{
    if (!site->described.load(std::memory_order_acquire))
        return;  // not written yet, or its writer is still describing it
    if (!always && now - site->writtenAtMs.load(std::memory_order_relaxed) < kHvLogRepeatReportMs)
        return;
    // Copied first: once the site is free, a new line may describe it anew.
    char text[kHvLogRepeatTextSize];
    memcpy(text, site->text, sizeof text);
    const char* tag = site->tag;
    const int level = site->level;
    const uint32_t repeats = site->repeats.exchange(0, std::memory_order_acq_rel);
    site->described.store(false, std::memory_order_relaxed);
    site->state.store(0, std::memory_order_release);
    if (repeats > 0)
        hvlog::WriteFormatted(tag, level, "%s ... repeated %u more times", text, static_cast<unsigned>(repeats));
}

void ReportRepeats(bool always)
{
    const int64_t now = NowMs();
    for (HvLogRepeatSite* site = gSites.load(std::memory_order_acquire); site != nullptr; site = site->next)
        ReportSite(site, now, always);
}
}

bool hvlog::Enqueue(int level, const char* line)
{
    uint32_t position = gEnqueuePos.load(std::memory_order_relaxed);
    for (;;)
    {
        QueueSlot& slot = gSlots[IndexOf(position)];
        const int32_t lag = static_cast<int32_t>(SequenceOf(slot, IndexOf(position)) - position);
        if (lag == 0)
        {
            if (gEnqueuePos.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (lag < 0)
        {
            // The slot still holds the line of the previous round: full.
            AddSaturating(gDropped);
            return false;
        }
        else
            position = gEnqueuePos.load(std::memory_order_relaxed);
    }
    QueueSlot& slot = gSlots[IndexOf(position)];
    slot.level = level;
    HvLogStrCopy(slot.line, line, sizeof slot.line);
    SetSequence(slot, IndexOf(position), position + 1);
    return true;
}

void hvlog::Drain(Reports reports)
{
    if (gDraining.test_and_set(std::memory_order_acquire))
        return;
    WriteQueued();
    if (reports != Reports::None)
    {
        ReportDropped();
        ReportRepeats(reports == Reports::All);
    }
    gDraining.clear(std::memory_order_release);
}

void HvLogSetClock(HvLogClock clock)
{
    gClock.store(clock, std::memory_order_release);
}

bool HvLogRepeatClaim(HvLogRepeatSite* site)
{
    if (!hvlog::HasWriter())
        return false;
    ListSite(site);
    int idle = 0;
    if (site->state.compare_exchange_strong(idle, 1, std::memory_order_acquire, std::memory_order_relaxed))
    {
        site->writtenAtMs.store(NowMs(), std::memory_order_relaxed);
        return true;
    }
    AddSaturating(site->repeats);
    return false;
}

void HvLogRepeatWrite(HvLogRepeatSite* site, const char* tag, int level, const char* format, ...)
{
    char line[kHvLogLineSize + 1];
    va_list args;
    va_start(args, format);
    const size_t messageStart = hvlog::FormatLine(line, tag, format, args);
    va_end(args);
    Describe(site, tag, level, line + messageStart);
    HvLogOutput(level, line);
}
