#ifndef KELVORD_TESTS_ZURKGW_SUPPORT_H
#define KELVORD_TESTS_ZURKGW_SUPPORT_H

// Test helpers of the ZURKGW bridge: zeroed records, hex bytes, value text.

#include "asn1/asn1.h"
#include "lineif/record.h"
#include "messages/zurkgw.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace zurkgw_test {

inline lineif::s_data_cmd blank()
{
    lineif::s_data_cmd record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// The value in ASN.1 value notation, whitespace squeezed to single blanks.
inline std::string text(const ASN1::AbstractData& value)
{
    std::ostringstream os;
    os << value;
    std::string out;
    bool blank = false;
    for (char c : os.str()) {
        if (c == ' ' || c == '\n' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

inline void set_bytes(lineif::s_p1& p1, const std::vector<unsigned char>& bytes)
{
    std::memcpy(p1.payload, bytes.data(), bytes.size());
    p1.payload_size = static_cast<std::uint32_t>(bytes.size());
}

template <class List> void push_ints(List& list, const std::vector<int>& values)
{
    for (int v : values) {
        ASN1::INTEGER element;
        element = v;
        list.push_back(element);
    }
}

} // namespace zurkgw_test

#endif
