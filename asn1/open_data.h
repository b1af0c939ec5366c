#ifndef KELVORD_ASN1_OPEN_DATA_H
#define KELVORD_ASN1_OPEN_DATA_H

// An open type holds a decoded value, the raw octets of an encoding, both
// (octets whose type became known later) or neither.

#include <memory>
#include <vector>

#include "asn1/value.h"

namespace ASN1 {

class OpenData : public AbstractData {
public:
    static const AbstractData::InfoType theInfo;  // tag 0

    explicit OpenData(InfoType const* info = &theInfo) : AbstractData(info) {}
    // Takes ownership of the value.
    OpenData(AbstractData* value, InfoType const* info) : AbstractData(info), data_(value) {}
    OpenData(OpenData const& other);
    OpenData& operator=(OpenData const& other);
    static AbstractData* create(AbstractData::InfoType const* info);
    void swap(OpenData& other);

    bool has_data() const { return data_ != nullptr; }
    AbstractData& get_data() { return *data_; }
    AbstractData const& get_data() const { return *data_; }
    bool has_buf() const { return buf_ != nullptr; }
    std::vector<char>& get_buf() { return *buf_; }
    std::vector<char> const& get_buf() const { return *buf_; }
    bool isEmpty() const { return !has_data() && !has_buf(); }
    // Takes ownership of the octets, dropping those held before.
    void grab(std::vector<char>* octets) { buf_.reset(octets); }
    void set_data(AbstractData* value) { data_.reset(value); }

    bool isValid() const;
    bool isStrictlyValid() const;

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    std::unique_ptr<AbstractData> data_;
    std::unique_ptr<std::vector<char>> buf_;
};

// An open type whose contents have a known type: a decoder reads the contained
// value in place; encoders and printers see an ordinary open type.
class TypeConstrainedOpenData : public OpenData {
public:
    struct InfoType : AbstractData::InfoType {
        AbstractData::InfoType const* containedInfo;
    };

    TypeConstrainedOpenData(AbstractData* value, InfoType const* info) : OpenData(value, info) {}
    // Creates the contained value from the record, then wraps it.
    static AbstractData* create(AbstractData::InfoType const* info);

    InfoType const* info() const { return static_cast<InfoType const*>(AbstractData::info()); }

private:
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
};

} // namespace ASN1

#endif
