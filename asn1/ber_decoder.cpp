#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "asn1/ber.h"
#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"

namespace ASN1 {

namespace {

constexpr unsigned ContextClass = 0x80;

} // namespace

BERDecoder::BERDecoder(char const* first, char const* last, CoderEnv* env, unsigned elementLimit)
    : Visitor(env), position_(first), end_(last), elementsLeft_(elementLimit)
{
}

unsigned BERDecoder::decodeBlock(char* destination, unsigned n)
{
    unsigned const count = static_cast<unsigned>(std::min<std::size_t>(n, left()));
    if (count != 0)
        std::memcpy(destination, position_, count);
    position_ += count;
    return count;
}

// Every header this decoder accepts has its contents within the current
// bounds, so a position is only ever advanced over octets that are there.
bool BERDecoder::decodeHeader(unsigned& tag, bool& primitive, unsigned& length)
{
    if (atEnd())
        return false;
    unsigned const identifier = decodeByte();
    primitive = (identifier & 0x20u) == 0;
    unsigned number = identifier & 0x1fu;
    if (number == 31) {
        number = 0;
        unsigned octet = 0;
        do {
            // A tag word holds 16 bits of tag number; a larger one is no tag of ours.
            if (atEnd() || number > (0xffffu >> 7))
                return false;
            octet = decodeByte();
            number = (number << 7) | (octet & 0x7fu);
        } while (octet & 0x80u);
    }
    tag = ((identifier & 0xc0u) << 16) | number;

    if (atEnd())
        return false;
    unsigned const first = decodeByte();
    if (first < 0x80) {
        length = first;
    } else {
        // The indefinite form (no length octets) and lengths beyond 32 bits
        // are refused rather than read as something they are not.
        unsigned const k = first & 0x7fu;
        if (k == 0 || k > 4 || left() < k)
            return false;
        length = 0;
        for (unsigned i = 0; i < k; ++i)
            length = (length << 8) | decodeByte();
    }
    return length <= left();
}

bool BERDecoder::decodeHeader(AbstractData& v, unsigned& length)
{
    char const* const start = position_;
    unsigned tag = 0;
    bool primitive = false;
    if (!decodeHeader(tag, primitive, length) || (tag != v.getTag() && freePasses_ == 0)) {
        rollback(start);
        return false;
    }
    freePasses_ = 0;
    return true;
}

bool BERDecoder::decodeWithin(AbstractData& v, char const* contentsEnd)
{
    char const* const bound = end_;
    end_ = contentsEnd;
    bool const ok = v.accept(*this);
    end_ = bound;
    if (ok)
        rollback(contentsEnd);
    return ok;
}

bool BERDecoder::do_visit(Null& v)
{
    unsigned length = 0;
    if (!decodeHeader(v, length))
        return false;
    position_ += length;
    return true;
}

bool BERDecoder::do_visit(BOOLEAN& v)
{
    unsigned length = 0;
    if (!decodeHeader(v, length))
        return false;
    for (unsigned i = 0; i < length; ++i)
        v = decodeByte() != 0;
    return true;
}

// Big-endian two's complement; of a longer form only the last four octets
// count, which keeps a leading zero octet of a large unsigned value harmless.
bool BERDecoder::decodeInteger(AbstractData& v, int& value)
{
    unsigned length = 0;
    if (!decodeHeader(v, length) || length == 0)
        return false;
    unsigned bits = decodeByte();
    bits = (bits ^ 0x80u) - 0x80u;  // the sign of the first octet
    for (unsigned i = 1; i < length; ++i)
        bits = (bits << 8) | decodeByte();
    value = static_cast<int>(bits);
    return true;
}

bool BERDecoder::do_visit(INTEGER& v)
{
    int value = 0;
    if (!decodeInteger(v, value))
        return false;
    v.setValue(value);
    return true;
}

// Written as an INTEGER, so read as one: a negative value comes back negative.
bool BERDecoder::do_visit(ENUMERATED& v)
{
    int value = 0;
    if (!decodeInteger(v, value))
        return false;
    v.setFromInt(value);
    return true;
}

bool BERDecoder::do_visit(OBJECT_IDENTIFIER& v)
{
    unsigned length = 0;
    if (!decodeHeader(v, length))
        return false;
    bool const ok = v.decodeCommon(position_, length);
    position_ += length;
    return ok;
}

bool BERDecoder::do_visit(OCTET_STRING& v)
{
    unsigned length = 0;
    if (!decodeHeader(v, length))
        return false;
    static_cast<std::vector<char>&>(v).assign(position_, position_ + length);
    position_ += length;
    return true;
}

// The first contents octet counts the unused bits of the last octet: 0 to 7,
// and 0 when there is no bit at all.
bool BERDecoder::do_visit(BIT_STRING& v)
{
    unsigned length = 0;
    if (!decodeHeader(v, length) || length == 0)
        return false;
    unsigned const unused = decodeByte();
    unsigned const octets = length - 1;
    if (unused > 7 || (octets == 0 && unused != 0) || octets > 0x0fffffffu)
        return false;
    unsigned const bits = 8 * octets - unused;
    v.getData().assign(position_, position_ + octets);
    position_ += octets;
    v.resize(bits);
    if (unused != 0)
        v.getData().back() = static_cast<char>(static_cast<unsigned char>(v.getData().back()) & (0xffu << unused));
    return true;
}

bool BERDecoder::do_visit(AbstractString& v)
{
    unsigned length = 0;
    if (!decodeHeader(v, length))
        return false;
    static_cast<std::string&>(v).assign(position_, length);
    position_ += length;
    return true;
}

// Two octets per character, high octet first; an odd count has no meaning.
bool BERDecoder::do_visit(BMPString& v)
{
    unsigned length = 0;
    if (!decodeHeader(v, length) || length % 2 != 0)
        return false;
    std::wstring text(length / 2, L'\0');
    for (wchar_t& ch : text) {
        unsigned const high = decodeByte();
        ch = static_cast<wchar_t>((high << 8) | decodeByte());
    }
    v.assign(text.data(), static_cast<unsigned>(text.size()));
    return true;
}

bool BERDecoder::do_visit(GeneralizedTime& v)
{
    unsigned length = 0;
    if (!decodeHeader(v, length))
        return false;
    std::string text(length, '\0');
    decodeBlock(&text[0], length);
    v.set(text.c_str());
    return true;
}

// Leaves the bounds at the alternative's own element; the caller restores them.
bool BERDecoder::decodeChoicePreamle(CHOICE& c, char const*& elementEnd)
{
    char const* start = position_;
    unsigned tag = 0;
    bool primitive = false;
    unsigned length = 0;
    if (!decodeHeader(tag, primitive, length))
        return false;
    elementEnd = position_ + length;
    if (freePasses_ != 0 || c.getTag() != 0) {
        // That was the wrapper of the tag the CHOICE received: the
        // alternative's element is inside it.
        freePasses_ = 0;
        end_ = elementEnd;
        start = position_;
        if (!decodeHeader(tag, primitive, length))
            return false;
    }
    end_ = position_ + length;
    rollback(start);

    // Under automatic tagging every alternative carries a context tag.
    if (!c.info()->tags && (tag >> 16) != ContextClass)
        return false;
    if (c.setID(tag & 0xffffu, tag >> 16))
        return true;
    // An alternative added to an extensible CHOICE after this side was built.
    return c.isUnknownSelection() && c.extendable();
}

bool BERDecoder::do_visit(CHOICE& v)
{
    char const* const bound = end_;
    char const* elementEnd = nullptr;
    bool ok = decodeChoicePreamle(v, elementEnd) && takeElement();
    if (ok && !v.isUnknownSelection()) {
        freePasses_ = v.getSelectionTag() != 0 ? 1 : 0;
        ok = v.getSelection()->accept(*this);
    }
    end_ = bound;
    if (ok)
        rollback(elementEnd);
    return ok;
}

bool BERDecoder::do_visit(SEQUENCE_OF_Base& v)
{
    v.clear();
    unsigned length = 0;
    if (!decodeHeader(v, length))
        return false;
    char const* const bound = end_;
    end_ = position_ + length;
    // Every element takes at least its two header octets, so the loop ends.
    while (!atEnd()) {
        std::unique_ptr<AbstractData> element(takeElement() ? v.createElement() : nullptr);
        if (!element || !element->accept(*this)) {
            end_ = bound;
            return false;
        }
        v.push_back(element.release());
    }
    end_ = bound;
    return true;
}

bool BERDecoder::do_visit(OpenData& v)
{
    char const* const start = position_;
    unsigned tag = 0;
    bool primitive = false;
    unsigned length = 0;
    if (!decodeHeader(tag, primitive, length))
        return false;
    // Behind a field or alternative tag the contents are the contained
    // encoding; otherwise the element itself is.
    char const* const first = freePasses_ != 0 ? position_ : start;
    freePasses_ = 0;
    position_ += length;
    v.grab(new std::vector<char>(first, position_));
    return true;
}

bool BERDecoder::do_revisit(OpenData& v)
{
    if (!v.has_buf() || !v.has_data())
        return false;
    std::vector<char> const& octets = v.get_buf();
    BERDecoder inner(octets.data(), octets.data() + octets.size(), get_env(), elementsLeft_);
    bool const decoded = v.get_data().accept(inner);
    elementsLeft_ = inner.elementsLeft_;
    return decoded;
}

bool BERDecoder::do_visit(TypeConstrainedOpenData& v)
{
    if (!v.has_data())
        return false;
    if (freePasses_ == 0)
        return v.get_data().accept(*this);
    freePasses_ = 0;
    unsigned tag = 0;
    bool primitive = false;
    unsigned length = 0;
    if (!decodeHeader(tag, primitive, length))
        return false;
    return decodeWithin(v.get_data(), position_ + length);
}

// A SEQUENCE's contents bound its fields from here until visitUnknownExtensions.
int BERDecoder::preVisitExtensionRoots(SEQUENCE& s)
{
    unsigned length = 0;
    if (!decodeHeader(s, length))
        return Fail;
    ends_.push_back(end_);
    end_ = position_ + length;
    return ContinueWithExtensions;
}

int BERDecoder::visitExtensionRoot(SEQUENCE& s, int fieldIndex, int optionalIndex)
{
    bool const optional = optionalIndex != -1;
    // A field whose element is not next is absent; a mandatory one cannot be.
    int const absent = optional ? ContinueWithExtensions : Fail;
    if (atEnd())
        return absent;

    char const* const start = position_;
    unsigned tag = 0;
    bool primitive = false;
    unsigned length = 0;
    if (!decodeHeader(tag, primitive, length))
        return Fail;
    rollback(start);
    unsigned const fieldTag = s.getFieldTag(fieldIndex);
    if (fieldTag != 0 && fieldTag != tag)
        return absent;

    unsigned const index = static_cast<unsigned>(fieldIndex);
    if (optional)
        s.includeOptionalField(static_cast<unsigned>(optionalIndex), index);
    AbstractData* field = s.getField(index);
    if (!field)
        return absent;

    char const* const bound = end_;
    std::size_t const depth = ends_.size();
    if (!takeElement())
        return Fail;
    freePasses_ = s.tagMode() == 2 ? 0 : 1;
    if (field->accept(*this))
        return ContinueWithExtensions;
    freePasses_ = 0;
    if (!optional)
        return Fail;
    s.removeOptionalField(static_cast<unsigned>(optionalIndex));
    if (fieldTag != 0)
        return Fail;
    // An untagged optional CHOICE or open type that did not take the element:
    // it stays for the fields after it.
    rollback(start);
    end_ = bound;
    ends_.resize(depth);
    return ContinueWithExtensions;
}

int BERDecoder::visitKnownExtension(SEQUENCE& s, int fieldIndex, int optionalIndex)
{
    return visitExtensionRoot(s, fieldIndex, optionalIndex);
}

// What the SEQUENCE holds beyond its known fields is skipped.
int BERDecoder::visitUnknownExtensions(SEQUENCE&)
{
    rollback(end_);
    end_ = ends_.back();
    ends_.pop_back();
    return Finished;
}

} // namespace ASN1
