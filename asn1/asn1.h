#ifndef KELVORD_ASN1_ASN1_H
#define KELVORD_ASN1_ASN1_H

// The whole runtime: the value model (asn1/values.h) and the coders
// (asn1/coders.h). Generated message headers include the value model only.

#include "asn1/coders.h"
#include "asn1/values.h"

#endif
