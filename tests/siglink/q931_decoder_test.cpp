// Golden texts of the frame trace decoder: whole frames through dlogframe,
// and single elements through their printers, including elements the frame
// cuts short.

#include "siglink/q931_decoder.h"

#include "tests/siglink/q931_golden_frames.h"
#include "tests/siglink/q931_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace {

using q931test::hex;
using q931test::Octets;

// Decodes into a buffer with guard octets behind the 1024 characters the
// decoder is given, and checks that they stay untouched.
std::string decode(const Octets& frame, int to_user, std::size_t capacity = ISDN::logbuf_size)
{
    // Extra octets filled with '#' behind the capacity handed to the decoder. If any of them
    // changes, dlogframe wrote past the limit it was given.
    static constexpr std::size_t guard = 64;
    std::vector<char> buffer(capacity + guard, '#');
    // The decoder gets capacity, not the size of the vector, so the guard lies wholly outside what
    // it may touch.
    ISDN::dlogframe(frame.data(), unsigned(frame.size()), to_user, buffer.data(), capacity);
    // Reports only the first changed guard octet, so one overrun does not flood the log.
    for (std::size_t i = capacity; i < buffer.size(); ++i)
        if (buffer[i] != '#') {
            ADD_FAILURE() << "written beyond the buffer at " << i;
            break;
        }
    // The search stops at capacity, so a zero written into the guard does not count as a
    // terminator.
    const char* end = static_cast<const char*>(std::memchr(buffer.data(), 0, capacity));
    if (!end) {
        ADD_FAILURE() << "no terminating zero";
        // An empty result also makes the caller's golden comparison fail, so the case shows up
        // twice.
        return {};
    }
    // The text up to the terminating zero, without the zero.
    return std::string(static_cast<const char*>(buffer.data()), end);
}

// Each frame is decoded with its own direction flag, and a failure is labelled with the case's
// what text.
TEST(Q931FrameTrace, DecodesEachFrameToItsGoldenText)
{
    for (const q931test::FrameCase& c : q931test::frames)
        EXPECT_EQ(decode(hex(c.frame), c.to_user), c.text) << c.what;
}

// Decodes into the shared ISDN::logbuf without a capacity argument. A long SETUP text is written
// first, so any tail it leaves behind would show up after the later, shorter texts. The frames of
// 2, 1 and 0 octets print only their hex dump line, which for zero octets is just the line end.
TEST(Q931FrameTrace, AShortFrameNeverShowsThePreviousText)
{
    const Octets setup = hex("02 01 00 00 08 01 81 05 A1");
    ISDN::dlogframe(setup.data(), unsigned(setup.size()), 1, ISDN::logbuf);
    // This is an ASSERT because the later checks only mean something if the SETUP text really
    // filled the buffer first.
    ASSERT_NE(std::string(ISDN::logbuf).find("SETUP"), std::string::npos);

    const Octets two = hex("00 01");
    ISDN::dlogframe(two.data(), 2, 1, ISDN::logbuf);
    EXPECT_EQ(std::string(ISDN::logbuf), " 00 01\n");
    ISDN::dlogframe(two.data(), 1, 1, ISDN::logbuf);
    EXPECT_EQ(std::string(ISDN::logbuf), " 00\n");
    ISDN::dlogframe(two.data(), 0, 1, ISDN::logbuf);
    EXPECT_EQ(std::string(ISDN::logbuf), "\n");
}

TEST(Q931FrameTrace, ALongTextIsCutWithItsZeroInsideTheBuffer)
{
    // 260 octets of one Call state element: far more text than 1024 characters.
    Octets frame = hex("00 01 00 00 08 01 01 7B 14 FF");
    // Pads the element with 255 octets of 0x81. Each one is printed as its own octet line, and the
    // hex dump adds three characters per octet.
    frame.resize(frame.size() + 255, 0x81);
    // A capacity of 32768 is large enough to get the whole text uncut, which serves as the
    // reference for the cut versions.
    const std::string whole = decode(frame, 0, 32768);
    ASSERT_GT(whole.size(), 4 * ISDN::logbuf_size);

    const std::string cut = decode(frame, 0);
    // The cut text fills every slot except the last, which holds the zero, so it has logbuf_size -
    // 1 characters.
    EXPECT_EQ(cut.size(), ISDN::logbuf_size - 1);
    // Cutting never changes what comes before the cut: the short text must be an exact prefix of
    // the whole one.
    EXPECT_EQ(cut, whole.substr(0, cut.size()));
    // With a capacity of 1, only the terminating zero fits.
    EXPECT_EQ(decode(frame, 0, 1), "");
    // With a capacity of 10 there is room for 9 characters, which is exactly three octets of " NN"
    // each.
    EXPECT_EQ(decode(frame, 0, 10), " 00 01 00");
}

TEST(Q931FrameTrace, OctetsFromTheLineCannotStartALogLineOfTheirOwn)
{
    // A display with a line end and a made-up trace line, and a called number
    // with a control character and a backslash.
    const Octets frame = hex("00 01 00 00 08 01 01 7B 28 07 41 0A 4C 41 50 44 5B 70 05 81 31 0D 5C FF");
    // Expected result: the line end in the display becomes the four characters \x0A, so text from
    // the line stays on one log line. The backslash octet 5C is escaped as well, which keeps it
    // from looking like the start of an escape.
    const std::string text = decode(frame, 0);
    EXPECT_NE(text.find("   \"A\\x0ALAPD[\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    number digits 1\\x0D\\x5C\\xFF\n"), std::string::npos) << text;
    // An escape that no longer fits is left out whole, never cut.
    for (std::size_t capacity = 150; capacity < 170; ++capacity) {
        const std::string cut = decode(frame, 0, capacity);
        EXPECT_EQ(text.compare(0, cut.size(), cut), 0);
        EXPECT_NE(cut.back(), '\\');
    }
}

// One element given as hex: its identifier, its length octet, then its contents. A length larger
// than the octets that follow makes the case a cut one.
struct ElementCase {
    const char* what;
    const char* element;  // the frame ends after the last octet
    const char* text;
};

// Every printer of the Q.931 table, whole and cut by the frame end.
const ElementCase elements[] = {
    {"general: octets 3, 3a, 3b, 4", "7C 04 01 02 83 84",
     "  Low layer compatibility\n    octet 3  00000001\n    octet 3a 00000010\n    octet 3b 10000011\n    octet 4  10000100\n"},
    {"general: cut", "14 03 0A", "  Call state\n    octet 3  00001010\n    cut short by the frame end\n"},
    {"prbearer: speech, A-law", "04 03 80 90 A3",
     "  Bearer capability\n    octet 3  10000000\n    octet 4  10010000\n    octet 5  10100011\n"},
    {"prbearer: octets 4.1, 5, 5a, 6 and 7", "04 07 88 18 B0 21 8F C2 E6",
     "  Bearer capability\n    octet 3  10001000\n    octet 4  00011000\n    octet 4.1 10110000\n"
     "    octet 5  00100001\n    octet 5a 10001111\n    octet 6  11000010\n    octet 7  11100110\n"},
    {"prbearer: shorter than its octet 4", "04 01 80", "  Bearer capability\n    octet 3  10000000\n"},
    {"prbearer: cut", "04 03 80", "  Bearer capability\n    octet 3  10000000\n    cut short by the frame end\n"},
    {"prcause: octet 3a and a diagnostic without an available value", "08 05 00 85 E0 01 82",
     "  Cause\n    coding 00 location 0000\n  cause value 60 : Mandatory information element is missing \n"
     "    diag attribute 1  rej 2 \n"},
    {"prcause: a diagnostic with an available value", "08 05 E2 9F 03 04 05",
     "  Cause\n    coding 11 location 0010\n  cause value 1f : Normal, unspecified \n    diag attribute 3  rej 4  av 5\n"},
    {"prcause: a text ending in a blank", "08 02 80 BE",
     "  Cause\n    coding 00 location 0000\n"
     "  cause value 3e : Inconsistency in designated outgoing access information and subscriber class  \n"},
    {"prcause: an unknown value", "08 02 80 FE", "  Cause\n    coding 00 location 0000\nUnknown cause type 7e!\n"},
    {"prcause: without its value", "08 01 80", "  Cause\n    coding 00 location 0000\n"},
    {"prcause: a diagnostic cut", "08 05 80 90 01 04", "  Cause\n    coding 00 location 0000\n"
                                                   "  cause value 10 : Normal call clearing \n    diag attribute 1  rej 4 \n"
                                                   "    cut short by the frame end\n"},
    {"prcause: cut", "08 02 80", "  Cause\n    coding 00 location 0000\n    cut short by the frame end\n"},
    {"prchident", "18 03 A9 83 81", "  Channel identification\n    octet 3 10101001\n"},
    {"prchident: cut", "18 01", "  Channel identification\n    cut short by the frame end\n"},
    {"prcalled: cut", "70 05 81 31", "  Called party number\n    octet 3 10000001\n    number digits 1\n"
                                     "    cut short by the frame end\n"},
    {"prcalled: without a length octet", "70", "  Called party number\n    cut short by the frame end\n"},
    {"prcalling: with octet 3a", "6C 05 01 83 34 35 36",
     "  Calling party number\n    octet 3 00000001\n    octet 3a 10000011\n    number digits 456\n"},
    {"prcalling: without octet 3a", "6C 03 81 37 38", "  Calling party number\n    octet 3 10000001\n    number digits 78\n"},
    {"prcalling: cut before octet 3a", "6C 04 01", "  Calling party number\n    octet 3 00000001\n    number digits \n"
                                                  "    cut short by the frame end\n"},
    {"prfacility", "1C 06 91 A1 03 02 01 05",
     "  Facility\n    octet 3 10010001\n   octet 4 10100001\n   octet 5 3\n   contents  2  1  5 \n"},
    {"prfacility: a count beyond the element", "1C 04 91 A1 09 AB 7B",
     "  Facility\n    octet 3 10010001\n   octet 4 10100001\n   octet 5 9\n   contents ab \n"},
    {"prfacility: cut", "1C 05 91 A1", "  Facility\n    octet 3 10010001\n   octet 4 10100001\n"
                                       "    cut short by the frame end\n"},
    {"display", "28 03 41 42 43", "  Display\n   \"ABC\"\n"},
    {"display: cut", "28 04 41 42", "  Display\n   \"AB\"\n    cut short by the frame end\n"},
};

TEST(Q931ElementPrinters, DecodeEachElementToItsGoldenText)
{
    for (const ElementCase& c : elements) {
        const Octets element = hex(c.element);
        // Large enough for every expected text here, so only the frame end, never the buffer, cuts
        // a case.
        char buffer[2048];
        ISDN::TraceText out(buffer, sizeof buffer);
        // Looks up the printer for the element's identifier in the Q.931 table ielist. The
        // returned pointer is where the next element would begin.
        const unsigned char* next = ISDN::print_element(out, ISDN::table_of(ISDN::ielist), element.data(),
                                                        element.data() + element.size());
        // The text is made a C string before it is read.
        out.terminate();
        EXPECT_EQ(std::string(buffer), c.text) << c.what;
        // Even when an element's length octet claims more octets than exist, the next position
        // must not pass the frame end.
        EXPECT_LE(next, element.data() + element.size()) << c.what;
    }
}

TEST(Q931ElementPrinters, ReturnTheCharactersTheyWrote)
{
    const Octets element = hex("08 05 E2 9F 03 04 05");
    char buffer[64];
    ISDN::TraceText out(buffer, sizeof buffer);
    // One character is written first, so the check below shows that the count covers only what
    // prcause itself added: n + 1 equals the total length.
    out.puts("x");
    const int n = ISDN::prcause(out, element.data(), element.data() + element.size());
    EXPECT_EQ(std::size_t(n) + 1, out.length());

    // Cut by the buffer: only what was stored is counted.
    ISDN::TraceText small(buffer, 10);
    EXPECT_EQ(ISDN::prcause(small, element.data(), element.data() + element.size()), 9);
}

TEST(Q931Tables, HoldTheirEntriesInOrder)
{
    // Pins the entry counts of the message-type, element and cause tables, so a lost or doubled
    // entry is caught.
    EXPECT_EQ(std::size(ISDN::mtlist), 32u);
    EXPECT_EQ(std::size(ISDN::ielist), 33u);
    EXPECT_EQ(std::size(ISDN::cvlist), 67u);
    EXPECT_STREQ(ISDN::find_name(ISDN::mtlist, 0x75), "STATUS ENQUIRY");
    // The stored text keeps its trailing blank.
    EXPECT_STREQ(ISDN::find_name(ISDN::cvlist, 0x62),
                 "Message not compatible with call state or message type non-existent or not implemented ");
    EXPECT_STREQ(ISDN::find_name(ISDN::cvlist, 0x1A), "non-selected user clearing");
    // A value that is not in the table gives nullptr rather than a text.
    EXPECT_EQ(ISDN::find_name(ISDN::cvlist, 0x00), nullptr);
    // The position of an entry matters: index 32 must hold identifier 0x7F, and index 6 must use
    // prfacility.
    EXPECT_EQ(ISDN::ielist[32].id, 0x7F);
    EXPECT_EQ(ISDN::ielist[6].printer, &ISDN::prfacility);
}

TEST(Q931Support, PrintbitsAndSkipextStayInTheirBounds)
{
    char buffer[16];
    ISDN::TraceText out(buffer, sizeof buffer);
    // 0xA5 is 10100101. The bits are numbered 8 down to 1 from the top, so starting at bit 7 for 2
    // bits gives "01", and bit 4 for 4 bits gives "0101". Each call returns the number of
    // characters written.
    EXPECT_EQ(ISDN::printbits(out, 0xA5, 8, 8), 8);
    EXPECT_EQ(ISDN::printbits(out, 0xA5, 7, 2), 2);
    EXPECT_EQ(ISDN::printbits(out, 0xA5, 4, 4), 4);
    out.terminate();
    // Three calls of 8, 2 and 4 characters give 14 characters, which fit the 16-character buffer
    // together with the zero.
    EXPECT_STREQ(buffer, "10100101010101");

    const Octets octets = hex("01 02 83 04");
    // Octets with bit 8 clear are skipped, and the result points past the first octet with bit 8
    // set: 0x83 at index 2 gives index 3.
    EXPECT_EQ(ISDN::skipext(octets.data(), octets.data() + 4), octets.data() + 3);
    // When no octet with bit 8 set appears before end, the result is end.
    EXPECT_EQ(ISDN::skipext(octets.data(), octets.data() + 2), octets.data() + 2);
    // Starting at 0x04, whose bit 8 is clear, the scan runs to end, which is returned.
    EXPECT_EQ(ISDN::skipext(octets.data() + 3, octets.data() + 4), octets.data() + 4);
}

} // namespace
