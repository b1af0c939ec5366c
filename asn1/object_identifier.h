#ifndef KELVORD_ASN1_OBJECT_IDENTIFIER_H
#define KELVORD_ASN1_OBJECT_IDENTIFIER_H

#include <vector>

#include "asn1/value.h"

namespace ASN1 {

class OBJECT_IDENTIFIER : public AbstractData {
public:
    static const AbstractData::InfoType theInfo;  // tag 6

    explicit OBJECT_IDENTIFIER(InfoType const* info = &theInfo) : AbstractData(info) {}
    static AbstractData* create(AbstractData::InfoType const* info);

    unsigned levels() const { return static_cast<unsigned>(arcs_.size()); }
    unsigned operator[](unsigned i) const { return arcs_[i]; }
    void append(unsigned arc) { arcs_.push_back(arc); }

    // The content octets shared by the PER and BER coders: the first two arcs
    // folded into one subidentifier, each subidentifier in base 128.
    void encodeCommon(std::vector<char>& out) const;
    // Replaces the arcs by those of n content octets; false when they end
    // inside a subidentifier (the arcs read so far stay).
    bool decodeCommon(char const* p, unsigned n);

    bool isValid() const { return !arcs_.empty(); }
    bool isStrictlyValid() const { return isValid(); }

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    std::vector<unsigned> arcs_;
};

} // namespace ASN1

#endif
