/*
 * Tests Packet, a handle on a 65536-octet PacketPool buffer whose data sits between head room and
 * tail room. Copies of a handle share one buffer and a use count; a writable access through a
 * shared handle first gives that handle its own copy, while const reads work in place. Integers go
 * in low octet first by default and high octet first with the _b suffix; strings carry a one-octet
 * length. When the pool runs dry, allocating calls return false and count a failure, while misuse
 * ends the process with a printed assertion.
 */
#include "protocol/packet.h"

#include "framework/manual_clock.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A packet with `head` octets of head room holding `bytes`.
Packet make(std::vector<unsigned char> bytes, unsigned head = 16)
{
    Packet p;
    // On a null packet reserve_head takes the buffer and sets the head room; the test fails if the
    // pool is empty.
    EXPECT_TRUE(p.reserve_head(head));
    for (unsigned char b : bytes)
        p.put8(b);
    return p;
}

struct Room {
    unsigned head, length, tail;
    // All three fields are compared and printed, so a failed expectation shows the whole layout as
    // head/length/tail.
    bool operator==(const Room& o) const { return head == o.head && length == o.length && tail == o.tail; }
};
std::ostream& operator<<(std::ostream& os, const Room& r)
{
    return os << r.head << '/' << r.length << '/' << r.tail;
}
Room room(const Packet& p)
{
    return {p.headroom(), p.length(), p.tailroom()};
}

// The block a packet's buffer lives in.
unsigned block(const Packet& p)
{
    // index_of maps a data pointer to the number of the pool block it lies in, which lets tests
    // see which buffer was reused.
    return PacketPool::index_of(p.data());
}

// Takes every free buffer of the pool for the life of the object.
struct DrainedPool {
    DrainedPool()
    {
        // Each pass takes one buffer through reserve_head(0) until none are free; the buffers stay
        // taken until the object is destroyed.
        while (PacketPool::free_count() > 0) {
            held.emplace_back();
            held.back().reserve_head(0);
        }
    }
    std::vector<Packet> held;
};

TEST(PacketPool, ReusesBuffersFirstInFirstOut)
{
    unsigned free = PacketPool::free_count();
    // At least two buffers are needed, so that some other buffer is handed out before the one
    // given back.
    ASSERT_GT(free, 1u);
    unsigned freed;
    {
        Packet p = make({});
        freed = block(p);
        EXPECT_EQ(PacketPool::free_count(), free - 1);
    }
    EXPECT_EQ(PacketPool::free_count(), free);

    // Every other free buffer comes out before the one just given back.
    std::vector<Packet> taken(free - 1);
    for (Packet& p : taken) {
        ASSERT_TRUE(p.reserve_head(0));
        EXPECT_NE(block(p), freed);
    }
    Packet last = make({});
    // The returned buffer comes out last, after all older free buffers.
    EXPECT_EQ(block(last), freed);
    EXPECT_EQ(PacketPool::free_count(), 0u);
}

TEST(PacketRoom, ReservesHeadAndTailRoomOnAnEmptyPacket)
{
    struct Case {
        const char* name;
        std::function<void(Packet&)> build;
        Room expected;
    };
    // Head room, data and tail room always add up to 65536. On a null packet reserve_head(n) gives
    // head n and reserve_tail(n) gives tail n, the rest going to the other side; on an empty
    // packet each call shifts the window by n, taking it from the other side. Example: tail 6
    // gives head 65530, then head 4 makes it 65534 and leaves tail 2.
    const Case cases[] = {
        {"head 4 on null", [](Packet& p) { p.reserve_head(4); }, {4, 0, 65532}},
        {"head 4, then head 0", [](Packet& p) { p.reserve_head(4); p.reserve_head(0); }, {4, 0, 65532}},
        {"tail 0 on null", [](Packet& p) { p.reserve_tail(0); }, {65536, 0, 0}},
        {"tail 6 on null", [](Packet& p) { p.reserve_tail(6); }, {65530, 0, 6}},
        {"head 0, then head 4", [](Packet& p) { p.reserve_head(0); p.reserve_head(4); }, {4, 0, 65532}},
        {"head 10, then tail 6", [](Packet& p) { p.reserve_head(10); p.reserve_tail(6); }, {4, 0, 65532}},
        {"tail 6, then head 4", [](Packet& p) { p.reserve_tail(6); p.reserve_head(4); }, {65534, 0, 2}},
        {"head 65536 on null", [](Packet& p) { p.reserve_head(65536); }, {65536, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned free = PacketPool::free_count();
        Packet p;
        c.build(p);
        EXPECT_EQ(room(p), c.expected);
        EXPECT_EQ(p.use_count(), 1u);
        // Each case takes exactly one buffer, and p releases it at the end of the pass.
        EXPECT_EQ(PacketPool::free_count(), free - 1);
    }
}

TEST(PacketRoom, PutPushPullAndTrimMoveTheWindow)
{
    Packet p;
    p.reserve_head(8);
    // put(n) grows the data at the tail and returns where the new octets start, here the data
    // start because the packet was empty.
    unsigned char* where = p.put(3);
    EXPECT_EQ(where, p.data());
    EXPECT_EQ(room(p), (Room{8, 3, 65525}));
    // push(n) grows the data into the head room and returns the new data start.
    unsigned char* pushed = p.push(2);
    EXPECT_EQ(pushed, p.data());
    EXPECT_EQ(room(p), (Room{6, 5, 65525}));
    unsigned char* first = p.data();
    // pull(n) drops octets from the front and returns where they began.
    EXPECT_EQ(p.pull(1), first);
    EXPECT_EQ(room(p), (Room{7, 4, 65525}));
    // trim(n) drops octets from the end and returns the new tail, where the dropped octets began.
    unsigned char* trimmed = p.trim(4);
    EXPECT_EQ(trimmed, p.tail());
    EXPECT_EQ(room(p), (Room{7, 0, 65529}));
    EXPECT_TRUE(p.empty());
    // Emptied by pulls and trims, the packet still holds its buffer.
    EXPECT_FALSE(p.null());
}

TEST(PacketBytes, WritesAndReadsIntegersInTheirByteOrder)
{
    Packet p = make({});
    p.put16(0x1234);
    p.put16_b(0x1234);
    p.push16_b(0xABCD);
    p.push8(0x7F);
    // put16 wrote 0x1234 low octet first as 34 12 and put16_b high octet first as 12 34; pushes go
    // in front, the last push ending up first.
    EXPECT_EQ(p.text(), "7F AB CD 34 12 12 34");
    EXPECT_EQ(p.pull8(), 0x7F);
    EXPECT_EQ(p.pull16_b(), 0xABCD);
    EXPECT_EQ(p.pull16(), 0x1234);
    EXPECT_EQ(p.pull16_b(), 0x1234);
    EXPECT_TRUE(p.empty());

    // An empty packet reads zeros and loses nothing; a short one pads with 0.
    EXPECT_EQ(p.pull8(), 0);
    // Head room went 16 to 13 with the pushes and back to 20 after pulling all seven octets, and
    // the failed pull8 moved nothing.
    EXPECT_EQ(room(p), (Room{20, 0, 65516}));
    p.put8(0x05);
    // The single octet becomes the high octet and the missing low octet reads as 0; pull16_l takes
    // the same octet as the low one.
    EXPECT_EQ(p.pull16_b(), 0x0500);
    p.put8(0x05);
    EXPECT_EQ(p.pull16_l(), 0x0005);
}

TEST(PacketBytes, IndexesAndComparesByLength)
{
    Packet p = make({1, 2, 3});
    const Packet& view = p;
    EXPECT_EQ(view[2], 3);
    p[0] = 9;
    EXPECT_EQ(p.text(), "09 02 03");
    // p < n compares the length with n, so three octets are less than 4 but not less than 3.
    EXPECT_TRUE(p < 4);
    EXPECT_FALSE(p < 3);
    // A null packet has length 0, so it counts as empty and shorter than 1.
    EXPECT_TRUE(Packet() < 1);
    EXPECT_EQ(Packet().length(), 0u);
    EXPECT_TRUE(Packet().empty());
}

// Every writable access to a shared buffer gives the handle used a copy of its
// own; the other handle keeps the original octets, and both counts drop to 1.
TEST(PacketSharing, CopiesASharedBufferOnEveryWritableAccess)
{
    struct Case {
        const char* name;
        std::function<void(Packet&)> change;
        const char* after;  // the copy's octets afterwards
        int head;           // the copy's head room against the original's
    };
    const Case cases[] = {
        {"put8", [](Packet& q) { q.put8(5); }, "01 02 03 04 05", 0},
        {"put", [](Packet& q) { q.put(0); }, "01 02 03 04", 0},
        {"push8", [](Packet& q) { q.push8(0); }, "00 01 02 03 04", -1},
        {"pull", [](Packet& q) { q.pull(1); }, "02 03 04", 1},
        {"pull8", [](Packet& q) { q.pull8(); }, "02 03 04", 1},
        {"trim", [](Packet& q) { q.trim(2); }, "01 02", 0},
        {"data()", [](Packet& q) { q.data()[0] = 0xEE; }, "EE 02 03 04", 0},
        {"tail()", [](Packet& q) { q.tail()[-1] = 0xEE; }, "01 02 03 EE", 0},
        {"index", [](Packet& q) { q[1] = 0xEE; }, "01 EE 03 04", 0},
        {"reserve_head(0)", [](Packet& q) { q.reserve_head(0); }, "01 02 03 04", 0},
        {"put(string)", [](Packet& q) { q.put(std::string("A")); }, "01 02 03 04 01 41", 0},
        {"unshare", [](Packet& q) { EXPECT_TRUE(q.unshare()); }, "01 02 03 04", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packet p = make({1, 2, 3, 4});
        unsigned free = PacketPool::free_count();
        // Copying a handle shares the buffer, so both use counts read 2.
        Packet q = p;
        EXPECT_EQ(p.use_count(), 2u);
        c.change(q);
        EXPECT_EQ(q.text(), c.after);
        EXPECT_EQ(p.text(), "01 02 03 04");
        EXPECT_EQ(p.use_count(), 1u);
        EXPECT_EQ(q.use_count(), 1u);
        // Exactly one new buffer is taken, for the copy.
        EXPECT_EQ(PacketPool::free_count(), free - 1);
        // The copy starts with the original's head room; only the change itself shifts it, by one
        // octet for push8 or pull.
        EXPECT_EQ(int(q.headroom()) - int(p.headroom()), c.head);
    }
}

TEST(PacketSharing, ReadsASharedBufferInPlace)
{
    Packet p = make({1, 2, 3});
    unsigned free = PacketPool::free_count();
    // A const handle on a shared buffer: none of the reads below may copy it.
    const Packet q = p;
    EXPECT_EQ(q.data(), static_cast<const Packet&>(p).data());
    EXPECT_EQ(q[1], 2);
    EXPECT_EQ(q.tail() - q.data(), 3);
    EXPECT_EQ(q.text(), "01 02 03");
    std::ostringstream os;
    EXPECT_TRUE(q.dump_context(os));
    // sub takes its own buffer even from a const handle, and p keeps its count of 2.
    Packet s = q.sub(1, 1);
    EXPECT_EQ(p.use_count(), 2u);
    EXPECT_EQ(PacketPool::free_count(), free - 1);  // only the sub packet
}

TEST(PacketSharing, SharesAndReleasesByHandle)
{
    unsigned free = PacketPool::free_count();
    Packet p = make({1});
    Packet q;
    q = p;
    q = q;  // self-assignment keeps buffer and count
    EXPECT_EQ(p.use_count(), 2u);
    EXPECT_EQ(q.text(), "01");
    // clear drops only p's reference, so the buffer stays with q and nothing returns to the pool
    // yet.
    p.clear();
    EXPECT_TRUE(p.null());
    EXPECT_EQ(q.use_count(), 1u);
    EXPECT_EQ(PacketPool::free_count(), free - 1);
    // Assigning a null handle drops the last reference and frees the buffer.
    q = Packet();
    EXPECT_EQ(PacketPool::free_count(), free);
}

TEST(PacketCopies, SubTakesItsOwnCopyOfARange)
{
    Packet p = make({1, 2, 3, 4}, 10);
    // The arguments are length then start: two octets from offset 1. The copy keeps the same
    // offset in its own buffer, so head room is 10 + 1 = 11.
    Packet s = p.sub(2, 1);
    EXPECT_EQ(s.text(), "02 03");
    EXPECT_EQ(room(s), (Room{11, 2, 65523}));
    // Writing the sub packet leaves the source alone.
    s[0] = 9;
    EXPECT_EQ(p.text(), "01 02 03 04");
    // A zero length gives an empty packet; start 0 with the full length gives the whole data.
    EXPECT_EQ(p.sub(0, 4).text(), "");
    EXPECT_EQ(p.sub(4, 0).text(), "01 02 03 04");
}

TEST(PacketCopies, AppendsAnotherPacketEvenItself)
{
    Packet p = make({1, 2});
    p.put(make({3}));
    // Appending a null packet adds nothing.
    p.put(Packet());
    EXPECT_EQ(p.text(), "01 02 03");
    Packet shared = p;
    // Appending a packet to itself doubles its data; p shared its buffer, so it copied first and
    // the other handle keeps the three octets.
    p.put(p);
    EXPECT_EQ(p.text(), "01 02 03 01 02 03");
    EXPECT_EQ(shared.text(), "01 02 03");
}

TEST(PacketText, KeepsTheLengthOctetTrueToTheCharactersWritten)
{
    struct Case {
        size_t size;
        unsigned char length_octet;
        size_t read_back;
    };
    // Strings longer than 255 characters are cut to 255 so the length octet matches what was
    // written: 300 characters write 255 of them after an octet of 255.
    const Case cases[] = {{0, 0, 0}, {5, 5, 5}, {255, 255, 255}, {256, 255, 255}, {300, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string s;
        for (size_t i = 0; i < c.size; ++i)
            s += char('a' + i % 26);
        Packet p = make({});
        p.put(s);
        EXPECT_EQ(p.length(), 1 + c.read_back);
        EXPECT_EQ(p[0], c.length_octet);
        EXPECT_EQ(p.pull_string(), s.substr(0, c.read_back));
        EXPECT_TRUE(p.empty());
    }
    // A length octet promising more than there is reads zeros.
    Packet p = make({3, 'a'});
    // The length octet promises three characters but only one follows; the missing two read as
    // zero octets.
    EXPECT_EQ(p.pull_string(), std::string("a\0\0", 3));
}

TEST(PacketText, PrintsHexAndRoom)
{
    // A null packet prints "(null)", an empty one nothing.
    EXPECT_EQ(Packet().text(), "(null)");
    EXPECT_EQ(make({}).text(), "");
    Packet p = make({0x03, 0x00, 0x00, 0x0A}, 4);
    EXPECT_EQ(p.text(), "03 00 00 0A");
    std::ostringstream os;
    os << p << '|';
    EXPECT_TRUE(p.dump(os));
    os << '|';
    EXPECT_TRUE(p.dump_context(os));
    os << '|' << 26;
    // operator<< writes the spaced upper-case hex text, dump the room line and dump_context the
    // octets in lower-case hex without padding; the trailing 26 shows the stream is back to
    // decimal afterwards.
    EXPECT_EQ(os.str(), "03 00 00 0A|head=4, data=4, tail=65528|dump: 3 0 0 a|26");

    std::ostringstream none;
    // A null packet dumps nothing and reports false; an empty one reports true but writes nothing.
    EXPECT_FALSE(Packet().dump(none));
    EXPECT_FALSE(Packet().dump_context(none));
    EXPECT_TRUE(make({}).dump_context(none));
    EXPECT_EQ(none.str(), "");
}

TEST(PacketPoolShortage, ReportsAnEmptyPoolInsteadOfEndingTheProcess)
{
    Packet shared = make({1, 2});
    Packet other = shared;
    DrainedPool drained;
    unsigned failures = Packet::allocation_failures();

    Packet p;
    EXPECT_FALSE(p.reserve_head(4));
    EXPECT_TRUE(p.null());
    EXPECT_FALSE(p.reserve_tail(0));
    // sub on a shared buffer needs a new buffer too, so with none free it yields a null packet.
    EXPECT_TRUE(shared.sub(1, 0).null());
    // unshare fails and leaves both handles on the shared buffer.
    EXPECT_FALSE(other.unshare());
    EXPECT_EQ(other.use_count(), 2u);
    EXPECT_EQ(Packet::allocation_failures(), failures + 4);

    // One buffer back, and allocation works again.
    drained.held.pop_back();
    // The single buffer given back is taken at once, emptying the pool again.
    EXPECT_TRUE(p.reserve_head(4));
    EXPECT_EQ(PacketPool::free_count(), 0u);
}

TEST(PacketPoolShortage, RateLimitsTheDropReport)
{
    Mux::ManualClock clock;
    PacketDropReport drops;
    testsupport::Capture err(std::cerr);
    // Only the first drop is printed; drops within the next 999 clock ticks are counted silently.
    drops.report("first", 10);
    clock.advance(999);
    drops.report("second", 20);
    drops.report("third", 30);
    clock.advance(1);
    // 1000 ticks after the last line, so this drop is printed, with the two held back in between
    // counted in.
    drops.report("fourth", 40);
    clock.advance(5000);
    drops.report("fifth", 50);
    // Every report is counted, printed or not.
    EXPECT_EQ(drops.drops(), 5u);
    std::string text = err.text();
    EXPECT_EQ(text,
              "first: packet pool exhausted, dropped 10 octets\n"
              "fourth: packet pool exhausted, dropped 40 octets (2 more drops since the last report)\n"
              "fifth: packet pool exhausted, dropped 50 octets\n");
}

// ---- misuse ends the process with the packet assertion

using PacketDeathTest = ::testing::Test;

TEST_F(PacketDeathTest, EndsTheProcessOnMisuseWithTheAssertionText)
{
    struct Case {
        const char* name;
        std::function<void()> misuse;
        const char* printout;
    };
    // Each printout is a regular expression, which is why parentheses and plus signs are escaped;
    // a full printout is the header line, the broken condition and the packet's room line and
    // dump. Sizes over the 65536-octet area and out-of-range indexes or ranges end the process
    // instead of returning false.
    const Case cases[] = {
        {"push without room", [] { Packet p = make({0xAB}, 0); p.push(1); },
         "PACKET ASSERTION FAILED!\nlen<=_headroom\\(\\)\nhead=0, data=1, tail=65535\ndump:\n ab\n\n"},
        {"put on null", [] { Packet p; p.put(1); }, "PACKET ASSERTION FAILED!\nnull packet\n\\(null\\)\n\n"},
        {"put beyond the tail room", [] { Packet p; p.reserve_tail(2); p.put(3); },
         "PACKET ASSERTION FAILED!\nlen<=_tailroom\\(\\)\nhead=65534, data=0, tail=2\n\n"},
        {"pull beyond the data", [] { Packet p = make({1}); p.pull(2); }, "len<=_length\\(\\)"},
        {"trim beyond the data", [] { Packet p = make({1}); p.trim(2); }, "len<=_length\\(\\)"},
        {"index out of range", [] { Packet p = make({1}); p[1] = 0; }, "index out of range"},
        {"negative index", [] { const Packet p = make({1}); (void)p[-1]; }, "index out of range"},
        {"sub start", [] { make({1}).sub(0, 2); }, "start<=_length\\(\\)"},
        {"sub length", [] { make({1, 2}).sub(2, 1); }, "start\\+len<=_length\\(\\)"},
        {"reserve_head too big", [] { Packet p; p.reserve_head(65537); }, "length>packet_max_size"},
        {"reserve_head beyond the area", [] { Packet p; p.reserve_head(10); p.reserve_head(65530); },
         "new_len>packet_max_size"},
        {"reserve_tail too big", [] { Packet p; p.reserve_tail(65537); }, "len>packet_max_size"},
        {"reserve_tail beyond the area", [] { Packet p; p.reserve_tail(10); p.reserve_tail(65530); },
         "_tailroom\\(\\)\\+len <= packet_max_size"},
        {"data of null", [] { Packet p; p.data(); }, "null packet"},
        {"tailroom of null", [] { Packet().tailroom(); }, "null packet"},
        {"pull8 of null", [] { Packet().pull8(); }, "null packet"},
        {"copy of a shared buffer with the pool empty",
         [] {
             Packet p = make({1});
             Packet q = p;
             DrainedPool drained;
             // put8 through a shared handle must copy the buffer first, and with the pool empty
             // that ends the process instead of returning false as reserve_head does.
             q.put8(2);
         },
         "PACKET ASSERTION FAILED!\npacket pool exhausted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.misuse(), c.printout);
    }
}

} // namespace
