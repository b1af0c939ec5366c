#ifndef KELVORD_ASN1_VALUES_H
#define KELVORD_ASN1_VALUES_H

// The value model: everything a generated message class needs, and all that a
// file which only builds, reads or logs message values includes. The coders,
// the value-notation reader and the validity tracer are in asn1/coders.h.

#include "asn1/constructed.h"
#include "asn1/object_identifier.h"
#include "asn1/simple.h"
#include "asn1/strings.h"
#include "asn1/value.h"

#endif
