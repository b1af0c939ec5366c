/*
 * Tests the ext stream helpers: hex dumps of bytes given as pointer and count or as a begin and
 * end range, zero-filled hexadecimal numbers, quoted text and a per-object line header. Each test
 * writes to an ostringstream and compares the exact text. The tests also check that the helpers
 * leave the stream's own base, case and fill as they were.
 */
#include "framework/diag/ext.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

namespace {

TEST(HexDump, WritesEachOctetAsTwoUpperCaseDigitsAndABlank)
{
    struct {
        std::string octets;
        const char* text;
    } const cases[] = {
        {std::string("\x0A\xFF", 2), "0A FF "},
        {std::string("\x00\x7F\x80", 3), "00 7F 80 "},
        {std::string("\x01", 1), "01 "},
        {std::string(), ""},
    };
    // Each case is printed twice, once through a char pointer and count and once through an
    // unsigned char range, and both outputs must match the same text.
    for (const auto& c : cases) {
        std::ostringstream viaChars, viaRange;
        // char may be signed or unsigned: both must print 0x80 as 80.
        viaChars << ext::hex(c.octets.data(), unsigned(c.octets.size()));
        const unsigned char* begin = reinterpret_cast<const unsigned char*>(c.octets.data());
        viaRange << ext::hex(begin, begin + c.octets.size());
        EXPECT_EQ(viaChars.str(), c.text);
        EXPECT_EQ(viaRange.str(), c.text);
    }
}

TEST(HexDump, KeepsTheStreamsBaseAndCase)
{
    std::ostringstream os;
    os << std::oct << std::showbase;
    std::ios_base::fmtflags before = os.flags();
    const char octets[] = {'\x1f'};
    // Traced: the dump gives "1F ", octal 8 with showbase gives "010", the number with width 0
    // gives "0xAB", and 8 gives "010" again, so neither helper leaks hex or upper case into the
    // following integers.
    os << ext::hex(octets, 1) << 8 << ext::hex(0xABu, 0) << 8;
    EXPECT_EQ(os.flags(), before);
    EXPECT_EQ(os.str(), "1F 0100xAB010");
}

TEST(HexNumber, IsZeroFilledToTheGivenWidth)
{
    struct {
        unsigned value;
        unsigned width;
        const char* text;
    } const cases[] = {
        {0x1A, 4, "0x001A"}, {0x1A, 0, "0x1A"},       {0x1A, 1, "0x1A"},
        {0, 0, "0x0"},       {0xFFFFFFFF, 0, "0xFFFFFFFF"}, {0xabc, 2, "0xABC"},
    };
    // Width counts the digits after 0x. A width below the digit count, as 2 for 0xABC, never cuts
    // the number, and lower-case input still prints in upper case.
    for (const auto& c : cases) {
        std::ostringstream os;
        // Printing 7 with setw(3) afterwards must pad with blanks, so the zero fill used for the
        // width must not be left on the stream.
        os << ext::hex(c.value, c.width) << '|' << std::setw(3) << 7;
        EXPECT_EQ(os.str(), std::string(c.text) + "|  7") << c.value << " width " << c.width;
    }
}

TEST(Quoted, WritesTheTextUnchangedBetweenDoubleQuotes)
{
    std::ostringstream os;
    const char* empty = "";
    const char* text = "say \"hi\"\\";
    os << ext::quoted(empty) << ' ' << ext::quoted(text) << ' ' << ext::quoted("literal");
    // Inner quotes and backslashes are written as they are, without escaping.
    EXPECT_EQ(os.str(), "\"\" \"say \"hi\"\\\" \"literal\"");
}

class Link {
public:
    explicit Link(int number) : number_(number) {}
    // The expected line shows that ext::header(this) writes exactly what this PutHeader writes.
    void PutHeader(std::ostream& os) const { os << "ctrl [" << number_ << "] "; }
    std::string line() const
    {
        std::ostringstream os;
        os << ext::header(this) << "connected";
        return os.str();
    }

private:
    int number_;
};

TEST(Header, StartsALineWithTheObjectsOwnPrefix)
{
    EXPECT_EQ(Link(3).line(), "ctrl [3] connected");
}

} // namespace
