#ifndef KELVORD_LINEIF_CONVERT_SUPPORT_H
#define KELVORD_LINEIF_CONVERT_SUPPORT_H

// What the payload converters share: the contract's null checks and header
// copy around a payload body, and the little-endian wire helpers. Internal to
// the codec.

#include "lineif/proto.h"
#include "lineif/record.h"

#include <cstdint>
#include <cstring>

namespace lineif {
namespace detail {

// A payload body reads `size` bytes into the record, or writes the record into
// `capacity` bytes; it returns a status or a byte count.
using RecvBody = int (*)(const unsigned char* payload, int size, s_data_cmd& record);
using TransBody = int (*)(const s_data_cmd& record, unsigned char* out, int capacity);

inline bool any_null(const s_proto_transiver_event* entry, const unsigned short* flags,
                     const unsigned char* src, const unsigned char* dst,
                     const unsigned char* payload, const s_data_cmd* record)
{
    return record == nullptr || payload == nullptr || entry == nullptr || flags == nullptr ||
           src == nullptr || dst == nullptr;
}

inline int run_recv(s_proto_transiver_event* entry, unsigned short* flags, unsigned char* src,
                    unsigned char* dst, unsigned char* payload, int size, s_data_cmd* record,
                    RecvBody body)
{
    if (any_null(entry, flags, src, dst, payload, record))
        return CONVERT_ERROR;
    convert_recv_flags(flags, record);
    convert_recv_src_dst(src, dst, record);
    return body(payload, size, *record);
}

inline int run_trans(s_proto_transiver_event* entry, unsigned short* flags, unsigned char* src,
                     unsigned char* dst, unsigned char* payload, int size, s_data_cmd* record,
                     TransBody body)
{
    if (any_null(entry, flags, src, dst, payload, record))
        return CONVERT_ERROR;
    *flags = 0;
    *src = 0;
    *dst = 0;
    convert_trans_flags(flags, record);
    convert_trans_src_dst(src, dst, record);
    return body(*record, payload, size);
}

#define LINEIF_RECV(family, body)                                                               \
    int convert_recv_##family(s_proto_transiver_event* entry, unsigned short* flags,            \
                              unsigned char* src, unsigned char* dst, unsigned char* payload,   \
                              int size, s_data_cmd* record)                                     \
    {                                                                                           \
        return detail::run_recv(entry, flags, src, dst, payload, size, record, body);           \
    }

#define LINEIF_TRANS(family, body)                                                              \
    int convert_trans_##family(s_proto_transiver_event* entry, unsigned short* flags,           \
                               unsigned char* src, unsigned char* dst, unsigned char* payload,  \
                               int size, s_data_cmd* record)                                    \
    {                                                                                           \
        return detail::run_trans(entry, flags, src, dst, payload, size, record, body);          \
    }

inline std::uint16_t get16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t get32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void put16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline float getf(const unsigned char* p)
{
    std::uint32_t bits = get32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void putf(unsigned char* p, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(p, bits);
}

// Bit n of a byte as a 0/1 flag, and a flag (its bit 0) as bit n.
inline std::uint8_t flag_at(unsigned byte, int n) { return (byte >> n) & 1; }
inline unsigned bit(unsigned flag, int n) { return (flag & 1u) << n; }
// A flag normalised to 0/1 whatever it holds, as bit n.
inline unsigned bit_of_nonzero(unsigned flag, int n) { return (flag != 0 ? 1u : 0u) << n; }

inline int round_even(int count) { return count + (count & 1); }

// The common tail of the transmitters of a variable payload: the byte count
// rounded up to even, or NOT_ENOUGHT_MEMORY when it exceeds the capacity.
inline int even_or_no_memory(int count, int capacity)
{
    int even = round_even(count);
    return even > capacity ? CONVERT_NOT_ENOUGHT_MEMORY : even;
}

// A count byte and that many bytes: the reader takes the count at p[0] and
// the bytes after it into an array of `room`.
inline int recv_counted(const unsigned char* p, int size, std::uint8_t& count,
                        std::uint8_t* bytes, int room)
{
    if (size < 1)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    const int n = p[0];
    if (n > room)
        return CONVERT_BAD_PARAM;
    count = static_cast<std::uint8_t>(n);
    if (n + 1 > size)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    std::memcpy(bytes, p + 1, n);
    return CONVERT_OK;
}

inline int trans_counted(std::uint8_t count, const std::uint8_t* bytes, int room,
                         unsigned char* out, int capacity)
{
    const int n = count;
    if (n > room)
        return CONVERT_BAD_PARAM;
    if (capacity >= 1)
        out[0] = count;
    if (n + 1 <= capacity)
        std::memcpy(out + 1, bytes, n);
    return even_or_no_memory(n + 1, capacity);
}

// A GGS channel's signalling type, the length byte and the settings its
// converter writes after them; the whole length, or the converter's error.
template <class Settings>
int put_ggs_type_and_settings(std::uint16_t type, const Settings& settings,
                              int (*trans_settings)(const Settings*, std::uint16_t,
                                                    unsigned char*, int),
                              unsigned char* out, int capacity)
{
    put16(out, type);
    const int length = trans_settings(&settings, type, out + 3, capacity - 3);
    if (length < 0)
        return length;
    out[2] = static_cast<unsigned char>(length);
    return 3 + length;
}

} // namespace detail
} // namespace lineif

#endif
