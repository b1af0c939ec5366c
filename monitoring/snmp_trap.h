#ifndef KELVORD_MONITORING_SNMP_TRAP_H
#define KELVORD_MONITORING_SNMP_TRAP_H

#include <cstdint>

namespace IniFile {
class Section;
}

// A builder of one SNMPv2c trap message in BER, filled into a fixed buffer
// that the caller sends itself (UDP to a trap receiver):
//
//   30 82 L L                 message, L from msg_body to the end
//     02 01 01                version 1 (v2c)
//     04 n <community>
//     A7 82 L L               SNMPv2-Trap-PDU, L from pdu_body to the end
//       02 n <request-id> 02 01 00 02 01 00
//       30 82 L L             the bindings, L from vb_body to the end
//         30 82 L L 06 n <name> <value>    one per trap_pack_add
//
// Every constructed header has the three-octet long form, so its length can
// be written in place once the contents are known.
//
//   state  call                    next
//   -      trap_init               0   (next request id, empty buffer)
//   0      trap_pack_begin         1   (headers written; a failure stays at 1)
//   1, 2   trap_pack_add           2   (a failure leaves no cursor: no more adds, no end)
//   1, 2   trap_pack_end           3   (lengths written; `length` octets of `buffer`)
//
// Nothing is logged: every failure is the result -1, or null from the BER
// builders, which write nothing past the room they are given.
//
// RFC 3416 wants sysUpTime.0 and snmpTrapOID.0 as the first two bindings; the
// caller adds them.

namespace SnmpTrap {

constexpr unsigned bufferSize = 2048;
constexpr unsigned communitySize = 32;
// Object identifiers of more arcs are refused.
constexpr unsigned maxArcs = 128;

// The value types of a binding; each is also its identifier octet.
enum : unsigned {
    typeInteger = 0x02,
    typeBitString = 0x03,
    typeOctetString = 0x04,
    typeNull = 0x05,
    typeObjectId = 0x06,
    typeIpAddress = 0x40,
    typeCounter32 = 0x41,
    typeGauge32 = 0x42,
    typeTimeTicks = 0x43,
    typeOpaque = 0x44,
    typeNsapAddress = 0x45,
    typeUInteger32 = 0x47,
};

// The community of traps whose caller names none: "public" unless the
// configuration file sets another with the key "community" of section
// "snmptrap". At most 31 characters are kept.
void setDefaultCommunity(char const* community);
char const* defaultCommunity();
// Reads the key from the section's first block; false, with the reader's
// line on the error stream, when the block holds an invalid or repeated key
// (the default is then unchanged). No section, no change.
bool configure(IniFile::Section& section);

} // namespace SnmpTrap

struct trap_ctx {
    int32_t version;
    int32_t pdu_type;
    int32_t request_id;
    int32_t error_status;
    int32_t error_index;
    char community[SnmpTrap::communitySize];
    int32_t state;
    unsigned char buffer[SnmpTrap::bufferSize];
    uint32_t remaining;
    uint32_t length;
    unsigned char* msg_body;
    unsigned char* pdu_header;
    unsigned char* pdu_body;
    unsigned char* vb_header;
    unsigned char* vb_body;
    unsigned char* cursor;
};

int snmp_session_seed(trap_ctx* ctx, unsigned seed);
int trap_init(trap_ctx* ctx, char const* community);
int trap_pack_begin(trap_ctx* ctx);
int trap_pack_add(trap_ctx* ctx, int const* oid, unsigned oid_count, unsigned type, void const* value,
                  unsigned value_size);
int trap_pack_end(trap_ctx* ctx);

// Hundredths of a second since boot, from the boot clock: it never steps back
// when the time of day is set, and wraps as TimeTicks do (after 497 days).
uint32_t get_uptime();

// Splits "1.3.6.1..." into at most `max` numbers; how many were stored.
int parse_oid(int* out, int max, char const* text);

unsigned char* snmp_build_var_op(unsigned char* position, int const* oid, unsigned* oid_count, unsigned type,
                                 unsigned value_size, void const* value, unsigned* room);

unsigned char* asn_build_length(unsigned char* position, unsigned* room, unsigned length);
unsigned char* asn_build_header(unsigned char* position, unsigned* room, unsigned char type, unsigned length);
bool _asn_build_header_check(unsigned char const* position, unsigned room, unsigned length);
unsigned char* asn_build_sequence(unsigned char* position, unsigned* room, unsigned char type, unsigned length);
unsigned char* asn_build_int(unsigned char* position, unsigned* room, unsigned char type, void const* value,
                             unsigned size);
unsigned char* asn_build_unsigned_int(unsigned char* position, unsigned* room, unsigned char type,
                                      void const* value, unsigned size);
unsigned char* asn_build_null(unsigned char* position, unsigned* room, unsigned char type);
unsigned char* asn_build_bitstring(unsigned char* position, unsigned* room, unsigned char type, void const* value,
                                   unsigned size);
unsigned char* asn_build_string(unsigned char* position, unsigned* room, unsigned char type, void const* value,
                                unsigned size);
unsigned char* asn_build_objid(unsigned char* position, unsigned* room, unsigned char type, int const* oid,
                               unsigned count);

#endif
