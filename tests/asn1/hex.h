/*
 * Converts octets to upper-case hex text and back, so that expected encodings in tests can be
 * written readably.
 */
#ifndef KELVORD_TESTS_ASN1_HEX_H
#define KELVORD_TESTS_ASN1_HEX_H

// Octets as upper-case hex text and back, for readable expectations.

#include <string>
#include <vector>

namespace pertest {

inline std::string toHex(std::vector<char> const& octets)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    for (char c : octets) {
        unsigned const octet = static_cast<unsigned char>(c);
        // The high nibble comes first, so 0x9C gives 9 then C; the cast keeps negative chars
        // inside the table.
        text += digits[octet >> 4];
        text += digits[octet & 15];
    }
    return text;
}

// Spaces are skipped; false on anything but pairs of hex digits.
inline bool fromHex(std::string const& text, std::vector<char>& octets)
{
    octets.clear();
    // high holds the first digit of a pair until the second arrives, and is -1 when no digit is
    // waiting. Spaces may fall anywhere, even inside a pair.
    int high = -1;
    for (char c : text) {
        if (c == ' ')
            continue;
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        if (high < 0) {
            high = digit;
        } else {
            octets.push_back(static_cast<char>(high * 16 + digit));
            high = -1;
        }
    }
    // An odd number of digits fails, and octets keeps what was decoded before the failure.
    return high < 0;
}

inline std::vector<char> fromHex(std::string const& text)
{
    std::vector<char> octets;
    // The success flag is dropped, so bad text yields the octets decoded before the fault.
    fromHex(text, octets);
    return octets;
}

} // namespace pertest

#endif
