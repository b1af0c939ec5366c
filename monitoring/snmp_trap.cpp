/*
 * Builds one SNMPv2c trap message in BER inside a trap_ctx's fixed buffer, on top of a set of
 * low-level BER encoders. trap_init resets the context and advances its request id.
 * trap_pack_begin writes the message, PDU and bindings headers with zero lengths and records where
 * each body starts. trap_pack_add appends one binding at the cursor, and trap_pack_end rewrites
 * the three headers in place with lengths measured up to the cursor. The rewrite works because
 * every constructed header uses the fixed four-octet long form; the process-wide default community
 * fills any context whose caller passes none.
 */
#include "monitoring/snmp_trap.h"

#include "framework/config/reader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

namespace SnmpTrap {

namespace {

// Holds the process-wide default community; it always ends in a terminator because copyCommunity
// copies at most communitySize - 1 characters into it.
char defaultCommunityText[communitySize] = "public";

// Three octets of a long-form length: 0x82, high, low.
constexpr unsigned longHeader = 4;

// Zero-fills the whole array first, then copies at most 31 characters, so a longer text is cut,
// the last octet stays a terminator and every octet past the text is zero.
void copyCommunity(char (&out)[communitySize], char const* text)
{
    std::memset(out, 0, communitySize);
    std::memcpy(out, text, strnlen(text, communitySize - 1));
}

// Steps a linear congruential generator modulo 2^32 in unsigned arithmetic, so the multiply wraps
// instead of overflowing; bit 0 is forced on, so the id is always odd and never zero.
int32_t nextRequestId(int32_t current)
{
    uint32_t next = static_cast<uint32_t>(current) * 850009u + 991873u;
    // Bit 31 cleared: the id always fits a positive int32.
    return static_cast<int32_t>((next & 0x7FFFFFFFu) | 1u);
}

// The octets of a 32-bit value as written, most significant first.
unsigned char* putOctets(unsigned char* position, uint32_t value, unsigned count)
{
    // Counts i down from count - 1 to 0 so the highest requested octet comes first: count 2 and
    // value 0x012C write 01 2C, and octets above count are dropped.
    for (unsigned i = count; i-- > 0;)
        *position++ = static_cast<unsigned char>(value >> (8 * i));
    return position;
}

// How many base-128 groups a sub-identifier takes.
unsigned subIdSize(uint32_t value)
{
    unsigned size = 1;
    // Each group holds seven bits, so a 32-bit value needs at most five; the cap also keeps the
    // shift below 35. 127 takes one group, 128 and 16383 take two, and 16384 takes three.
    while (size < 5 && value >= (1u << (7 * size)))
        ++size;
    return size;
}

unsigned char* putSubId(unsigned char* position, uint32_t value)
{
    // Writes the groups most significant first and sets the top bit on every group but the last,
    // so 300 becomes 82 2C (2, then 44).
    for (unsigned i = subIdSize(value); i-- > 0;) {
        unsigned char group = static_cast<unsigned char>((value >> (7 * i)) & 0x7F);
        *position++ = i ? static_cast<unsigned char>(group | 0x80) : group;
    }
    return position;
}

} // namespace

void setDefaultCommunity(char const* community)
{
    // A null text leaves the current default untouched.
    if (community)
        copyCommunity(defaultCommunityText, community);
}

char const* defaultCommunity()
{
    return defaultCommunityText;
}

bool configure(IniFile::Section& section)
{
    // With no sub-section the default stays as it is and configuration succeeds.
    if (section.GetSubSectionCount() == 0)
        return true;
    // Seeded with the current default so that a block without the key keeps it.
    std::string community = defaultCommunityText;
    IniFile::Reader reader("snmptrap: ", std::cerr);
    reader.mOptional.add(&community, "community");
    if (!reader.parse(*section.begin()))
        return false;
    setDefaultCommunity(community.c_str());
    return true;
}

} // namespace SnmpTrap

using namespace SnmpTrap;

int snmp_session_seed(trap_ctx* ctx, unsigned seed)
{
    // Stores the seed's bit pattern as an int32_t without an out-of-range conversion: above
    // INT32_MAX, ~seed fits in int32_t, and negating it then subtracting one gives the same
    // two's-complement value, so 0x80000000 becomes INT32_MIN and 0xFFFFFFFF becomes -1. The seed
    // takes effect through the next trap_init, which advances from it.
    if (ctx)
        ctx->request_id = seed <= INT32_MAX ? static_cast<int32_t>(seed) : -static_cast<int32_t>(~seed) - 1;
    return 0;
}

int trap_init(trap_ctx* ctx, char const* community)
{
    if (!ctx)
        return 0;
    ctx->version = 1;
    ctx->pdu_type = 0xA7;
    // Each init advances from the previous id, so calling snmp_session_seed first fixes the whole
    // sequence of ids.
    ctx->request_id = nextRequestId(ctx->request_id);
    ctx->error_status = 0;
    ctx->error_index = 0;
    copyCommunity(ctx->community, community ? community : defaultCommunity());
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
    ctx->length = 0;
    // With the pointers cleared below, add and end refuse the context until trap_pack_begin has
    // run.
    ctx->remaining = bufferSize;
    ctx->state = 0;
    ctx->msg_body = ctx->pdu_header = ctx->pdu_body = ctx->vb_header = ctx->vb_body = nullptr;
    ctx->cursor = nullptr;
    return 0;
}

int trap_pack_begin(trap_ctx* ctx)
{
    if (!ctx || ctx->state != 0)
        return -1;
    // The state moves to 1 before anything is written, so a failure here leaves state 1 with a
    // null cursor: add and end refuse it, and begin refuses a second try until trap_init.
    ctx->state = 1;
    unsigned room = ctx->remaining;
    // Lengths are written as zero here and filled in by trap_pack_end; room is a local copy, so
    // remaining changes only when every header fits.
    unsigned char* p = asn_build_sequence(ctx->buffer, &room, 0x30, 0);
    if (!p)
        return -1;
    // The *_body pointers mark where each content starts, and the *_header pointers mark where
    // each header must later be rewritten.
    ctx->msg_body = p;
    p = asn_build_int(p, &room, typeInteger, &ctx->version, sizeof ctx->version);
    if (p)
        p = asn_build_string(p, &room, typeOctetString, ctx->community,
                             static_cast<unsigned>(std::strlen(ctx->community)));
    if (!p)
        return -1;
    ctx->pdu_header = p;
    p = asn_build_sequence(p, &room, static_cast<unsigned char>(ctx->pdu_type), 0);
    if (!p)
        return -1;
    ctx->pdu_body = p;
    p = asn_build_int(p, &room, typeInteger, &ctx->request_id, sizeof ctx->request_id);
    if (p)
        p = asn_build_int(p, &room, typeInteger, &ctx->error_status, sizeof ctx->error_status);
    if (p)
        p = asn_build_int(p, &room, typeInteger, &ctx->error_index, sizeof ctx->error_index);
    if (!p)
        return -1;
    ctx->vb_header = p;
    p = asn_build_sequence(p, &room, 0x30, 0);
    if (!p)
        return -1;
    ctx->vb_body = ctx->cursor = p;
    ctx->remaining = room;
    return 0;
}

int trap_pack_add(trap_ctx* ctx, int const* oid, unsigned oid_count, unsigned type, void const* value,
                  unsigned value_size)
{
    // A null cursor means begin did not finish or an earlier add failed.
    if (!ctx || (ctx->state != 1 && ctx->state != 2) || !ctx->cursor)
        return -1;
    unsigned room = ctx->remaining;
    // On failure snmp_build_var_op returns null, which clears the cursor for good, and remaining
    // keeps its old value.
    ctx->cursor = snmp_build_var_op(ctx->cursor, oid, &oid_count, type, value_size, value, &room);
    if (!ctx->cursor)
        return -1;
    ctx->remaining = room;
    ctx->state = 2;
    return 0;
}

int trap_pack_end(trap_ctx* ctx)
{
    if (!ctx || (ctx->state != 1 && ctx->state != 2))
        return -1;
    if (!ctx->msg_body || !ctx->pdu_header || !ctx->pdu_body || !ctx->vb_header || !ctx->vb_body || !ctx->cursor)
        return -1;
    // Each header is already in place and four octets long, so the room handed to the rewrites
    // only has to cover those twelve octets.
    unsigned room = bufferSize;
    auto span = [ctx](unsigned char const* from) { return static_cast<unsigned>(ctx->cursor - from); };
    // All three spans end at the cursor, because each constructed value runs to the end of the
    // message; a 20-octet bindings list starting at vb_body gets the header 30 82 00 14.
    if (!asn_build_sequence(ctx->vb_header, &room, 0x30, span(ctx->vb_body))
        || !asn_build_sequence(ctx->pdu_header, &room, static_cast<unsigned char>(ctx->pdu_type),
                               span(ctx->pdu_body))
        || !asn_build_sequence(ctx->buffer, &room, 0x30, span(ctx->msg_body)))
        return -1;
    // The whole message length, counted from the start of buffer; this is what the caller sends.
    ctx->length = span(ctx->buffer);
    ctx->state = 3;
    return 0;
}

uint32_t get_uptime()
{
    timespec now{};
    // Falls back to the monotonic clock when the boot clock cannot be read.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds times 100, plus the nanoseconds cut to hundredths: 3 s and 250000000 ns give
    // 325. The cast keeps only the low 32 bits.
    uint64_t hundredths = static_cast<uint64_t>(now.tv_sec) * 100u + static_cast<uint64_t>(now.tv_nsec) / 10000000u;
    return static_cast<uint32_t>(hundredths);
}

int parse_oid(int* out, int max, char const* text)
{
    if (!out || max <= 0 || !text)
        return 0;
    // Works on a local copy of at most 127 characters, because the parse writes terminators over
    // the dots; longer text is cut.
    char copy[128] = {};
    std::memcpy(copy, text, strnlen(text, sizeof copy - 1));
    int count = 0;
    char* rest = copy;
    while (count < max) {
        // Leading and repeated dots are skipped, so ".1.3..6" yields 1, 3, 6, and a trailing dot
        // adds nothing.
        while (*rest == '.')
            ++rest;
        if (*rest == '\0')
            break;
        char* end = std::strchr(rest, '.');
        if (end)
            *end = '\0';
        // strtol reads as much of the field as is decimal; a field with no digits stores 0.
        out[count++] = static_cast<int>(std::strtol(rest, nullptr, 10));
        if (!end)
            break;
        rest = end + 1;
    }
    return count;
}

unsigned char* asn_build_length(unsigned char* position, unsigned* room, unsigned length)
{
    if (!position || !room)
        return nullptr;
    // Short form below 128, then 0x81 plus one octet, then 0x82 plus two octets; anything above
    // 0xFFFF is refused. 200 is written 81 C8 and 300 is written 82 01 2C.
    unsigned size = length < 0x80 ? 1 : length < 0x100 ? 2 : length <= 0xFFFF ? 3 : 0;
    if (size == 0 || *room < size)
        return nullptr;
    if (size == 2)
        *position++ = 0x81;
    else if (size == 3)
        *position++ = 0x82;
    position = putOctets(position, length, size == 1 ? 1 : size - 1);
    *room -= size;
    return position;
}

unsigned char* asn_build_header(unsigned char* position, unsigned* room, unsigned char type, unsigned length)
{
    if (!position || !room || *room < 1)
        return nullptr;
    // The length goes after the identifier octet and is built first, so on failure nothing is
    // written and room is unchanged; the type is stored only once the length fits.
    unsigned left = *room - 1;
    unsigned char* after = asn_build_length(position + 1, &left, length);
    if (!after)
        return nullptr;
    *position = type;
    *room = left;
    return after;
}

bool _asn_build_header_check(unsigned char const* position, unsigned room, unsigned length)
{
    // True means the write cannot go ahead: either position is null or fewer than length octets of
    // room remain.
    return !position || room < length;
}

unsigned char* asn_build_sequence(unsigned char* position, unsigned* room, unsigned char type, unsigned length)
{
    // Always the four-octet long form, even for short lengths, so trap_pack_end and
    // snmp_build_var_op can write a header first and rewrite it in place later without moving the
    // contents.
    if (!room || _asn_build_header_check(position, *room, longHeader) || length > 0xFFFF)
        return nullptr;
    *position++ = type;
    *position++ = 0x82;
    position = putOctets(position, length, 2);
    *room -= longHeader;
    return position;
}

namespace {

// A header and `size` content octets from `content` (zeros when null), or
// nothing at all when they do not fit together.
unsigned char* buildPrimitive(unsigned char* position, unsigned* room, unsigned char type, void const* content,
                              unsigned size)
{
    // The header is built in scratch first to learn its size (two to four octets) before anything
    // touches the output.
    unsigned char header[4];
    unsigned headerRoom = sizeof header;
    if (!room || !asn_build_header(header, &headerRoom, type, size))
        return nullptr;
    unsigned headerSize = sizeof header - headerRoom;
    // The content check subtracts headerSize only after the first check has proved room holds it,
    // so the unsigned difference cannot wrap.
    if (_asn_build_header_check(position, *room, headerSize) || _asn_build_header_check(position, *room - headerSize, size))
        return nullptr;
    std::memcpy(position, header, headerSize);
    position += headerSize;
    if (content)
        std::memcpy(position, content, size);
    else
        std::memset(position, 0, size);
    *room -= headerSize + size;
    return position + size;
}

} // namespace

unsigned char* asn_build_int(unsigned char* position, unsigned* room, unsigned char type, void const* value,
                             unsigned size)
{
    if (size != 4 || !value)
        return nullptr;
    uint32_t bits;
    std::memcpy(&bits, value, 4);
    unsigned count = 4;
    // Drop an octet while the nine top bits agree: the next octet carries the sign.
    while (count > 1) {
        // Gives minimal two's complement: 127 drops to the single octet 7F, 128 keeps two octets,
        // 00 80, and -1 shrinks to the single octet FF.
        uint32_t top = (bits >> (8 * count - 9)) & 0x1FF;
        if (top != 0 && top != 0x1FF)
            break;
        --count;
    }
    unsigned char octets[4];
    putOctets(octets, bits, count);
    return buildPrimitive(position, room, type, octets, count);
}

unsigned char* asn_build_unsigned_int(unsigned char* position, unsigned* room, unsigned char type,
                                      void const* value, unsigned size)
{
    if (size != 4 || !value)
        return nullptr;
    uint32_t bits;
    std::memcpy(&bits, value, 4);
    // The contents are a two's-complement number, so a value whose top bit
    // would be set gets a zero octet in front: 128 is 00 80, never 80.
    unsigned char octets[5];
    octets[0] = 0;
    putOctets(octets + 1, bits, 4);
    unsigned first = 0;
    // Strips leading zero octets only while the next octet's top bit is clear, and always leaves
    // at least one: 0 becomes 00, and 0xFFFFFFFF stays 00 FF FF FF FF.
    while (first < 4 && octets[first] == 0 && !(octets[first + 1] & 0x80))
        ++first;
    return buildPrimitive(position, room, type, octets + first, 5 - first);
}

unsigned char* asn_build_null(unsigned char* position, unsigned* room, unsigned char type)
{
    return asn_build_header(position, room, type, 0);
}

unsigned char* asn_build_bitstring(unsigned char* position, unsigned* room, unsigned char type, void const* value,
                                   unsigned size)
{
    // A null or empty bit string is refused, while asn_build_string writes zeros for a null value.
    if (!value || size == 0)
        return nullptr;
    return buildPrimitive(position, room, type, value, size);
}

unsigned char* asn_build_string(unsigned char* position, unsigned* room, unsigned char type, void const* value,
                                unsigned size)
{
    return buildPrimitive(position, room, type, value, size);
}

unsigned char* asn_build_objid(unsigned char* position, unsigned* room, unsigned char type, int const* oid,
                               unsigned count)
{
    // A null oid is accepted only with no arcs, which encodes as the single sub-identifier 0.
    if (count > maxArcs || (count > 0 && !oid))
        return nullptr;
    uint32_t first = 0;
    if (count >= 1) {
        uint32_t a = static_cast<uint32_t>(oid[0]);
        if (a > 2)
            return nullptr;
        first = a * 40;
        if (count >= 2) {
            uint32_t b = static_cast<uint32_t>(oid[1]);
            // Below 40 under the arcs 0 and 1; under 2, any arc whose sum still fits.
            if ((a < 2 && b >= 40) || b > 0xFFFFFFFFu - first)
                return nullptr;
            first += b;
        }
    }
    // count is at most maxArcs and the first two arcs share a sub-identifier, so five octets per
    // arc always suffice.
    unsigned char octets[5 * maxArcs];
    unsigned char* p = putSubId(octets, first);
    for (unsigned i = 2; i < count; ++i)
        p = putSubId(p, static_cast<uint32_t>(oid[i]));
    return buildPrimitive(position, room, type, octets, static_cast<unsigned>(p - octets));
}

unsigned char* snmp_build_var_op(unsigned char* position, int const* oid, unsigned* oid_count, unsigned type,
                                 unsigned value_size, void const* value, unsigned* room)
{
    // Four octets are set aside for the binding's own header, which can only be written once the
    // lengths of the name and value are known.
    if (!room || !oid_count || _asn_build_header_check(position, *room, longHeader))
        return nullptr;
    unsigned left = *room - longHeader;
    unsigned char* body = position + longHeader;
    // oid_count is only read; the name always comes first, then the value.
    unsigned char* p = asn_build_objid(body, &left, typeObjectId, oid, *oid_count);
    if (!p)
        return nullptr;
    auto const tag = static_cast<unsigned char>(type);
    switch (type) {
    case typeInteger:
        p = asn_build_int(p, &left, tag, value, value_size);
        break;
    case typeBitString:
        p = asn_build_bitstring(p, &left, tag, value, value_size);
        break;
    case typeOctetString:
    case typeIpAddress:
    case typeOpaque:
    case typeNsapAddress:
        p = asn_build_string(p, &left, tag, value, value_size);
        break;
    case typeNull:
        p = asn_build_null(p, &left, tag);
        break;
    case typeObjectId:
        // Four octets per arc; a size that is no whole number of arcs is refused.
        p = value_size % 4 ? nullptr
                           : asn_build_objid(p, &left, tag,
                                             static_cast<int const*>(value), value_size / 4);
        break;
    case typeCounter32:
    case typeGauge32:
    case typeTimeTicks:
    case typeUInteger32:
        p = asn_build_unsigned_int(p, &left, tag, value, value_size);
        break;
    // Any other type is refused, and nothing counts as added.
    default:
        p = nullptr;
    }
    if (!p)
        return nullptr;
    // The header is written last, into the four octets checked at the start, so a local room of
    // exactly four is enough; the octets from body to p give its length.
    unsigned headerRoom = longHeader;
    asn_build_sequence(position, &headerRoom, 0x30, static_cast<unsigned>(p - body));
    *room = left;
    return p;
}
