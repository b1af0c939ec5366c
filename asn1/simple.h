#ifndef KELVORD_ASN1_SIMPLE_H
#define KELVORD_ASN1_SIMPLE_H

// The leaves of every message: NULL, BOOLEAN, INTEGER (with its constrained and
// named-number variants) and ENUMERATED.

#include <string>
#include <type_traits>

#include "asn1/value.h"

namespace ASN1 {

// One name of a number, in the tables of named INTEGERs and ENUMERATED types.
// A table is sorted by ascending number; names that share a number keep the
// order in which the type defines them, so the first of them names the number.
struct NameEntry {
    int value;
    char const* name;
};

class Null : public AbstractData {
public:
    static const AbstractData::InfoType theInfo;  // tag 5

    explicit Null(InfoType const* info = &theInfo) : AbstractData(info) {}
    static AbstractData* create(AbstractData::InfoType const* info);

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;
};

class BOOLEAN : public AbstractData {
public:
    static const AbstractData::InfoType theInfo;  // tag 1

    explicit BOOLEAN(InfoType const* info = &theInfo) : AbstractData(info), value_(false) {}
    BOOLEAN(bool value, InfoType const* info) : AbstractData(info), value_(value) {}
    static AbstractData* create(AbstractData::InfoType const* info);

    BOOLEAN& operator=(bool value) { value_ = value; return *this; }
    operator bool() const { return value_; }

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    bool value_;
};

// A 32-bit value. Comparisons and range checks read it as unsigned when the
// type's lower bound is 0 or more and as signed when it is negative.
class INTEGER : public ConstrainedObject {
public:
    static const ConstrainedObject::InfoType theInfo;  // unconstrained: 0..4294967295

    explicit INTEGER(InfoType const* info = &theInfo) : ConstrainedObject(info), value_(0) {}
    INTEGER(int value, InfoType const* info) : ConstrainedObject(info), value_(value) {}
    static AbstractData* create(AbstractData::InfoType const* info);

    INTEGER& operator=(int value) { value_ = value; return *this; }
    void setValue(int value) { value_ = value; }
    int getValue() const { return value_; }

    // Equal values, whatever the records.
    bool operator==(INTEGER const& other) const { return value_ == other.value_; }
    bool operator!=(INTEGER const& other) const { return value_ != other.value_; }

    INTEGER* clone() const { return static_cast<INTEGER*>(AbstractData::clone()); }

    bool isStrictValid() const;
    bool isValid() const;

    // Whether the value reads as unsigned (the lower bound is 0 or more).
    bool readsUnsigned() const { return getLowerLimit() >= 0; }

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    int value_;
};

// An INTEGER whose values may have names (printed and read by name).
class IntegerWithNamedNumber : public Typed<IntegerWithNamedNumber, INTEGER> {
public:
    using NameEntry = ASN1::NameEntry;
    struct InfoType : ConstrainedObject::InfoType {
        NameEntry const* nameEntries;  // sorted by ascending value
        unsigned entryCount;
    };

    explicit IntegerWithNamedNumber(InfoType const* info) : Typed(info) {}
    IntegerWithNamedNumber(int value, InfoType const* info) : Typed(value, info) {}

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }
    bool getName(std::string& name) const;
    bool setFromName(std::string const& name);

private:
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;
};

// INTEGER (Lower..Upper): a value of this class carries the instance's own record.
// Type is a ConstraintType, given as a number as the generated modules write it.
// A range that reaches below zero is read and set as int, any other as unsigned.
template <int Type, int Lower, unsigned Upper>
class Constrained_INTEGER : public Typed<Constrained_INTEGER<Type, Lower, Upper>, INTEGER> {
    using Base = Typed<Constrained_INTEGER<Type, Lower, Upper>, INTEGER>;

public:
    using value_type = std::conditional_t<(Lower < 0), int, unsigned>;

    static constexpr ConstrainedObject::InfoType theInfo = {
        {&Base::create, 2}, static_cast<ConstraintType>(Type), Lower, Upper};

    Constrained_INTEGER() : Base(&theInfo) {}
    explicit Constrained_INTEGER(ConstrainedObject::InfoType const* info) : Base(info) {}

    value_type getValue() const { return static_cast<value_type>(INTEGER::getValue()); }
    Constrained_INTEGER& operator=(value_type value)
    {
        INTEGER::setValue(static_cast<int>(value));
        return *this;
    }
};

inline unsigned operator+(unsigned n, Constrained_INTEGER<2, 0, 127> const& v) { return n + v.getValue(); }

class ENUMERATED : public AbstractData {
public:
    struct InfoType : AbstractData::InfoType {
        bool extendable;
        int maximum;              // largest root value
        NameEntry const* names;   // every item, sorted as NameEntry says
        unsigned nameCount;
    };

    explicit ENUMERATED(InfoType const* info) : AbstractData(info), value_(0) {}
    ENUMERATED(ENUMERATED const&) = default;
    // Copies the value only; each side keeps its own record.
    ENUMERATED& operator=(ENUMERATED const& other)
    {
        value_ = other.value_;
        return *this;
    }
    static AbstractData* create(AbstractData::InfoType const* info);

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }
    void setFromInt(int value) { value_ = value; }
    int asInt() const { return value_; }
    int getMaximum() const { return info()->maximum; }
    bool extendable() const { return info()->extendable; }

    // The first name of the value, or null when no item has its number.
    char const* getName() const;
    // Sets the number of the item with that name; an unknown name leaves the
    // value at maximum + 1 and gives false.
    bool setFromName(std::string const& name);

    bool isStrictlyValid() const { return value_ <= getMaximum(); }
    bool isValid() const { return extendable() || isStrictlyValid(); }

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    int value_;
};

} // namespace ASN1

#endif
