#ifndef KELVORD_ASN1_VALUE_NOTATION_H
#define KELVORD_ASN1_VALUE_NOTATION_H

// The value-notation writer: the one text form of ASN.1 values, used in every
// log line that shows a message. Its layout is a contract:
//
//   {
//     seq 5,
//     pdu command : ping : NULL
//   }
//
// A SEQUENCE or SEQUENCE OF opens "{" on the line of its field name, writes
// each field (name, space, value) or element on a line of its own two spaces
// further in, separated by ",\n", and closes "}" on a line of its own; a CHOICE
// writes "name : value" on the same line. No end of line follows the value.
// A value that cannot be written (a CHOICE without a selection, an empty open
// type) stops the writer: the text so far stays and the result is false.
// Written for a log (MaskSecrets), the characters of a string escape as
// logEscaped has them, so that the lines of the layout are the only lines:
// a peer's newline inside a string never starts one.

#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "asn1/value.h"
#include "asn1/visitor.h"

namespace ASN1 {

class AVNEncoder : public ConstVisitor {
public:
    enum Secrets {
        MaskSecrets,   // log output: fields marked secret are written as SecretMask,
                       // the characters of strings as logEscaped writes them
        RevealSecrets  // the value in full (a text encoding that is read back)
    };
    static char const SecretMask[];

    explicit AVNEncoder(std::ostream& os, Secrets secrets = MaskSecrets) : os_(os), secrets_(secrets) {}

protected:
    using ConstVisitor::do_visit;
    bool do_visit(Null const& v) override;
    bool do_visit(BOOLEAN const& v) override;
    bool do_visit(INTEGER const& v) override;
    bool do_visit(IntegerWithNamedNumber const& v) override;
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
    bool afterVisitSequence(SEQUENCE const& s) override;

private:
    bool writeValue(AbstractData const* value, bool secret);
    bool writeOctets(std::vector<char> const& octets);
    // The characters of a string or time value.
    void writeText(std::string_view text);
    void writeIndent(int width);

    std::ostream& os_;
    Secrets secrets_;
    int indent_ = 0;
    std::vector<bool> separators_;  // per open SEQUENCE: a field was written
};

// The base of the stream-operator wrappers: runs the operation and turns its
// result, or an exception, into the stream's state bits.
template <class charT, class traits = std::char_traits<charT>>
class IOWrapper {
public:
    virtual ~IOWrapper() = default;

    void do_it(std::basic_ios<charT, traits>& ios)
    {
        std::ios_base::iostate state = std::ios_base::goodbit;
        try {
            state = do_real_io();
        } catch (std::bad_alloc const&) {
            if (markFailure(ios, std::ios_base::badbit))
                throw;
            return;
        } catch (...) {
            if (markFailure(ios, std::ios_base::failbit))
                throw;
            return;
        }
        if (state != std::ios_base::goodbit)
            ios.setstate(state);
    }

private:
    virtual std::ios_base::iostate do_real_io() = 0;

    // Sets the bit without letting the stream throw; true when the caller asked
    // for exceptions on that bit, so that the original exception goes on.
    static bool markFailure(std::basic_ios<charT, traits>& ios, std::ios_base::iostate bit)
    {
        try {
            ios.setstate(bit);
        } catch (std::ios_base::failure const&) {
        }
        return (ios.exceptions() & bit) != 0;
    }
};

template <class charT, class traits, class T>
class InserterWrapper : public IOWrapper<charT, traits> {
public:
    InserterWrapper(std::basic_ostream<charT, traits>& os, T const& value) : os_(os), value_(value) {}

private:
    std::ios_base::iostate do_real_io() override
    {
        typename std::basic_ostream<charT, traits>::sentry sentry(os_);
        if (!sentry)
            return std::ios_base::goodbit;
        return value_.print_on(os_);
    }

    std::basic_ostream<charT, traits>& os_;
    T const& value_;
};

template <class charT, class traits, class T>
std::basic_ostream<charT, traits>& g_inserter(std::basic_ostream<charT, traits>& os, T const& value)
{
    if (!os.good())
        return os;
    InserterWrapper<charT, traits, T> wrapper(os, value);
    wrapper.do_it(os);
    return os;
}

} // namespace ASN1

#endif
