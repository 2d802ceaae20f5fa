/*
 * Drives the metering FIFO through its C functions. A push stamps an event with the sample counter
 * divided by the rate and queues it in its channel's ring, an advance moves the counter, and a pop
 * takes events out oldest first. A full ring refuses the new event and keeps what it holds, which
 * the tests check against fixed numbers and a plain queue. The last test runs one pushing and one
 * popping thread at once.
 */
#include "MeterFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct FifoDeleter
{
    void operator()(MeterFifo* f) const { MeterFifoFree(f); }
};
using FifoPtr = std::unique_ptr<MeterFifo, FifoDeleter>;

FifoPtr MakeFifo(float rate, int channels, int capacity)
{
    return FifoPtr(MeterFifoCreate(rate, channels, capacity));
}

std::vector<MeterEvent> PopAll(MeterFifo* f, int channel, int ask)
{
    std::vector<MeterEvent> out(static_cast<size_t>(ask > 0 ? ask : 1));
    // Goes in as the room in the buffer and comes back as the number of events written. A refused
    // pop must set it to 0: a count still at -5 would become a huge size in the resize below.
    int count = ask;
    MeterFifoPop(f, channel, out.data(), &count);
    out.resize(static_cast<size_t>(count));
    return out;
}

}  // namespace

TEST(MeterFifo, CreatesEmptyRingsOfTwelveByteEntries)
{
    FifoPtr f = MakeFifo(48000.0f, 2, 1600);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->numChannels, 2);
    EXPECT_EQ(f->sampleRate, 48000.0f);
    EXPECT_EQ(f->sampleCounter, 0u);
    for (int c = 0; c < 2; ++c) {
        ASSERT_NE(f->rings[c], nullptr);
        EXPECT_EQ(f->rings[c]->entrySize, 12u);
        EXPECT_EQ(f->rings[c]->capacity, 1600);
        EXPECT_EQ(f->rings[c]->count.load(), 0);
    }
    EXPECT_EQ(f->rings[2], nullptr);
}

// At 1000 samples per second each advance of 100 adds 0.1 s, so the events are stamped 0.0, 0.1,
// 0.2 and 0.3. The fifth push, value 4, finds all four places taken.
TEST(MeterFifo, FullRingKeepsTheOldestEventsAndDropsTheNewest)
{
    FifoPtr f = MakeFifo(1000.0f, 1, 4);
    for (int i = 0; i < 5; ++i) {
        MeterFifoPush(f.get(), 0, kEventLevel, static_cast<float>(i));
        MeterFifoAdvance(f.get(), 100);
    }
    const std::vector<MeterEvent> got = PopAll(f.get(), 0, 10);
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].value, static_cast<float>(i));
        EXPECT_EQ(got[i].type, kEventLevel);
        EXPECT_FLOAT_EQ(got[i].time, 0.1f * static_cast<float>(i));
    }
}

TEST(MeterFifo, PopReturnsWhatIsThereAndThenNothing)
{
    FifoPtr f = MakeFifo(48000.0f, 1, 5333);
    for (int i = 0; i < 50; ++i)
        MeterFifoPush(f.get(), 0, kEventGain, -1.0f * static_cast<float>(i));
    EXPECT_EQ(PopAll(f.get(), 0, 200).size(), 50u);
    EXPECT_EQ(PopAll(f.get(), 0, 200).size(), 0u);
}

TEST(MeterFifo, BadChannelOrCountReturnsNoEvents)
{
    FifoPtr f = MakeFifo(48000.0f, 1, 8);
    MeterFifoPush(f.get(), 0, kEventLevel, 1.0f);
    for (int channel : { 1, -1, 8 })
        EXPECT_EQ(PopAll(f.get(), channel, 10).size(), 0u) << channel;
    for (int ask : { 0, -5 })
        EXPECT_EQ(PopAll(f.get(), 0, ask).size(), 0u) << ask;
    // The event pushed at the start is still there, so none of the refused pops consumed it.
    EXPECT_EQ(PopAll(f.get(), 0, 10).size(), 1u);
}

// A channel outside the FIFO is dropped on push rather than written through
// a missing or foreign ring.
TEST(MeterFifo, PushToAChannelOutsideTheFifoIsDropped)
{
    FifoPtr f = MakeFifo(48000.0f, 2, 8);
    for (int channel : { 2, 7, 8, 100, -1 })
        MeterFifoPush(f.get(), channel, kEventLevel, 1.0f);
    EXPECT_EQ(f->rings[0]->count.load(), 0);
    EXPECT_EQ(f->rings[1]->count.load(), 0);
}

TEST(MeterFifo, ChannelCountIsLimitedToEightRings)
{
    // The count of 12 is cut to 8, so channel 7 is the last usable one, and 9 is dropped on push
    // and empty on pop.
    FifoPtr f = MakeFifo(48000.0f, 12, 4);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->numChannels, 8);
    MeterFifoPush(f.get(), 7, kEventClick, 3.0f);
    MeterFifoPush(f.get(), 9, kEventClick, 3.0f);
    EXPECT_EQ(PopAll(f.get(), 7, 4).size(), 1u);
    EXPECT_EQ(PopAll(f.get(), 9, 4).size(), 0u);

    FifoPtr none = MakeFifo(48000.0f, -1, 4);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->numChannels, 0);
    MeterFifoPush(none.get(), 0, kEventLevel, 1.0f);
}

TEST(MeterFifo, EventsAreStampedWithTheSecondsOfTheCounter)
{
    FifoPtr f = MakeFifo(48000.0f, 1, 8);
    // 48000 samples at 48000 per second make 1.0 s. The stamp is fixed at the push, so the later
    // time reset leaves the first event at 1.0 and only the second reads 0.0.
    MeterFifoAdvance(f.get(), 48000);
    MeterFifoPush(f.get(), 0, kEventLevel, -20.0f);
    MeterFifoResetTime(f.get());
    MeterFifoPush(f.get(), 0, kEventReset, 0.0f);
    const std::vector<MeterEvent> got = PopAll(f.get(), 0, 8);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].time, 1.0f);
    EXPECT_EQ(got[0].value, -20.0f);
    EXPECT_EQ(got[1].time, 0.0f);
    EXPECT_EQ(got[1].type, kEventReset);
}

// Past 2^24 samples a float counter can no longer count single samples; the
// stamp is still the exact quotient rounded once.
TEST(MeterFifo, TimeStampsKeepTheirPrecisionPastTwoToTheTwentyFourSamples)
{
    const float rate = 48000.0f;
    const uint64_t counters[] = { (1u << 24) + 1, (1ull << 33) + 12345, 48000ull * 3600 * 24 * 7 + 1 };
    // 2^24 + 1 is 16777217, which a float rounds to 16777216. The assertion makes sure that this
    // counter gives a different stamp by the float route; otherwise the comparison below could not
    // tell the two apart.
    const float viaFloat = static_cast<float>(counters[0]) / rate;
    ASSERT_NE(viaFloat, static_cast<float>(static_cast<double>(counters[0]) / rate));
    for (uint64_t counter : counters) {
        FifoPtr f = MakeFifo(rate, 1, 2);
        MeterFifoAdvance(f.get(), static_cast<int64_t>(counter));
        EXPECT_EQ(f->sampleCounter, counter);
        MeterFifoPush(f.get(), 0, kEventLevel, 0.0f);
        const std::vector<MeterEvent> got = PopAll(f.get(), 0, 2);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].time, static_cast<float>(static_cast<double>(counter) / rate)) << counter;
    }
}

TEST(MeterFifo, NonPositiveSampleRateGivesTheGuardedQuotient)
{
    FifoPtr f = MakeFifo(0.0f, 1, 2);
    ASSERT_NE(f, nullptr);
    MeterFifoAdvance(f.get(), 10);
    MeterFifoPush(f.get(), 0, kEventLevel, 0.0f);
    EXPECT_EQ(PopAll(f.get(), 0, 2).at(0).time, 1e10f);
}

// Pushes and pops of varying sizes walk the indices round the storage many
// times; a plain queue of capacity 7 says what must come out.
TEST(MeterFifo, OrderIsKeptWhenTheIndicesWrap)
{
    const size_t capacity = 7;
    FifoPtr f = MakeFifo(48000.0f, 1, static_cast<int>(capacity));
    std::deque<float> model;
    int next = 0;
    for (int round = 0; round < 40; ++round) {
        // Over the 40 rounds this pushes 136 events, while the pops ask for 120. The ring can keep
        // only 7 of the excess, so some pushes must meet a full ring and the drop rule is tested
        // along with the wrap.
        const int pushes = 1 + round % 6;
        for (int i = 0; i < pushes; ++i, ++next) {
            MeterFifoPush(f.get(), 0, kEventLevel, static_cast<float>(next));
            if (model.size() < capacity)
                model.push_back(static_cast<float>(next));
        }
        for (const MeterEvent& e : PopAll(f.get(), 0, 1 + (round * 3) % 5)) {
            ASSERT_FALSE(model.empty());
            EXPECT_EQ(e.value, model.front()) << round;
            model.pop_front();
        }
    }
    // At most 7 events can remain, so asking for 10 empties the ring.
    const std::vector<MeterEvent> rest = PopAll(f.get(), 0, 10);
    ASSERT_EQ(rest.size(), model.size());
    for (size_t k = 0; k < rest.size(); ++k)
        EXPECT_EQ(rest[k].value, model[k]);
}

// The whole capacity is usable: a ring of 2 takes two events and refuses the third.
TEST(MeterRing, PushRefusesAFullRingAndPopAnEmptyOne)
{
    MeterRing* ring = MeterRingCreate(2);
    ASSERT_NE(ring, nullptr);
    const MeterEvent a = { 0.5f, kEventClick, 1.0f }, b = { 0.6f, kEventOnset, 0.0f }, c = { 0.7f, kEventGain, 2.0f };
    EXPECT_EQ(MeterRingPush(ring, &a), 1);
    EXPECT_EQ(MeterRingPush(ring, &b), 1);
    EXPECT_EQ(MeterRingPush(ring, &c), 0);
    MeterEvent out = {};
    EXPECT_EQ(MeterRingPop(ring, &out), 1);
    EXPECT_EQ(out.time, 0.5f);
    EXPECT_EQ(MeterRingPop(ring, &out), 1);
    EXPECT_EQ(out.type, kEventOnset);
    EXPECT_EQ(MeterRingPop(ring, &out), 0);
    MeterRingFree(ring);

    // A ring of capacity 0 can be created, but it is full from the start.
    MeterRing* empty = MeterRingCreate(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(MeterRingPush(empty, &a), 0);
    MeterRingFree(empty);
}

// One producer and one consumer on their own threads: every event arrives at
// most once, in order, intact; the rest were dropped on a full ring.
TEST(MeterFifo, ProducerAndConsumerThreadsPassEventsInOrder)
{
    FifoPtr f = MakeFifo(48000.0f, 1, 64);
    const int total = 200000;
    std::atomic<bool> done{ false };
    std::thread producer([&] {
        for (int i = 1; i <= total; ++i) {
            MeterFifoPush(f.get(), 0, kEventLevel, static_cast<float>(i));
            // The counter moves on even after a refused push, so value i carries the time (i - 1)
            // / 48000 and the consumer can check the stamp from the value alone.
            MeterFifoAdvance(f.get(), 1);
        }
        done.store(true);
    });
    int last = 0;
    int received = 0;
    bool ordered = true;
    std::vector<MeterEvent> batch(200);
    for (;;) {
        // The flag is read before the pop. If it was already set, every push has happened and an
        // empty pop is final; read afterwards, it could hide events pushed between the empty pop
        // and the flag.
        const bool finished = done.load();
        int count = 200;
        MeterFifoPop(f.get(), 0, batch.data(), &count);
        for (int k = 0; k < count; ++k) {
            const int v = static_cast<int>(batch[k].value);
            // Gaps in the values are allowed, since a full ring drops events, but a repeat or a
            // step back fails v > last. Floats hold whole numbers up to 200000 exactly, so the
            // cast loses nothing.
            ordered = ordered && v > last && batch[k].type == kEventLevel &&
                      batch[k].time == static_cast<float>((v - 1) / 48000.0);
            last = v;
        }
        received += count;
        if (finished && count == 0)
            break;
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_GT(received, 0);
    EXPECT_LE(received, total);
}
