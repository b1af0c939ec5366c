#ifndef KELVORD_ASN1_CODERS_H
#define KELVORD_ASN1_CODERS_H

// What turns values into octets or text and back, and checks them: the coder
// environment with the encode and decode entry points, the aligned PER and BER
// coders, the value-notation writer and reader, the validity checks and their
// tracer, and the rarer kinds that only the coders' own tests use (open types,
// GeneralizedTime).

#include "asn1/ber.h"
#include "asn1/coder_env.h"
#include "asn1/generalized_time.h"
#include "asn1/invalid_tracer.h"
#include "asn1/open_data.h"
#include "asn1/per_decoder.h"
#include "asn1/per_encoder.h"
#include "asn1/validity.h"
#include "asn1/value_notation.h"
#include "asn1/value_notation_reader.h"
#include "asn1/visitor.h"

#endif
