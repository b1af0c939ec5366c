#ifndef KELVORD_ASN1_BER_H
#define KELVORD_ASN1_BER_H

// The Basic Encoding Rules of the runtime: a definite-length encoder and a
// lenient decoder of the same form.
//
// Tags. The top-level value and every SEQUENCE OF element carry their own tag;
// a SEQUENCE field carries its field tag ([i] under automatic tagging) and the
// selected alternative of a CHOICE its selection tag, both in place of the
// type's own tag (implicit tagging). A CHOICE or open type has no tag of its
// own, so when it receives one the tag becomes a constructed wrapper around
// the complete encoding of its contents:
//
//   SEQUENCE { a INTEGER, b CHOICE { x NULL, y INTEGER } }, a = 5, b = y : 7
//   30 08  80 01 05  A1 03 81 01 07
//
// Lengths are counted before anything is written (DataLengthCounter), so the
// encoder writes the definite form only. Extension additions are ordinary
// elements with their field tags: BER has no extension bit map.
//
// The decoder finds SEQUENCE fields by their tags: a field whose tag is not
// next is absent (which fails the SEQUENCE when the field is mandatory), and
// elements left in a SEQUENCE after its known fields are skipped. Every
// element's contents bound what may be read inside it, so nothing is ever read
// past the enclosing element or the input, and no position is formed beyond
// either; the indefinite length form and lengths of more than four octets are
// refused.

#include <cstddef>
#include <vector>

#include "asn1/value.h"
#include "asn1/visitor.h"

namespace ASN1 {

class BEREncoder : public ConstVisitor {
public:
    // Empties `out`; the octets are appended to it.
    explicit BEREncoder(std::vector<char>& out);

    void encodeByte(unsigned octet) { out_.push_back(static_cast<char>(octet)); }
    void encodeBlock(char const* octets, unsigned n) { out_.insert(out_.end(), octets, octets + n); }
    // The identifier and length octets of v with the pending tag.
    void encodeHeader(AbstractData const& v);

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
    bool visitKnownExtension(SEQUENCE const& s, int fieldIndex) override;

private:
    bool encodeWithTag(AbstractData const* v, unsigned tag);

    std::vector<char>& out_;
    unsigned tag_;  // pending tag: OwnTag, or a tag word for the next value
};

// The content length of a value's encoding, and of a whole element.
class DataLengthCounter : public ConstVisitor {
public:
    unsigned getDataLen() const { return length_; }
    // Identifier, length and content octets with that tag (a tag word).
    unsigned getObjectLen(unsigned tag) const;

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

    bool visitExtensionRoot(SEQUENCE const& s, int fieldIndex) override;
    bool visitKnownExtension(SEQUENCE const& s, int fieldIndex) override;

private:
    unsigned length_ = 0;
};

// Accepting it answers whether a value's encoding is primitive (true) or
// constructed (false).
class PrimitiveChecker : public ConstVisitor {
protected:
    using ConstVisitor::do_visit;
    bool do_visit(CHOICE const&) override { return false; }
    bool do_visit(OpenData const&) override { return false; }
    bool do_visit(SEQUENCE_OF_Base const&) override { return false; }
    bool preVisitExtensionRoots(SEQUENCE const&) override { return false; }
};

// The pending tag that stands for "the value's own tag".
constexpr unsigned OwnTag = 0xffffffffu;

// Content length of v's encoding.
unsigned getDataLength(AbstractData const& v);
// Whole length of v's encoding with that tag word; 0, or OwnTag for a value
// without a tag of its own, give the content length.
unsigned getObjectLength(AbstractData const& v, unsigned tag);

class BERDecoder : public Visitor {
public:
    // Reads one value from [first, last); octets after it are not looked at.
    // At most elementLimit components (fields, alternatives, list elements)
    // are built in all.
    BERDecoder(char const* first, char const* last, CoderEnv* env = nullptr,
               unsigned elementLimit = DefaultDecodeElementLimit);

    bool atEnd() const { return position_ >= end_; }
    // Copies what there is of the next n octets; gives how many.
    unsigned decodeBlock(char* destination, unsigned n);

    // One header: tag word, constructed bit (clear: primitive) and length.
    // False when it is cut short or uses a form this decoder refuses.
    bool decodeHeader(unsigned& tag, bool& primitive, unsigned& length);
    // A header matched against v's own tag (or any tag while a free pass is
    // pending); on a mismatch the position stays. The length is checked
    // against what is left.
    bool decodeHeader(AbstractData& v, unsigned& length);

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
    int visitKnownExtension(SEQUENCE& s, int fieldIndex, int optionalIndex) override;
    int visitUnknownExtensions(SEQUENCE& s) override;

private:
    // Callers make sure the octet is there.
    unsigned decodeByte() { return static_cast<unsigned char>(*position_++); }
    // p lies within the input.
    void rollback(char const* p) { position_ = p; }
    // Selects the alternative that the next element carries, gives where that
    // element ends and bounds the reading to the alternative's own element.
    bool decodeChoicePreamle(CHOICE& c, char const*& elementEnd);
    bool decodeInteger(AbstractData& v, int& value);
    std::size_t left() const { return static_cast<std::size_t>(end_ - position_); }
    // Decodes v from the contents that end at contentsEnd, which must lie
    // within the current bounds; the position then stands at contentsEnd.
    bool decodeWithin(AbstractData& v, char const* contentsEnd);
    // Counts one more component; false once the element limit is spent.
    bool takeElement()
    {
        if (elementsLeft_ == 0)
            return false;
        --elementsLeft_;
        return true;
    }

    char const* position_;
    char const* end_;                 // the end of the innermost element being read
    std::vector<char const*> ends_;   // per SEQUENCE being read: the end around it
    unsigned freePasses_ = 0;
    unsigned elementsLeft_;
};

} // namespace ASN1

#endif
