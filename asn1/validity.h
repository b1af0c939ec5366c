#ifndef KELVORD_ASN1_VALIDITY_H
#define KELVORD_ASN1_VALIDITY_H

// Whether a value keeps to its type's constraints: `ValidChecker` tolerates
// what an extension marker admits, `StrictlyValidChecker` keeps to the root.
// The per-kind tests are the values' own isValid / isStrictlyValid; a SEQUENCE
// is judged on the fields it holds (mandatory, present optional and present
// known extension fields).

#include "asn1/visitor.h"

namespace ASN1 {

class ValidChecker : public ConstVisitor {
public:
    ValidChecker() : strict_(false) {}

protected:
    explicit ValidChecker(bool strict) : strict_(strict) {}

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
    template <class T> bool check(T const& v) const { return strict_ ? v.isStrictlyValid() : v.isValid(); }

    bool strict_;
};

class StrictlyValidChecker : public ValidChecker {
public:
    StrictlyValidChecker() : ValidChecker(true) {}
};

} // namespace ASN1

#endif
