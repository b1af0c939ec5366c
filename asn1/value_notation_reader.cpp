/*
 * Reads value notation back into ASN.1 values. AVNDecoder's do_visit for each kind takes its
 * tokens from the one stream is_ through the lexical helpers, and a SEQUENCE is read through the
 * base Visitor walk. preVisitExtensionRoots takes the "{" and pushes the first field name onto
 * names_. Each field hook compares that top name with the field it is offered, reads the value,
 * then replaces the top with the next name or pops it at "}". Quoted bit and hexadecimal digit
 * texts become octets and a bit count through get_value_from.
 */
#include "asn1/value_notation_reader.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <sstream>

#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"

namespace ASN1 {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Any character that is not a hexadecimal digit maps to 99, which is above both bases, so the
// check in get_from_string rejects it.
int digitValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// A decimal arc at the start of text; false when there is none or it does not
// fit 32 bits.
bool readArc(char const* text, unsigned& arc)
{
    if (!isDigit(*text))
        return false;
    unsigned long long value = 0;
    // The bound is checked after each digit, so the 64-bit sum never wraps: "4294967296" is
    // refused at its last digit, while "4294967295" is accepted.
    for (; isDigit(*text); ++text) {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        if (value > 0xffffffffull)
            return false;
    }
    arc = static_cast<unsigned>(value);
    return true;
}

} // namespace

std::ios_base::iostate AbstractData::get_from(std::istream& is)
{
    AVNDecoder decoder(is);
    return accept(decoder) ? std::ios_base::goodbit : std::ios_base::failbit;
}

bool AbstractData::setFromValueNotation(std::string const& text)
{
    std::istringstream is(text);
    AVNDecoder decoder(is);
    return accept(decoder);
}

std::istream& operator>>(std::istream& is, AbstractData& value)
{
    if (!is.good())
        return is;
    return g_extractor(is, value);
}

// ---- digit texts ----

bool get_from_string(std::string& digits, std::vector<char>& octets, unsigned& bitCount, int base)
{
    // Spaces and newlines are removed before counting. So "1010 1"B gives 5 bits and, padded to
    // "10101000", the octet 0xA8; "ABC"H gives 12 bits and the octets 0xAB 0xC0.
    digits.erase(std::remove_if(digits.begin(), digits.end(), is_space_or_newline()), digits.end());
    bitCount = static_cast<unsigned>(digits.size()) * (base == 2 ? 1 : 4);
    std::size_t const group = base == 2 ? 8 : 2;
    if (digits.size() % group != 0)
        digits.append(group - digits.size() % group, '0');

    // Every character of a group must be a digit of the base: a sign, a
    // prefix or any other white space makes the group, and the text, fail.
    octets.clear();
    for (std::size_t i = 0; i < digits.size(); i += group) {
        unsigned octet = 0;
        for (std::size_t j = i; j < i + group; ++j) {
            int const d = digitValue(digits[j]);
            if (d >= base)
                return false;
            octet = octet * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        octets.push_back(static_cast<char>(octet & 0xffu));
    }
    return true;
}

bool get_from_hstring(std::string& digits, std::vector<char>& octets, unsigned& bitCount)
{
    return get_from_string(digits, octets, bitCount, 16);
}

bool get_from_bstring(std::string& digits, std::vector<char>& octets, unsigned& bitCount)
{
    return get_from_string(digits, octets, bitCount, 2);
}

bool get_value_from(std::istream& is, std::vector<char>& bytes, unsigned& bitCount)
{
    char c = 0;
    // White space may come before the opening quote and before the form letter, and the spaces
    // inside the quotes are dropped later: ' 0F ' H reads like '0F'H.
    if (!(is >> std::ws).get(c) || c != '\'')
        return false;
    std::string digits;
    // The closing quote must be there: a text cut short is no value.
    if (!std::getline(is, digits, '\'') || is.eof())
        return false;
    if (!(is >> std::ws).get(c))
        return false;
    if (c == 'B')
        return get_from_bstring(digits, bytes, bitCount);
    if (c == 'H')
        return get_from_hstring(digits, bytes, bitCount);
    return false;
}

// ---- lexical ----

bool AVNDecoder::readNext(char& c)
{
    return static_cast<bool>((is_ >> std::ws).get(c));
}

bool AVNDecoder::readWord(std::string& word)
{
    word.clear();
    is_ >> std::ws;
    std::ctype<char> const& ctype = std::use_facet<std::ctype<char>>(is_.getloc());
    // Each character is peeked before it is taken, so the white space that ends the word stays in
    // the stream; what counts as white space is judged by the stream's locale.
    for (int ch = is_.peek(); ch != std::istream::traits_type::eof(); ch = is_.peek()) {
        char const c = static_cast<char>(ch);
        if (ctype.is(std::ctype_base::space, c))
            break;
        word += c;
        is_.get();
    }
    return !word.empty();
}

bool AVNDecoder::readName(std::string& name)
{
    name.clear();
    is_ >> std::ws;
    std::ctype<char> const& ctype = std::use_facet<std::ctype<char>>(is_.getloc());
    for (int ch = is_.peek(); ch != std::istream::traits_type::eof(); ch = is_.peek()) {
        char const c = static_cast<char>(ch);
        if (ctype.is(std::ctype_base::space, c) || c == ',' || c == '}')
            break;
        name += c;
        is_.get();
    }
    return !name.empty();
}

// At the end of the input the scan leaves eofbit and failbit on the stream,
// as any read past the end does; the letters read so far still count.
std::string AVNDecoder::readLetters()
{
    std::string letters;
    char c = 0;
    while (readNext(c)) {
        if (!isLetter(c)) {
            // The non-letter goes back so that the caller still sees the "," or "}" that ends the
            // value: "NULL," reads as NULL and leaves the ",".
            is_.unget();
            break;
        }
        letters += c;
    }
    return letters;
}

template <class Number>
bool AVNDecoder::readNumber(Number& n)
{
    Number value{};
    is_ >> std::ws >> value;
    if (!input_success(is_))
        return false;
    n = value;
    return true;
}

// ---- simple kinds ----

bool AVNDecoder::do_visit(Null&)
{
    return readLetters() == "NULL";
}

bool AVNDecoder::do_visit(BOOLEAN& v)
{
    std::string const letters = readLetters();
    if (letters == "TRUE")
        v = true;
    else if (letters == "FALSE")
        v = false;
    else
        return false;
    return true;
}

// Numbers as the writer wrote them: unsigned for a constrained type whose
// lower bound is 0 or more, signed otherwise.
bool AVNDecoder::do_visit(INTEGER& v)
{
    // Read as unsigned, a number above INT_MAX still reads; it then reaches setValue converted to
    // int.
    if (v.constrained() && v.getLowerLimit() >= 0) {
        unsigned n = 0;
        if (!readNumber(n))
            return false;
        v.setValue(static_cast<int>(n));
        return true;
    }
    int n = 0;
    if (!readNumber(n))
        return false;
    v.setValue(n);
    return true;
}

bool AVNDecoder::do_visit(IntegerWithNamedNumber& v)
{
    char c = 0;
    if (!readNext(c))
        return false;
    // readNext has already passed the white space, so ungetting one character leaves the stream at
    // the token. "-5" and "7" read as numbers; any other token reads as a name through
    // setFromName.
    is_.unget();
    if (isDigit(c) || c == '-')
        return do_visit(static_cast<INTEGER&>(v));
    std::string name;
    return readName(name) && v.setFromName(name);
}

bool AVNDecoder::do_visit(ENUMERATED& v)
{
    std::string name;
    if (!readName(name)) {
        v.setFromInt(v.getMaximum() + 1);
        return false;
    }
    return v.setFromName(name);
}

// "{ 1 2 840 }", with name forms allowed for arcs: "iso(1)", "iso (1)". A
// bare name adds no arc. The arcs read replace those the value held.
bool AVNDecoder::do_visit(OBJECT_IDENTIFIER& v)
{
    char c = 0;
    if (!readNext(c) || c != '{')
        return false;
    std::string text;
    // The closing brace must be present. The arcs are collected in a separate value and copied
    // into v only at the end, so any failure leaves v unchanged.
    if (!std::getline(is_, text, '}') || is_.eof())
        return false;

    OBJECT_IDENTIFIER read(v.info());
    std::istringstream list(text);
    std::string word;
    while (list >> word) {
        unsigned arc = 0;
        // Words from >> are never empty, so word[0] exists. "840" is an arc; "iso(1)" takes the
        // digits after "(" because readArc stops at the ")".
        if (isDigit(word[0])) {
            if (!readArc(word.c_str(), arc))
                return false;
            read.append(arc);
            continue;
        }
        std::size_t const open = word.find('(');
        if (open != std::string::npos && readArc(word.c_str() + open + 1, arc)) {
            read.append(arc);
            continue;
        }
        char next = 0;
        if (!(list >> next))
            return false;
        // This handles a name followed by a separate "(", as in "iso (1)": the number after it is
        // the arc, and the last read takes the ")".
        if (next == '(') {
            if (list >> arc)
                read.append(arc);
            list >> next;  // the closing parenthesis
        }
    }
    v = read;
    return true;
}

bool AVNDecoder::do_visit(BIT_STRING& v)
{
    std::vector<char> octets;
    unsigned bits = 0;
    if (!get_value_from(is_, octets, bits))
        return false;
    // The octets are padded to whole bytes, and resize sets the length to the bit count of the
    // digits: 'A'H gives the octet 0xA0 and 4 bits.
    v.getData().swap(octets);
    v.resize(bits);
    return true;
}

bool AVNDecoder::do_visit(OCTET_STRING& v)
{
    std::vector<char> octets;
    unsigned bits = 0;
    if (!get_value_from(is_, octets, bits))
        return false;
    static_cast<std::vector<char>&>(v).swap(octets);
    return true;
}

bool AVNDecoder::do_visit(AbstractString& v)
{
    std::string text;
    if (!get_string(is_, text))
        return false;
    v.assign(text);
    return true;
}

// The text in the process's multibyte encoding, converted to wide characters.
bool AVNDecoder::do_visit(BMPString& v)
{
    std::string text;
    if (!get_string(is_, text))
        return false;
    std::wstring wide;
    wide.reserve(text.size());
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        wchar_t ch = 0;
        // mbrtowc converts using the C locale's LC_CTYPE and carries the shift state in state. An
        // invalid sequence (-1) or one cut off at the end of the text (-2) fails the value.
        std::size_t const n = std::mbrtowc(&ch, text.data() + i, text.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
            return false;
        wide += ch;
        i += n == 0 ? 1 : n;  // an embedded zero character takes one octet
    }
    v.assign(wide.data(), static_cast<unsigned>(wide.size()));
    return true;
}

bool AVNDecoder::do_visit(GeneralizedTime& v)
{
    std::string text;
    if (!get_string(is_, text))
        return false;
    v.set(text.c_str());
    return true;
}

// ---- constructed kinds ----

bool AVNDecoder::do_visit(CHOICE& v)
{
    std::string name;
    char c = 0;
    // readWord ends only at white space, so the name needs a space before ":". In "command : ping
    // : NULL", command is selected, and the selection's accept then reads "ping : NULL".
    if (!readWord(name) || !readNext(c) || c != ':')
        return false;
    int index = 0;
    if (!get_id(v.info()->selectionNames, v.info()->totalChoices, name, index) || !v.select(index))
        return false;
    return v.getSelection()->accept(*this);
}

bool AVNDecoder::do_visit(SEQUENCE_OF_Base& v)
{
    char c = 0;
    if (!readNext(c) || c != '{' || !readNext(c))
        return false;
    // v is cleared only after "{" and the next character have been read, so a later failure leaves
    // just the elements read so far.
    v.clear();
    if (c == '}')
        return true;
    is_.unget();
    for (;;) {
        // The unique_ptr owns the element until push_back receives it, so an element whose read
        // fails is deleted rather than added to v.
        std::unique_ptr<AbstractData> element(v.createElement());
        if (!element || !element->accept(*this) || !readNext(c))
            return false;
        v.push_back(element.release());
        if (c == '}')
            return true;
        if (c != ',')
            return false;
    }
}

// An open type has no notation of its own here: nothing tells its contents' type.
bool AVNDecoder::do_visit(OpenData&) { return false; }
bool AVNDecoder::do_revisit(OpenData&) { return false; }

bool AVNDecoder::do_visit(TypeConstrainedOpenData& v)
{
    return v.has_data() && v.get_data().accept(*this);
}

int AVNDecoder::preVisitExtensionRoots(SEQUENCE&)
{
    char c = 0;
    // Each SEQUENCE level pushes the first name it reads, so every nested level works with its own
    // top of names_. "{}" or "{ }" ends the walk without touching any field.
    if (!readNext(c) || c != '{' || !readNext(c))
        return Fail;
    if (c == '}')
        return Finished;
    is_.unget();
    std::string name;
    if (!readWord(name))
        return Fail;
    names_.push_back(name);
    return ContinueWithExtensions;
}

int AVNDecoder::visitExtensionRoot(SEQUENCE& s, int fieldIndex, int optionalIndex)
{
    // A name that is not this field's skips an optional field but fails at a mandatory one. With
    // fields a, b OPTIONAL, c and the text "{ a 1, c 2 }": a reads, b is skipped, c reads, and "}"
    // finishes.
    if (names_.back() != s.getFieldName(fieldIndex))
        return optionalIndex != -1 ? ContinueWithExtensions : Fail;

    unsigned const index = static_cast<unsigned>(fieldIndex);
    if (optionalIndex != -1)
        s.includeOptionalField(static_cast<unsigned>(optionalIndex), index);
    AbstractData* field = s.getField(index);
    char c = 0;
    if (!field || !field->accept(*this) || !readNext(c))
        return Fail;
    if (c == '}') {
        names_.pop_back();
        return Finished;
    }
    std::string name;
    // The next name is read up to white space, so in "{ a 1, }" the "}" is taken as a name. The
    // optional fields after it skip it, and visitUnknownExtensions then accepts it.
    if (c != ',' || !readWord(name))
        return Fail;
    names_.back() = name;
    return ContinueWithExtensions;
}

int AVNDecoder::visitKnownExtension(SEQUENCE& s, int fieldIndex, int optionalIndex)
{
    return visitExtensionRoot(s, fieldIndex, optionalIndex);
}

// Every field was offered and the text still names one: only a "}" after a
// last "," ends the SEQUENCE here.
int AVNDecoder::visitUnknownExtensions(SEQUENCE&)
{
    bool const closed = names_.back() == "}";
    names_.pop_back();
    return closed ? Finished : Fail;
}

} // namespace ASN1
