/*
 * Writes values as aligned PER bits into a byte vector, one visitor method per ASN.1 kind. Every
 * writer goes through the single-bit, multi-bit, bitmap and block writers, which share bitsLeft_,
 * the unused low bits of the last output octet (8 when none). Numbers, lengths and constraint
 * preambles are built on those writers, and the kind visitors combine them. The SEQUENCE hooks
 * write the preamble, then each root field, then the extension bitmap, then each announced
 * addition. Open types are written by a second encoder appending to the same vector behind a
 * placeholder length octet.
 */
#include "asn1/per_encoder.h"

#include <algorithm>
#include <cstdint>

#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"

namespace ASN1 {

namespace {

constexpr unsigned NoUpperBound = 0x7fffffffu;
// A length determinant without an upper bound holds at most 14 bits; longer
// lengths would need fragments, which no peer of this system reads.
constexpr unsigned FragmentSize = 16384;

// v in lb..ub, read modulo 2^32 so that signed bounds such as -128..127 work.
bool inRange(unsigned v, unsigned lb, unsigned ub)
{
    // Example: -128..127 gives lb 0xffffff80; v = -1 gives 0x7f <= 255 and passes, while v = 128
    // gives 256 > 255 and fails.
    return v - lb <= ub - lb;
}

// Octets that hold the unsigned number d: 1 to 4.
unsigned octetCount(unsigned d)
{
    return d == 0 ? 1 : (CountBits(d + 1) + 7) / 8;
}

// The extension additions that an encoding of s announces: those the type knows
// and that hold a value. A value decoded from a newer peer keeps the bits of
// additions it could not read; they are never announced.
bool announcesExtension(SEQUENCE const& s, unsigned k)
{
    // The first test keeps k inside the map of known additions; the addition's field sits after
    // all root fields.
    return k < s.info()->numKnownExtensions && s.extensionMap()[k] && s.getField(s.info()->numRootFields + k);
}

bool announcesAnyExtension(SEQUENCE const& s)
{
    if (!s.extensionMap().any())
        return false;
    // The map may be longer than the known additions (bits kept from a newer peer) or shorter, so
    // only the common part is checked.
    unsigned const known = std::min(s.extensionMap().size(), s.info()->numKnownExtensions);
    for (unsigned k = 0; k < known; ++k) {
        if (announcesExtension(s, k))
            return true;
    }
    return false;
}

} // namespace

PEREncoder::PEREncoder(std::vector<char>& out) : output_(out), bitsLeft_(8)
{
    output_.clear();
    output_.reserve(256);
}

// ---- bit writers ----

void PEREncoder::encodeSingleBit(bool bit)
{
    // No partial octet is open, so a fresh zero octet is appended before the first bit lands in
    // its top bit.
    if (bitsLeft_ == 8)
        output_.push_back(0);
    --bitsLeft_;
    if (bit)
        output_.back() |= static_cast<char>(1u << bitsLeft_);
    // A filled octet resets the count to 8 so the next write opens a new octet.
    if (bitsLeft_ == 0)
        bitsLeft_ = 8;
}

void PEREncoder::encodeMultiBit(unsigned value, unsigned n)
{
    if (n == 0)
        return;
    // The mask drops bits above n; n = 32 is left alone because shifting by 32 is undefined.
    if (n < 32)
        value &= (1u << n) - 1;
    if (bitsLeft_ == 8)
        output_.push_back(0);
    if (n < bitsLeft_) {
        bitsLeft_ = static_cast<unsigned short>(bitsLeft_ - n);
        output_.back() |= static_cast<char>(value << bitsLeft_);
        return;
    }
    // Example: bitsLeft_ 3, n 5, value 10110: the top 3 bits 101 fill the open octet, then 10
    // lands in the top of a new octet, leaving bitsLeft_ 6.
    n -= bitsLeft_;
    output_.back() |= static_cast<char>(value >> n);
    bitsLeft_ = 8;
    while (n >= 8) {
        n -= 8;
        // The char cast keeps only the low 8 bits of each shifted value.
        output_.push_back(static_cast<char>(value >> n));
    }
    if (n > 0) {
        output_.push_back(static_cast<char>(value << (8 - n)));
        bitsLeft_ = static_cast<unsigned short>(8 - n);
    }
}

void PEREncoder::encodeBitMap(unsigned char const* bits, unsigned n)
{
    for (; n >= 8; n -= 8)
        encodeMultiBit(*bits++, 8);
    if (n > 0)
        encodeMultiBit(static_cast<unsigned>(*bits) >> (8 - n), n);
}

void PEREncoder::encodeBlock(char const* p, unsigned n)
{
    // Returning before byteAlign keeps an empty block from padding the current octet.
    if (n == 0)
        return;
    byteAlign();
    output_.insert(output_.end(), p, p + n);
}

void PEREncoder::encodeByte(unsigned octet)
{
    byteAlign();
    output_.push_back(static_cast<char>(octet));
}

// ---- numbers and lengths ----

bool PEREncoder::encodeUnsigned(unsigned v, unsigned lb, unsigned ub)
{
    if (!inRange(v, lb, ub))
        return false;
    // A single-value range writes nothing at all.
    if (lb == ub)
        return true;
    unsigned const d = v - lb;
    unsigned const range = ub - lb + 1;  // 0 stands for 2^32
    // Ranges up to 255 take an unaligned bit-field, exactly 256 one aligned octet, up to 65536 two
    // aligned octets; example 1..1000 gives range 1000, so two aligned octets.
    if (range != 0 && range <= 255) {
        encodeMultiBit(d, CountBits(range));
    } else if (range == 256) {
        byteAlign();
        encodeMultiBit(d, 8);
    } else if (range != 0 && range <= 65536) {
        byteAlign();
        encodeMultiBit(d, 16);
    } else {
        unsigned const octets = octetCount(d);
        // Larger ranges first write how many octets follow, itself a constrained number counted
        // from 1.
        encodeUnsigned(octets, 1, (CountBits(range) + 7) / 8);
        byteAlign();
        encodeMultiBit(d, octets * 8);
    }
    return true;
}

bool PEREncoder::encodeLength(unsigned len, unsigned lb, unsigned ub)
{
    if (len < lb || len > ub)
        return false;
    // Bounded lengths up to 65535 use the constrained whole-number form between lb and ub.
    if (ub <= 65535)
        return encodeUnsigned(len, lb, ub);
    if (len >= FragmentSize)
        return false;
    byteAlign();
    // Unbounded form: one aligned octet for 0..127, otherwise two octets with the top bits 10;
    // example 300 gives 0x812C.
    if (len <= 127)
        encodeMultiBit(len, 8);
    else
        encodeMultiBit(0x8000u | len, 16);
    return true;
}

bool PEREncoder::encodeSmallUnsigned(unsigned v)
{
    // A zero bit followed by 6 value bits fits in 7 bits when v <= 63.
    if (v <= 63) {
        encodeMultiBit(v, 7);
        return true;
    }
    // Larger values: a one bit, an aligned octet count of 1 to 4, then those octets.
    encodeSingleBit(true);
    unsigned const octets = v <= 0xffu ? 1 : v <= 0xffffu ? 2 : v <= 0xffffffu ? 3 : 4;
    encodeLength(octets, 0, NoUpperBound);
    encodeMultiBit(v, octets * 8);
    return true;
}

bool PEREncoder::encodeConstraint(ConstrainedObject const& object, unsigned v)
{
    // A true result tells the caller to use the unbounded form; fixed constraints write no bit,
    // extendable ones write the extension bit, which is 1 only for a value outside the root range.
    switch (object.getConstraintType()) {
    case FixedConstraint:
        return false;
    case ExtendableConstraint: {
        bool const outside = !inRange(v, static_cast<unsigned>(object.getLowerLimit()), object.getUpperLimit());
        encodeSingleBit(outside);
        return outside;
    }
    default:
        return true;
    }
}

bool PEREncoder::encodeConstrainedLength(ConstrainedObject const& object, unsigned len)
{
    if (encodeConstraint(object, len))
        return encodeLength(len, 0, NoUpperBound);
    return encodeLength(len, static_cast<unsigned>(object.getLowerLimit()), object.getUpperLimit());
}

// The contents are encoded straight into the output behind a one-octet length;
// the rare length of 128 or more moves them by one octet. This spares every
// open type a buffer of its own.
bool PEREncoder::encodeAnyType(AbstractData const* value)
{
    byteAlign();
    std::size_t const lengthAt = output_.size();
    // Placeholder for a one-octet length; the nested encoder appends the contents after it, and
    // the length is the vector's growth.
    output_.push_back(0);
    if (value) {
        PEREncoder contents(output_, Appending());
        if (!value->accept(contents))
            return false;
    }
    std::size_t length = output_.size() - lengthAt - 1;
    if (length == 0) {
        output_.push_back(0);  // an empty encoding travels as one zero octet
        length = 1;
    }
    if (length >= FragmentSize)
        return false;
    if (length <= 127) {
        output_[lengthAt] = static_cast<char>(length);
    } else {
        // Example: 200 octets gives 0x80 here and 0xC8 inserted behind it, forming 0x80C8.
        output_[lengthAt] = static_cast<char>(0x80u | (length >> 8));
        output_.insert(output_.begin() + static_cast<std::ptrdiff_t>(lengthAt) + 1, static_cast<char>(length));
    }
    return true;
}

// ---- kinds ----

bool PEREncoder::do_visit(Null const&)
{
    return true;
}

bool PEREncoder::do_visit(BOOLEAN const& v)
{
    encodeSingleBit(v);
    return true;
}

bool PEREncoder::do_visit(INTEGER const& v)
{
    // The cast keeps two's complement, so a negative value behaves as modulo 2^32 in the range
    // checks and the octet writes.
    unsigned const value = static_cast<unsigned>(v.getValue());
    if (!encodeConstraint(v, value))
        return encodeUnsigned(value, static_cast<unsigned>(v.getLowerLimit()), v.getUpperLimit());
    // Unbounded or outside the root: an octet count, then the low octets of the two's-complement
    // value.
    unsigned const octets = getIntegerDataLength(v.getValue());
    encodeLength(octets, 0, NoUpperBound);
    encodeMultiBit(value, octets * 8);
    return true;
}

bool PEREncoder::do_visit(ENUMERATED const& v)
{
    int const value = v.asInt();
    int const maximum = v.getMaximum();
    if (v.extendable()) {
        // Only values above the root maximum count as extensions.
        bool const extension = value > maximum;
        encodeSingleBit(extension);
        if (extension) {
            unsigned const u = static_cast<unsigned>(value);
            return encodeSmallUnsigned(u + 1) && encodeUnsigned(u, 0, u);
        }
    }
    // Negative root values or an empty root cannot be written as a constrained number.
    if (value < 0 || maximum < 0)
        return false;
    return encodeUnsigned(static_cast<unsigned>(value), 0, static_cast<unsigned>(maximum));
}

bool PEREncoder::do_visit(OBJECT_IDENTIFIER const& v)
{
    std::vector<char> content;
    v.encodeCommon(content);
    if (content.size() > 255)
        return false;
    // A range of 0..255 makes this one aligned octet.
    encodeUnsigned(static_cast<unsigned>(content.size()), 0, 255);
    encodeBlock(content.data(), static_cast<unsigned>(content.size()));
    return true;
}

bool PEREncoder::do_visit(BIT_STRING const& v)
{
    unsigned const bits = v.size();
    if (!encodeConstrainedLength(v, bits))
        return false;
    // Up to 16 bits follow the length without alignment; longer strings go as aligned whole
    // octets.
    if (bits <= 16)
        encodeBitMap(v.getData(), bits);
    else
        encodeBlock(v.getData().data(), (bits + 7) / 8);
    return true;
}

bool PEREncoder::do_visit(OCTET_STRING const& v)
{
    unsigned const octets = static_cast<unsigned>(v.size());
    if (!encodeConstrainedLength(v, octets))
        return false;
    // Up to two octets follow the length without alignment, as with short bit strings.
    if (octets <= 2) {
        for (char octet : v)
            encodeMultiBit(static_cast<unsigned char>(octet), 8);
    } else {
        encodeBlock(v.data(), octets);
    }
    return true;
}

namespace {

// Whether the characters of a string of at most ub characters of `bits` bits
// fit 16 bits, so that they follow the length without alignment.
bool shortString(ConstrainedObject const& v, unsigned bits)
{
    // The 64-bit product cannot overflow for a large upper limit; example ub 2 with 8-bit
    // characters gives 16, so no alignment.
    return v.getConstraintType() != Unconstrained && static_cast<std::uint64_t>(v.getUpperLimit()) * bits <= 16;
}

} // namespace

bool PEREncoder::do_visit(AbstractString const& v)
{
    unsigned const length = static_cast<unsigned>(v.size());
    if (!encodeConstrainedLength(v, length))
        return false;
    unsigned const bits = v.getNumBits(true);
    // A string that is not short is aligned, and 8-bit characters are copied as one block.
    if (!shortString(v, bits)) {
        if (bits == 8) {
            encodeBlock(v.data(), length);
            return true;
        }
        byteAlign();
    }
    unsigned const canonical = v.getCanonicalSetBits();
    // When the canonical set fits the character width each character's own code is written;
    // otherwise its index in the character set, which lower_bound needs sorted by unsigned code.
    bool const byCode = canonical <= bits && canonical > 4;
    char const* const set = v.getCharacterSet();
    char const* const setEnd = set + v.getCharacterSetSize();
    auto const byUnsignedCode = [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); };
    for (char c : v) {
        if (byCode) {
            encodeMultiBit(static_cast<unsigned char>(c), bits);
            continue;
        }
        char const* found = std::lower_bound(set, setEnd, c, byUnsignedCode);
        // A character absent from the set fails the encoding.
        if (found == setEnd || *found != c)
            return false;
        encodeMultiBit(static_cast<unsigned>(found - set), bits);
    }
    return true;
}

bool PEREncoder::do_visit(BMPString const& v)
{
    unsigned const length = static_cast<unsigned>(v.size());
    if (!encodeConstrainedLength(v, length))
        return false;
    if (!shortString(v, 16))
        byteAlign();
    unsigned const bits = v.getNumBits(true);
    for (wchar_t c : v) {
        // A character beyond the type's range would lose its top bits.
        if (!v.legalCharacter(c))
            return false;
        // Each character is written as its offset from the type's first character in getNumBits
        // bits.
        encodeMultiBit(static_cast<unsigned>(c) - v.getFirstChar(), bits);
    }
    return true;
}

bool PEREncoder::do_visit(CHOICE const& v)
{
    int const selection = v.currentSelection();
    AbstractData const* const value = v.getSelection();
    unsigned const roots = v.getNumChoices();
    if (selection < 0 || !value || static_cast<unsigned>(selection) >= v.info()->totalChoices)
        return false;
    unsigned const index = static_cast<unsigned>(selection);
    bool const extension = index >= roots;
    if (v.extendable())
        encodeSingleBit(extension);
    else if (extension)
        return false;
    // Example with 3 root alternatives and selection 4: extension bit 1, small number 1, then the
    // value as an open type.
    if (extension)
        return encodeSmallUnsigned(index - roots) && encodeAnyType(value);
    // Root alternatives go inline after their index in 0..roots-1.
    return encodeUnsigned(index, 0, roots - 1) && value->accept(*this);
}

// An open value held only as octets is written as an empty open type: the
// octets may be in another encoding than this one.
bool PEREncoder::do_visit(OpenData const& v)
{
    return encodeAnyType(v.has_data() ? &v.get_data() : nullptr);
}

bool PEREncoder::do_visit(GeneralizedTime const& v)
{
    std::string const text = v.get();
    // An upper bound above 65535 selects the unbounded length form.
    if (!encodeLength(static_cast<unsigned>(text.size()), 0, 0xffffffffu))
        return false;
    encodeBlock(text.data(), static_cast<unsigned>(text.size()));
    return true;
}

bool PEREncoder::do_visit(SEQUENCE_OF_Base const& v)
{
    if (!encodeConstrainedLength(v, v.size()))
        return false;
    for (auto const& element : v) {
        // A null element fails the whole list.
        if (!element || !element->accept(*this))
            return false;
    }
    return true;
}

// ---- SEQUENCE ----

bool PEREncoder::preVisitExtensionRoots(SEQUENCE const& s)
{
    // The extension bit comes before the optional-field bitmap, as the preamble needs.
    if (s.extendable())
        encodeSingleBit(announcesAnyExtension(s));
    encodeBitMap(s.optionalMap().data(), s.optionalMap().size());
    return true;
}

bool PEREncoder::visitExtensionRoot(SEQUENCE const& s, int fieldIndex)
{
    AbstractData const* const field = s.getField(static_cast<unsigned>(fieldIndex));
    return field && field->accept(*this);
}

bool PEREncoder::preVisitExtensions(SEQUENCE const& s)
{
    // The bitmap follows only when the preamble's extension bit was 1.
    if (!s.extendable() || !announcesAnyExtension(s))
        return true;
    SEQUENCE::BitMap const& map = s.extensionMap();
    // The bitmap's size minus one goes first as a small number; additions not announced are
    // written as 0 bits.
    encodeSmallUnsigned(map.size() - 1);
    for (unsigned k = 0; k < map.size(); ++k)
        encodeSingleBit(announcesExtension(s, k));
    return true;
}

bool PEREncoder::visitKnownExtension(SEQUENCE const& s, int fieldIndex)
{
    AbstractData const* const field = s.getField(static_cast<unsigned>(fieldIndex));
    // An absent field was announced as 0, so nothing is written for it.
    return !field || encodeAnyType(field);
}

} // namespace ASN1
