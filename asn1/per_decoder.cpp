/*
 * Decodes PER-encoded octets into ASN.1 values by visiting them. The cursor is position_ together
 * with bitsLeft_, the number of unread bits in the current octet, where 8 means an octet boundary.
 * Readers for bits, constrained numbers and lengths are built on decodeMultiBit and byteAlign, and
 * each kind handler combines them. Every field, element and alternative is charged to
 * elementsLeft_ through takeElement, and sizes are checked against limits and remaining input
 * before anything is allocated. SEQUENCE decoding is split into hooks returning Continue,
 * ContinueWithExtensions, Fail or Finished, and open types and extensions jump to the end their
 * length gives.
 */
#include "asn1/per_decoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"

namespace ASN1 {

namespace {

// Serves as the upper bound of unconstrained lengths. Being above 65535, it makes decodeLength
// read the general length form.
constexpr unsigned NoUpperBound = 0x7fffffffu;

// Whether the characters of a string of at most ub characters of `bits` bits
// fit 16 bits, so that they follow the length without alignment.
bool shortString(ConstrainedObject const& v, unsigned bits)
{
    // A string of at most 2 characters of 8 bits gives 16 and is not aligned, while 3 such
    // characters give 24 and are. The 64-bit product keeps a large upper bound from wrapping.
    return v.getConstraintType() != Unconstrained && static_cast<std::uint64_t>(v.getUpperLimit()) * bits <= 16;
}

} // namespace

PERDecoder::PERDecoder(char const* begin, char const* end, CoderEnv* env, unsigned elementLimit)
    : Visitor(env), position_(begin), end_(end), bitsLeft_(8), elementsLeft_(elementLimit)
{
}

void PERDecoder::byteAlign()
{
    // At 8 the cursor is already on a boundary, so nothing moves.
    if (bitsLeft_ != 8) {
        ++position_;
        bitsLeft_ = 8;
    }
}

void PERDecoder::setPosition(char const* p)
{
    // Positions past the end are clamped to end_, and the cursor always lands on an octet
    // boundary.
    position_ = p < end_ ? p : end_;
    bitsLeft_ = 8;
}

void PERDecoder::rollback(memento_type const& m)
{
    // A default memento has a null position and means no jump was recorded.
    if (!m.position)
        return;
    if (m.position < end_) {
        position_ = m.position;
        bitsLeft_ = static_cast<unsigned short>(m.bitsLeft);
    } else {
        position_ = end_;
        bitsLeft_ = 8;
    }
}

char const* PERDecoder::openTypeEnd(unsigned len) const
{
    // A length reaching past the remaining octets gives end_, not a pointer beyond the buffer.
    return len < octetsLeft() ? position_ + len : end_;
}

bool PERDecoder::decodeOpenTypeEnd(char const*& openEnd)
{
    unsigned len = 0;
    if (!decodeLength(0, NoUpperBound, len))
        return false;
    openEnd = openTypeEnd(len);
    return true;
}

// ---- bit readers ----

bool PERDecoder::decodeSingleBit()
{
    // At the end false is returned, so callers that must tell a 0 bit from missing input check
    // atEnd first, as the BOOLEAN handler does.
    if (atEnd())
        return false;
    --bitsLeft_;
    // Bits are taken from the most significant end of each octet.
    bool const bit = (static_cast<unsigned char>(*position_) >> bitsLeft_) & 1u;
    if (bitsLeft_ == 0) {
        ++position_;
        bitsLeft_ = 8;
    }
    return bit;
}

bool PERDecoder::decodeMultiBit(unsigned n, unsigned& v)
{
    // The 64-bit accumulator lets all 32 bits shift in without overflow.
    if (n > 32 || getBitsLeft() < n)
        return false;
    std::uint64_t value = 0;
    while (n > 0) {
        // Reading 10 bits with 3 left in the octet takes those 3, then moves on and takes 7 from
        // the next octet.
        unsigned const take = n < bitsLeft_ ? n : bitsLeft_;
        unsigned const octet = static_cast<unsigned char>(*position_);
        bitsLeft_ = static_cast<unsigned short>(bitsLeft_ - take);
        value = (value << take) | ((octet >> bitsLeft_) & ((1u << take) - 1));
        n -= take;
        if (bitsLeft_ == 0) {
            ++position_;
            bitsLeft_ = 8;
        }
    }
    v = static_cast<unsigned>(value);
    return true;
}

bool PERDecoder::decodeBitMap(unsigned char* bits, unsigned n)
{
    // Checked once up front, so the decodeMultiBit calls below cannot fail and their results go
    // unchecked.
    if (getBitsLeft() < n)
        return false;
    unsigned octet = 0;
    for (; n >= 8; n -= 8) {
        decodeMultiBit(8, octet);
        *bits++ = static_cast<unsigned char>(octet);
    }
    // A final partial octet is stored left-aligned: 3 bits 101 become 10100000.
    if (n > 0) {
        decodeMultiBit(n, octet);
        *bits = static_cast<unsigned char>(octet << (8 - n));
    }
    return true;
}

unsigned PERDecoder::decodeBlock(char* buf, unsigned n)
{
    if (n == 0)
        return 0;
    byteAlign();
    // Copies at most the remaining octets and returns how many were copied.
    unsigned const copied = n < octetsLeft() ? n : static_cast<unsigned>(octetsLeft());
    std::copy(position_, position_ + copied, buf);
    position_ += copied;
    return copied;
}

// ---- numbers and lengths ----

bool PERDecoder::decodeUnsigned(unsigned lb, unsigned ub, unsigned& v)
{
    // A range holding one value takes no bits.
    if (lb == ub) {
        v = lb;
        return true;
    }
    if (atEnd())
        return false;
    unsigned const range = ub - lb + 1;  // 0 stands for 2^32
    unsigned const bits = CountBits(range);
    unsigned d = 0;
    // Ranges up to 255 use a bit field without alignment, exactly 256 one aligned octet, ranges
    // that need up to 16 bits two aligned octets, and anything larger an octet count followed by
    // that many aligned octets. Bounds 5..7 give range 3, and a read d of 2 becomes 7.
    if (range != 0 && range <= 255) {
        if (!decodeMultiBit(bits, d))
            return false;
    } else if (range == 256) {
        byteAlign();
        if (!decodeMultiBit(8, d))
            return false;
    } else if (bits <= 16) {
        byteAlign();
        if (!decodeMultiBit(16, d))
            return false;
    } else {
        unsigned octets = 0;
        // The octet count is itself a constrained number, from 1 to the octets the range needs.
        if (!decodeUnsigned(1, (bits + 7) / 8, octets))
            return false;
        byteAlign();
        if (!decodeMultiBit(octets * 8, d))
            return false;
    }
    v = d + lb;
    return true;
}

bool PERDecoder::decodeLength(unsigned lb, unsigned ub, unsigned& len)
{
    // Lengths bounded by 65535 are plain constrained numbers; others use the general aligned form.
    if (ub <= 65535)
        return decodeUnsigned(lb, ub, len);
    byteAlign();
    if (atEnd())
        return false;
    unsigned const first = static_cast<unsigned char>(*position_);
    // A first octet below 0x80 is the whole length, from 0 to 127.
    if (first < 0x80)
        return decodeMultiBit(8, len);
    // A first octet with top bits 10 starts a two-octet length whose low 14 bits are the value, so
    // 0x81 0x00 gives 256.
    if (first < 0xc0 && decodeMultiBit(16, len)) {
        len &= 0x3fffu;
        return true;
    }
    return false;  // the fragmented form, or a two-octet length cut short
}

bool PERDecoder::decodeSmallUnsigned(unsigned& v)
{
    // A leading 0 bit means a 6-bit value, 0 to 63; a 1 bit means an octet count followed by the
    // value.
    if (!decodeSingleBit())
        return decodeMultiBit(6, v);
    unsigned octets = 0;
    if (!decodeLength(0, NoUpperBound, octets))
        return false;
    byteAlign();
    return decodeMultiBit(octets * 8, v);
}

bool PERDecoder::decodeConstrainedLength(ConstrainedObject const& object, unsigned& len)
{
    // For an extendable constraint a set bit means the length lies outside the root and uses the
    // general form; a clear bit falls through to the constrained bounds.
    switch (object.getConstraintType()) {
    case Unconstrained:
        return decodeLength(0, NoUpperBound, len);
    case ExtendableConstraint:
        if (decodeSingleBit())
            return decodeLength(0, NoUpperBound, len);
        [[fallthrough]];
    default:
        return decodeLength(static_cast<unsigned>(object.getLowerLimit()), object.getUpperLimit(), len);
    }
}

// ---- kinds ----

bool PERDecoder::do_visit(Null&)
{
    return true;
}

bool PERDecoder::do_visit(BOOLEAN& v)
{
    // Checked here because decodeSingleBit alone cannot report that the input ran out.
    if (atEnd())
        return false;
    v = decodeSingleBit();
    return true;
}

bool PERDecoder::do_visit(INTEGER& v)
{
    ConstraintType const type = v.getConstraintType();
    // Short-circuiting reads the extension bit only for an extendable constraint. A
    // semi-constrained integer takes the length-prefixed form, like an unconstrained one.
    bool const unconstrained =
        type == Unconstrained || type == SemiConstrained || (type == ExtendableConstraint && decodeSingleBit());
    unsigned value = 0;
    if (!unconstrained) {
        if (!decodeUnsigned(static_cast<unsigned>(v.getLowerLimit()), v.getUpperLimit(), value))
            return false;
        v.setValue(static_cast<int>(value));
        return true;
    }
    unsigned octets = 0;
    // At most four octets fit the int value; a longer count fails.
    if (!decodeLength(0, NoUpperBound, octets) || octets > 4 || !decodeMultiBit(octets * 8, value))
        return false;
    // Sign-extend from the top bit of the octets read.
    if (octets > 0 && octets < 4 && (value >> (octets * 8 - 1)) & 1u)
        value |= ~0u << (octets * 8);
    // The single octet 0xFF has bit 7 set, becomes 0xFFFFFFFF and is stored as -1.
    v.setValue(static_cast<int>(value));
    return true;
}

// Root values above the largest one and extension values that do not fit the
// value fail: later code indexes name tables and switches with them.
bool PERDecoder::do_visit(ENUMERATED& v)
{
    unsigned value = 0;
    if (v.extendable() && decodeSingleBit()) {
        unsigned count = 0;
        // A count of 0 would make count - 1 wrap, so it is refused.
        if (!decodeSmallUnsigned(count) || count == 0 || !decodeUnsigned(0, count - 1, value))
            return false;
    } else {
        int const maximum = v.getMaximum();
        if (maximum < 0 || !decodeUnsigned(0, static_cast<unsigned>(maximum), value) ||
            value > static_cast<unsigned>(maximum))
            return false;
    }
    // Keeps an extension value from wrapping in the conversion to int.
    if (value > static_cast<unsigned>(std::numeric_limits<int>::max()))
        return false;
    v.setFromInt(static_cast<int>(value));
    return true;
}

bool PERDecoder::do_visit(OBJECT_IDENTIFIER& v)
{
    unsigned count = 0;
    // Reading the count as a range of 256 aligns the cursor, so the contents start exactly at
    // position_.
    if (!decodeUnsigned(0, 255, count) || count > octetsLeft())
        return false;
    if (!v.decodeCommon(position_, count))
        return false;
    position_ += count;
    return true;
}

bool PERDecoder::do_visit(OCTET_STRING& v)
{
    unsigned length = 0;
    if (!decodeConstrainedLength(v, length) || length > MaximumStringSize)
        return false;
    // Up to two octets follow the length without alignment and are read octet by octet; longer
    // strings are aligned and copied as one block.
    if (length <= 2) {
        if (getBitsLeft() < length * 8u)
            return false;
        v.resize(length);
        unsigned octet = 0;
        for (unsigned i = 0; i < length; ++i) {
            decodeMultiBit(8, octet);
            v[i] = static_cast<char>(octet);
        }
        return true;
    }
    if (alignedOctetsLeft() < length)
        return false;
    v.resize(length);
    decodeBlock(v.data(), length);
    return true;
}

bool PERDecoder::do_visit(BIT_STRING& v)
{
    unsigned bits = 0;
    if (!decodeConstrainedLength(v, bits) || bits > MaximumStringSize)
        return false;
    unsigned const octets = (bits + 7) / 8;
    // Up to 16 bits stay unaligned and are read bit by bit; longer strings are copied as whole
    // aligned octets, with 20 bits taking 3.
    if (bits <= 16 ? getBitsLeft() < bits : alignedOctetsLeft() < octets)
        return false;
    v.resize(bits);
    if (bits <= 16)
        return decodeBitMap(reinterpret_cast<unsigned char*>(v.getData().data()), bits);
    decodeBlock(v.getData().data(), octets);
    return true;
}

bool PERDecoder::do_visit(AbstractString& v)
{
    unsigned length = 0;
    if (!decodeConstrainedLength(v, length) || length > MaximumStringSize)
        return false;
    unsigned const bits = v.getNumBits(true);
    bool const aligned = !shortString(v, bits);
    // Aligned 8-bit characters are copied straight from the input.
    if (aligned && bits == 8) {
        if (alignedOctetsLeft() < length) {
            v.clear();
            return false;
        }
        byteAlign();
        v.std::string::assign(position_, length);
        position_ += length;
        return true;
    }
    if (aligned)
        byteAlign();
    // The 64-bit product keeps a long string of wide characters from wrapping the check.
    if (getBitsLeft() < static_cast<std::uint64_t>(length) * bits)
        return false;
    v.resize(length);
    unsigned const canonical = v.getCanonicalSetBits();
    // When the bit width covers the canonical set and that set uses more than 4 bits, each code is
    // the character itself; otherwise it indexes the permitted alphabet.
    bool const byCode = canonical <= bits && canonical > 4;
    unsigned code = 0;
    for (unsigned i = 0; i < length; ++i) {
        decodeMultiBit(bits, code);
        if (byCode) {
            v[i] = static_cast<char>(code);
        } else if (code < v.getCharacterSetSize()) {
            v[i] = v.getCharacterSet()[code];
        } else {
            return false;  // an index beyond the alphabet, such as 11 to 15 of a NumericString
        }
    }
    return true;
}

bool PERDecoder::do_visit(BMPString& v)
{
    unsigned length = 0;
    if (!decodeConstrainedLength(v, length) || length > MaximumStringSize)
        return false;
    if (!shortString(v, 16))
        byteAlign();
    unsigned const bits = v.getNumBits(true);
    if (getBitsLeft() < static_cast<std::uint64_t>(length) * bits)
        return false;
    v.resize(length);
    unsigned code = 0;
    for (unsigned i = 0; i < length; ++i) {
        decodeMultiBit(bits, code);
        // Each code is an offset from the lowest permitted character.
        v[i] = static_cast<wchar_t>(v.getFirstChar() + code);
    }
    return true;
}

// A root index beyond the root alternatives fails: it would shift every later
// field. An extension alternative this type does not know leaves the CHOICE
// with the unknown selection, and its open type is skipped.
bool PERDecoder::decodeChoicePreamle(CHOICE& v, memento_type& m)
{
    unsigned const roots = v.getNumChoices();
    // A single root alternative with no extension marker takes no bits, so only then may the input
    // already be at its end.
    if ((v.extendable() || roots > 1) && atEnd())
        return false;
    unsigned index = 0;
    if (v.extendable() && decodeSingleBit()) {
        unsigned extension = 0;
        char const* openEnd = nullptr;
        if (!decodeSmallUnsigned(extension) || !decodeOpenTypeEnd(openEnd))
            return false;
        // The memento records the end of the open type, so the CHOICE handler can jump there after
        // the alternative, understood or not.
        m = memento_type(openEnd, 8);
        // Extension indexes follow the roots: 3 roots and extension 1 give index 4. An index that
        // would pass INT_MAX is held at INT_MAX.
        index = extension < static_cast<unsigned>(std::numeric_limits<int>::max()) - roots
                    ? extension + roots
                    : static_cast<unsigned>(std::numeric_limits<int>::max());
    } else if (roots == 0 || !decodeUnsigned(0, roots - 1, index) || index >= roots) {
        return false;
    }
    v.select(static_cast<int>(index));
    return true;
}

bool PERDecoder::do_visit(CHOICE& v)
{
    memento_type m;
    // The alternative is charged against the element limit before it is decoded.
    if (!decodeChoicePreamle(v, m) || !takeElement())
        return false;
    if (!v.isUnknownSelection() && !v.getSelection()->accept(*this))
        return false;
    // After a root alternative m is empty, so this does nothing.
    rollback(m);
    return true;
}

bool PERDecoder::do_visit(SEQUENCE_OF_Base& v)
{
    unsigned count = 0;
    if (!decodeConstrainedLength(v, count) || count > MaximumArraySize)
        return false;
    // Surplus earlier elements are dropped; the rest are reused and decoded into again.
    if (v.size() > count)
        v.resize(count);
    // Elements are made as they are read, so that a count the input cannot
    // back costs no more than one element.
    for (unsigned i = 0; i < count; ++i) {
        if (!takeElement()) {
            // On failure the elements from i on are removed, so the list keeps only fully decoded
            // elements.
            v.erase(v.begin() + i, v.end());
            return false;
        }
        if (i == v.size())
            v.push_back(v.createElement());
        std::unique_ptr<AbstractData>& element = v.begin()[i];
        // An entry may be empty, so it is created on demand; if creation fails, the element counts
        // as failed.
        if (!element)
            element.reset(v.createElement());
        if (!element || !element->accept(*this)) {
            v.erase(v.begin() + i, v.end());
            return false;
        }
    }
    return true;
}

bool PERDecoder::do_visit(OpenData& v)
{
    unsigned length = 0;
    // The contents are kept as raw octets, and an existing buffer is reused.
    if (!decodeLength(0, NoUpperBound, length) || length > MaximumStringSize || alignedOctetsLeft() < length)
        return false;
    byteAlign();
    if (!v.has_buf())
        v.grab(new std::vector<char>);
    v.get_buf().assign(position_, position_ + length);
    position_ += length;
    return true;
}

// Decodes the stored octets into the already created value with a decoder of its own. It shares
// the environment and hands back the remaining element budget, so nested decoding stays within the
// same limit.
bool PERDecoder::do_revisit(OpenData& v)
{
    if (!v.has_buf() || !v.has_data())
        return false;
    std::vector<char> const& octets = v.get_buf();
    PERDecoder contents(octets.data(), octets.data() + octets.size(), get_env(), elementsLeft_);
    bool const decoded = v.get_data().accept(contents);
    elementsLeft_ = contents.elementsLeft_;
    return decoded;
}

bool PERDecoder::do_visit(TypeConstrainedOpenData& v)
{
    char const* openEnd = nullptr;
    if (!decodeOpenTypeEnd(openEnd))
        return false;
    if (!v.has_data())
        v.set_data(AbstractData::create(v.info()->containedInfo));
    bool const decoded = v.has_data() && v.get_data().accept(*this);
    // Whatever the contained value consumed, the cursor moves to the end the length gave, skipping
    // any leftover octets.
    setPosition(openEnd);
    return decoded;
}

bool PERDecoder::do_visit(GeneralizedTime& v)
{
    unsigned length = 0;
    // The text is a length-prefixed aligned octet string. Copying it into a std::string supplies
    // the terminator set reads up to, and since set cannot fail, any non-empty text is accepted.
    if (!decodeLength(0, NoUpperBound, length) || length == 0 || alignedOctetsLeft() < length)
        return false;
    byteAlign();
    std::string const text(position_, length);
    position_ += length;
    v.set(text.c_str());
    return true;
}

// ---- SEQUENCE ----

int PERDecoder::preVisitExtensionRoots(SEQUENCE& s)
{
    bool extensions = false;
    if (s.extendable()) {
        if (atEnd())
            return Fail;
        // The extension bit comes before the optional-field bit map.
        extensions = decodeSingleBit();
    }
    SEQUENCE::BitMap& optional = s.optionalMap();
    // The map is sized from the type record, so exactly one bit is read per optional field.
    if (optional.size() != s.info()->numOptionalFields)
        optional.resize(s.info()->numOptionalFields);
    if (!decodeBitMap(optional.data(), optional.size()))
        return Fail;
    // A value decoded into again must not keep the additions of its last value.
    if (!extensions && s.extensionMap().size() != 0)
        s.extensionMap().resize(0);
    return extensions ? ContinueWithExtensions : Continue;
}

int PERDecoder::visitExtensionRoot(SEQUENCE& s, int fieldIndex, int optionalIndex)
{
    // An absent optional field is skipped without reading anything.
    if (optionalIndex != -1 && !s.hasOptionalField(static_cast<unsigned>(optionalIndex)))
        return ContinueWithExtensions;
    if (!takeElement())
        return Fail;
    unsigned const i = static_cast<unsigned>(fieldIndex);
    if (!s.getField(i))
        s.setField(i, AbstractData::create(s.info()->fieldInfos[i]));
    AbstractData* const field = s.getField(i);
    return field && field->accept(*this) ? ContinueWithExtensions : Fail;
}

// A bit map size that wraps to 0 fails like one above the limit.
int PERDecoder::preVisitExtensions(SEQUENCE& s)
{
    unsigned size = 0;
    if (!decodeSmallUnsigned(size))
        return Fail;
    // The encoded value is the size minus one, so 0 stands for a 1-bit map.
    ++size;
    if (size == 0 || size > MaximumArraySize || getBitsLeft() < size)
        return Fail;
    SEQUENCE::BitMap& map = s.extensionMap();
    map.resize(size);
    return decodeBitMap(map.data(), size) ? ContinueWithExtensions : Fail;
}

int PERDecoder::visitKnownExtension(SEQUENCE& s, int fieldIndex, int optionalIndex)
{
    if (!s.hasOptionalField(static_cast<unsigned>(optionalIndex)))
        return ContinueWithExtensions;
    char const* openEnd = nullptr;
    if (!decodeOpenTypeEnd(openEnd) || !takeElement())
        return Fail;
    unsigned const i = static_cast<unsigned>(fieldIndex);
    if (!s.getField(i))
        s.setField(i, AbstractData::create(s.info()->fieldInfos[i]));
    AbstractData* const field = s.getField(i);
    // A known extension whose field cannot be created counts as decoded; the jump to openEnd skips
    // its octets.
    bool const decoded = !field || field->accept(*this);
    setPosition(openEnd);
    return decoded ? ContinueWithExtensions : Fail;
}

int PERDecoder::visitUnknownExtensions(SEQUENCE& s)
{
    SEQUENCE::BitMap const& map = s.extensionMap();
    // Present additions beyond the known ones are skipped by their length without decoding.
    for (unsigned k = s.info()->numKnownExtensions; k < map.size(); ++k) {
        if (!map[k])
            continue;
        unsigned length = 0;
        if (!decodeLength(0, NoUpperBound, length) || length > octetsLeft())
            return Fail;
        // The length check above keeps this step inside the buffer.
        position_ += length;
    }
    return Finished;
}

} // namespace ASN1
