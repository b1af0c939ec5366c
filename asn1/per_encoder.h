#ifndef KELVORD_ASN1_PER_ENCODER_H
#define KELVORD_ASN1_PER_ENCODER_H

// The aligned Packed Encoding Rules writer: the wire form of every message the
// gateway sends. It follows X.691's ALIGNED variant except where this system's
// peers expect otherwise; those departures are the wire form and stay:
//   - an ENUMERATED value is coded as itself in 0..largest root value, and an
//     extension value v as the normally small number v + 1, then v in 0..v;
//   - an OBJECT IDENTIFIER's content count is a whole number in 0..255 (one
//     aligned octet), not a length determinant;
//   - a SEQUENCE's extension bit map is as long as the value's own map, not the
//     number of additions the type knows;
//   - an INTEGER with only a lower bound is coded as an unconstrained one;
//   - OCTET STRINGs of one or two octets, BIT STRINGs of up to 16 bits, and
//     character strings whose upper bound makes at most 16 bits, follow their
//     length without alignment whatever their size constraint (X.691 leaves
//     them unaligned only when their size is fixed);
//   - an empty encoding stays empty, and lengths of 16384 or more are refused:
//     no fragments.
// Bits go out most significant first; an octet fills from its top bit down.
// Only the aligned variant is built: nothing in the system uses another.

#include <vector>

#include "asn1/visitor.h"

namespace ASN1 {

class ConstrainedObject;

class PEREncoder : public ConstVisitor {
public:
    // Empties out and appends the encoding to it.
    explicit PEREncoder(std::vector<char>& out);

    bool aligned() const { return true; }

    // Closes the current octet: its unused low bits stay 0.
    void byteAlign() { bitsLeft_ = 8; }

    void encodeSingleBit(bool bit);
    // The n (0 to 32) low bits of value, most significant first.
    void encodeMultiBit(unsigned value, unsigned n);
    // n bits packed most significant first, whole octets then the top bits of the next.
    void encodeBitMap(unsigned char const* bits, unsigned n);
    void encodeBitMap(std::vector<char> const& bits, unsigned n)
    {
        encodeBitMap(reinterpret_cast<unsigned char const*>(bits.data()), n);
    }
    // Aligns and appends n octets; n = 0 does nothing, not even align.
    void encodeBlock(char const* p, unsigned n);
    void encodeByte(unsigned octet);

    // A whole number in lb..ub (a range of 2^32 when ub - lb wraps); false outside.
    bool encodeUnsigned(unsigned v, unsigned lb, unsigned ub);
    // A length determinant; ub = 0x7fffffff means no upper bound.
    bool encodeLength(unsigned len, unsigned lb, unsigned ub);
    bool encodeSmallUnsigned(unsigned v);
    // Writes the extension bit of an extensible constraint; true when v is to be
    // coded as unconstrained.
    bool encodeConstraint(ConstrainedObject const& object, unsigned v);
    bool encodeConstrainedLength(ConstrainedObject const& object, unsigned len);
    // An open type: the value's own encoding behind its octet count.
    bool encodeAnyType(AbstractData const* value);

protected:
    using ConstVisitor::do_visit;
    bool do_visit(Null const& v) override;
    bool do_visit(BOOLEAN const& v) override;
    bool do_visit(INTEGER const& v) override;
    bool do_visit(ENUMERATED const& v) override;
    bool do_visit(OBJECT_IDENTIFIER const& v) override;
    bool do_visit(BIT_STRING const& v) override;
    bool do_visit(OCTET_STRING const& v) override;
    bool do_visit(AbstractString const& v) override;
    bool do_visit(BMPString const& v) override;
    bool do_visit(CHOICE const& v) override;
    bool do_visit(OpenData const& v) override;
    bool do_visit(GeneralizedTime const& v) override;
    bool do_visit(SEQUENCE_OF_Base const& v) override;

    bool preVisitExtensionRoots(SEQUENCE const& s) override;
    bool visitExtensionRoot(SEQUENCE const& s, int fieldIndex) override;
    bool preVisitExtensions(SEQUENCE const& s) override;
    bool visitKnownExtension(SEQUENCE const& s, int fieldIndex) override;

private:
    // An encoder that appends an open type's contents behind what is written.
    struct Appending {};
    PEREncoder(std::vector<char>& out, Appending) : output_(out), bitsLeft_(8) {}

    std::vector<char>& output_;
    // Unused low bits of the last octet; 8 when the next bit starts a new one.
    unsigned short bitsLeft_;
};

} // namespace ASN1

#endif
