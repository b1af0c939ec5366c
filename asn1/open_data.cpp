/*
 * Implements the open type holder. Copying deep-copies both the decoded value, through clone, and
 * the octet buffer; assignment copies and then swaps the two owned pointers. Validity follows the
 * decoded value when there is one and otherwise asks only that octets be present. Comparison
 * orders values by which parts they hold. TypeConstrainedOpenData's factory creates the contained
 * value at construction from its type record.
 */
#include "asn1/open_data.h"

#include "asn1/visitor.h"

namespace ASN1 {

const AbstractData::InfoType OpenData::theInfo = {&OpenData::create, 0};

OpenData::OpenData(OpenData const& other)
    : AbstractData(other),
      data_(other.data_ ? other.data_->clone() : nullptr),
      buf_(other.buf_ ? new std::vector<char>(*other.buf_) : nullptr)
{
}

OpenData& OpenData::operator=(OpenData const& other)
{
    OpenData copy(other);
    swap(copy);
    return *this;
}

AbstractData* OpenData::create(AbstractData::InfoType const* info) { return new OpenData(info); }

void OpenData::swap(OpenData& other)
{
    // Only the owned pointers are exchanged; the AbstractData part of each object stays in place.
    data_.swap(other.data_);
    buf_.swap(other.buf_);
}

bool OpenData::isValid() const { return has_data() ? data_->isValid() : has_buf(); }
bool OpenData::isStrictlyValid() const { return has_data() ? data_->isStrictlyValid() : has_buf(); }

int OpenData::do_compare(AbstractData const& other) const
{
    OpenData const& that = static_cast<OpenData const&>(other);
    // Two decoded values compare by their own rule, whatever octets either side holds.
    if (has_data() && that.has_data())
        return data_->compare(*that.data_);
    if (has_buf() && that.has_buf()) {
        return lexicographic_compare_bytes(buf_->data(), buf_->data() + buf_->size(), that.buf_->data(),
                                           that.buf_->data() + that.buf_->size());
    }
    if (isEmpty() && that.isEmpty())
        return 0;
    // Any remaining mix gives 1 when this side has a decoded value and -1 otherwise.
    return has_data() ? 1 : -1;
}

AbstractData* OpenData::do_clone() const { return new OpenData(*this); }
bool OpenData::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool OpenData::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

AbstractData* TypeConstrainedOpenData::create(AbstractData::InfoType const* info)
{
    // The cast relies on the record having been built as a TypeConstrainedOpenData::InfoType.
    InfoType const* const record = static_cast<InfoType const*>(info);
    // The contained value is created from containedInfo, and the new wrapper takes ownership of
    // it.
    return new TypeConstrainedOpenData(AbstractData::create(record->containedInfo), record);
}

AbstractData* TypeConstrainedOpenData::do_clone() const { return new TypeConstrainedOpenData(*this); }
bool TypeConstrainedOpenData::do_accept(Visitor& visitor) { return visitor.visit(*this); }

} // namespace ASN1
