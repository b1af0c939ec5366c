#ifndef KELVORD_ASN1_STRINGS_H
#define KELVORD_ASN1_STRINGS_H

// The kinds that hold a sequence of octets, bits or characters. The size
// constraint of their record bounds the count; the values themselves hold any
// size (the decoders apply MaximumStringSize).

#include <string>
#include <vector>

#include "asn1/value.h"

namespace ASN1 {

class OCTET_STRING : public ConstrainedObject, public std::vector<char> {
public:
    static const ConstrainedObject::InfoType theInfo;  // tag 4, unconstrained

    explicit OCTET_STRING(InfoType const* info = &theInfo) : ConstrainedObject(info) {}
    OCTET_STRING(size_type count, char fill, InfoType const* info = &theInfo)
        : ConstrainedObject(info), std::vector<char>(count, fill) {}
    OCTET_STRING(std::vector<char> const& octets, InfoType const* info = &theInfo)
        : ConstrainedObject(info), std::vector<char>(octets) {}
    OCTET_STRING(OCTET_STRING const&) = default;
    OCTET_STRING& operator=(OCTET_STRING const& other);
    OCTET_STRING& operator=(std::vector<char> const& octets);
    static AbstractData* create(AbstractData::InfoType const* info);

    operator std::string() const { return std::string(data(), size()); }

    // Sizes are counted in octets.
    bool isStrictlyValid() const;
    bool isValid() const;

    // Without these, `a == b` would be ambiguous with the vector's operators.
    using AbstractData::operator==;
    using AbstractData::operator!=;

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;
};

class BIT_STRING : public ConstrainedObject {
public:
    static const ConstrainedObject::InfoType theInfo;  // tag 3, unconstrained

    explicit BIT_STRING(InfoType const* info = &theInfo) : ConstrainedObject(info) {}
    static AbstractData* create(AbstractData::InfoType const* info);

    unsigned size() const { return static_cast<unsigned>(bitCount_); }
    bool operator[](unsigned i) const
    {
        return i < size() && (static_cast<unsigned char>(bits_[i / 8]) & (0x80u >> (i % 8)));
    }
    void set(unsigned i, bool bit);
    // Bit i in octet i / 8 under 0x80 >> i % 8.
    std::vector<char>& getData() { return bits_; }
    std::vector<char> const& getData() const { return bits_; }
    void resize(unsigned bits);

    // Sizes are counted in bits.
    bool isStrictlyValid() const;
    bool isValid() const;

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    int bitCount_ = 0;
    std::vector<char> bits_;
};

// A character string; its record makes it a NumericString, PrintableString,
// VisibleString, IA5String or GeneralString (the alphabet and the bits per
// character that the PER coders use).
class AbstractString : public ConstrainedObject, public std::string {
public:
    struct InfoType : ConstrainedObject::InfoType {
        char const* characterSet;  // the alphabet in ascending code order
        unsigned characterSetSize; // 0 admits every character
        unsigned canonicalSetBits;
        unsigned numBitsUnaligned;
        unsigned numBitsAligned;
    };

    explicit AbstractString(InfoType const* info) : ConstrainedObject(info) {}
    AbstractString(InfoType const* info, std::string const& text) : ConstrainedObject(info), std::string(text) {}
    AbstractString(InfoType const* info, char const* text) : ConstrainedObject(info), std::string(text) {}
    AbstractString(AbstractString const&) = default;
    AbstractString& operator=(AbstractString const& other);
    static AbstractData* create(AbstractData::InfoType const* info);

    AbstractString& assign(std::string const& text);

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }
    char const* getCharacterSet() const { return info()->characterSet; }
    unsigned getCharacterSetSize() const { return info()->characterSetSize; }
    unsigned getCanonicalSetBits() const { return info()->canonicalSetBits; }
    unsigned getNumBits(bool aligned) const { return aligned ? info()->numBitsAligned : info()->numBitsUnaligned; }

    // Index of the first character outside the alphabet, or -1.
    int find_first_invalid() const;

    bool isStrictlyValid() const;
    bool isValid() const;

    // Without these, `a == b` and `a.compare(b)` would be ambiguous with the
    // string's members and operators; the string's are reached through a cast.
    using AbstractData::compare;
    using AbstractData::operator==;
    using AbstractData::operator!=;

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;
};

// The alphabets; their size words, not a terminator, give their lengths.
extern const char NumericStringSet[11];
extern const char PrintableStringSet[74];
extern const char VisibleStringSet[95];
extern const char IA5StringSet[128];
extern const char GeneralStringSet[256];

// A character-string class for one record: values made from a record of this
// class are objects of it. The five string types below, and size-constrained
// strings of generated modules, are such classes.
template <class Self>
class StringOf : public Typed<Self, AbstractString> {
    using Base = Typed<Self, AbstractString>;

public:
    StringOf() : Base(&Self::theInfo) {}
    explicit StringOf(AbstractString::InfoType const* info) : Base(info) {}
    StringOf(std::string const& text, AbstractString::InfoType const* info = &Self::theInfo) : Base(info, text) {}
    StringOf(char const* text, AbstractString::InfoType const* info = &Self::theInfo) : Base(info, text) {}
    Self& operator=(std::string const& text)
    {
        this->assign(text);
        return static_cast<Self&>(*this);
    }
    Self& operator=(char const* text) { return *this = std::string(text); }
};

// Alphabet words of each string type: canonical bits, then bits per character
// in the unaligned and the aligned PER variant.
#define KELVORD_ASN1_STRING_CLASS(Name, tag, set, setSize, canonical, unaligned, aligned)                 \
    class Name : public StringOf<Name> {                                                                   \
    public:                                                                                                \
        static constexpr AbstractString::InfoType theInfo = {                                              \
            {{&StringOf::create, tag}, Unconstrained, 0, 0xffffffffu}, set, setSize, canonical, unaligned, \
            aligned};                                                                                      \
        using StringOf::StringOf;                                                                          \
        using StringOf::operator=;                                                                         \
    }

KELVORD_ASN1_STRING_CLASS(NumericString, 18, NumericStringSet, 11, 4, 4, 4);
KELVORD_ASN1_STRING_CLASS(PrintableString, 19, PrintableStringSet, 74, 7, 7, 8);
KELVORD_ASN1_STRING_CLASS(IA5String, 22, IA5StringSet, 128, 7, 7, 8);
KELVORD_ASN1_STRING_CLASS(VisibleString, 26, VisibleStringSet, 95, 7, 7, 8);
KELVORD_ASN1_STRING_CLASS(GeneralString, 27, GeneralStringSet, 256, 8, 8, 8);

#undef KELVORD_ASN1_STRING_CLASS

// String (SIZE (Lower..Upper)): the alphabet of String with a size constraint,
// in a record of its own. Type is a ConstraintType, given as a number.
template <class String, int Type, int Lower, unsigned Upper>
class SizeConstrainedString : public StringOf<SizeConstrainedString<String, Type, Lower, Upper>> {
    using Base = StringOf<SizeConstrainedString<String, Type, Lower, Upper>>;

public:
    static constexpr AbstractString::InfoType theInfo = {
        {{&Base::create, String::theInfo.tag}, static_cast<ConstraintType>(Type), Lower, Upper},
        String::theInfo.characterSet,
        String::theInfo.characterSetSize,
        String::theInfo.canonicalSetBits,
        String::theInfo.numBitsUnaligned,
        String::theInfo.numBitsAligned};
    using Base::Base;
    using Base::operator=;
};

// Characters as written on their own (not in a SEQUENCE, CHOICE or list): bare.
std::ostream& operator<<(std::ostream& os, AbstractString const& s);

class BMPString : public ConstrainedObject, public std::wstring {
public:
    struct InfoType : ConstrainedObject::InfoType {
        unsigned firstChar;
        unsigned lastChar;
        unsigned numBitsUnaligned;
        unsigned numBitsAligned;
    };
    static const InfoType theInfo;  // tag 30, characters 0..65535

    explicit BMPString(InfoType const* info = &theInfo) : ConstrainedObject(info) {}
    BMPString(std::wstring const& text, InfoType const* info = &theInfo) : ConstrainedObject(info), std::wstring(text) {}
    BMPString(wchar_t const* text, InfoType const* info = &theInfo) : ConstrainedObject(info), std::wstring(text) {}
    BMPString(BMPString const&) = default;
    BMPString& operator=(BMPString const& other);
    static AbstractData* create(AbstractData::InfoType const* info);

    BMPString& assign(wchar_t const* text, unsigned n);

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }
    unsigned getFirstChar() const { return info()->firstChar; }
    unsigned getLastChar() const { return info()->lastChar; }
    unsigned getNumBits(bool aligned) const { return aligned ? info()->numBitsAligned : info()->numBitsUnaligned; }
    bool legalCharacter(wchar_t ch) const;
    // Index of the first character outside the record's range, or the length.
    size_type first_illegal_at() const;

    bool isStrictlyValid() const;
    bool isValid() const;

    using AbstractData::compare;
    using AbstractData::operator==;
    using AbstractData::operator!=;

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;
};

} // namespace ASN1

#endif
