#ifndef KELVORD_ASN1_CONSTRUCTED_H
#define KELVORD_ASN1_CONSTRUCTED_H

// The kinds that hold other values: CHOICE, SEQUENCE and SEQUENCE OF / SET OF.
// Each owns what it holds and builds it through the info records, so one class
// serves every type of its kind; generated classes add typed accessors only.

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "asn1/value.h"

namespace ASN1 {

class CHOICE : public AbstractData {
public:
    struct InfoType : AbstractData::InfoType {
        bool extendable;
        AbstractData::InfoType const* const* selectionInfos;  // totalChoices records
        unsigned numChoices;                                  // root alternatives
        unsigned totalChoices;                                // root + known extension alternatives
        unsigned const* tags;  // null: alternative i has tag [i]; else numChoices tags, ascending
        char const* const* selectionNames;  // totalChoices names
        bool const* secretSelections;       // null, or totalChoices flags: masked in log output
    };

    enum { NoSelection = -1, UnknownSelection = -2 };

    explicit CHOICE(InfoType const* info, int selection = NoSelection, AbstractData* value = nullptr)
        : AbstractData(info), choice_(value), selection_(selection) {}
    CHOICE(CHOICE const& other);
    CHOICE& operator=(CHOICE const& other);
    static AbstractData* create(AbstractData::InfoType const* info);
    void swap(CHOICE& other);

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }

    // Replaces the value (taking ownership) and the selection; no check.
    AbstractData* setSelection(int index, AbstractData* value);
    // Keeps the value when the index is already selected; otherwise selects it
    // and creates its default value (false: no such alternative, now unknown).
    bool select(int index);
    // A new default value for the current selection; an index without an
    // alternative turns the CHOICE into the unknown-extension state (false).
    bool createSelection();
    // Selects the alternative with a received BER tag (class bits 0x00..0xC0).
    bool setID(unsigned tagNumber, unsigned tagClass);

    int currentSelection() const { return selection_; }
    bool isUnknownSelection() const { return selection_ == UnknownSelection; }
    AbstractData* getSelection() { return choice_.get(); }
    AbstractData const* getSelection() const { return choice_.get(); }
    unsigned getNumChoices() const { return info()->numChoices; }
    bool extendable() const { return info()->extendable; }
    // The selected alternative's name; null without a known selection.
    char const* getSelectionName() const
    {
        return selection_ >= 0 && static_cast<unsigned>(selection_) < info()->totalChoices
                   ? info()->selectionNames[selection_]
                   : nullptr;
    }
    unsigned getSelectionTag() const;
    bool isSecretSelection() const;

    bool isValid() const;
    bool isStrictlyValid() const;

    // For generated accessors. alternative<T>(i) is the value of alternative i,
    // which must be the one selected (asserted); findAlternative<T>(i) is null
    // when it is not, for code that reads a peer's value.
    template <class T> T& alternative(int index)
    {
        assert(selection_ == index && choice_);
        (void)index;
        return value_cast<T>(*choice_);
    }
    template <class T> T const& alternative(int index) const
    {
        assert(selection_ == index && choice_);
        (void)index;
        return value_cast<T>(*choice_);
    }
    template <class T> T* findAlternative(int index)
    {
        return selection_ == index && choice_ ? &value_cast<T>(*choice_) : nullptr;
    }
    template <class T> T const* findAlternative(int index) const
    {
        return selection_ == index && choice_ ? &value_cast<T>(*choice_) : nullptr;
    }
    // Selects alternative i with a fresh default value.
    template <class T> T& selectAlternative(int index)
    {
        return value_cast<T>(*setSelection(index, AbstractData::create(info()->selectionInfos[index])));
    }
    // Selects alternative i holding a copy of v. The copy is made before the
    // current alternative goes, so v may live inside it.
    template <class T, class V> T& selectAlternative(int index, V const& v)
    {
        return value_cast<T>(*setSelection(index, makeAlternative<T>(info(), index, v)));
    }
    // A default value of alternative i of a record, assigned from v: the value
    // a generated tagged constructor hands to CHOICE(info, i, value).
    template <class T, class V>
    static AbstractData* makeAlternative(InfoType const* info, int index, V const& v)
    {
        std::unique_ptr<AbstractData> value(AbstractData::create(info->selectionInfos[index]));
        value_cast<T>(*value) = v;
        return value.release();
    }

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    std::unique_ptr<AbstractData> choice_;
    int selection_;
};

class SEQUENCE : public AbstractData {
public:
    struct InfoType : AbstractData::InfoType {
        bool extendable;
        AbstractData::InfoType const* const* fieldInfos;  // numRootFields + numKnownExtensions
        int const* fieldIds;  // root field: its optional index, or -1 when mandatory
        unsigned numRootFields;
        unsigned numKnownExtensions;
        unsigned numOptionalFields;
        // Null, or the extension bits (numKnownExtensions, packed like BitMap)
        // present in a new value.
        unsigned char const* extensionDefaults;
        // Null: field i has tag [i]; &SEQUENCE::defaultTag: each field's own
        // tag; otherwise one tag per field.
        unsigned const* tags;
        char const* const* fieldNames;
        bool const* secretFields;  // null, or one flag per field: masked in log output
    };

    // Bits packed most significant first: bit i in octet i / 8 under 0x80 >> i % 8,
    // the order in which the PER coders read and write them. Up to 64 bits are
    // held in place (every message type has fewer optional fields), so that a
    // SEQUENCE costs no allocation for its maps.
    class BitMap {
    public:
        unsigned size() const { return size_; }
        void resize(unsigned n);
        bool operator[](unsigned i) const { return i < size_ && (data()[i / 8] & (0x80u >> (i % 8))); }
        void set(unsigned i);
        void clear(unsigned i);
        bool any() const;
        void swap(BitMap& other);
        unsigned char* data() { return size_ > InPlaceBits ? large_.data() : small_; }
        unsigned char const* data() const { return size_ > InPlaceBits ? large_.data() : small_; }

    private:
        static constexpr unsigned InPlaceBits = 64;
        unsigned octets() const { return (size_ + 7) / 8; }

        unsigned size_ = 0;
        unsigned char small_[InPlaceBits / 8] = {};
        std::vector<unsigned char> large_;  // the bits when there are more than InPlaceBits
    };

    using FieldVector = std::vector<std::unique_ptr<AbstractData>, ValueAllocator<std::unique_ptr<AbstractData>>>;

    // The marker for a `tags` word meaning "each field's own tag".
    static const unsigned defaultTag;

    // Field slots for every field; mandatory root fields created, the rest absent.
    explicit SEQUENCE(InfoType const* info);
    SEQUENCE(SEQUENCE const& other);
    // Builds the copy first, so a failure leaves this value unchanged.
    SEQUENCE& operator=(SEQUENCE const& other);
    ~SEQUENCE() override;
    static AbstractData* create(AbstractData::InfoType const* info);
    void swap(SEQUENCE& other);
    SEQUENCE* clone() const { return static_cast<SEQUENCE*>(AbstractData::clone()); }

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }
    bool extendable() const { return info()->extendable; }

    // Optional indices number the optional root fields 0 .. numOptionalFields-1
    // and go on with the extension fields; no index is checked.
    void includeOptionalField(unsigned optionalIndex, unsigned fieldIndex);
    bool hasOptionalField(unsigned optionalIndex) const;
    void removeOptionalField(unsigned optionalIndex);

    unsigned fieldCount() const { return static_cast<unsigned>(fields_.size()); }
    AbstractData* getField(unsigned i) { return fields_[i].get(); }
    AbstractData const* getField(unsigned i) const { return fields_[i].get(); }
    // Replaces field slot i (taking ownership), for decoders; presence unchanged.
    void setField(unsigned i, AbstractData* value) { fields_[i].reset(value); }
    char const* getFieldName(int i) const { return info()->fieldNames[i]; }
    bool isSecretField(int i) const { return info()->secretFields && info()->secretFields[i]; }
    int tagMode() const;
    unsigned getFieldTag(int i) const;

    BitMap& optionalMap() { return optionalMap_; }
    BitMap const& optionalMap() const { return optionalMap_; }
    BitMap& extensionMap() { return extensionMap_; }
    BitMap const& extensionMap() const { return extensionMap_; }

    // For generated accessors: field i as its class; presentField<T>(b, i) the
    // optional field i with presence bit b, which must be present (asserted);
    // findField<T>(b, i) null when it is absent, for code that reads a peer's
    // value; and an optional field made present.
    template <class T> T& field(unsigned i)
    {
        assert(fields_[i]);
        return value_cast<T>(*fields_[i]);
    }
    template <class T> T const& field(unsigned i) const
    {
        assert(fields_[i]);
        return value_cast<T>(*fields_[i]);
    }
    template <class T> T const& presentField(unsigned optionalIndex, unsigned i) const
    {
        assert(hasOptionalField(optionalIndex));
        (void)optionalIndex;
        return field<T>(i);
    }
    template <class T> T& presentField(unsigned optionalIndex, unsigned i)
    {
        assert(hasOptionalField(optionalIndex));
        (void)optionalIndex;
        return field<T>(i);
    }
    template <class T> T const* findField(unsigned optionalIndex, unsigned i) const
    {
        return hasOptionalField(optionalIndex) && fields_[i] ? &value_cast<T>(*fields_[i]) : nullptr;
    }
    template <class T> T* findField(unsigned optionalIndex, unsigned i)
    {
        return hasOptionalField(optionalIndex) && fields_[i] ? &value_cast<T>(*fields_[i]) : nullptr;
    }
    template <class T> T& includeField(unsigned optionalIndex, unsigned i)
    {
        includeOptionalField(optionalIndex, i);
        return field<T>(i);
    }

private:
    int compareField(SEQUENCE const& other, unsigned fieldIndex, int optionalIndex) const;
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    FieldVector fields_;
    BitMap optionalMap_;
    BitMap extensionMap_;
};

class SEQUENCE_OF_Base : public ConstrainedObject {
public:
    struct InfoType : ConstrainedObject::InfoType {
        AbstractData::InfoType const* elementInfo;
    };

    using Container = std::vector<std::unique_ptr<AbstractData>, ValueAllocator<std::unique_ptr<AbstractData>>>;
    using iterator = Container::iterator;
    using const_iterator = Container::const_iterator;

    explicit SEQUENCE_OF_Base(InfoType const* info) : ConstrainedObject(info) {}
    SEQUENCE_OF_Base(SEQUENCE_OF_Base const& other);
    // Builds the copy first, so a failure leaves this list unchanged.
    SEQUENCE_OF_Base& operator=(SEQUENCE_OF_Base const& other);
    static AbstractData* create(AbstractData::InfoType const* info);
    SEQUENCE_OF_Base* clone() const { return static_cast<SEQUENCE_OF_Base*>(AbstractData::clone()); }

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }

    unsigned size() const { return static_cast<unsigned>(elements_.size()); }
    bool empty() const { return elements_.empty(); }
    iterator begin() { return elements_.begin(); }
    iterator end() { return elements_.end(); }
    const_iterator begin() const { return elements_.begin(); }
    const_iterator end() const { return elements_.end(); }
    void reserve(unsigned n) { elements_.reserve(n); }

    // Appends the element, taking ownership.
    void push_back(AbstractData* element);
    // Inserts n clones of x, or clones of the range's elements, before pos.
    iterator insert(iterator pos, unsigned n, AbstractData const& x);
    iterator insert(iterator pos, const_iterator first, const_iterator last);
    iterator erase(iterator first, iterator last) { return elements_.erase(first, last); }
    void clear() { elements_.clear(); }
    // Cuts the list to n elements or extends it with default elements.
    void resize(unsigned n);
    AbstractData* createElement() const { return AbstractData::create(info()->elementInfo); }

    bool isValid() const;
    bool isStrictlyValid() const;

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    Container elements_;
};

// The size constraint of a list template: none.
struct EmptyConstraint {
    static constexpr ConstraintType type = Unconstrained;
    static constexpr int lower = 0;
    static constexpr unsigned upper = 0xffffffffu;
};

// SIZE (Lower..Upper) of a list template.
template <int Type, int Lower, unsigned Upper>
struct SizeConstraint {
    static constexpr ConstraintType type = static_cast<ConstraintType>(Type);
    static constexpr int lower = Lower;
    static constexpr unsigned upper = Upper;
};

namespace detail {

// The typed list over elements of class T, with its own constant record.
template <class Self, class T, class Constraint, unsigned Tag>
class TypedList : public Typed<Self, SEQUENCE_OF_Base> {
    using Base = Typed<Self, SEQUENCE_OF_Base>;

public:
    static constexpr SEQUENCE_OF_Base::InfoType theInfo = {
        {{&Base::create, Tag}, Constraint::type, Constraint::lower, Constraint::upper}, &T::theInfo};

    // A random-access iterator over the owned elements that yields them as T.
    template <class Value, class BaseIterator>
    class basic_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::remove_const_t<Value>;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        basic_iterator() = default;
        explicit basic_iterator(BaseIterator it) : it_(it) {}
        // A mutable iterator converts to a constant one.
        template <class OtherValue, class OtherIterator>
        basic_iterator(basic_iterator<OtherValue, OtherIterator> const& other,
                       std::enable_if_t<std::is_convertible_v<OtherIterator, BaseIterator>>* = nullptr)
            : it_(other.base()) {}

        BaseIterator base() const { return it_; }
        reference operator*() const { return value_cast<value_type>(**it_); }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }

        basic_iterator& operator++() { ++it_; return *this; }
        basic_iterator& operator--() { --it_; return *this; }
        basic_iterator operator++(int) { return basic_iterator(it_++); }
        basic_iterator operator--(int) { return basic_iterator(it_--); }
        basic_iterator& operator+=(difference_type n) { it_ += n; return *this; }
        basic_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
        friend basic_iterator operator+(basic_iterator i, difference_type n) { return i += n; }
        friend basic_iterator operator+(difference_type n, basic_iterator i) { return i += n; }
        friend basic_iterator operator-(basic_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(basic_iterator const& a, basic_iterator const& b) { return a.it_ - b.it_; }

        friend bool operator==(basic_iterator const& a, basic_iterator const& b) { return a.it_ == b.it_; }
        friend bool operator!=(basic_iterator const& a, basic_iterator const& b) { return a.it_ != b.it_; }
        friend bool operator<(basic_iterator const& a, basic_iterator const& b) { return a.it_ < b.it_; }
        friend bool operator>(basic_iterator const& a, basic_iterator const& b) { return a.it_ > b.it_; }
        friend bool operator<=(basic_iterator const& a, basic_iterator const& b) { return a.it_ <= b.it_; }
        friend bool operator>=(basic_iterator const& a, basic_iterator const& b) { return a.it_ >= b.it_; }

    private:
        BaseIterator it_{};
    };
    using iterator = basic_iterator<T, SEQUENCE_OF_Base::iterator>;
    using const_iterator = basic_iterator<T const, SEQUENCE_OF_Base::const_iterator>;

    explicit TypedList(SEQUENCE_OF_Base::InfoType const* info = &theInfo) : Base(info) {}

    iterator begin() { return iterator(SEQUENCE_OF_Base::begin()); }
    iterator end() { return iterator(SEQUENCE_OF_Base::end()); }
    const_iterator begin() const { return const_iterator(SEQUENCE_OF_Base::begin()); }
    const_iterator end() const { return const_iterator(SEQUENCE_OF_Base::end()); }

    using SEQUENCE_OF_Base::erase;
    using SEQUENCE_OF_Base::push_back;
    // Appends a deep copy of the element.
    void push_back(T const& element) { SEQUENCE_OF_Base::push_back(element.AbstractData::clone()); }
    // Element i, which must exist (asserted).
    T& operator[](unsigned i)
    {
        assert(i < this->size());
        return value_cast<T>(*SEQUENCE_OF_Base::begin()[i]);
    }
    T const& operator[](unsigned i) const
    {
        assert(i < this->size());
        return value_cast<T>(*SEQUENCE_OF_Base::begin()[i]);
    }

    iterator erase(iterator it) { return iterator(SEQUENCE_OF_Base::erase(it.base(), it.base() + 1)); }
};

} // namespace detail

template <class T, class Constraint = EmptyConstraint>
class SEQUENCE_OF : public detail::TypedList<SEQUENCE_OF<T, Constraint>, T, Constraint, 16> {
public:
    using detail::TypedList<SEQUENCE_OF<T, Constraint>, T, Constraint, 16>::TypedList;
};

template <class T, class Constraint = EmptyConstraint>
class SET_OF : public detail::TypedList<SET_OF<T, Constraint>, T, Constraint, 17> {
public:
    using detail::TypedList<SET_OF<T, Constraint>, T, Constraint, 17>::TypedList;
};

} // namespace ASN1

#endif
