#include "asn1/value.h"

#include <istream>

#include "asn1/validity.h"

namespace ASN1 {

unsigned MaximumArraySize = 128;
unsigned MaximumStringSize = 16384;

AbstractData* AbstractData::create(InfoType const* info)
{
    return info ? info->create(info) : nullptr;
}

bool AbstractData::isValid() const
{
    ValidChecker checker;
    return accept(checker);
}

bool AbstractData::isStrictlyValid() const
{
    StrictlyValidChecker checker;
    return accept(checker);
}

unsigned CountBits(unsigned n)
{
    if (n == 0 || n > 0x80000000u)
        return 32;
    unsigned bits = 0;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

int lexicographic_compare_bytes(char const* first1, char const* last1, char const* first2, char const* last2)
{
    for (; first1 != last1 && first2 != last2; ++first1, ++first2) {
        int a = static_cast<unsigned char>(*first1);
        int b = static_cast<unsigned char>(*first2);
        if (a != b)
            return a - b;
    }
    if (first1 != last1)
        return 1;
    if (first2 != last2)
        return -1;
    return 0;
}

unsigned getIntegerDataLength(int v)
{
    // Drop a top octet while it and the top bit of the next one are all sign bits.
    unsigned u = static_cast<unsigned>(v);
    unsigned length = 4;
    while (length > 1) {
        unsigned top9 = (u >> ((length - 1) * 8 - 1)) & 0x1ffu;
        if (top9 != 0 && top9 != 0x1ffu)
            break;
        --length;
    }
    return length;
}

bool get_string(std::istream& is, std::string& text)
{
    char c = 0;
    if (!(is >> c) || c != '"')
        return false;
    std::getline(is, text, '"');
    // A text that the input ends inside has no closing quote: no value.
    return input_success(is) && !is.eof();
}

bool get_id(char const* const* names, unsigned count, std::string const& name, int& index)
{
    for (unsigned i = 0; i < count; ++i) {
        if (names[i] && name == names[i]) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool input_success(std::istream const& is)
{
    return !(is.rdstate() & (std::ios_base::badbit | std::ios_base::failbit));
}

} // namespace ASN1
