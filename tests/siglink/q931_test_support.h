/*
 * Shared Q.931 test helper that turns hex text into a vector of octets.
 */
#ifndef KELVORD_TESTS_SIGLINK_Q931_TEST_SUPPORT_H
#define KELVORD_TESTS_SIGLINK_Q931_TEST_SUPPORT_H

#include <cstdio>
#include <string>
#include <vector>

namespace q931test {

using Octets = std::vector<unsigned char>;

// "02 01 00 00 08 ..." as octets.
inline Octets hex(const std::string& text)
{
    Octets octets;
    unsigned value;
    int used;
    // Each pass skips spaces and reads at most two hex digits, so "0208" gives 02 08; %n gives how
    // far to advance, and the loop ends at the first non-hex text or the end.
    for (const char* at = text.c_str(); std::sscanf(at, " %2x%n", &value, &used) == 1; at += used)
        octets.push_back((unsigned char)value);
    return octets;
}

} // namespace q931test

#endif
