/*
 * Writes values in BER and counts the lengths that writing needs, both as visitors over the value
 * model. DataLengthCounter sums the content octets of one value, counting each component as a
 * whole element, and getObjectLength adds the header for a tag. BEREncoder writes each element
 * header first, taking its length from a fresh count of that value, then writes the contents. A
 * parent passes a tag down through tag_, which encodeHeader consumes and resets to OwnTag, so each
 * value reads only the tag meant for it. The counter and the encoder must agree element for
 * element, or a written length will not match the octets that follow.
 */
#include "asn1/ber.h"

#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"

namespace ASN1 {

namespace {

// An INTEGER of a type whose values read as unsigned numbers (a constraint
// with a lower bound of 0 or more) holds 2^31 and above as negative ints; on
// the wire it is the unsigned number, which takes a leading zero octet.
bool needsLeadingZero(INTEGER const& v)
{
    return v.constrained() && v.readsUnsigned() && v.getValue() < 0;
}

unsigned integerLength(INTEGER const& v)
{
    // Five octets cover the leading-zero case: a type constrained to 0..4294967295 that holds
    // 3000000000 keeps it as a negative int and writes 00 B2 D0 5E 00.
    return needsLeadingZero(v) ? 5 : getIntegerDataLength(v.getValue());
}

// Octets of a non-zero number without leading zero octets.
unsigned significantOctets(unsigned n)
{
    // Counts at most four octets: 300 (0x12C) gives 2, so its long length form is 82 01 2C.
    unsigned k = 1;
    while (k < 4 && (n >> (8 * k)) != 0)
        ++k;
    return k;
}

// 7-bit groups of a high tag number.
unsigned tagNumberGroups(unsigned number)
{
    // Example: tag number 200 needs two groups, written as 81 48 after an identifier octet whose
    // low five bits are all ones.
    unsigned groups = 1;
    while (groups < 5 && (number >> (7 * groups)) != 0)
        ++groups;
    return groups;
}

unsigned headerLength(unsigned tag, unsigned contentLength)
{
    // A tag word keeps the class bits in its upper half and the number in the low 16 bits. Numbers
    // 0 to 30 fit in the identifier octet, and lengths below 128 fit in one length octet.
    unsigned const number = tag & 0xffffu;
    unsigned const identifier = number < 31 ? 1 : 1 + tagNumberGroups(number);
    unsigned const length = contentLength < 128 ? 1 : 1 + significantOctets(contentLength);
    return identifier + length;
}

bool isPrimitive(AbstractData const& v)
{
    // CHOICE, open type, SEQUENCE OF and SEQUENCE answer false from the checker and so get the
    // constructed bit; this includes the wrapper of a CHOICE or open type.
    PrimitiveChecker checker;
    return v.accept(checker);
}

std::vector<char> objectIdentifierContents(OBJECT_IDENTIFIER const& v)
{
    std::vector<char> contents;
    v.encodeCommon(contents);
    return contents;
}

unsigned bitOctets(BIT_STRING const& v)
{
    // Rounded up: 10 bits take 2 octets.
    return (v.size() + 7) / 8;
}

// The selected alternative, or null when there is none this side can write.
AbstractData const* usableSelection(CHOICE const& v)
{
    // A negative selection, or one beyond this side's alternatives, has nothing to write. The
    // counter then adds nothing and the encoder fails.
    int const selection = v.currentSelection();
    if (selection < 0 || static_cast<unsigned>(selection) >= v.info()->totalChoices)
        return nullptr;
    return v.getSelection();
}

} // namespace

unsigned getDataLength(AbstractData const& v)
{
    DataLengthCounter counter;
    v.accept(counter);
    return counter.getDataLen();
}

unsigned getObjectLength(AbstractData const& v, unsigned tag)
{
    // OwnTag asks for the value's own tag. When that tag is 0, as for a CHOICE, the content length
    // alone is the element, because the encoder writes no header for it.
    if (tag == OwnTag)
        tag = v.getTag();
    DataLengthCounter counter;
    v.accept(counter);
    return tag == 0 ? counter.getDataLen() : counter.getObjectLen(tag);
}

namespace {

// The length of an element as the encoder writes it: a tag word of 0 stands
// for the value's own tag there, which only a CHOICE or open type lacks.
unsigned elementLength(AbstractData const& v, unsigned tag)
{
    return getObjectLength(v, tag == 0 ? OwnTag : tag);
}

} // namespace

// ---- DataLengthCounter ----

unsigned DataLengthCounter::getObjectLen(unsigned tag) const
{
    // Header plus contents: a content length of 300 under [0] gives 1 identifier octet + 3 length
    // octets + 300.
    return headerLength(tag, length_) + length_;
}

bool DataLengthCounter::do_visit(Null const&) { return true; }

bool DataLengthCounter::do_visit(BOOLEAN const&)
{
    // BOOLEAN contents are always one octet, matching the 0xff or 0x00 that the encoder writes.
    length_ += 1;
    return true;
}

bool DataLengthCounter::do_visit(INTEGER const& v)
{
    length_ += integerLength(v);
    return true;
}

bool DataLengthCounter::do_visit(ENUMERATED const& v)
{
    length_ += getIntegerDataLength(v.asInt());
    return true;
}

bool DataLengthCounter::do_visit(OBJECT_IDENTIFIER const& v)
{
    length_ += static_cast<unsigned>(objectIdentifierContents(v).size());
    return true;
}

bool DataLengthCounter::do_visit(BIT_STRING const& v)
{
    // The extra octet counts the unused bits and goes ahead of the data octets.
    length_ += 1 + bitOctets(v);
    return true;
}

bool DataLengthCounter::do_visit(OCTET_STRING const& v)
{
    length_ += static_cast<unsigned>(v.size());
    return true;
}

bool DataLengthCounter::do_visit(AbstractString const& v)
{
    length_ += static_cast<unsigned>(v.size());
    return true;
}

bool DataLengthCounter::do_visit(BMPString const& v)
{
    length_ += 2 * static_cast<unsigned>(v.size());
    return true;
}

bool DataLengthCounter::do_visit(CHOICE const& v)
{
    // The CHOICE's contents are the alternative's whole element under its selection tag, or under
    // the alternative's own tag when the selection tag is 0. Any wrapper header is added by the
    // caller through getObjectLen.
    if (AbstractData const* alternative = usableSelection(v))
        length_ += elementLength(*alternative, v.getSelectionTag());
    return true;
}

bool DataLengthCounter::do_visit(OpenData const& v)
{
    // Contained data counts as a complete element with its own tag; raw octets are one already.
    if (v.has_data())
        length_ += getObjectLength(v.get_data(), OwnTag);
    else if (v.has_buf())
        length_ += static_cast<unsigned>(v.get_buf().size());
    return true;
}

bool DataLengthCounter::do_visit(GeneralizedTime const& v)
{
    length_ += static_cast<unsigned>(v.get().size());
    return true;
}

bool DataLengthCounter::do_visit(SEQUENCE_OF_Base const& v)
{
    // Each element carries its own tag; a null element counts nothing here, while the encoder
    // fails on it.
    for (auto const& element : v) {
        if (element)
            length_ += getObjectLength(*element, OwnTag);
    }
    return true;
}

bool DataLengthCounter::visitExtensionRoot(SEQUENCE const& s, int fieldIndex)
{
    // Only fields that getField returns are counted, each with its field tag; a field tag of 0
    // keeps the field's own tag.
    if (AbstractData const* field = s.getField(static_cast<unsigned>(fieldIndex)))
        length_ += elementLength(*field, s.getFieldTag(fieldIndex));
    return true;
}

bool DataLengthCounter::visitKnownExtension(SEQUENCE const& s, int fieldIndex)
{
    return visitExtensionRoot(s, fieldIndex);
}

// ---- BEREncoder ----

BEREncoder::BEREncoder(std::vector<char>& out) : out_(out), tag_(OwnTag)
{
    out_.clear();
    out_.reserve(256);
}

void BEREncoder::encodeHeader(AbstractData const& v)
{
    // A tag word of 0 names no tag; only CHOICE and open types act on it.
    unsigned const tag = tag_ == OwnTag || tag_ == 0 ? v.getTag() : tag_;
    // Reset at once, so values visited after this header get their own tags unless a caller sets
    // another.
    tag_ = OwnTag;

    unsigned const number = tag & 0xffffu;
    // Example: field tag [1] is the tag word 0x800001; a constructed value under it gives the
    // identifier 0x80 | 0x20 | 1 = A1.
    unsigned const first = ((tag >> 16) & 0xc0u) | (isPrimitive(v) ? 0u : 0x20u);
    if (number < 31) {
        encodeByte(first | number);
    } else {
        encodeByte(first | 31u);
        for (unsigned group = tagNumberGroups(number); group-- > 0;)
            encodeByte((group ? 0x80u : 0u) | ((number >> (7 * group)) & 0x7fu));
    }

    // The length is counted anew for each header, so a nested value is counted once for every
    // element that encloses it.
    unsigned const length = getDataLength(v);
    if (length < 128) {
        encodeByte(length);
    } else {
        unsigned const k = significantOctets(length);
        encodeByte(0x80u | k);
        for (unsigned i = k; i-- > 0;)
            encodeByte(length >> (8 * i));
    }
}

bool BEREncoder::encodeWithTag(AbstractData const* v, unsigned tag)
{
    if (!v)
        return false;
    tag_ = tag;
    return v->accept(*this);
}

bool BEREncoder::do_visit(Null const& v)
{
    encodeHeader(v);
    return true;
}

bool BEREncoder::do_visit(BOOLEAN const& v)
{
    encodeHeader(v);
    encodeByte(v ? 0xffu : 0x00u);
    return true;
}

bool BEREncoder::do_visit(INTEGER const& v)
{
    encodeHeader(v);
    unsigned const value = static_cast<unsigned>(v.getValue());
    unsigned length = integerLength(v);
    // The leading zero octet goes first, then the low four octets of the value.
    if (length == 5) {
        encodeByte(0);
        --length;
    }
    for (unsigned i = length; i-- > 0;)
        encodeByte(value >> (8 * i));
    return true;
}

bool BEREncoder::do_visit(ENUMERATED const& v)
{
    encodeHeader(v);
    unsigned const value = static_cast<unsigned>(v.asInt());
    for (unsigned i = getIntegerDataLength(v.asInt()); i-- > 0;)
        encodeByte(value >> (8 * i));
    return true;
}

bool BEREncoder::do_visit(OBJECT_IDENTIFIER const& v)
{
    encodeHeader(v);
    std::vector<char> const contents = objectIdentifierContents(v);
    encodeBlock(contents.data(), static_cast<unsigned>(contents.size()));
    return true;
}

bool BEREncoder::do_visit(BIT_STRING const& v)
{
    encodeHeader(v);
    unsigned const octets = bitOctets(v);
    // Unused bits of the last octet: 10 bits leave (8 - 2) % 8 = 6, and a multiple of 8 leaves 0.
    encodeByte((8 - v.size() % 8) % 8);
    std::vector<char> const& bits = v.getData();
    // Octets missing from the value's data go out as zeros, so the count matches bitOctets. For 10
    // bits the last octet is then masked with 0xff00 >> 2, whose low octet C0 keeps the top two
    // bits.
    for (unsigned i = 0; i < octets; ++i)
        encodeByte(i < bits.size() ? static_cast<unsigned char>(bits[i]) : 0u);
    // The bits after the last one go out as zeros, whatever the value keeps there.
    if (v.size() % 8 != 0)
        out_.back() = static_cast<char>(static_cast<unsigned char>(out_.back()) & (0xff00u >> (v.size() % 8)));
    return true;
}

bool BEREncoder::do_visit(OCTET_STRING const& v)
{
    encodeHeader(v);
    encodeBlock(v.data(), static_cast<unsigned>(v.size()));
    return true;
}

bool BEREncoder::do_visit(AbstractString const& v)
{
    encodeHeader(v);
    encodeBlock(v.data(), static_cast<unsigned>(v.size()));
    return true;
}

bool BEREncoder::do_visit(BMPString const& v)
{
    encodeHeader(v);
    for (wchar_t ch : static_cast<std::wstring const&>(v)) {
        // High octet first; each call keeps only the low octet, so only the low 16 bits of a
        // character are written.
        encodeByte(static_cast<unsigned>(ch) >> 8);
        encodeByte(static_cast<unsigned>(ch));
    }
    return true;
}

bool BEREncoder::do_visit(GeneralizedTime const& v)
{
    encodeHeader(v);
    std::string const text = v.get();
    encodeBlock(text.data(), static_cast<unsigned>(text.size()));
    return true;
}

bool BEREncoder::do_visit(CHOICE const& v)
{
    // A selection this side cannot write fails the encoding before any octet goes out.
    AbstractData const* alternative = usableSelection(v);
    if (!alternative)
        return false;
    // A tag given to the CHOICE, or its own non-zero tag, becomes a constructed wrapper whose
    // length is the alternative's whole element. With tag 0 the alternative's element stands
    // alone.
    unsigned const tag = tag_ == OwnTag ? v.getTag() : tag_;
    if (tag != 0) {
        tag_ = tag;
        encodeHeader(v);
    }
    return encodeWithTag(alternative, v.getSelectionTag());
}

bool BEREncoder::do_visit(OpenData const& v)
{
    // An open value that isEmpty reports as empty fails the encoding.
    if (v.isEmpty())
        return false;
    unsigned const tag = tag_ == OwnTag ? v.getTag() : tag_;
    if (tag != 0) {
        tag_ = tag;
        encodeHeader(v);
    }
    // Contained data is written under its own tag, whatever tag wrapped it.
    if (v.has_data())
        return encodeWithTag(&v.get_data(), OwnTag);
    // The octets are a complete encoding already.
    encodeBlock(v.get_buf().data(), static_cast<unsigned>(v.get_buf().size()));
    return true;
}

bool BEREncoder::do_visit(SEQUENCE_OF_Base const& v)
{
    // Each element then carries its own tag, never one passed down from here.
    encodeHeader(v);
    for (auto const& element : v) {
        if (!encodeWithTag(element.get(), OwnTag))
            return false;
    }
    return true;
}

bool BEREncoder::preVisitExtensionRoots(SEQUENCE const& s)
{
    // Only the header is written here, and its length already sums the fields. The fields follow
    // through visitExtensionRoot and visitKnownExtension.
    encodeHeader(s);
    return true;
}

bool BEREncoder::visitExtensionRoot(SEQUENCE const& s, int fieldIndex)
{
    // A null field fails the encoding. A field tag of 0 leaves the value's own tag, and a CHOICE
    // or open type then writes no wrapper.
    return encodeWithTag(s.getField(static_cast<unsigned>(fieldIndex)), s.getFieldTag(fieldIndex));
}

bool BEREncoder::visitKnownExtension(SEQUENCE const& s, int fieldIndex)
{
    return visitExtensionRoot(s, fieldIndex);
}

} // namespace ASN1
