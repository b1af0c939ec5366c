/*
 * Dispatches the encoding and decoding of one value to PER, BER or the text value notation, chosen
 * by the environment's rule. Decoders for both binary rules get the environment's element limit
 * and, unless it is withheld, the environment itself; the text reader gets neither. Each encode
 * runs a fresh encoder over the caller's vector.
 */
#include "asn1/coder_env.h"

#include <sstream>

#include "asn1/ber.h"
#include "asn1/per_decoder.h"
#include "asn1/per_encoder.h"
#include "asn1/value_notation.h"
#include "asn1/value_notation_reader.h"

namespace ASN1 {

std::vector<char>& CoderEnv::scratch()
{
    // There is one buffer per thread. Once it has grown beyond 65536 octets it is dropped,
    // contents included, at the next request, and the caller then gets an empty vector.
    thread_local std::vector<char> octets;
    // A rare large message does not pin its room for good.
    if (octets.capacity() > 65536)
        std::vector<char>().swap(octets);
    return octets;
}

bool CoderEnv::encodeTo(AbstractData const& value, std::vector<char>& octets)
{
    switch (rule_) {
    case PER:
        return encodePER(value, octets);
    case BER:
        return encodeBER(value, octets);
    case AVN:
        return encodeAVN(value, octets);
    }
    // A rule outside the three gives false.
    return false;
}

bool CoderEnv::decode(char const* first, char const* last, AbstractData& value, bool withholdEnv)
{
    switch (rule_) {
    case PER:
        // A withheld environment reaches the decoder as null, while the element limit still
        // applies.
        return decodePER(first, last, value, withholdEnv ? nullptr : this);
    case BER:
        return decodeBER(first, last, value, withholdEnv ? nullptr : this);
    case AVN:
        return decodeAVN(first, last, value);
    }
    return false;
}

bool CoderEnv::encodePER(AbstractData const& value, std::vector<char>& octets)
{
    PEREncoder encoder(octets);
    return value.accept(encoder);
}

bool CoderEnv::decodePER(char const* first, char const* last, AbstractData& value, CoderEnv* env)
{
    PERDecoder decoder(first, last, env, decodeElementLimit_);
    return value.accept(decoder);
}

// The text form is one that is read back, so secrets are written in full.
bool CoderEnv::encodeAVN(AbstractData const& value, std::vector<char>& octets)
{
    std::ostringstream text;
    AVNEncoder encoder(text, AVNEncoder::RevealSecrets);
    if (!value.accept(encoder))
        return false;
    std::string const written = text.str();
    // The text replaces whatever octets the vector held.
    octets.assign(written.begin(), written.end());
    return true;
}

bool CoderEnv::encodeBER(AbstractData const& value, std::vector<char>& octets)
{
    BEREncoder encoder(octets);
    return value.accept(encoder);
}

bool CoderEnv::decodeBER(char const* first, char const* last, AbstractData& value, CoderEnv* env)
{
    BERDecoder decoder(first, last, env, decodeElementLimit_);
    return value.accept(decoder);
}

// The reader never needs an environment: text names no open type's contents.
bool CoderEnv::decodeAVN(char const* first, char const* last, AbstractData& value)
{
    // The input is copied into a string stream before it is read.
    std::istringstream text(std::string(first, last));
    AVNDecoder decoder(text);
    return value.accept(decoder);
}

} // namespace ASN1
