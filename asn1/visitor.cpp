/*
 * Holds the two SEQUENCE walks and the default forwards of the visitor bases. Visitor::visit
 * offers every field to its hooks and lets their results steer the walk. ConstVisitor::visit calls
 * its hooks only for the fields the value holds and ends with afterVisitSequence. Both walks
 * number optional fields the same way: root fields take their index from fieldIds, and extension
 * fields count on from the last root optional index.
 */
#include "asn1/visitor.h"

#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/simple.h"
#include "asn1/strings.h"

namespace ASN1 {

// An IntegerWithNamedNumber goes to the visitor's INTEGER handler through the public entry point.
bool Visitor::do_visit(IntegerWithNamedNumber& v)
{
    return visit(static_cast<INTEGER&>(v));
}

// The decoders fill a SEQUENCE through this walk. Optional indices: the root
// fields carry theirs in fieldIds; the extension fields continue the count
// after the last root optional field.
bool Visitor::visit(SEQUENCE& s)
{
    int r = preVisitExtensionRoots(s);
    // Fail and Finished end the walk at once; Continue walks the root fields but skips the
    // extensions.
    if (r == Fail || r == Finished)
        return r == Finished;
    bool const withExtensions = r == ContinueWithExtensions;

    SEQUENCE::InfoType const* info = s.info();
    int lastOptional = -1;
    for (unsigned i = 0; i < info->numRootFields; ++i) {
        int const id = info->fieldIds[i];
        // Every root field is offered, whether present or not, with its optional index or -1, and
        // the hook decides what to do with it.
        r = visitExtensionRoot(s, static_cast<int>(i), id);
        if (r == Fail || r == Finished)
            return r == Finished;
        // With fieldIds {-1, 0, -1, 1}, lastOptional ends at 1, so the first extension field gets
        // optional index 2.
        if (id != -1)
            lastOptional = id;
    }
    if (!withExtensions)
        return true;

    r = preVisitExtensions(s);
    if (r != ContinueWithExtensions)
        return r != Fail;
    for (unsigned i = info->numRootFields; i < s.fieldCount(); ++i) {
        r = visitKnownExtension(s, static_cast<int>(i), ++lastOptional);
        // Unlike in the root loop, Continue here ends the walk, with true.
        if (r != ContinueWithExtensions)
            return r != Fail;
    }
    // Any non-zero hook result counts as success here.
    return visitUnknownExtensions(s) != 0;
}

// A kind that is not overridden falls back to the AbstractData overload, which returns true, so a
// subclass handles only the kinds it needs.
bool ConstVisitor::do_visit(Null const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(BOOLEAN const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(INTEGER const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
// This goes to the INTEGER overload instead, so a visitor that handles INTEGER covers it too.
bool ConstVisitor::do_visit(IntegerWithNamedNumber const& v) { return do_visit(static_cast<INTEGER const&>(v)); }
bool ConstVisitor::do_visit(ENUMERATED const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(OBJECT_IDENTIFIER const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(BIT_STRING const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(OCTET_STRING const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(AbstractString const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(BMPString const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(CHOICE const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(OpenData const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(GeneralizedTime const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::do_visit(SEQUENCE_OF_Base const& v) { return do_visit(static_cast<AbstractData const&>(v)); }
bool ConstVisitor::preVisitExtensionRoots(SEQUENCE const& s) { return do_visit(static_cast<AbstractData const&>(s)); }

// The encoders, printers and checkers read a SEQUENCE through this walk: only
// the fields a value holds are visited. The extensions are looked at once the
// value has an extension bit map at all, even one without a bit set.
bool ConstVisitor::visit(SEQUENCE const& s)
{
    if (!preVisitExtensionRoots(s))
        return false;

    SEQUENCE::InfoType const* info = s.info();
    int lastOptional = -1;
    for (unsigned i = 0; i < info->numRootFields; ++i) {
        int const id = info->fieldIds[i];
        if ((id == -1 || s.hasOptionalField(static_cast<unsigned>(id))) && !visitExtensionRoot(s, static_cast<int>(i)))
            return false;
        if (id != -1)
            lastOptional = id;
    }

    if (s.extensionMap().size() != 0) {
        if (!preVisitExtensions(s))
            return false;
        for (unsigned i = info->numRootFields; i < s.fieldCount(); ++i) {
            // lastOptional advances for every extension field, present or not, so the indices stay
            // the same as those Visitor::visit gives.
            ++lastOptional;
            if (s.hasOptionalField(static_cast<unsigned>(lastOptional)) && !visitKnownExtension(s, static_cast<int>(i)))
                return false;
        }
    }
    // Reached only when every visited field has succeeded.
    return afterVisitSequence(s);
}

} // namespace ASN1
