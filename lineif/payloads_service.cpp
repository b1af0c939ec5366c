// Maintenance payloads (debug texts, tests, the digital board's debug,
// information and service requests), P1 file-transfer packets, hardware-state
// reports and the digital board's set-information answer.

#include "lineif/convert.h"
#include "lineif/convert_support.h"

namespace lineif {

using namespace detail;

namespace {

// ---- debug, test, service ----

// The texts and test payloads hold BLOCK_SIZE (255) bytes: no count byte
// exceeds them.
int recv_debug_msg(const unsigned char* p, int size, s_data_cmd& r)
{
    s_debug& d = r.payload.debug;
    return recv_counted(p, size, d.msg_size, d.msg, BLOCK_SIZE);
}

int trans_debug_msg(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_debug& d = r.payload.debug;
    return trans_counted(d.msg_size, d.msg, BLOCK_SIZE, out, capacity);
}

int recv_test_config(const unsigned char* p, int size, s_data_cmd& r)
{
    s_test_config& t = r.payload.test_config;
    // At least two bytes are needed: the test mode, then the count byte that recv_counted reads
    // from p + 1 along with the rest of the payload.
    if (size < 2)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    t.test_mode = p[0];
    return recv_counted(p + 1, size - 1, t.payload_size, t.payload, BLOCK_SIZE);
}

int trans_test_config(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_test_config& t = r.payload.test_config;
    // The header and the payload are each written only when they fit, and the result for
    // payload_size + 2 bytes comes from even_or_no_memory; e.g. 5 payload bytes make 7.
    if (capacity >= 2) {
        out[0] = t.test_mode;
        out[1] = t.payload_size;
    }
    if (t.payload_size + 2 <= capacity)
        std::memcpy(out + 2, t.payload, t.payload_size);
    return even_or_no_memory(t.payload_size + 2, capacity);
}

int recv_test_keep_alive(const unsigned char* p, int size, s_data_cmd& r)
{
    // Both bytes carry a field, so there is no pad; the transmitter writes and returns exactly 2.
    if (size < 2)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    r.payload.tst_keep_alive.id = p[0];
    r.payload.tst_keep_alive.test_mode = p[1];
    return CONVERT_OK;
}

int trans_test_keep_alive(const s_data_cmd& r, unsigned char* out, int capacity)
{
    if (capacity < 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = r.payload.tst_keep_alive.id;
    out[1] = r.payload.tst_keep_alive.test_mode;
    return 2;
}

// The three 16-bit requests to the digital board. A capacity below 2 is
// reported like every other short buffer, so that the caller grows it.
int recv_word(const unsigned char* p, int size, std::uint16_t& value)
{
    if (size < 2)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    value = get16(p);
    return CONVERT_OK;
}

int trans_word(std::uint16_t value, unsigned char* out, int capacity)
{
    if (capacity < 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    put16(out, value);
    return 2;
}

// Set-debug, show-debug and get-info share the one-word layout; each pair only chooses the record
// field.
int recv_set_debug(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_word(p, size, r.payload.set_debug.debug_num);
}

int trans_set_debug(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_word(r.payload.set_debug.debug_num, out, capacity);
}

int recv_show_debug(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_word(p, size, r.payload.show_debug.trace_num);
}

int trans_show_debug(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_word(r.payload.show_debug.trace_num, out, capacity);
}

int recv_get_info(const unsigned char* p, int size, s_data_cmd& r)
{
    return recv_word(p, size, r.payload.get_info.request_code);
}

int trans_get_info(const s_data_cmd& r, unsigned char* out, int capacity)
{
    return trans_word(r.payload.get_info.request_code, out, capacity);
}

int recv_service_command(const unsigned char* p, int size, s_data_cmd& r)
{
    // One byte is enough on receipt, while the transmitter asks for capacity 2, writes the command
    // byte alone and returns the even length 2.
    if (size < 1)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    r.payload.service_command.command = p[0];
    return CONVERT_OK;
}

int trans_service_command(const s_data_cmd& r, unsigned char* out, int capacity)
{
    if (capacity < 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = r.payload.service_command.command;
    return 2;
}

// ---- P1 packets: a 16-bit count and that many opaque bytes ----

int recv_p1_packet(const unsigned char* p, int size, s_data_cmd& r)
{
    s_p1& packet = r.payload.p1;
    if (size < 2)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    // The count is the first 16-bit word, so it can name up to 65535 bytes.
    const int n = get16(p);
    // A frame can carry more than the record holds.
    if (n > P1_PAYLOAD_SIZE)
        return CONVERT_BAD_PARAM;
    // payload_size is stored before the length check, so on a truncated frame, e.g. n = 10 with
    // size 8, the record holds 10 while no bytes are copied and CONVERT_NOT_ENOUGHT_PAYLOAD_DATA
    // is returned.
    packet.payload_size = static_cast<std::uint32_t>(n);
    if (n + 2 > size)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    std::memcpy(packet.payload, p + 2, n);
    return CONVERT_OK;
}

int trans_p1_packet(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_p1& packet = r.payload.p1;
    // An oversized record is refused before the capacity test, so it gives CONVERT_BAD_PARAM even
    // into a buffer too small for anything.
    if (packet.payload_size > std::uint32_t(P1_PAYLOAD_SIZE))
        return CONVERT_BAD_PARAM;
    const int n = static_cast<int>(packet.payload_size);
    if (capacity < 2)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    // The count goes out whenever two bytes fit, and the data only when all n + 2 bytes fit;
    // even_or_no_memory then decides the result.
    put16(out, static_cast<unsigned>(n));
    if (n + 2 <= capacity)
        std::memcpy(out + 2, packet.payload, n);
    return even_or_no_memory(n + 2, capacity);
}

// ---- hardware state ----
//
// The transmitters normalise each flag to 0/1 before it becomes its bit, so a
// flag holding another value cannot set its neighbours' bits.

template <int N> unsigned pack_flags(const std::uint8_t (&flags)[N])
{
    // Element i of the array becomes bit i; e.g. flags {1, 0, 5} give 0b101 = 5.
    unsigned bits = 0;
    for (int i = 0; i < N; ++i)
        bits |= bit_of_nonzero(flags[i], i);
    return bits;
}

template <int N> void unpack_flags(unsigned bits, std::uint8_t (&flags)[N])
{
    // flag_at turns bit i back into element i, so any bit at position N or above is dropped.
    for (int i = 0; i < N; ++i)
        flags[i] = flag_at(bits, i);
}

int recv_analog_hw_state(const unsigned char* p, int size, s_data_cmd& r)
{
    s_ahw_state& s = r.payload.ahw_state;
    // Ten bytes: a 16-bit processor load, two voltage bytes, one flag byte each for power and
    // interface faults, then one 16-bit flag word each for lost and faulty sound.
    if (size < 10)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    s.processor_load = get16(p);
    s.voltage_primary_power = p[2];
    s.voltage_secondary_power = p[3];
    unpack_flags(p[4], s.fault_power);
    unpack_flags(p[5], s.fault_interface);
    unpack_flags(get16(p + 6), s.lose_sound);
    unpack_flags(get16(p + 8), s.fault_sound);
    return CONVERT_OK;
}

int trans_analog_hw_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_ahw_state& s = r.payload.ahw_state;
    if (capacity < 10)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    put16(out, s.processor_load);
    out[2] = s.voltage_primary_power;
    out[3] = s.voltage_secondary_power;
    out[4] = static_cast<unsigned char>(pack_flags(s.fault_power));
    out[5] = static_cast<unsigned char>(pack_flags(s.fault_interface));
    put16(out + 6, pack_flags(s.lose_sound));
    put16(out + 8, pack_flags(s.fault_sound));
    return 10;
}

int recv_digital_hw_state(const unsigned char* p, int size, s_data_cmd& r)
{
    s_dhw_state& s = r.payload.dhw_state;
    if (size < 3)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    unpack_flags(p[0], s.fault_power);
    unpack_flags(p[1], s.fault_codec);
    unpack_flags(p[2], s.fault_line);
    return CONVERT_OK;
}

int trans_digital_hw_state(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_dhw_state& s = r.payload.dhw_state;
    // The capacity and the returned length are 4, one more than the three flag bytes written, for
    // an even payload.
    if (capacity < 4)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    out[0] = static_cast<unsigned char>(pack_flags(s.fault_power));
    out[1] = static_cast<unsigned char>(pack_flags(s.fault_codec));
    out[2] = static_cast<unsigned char>(pack_flags(s.fault_line));
    return 4;
}

// ---- set-information: request code, data length D, the echo power ----

bool carries_echo_power(unsigned request_code)
{
    // Only request codes 1 to 3 are taken as carrying the echo power; both converters refuse any
    // other code with CONVERT_BAD_PARAM.
    return request_code >= 1 && request_code <= 3;
}

int recv_digital_set_info(const unsigned char* p, int size, s_data_cmd& r)
{
    s_digital_set_info& info = r.payload.digital_set_info;
    if (size < 3)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    info.request_code = get16(p);
    const int data_length = p[2];
    // All D data bytes after the three-byte head must be present before anything else is decided;
    // e.g. D = 4 needs a payload of at least 7.
    if (data_length + 3 > size)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    // request_code is already stored in the record when an unknown code is refused.
    if (!carries_echo_power(info.request_code))
        return CONVERT_BAD_PARAM;
    // The power is read only when D covers its four bytes; a smaller D leaves echo_power as it was
    // and still returns CONVERT_OK.
    if (data_length >= 4)
        info.echo_power.power = getf(p + 3);
    return CONVERT_OK;
}

int trans_digital_set_info(const s_data_cmd& r, unsigned char* out, int capacity)
{
    const s_digital_set_info& info = r.payload.digital_set_info;
    if (capacity < 3)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    put16(out, info.request_code);
    // D starts as 0 and becomes 4 only when the power fits, and the code and D are written even
    // when the code is refused just after.
    out[2] = 0;
    if (!carries_echo_power(info.request_code))
        return CONVERT_BAD_PARAM;
    if (capacity >= 7) {
        out[2] = 4;
        putf(out + 3, info.echo_power.power);
    }
    // The full length 7 is always passed, so a capacity of 3 to 6 writes a head with D = 0 and
    // still gets the even_or_no_memory result for 7.
    return even_or_no_memory(7, capacity);
}

} // namespace

LINEIF_RECV(debug_msg, recv_debug_msg)
LINEIF_TRANS(debug_msg, trans_debug_msg)
LINEIF_RECV(test_config, recv_test_config)
LINEIF_TRANS(test_config, trans_test_config)
LINEIF_RECV(test_keep_alive, recv_test_keep_alive)
LINEIF_TRANS(test_keep_alive, trans_test_keep_alive)
LINEIF_RECV(set_debug, recv_set_debug)
LINEIF_TRANS(set_debug, trans_set_debug)
LINEIF_RECV(show_debug, recv_show_debug)
LINEIF_TRANS(show_debug, trans_show_debug)
LINEIF_RECV(get_info, recv_get_info)
LINEIF_TRANS(get_info, trans_get_info)
LINEIF_RECV(service_command, recv_service_command)
LINEIF_TRANS(service_command, trans_service_command)
LINEIF_RECV(p1_packet, recv_p1_packet)
LINEIF_TRANS(p1_packet, trans_p1_packet)
LINEIF_RECV(analog_hw_state, recv_analog_hw_state)
LINEIF_TRANS(analog_hw_state, trans_analog_hw_state)
LINEIF_RECV(digital_hw_state, recv_digital_hw_state)
LINEIF_TRANS(digital_hw_state, trans_digital_hw_state)
LINEIF_RECV(digital_set_info, recv_digital_set_info)
LINEIF_TRANS(digital_set_info, trans_digital_set_info)

} // namespace lineif
