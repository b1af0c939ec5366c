#ifndef KELVORD_ASN1_ASN1_H
#define KELVORD_ASN1_ASN1_H

// Everything a generated message module or a user of ASN.1 values needs.

#include "asn1/ber.h"
#include "asn1/coder_env.h"
#include "asn1/constructed.h"
#include "asn1/generalized_time.h"
#include "asn1/invalid_tracer.h"
#include "asn1/object_identifier.h"
#include "asn1/open_data.h"
#include "asn1/per_decoder.h"
#include "asn1/per_encoder.h"
#include "asn1/simple.h"
#include "asn1/strings.h"
#include "asn1/validity.h"
#include "asn1/value.h"
#include "asn1/value_notation.h"
#include "asn1/value_notation_reader.h"
#include "asn1/visitor.h"

#endif
