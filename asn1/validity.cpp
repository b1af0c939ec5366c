/*
 * ValidChecker judges a value by visiting it. Each kind's visit returns that kind's own strict or
 * lenient test, chosen by strict_. A SEQUENCE is judged field by field through the root and
 * known-extension hooks, and each field is checked whole.
 */
#include "asn1/validity.h"

#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"

namespace ASN1 {

// INTEGER's own strict test carries another name than the other kinds'.
bool ValidChecker::do_visit(INTEGER const& v) { return strict_ ? v.isStrictValid() : v.isValid(); }
bool ValidChecker::do_visit(ENUMERATED const& v) { return check(v); }
bool ValidChecker::do_visit(OBJECT_IDENTIFIER const& v) { return check(v); }
bool ValidChecker::do_visit(BIT_STRING const& v) { return check(v); }
bool ValidChecker::do_visit(OCTET_STRING const& v) { return check(v); }
bool ValidChecker::do_visit(AbstractString const& v) { return check(v); }
bool ValidChecker::do_visit(BMPString const& v) { return check(v); }
bool ValidChecker::do_visit(CHOICE const& v) { return check(v); }
bool ValidChecker::do_visit(OpenData const& v) { return check(v); }
bool ValidChecker::do_visit(GeneralizedTime const& v) { return check(v); }
bool ValidChecker::do_visit(SEQUENCE_OF_Base const& v) { return check(v); }

bool ValidChecker::visitExtensionRoot(SEQUENCE const& s, int fieldIndex)
{
    AbstractData const* field = s.getField(static_cast<unsigned>(fieldIndex));
    // A slot that holds no field counts as invalid. A present field is checked as a whole with the
    // matching strict or lenient test.
    return field && check(*field);
}

bool ValidChecker::visitKnownExtension(SEQUENCE const& s, int fieldIndex)
{
    // Known extension fields get the same test as root fields.
    return visitExtensionRoot(s, fieldIndex);
}

} // namespace ASN1
