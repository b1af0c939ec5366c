// Golden texts of the NI-1 and 1TR6 printers through their own element
// tables, and the hex formatter. Nothing in the frame trace selects them, so
// they are driven here directly.

#include "siglink/q931_dialects.h"

#include "tests/siglink/q931_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace {

using q931test::hex;
using q931test::Octets;

struct Table {
    const ISDN::ElementKind* begin;
    const ISDN::ElementKind* end;
};

template <std::size_t N>
Table table(const ISDN::ElementKind (&entries)[N])
{
    return {entries, entries + N};
}

// Each case carries its own element table, because these printers are reached only through the
// NI-1 tables (including codesets 5 and 6) and the 1TR6 tables we_0 and we_6.
struct DialectCase {
    const char* what;
    ISDN::ElementTable table;
    const char* element;  // the frame ends after the last octet
    const char* text;
};

// In the tag 0x80 case, the length 0E covers the type octet 80, tag 8D with "ABC", tag 80 with its
// extra octet 00 and "XY", and tag 77 with "Z". The text shows the named label, then XY on a new
// line with no label, then the unknown tag by its number.
const DialectCase cases[] = {
    {"prbearer_ni1: speech, u-law", ISDN::table_of(ISDN::ielist_ni1), "04 03 80 90 A2",
     "  Bearer Capability\n    octet 3  10000000 Speech\n    octet 4  10010000 64 kbps, circuit mode\n"
     "    octet 5  10100010 u-law\n"},
    {"prbearer_ni1: rate adaption", ISDN::table_of(ISDN::ielist_ni1), "04 04 88 C0 21 91",
     "  Bearer Capability\n    octet 3  10001000 Unrestricted digital information\n"
     "    octet 4  11000000 Packet mode\n    octet 5  00100001 Rate adaption\n    octet 5a 10010001\n"},
    {"prbearer_ni1: no octet 5", ISDN::table_of(ISDN::ielist_ni1), "04 02 90 91",
     "  Bearer Capability\n    octet 3  10010000 3.1 kHz audio\n    octet 4  10010001 Unknown transfer mode\n"},
    {"prbearer_ni1: unknown values", ISDN::table_of(ISDN::ielist_ni1), "04 03 81 90 A5",
     "  Bearer Capability\n    octet 3  10000001 Unknown information-transfer capability\n"
     "    octet 4  10010000 64 kbps, circuit mode\n    octet 5  10100101 Unknown UI layer 1 protocol\n"},
    {"prbearer_ni1: cut", ISDN::table_of(ISDN::ielist_ni1), "04 03 80",
     "  Bearer Capability\n    octet 3  10000000 Speech\n    cut short by the frame end\n"},
    {"prfeatureind: with octet 4", ISDN::table_of(ISDN::ielist_ni1), "39 03 01 02 01",
     "  Feature Indication\n    octet 3  00000001\n    octet 4  00000010\n    Status:  Active\n"},
    {"prfeatureind: without octet 4", ISDN::table_of(ISDN::ielist_ni1), "39 02 C0 07",
     "  Feature Indication\n    octet 3  11000000\n    Status:  (Reserved)\n"},
    {"prfeatureind: cut", ISDN::table_of(ISDN::ielist_ni1), "39 03 01",
     "  Feature Indication\n    octet 3  00000001\n    cut short by the frame end\n"},
    {"prtext: a keypad with a control character", ISDN::table_of(ISDN::ielist_ni1), "2C 03 31 0D 32",
     "  Keypad Facility\n    1\\x0D2\n"},
    {"prtext: cut", ISDN::table_of(ISDN::ielist_ni1), "3A 05 31",
     "  Service Profile Identification (SPID)\n    1\n    cut short by the frame end\n"},
    {"general_ni1", ISDN::table_of(ISDN::ielist_ni1_cs6), "7B 02 01 81",
     "  Call appearance\n    octet 3  00000001\n    octet 3a 10000001\n"},
    {"general_ni1: cut", ISDN::table_of(ISDN::ielist_ni1_cs5), "1D 02 81",
     "  Operator system access\n    octet 3  10000001\n    cut short by the frame end\n"},
    {"disptext_ni1: a named tag, tag 0x80 with its extra octet, an unknown tag", ISDN::table_of(ISDN::ielist_ni1_cs5),
     "2A 0E 80 8D 03 41 42 43 80 02 00 58 59 77 01 5A",
     "  Display text\n    Calling party name: ABC\nXY\n    (unknown display tag 77): Z\n"},
    {"disptext_ni1: an unknown display type", ISDN::table_of(ISDN::ielist_ni1_cs5), "2A 02 81 41",
     "  Display text\n    Unknown display type\n"},
    {"disptext_ni1: an entry longer than the element", ISDN::table_of(ISDN::ielist_ni1_cs5), "2A 04 80 8F 09 41 7F",
     "  Display text\n    Orignal called name: A\n"},
    {"disptext_ni1: tag 0x81 without its extra octet", ISDN::table_of(ISDN::ielist_ni1_cs5), "2A 03 80 81 02 41",
     "  Display text\n"},
    {"disptext_ni1: cut", ISDN::table_of(ISDN::ielist_ni1_cs5), "2A 06 80 88 04 31",
     "  Display text\n    Accumlated digits: 1\n    cut short by the frame end\n"},
    {"prcause_1tr6: length 0", ISDN::table_of(ISDN::we_0), "08 00", "  Cause\n   OK (cause length=0)\n"},
    {"prcause_1tr6: with location", ISDN::table_of(ISDN::we_0), "08 02 BB 82",
     "  Cause\n    coding 00 location 0010\n  cause value 3b : User Busy \n"},
    {"prcause_1tr6: two blanks in the text", ISDN::table_of(ISDN::we_0), "08 01 A3", "  Cause\n  cause value 23 : Unknown  GBG \n"},
    {"prcause_1tr6: an unknown value", ISDN::table_of(ISDN::we_0), "08 01 C4", "  Cause\nUnknown cause type 44!\n"},
    {"prcause_1tr6: cut", ISDN::table_of(ISDN::we_0), "08 02 BB", "  Cause\n  cause value 3b : User Busy \n    cut short by the frame end\n"},
    {"prcalled in 1TR6", ISDN::table_of(ISDN::we_0), "0C 02 81 35", "  Connecting Address\n    octet 3 10000001\n    number digits 5\n"},
    {"prcharge", ISDN::table_of(ISDN::we_6), "02 04 81 31 32 33", "  Charging Information\n    GEA 10000001  Anzahl: 123\n"},
    {"prcharge: cut", ISDN::table_of(ISDN::we_6), "02 03 81", "  Charging Information\n    GEA 10000001  Anzahl: \n    cut short by the frame end\n"},
    {"a date as text", ISDN::table_of(ISDN::we_6), "03 08 32 36 2E 31 32 2E 32 36", "  Date\n    26.12.26\n"},
};

TEST(Q931DialectPrinters, DecodeEachElementToItsGoldenText)
{
    for (const DialectCase& c : cases) {
        const Octets element = hex(c.element);
        // Large enough for every text below, so only the frame end cuts.
        char buffer[1024];
        ISDN::TraceText out(buffer, sizeof buffer);
        // The returned position is not checked here; only the text is compared.
        ISDN::print_element(out, c.table, element.data(), element.data() + element.size());
        out.terminate();
        EXPECT_EQ(std::string(buffer), c.text) << c.what;
    }
}

TEST(Q931DialectTables, KeepTheirSizesAndTexts)
{
    // Pins the entry counts of the NI-1, 1TR6 and display-tag tables, and the stated length of the
    // 1TR6 cause table.
    EXPECT_EQ(std::size(ISDN::ielist_ni1), 21u);
    EXPECT_EQ(std::size(ISDN::we_0), 10u);
    EXPECT_EQ(std::size(ISDN::we_6), 7u);
    EXPECT_EQ(ISDN::cause_1tr6_len, 26);
    EXPECT_EQ(std::size(ISDN::dtaglist), 22u);
    EXPECT_STREQ(ISDN::find_name(ISDN::dtaglist, 0x9E), "Text");
    EXPECT_STREQ(ISDN::find_name(ISDN::cause_1tr6, 0x7F), "User Info Discarded");
    // NI-1 element index 1 reuses the Q.931 cause printer instead of a printer of its own.
    EXPECT_EQ(ISDN::ielist_ni1[1].printer, &ISDN::prcause);
}

TEST(Q931QuickHex, WritesEachOctetAndItsZero)
{
    const Octets octets = hex("0A FF");
    char buffer[16];
    // Filling with '#' shows that nothing is written after the zero.
    std::memset(buffer, '#', sizeof buffer);
    // The return value counts the terminating zero: " 0A FF" has 6 characters, so 7 is returned.
    EXPECT_EQ(ISDN::QuickHex(buffer, sizeof buffer, octets.data(), octets.size()), 7);
    // Eight characters are compared: the text, its zero, and the first untouched '#'.
    EXPECT_EQ(std::string(buffer, 8), std::string(" 0A FF\0#", 8));

    // A buffer too small for the text: cut, the zero inside.
    std::memset(buffer, '#', sizeof buffer);
    // A capacity of 5 holds " 0A " and the zero, so the text is cut inside the second group, and 5
    // is returned.
    EXPECT_EQ(ISDN::QuickHex(buffer, 5, octets.data(), octets.size()), 5);
    EXPECT_EQ(std::string(buffer, 6), std::string(" 0A \0#", 6));
    // With no octets, only the zero is written, so 1 is returned.
    EXPECT_EQ(ISDN::QuickHex(buffer, sizeof buffer, octets.data(), 0), 1);
    EXPECT_EQ(buffer[0], '\0');
}

} // namespace
