/*
 * Stores an object identifier as a vector of unsigned arcs and converts it to and from the content
 * octets that the PER and BER coders share. Encoding folds the first two arcs into one
 * subidentifier and writes each subidentifier in base 128. Decoding reverses this and unfolds the
 * first subidentifier. Comparison goes arc by arc, and a shorter prefix orders first.
 */
#include "asn1/object_identifier.h"

#include <algorithm>

#include "asn1/visitor.h"

namespace ASN1 {

const AbstractData::InfoType OBJECT_IDENTIFIER::theInfo = {&OBJECT_IDENTIFIER::create, 6};

AbstractData* OBJECT_IDENTIFIER::create(AbstractData::InfoType const* info) { return new OBJECT_IDENTIFIER(info); }

namespace {

// Base 128, most significant group first, every octet but the last with 0x80.
void appendSubidentifier(std::vector<char>& out, unsigned value)
{
    // Starting at bit 28 covers a 32-bit value in five 7-bit groups. Leading zero groups are
    // skipped, so 0 still gives one octet. Value 200 stops at shift 7 and gives 0x81, then 0x48.
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0)
        shift -= 7;
    for (; shift > 0; shift -= 7)
        out.push_back(static_cast<char>(0x80u | ((value >> shift) & 0x7fu)));
    out.push_back(static_cast<char>(value & 0x7fu));
}

} // namespace

void OBJECT_IDENTIFIER::encodeCommon(std::vector<char>& out) const
{
    // Fewer than two arcs produce no octets.
    if (arcs_.size() < 2)
        return;
    // Arcs 1 and 2 fold to 1*40+2 = 42.
    appendSubidentifier(out, arcs_[0] * 40 + arcs_[1]);
    for (std::size_t i = 2; i < arcs_.size(); ++i)
        appendSubidentifier(out, arcs_[i]);
}

bool OBJECT_IDENTIFIER::decodeCommon(char const* p, unsigned n)
{
    arcs_.clear();
    unsigned value = 0;
    bool first = true;
    for (unsigned i = 0; i < n; ++i) {
        unsigned const octet = static_cast<unsigned char>(p[i]);
        // An octet with the high bit set continues the current subidentifier; one with it clear
        // ends it.
        value = value * 128 + (octet & 0x7fu);
        if (octet & 0x80u)
            continue;
        if (first) {
            // The first subidentifier folds the first two arcs.
            unsigned const top = value < 40 ? 0 : value < 80 ? 1 : 2;
            // Values 0-39 give first arc 0, 40-79 first arc 1, and anything higher first arc 2: 42
            // unfolds to 1 and 2, and 100 to 2 and 20.
            arcs_.push_back(top);
            arcs_.push_back(value - 40 * top);
            first = false;
        } else {
            arcs_.push_back(value);
        }
        value = 0;
    }
    // An empty input succeeds and leaves no arcs.
    return n == 0 || !(static_cast<unsigned char>(p[n - 1]) & 0x80u);
}

int OBJECT_IDENTIFIER::do_compare(AbstractData const& other) const
{
    OBJECT_IDENTIFIER const& that = static_cast<OBJECT_IDENTIFIER const&>(other);
    std::size_t const common = std::min(arcs_.size(), that.arcs_.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (arcs_[i] != that.arcs_[i])
            return arcs_[i] < that.arcs_[i] ? -1 : 1;
    }
    // When one list is a prefix of the other, the shorter one orders first.
    return arcs_.size() < that.arcs_.size() ? -1 : arcs_.size() > that.arcs_.size() ? 1 : 0;
}

AbstractData* OBJECT_IDENTIFIER::do_clone() const { return new OBJECT_IDENTIFIER(*this); }
bool OBJECT_IDENTIFIER::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool OBJECT_IDENTIFIER::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

} // namespace ASN1
