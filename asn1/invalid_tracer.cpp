/*
 * Implements the validity tracer, a const visitor. Each handler returns true when a value keeps
 * its constraints; otherwise it appends a sentence describing the violation to text_ and returns
 * false. Constructed values descend through tracePart, which runs a fresh child tracer on each
 * field or element and keeps the child's text, behind a path step, only when the child fails. The
 * first failure therefore ends the walk with a single path. The secret_ flag passes from parent to
 * child and makes writeValue print the mask. trace_invalid runs one tracer over a whole value and
 * prints the outcome.
 */
#include "asn1/invalid_tracer.h"

#include <ostream>

#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"
#include "asn1/value_notation.h"

namespace ASN1 {

std::ostream& operator<<(std::ostream& os, InvalidTracer const& tracer)
{
    return os << tracer.text();
}

bool trace_invalid(std::ostream& os, char const* prefix, AbstractData const& v)
{
    InvalidTracer tracer;
    // The tracer is local, so its text lives only for this call.
    if (v.accept(tracer))
        return true;
    if (prefix)
        os << prefix;
    // std::endl also flushes os.
    os << tracer << std::endl;
    return false;
}

template <class T>
void InvalidTracer::writeValue(T const& value)
{
    // Inside a secret part only the mask is written, so the offending value never reaches the
    // text. As a template, this one check serves signed, unsigned and string values.
    if (secret_)
        text_ << AVNEncoder::SecretMask;
    else
        text_ << value;
}

bool InvalidTracer::tracePart(AbstractData const* part, std::string const& step, bool secret)
{
    // The child is secret when this tracer is or when the part itself is marked; once set, secrecy
    // is never cleared lower down.
    InvalidTracer tracer(secret_ || secret);
    // A null part counts as a failure with an empty description, so only the path step is written.
    if (part && part->accept(tracer))
        return true;
    // For a failing field named port this appends ".port" followed by the child's text, such as "
    // The INTEGER value 70000 ...".
    text_ << step << tracer.text();
    return false;
}

// Sizes and upper bounds are written unsigned, lower bounds signed. The upper
// bound binds a fixed constraint only.
bool InvalidTracer::traceSize(char const* kind, unsigned size, ConstrainedObject const& v)
{
    // The lower bound is checked whatever the constraint type.
    if (size < static_cast<unsigned>(v.getLowerLimit())) {
        text_ << " This " << kind << " has size " << size << " smaller than its lower bound " << v.getLowerLimit();
        return false;
    }
    if (v.getConstraintType() == FixedConstraint && size > v.getUpperLimit()) {
        text_ << " This " << kind << " has size " << size << " greater than its upper bound " << v.getUpperLimit();
        return false;
    }
    return true;
}

// The value is read unsigned when the lower bound is 0 or more and signed
// otherwise, as the range checks read it; an extension marker admits values
// above the upper bound.
bool InvalidTracer::do_visit(INTEGER const& v)
{
    bool const extendable = v.getConstraintType() == ExtendableConstraint;
    bool below = false;
    bool above = false;
    // With bounds 0..65535 the value is read unsigned, so 70000 is above the upper bound; without
    // an extension marker it is reported.
    if (v.readsUnsigned()) {
        unsigned const value = static_cast<unsigned>(v.getValue());
        below = value < static_cast<unsigned>(v.getLowerLimit());
        above = value > v.getUpperLimit();
    } else {
        below = v.getValue() < v.getLowerLimit();
        above = v.getValue() > static_cast<int>(v.getUpperLimit());
    }
    // A value below the lower bound fails even when the constraint is extendable.
    if (!below && (!above || extendable))
        return true;
    text_ << " The INTEGER value ";
    if (v.readsUnsigned())
        writeValue(static_cast<unsigned>(v.getValue()));
    else
        writeValue(v.getValue());
    // Only one bound is named, and the lower one is checked first.
    if (below)
        text_ << " is smaller than lower bound " << v.getLowerLimit();
    else
        text_ << " is greater than upper bound " << v.getUpperLimit();
    return false;
}

bool InvalidTracer::do_visit(ENUMERATED const& v)
{
    // Only the upper side is checked: any value at or below getMaximum() passes, negatives
    // included.
    if (v.asInt() <= v.getMaximum())
        return true;
    text_ << " This ENUMERATED has invalid value ";
    writeValue(v.asInt());
    return false;
}

bool InvalidTracer::do_visit(OBJECT_IDENTIFIER const& v)
{
    // An identifier with no arcs is the only case reported.
    if (v.levels() != 0)
        return true;
    text_ << " This OBJECT IDENTIFIER is not assigned";
    return false;
}

bool InvalidTracer::do_visit(BIT_STRING const& v)
{
    return traceSize("BIT STRING", v.size(), v);
}

bool InvalidTracer::do_visit(OCTET_STRING const& v)
{
    return traceSize("OCTET STRING", static_cast<unsigned>(v.size()), v);
}

bool InvalidTracer::do_visit(AbstractString const& v)
{
    if (!traceSize("AbstractString", static_cast<unsigned>(v.size()), v))
        return false;
    // A negative result means every character is allowed; otherwise it is the index of the first
    // one that is not.
    int const invalid = v.find_first_invalid();
    if (invalid < 0)
        return true;
    text_ << " The character '";
    // The character is the peer's: escaped like any text of a log line.
    writeValue(logEscaped(std::string_view(&v[static_cast<std::size_t>(invalid)], 1)));
    text_ << "' is not valid for the string";
    return false;
}

bool InvalidTracer::do_visit(BMPString const& v)
{
    if (!traceSize("BMPString", static_cast<unsigned>(v.size()), v))
        return false;
    // A result equal to size() means every character is allowed.
    BMPString::size_type const illegal = v.first_illegal_at();
    if (illegal == v.size())
        return true;
    text_ << " The character '";
    // The character is written as its numeric code, not as text.
    writeValue(static_cast<unsigned>(v[illegal]));
    text_ << "' is not valid for the string";
    return false;
}

bool InvalidTracer::do_visit(CHOICE const& v)
{
    int const selection = v.currentSelection();
    // NoSelection is tested first so that it gets its own message.
    if (selection == CHOICE::NoSelection) {
        text_ << " This CHOICE is not selected";
        return false;
    }
    // Negative selections other than NoSelection, indexes beyond the type's alternatives and an
    // empty selection are all reported as not understood.
    if (selection < 0 || static_cast<unsigned>(selection) >= v.info()->totalChoices || !v.getSelection()) {
        text_ << " This selection is not understood by this decoder";
        return false;
    }
    // The alternative is walked by this same tracer, so its name is written before the outcome is
    // known. When the CHOICE sits inside tracePart, a passing result discards that text along with
    // the child tracer.
    text_ << '.' << v.getSelectionName();
    // secret_ is saved and restored so that a secret alternative does not mask the caller's later
    // output.
    bool const secret = secret_;
    secret_ = secret_ || v.isSecretSelection();
    bool const valid = v.getSelection()->accept(*this);
    secret_ = secret;
    return valid;
}

bool InvalidTracer::do_visit(OpenData const& v)
{
    // A decoded value is judged in place; raw octets with no decoded value pass unchecked.
    if (v.has_data())
        return v.get_data().accept(*this);
    if (v.has_buf())
        return true;
    text_ << " This Open Type does not contain any valid data";
    return false;
}

bool InvalidTracer::do_visit(GeneralizedTime const& v)
{
    if (v.isStrictlyValid())
        return true;
    text_ << " This GeneralizedTime is not valid";
    return false;
}

bool InvalidTracer::do_visit(SEQUENCE_OF_Base const& v)
{
    if (!traceSize("SEQUENCE OF", v.size(), v))
        return false;
    unsigned index = 0;
    // Elements are numbered from 0, and the first failing one ends the walk. Elements carry no
    // secret mark of their own, but an enclosing secret still masks them through secret_.
    for (auto const& element : v) {
        if (!tracePart(element.get(), '[' + std::to_string(index) + ']', false))
            return false;
        ++index;
    }
    return true;
}

bool InvalidTracer::visitExtensionRoot(SEQUENCE const& s, int fieldIndex)
{
    // The path step is "." plus the field name, and the field's own secret mark is added to the
    // inherited one.
    return tracePart(s.getField(static_cast<unsigned>(fieldIndex)), std::string(".") + s.getFieldName(fieldIndex),
                     s.isSecretField(fieldIndex));
}

bool InvalidTracer::visitKnownExtension(SEQUENCE const& s, int fieldIndex)
{
    // Known extension additions are checked exactly like root fields.
    return visitExtensionRoot(s, fieldIndex);
}

} // namespace ASN1
