/*
 * Implements the octet, bit, character and BMP string kinds. Sizes are checked against the
 * record's limits, read as unsigned. The upper bound is enforced loosely only for fixed
 * constraints or non-extendable records, while the lower bound and the alphabet are always
 * checked. The sorted alphabet tables defined here are searched by AbstractString. Assignment
 * copies the contents but leaves each object's own record in place; do_accept sends each kind to
 * its own visitor overload.
 */
#include "asn1/strings.h"

#include <algorithm>
#include <ostream>

#include "asn1/visitor.h"

namespace ASN1 {

namespace {

// Sizes compare as unsigned numbers; the upper bound is tolerated beyond only
// where the kind's loose test allows it.
bool sizeStrictlyValid(ConstrainedObject const& v, unsigned size)
{
    // E.g. with limits 2..8, sizes 1 and 9 fail and sizes 2 through 8 pass.
    return static_cast<unsigned>(v.getLowerLimit()) <= size && size <= v.getUpperLimit();
}

bool sizeValid(ConstrainedObject const& v, unsigned size, bool upperBoundHolds)
{
    // The lower bound is always checked; the upper bound is checked only when upperBoundHolds is
    // true.
    return size >= static_cast<unsigned>(v.getLowerLimit()) && (!upperBoundHolds || size <= v.getUpperLimit());
}

constexpr char code(int c)
{
    // Lets the tables below be written as numbers; the searches over them cast each entry back to
    // unsigned char.
    return static_cast<char>(c);
}

} // namespace

// ---- OCTET STRING ----

const ConstrainedObject::InfoType OCTET_STRING::theInfo = {{&OCTET_STRING::create, 4}, Unconstrained, 0, 0xffffffffu};

OCTET_STRING& OCTET_STRING::operator=(OCTET_STRING const& other)
{
    // Only the octets are copied; the record this object was made with stays.
    std::vector<char>::operator=(other);
    return *this;
}

OCTET_STRING& OCTET_STRING::operator=(std::vector<char> const& octets)
{
    std::vector<char>::operator=(octets);
    return *this;
}

AbstractData* OCTET_STRING::create(AbstractData::InfoType const* info)
{
    return new OCTET_STRING(static_cast<InfoType const*>(info));
}

bool OCTET_STRING::isStrictlyValid() const { return sizeStrictlyValid(*this, static_cast<unsigned>(size())); }
bool OCTET_STRING::isValid() const
{
    // The upper bound holds only for a FixedConstraint; every other constraint type checks just
    // the lower bound.
    return sizeValid(*this, static_cast<unsigned>(size()), getConstraintType() == FixedConstraint);
}

int OCTET_STRING::do_compare(AbstractData const& other) const
{
    OCTET_STRING const& that = static_cast<OCTET_STRING const&>(other);
    return lexicographic_compare_bytes(data(), data() + size(), that.data(), that.data() + that.size());
}

AbstractData* OCTET_STRING::do_clone() const { return new OCTET_STRING(*this); }
bool OCTET_STRING::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool OCTET_STRING::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

// ---- BIT STRING ----

const ConstrainedObject::InfoType BIT_STRING::theInfo = {{&BIT_STRING::create, 3}, Unconstrained, 0, 0xffffffffu};

AbstractData* BIT_STRING::create(AbstractData::InfoType const* info)
{
    return new BIT_STRING(static_cast<InfoType const*>(info));
}

void BIT_STRING::set(unsigned i, bool bit)
{
    // Indexes at or past the bit count are ignored rather than growing the string.
    if (i >= size())
        return;
    char& octet = bits_[i / 8];
    // E.g. bit 10 sits in octet 1 under mask 0x20.
    unsigned char const mask = static_cast<unsigned char>(0x80u >> (i % 8));
    octet = static_cast<char>(bit ? (static_cast<unsigned char>(octet) | mask) : (static_cast<unsigned char>(octet) & ~mask));
}

void BIT_STRING::resize(unsigned bits)
{
    // E.g. 9 bits take 2 octets; added octets are zero, while shrinking leaves the kept last
    // octet's low bits as they were.
    bits_.resize((bits + 7) / 8, 0);
    bitCount_ = static_cast<int>(bits);
}

bool BIT_STRING::isStrictlyValid() const { return sizeStrictlyValid(*this, size()); }
bool BIT_STRING::isValid() const { return sizeValid(*this, size(), getConstraintType() == FixedConstraint); }

int BIT_STRING::do_compare(AbstractData const& other) const
{
    BIT_STRING const& that = static_cast<BIT_STRING const&>(other);
    // Whole octets are compared, so any bits beyond the count in the last octet take part too.
    std::size_t const common = std::min(bits_.size(), that.bits_.size());
    for (std::size_t i = 0; i < common; ++i) {
        unsigned const a = static_cast<unsigned char>(bits_[i]);
        unsigned const b = static_cast<unsigned char>(that.bits_[i]);
        if (a != b) {
            // The first differing bit decides.
            unsigned const x = a ^ b;
            // The highest differing bit belongs to only one side and outweighs all lower bits;
            // e.g. 0xA0 against 0x90 gives x = 0x30 and 0x20 - 0x10 > 0.
            return static_cast<int>(a & x) - static_cast<int>(b & x);
        }
    }
    // With equal common octets, the longer string is greater; e.g. 9 bits against 10 bits gives
    // -1.
    return bitCount_ - that.bitCount_;
}

AbstractData* BIT_STRING::do_clone() const { return new BIT_STRING(*this); }
bool BIT_STRING::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool BIT_STRING::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

// ---- character strings ----

const char NumericStringSet[11] = {' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
// Entries are in ascending code order, as the binary search in find_first_invalid requires.
const char PrintableStringSet[74] = {
    ' ', '\'', '(', ')', '+', ',', '-', '.', '/', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    ':', '=', '?', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
    'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i',
    'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};

// Sixteen consecutive codes from r.
#define KELVORD_CODES16(r)                                                                                  \
    code(r + 0), code(r + 1), code(r + 2), code(r + 3), code(r + 4), code(r + 5), code(r + 6), code(r + 7), \
        code(r + 8), code(r + 9), code(r + 10), code(r + 11), code(r + 12), code(r + 13), code(r + 14),     \
        code(r + 15)
// Eight runs of 16 make 128 consecutive codes from r.
#define KELVORD_CODES128(r)                                                                                 \
    KELVORD_CODES16(r + 0), KELVORD_CODES16(r + 16), KELVORD_CODES16(r + 32), KELVORD_CODES16(r + 48),      \
        KELVORD_CODES16(r + 64), KELVORD_CODES16(r + 80), KELVORD_CODES16(r + 96), KELVORD_CODES16(r + 112)

// Five runs cover codes 32 to 111, and codes 112 to 126 add 15 more, for 95 in all.
const char VisibleStringSet[95] = {KELVORD_CODES16(32), KELVORD_CODES16(48), KELVORD_CODES16(64), KELVORD_CODES16(80),
                                   KELVORD_CODES16(96), code(112), code(113), code(114), code(115), code(116),
                                   code(117), code(118), code(119), code(120), code(121), code(122), code(123),
                                   code(124), code(125), code(126)};
const char IA5StringSet[128] = {KELVORD_CODES128(0)};
// Codes 128 to 255 sort above 127 only when compared as unsigned char, as find_first_invalid does.
const char GeneralStringSet[256] = {KELVORD_CODES128(0), KELVORD_CODES128(128)};

#undef KELVORD_CODES128
#undef KELVORD_CODES16

AbstractString& AbstractString::operator=(AbstractString const& other)
{
    std::string::operator=(other);
    return *this;
}

AbstractData* AbstractString::create(AbstractData::InfoType const* info)
{
    return new AbstractString(static_cast<InfoType const*>(info));
}

AbstractString& AbstractString::assign(std::string const& text)
{
    std::string::assign(text);
    return *this;
}

// A set size of 0 admits every character, so the result is -1 even for a non-empty string;
// otherwise each character costs one binary search.
int AbstractString::find_first_invalid() const
{
    unsigned const setSize = getCharacterSetSize();
    if (setSize == 0)
        return -1;
    char const* const first = getCharacterSet();
    char const* const last = first + setSize;
    for (std::size_t i = 0; i < size(); ++i) {
        // The alphabet is sorted by unsigned code.
        bool const found = std::binary_search(first, last, (*this)[i], [](char a, char b) {
            // Compares as unsigned char so that GeneralString codes above 127 keep their table
            // order.
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
        });
        if (!found)
            return static_cast<int>(i);
    }
    return -1;
}

bool AbstractString::isStrictlyValid() const
{
    return sizeStrictlyValid(*this, static_cast<unsigned>(size())) && find_first_invalid() == -1;
}

bool AbstractString::isValid() const
{
    // Skips the upper bound when the record is extendable; the alphabet is still checked.
    return sizeValid(*this, static_cast<unsigned>(size()), !extendable()) && find_first_invalid() == -1;
}

int AbstractString::do_compare(AbstractData const& other) const
{
    // std::string comparison orders characters as unsigned char and ignores the records.
    return std::string::compare(static_cast<AbstractString const&>(other));
}

AbstractData* AbstractString::do_clone() const { return new AbstractString(*this); }
bool AbstractString::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool AbstractString::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

std::ostream& operator<<(std::ostream& os, AbstractString const& s)
{
    return os << static_cast<std::string const&>(s);
}

// ---- BMPString ----

const BMPString::InfoType BMPString::theInfo = {
    {{&BMPString::create, 30}, Unconstrained, 0, 0xffffffffu}, 0, 0xffff, 16, 16};

BMPString& BMPString::operator=(BMPString const& other)
{
    std::wstring::operator=(other);
    return *this;
}

AbstractData* BMPString::create(AbstractData::InfoType const* info)
{
    return new BMPString(static_cast<InfoType const*>(info));
}

BMPString& BMPString::assign(wchar_t const* text, unsigned n)
{
    std::wstring::assign(text, n);
    return *this;
}

// With the default record, any code from 0 to 0xffff passes, and a wider wchar_t value such as
// 0x10000 fails.
bool BMPString::legalCharacter(wchar_t ch) const
{
    unsigned const code = static_cast<unsigned>(ch);
    return getFirstChar() <= code && code <= getLastChar();
}

BMPString::size_type BMPString::first_illegal_at() const
{
    // An empty or fully legal string gives size(), which is what the validity checks test for.
    for (size_type i = 0; i < size(); ++i) {
        if (!legalCharacter((*this)[i]))
            return i;
    }
    return size();
}

bool BMPString::isStrictlyValid() const
{
    return sizeStrictlyValid(*this, static_cast<unsigned>(size())) && first_illegal_at() == size();
}

bool BMPString::isValid() const
{
    return sizeValid(*this, static_cast<unsigned>(size()), !extendable()) && first_illegal_at() == size();
}

int BMPString::do_compare(AbstractData const& other) const
{
    // Orders by wchar_t value, with the shorter of two strings sharing a prefix coming first.
    return std::wstring::compare(static_cast<BMPString const&>(other));
}

AbstractData* BMPString::do_clone() const { return new BMPString(*this); }
bool BMPString::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool BMPString::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

} // namespace ASN1
