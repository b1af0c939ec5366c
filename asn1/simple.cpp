/*
 * Implements NULL, BOOLEAN, INTEGER and ENUMERATED. The Null, BOOLEAN and INTEGER records pair a
 * factory with a tag; create casts the generic record to the kind's own, do_clone copies the
 * object, and do_accept calls the visitor's overload for the exact kind. INTEGER comparisons and
 * range checks read the 32-bit value as signed or unsigned according to the record's lower bound.
 * Name lookups use binary search on the sorted NameEntry tables to find the name of a number, and
 * a linear scan to find the number of a name.
 */
#include "asn1/simple.h"

#include <algorithm>

#include "asn1/visitor.h"

namespace ASN1 {

namespace {

// Reduces a 64-bit difference to -1, 0 or 1, so a difference like 4294967295 - 0 never has to fit
// in an int.
int sign(long long d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

} // namespace

const AbstractData::InfoType Null::theInfo = {&Null::create, 5};

AbstractData* Null::create(AbstractData::InfoType const* info) { return new Null(info); }
// A NULL has no content, so any two are equal.
int Null::do_compare(AbstractData const&) const { return 0; }
AbstractData* Null::do_clone() const { return new Null(*this); }
bool Null::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool Null::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

const AbstractData::InfoType BOOLEAN::theInfo = {&BOOLEAN::create, 1};

AbstractData* BOOLEAN::create(AbstractData::InfoType const* info) { return new BOOLEAN(info); }

int BOOLEAN::do_compare(AbstractData const& other) const
{
    // The other value must be a BOOLEAN, since the cast is unchecked; false orders before true,
    // giving -1, 0 or 1.
    return int(value_) - int(static_cast<BOOLEAN const&>(other).value_);
}

AbstractData* BOOLEAN::do_clone() const { return new BOOLEAN(*this); }
bool BOOLEAN::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool BOOLEAN::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

// The lower bound of 0 makes a default INTEGER read as unsigned: -1 is stored as 0xffffffff and
// compares greater than 0.
const ConstrainedObject::InfoType INTEGER::theInfo = {{&INTEGER::create, 2}, Unconstrained, 0, 0xffffffffu};

AbstractData* INTEGER::create(AbstractData::InfoType const* info)
{
    return new INTEGER(static_cast<InfoType const*>(info));
}

int INTEGER::do_compare(AbstractData const& other) const
{
    int const theirs = static_cast<INTEGER const&>(other).value_;
    // The mode follows this object's record, not the other's; e.g. 0xffffffff against 1 gives
    // 4294967295 - 1 > 0, so 1.
    if (readsUnsigned())
        return sign(static_cast<long long>(static_cast<unsigned>(value_)) - static_cast<unsigned>(theirs));
    // The subtraction is done in long long so that INT_MIN - 1 cannot overflow.
    return sign(static_cast<long long>(value_) - theirs);
}

bool INTEGER::isStrictValid() const
{
    if (readsUnsigned()) {
        unsigned const v = static_cast<unsigned>(value_);
        return static_cast<unsigned>(getLowerLimit()) <= v && v <= getUpperLimit();
    }
    // A negative lower bound reads the upper bound as signed too.
    return getLowerLimit() <= value_ && value_ <= static_cast<int>(getUpperLimit());
}

bool INTEGER::isValid() const
{
    // An extendable constraint accepts out-of-range values, which go out as extensions.
    return isStrictValid() || getConstraintType() == ExtendableConstraint;
}

AbstractData* INTEGER::do_clone() const { return new INTEGER(*this); }
bool INTEGER::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool INTEGER::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

bool IntegerWithNamedNumber::getName(std::string& name) const
{
    // Lower-bound search over the entries sorted by value.
    NameEntry const* first = info()->nameEntries;
    unsigned count = info()->entryCount;
    int const v = getValue();
    // Finds the first entry whose value is not below v, which is the first-defined name for it;
    // e.g. for values {1,3,3,7} and v = 3 it ends at index 1.
    while (count > 0) {
        unsigned const half = count / 2;
        if (first[half].value < v) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // An empty table ends at the end at once and gives false.
    if (first == info()->nameEntries + info()->entryCount || first->value != v)
        return false;
    name = first->name;
    return true;
}

bool IntegerWithNamedNumber::setFromName(std::string const& name)
{
    // Scans in table order, so the first entry with that name wins; an unknown name leaves the
    // value unchanged.
    for (unsigned i = 0; i < info()->entryCount; ++i) {
        if (name == info()->nameEntries[i].name) {
            setValue(info()->nameEntries[i].value);
            return true;
        }
    }
    return false;
}

bool IntegerWithNamedNumber::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool IntegerWithNamedNumber::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

AbstractData* ENUMERATED::create(AbstractData::InfoType const* info)
{
    return new ENUMERATED(static_cast<InfoType const*>(info));
}

char const* ENUMERATED::getName() const
{
    NameEntry const* const first = info()->names;
    NameEntry const* const last = first + info()->nameCount;
    NameEntry const* const found =
        std::lower_bound(first, last, value_, [](NameEntry const& e, int v) { return e.value < v; });
    return found != last && found->value == value_ ? found->name : nullptr;
}

bool ENUMERATED::setFromName(std::string const& name)
{
    for (unsigned i = 0; i < info()->nameCount; ++i) {
        if (name == info()->names[i].name) {
            value_ = info()->names[i].value;
            return true;
        }
    }
    // E.g. a maximum of 4 leaves 5, which fails isStrictlyValid and passes isValid only when the
    // type is extendable.
    value_ = getMaximum() + 1;
    return false;
}

int ENUMERATED::do_compare(AbstractData const& other) const
{
    // The difference is taken in long long so that extreme ints cannot overflow.
    return sign(static_cast<long long>(value_) - static_cast<ENUMERATED const&>(other).value_);
}

AbstractData* ENUMERATED::do_clone() const { return new ENUMERATED(*this); }
bool ENUMERATED::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool ENUMERATED::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

} // namespace ASN1
