/*
 * Implements the three kinds of ASN.1 value that hold other values: CHOICE, SEQUENCE and SEQUENCE
 * OF / SET OF. Each one owns its parts through unique_ptr and builds new parts from the info
 * records: a CHOICE creates its selected alternative, a SEQUENCE creates its fields and a list
 * creates its elements. Copies are deep copies made by clone. A SEQUENCE records which optional
 * and extension fields are present in two packed BitMaps, and the PER coders read and write those
 * bits directly. compare defines an ordering of values, and isValid and isStrictlyValid check them
 * against the size limits and the extension rules.
 */
#include "asn1/constructed.h"

#include <algorithm>
#include <cstring>

#include "asn1/visitor.h"

namespace ASN1 {

// ---- CHOICE ----

CHOICE::CHOICE(CHOICE const& other)
    : AbstractData(other),
      choice_(other.choice_ ? other.choice_->clone() : nullptr),
      selection_(other.selection_)
{
}

// The clone is made before the old alternative is released. A value that lives inside the current
// alternative is therefore copied before it goes away.
CHOICE& CHOICE::operator=(CHOICE const& other)
{
    std::unique_ptr<AbstractData> copy(other.choice_ ? other.choice_->clone() : nullptr);
    choice_ = std::move(copy);
    selection_ = other.selection_;
    return *this;
}

AbstractData* CHOICE::create(AbstractData::InfoType const* info)
{
    return new CHOICE(static_cast<InfoType const*>(info));
}

void CHOICE::swap(CHOICE& other)
{
    choice_.swap(other.choice_);
    std::swap(selection_, other.selection_);
}

// The old alternative is destroyed here even if index does not match value's type.
AbstractData* CHOICE::setSelection(int index, AbstractData* value)
{
    choice_.reset(value);
    selection_ = index;
    return value;
}

// Re-selecting the current index keeps the value already held. Any other index throws that value
// away and replaces it with a default one.
bool CHOICE::select(int index)
{
    if (index == selection_ && choice_)
        return true;
    selection_ = index;
    return createSelection();
}

// A value is created only for an index in [0, totalChoices) whose record is non-null. Anything
// else, including NoSelection (-1), ends in UnknownSelection (-2) with no value.
bool CHOICE::createSelection()
{
    InfoType const* const record = info();
    if (selection_ >= 0 && static_cast<unsigned>(selection_) < record->totalChoices &&
        record->selectionInfos[selection_]) {
        choice_.reset(AbstractData::create(record->selectionInfos[selection_]));
        return true;
    }
    choice_.reset();
    selection_ = UnknownSelection;
    return false;
}

// Without a tag table, the tag number is used directly as the index, so [3] selects alternative 3
// whatever its class is.
bool CHOICE::setID(unsigned tagNumber, unsigned tagClass)
{
    InfoType const* const record = info();
    if (!record->tags) {
        selection_ = static_cast<int>(tagNumber);
        return createSelection();
    }
    // The key packs class and number together. Context class 0x80 with number 2 gives 0x800002,
    // the same form that getSelectionTag returns.
    unsigned const key = (tagClass << 16) | tagNumber;
    unsigned const* const end = record->tags + record->numChoices;
    // Only the numChoices root tags are searched, and they must be in ascending order for
    // lower_bound to find a match.
    unsigned const* const found = std::lower_bound(record->tags, end, key);
    if (found != end && *found == key) {
        selection_ = static_cast<int>(found - record->tags);
        return createSelection();
    }
    // Alternative 0 may itself be an untagged CHOICE that carries the tag.
    if (record->numChoices > 0 && record->tags[0] == 0) {
        selection_ = 0;
        if (createSelection()) {
            if (auto* inner = dynamic_cast<CHOICE*>(choice_.get()); inner && inner->setID(tagNumber, tagClass))
                return true;
        }
    }
    // No alternative matched, so the CHOICE is left in the unknown state and holds no value.
    choice_.reset();
    selection_ = UnknownSelection;
    return false;
}

unsigned CHOICE::getSelectionTag() const
{
    // Untagged alternatives report context class 0x80 shifted into the upper bits. Alternative 1
    // reports 0x800001, which matches the key that setID builds.
    if (!info()->tags)
        return 0x800000u + static_cast<unsigned>(selection_);
    return info()->tags[selection_];
}

bool CHOICE::isSecretSelection() const
{
    return selection_ >= 0 && info()->secretSelections && info()->secretSelections[selection_];
}

// An alternative at or beyond numChoices is a known extension. It passes here only when the type
// is extendable, while isStrictlyValid rejects it in every case.
bool CHOICE::isValid() const
{
    if (selection_ < 0 || !choice_ || static_cast<unsigned>(selection_) >= info()->totalChoices)
        return false;
    if (static_cast<unsigned>(selection_) >= info()->numChoices && !extendable())
        return false;
    return choice_->isValid();
}

bool CHOICE::isStrictlyValid() const
{
    return selection_ >= 0 && static_cast<unsigned>(selection_) < info()->numChoices && choice_ &&
           choice_->isStrictlyValid();
}

// Different selections order by index, so NoSelection (-1) comes before alternative 0. When the
// selections are equal, a CHOICE with no value orders before one with a value.
int CHOICE::do_compare(AbstractData const& other) const
{
    CHOICE const& that = static_cast<CHOICE const&>(other);
    if (selection_ < 0 || selection_ != that.selection_)
        return selection_ - that.selection_;
    if (!choice_ || !that.choice_)
        return int(bool(choice_)) - int(bool(that.choice_));
    return choice_->compare(*that.choice_);
}

AbstractData* CHOICE::do_clone() const { return new CHOICE(*this); }
bool CHOICE::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool CHOICE::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

// ---- SEQUENCE::BitMap ----

void SEQUENCE::BitMap::resize(unsigned n)
{
    // kept is the number of octets that survive the change of size. Growing from 10 bits to 70
    // keeps min(2, 9) = 2 octets, moves them from small_ into large_ and zero-fills large_ up to 9
    // octets.
    unsigned const kept = std::min(octets(), (n + 7) / 8);
    if (n > InPlaceBits) {
        if (size_ <= InPlaceBits)
            large_.assign(small_, small_ + kept);
        large_.resize((n + 7) / 8, 0);
    } else if (size_ > InPlaceBits) {
        // Shrinking from 70 bits to 20 copies 3 octets back into small_ and then frees large_.
        std::copy(large_.begin(), large_.begin() + kept, small_);
        large_.clear();
    }
    // The in-place octets past kept are cleared so that bits from an earlier, larger size cannot
    // reappear.
    if (n <= InPlaceBits)
        std::fill(small_ + kept, small_ + sizeof small_, 0);
    // size_ is set before the mask below because data() picks its storage by size_.
    size_ = n;
    // Bits dropped by a shrink must not come back when the map grows again.
    if (n % 8 != 0)
        data()[n / 8] &= static_cast<unsigned char>(0xff00u >> (n % 8));
}

// An index at or beyond size is ignored here, and clear does the same.
void SEQUENCE::BitMap::set(unsigned i)
{
    if (i < size_)
        data()[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
}

void SEQUENCE::BitMap::clear(unsigned i)
{
    if (i < size_)
        data()[i / 8] &= static_cast<unsigned char>(~(0x80u >> (i % 8)));
}

// Only the octets covering size bits are scanned. resize clears the padding bits, so only real
// bits are counted.
bool SEQUENCE::BitMap::any() const
{
    return std::any_of(data(), data() + octets(), [](unsigned char octet) { return octet != 0; });
}

void SEQUENCE::BitMap::swap(BitMap& other)
{
    std::swap(size_, other.size_);
    std::swap(small_, other.small_);
    large_.swap(other.large_);
}

// ---- SEQUENCE ----

const unsigned SEQUENCE::defaultTag = 0;

namespace {

// Empty slots stay empty in the copy, and the copy has the same number of slots as the original.
SEQUENCE::FieldVector cloneFields(SEQUENCE::FieldVector const& fields)
{
    SEQUENCE::FieldVector copy(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i])
            copy[i].reset(fields[i]->clone());
    }
    return copy;
}

} // namespace

// Every field gets a slot. Mandatory root fields (fieldIds -1) are created, while optional root
// fields and extensions start absent.
SEQUENCE::SEQUENCE(InfoType const* info) : AbstractData(info), fields_(info->numRootFields + info->numKnownExtensions)
{
    optionalMap_.resize(info->numOptionalFields);
    for (unsigned i = 0; i < info->numRootFields; ++i) {
        if (info->fieldIds[i] == -1)
            fields_[i].reset(AbstractData::create(info->fieldInfos[i]));
    }
    if (info->extensionDefaults && info->numKnownExtensions > 0) {
        extensionMap_.resize(info->numKnownExtensions);
        // The packed default bits are copied into storage that has already been sized to
        // numKnownExtensions bits. Without defaults the extension map stays at 0 bits.
        std::memcpy(extensionMap_.data(), info->extensionDefaults, (info->numKnownExtensions + 7) / 8);
        extensionMap_.resize(info->numKnownExtensions);  // clears the padding bits
        // Each extension whose default bit is set gets a default value created for it.
        for (unsigned k = 0; k < info->numKnownExtensions; ++k) {
            if (extensionMap_[k])
                fields_[info->numRootFields + k].reset(AbstractData::create(info->fieldInfos[info->numRootFields + k]));
        }
    }
}

SEQUENCE::SEQUENCE(SEQUENCE const& other)
    : AbstractData(other),
      fields_(cloneFields(other.fields_)),
      optionalMap_(other.optionalMap_),
      extensionMap_(other.extensionMap_)
{
}

SEQUENCE& SEQUENCE::operator=(SEQUENCE const& other)
{
    FieldVector fields = cloneFields(other.fields_);
    BitMap optionalMap = other.optionalMap_;
    BitMap extensionMap = other.extensionMap_;
    fields_.swap(fields);
    optionalMap_.swap(optionalMap);
    extensionMap_.swap(extensionMap);
    return *this;
}

SEQUENCE::~SEQUENCE() = default;

AbstractData* SEQUENCE::create(AbstractData::InfoType const* info)
{
    return new SEQUENCE(static_cast<InfoType const*>(info));
}

void SEQUENCE::swap(SEQUENCE& other)
{
    fields_.swap(other.fields_);
    optionalMap_.swap(other.optionalMap_);
    extensionMap_.swap(other.extensionMap_);
}

// An index past the optional root fields addresses extension bits. With 3 optional fields, index 5
// is extension bit 2, and the map grows to 3 bits. A value already in the slot is kept.
void SEQUENCE::includeOptionalField(unsigned optionalIndex, unsigned fieldIndex)
{
    if (optionalIndex < optionalMap_.size()) {
        optionalMap_.set(optionalIndex);
    } else {
        // The extension bit map grows on demand: its size goes on the wire.
        unsigned const bit = optionalIndex - optionalMap_.size();
        if (extensionMap_.size() <= bit)
            extensionMap_.resize(bit + 1);
        extensionMap_.set(bit);
    }
    if (!fields_[fieldIndex])
        fields_[fieldIndex].reset(AbstractData::create(info()->fieldInfos[fieldIndex]));
}

// For an extension index beyond the map, operator[] bounds the index and the result is false.
bool SEQUENCE::hasOptionalField(unsigned optionalIndex) const
{
    if (optionalIndex < optionalMap_.size())
        return optionalMap_[optionalIndex];
    return extensionMap_[optionalIndex - optionalMap_.size()];
}

// Only the bit is cleared and the value stays in its slot. A later includeOptionalField therefore
// brings back that old value.
void SEQUENCE::removeOptionalField(unsigned optionalIndex)
{
    if (optionalIndex < optionalMap_.size())
        optionalMap_.clear(optionalIndex);
    else
        extensionMap_.clear(optionalIndex - optionalMap_.size());
}

// The modes are 0 for tag [i] per field, 2 for each field's own tag (marked by the address of
// defaultTag) and 1 for an explicit tag table.
int SEQUENCE::tagMode() const
{
    if (!info()->tags)
        return 0;
    return info()->tags == &defaultTag ? 2 : 1;
}

unsigned SEQUENCE::getFieldTag(int i) const
{
    switch (tagMode()) {
    case 0:
        return 0x800000u + static_cast<unsigned>(i);
    case 2:
        return info()->fieldInfos[i]->tag;
    default:
        return info()->tags[i];
    }
}

// A field held by both values decides by its value; otherwise a present field
// orders after an absent one.
int SEQUENCE::compareField(SEQUENCE const& other, unsigned fieldIndex, int optionalIndex) const
{
    // A mandatory field counts as present whenever its slot holds a value.
    bool const mine = optionalIndex == -1 || hasOptionalField(static_cast<unsigned>(optionalIndex));
    bool const theirs = optionalIndex == -1 || other.hasOptionalField(static_cast<unsigned>(optionalIndex));
    AbstractData const* a = mine ? fields_[fieldIndex].get() : nullptr;
    AbstractData const* b = theirs ? other.fields_[fieldIndex].get() : nullptr;
    if (a && b)
        return a->compare(*b);
    return int(a != nullptr) - int(b != nullptr);
}

// Root fields are compared in order. lastOptional carries the optional numbering on into the
// extensions, so with optional indices 0 and 1 in the root, the first extension uses index 2.
int SEQUENCE::do_compare(AbstractData const& other) const
{
    SEQUENCE const& that = static_cast<SEQUENCE const&>(other);
    InfoType const* const record = info();
    int lastOptional = -1;
    for (unsigned i = 0; i < record->numRootFields; ++i) {
        int const id = record->fieldIds[i];
        if (int r = compareField(that, i, id))
            return r;
        if (id != -1)
            lastOptional = id;
    }
    for (unsigned i = record->numRootFields; i < fieldCount(); ++i) {
        if (int r = compareField(that, i, ++lastOptional))
            return r;
    }
    return 0;
}

AbstractData* SEQUENCE::do_clone() const { return new SEQUENCE(*this); }
bool SEQUENCE::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool SEQUENCE::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

// ---- SEQUENCE OF ----

namespace {

SEQUENCE_OF_Base::Container cloneElements(SEQUENCE_OF_Base::const_iterator first, SEQUENCE_OF_Base::const_iterator last)
{
    SEQUENCE_OF_Base::Container copy;
    copy.reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first)
        copy.emplace_back((*first)->clone());
    return copy;
}

} // namespace

SEQUENCE_OF_Base::SEQUENCE_OF_Base(SEQUENCE_OF_Base const& other)
    : ConstrainedObject(other), elements_(cloneElements(other.begin(), other.end()))
{
}

SEQUENCE_OF_Base& SEQUENCE_OF_Base::operator=(SEQUENCE_OF_Base const& other)
{
    Container copy = cloneElements(other.begin(), other.end());
    elements_.swap(copy);
    return *this;
}

AbstractData* SEQUENCE_OF_Base::create(AbstractData::InfoType const* info)
{
    return new SEQUENCE_OF_Base(static_cast<InfoType const*>(info));
}

// Ownership is taken first, so the element is freed if push_back throws.
void SEQUENCE_OF_Base::push_back(AbstractData* element)
{
    std::unique_ptr<AbstractData> owned(element);
    elements_.push_back(std::move(owned));
}

// All clones are built before the list changes. The returned iterator points at the first inserted
// element.
SEQUENCE_OF_Base::iterator SEQUENCE_OF_Base::insert(iterator pos, unsigned n, AbstractData const& x)
{
    Container copies;
    copies.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        copies.emplace_back(x.clone());
    return elements_.insert(pos, std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
}

SEQUENCE_OF_Base::iterator SEQUENCE_OF_Base::insert(iterator pos, const_iterator first, const_iterator last)
{
    Container copies = cloneElements(first, last);
    return elements_.insert(pos, std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
}

// Shrinking destroys the trailing elements. Growing appends default elements built from
// elementInfo.
void SEQUENCE_OF_Base::resize(unsigned n)
{
    if (n <= elements_.size()) {
        elements_.resize(n);
        return;
    }
    elements_.reserve(n);
    while (elements_.size() < n)
        elements_.emplace_back(createElement());
}

// An extendable list may go past its upper limit. With SIZE(1..4) and extensions, 6 elements pass
// isValid but fail isStrictlyValid, and a null element fails both.
bool SEQUENCE_OF_Base::isValid() const
{
    if (size() < static_cast<unsigned>(getLowerLimit()))
        return false;
    if (!extendable() && size() > getUpperLimit())
        return false;
    return std::all_of(begin(), end(), [](auto const& element) { return element && element->isValid(); });
}

bool SEQUENCE_OF_Base::isStrictlyValid() const
{
    if (size() < static_cast<unsigned>(getLowerLimit()) || size() > getUpperLimit())
        return false;
    return std::all_of(begin(), end(), [](auto const& element) { return element && element->isStrictlyValid(); });
}

// Elements are compared pairwise first. A list that is a prefix of the other orders first because
// of the difference in size.
int SEQUENCE_OF_Base::do_compare(AbstractData const& other) const
{
    SEQUENCE_OF_Base const& that = static_cast<SEQUENCE_OF_Base const&>(other);
    auto a = begin();
    auto b = that.begin();
    for (; a != end() && b != that.end(); ++a, ++b) {
        if (int r = (*a)->compare(**b))
            return r;
    }
    return static_cast<int>(size() - that.size());
}

AbstractData* SEQUENCE_OF_Base::do_clone() const { return new SEQUENCE_OF_Base(*this); }
bool SEQUENCE_OF_Base::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool SEQUENCE_OF_Base::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

} // namespace ASN1

