/*
 * Log-line formatters in hex and quotes: each helper wraps its arguments in a small object whose
 * Put writes them, and every operator<< here calls Put and returns the stream so insertions chain.
 */
#include "framework/diag/ext.h"

namespace ext {

void OutBufInHex::Put(std::ostream& os) const
{
    std::ios_base::fmtflags saved = os.flags();
    os.fill('0');
    for (const unsigned char* octet = begin_; octet != end_; ++octet) {
        os.flags(std::ios_base::hex | std::ios_base::right | std::ios_base::uppercase);
        // Width resets to zero after every formatted insertion, so it is set again for each octet.
        os.width(2);
        os << unsigned(*octet) << ' ';
    }
    os.fill(' ');
    os.flags(saved);
}

OutBufInHex hex(const char* buffer, unsigned length)
{
    // Read as unsigned char so an octet like 0xFF prints "FF" rather than a sign-extended value.
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(buffer);
    return OutBufInHex(begin, begin + length);
}

OutBufInHex hex(const unsigned char* begin, const unsigned char* end)
{
    return OutBufInHex(begin, end);
}

void OutUnsignedInHex::Put(std::ostream& os) const
{
    std::ios_base::fmtflags saved = os.flags();
    os << "0x";
    os.flags(std::ios_base::hex | std::ios_base::right | std::ios_base::uppercase);
    os.fill('0');
    // Width covers only the digits written after "0x": hex(10, 4) gives "0x000A".
    os.width(width_);
    os << value_;
    os.fill(' ');
    os.flags(saved);
}

OutUnsignedInHex hex(unsigned value, unsigned width)
{
    return OutUnsignedInHex(value, width);
}

void OutQuoted<const char*>::Put(std::ostream& os) const
{
    // A null pointer prints as an empty pair of quotes.
    os << '"' << (text_ ? text_ : "") << '"';
}

OutQuoted<const char*> quoted(const char* const& text)
{
    return OutQuoted<const char*>(text);
}

std::ostream& operator<<(std::ostream& os, const OutBufInHex& dump)
{
    dump.Put(os);
    return os;
}

std::ostream& operator<<(std::ostream& os, const OutUnsignedInHex& number)
{
    number.Put(os);
    return os;
}

std::ostream& operator<<(std::ostream& os, const OutQuoted<const char*>& text)
{
    text.Put(os);
    return os;
}

} // namespace ext
