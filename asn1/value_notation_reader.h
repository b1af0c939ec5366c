#ifndef KELVORD_ASN1_VALUE_NOTATION_READER_H
#define KELVORD_ASN1_VALUE_NOTATION_READER_H

// The value-notation reader: the reverse of the writer in value_notation.h.
// It reads every form the writer produces (secret fields are read from a text
// written with AVNEncoder::RevealSecrets; a masked field does not read), except
// a BMPString written as a character list, and a few more: hexadecimal BIT
// STRING and bit-digit OCTET STRING values, name forms of OBJECT IDENTIFIER
// arcs, white space anywhere between tokens.
//
// A SEQUENCE is read as "{", entries of a field name, white space and the
// value separated by ",", and "}". Entries follow the type's field order;
// optional fields may be left out anywhere, mandatory fields only after the
// last entry (they keep the value they had). Field names read ahead are kept
// on a stack: the top is the name the text offers next.
//
// The value is filled in place: after a failure it holds what was read so far,
// and the stream stands after the last character taken.

#include <istream>
#include <string>
#include <vector>

#include "asn1/value_notation.h"
#include "asn1/visitor.h"

namespace ASN1 {

class AVNDecoder : public Visitor {
public:
    explicit AVNDecoder(std::istream& is, CoderEnv* env = nullptr) : Visitor(env), is_(is) {}

protected:
    bool do_visit(Null& v) override;
    bool do_visit(BOOLEAN& v) override;
    bool do_visit(INTEGER& v) override;
    bool do_visit(IntegerWithNamedNumber& v) override;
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
    // The next character after white space.
    bool readNext(char& c);
    // Characters after white space up to the next white space.
    bool readWord(std::string& word);
    // A word that also ends before "," or "}".
    bool readName(std::string& name);
    // Letters one at a time, white space between them passed over.
    std::string readLetters();
    template <class Number> bool readNumber(Number& n);

    std::istream& is_;
    std::vector<std::string> names_;
};

// Characters that bit and hexadecimal digit texts may hold between digits.
struct is_space_or_newline {
    bool operator()(char c) const { return c == ' ' || c == '\n'; }
};

// A quoted digit text and its form: 'digits'B or 'digits'H. The octets are
// padded with zero bits; bitCount is the number of bits the digits give.
bool get_value_from(std::istream& is, std::vector<char>& bytes, unsigned& bitCount);
// Digits of base 2 or 16 (spaces and newlines between them ignored) to octets.
bool get_from_string(std::string& digits, std::vector<char>& octets, unsigned& bitCount, int base);
bool get_from_hstring(std::string& digits, std::vector<char>& octets, unsigned& bitCount);
bool get_from_bstring(std::string& digits, std::vector<char>& octets, unsigned& bitCount);

template <class charT, class traits, class T>
class ExtractorWrapper : public IOWrapper<charT, traits> {
public:
    ExtractorWrapper(std::basic_istream<charT, traits>& is, T& value) : is_(is), value_(value) {}

private:
    std::ios_base::iostate do_real_io() override
    {
        typename std::basic_istream<charT, traits>::sentry sentry(is_);
        if (!sentry)
            return std::ios_base::goodbit;  // the sentry has marked the stream
        return value_.get_from(is_);
    }

    std::basic_istream<charT, traits>& is_;
    T& value_;
};

template <class charT, class traits, class T>
std::basic_istream<charT, traits>& g_extractor(std::basic_istream<charT, traits>& is, T& value)
{
    if (!is.good())
        return is;
    ExtractorWrapper<charT, traits, T> wrapper(is, value);
    wrapper.do_it(is);
    return is;
}

// Reads a value; a failure sets failbit. A stream that is not good is left alone.
std::istream& operator>>(std::istream& is, AbstractData& value);

} // namespace ASN1

#endif
