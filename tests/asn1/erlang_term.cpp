/*
 * Turns a runtime ASN.1 value into the text of the erlang term that erlang's asn1 coders take for
 * it. TermWriter is a const visitor: accept sends each value to the do_visit for its kind, and
 * CHOICE values, SEQUENCE OF elements and SEQUENCE fields recurse through write. A hook returns
 * false for a value that has no term, and that false climbs straight back out. The stream may then
 * hold a partial term, which erlangTerm drops.
 */
#include "tests/asn1/erlang_term.h"

#include <sstream>

#include "tests/asn1/per_modules.h"

namespace pertest {

namespace {

class TermWriter : public ASN1::ConstVisitor {
public:
    explicit TermWriter(std::ostream& os) : os_(os) {}

    bool write(ASN1::AbstractData const& v) { return v.accept(*this); }

protected:
    using ConstVisitor::do_visit;
    // This fallback catches any kind without its own hook, such as an open type; it has no term,
    // so the whole write fails.
    bool do_visit(ASN1::AbstractData const&) override { return false; }
    bool do_visit(ASN1::Null const&) override { return text("'NULL'"); }
    bool do_visit(ASN1::BOOLEAN const& v) override { return text(v ? "true" : "false"); }

    // As the encoder reads the number: signed where it is coded in two's
    // complement or the range is signed, otherwise unsigned.
    bool do_visit(ASN1::INTEGER const& v) override
    {
        unsigned const u = static_cast<unsigned>(v.getValue());
        unsigned const lb = static_cast<unsigned>(v.getLowerLimit());
        // Unsigned wrap-around folds lb <= u <= upper into one compare. With 32-bit unsigned, a
        // range of 5..10 and a value of 3, u - lb wraps to 4294967294, which exceeds 5.
        bool const inRange = u - lb <= v.getUpperLimit() - lb;
        bool const ranged = v.getConstraintType() == ASN1::FixedConstraint ||
                            (v.getConstraintType() == ASN1::ExtendableConstraint && inRange);
        // A fixed range, or an extensible one that holds the value, prints unsigned when it starts
        // at zero or above. In 0..4294967295 a stored -1 prints as 4294967295; under -128..127 or
        // with no constraint it prints as -1.
        if (ranged && v.getLowerLimit() >= 0)
            os_ << u;
        else
            os_ << v.getValue();
        return true;
    }

    bool do_visit(ASN1::ENUMERATED const& v) override
    {
        char const* name = v.getName();
        // An unnamed number, such as one past the listed values, has no atom, so the write fails.
        if (!name)
            return false;
        os_ << '\'' << name << '\'';
        return true;
    }

    bool do_visit(ASN1::OBJECT_IDENTIFIER const& v) override
    {
        os_ << '{';
        for (unsigned i = 0; i < v.levels(); ++i)
            os_ << (i ? "," : "") << v[i];
        os_ << '}';
        return true;
    }

    bool do_visit(ASN1::OCTET_STRING const& v) override { return codes("<<", v.data(), v.size(), ">>"); }

    bool do_visit(ASN1::BIT_STRING const& v) override
    {
        os_ << "<<";
        unsigned const bits = v.size();
        for (unsigned i = 0; i < bits; i += 8) {
            unsigned const octet = static_cast<unsigned char>(v.getData()[i / 8]);
            unsigned const n = bits - i < 8 ? bits - i : 8;
            // The shift brings a partial octet's bits down from the top of the octet, and :n gives
            // erlang their count. Three bits 101 held as 0xA0 print as 5:3, and an empty BIT
            // STRING prints as <<>>.
            os_ << (i ? "," : "") << (octet >> (8 - n));
            if (n < 8)
                os_ << ':' << n;
        }
        os_ << ">>";
        return true;
    }

    bool do_visit(ASN1::AbstractString const& v) override { return codes("[", v.data(), v.size(), "]"); }

    // erlang takes characters above 255 as quadruples.
    bool do_visit(ASN1::BMPString const& v) override
    {
        os_ << '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            unsigned const c = static_cast<unsigned>(v[i]);
            os_ << (i ? "," : "");
            if (c < 256)
                os_ << c;
            else
                os_ << "{0,0," << (c >> 8) << ',' << (c & 0xffu) << '}';
        }
        os_ << ']';
        return true;
    }

    bool do_visit(ASN1::CHOICE const& v) override
    {
        if (v.currentSelection() < 0 || !v.getSelection())
            return false;
        os_ << "{'" << v.getSelectionName() << "',";
        // The closing brace is written only when the alternative's value was written.
        return write(*v.getSelection()) && text("}");
    }

    bool do_visit(ASN1::GeneralizedTime const& v) override
    {
        std::string const time = v.get();
        os_ << '"' << time << '"';
        return true;
    }

    bool do_visit(ASN1::SEQUENCE_OF_Base const& v) override
    {
        os_ << '[';
        bool first = true;
        for (auto const& element : v) {
            if (!first)
                os_ << ',';
            first = false;
            if (!write(*element))
                return false;
        }
        os_ << ']';
        return true;
    }

    // The whole record is written here, absent fields included; the walk's
    // field hooks then have nothing left to do.
    bool preVisitExtensionRoots(ASN1::SEQUENCE const& s) override
    {
        // The record's first element is the type's name atom, so a SEQUENCE that sequenceName
        // cannot name has no term.
        char const* name = sequenceName(s.info());
        if (!name)
            return false;
        os_ << "{'" << name << '\'';
        ASN1::SEQUENCE::InfoType const* info = s.info();
        for (unsigned i = 0; i < s.fieldCount(); ++i) {
            // Root fields take their optional bit from fieldIds, where -1 means mandatory.
            // Extension additions are numbered after the optional root fields: with numRootFields
            // 22 and numOptionalFields 2, field 22 asks for bit 2 and field 23 for bit 3.
            int const id = i < info->numRootFields ? info->fieldIds[i]
                                                   : static_cast<int>(info->numOptionalFields + i - info->numRootFields);
            os_ << ',';
            if (id != -1 && !s.hasOptionalField(static_cast<unsigned>(id)))
                os_ << "asn1_NOVALUE";
            else if (!s.getField(i) || !write(*s.getField(i)))
                return false;
        }
        os_ << '}';
        return true;
    }
    bool visitExtensionRoot(ASN1::SEQUENCE const&, int) override { return true; }
    bool visitKnownExtension(ASN1::SEQUENCE const&, int) override { return true; }

private:
    // Octets or characters as numbers between the brackets.
    bool codes(char const* open, char const* p, std::size_t n, char const* close)
    {
        os_ << open;
        for (std::size_t i = 0; i < n; ++i)
            os_ << (i ? "," : "") << static_cast<unsigned>(static_cast<unsigned char>(p[i]));
        os_ << close;
        return true;
    }

    bool text(char const* t)
    {
        os_ << t;
        return true;
    }

    std::ostream& os_;
};

} // namespace

bool erlangTerm(ASN1::AbstractData const& value, std::string& term)
{
    std::ostringstream os;
    TermWriter writer(os);
    // On failure term keeps its old contents, and the partial text in os is dropped.
    if (!writer.write(value))
        return false;
    term = os.str();
    return true;
}

} // namespace pertest
