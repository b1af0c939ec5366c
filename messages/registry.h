#ifndef KELVORD_MESSAGES_REGISTRY_H
#define KELVORD_MESSAGES_REGISTRY_H

// Every type of the message modules by its qualified name ("LGCP::Message"),
// for code that handles types it does not name: tools and tests that build,
// code or print values of any type through the runtime's generic operations.
// The tables are generated with the modules (tools/asn1gen) and are constant.

#include <string>

#include "asn1/value.h"

namespace Messages {

struct TypeEntry {
    char const* name;                          // "MODULE::Type"
    ASN1::AbstractData::InfoType const* info;  // the type's record
};

struct ModuleEntry {
    char const* name;
    TypeEntry const* types;  // in the order of the module's source
    unsigned typeCount;
};

// The nine modules in name order.
extern ModuleEntry const modules[];
extern unsigned const moduleCount;

// The entry of a qualified name, or null.
TypeEntry const* findType(std::string const& name);

} // namespace Messages

#endif
