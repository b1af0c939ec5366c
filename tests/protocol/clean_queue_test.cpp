/*
 * Exercises CleanQueue, a fixed ring of N packet slots, and Cyclic, an unsigned counter that
 * wraps. put adds at the back and append at the front, get takes the oldest, get_last the newest,
 * and preview looks without taking; each returns false when the queue is full or empty. Taking a
 * value releases its slot's packet at once, while clear only resets the count and leaves packets
 * in their slots until a put overwrites them. Pool free counts show when packets are released.
 */
#include "protocol/clean_queue.h"
#include "protocol/packet.h"

#include <gtest/gtest.h>

namespace {

// reserve_head(0) takes a pool buffer first, since a null packet has nowhere to write the tag
// octet.
Packet tagged(unsigned char tag)
{
    Packet p;
    p.reserve_head(0);
    p.put8(tag);
    return p;
}

// The tags of every packet the queue gives, oldest first; the queue is empty afterwards.
template <unsigned N>
std::string drain(CleanQueue<Packet, N>& q)
{
    std::string tags;
    Packet p;
    // The pointer form of get; a reference form is also used by the tests below.
    while (q.get(&p))
        tags += char(p[0]);
    return tags;
}

TEST(CleanQueue, IsFirstInFirstOutUpToItsCapacity)
{
    // size() is the fixed capacity N and stays 7 whether the queue is full or drained; count() is
    // the number of values held.
    CleanQueue<Packet, 7> q;
    EXPECT_EQ(q.size(), 7u);
    for (char c = 'a'; c <= 'g'; ++c)
        EXPECT_TRUE(q.put(tagged(c)));
    // Both ends refuse a value once all seven slots are used.
    EXPECT_FALSE(q.put(tagged('h')));
    EXPECT_FALSE(q.append(tagged('h')));
    EXPECT_EQ(q.count(), 7u);

    Packet p;
    EXPECT_TRUE(q.get(p));
    EXPECT_EQ(p[0], 'a');
    // The freed slot is slot 0 again: the ring wraps.
    EXPECT_TRUE(q.put(tagged('h')));
    // One get and one put leave the queue full again, so the capacity is unchanged by wrapping.
    EXPECT_FALSE(q.put(tagged('i')));
    EXPECT_EQ(drain(q), "bcdefgh");
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.size(), 7u);
}

TEST(CleanQueue, AppendsInFrontAndTakesTheNewestFromTheBack)
{
    CleanQueue<Packet, 135> q;
    EXPECT_TRUE(q.append(tagged('x')));  // head moves to slot N - 1
    EXPECT_TRUE(q.put(tagged('y')));
    // Front to back the queue is now w, x, y, so get_last takes y, the value put at the back.
    EXPECT_TRUE(q.append(tagged('w')));
    Packet p;
    EXPECT_TRUE(q.get_last(&p));
    EXPECT_EQ(p[0], 'y');

    // Returning taken values to the front of another queue keeps their order.
    CleanQueue<Packet, 7> sent;
    for (char c : {'1', '2', '3'})
        sent.put(tagged(c));
    // get_last yields 3, 2, 1 and each is appended in front of the previous one, so the front ends
    // up 1, 2, 3 ahead of w and x.
    while (sent.get_last(&p))
        q.append(p);
    EXPECT_EQ(drain(q), "123wx");
}

TEST(CleanQueue, LeavesTheDestinationAloneWhenEmpty)
{
    CleanQueue<Packet, 7> q;
    Packet keep = tagged('k');
    // Every failed take on an empty queue leaves the destination untouched, so keep still holds
    // 'k', whose hex text is 6B.
    EXPECT_FALSE(q.get(&keep));
    EXPECT_FALSE(q.get_last(&keep));
    EXPECT_FALSE(q.preview(&keep));
    EXPECT_EQ(keep.text(), "6B");

    q.put(tagged('a'));
    // With a null destination preview only reports whether a value is there.
    EXPECT_TRUE(q.preview(nullptr));
    EXPECT_TRUE(q.preview(&keep));
    EXPECT_EQ(keep[0], 'a');
    // Previewing twice took nothing.
    EXPECT_EQ(q.count(), 1u);
}

TEST(CleanQueue, ReleasesASlotAsSoonAsItsValueIsTaken)
{
    // Each tagged packet holds one pool buffer, so the free count tracks which packets are still
    // alive.
    unsigned free = PacketPool::free_count();
    {
        CleanQueue<Packet, 327> q;
        q.put(tagged('a'));
        q.put(tagged('b'));
        EXPECT_EQ(PacketPool::free_count(), free - 2);
        Packet p;
        q.get(&p);
        EXPECT_EQ(p.use_count(), 1u);  // the queue keeps no reference
        // The queue gave up its reference on get, so dropping this last handle frees 'a''s buffer.
        p.clear();
        EXPECT_EQ(PacketPool::free_count(), free - 1);
    }
    // The destructor releases what is still queued.
    EXPECT_EQ(PacketPool::free_count(), free);
}

TEST(CleanQueue, ClearForgetsValuesButKeepsThemUntilOverwritten)
{
    unsigned free = PacketPool::free_count();
    CleanQueue<Packet, 7> q;
    q.put(tagged('a'));
    q.put(tagged('b'));
    // The count goes to zero but both packets stay in slots 0 and 1, so their buffers are still
    // held.
    q.clear();
    EXPECT_EQ(q.count(), 0u);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(PacketPool::free_count(), free - 2);
    // A put overwrites slot 0 and so releases the packet that was there.
    q.put(tagged('c'));
    // The new 'c' takes a buffer and 'a' in slot 0 gives one back, so the free count does not
    // move.
    EXPECT_EQ(PacketPool::free_count(), free - 2);
    EXPECT_EQ(drain(q), "c");
    EXPECT_EQ(PacketPool::free_count(), free - 1);  // 'b' is still in slot 1
}

TEST(CleanQueue, StepsIndexesAroundTheRing)
{
    CleanQueue<Packet, 120> q;
    // Indexes step modulo N: with N = 120, 119 + 1 wraps to 0 and 0 - 1 wraps to 119.
    EXPECT_EQ(q.inc_index(0), 1u);
    EXPECT_EQ(q.inc_index(119), 0u);
    EXPECT_EQ(q.dec_index(0), 119u);
    EXPECT_EQ(q.dec_index(5), 4u);
}

using Seq = Cyclic<unsigned int, 127u>;

// The parameter 127 is the largest value, so arithmetic is modulo 128: 130 becomes 2, 0 - 1
// becomes 127, 2 - 5 becomes 125 and 100 + 30 becomes 2.
TEST(Cyclic, CountsModulo128)
{
    EXPECT_EQ(unsigned(Seq(130)), 2u);
    EXPECT_EQ(unsigned(Seq(0) - Seq(1)), 127u);
    EXPECT_EQ(unsigned(Seq(2) - Seq(5)), 125u);
    EXPECT_EQ(unsigned(Seq(100) + Seq(30)), 2u);

    Seq s(127);
    // Incrementing 127 wraps to 0 and decrementing 0 wraps back; the postfix form returns the
    // value before the step.
    EXPECT_EQ(unsigned(++s), 0u);
    EXPECT_EQ(unsigned(--s), 127u);
    Seq old = s++;
    EXPECT_EQ(unsigned(old), 127u);
    EXPECT_EQ(unsigned(s), 0u);
    EXPECT_EQ(unsigned(Seq()), 0u);
}

TEST(Cyclic, TestsWhetherAValueLiesInAWindow)
{
    struct Case {
        unsigned a, b, c;
        bool inside;
    };
    const Case cases[] = {
        {125, 127, 2, true},  {125, 3, 2, false}, {5, 5, 5, true},   {5, 6, 5, false},
        {0, 0, 127, true},    {0, 127, 127, true}, {10, 9, 20, false}, {120, 1, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.a << " <= " << c.b << ") <= " << c.c);
        // The chained form asks whether b lies on the forward run from a to c, both ends included:
        // for 125, 127, 2 the run is 125 to 127 then 0 to 2, so true; for 5, 6, 5 it holds only 5,
        // so false.
        EXPECT_EQ((Seq(c.a) <= Seq(c.b)) <= Seq(c.c), c.inside);
    }
}

} // namespace
