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
#include <cstring>
#include <vector>

#include <loki/AssocVector.h>

#include "asn1/value.h"

namespace ASN1 {

class Module;

class CoderEnv {
public:
    // Module names are compared as text, not by address: two translation units
    // may hold different copies of the same literal.
    struct StringListeralCmp {
        // Loki's map still asks for the binder typedefs of C++98 comparators.
        using first_argument_type = char const*;
        using second_argument_type = char const*;
        using result_type = bool;
        bool operator()(char const* a, char const* b) const { return std::strcmp(a, b) < 0; }
    };
    // A sorted vector: a handful of modules, looked up far more often than added.
    using ModuleRegistry = Loki::AssocVector<char const*, Module*, StringListeralCmp>;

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

    // The components one decode may build (DefaultDecodeElementLimit unless
    // set); a value that holds more fails to decode.
    void set_decodeElementLimit(unsigned limit) { decodeElementLimit_ = limit; }
    unsigned get_decodeElementLimit() const { return decodeElementLimit_; }

    // Appends the encoding of value to out; false (and nothing appended) when
    // the value cannot be encoded under the rule.
    template <class OutputIterator>
    bool encode(AbstractData const& value, OutputIterator out)
    {
        std::vector<char>& octets = scratch();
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

    // Modules known to the environment by name. The coders only hand the
    // environment on to the decoders of open-type contents; nothing in the
    // gateway registers a module, so an empty registry changes no result.
    ModuleRegistry& modules() { return modules_; }
    ModuleRegistry const& modules() const { return modules_; }

private:
    bool encodeTo(AbstractData const& value, std::vector<char>& octets);
    // The octets of the encode under way: one vector per thread, kept from one
    // encode to the next so that an encode allocates nothing of its own.
    static std::vector<char>& scratch();

    EncodingRules rule_;
    unsigned decodeElementLimit_ = DefaultDecodeElementLimit;
    ModuleRegistry modules_;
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
