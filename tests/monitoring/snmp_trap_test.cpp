// The SNMPv2c trap builder: its BER encoders against hand-made octets, the
// layout of a whole trap, the request ids and the order of its calls.
// snmp_trap_oracle_test.py checks the same traps with snmptrapd and tshark.

#include "framework/config/inifile.h"
#include "monitoring/snmp_trap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Reads whitespace-separated hex pairs into octets, so expectations can be written as they appear
// in a dump.
Bytes hex(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    unsigned octet;
    while (in >> std::hex >> octet)
        out.push_back(static_cast<unsigned char>(octet));
    return out;
}

// One value encoder at work on a roomy buffer; empty when refused.
template <class Build>
Bytes built(Build build, unsigned room = 64)
{
    unsigned char buffer[SnmpTrap::bufferSize] = {};
    unsigned left = room;
    unsigned char* end = build(buffer, &left);
    if (!end)
        return {};
    // The build must lower the room by exactly the number of octets it wrote.
    EXPECT_EQ(left, room - unsigned(end - buffer));
    return Bytes(buffer, end);
}

Bytes integer(int32_t value)
{
    return built([&](unsigned char* p, unsigned* room) { return asn_build_int(p, room, 0x02, &value, 4); });
}

Bytes counter(uint32_t value, unsigned char type = 0x41)
{
    return built([&](unsigned char* p, unsigned* room) { return asn_build_unsigned_int(p, room, type, &value, 4); });
}

Bytes objid(std::vector<int> arcs)
{
    return built([&](unsigned char* p, unsigned* room) {
        return asn_build_objid(p, room, 0x06, arcs.data(), unsigned(arcs.size()));
    }, 1024);
}

TEST(SnmpTrapEncoders, Integers)
{
    struct Case {
        int32_t value;
        const char* octets;
    } cases[] = {
        {0, "02 01 00"},           {127, "02 01 7F"},          {128, "02 02 00 80"},
        {-1, "02 01 FF"},          {-128, "02 01 80"},         {-129, "02 02 FF 7F"},
        {0x7FFFFF, "02 03 7F FF FF"}, {0x800000, "02 04 00 80 00 00"},
        {INT32_MIN, "02 04 80 00 00 00"}, {INT32_MAX, "02 04 7F FF FF FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(integer(c.value), hex(c.octets)) << c.value;
    int32_t one = 1;
    unsigned room = 64;
    unsigned char buffer[16];
    // Any size other than four is refused with null.
    EXPECT_EQ(asn_build_int(buffer, &room, 0x02, &one, 2), nullptr) << "only four-octet values";
}

// A leading zero octet wherever the top bit of the first octet would be set:
// the contents are a two's-complement number, so 80 alone would read -128.
TEST(SnmpTrapEncoders, UnsignedValuesStayPositive)
{
    struct Case {
        uint32_t value;
        unsigned char type;
        const char* octets;
    } cases[] = {
        {0, 0x41, "41 01 00"},
        {100, 0x43, "43 01 64"},
        {127, 0x42, "42 01 7F"},
        {128, 0x41, "41 02 00 80"},
        {0x8000, 0x41, "41 03 00 80 00"},
        {0x7FFF, 0x41, "41 02 7F FF"},
        {0x7FFFFF, 0x47, "47 03 7F FF FF"},
        {0x800000, 0x41, "41 04 00 80 00 00"},
        {0x7FFFFFFF, 0x41, "41 04 7F FF FF FF"},
        {0x80000000, 0x41, "41 05 00 80 00 00 00"},
        {0xFFFFFFFF, 0x41, "41 05 00 FF FF FF FF"},
    };
    // The type octet passes through unchanged, so one encoder serves every unsigned application
    // tag tried here.
    for (const Case& c : cases)
        EXPECT_EQ(counter(c.value, c.type), hex(c.octets)) << std::hex << c.value;
}

TEST(SnmpTrapEncoders, ObjectIdentifiers)
{
    // The first two arcs share one octet, 40 times the first plus the second: 1.3 gives 43 (2B),
    // and 2.100 gives 180, written 81 34 in base 128. A lone arc is taken with a second arc of 0,
    // and no arcs give a single 00. A first arc above 2, a second arc of 40 or more under 0 or 1,
    // or a negative arc among the first two is refused, while a later -1 is encoded as 4294967295.
    struct Case {
        std::vector<int> arcs;
        const char* octets; // null: refused
    } cases[] = {
        {{}, "06 01 00"},
        {{1}, "06 01 28"},
        {{2}, "06 01 50"},
        {{1, 3}, "06 01 2B"},
        {{1, 39}, "06 01 4F"},
        {{2, 100}, "06 02 81 34"},
        {{1, 3, 6, 1, 2, 1, 1, 3, 0}, "06 08 2B 06 01 02 01 01 03 00"},
        {{1, 3, 127}, "06 02 2B 7F"},
        {{1, 3, 128}, "06 03 2B 81 00"},
        {{1, 3, 16383}, "06 03 2B FF 7F"},
        {{1, 3, 16384}, "06 04 2B 81 80 00"},
        {{1, 3, 2097152}, "06 05 2B 81 80 80 00"},
        {{1, 3, 268435456}, "06 06 2B 81 80 80 80 00"},
        {{1, 3, -1}, "06 06 2B 8F FF FF FF 7F"},
        {{0, 40}, nullptr},
        {{1, 40}, nullptr},
        {{3, 1}, nullptr},
        {{3}, nullptr},
        {{-1, 1}, nullptr},
        {{1, -1}, nullptr},
        {{2, -1}, nullptr},
    };
    for (const Case& c : cases) {
        std::string name;
        for (int arc : c.arcs)
            name += std::to_string(arc) + ".";
        EXPECT_EQ(objid(c.arcs), c.octets ? hex(c.octets) : Bytes()) << name;
    }

    std::vector<int> most(SnmpTrap::maxArcs, 1);
    // With 128 arcs of 1, the first two make one octet and the other 126 make one each: 127
    // content octets behind the tag and a one-octet length.
    EXPECT_EQ(objid(most).size(), 2u + SnmpTrap::maxArcs - 1) << "128 arcs are fine";
    most.push_back(1);
    EXPECT_TRUE(objid(most).empty()) << "129 are refused";
}

TEST(SnmpTrapEncoders, StringsNullAndLengths)
{
    auto string = [](const void* value, unsigned size, unsigned char type = 0x04) {
        return built([&](unsigned char* p, unsigned* room) { return asn_build_string(p, room, type, value, size); },
                     1024);
    };
    EXPECT_EQ(string("abc", 3), hex("04 03 61 62 63"));
    // A null value with a size writes that many zero octets.
    EXPECT_EQ(string(nullptr, 2), hex("04 02 00 00"));
    EXPECT_EQ(string("", 0), hex("04 00"));
    unsigned char address[4] = {127, 0, 0, 1};
    EXPECT_EQ(string(address, 4, 0x40), hex("40 04 7F 00 00 01"));
    std::string long1(200, 'x'), long2(300, 'y');
    Bytes b1 = string(long1.data(), 200), b2 = string(long2.data(), 300);
    // Lengths above 127 use the long form: 200 is 81 C8, and 300 is 82 01 2C.
    EXPECT_EQ(Bytes(b1.begin(), b1.begin() + 3), hex("04 81 C8"));
    EXPECT_EQ(Bytes(b2.begin(), b2.begin() + 4), hex("04 82 01 2C"));

    EXPECT_EQ(built([](unsigned char* p, unsigned* room) { return asn_build_null(p, room, 0x05); }), hex("05 00"));
    // Empty content is refused; otherwise the value, including its leading unused-bits octet, is
    // copied as given.
    EXPECT_TRUE(built([](unsigned char* p, unsigned* room) { return asn_build_bitstring(p, room, 0x03, "", 0); })
                    .empty());
    EXPECT_EQ(built([](unsigned char* p, unsigned* room) { return asn_build_bitstring(p, room, 0x03, "\x01\x80", 2); }),
              hex("03 02 01 80"));

    // The room is checked before anything is written.
    unsigned char buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    unsigned room = 4;
    EXPECT_EQ(asn_build_string(buffer, &room, 0x04, "abc", 3), nullptr);
    EXPECT_EQ(room, 4u);
    EXPECT_EQ(buffer[0], 0xEE);
    // The check returns true when the write must not happen: a null buffer, or room below what is
    // needed.
    EXPECT_TRUE(_asn_build_header_check(nullptr, 10, 1));
    EXPECT_TRUE(_asn_build_header_check(buffer, 2, 3));
    EXPECT_FALSE(_asn_build_header_check(buffer, 3, 3));
    room = 3;
    EXPECT_EQ(asn_build_sequence(buffer, &room, 0x30, 5), nullptr) << "a sequence header takes four octets";
}

TEST(SnmpTrapEncoders, Binding)
{
    int upTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
    unsigned count = 9;
    uint32_t ticks = 100;
    Bytes octets = built([&](unsigned char* p, unsigned* room) {
        return snmp_build_var_op(p, upTime, &count, 0x43, 4, &ticks, room);
    });
    // A binding is a sequence with a fixed four-octet header, 30 82 and a two-octet length of 13,
    // holding the name's OID and then the value.
    EXPECT_EQ(octets, hex("30 82 00 0D 06 08 2B 06 01 02 01 01 03 00 43 01 64"));

    // Types the var-op builder does not take are refused whole.
    for (unsigned type : {0x01u, 0x07u, 0x30u, 0x46u, 0x48u}) {
        EXPECT_TRUE(built([&](unsigned char* p, unsigned* room) {
                        return snmp_build_var_op(p, upTime, &count, type, 4, &ticks, room);
                    }).empty())
            << "type " << type;
    }
    int arcs[] = {1, 3, 6};
    EXPECT_TRUE(built([&](unsigned char* p, unsigned* room) {
                    return snmp_build_var_op(p, upTime, &count, 0x06, 5, arcs, room);
                }).empty())
        << "an object identifier value is a whole number of arcs";
}

TEST(SnmpTrapEncoders, ParseOid)
{
    int out[8];
    // With room for three arcs, parsing stops after three and returns that count.
    EXPECT_EQ(parse_oid(out, 3, "1.3.6.1.4"), 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(parse_oid(out, 8, ""), 0);
    // Empty segments are skipped, a non-numeric segment reads as 0, and letters after digits are
    // ignored, giving 1, 0, 7.
    EXPECT_EQ(parse_oid(out, 8, "..1..x.7a."), 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 0, 7}));
    // A null output, zero room or null text each give 0 arcs.
    EXPECT_EQ(parse_oid(nullptr, 8, "1"), 0);
    EXPECT_EQ(parse_oid(out, 0, "1"), 0);
    EXPECT_EQ(parse_oid(out, 8, nullptr), 0);
    std::string longText(200, '1');
    // The dot at index 130 lies past the 127 characters that are read, so all the digits before
    // the cut form one arc.
    longText[130] = '.';
    EXPECT_EQ(parse_oid(out, 8, longText.c_str()), 1) << "only the first 127 characters count";
}

class TrapBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Filling the context with 0x5A means the tests see only what trap_init and the later
        // calls set, never zeroed memory.
        std::memset(&ctx, 0x5A, sizeof ctx);
        snmp_session_seed(&ctx, 0);
    }
    Bytes message() const { return Bytes(ctx.buffer, ctx.buffer + ctx.length); }

    trap_ctx ctx;
};

TEST_F(TrapBuilder, EmptyTrapWithDefaultCommunity)
{
    ASSERT_EQ(trap_init(&ctx, nullptr), 0);
    // Seed 0 gives ((0 * 850009 + 991873) & 0x7FFFFFFF) | 1 = 991873, by the update traced in
    // RequestIdsAreOddAndPositive.
    EXPECT_EQ(ctx.request_id, 991873);
    EXPECT_STREQ(ctx.community, "public");
    ASSERT_EQ(trap_pack_begin(&ctx), 0);
    // The state is 1 after begin, 2 after a binding and 3 after the end; the other calls check it.
    EXPECT_EQ(ctx.state, 1);
    ASSERT_EQ(trap_pack_end(&ctx), 0);
    EXPECT_EQ(ctx.state, 3);
    // With no bindings the list header still appears, with length 0. The outer length 0x1E is the
    // 30 octets after the first four, and the PDU length 0x0F is the 15 octets after the PDU's own
    // header.
    EXPECT_EQ(message(), hex("30 82 00 1E 02 01 01 04 06 70 75 62 6C 69 63 A7 82 00 0F"
                             " 02 03 0F 22 81 02 01 00 02 01 00 30 82 00 00"));
}

TEST_F(TrapBuilder, BindingsAndLengths)
{
    trap_init(&ctx, "kelvord");
    trap_pack_begin(&ctx);
    int upTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
    uint32_t ticks = 100;
    ASSERT_EQ(trap_pack_add(&ctx, upTime, 9, 0x43, &ticks, 4), 0);
    EXPECT_EQ(ctx.state, 2);
    int trapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    int coldStart[] = {1, 3, 6, 1, 6, 3, 1, 1, 5, 1};
    ASSERT_EQ(trap_pack_add(&ctx, trapOid, 11, 0x06, coldStart, sizeof coldStart), 0);
    ASSERT_EQ(trap_pack_end(&ctx), 0);

    Bytes bindings = hex("30 82 00 0D 06 08 2B 06 01 02 01 01 03 00 43 01 64"
                         " 30 82 00 17 06 0A 2B 06 01 06 03 01 01 04 01 00 06 09 2B 06 01 06 03 01 01 05 01");
    Bytes m = message();
    // The parts are the outer header (4), the version (3), the seven-octet community (9), the PDU
    // header (4), a three-octet request id (5), the error status and index (6), and the list
    // header (4).
    ASSERT_EQ(m.size(), 4 + 3 + 9 + 4 + 5 + 6 + 4 + bindings.size());
    EXPECT_EQ(Bytes(m.end() - bindings.size(), m.end()), bindings);
    size_t list = m.size() - bindings.size() - 4;
    EXPECT_EQ(Bytes(m.begin() + list, m.begin() + list + 4), (Bytes{0x30, 0x82, 0x00, uint8_t(bindings.size())}));
    EXPECT_EQ(m[2] * 256 + m[3], int(m.size() - 4));
    // Offset 16 follows 4 + 3 + 9 octets, so it holds the PDU tag. Its two-octet length at offsets
    // 18 and 19 counts everything from offset 20 on.
    EXPECT_EQ(m[16], 0xA7);
    EXPECT_EQ(m[18] * 256 + m[19], int(m.size() - 20));
}

TEST_F(TrapBuilder, RequestIdsAreOddAndPositive)
{
    snmp_session_seed(&ctx, 0xFFFFFFFFu);
    uint32_t expected = 0xFFFFFFFFu;
    for (int i = 0; i < 50; ++i) {
        trap_init(&ctx, "c");
        // The update is a linear congruential step kept to 31 bits with the low bit forced, so
        // every id is odd and positive as an int.
        expected = ((expected * 850009u + 991873u) & 0x7FFFFFFFu) | 1u;
        EXPECT_EQ(uint32_t(ctx.request_id), expected);
        EXPECT_GT(ctx.request_id, 0);
    }
    // Null contexts are not an error for these two calls; both return 0.
    EXPECT_EQ(snmp_session_seed(nullptr, 5), 0);
    EXPECT_EQ(trap_init(nullptr, nullptr), 0);
}

TEST_F(TrapBuilder, CallOrderAndCommunityLimit)
{
    int oid[] = {1, 3};
    int32_t value = 1;
    EXPECT_EQ(trap_pack_begin(nullptr), -1);
    EXPECT_EQ(trap_pack_add(nullptr, oid, 2, 0x02, &value, 4), -1);
    EXPECT_EQ(trap_pack_end(nullptr), -1);

    trap_init(&ctx, std::string(40, 'c').c_str());
    // A 40-character community is cut to 31 characters.
    EXPECT_EQ(std::strlen(ctx.community), 31u);
    EXPECT_EQ(trap_pack_add(&ctx, oid, 2, 0x02, &value, 4), -1) << "not begun";
    EXPECT_EQ(trap_pack_end(&ctx), -1) << "not begun";
    ASSERT_EQ(trap_pack_begin(&ctx), 0);
    EXPECT_EQ(trap_pack_begin(&ctx), -1) << "begun twice";
    ASSERT_EQ(trap_pack_end(&ctx), 0);
    EXPECT_EQ(trap_pack_add(&ctx, oid, 2, 0x02, &value, 4), -1) << "finished";
    EXPECT_EQ(trap_pack_end(&ctx), -1) << "finished";

    // A refused binding leaves no cursor: neither adds nor the end succeed.
    trap_init(&ctx, nullptr);
    trap_pack_begin(&ctx);
    // 0x99 is not a type the builder takes.
    EXPECT_EQ(trap_pack_add(&ctx, oid, 2, 0x99, &value, 4), -1);
    EXPECT_EQ(trap_pack_add(&ctx, oid, 2, 0x02, &value, 4), -1);
    EXPECT_EQ(trap_pack_end(&ctx), -1);
}

TEST_F(TrapBuilder, NeverWritesPastTheBuffer)
{
    trap_init(&ctx, nullptr);
    trap_pack_begin(&ctx);
    int oid[] = {1, 3, 6, 1, 4, 1, 99999, 1};
    std::string text(500, 't');
    int added = 0;
    while (trap_pack_add(&ctx, oid, 8, 0x04, text.data(), unsigned(text.size())) == 0)
        ++added;
    // Each 500-octet string binding takes 4 + 11 + 4 + 500 = 519 octets. A fourth no longer fits
    // and is refused, and that refusal also makes the end fail, as in CallOrderAndCommunityLimit.
    EXPECT_EQ(added, 3);
    EXPECT_LE(ctx.remaining, SnmpTrap::bufferSize);
    EXPECT_EQ(trap_pack_end(&ctx), -1);

    // Filled to the last octet: it still finishes.
    trap_init(&ctx, nullptr);
    trap_pack_begin(&ctx);
    unsigned left = ctx.remaining;
    // A binding of this oid and a string of n octets (n >= 256) takes 4 + 11 + 4 + n.
    std::string exact(left - 19, 'e');
    ASSERT_EQ(trap_pack_add(&ctx, oid, 8, 0x04, exact.data(), unsigned(exact.size())), 0);
    EXPECT_EQ(ctx.remaining, 0u);
    ASSERT_EQ(trap_pack_end(&ctx), 0);
    EXPECT_EQ(ctx.length, SnmpTrap::bufferSize);
}

TEST(SnmpTrapSettings, DefaultCommunityFromTheConfiguration)
{
    IniFile::File file;
    std::istringstream("[snmptrap]\ncommunity = gwtraps\n") >> file;
    // configure sets the process-wide default that trap_init falls back to when given null.
    EXPECT_TRUE(SnmpTrap::configure(file["snmptrap"]));
    trap_ctx ctx{};
    trap_init(&ctx, nullptr);
    EXPECT_STREQ(ctx.community, "gwtraps");

    IniFile::File other;
    // An empty file has no snmptrap keys, so configure succeeds and keeps the old default.
    EXPECT_TRUE(SnmpTrap::configure(other["snmptrap"]));
    EXPECT_STREQ(SnmpTrap::defaultCommunity(), "gwtraps") << "no section, no change";
    // The default is shared by every test in the process, so it is set back to public for the
    // tests that expect it.
    SnmpTrap::setDefaultCommunity("public");
    trap_init(&ctx, nullptr);
    EXPECT_STREQ(ctx.community, "public");
}

TEST(SnmpTrapUptime, HundredthsFromTheBootClockNeverStepBack)
{
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    uint32_t first = get_uptime();
    // Uptime is counted in hundredths of a second of the boot clock: seconds times 100 plus
    // nanoseconds over 10^7, within 100 hundredths of the direct reading.
    EXPECT_NEAR(double(first), double(boot.tv_sec) * 100 + boot.tv_nsec / 1e7, 100.0);
    uint32_t last = first;
    for (int i = 0; i < 1000; ++i) {
        uint32_t now = get_uptime();
        EXPECT_GE(now, last);
        last = now;
    }
}

} // namespace
