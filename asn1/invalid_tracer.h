#ifndef KELVORD_ASN1_INVALID_TRACER_H
#define KELVORD_ASN1_INVALID_TRACER_H

// Describes the first constraint violation in a value, with the path to it:
//
//   .pdu.command.create.port The INTEGER value 70000 is greater than upper bound 65535
//
// A CHOICE adds "." and the selected alternative's name, a SEQUENCE "." and
// the field's name, a SEQUENCE OF "[i]"; each field and element is walked by
// a tracer of its own whose text is kept only when it found something, so the
// path names nothing but the way to the violation.
//
// The tracer judges as ValidChecker does, except that an ENUMERATED is
// reported whenever it is above its largest root value (even when the
// enumeration is extensible) and a CHOICE only when it has no selection or one
// this side did not recognise. Inside a field or alternative marked secret
// the offending value or character is written as AVNEncoder::SecretMask;
// elsewhere an offending character is written as logEscaped writes it.

#include <iosfwd>
#include <sstream>
#include <string>

#include "asn1/value.h"
#include "asn1/visitor.h"

namespace ASN1 {

class InvalidTracer : public ConstVisitor {
public:
    InvalidTracer() = default;

    std::string text() const { return text_.str(); }

protected:
    using ConstVisitor::do_visit;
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
    explicit InvalidTracer(bool secret) : secret_(secret) {}

    // False, with the description, when the size breaks the constraint.
    bool traceSize(char const* kind, unsigned size, ConstrainedObject const& v);
    // A value out of its range, unless it must not be shown.
    template <class T> void writeValue(T const& value);
    // Walks a part with a fresh tracer; when it fails, appends the path step
    // and that tracer's text.
    bool tracePart(AbstractData const* part, std::string const& step, bool secret);

    std::stringstream text_;
    bool secret_ = false;
};

// The collected description, unchanged.
std::ostream& operator<<(std::ostream& os, InvalidTracer const& tracer);

// True, writing nothing, for a valid value; otherwise writes the prefix, the
// description and an end of line, and gives false.
bool trace_invalid(std::ostream& os, char const* prefix, AbstractData const& v);

} // namespace ASN1

#endif
