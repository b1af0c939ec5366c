/*
 * A visitor walks a value tree and gives every leaf a random value drawn from one shared
 * generator, using each type's constraint record to lean numbers and lengths toward range ends and
 * length-form edges. CHOICE alternatives, SEQUENCE OF elements, contained open-type values and
 * SEQUENCE fields are filled by calling accept with this same visitor. For a SEQUENCE, the hook
 * return values Continue, ContinueWithExtensions, Fail and Finished tell the base visitor whether
 * to go on into extension additions. Forms narrows the draws: Readable redraws unnamed ENUMERATED
 * values and double quotes, and only All produces the departures.
 */
#include "tests/asn1/random_value.h"

#include <climits>
#include <cstdio>
#include <string>

namespace pertest {

namespace {

class RandomFiller : public ASN1::Visitor {
public:
    // Holds the caller's generator by reference, so it must outlive the filler, and each draw
    // advances the caller's sequence.
    RandomFiller(std::mt19937& rng, Forms forms) : rng_(rng), forms_(forms) {}

protected:
    bool do_visit(ASN1::Null&) override { return true; }
    bool do_visit(ASN1::BOOLEAN& v) override
    {
        v = chance(2);
        return true;
    }

    bool do_visit(ASN1::INTEGER& v) override
    {
        // The lower limit is taken as unsigned so the span wraps correctly: for -128..127, lb is
        // 0xFFFFFF80 and ub - lb wraps to 255, so lb + offset cast back to int covers -128..127.
        unsigned const lb = static_cast<unsigned>(v.getLowerLimit());
        unsigned const ub = v.getUpperLimit();
        switch (v.getConstraintType()) {
        case ASN1::FixedConstraint:
            v.setValue(static_cast<int>(lb + offsetIn(ub - lb)));
            return true;
        case ASN1::ExtendableConstraint:
            // For an extensible range, one draw in four is any int, which may lie outside the root
            // range.
            v.setValue(chance(4) ? anyInt() : static_cast<int>(lb + offsetIn(ub - lb)));
            return true;
        case ASN1::SemiConstrained:
            // Semi-constrained values run from the lower limit up to INT_MAX.
            v.setValue(static_cast<int>(lb + offsetIn(INT_MAX - lb)));
            return true;
        default:
            v.setValue(anyInt());
            return true;
        }
    }

    bool do_visit(ASN1::ENUMERATED& v) override
    {
        int const maximum = v.getMaximum();
        // Values beyond the root come only under All, for an extendable type and one time in four:
        // INT_MAX one time in eight, otherwise maximum+1 to maximum+300.
        if (forms_ == Forms::All && v.extendable() && chance(4))
            v.setFromInt(chance(8) ? INT_MAX : maximum + 1 + static_cast<int>(below(300)));
        else
            v.setFromInt(static_cast<int>(below(static_cast<unsigned>(maximum) + 1)));
        // Readable redraws until the value has a name, so the range 0..maximum needs at least one
        // named value or this never ends.
        while (forms_ == Forms::Readable && !v.getName())
            v.setFromInt(static_cast<int>(below(static_cast<unsigned>(maximum) + 1)));
        return true;
    }

    bool do_visit(ASN1::OBJECT_IDENTIFIER& v) override
    {
        // Starts from an empty identifier so arcs are not added after old ones.
        v = ASN1::OBJECT_IDENTIFIER();
        unsigned const first = below(3);
        v.append(first);
        // The second arc is below 40 when the first is 0 or 1, and below 1000 when it is 2.
        v.append(first < 2 ? below(40) : below(1000));
        // Under All, one time in eight adds 40 further arcs to make a long identifier; otherwise 0
        // to 5 more. Each arc is either below 128 or a 31-bit number.
        unsigned const more = forms_ == Forms::All && chance(8) ? 40 : below(6);
        for (unsigned i = 0; i < more; ++i)
            v.append(chance(2) ? below(128) : static_cast<unsigned>(rng_()) >> 1);
        return true;
    }

    bool do_visit(ASN1::OCTET_STRING& v) override
    {
        v.resize(length(v));
        for (char& octet : v)
            octet = static_cast<char>(below(256));
        return true;
    }

    bool do_visit(ASN1::BIT_STRING& v) override
    {
        unsigned const bits = length(v);
        v.resize(0);
        v.resize(bits);
        for (unsigned i = 0; i < bits; ++i)
            v.set(i, chance(2));
        return true;
    }

    bool do_visit(ASN1::AbstractString& v) override
    {
        unsigned const n = length(v);
        std::string text(n, ' ');
        for (char& c : text) {
            // A zero set size means no permitted alphabet, so any octet 0..255 is drawn.
            unsigned const setSize = v.getCharacterSetSize();
            do
                c = setSize ? v.getCharacterSet()[below(setSize)] : static_cast<char>(below(256));
            while (forms_ == Forms::Readable && c == '"');
        }
        v.assign(text);
        return true;
    }

    bool do_visit(ASN1::BMPString& v) override
    {
        std::wstring text(length(v), L' ');
        for (wchar_t& c : text) {
            // Readable keeps 0x23..0x7E, which leaves out space, '!' and '"'. Otherwise half the
            // characters are 0x20..0x7F and half are 0x100..0xD7FF, stopping below the surrogate
            // range.
            if (forms_ == Forms::Readable)
                c = static_cast<wchar_t>(0x23 + below(0x5c));  // '#' to '~'
            else
                c = static_cast<wchar_t>(chance(2) ? 0x20 + below(0x60) : 0x100 + below(0xd700));
        }
        v.assign(text.data(), static_cast<unsigned>(text.size()));
        return true;
    }

    bool do_visit(ASN1::CHOICE& v) override
    {
        unsigned const roots = v.getNumChoices();
        unsigned const total = v.info()->totalChoices;
        // When the type has extension alternatives, one time in three picks one of them. For
        // example, with roots=3 and total=5 the index is 3 or 4.
        unsigned const index = total > roots && chance(3) ? roots + below(total - roots) : below(roots);
        v.select(static_cast<int>(index));
        // Fills the chosen alternative by visiting it with this filler.
        return v.getSelection()->accept(*this);
    }

    bool do_visit(ASN1::SEQUENCE_OF_Base& v) override
    {
        unsigned count = 0;
        // With a fixed size the count lies in lower..upper inclusive. Otherwise one time in
        // sixteen gives 128 elements, and the rest give 0 to 3.
        if (v.getConstraintType() == ASN1::FixedConstraint)
            count = static_cast<unsigned>(v.getLowerLimit()) + below(v.getUpperLimit() - v.getLowerLimit() + 1);
        else
            count = chance(16) ? 128 : below(4);
        v.clear();
        v.resize(count);
        // Each new element is filled in turn, and the first failure stops the walk.
        for (auto& element : v) {
            if (!element->accept(*this))
                return false;
        }
        return true;
    }

    // Open data with no known type keeps its content.
    bool do_visit(ASN1::OpenData&) override { return true; }
    bool do_revisit(ASN1::OpenData&) override { return true; }

    bool do_visit(ASN1::TypeConstrainedOpenData& v) override
    {
        // Creates the contained value from the record's contained type when absent, so there is
        // always something to fill.
        if (!v.has_data())
            v.set_data(ASN1::AbstractData::create(v.info()->containedInfo));
        return v.get_data().accept(*this);
    }

    bool do_visit(ASN1::GeneralizedTime& v) override
    {
        char text[40];
        // The zone offset is drawn on every call, giving 0..1439 minutes (hours offset/60, minutes
        // offset%60), but it is used only for the ±hhmm form.
        int const offset = static_cast<int>(below(24 * 60));
        // Years run 1970..2099, and days stop at 28 so the date is valid in every month.
        std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", 1970 + below(130), 1 + below(12), 1 + below(28),
                      below(24), below(60), below(60));
        std::string time = text;
        if (chance(2)) {
            std::snprintf(text, sizeof text, ".%03u", 1 + below(999));
            time += text;
        }
        // Half the times end in Z, a quarter get a numeric offset, and a quarter have no zone.
        if (chance(2)) {
            time += "Z";
        } else if (chance(2)) {
            std::snprintf(text, sizeof text, "%c%02d%02d", chance(2) ? '+' : '-', offset / 60, offset % 60);
            time += text;
        }
        v = ASN1::GeneralizedTime(time.c_str());
        return true;
    }

    int preVisitExtensionRoots(ASN1::SEQUENCE& s) override
    {
        // Each optional root field is marked present with probability one half.
        ASN1::SEQUENCE::BitMap& optional = s.optionalMap();
        for (unsigned i = 0; i < optional.size(); ++i) {
            if (chance(2))
                optional.set(i);
            else
                optional.clear(i);
        }
        // Extension hooks are requested only when the type has known additions.
        return s.info()->numKnownExtensions > 0 ? ContinueWithExtensions : Continue;
    }

    int visitExtensionRoot(ASN1::SEQUENCE& s, int fieldIndex, int optionalIndex) override
    {
        // An absent optional field is skipped, while a mandatory one (optionalIndex -1) is always
        // filled.
        if (optionalIndex != -1 && !s.hasOptionalField(static_cast<unsigned>(optionalIndex)))
            return ContinueWithExtensions;
        return fill(s, static_cast<unsigned>(fieldIndex)) ? ContinueWithExtensions : Fail;
    }

    int preVisitExtensions(ASN1::SEQUENCE& s) override
    {
        // Empties the extension map so additions are marked only by visitKnownExtension.
        s.extensionMap().resize(0);
        return ContinueWithExtensions;
    }

    int visitKnownExtension(ASN1::SEQUENCE& s, int fieldIndex, int optionalIndex) override
    {
        // Each known addition is included one time in three.
        if (!chance(3))
            return ContinueWithExtensions;
        s.includeOptionalField(static_cast<unsigned>(optionalIndex), static_cast<unsigned>(fieldIndex));
        return fill(s, static_cast<unsigned>(fieldIndex)) ? ContinueWithExtensions : Fail;
    }

    // X.691 sizes the bit map by the additions the type knows; the value's own
    // size (up to the last addition present) is this system's form.
    int visitUnknownExtensions(ASN1::SEQUENCE& s) override
    {
        // When at least one addition is present, Common and Readable always widen the map to every
        // known addition; All does so half the time and otherwise keeps the map as it is.
        if (s.extensionMap().any() && (forms_ != Forms::All || chance(2)))
            s.extensionMap().resize(s.info()->numKnownExtensions);
        return Finished;
    }

private:
    // Creates field i from its record when it is absent, then fills it.
    bool fill(ASN1::SEQUENCE& s, unsigned i)
    {
        if (!s.getField(i))
            s.setField(i, ASN1::AbstractData::create(s.info()->fieldInfos[i]));
        return s.getField(i)->accept(*this);
    }

    // n of zero returns 0, because a distribution of 0..n-1 would wrap to 0..UINT_MAX. chance(0)
    // is therefore always true.
    unsigned below(unsigned n) { return n == 0 ? 0 : std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
    bool chance(unsigned n) { return below(n) == 0; }

    // An offset in 0..span, often one of its ends.
    unsigned offsetIn(unsigned span)
    {
        // Half the time this returns an end of the span. A full 32-bit span cannot be widened by
        // one, since span+1 wraps to 0, so a raw generator draw is used instead.
        switch (below(4)) {
        case 0:
            return 0;
        case 1:
            return span;
        default:
            return span == 0xffffffffu ? static_cast<unsigned>(rng_()) : below(span + 1);
        }
    }

    int anyInt()
    {
        // Edges around the one- and two-octet signed limits and the int extremes.
        static int const edges[] = {0, 1, -1, 127, 128, -128, -129, 255, 256, -256, 32767, 32768, -32769, INT_MAX, INT_MIN};
        if (chance(2))
            return edges[below(sizeof edges / sizeof edges[0])];
        // Shifting right by 0..31 spreads the results over every bit length.
        return static_cast<int>(static_cast<unsigned>(rng_()) >> below(32));
    }

    // A length under the size constraint, near the edges of the length forms.
    unsigned length(ASN1::ConstrainedObject const& v)
    {
        // A fixed size gives a length in lower..upper, often one of its ends.
        if (v.getConstraintType() == ASN1::FixedConstraint)
            return static_cast<unsigned>(v.getLowerLimit()) + offsetIn(v.getUpperLimit() - v.getLowerLimit());
        // Without a fixed size, half the draws take one of these edges and the rest take 0..19.
        static unsigned const edges[] = {0, 1, 2, 3, 16, 17, 127, 128, 300};
        return chance(2) ? edges[below(sizeof edges / sizeof edges[0])] : below(20);
    }

    std::mt19937& rng_;
    Forms forms_;
};

} // namespace

void fillRandom(ASN1::AbstractData& value, std::mt19937& rng, Forms forms)
{
    RandomFiller filler(rng, forms);
    value.accept(filler);
}

} // namespace pertest
