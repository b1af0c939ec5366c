#ifndef KELVORD_ASN1_CODER_ENV_H
#define KELVORD_ASN1_CODER_ENV_H

// The two calls through which the rest of the system turns ASN.1 values into
// octets and back. The environment's encoding rule picks the coder; every link
// of the gateway uses aligned PER:
//
//     ASN1::CoderEnv env(ASN1::CoderEnv::PER);
//     std::vector<char> octets;
//     if (!ASN1::encode(message, &env, std::back_inserter(octets))) ...
//     LGCP::Message received;
//     if (!ASN1::decode(data, data + size, &env, received, true)) ...
//
// A failed encode appends nothing; after a failed decode the value holds what
// was read before the failure and is best discarded. Neither logs: the caller
// does.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "asn1/value.h"

namespace ASN1 {

class CoderEnv {
public:
    enum EncodingRules : std::int32_t {
        AVN = 0,  // value notation text
        BER = 1,  // Basic Encoding Rules
        PER = 2   // Packed Encoding Rules, aligned variant
    };

    // Until a rule is chosen every coding call fails.
    CoderEnv() : rule_(static_cast<EncodingRules>(-1)) {}
    explicit CoderEnv(EncodingRules rule) : rule_(rule) {}

    void set_encodingRule(EncodingRules rule) { rule_ = rule; }
    EncodingRules get_encodingRule() const { return rule_; }

    // Appends the encoding of value to out; false (and nothing appended) when
    // the value cannot be encoded under the rule.
    template <class OutputIterator>
    bool encode(AbstractData const& value, OutputIterator out)
    {
        std::vector<char> octets;
        if (!encodeTo(value, octets))
            return false;
        std::copy(octets.begin(), octets.end(), out);
        return true;
    }

    // Fills value from [first, last); octets after the value are not looked
    // at. withholdEnv hands the decoder no environment.
    bool decode(char const* first, char const* last, AbstractData& value, bool withholdEnv = false);

    // The coders of the rules. Each encoder fills octets (emptied first) and
    // gives true, or gives false; each decoder gives whether value was read.
    bool encodePER(AbstractData const& value, std::vector<char>& octets);
    bool decodePER(char const* first, char const* last, AbstractData& value, CoderEnv* env);
    bool encodeBER(AbstractData const& value, std::vector<char>& octets);
    bool decodeBER(char const* first, char const* last, AbstractData& value, CoderEnv* env);
    bool encodeAVN(AbstractData const& value, std::vector<char>& octets);
    bool decodeAVN(char const* first, char const* last, AbstractData& value);

private:
    bool encodeTo(AbstractData const& value, std::vector<char>& octets);

    EncodingRules rule_;
};

template <class OutputIterator>
bool encode(AbstractData const& value, CoderEnv* env, OutputIterator out)
{
    return env->encode(value, out);
}

inline bool decode(char const* first, char const* last, CoderEnv* env, AbstractData& value, bool withholdEnv)
{
    return env->decode(first, last, value, withholdEnv);
}

} // namespace ASN1

#endif
