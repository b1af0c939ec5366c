#ifndef KELVORD_ASN1_PER_DECODER_H
#define KELVORD_ASN1_PER_DECODER_H

// The aligned PER reader: the mirror of PEREncoder, field by field, for input
// that comes from peers. Every read is checked against the end of the input,
// and a decoded length is checked against what the input still holds before
// room is made for it. It accepts at most MaximumArraySize list elements or
// extension bits and MaximumStringSize octets, bits or characters, and builds
// at most its element limit of components (fields, alternatives, list elements)
// in all.
//
// What it accepts without complaint, because X.691 asks a decoder to: values
// outside a root range that come with the extension bit set, ENUMERATED
// extension values beyond those the type knows, CHOICE alternatives and
// SEQUENCE additions of a newer peer (skipped by their open-type lengths), and
// octets after the value. A constrained INTEGER is not checked against its
// bounds: whoever indexes with a decoded number checks its range.
//
// After a failure the value holds what was read up to the failing item.

#include <cstddef>

#include "asn1/value.h"

#include "asn1/visitor.h"

namespace ASN1 {

class ConstrainedObject;

class PERDecoder : public Visitor {
public:
    // A saved place; a null position means nothing is saved.
    struct memento_type {
        memento_type() = default;
        memento_type(char const* p, unsigned bits) : position(p), bitsLeft(bits) {}
        char const* position = nullptr;
        unsigned bitsLeft = 8;
    };

    PERDecoder(char const* begin, char const* end, CoderEnv* env = nullptr,
               unsigned elementLimit = DefaultDecodeElementLimit);

    bool aligned() const { return true; }
    bool atEnd() const { return position_ >= end_; }
    std::size_t getBitsLeft() const { return static_cast<std::size_t>(end_ - position_) * 8 + bitsLeft_ - 8; }

    void byteAlign();
    // Moves to p, never beyond the end, at the start of an octet.
    void setPosition(char const* p);
    void rollback(memento_type const& m);

    // The next bit; 0 when none is left.
    bool decodeSingleBit();
    // The next n (0 to 32) bits as a number.
    bool decodeMultiBit(unsigned n, unsigned& v);
    // n bits into bits, whole octets first, the rest in the top of the next
    // octet (its low bits 0); bits must have room for them.
    bool decodeBitMap(unsigned char* bits, unsigned n);
    // Aligns and copies up to n octets; gives how many it copied.
    unsigned decodeBlock(char* buf, unsigned n);

    // A whole number in lb..ub. The value read is not compared with ub.
    bool decodeUnsigned(unsigned lb, unsigned ub, unsigned& v);
    // A length determinant; ub = 0x7fffffff means no upper bound. The fragmented
    // form fails.
    bool decodeLength(unsigned lb, unsigned ub, unsigned& len);
    bool decodeSmallUnsigned(unsigned& v);
    bool decodeConstrainedLength(ConstrainedObject const& object, unsigned& len);
    // Reads the selection of a CHOICE and selects it; m is set to the end of an
    // extension alternative's open type.
    bool decodeChoicePreamle(CHOICE& v, memento_type& m);

protected:
    bool do_visit(Null& v) override;
    bool do_visit(BOOLEAN& v) override;
    bool do_visit(INTEGER& v) override;
    bool do_visit(ENUMERATED& v) override;
    bool do_visit(OBJECT_IDENTIFIER& v) override;
    bool do_visit(OCTET_STRING& v) override;
    bool do_visit(BIT_STRING& v) override;
    bool do_visit(AbstractString& v) override;
    bool do_visit(BMPString& v) override;
    bool do_visit(CHOICE& v) override;
    bool do_visit(SEQUENCE_OF_Base& v) override;
    bool do_visit(OpenData& v) override;
    bool do_revisit(OpenData& v) override;
    bool do_visit(TypeConstrainedOpenData& v) override;
    bool do_visit(GeneralizedTime& v) override;

    int preVisitExtensionRoots(SEQUENCE& s) override;
    int visitExtensionRoot(SEQUENCE& s, int fieldIndex, int optionalIndex) override;
    int preVisitExtensions(SEQUENCE& s) override;
    int visitKnownExtension(SEQUENCE& s, int fieldIndex, int optionalIndex) override;
    int visitUnknownExtensions(SEQUENCE& s) override;

private:
    std::size_t octetsLeft() const { return static_cast<std::size_t>(end_ - position_); }
    // Octets left once the current one is given up.
    std::size_t alignedOctetsLeft() const { return octetsLeft() - (bitsLeft_ != 8 ? 1 : 0); }
    // Where an open type of len octets that starts here ends, at most the end.
    char const* openTypeEnd(unsigned len) const;
    // Reads an open type's length and gives where it ends.
    bool decodeOpenTypeEnd(char const*& openEnd);
    // Counts one more component; false once the element limit is spent.
    bool takeElement()
    {
        if (elementsLeft_ == 0)
            return false;
        --elementsLeft_;
        return true;
    }

    char const* position_;
    char const* end_;
    // Unread low bits of the octet at position_; 8 when it is untouched.
    unsigned short bitsLeft_;
    unsigned elementsLeft_;
};

} // namespace ASN1

#endif
