// The signalling settings of one GGS channel on the analog and on the digital
// board, laid out by the channel's signalling type.
//
// Analog (u_ggs_analog_channel), byte 0: bit 0 flag_agc_state, bit 1
// ggs_mode (fxs: bit 3 flag_pulse_det, bit 2 unused):
//
//   type                 bytes  after byte 0
//   0 none               0      -
//   1-3, 7-13            1      -
//   4 fxo                13     pulse_make, pulse_break, pulse_pause(2),
//                               flash(2), seize(2), ring_det(2), ring_off(2)
//   5 fxs                11     pulse_make_det, pulse_break_det,
//                               pulse_pause_det(2), flash_det(2),
//                               seize_det(2), ring_seq, ring_form
//   6 mb                 6      ring_form, ring_det(2), ring_off(2)
//
// Digital (u_ggs_digital_channel), byte 0: bit 0 flag_enable_ec, bit 1
// ggs_mode, bit 2 flag_enable_dtmf (fxs only), bit 7 flag_agc_rx:
//
//   type                 bytes  after byte 0
//   0 none               0      -
//   1, 6, 8, 9, 11       6      vad_timeout(2), vad_window(2), vad_det_level
//   3, 10, 12            10     the same, delay_rx(4)
//   13 dzh1              14     detector_level(2), signal_level(2),
//                               vad_timeout(2), vad_window(2),
//                               vad_det_level, delay_rx(4)
//   2 tone               22     as dzh1, call_freq(2), call_duration(2),
//                               busy_freq(2), busy_duration(2)
//   4 fxo                12     vad_timeout(2), vad_window(2), vad_det_level,
//                               dtmf_signal_level(2), dtmf_mark_time(2),
//                               dtmf_space_time(2)
//   5 fxs                14     vad_timeout(2), vad_window(2), vad_det_level,
//                               dtmf_det_level(2), dtmf_det_mark_min(2),
//                               dtmf_det_mark_max(2), dtmf_det_space(2)
//   7 iva                18     trans_interval(2), detector_interval(2),
//                               detector_level(2), signal_level(2),
//                               vad_timeout(2), vad_window(2),
//                               vad_det_level, delay_rx(4)
//
// A receiver accepts a longer length and ignores the rest; a tone channel of
// 14 to 21 bytes (older digital boards) arrives with its call and busy fields 0.

#include "lineif/config_channels.h"
#include "lineif/convert_support.h"

namespace lineif {

using namespace detail;

namespace {

// Every channel writer needs this much room, whatever it writes.
constexpr int CHANNEL_WRITER_ROOM = 32;

// Bytes per signalling type, indexed by type 0 to GGS_TYPE_LAST (14 entries, so types up to 13).
// Each is the count the writer returns and the least length the reader accepts: for example, type
// 4 (fxo) is 13 and type 6 (mb) is 6.
constexpr int analog_size[GGS_TYPE_LAST + 1] = {0, 1, 1, 1, 13, 11, 6, 1, 1, 1, 1, 1, 1, 1};
// Digital bytes per type, returned by the writer and required by the reader. The exception is type
// 2 (tone, 22), which is also read from only TONE_LEAST bytes.
constexpr int digital_size[GGS_TYPE_LAST + 1] = {0, 6, 22, 10, 12, 14, 6, 18, 6, 6, 10, 6, 10, 14};
// Smallest tone length that is read: 14 bytes cover the flags, levels, voice activity and delay,
// so lengths 14 to 21 are read with the call and busy fields set to 0.
constexpr int TONE_LEAST = 14;

// The signed helpers reuse the unsigned ones through casts that keep the bit pattern: -1 goes out
// as the same two bytes as 0xFFFF and comes back as -1.
std::int16_t get16s(const unsigned char* p) { return static_cast<std::int16_t>(get16(p)); }
std::int32_t get32s(const unsigned char* p) { return static_cast<std::int32_t>(get32(p)); }
void put16s(unsigned char* p, std::int16_t v) { put16(p, static_cast<std::uint16_t>(v)); }
void put32s(unsigned char* p, std::int32_t v) { put32(p, static_cast<std::uint32_t>(v)); }

// ---- analog ----

template <class Alternative> unsigned char analog_flags(const Alternative& a)
{
    // Builds byte 0 of every analog layout from the two common flags; the fxs writer ORs its
    // pulse-detection bit 3 on top.
    return static_cast<unsigned char>(bit_of_nonzero(a.flag_agc_state, 0) |
                                      bit_of_nonzero(a.ggs_mode, 1));
}

template <class Alternative> void get_analog_flags(unsigned char byte, Alternative& a)
{
    // Reads only bits 0 and 1. Bit 3 of an fxs byte is read by the caller, and the other bits are
    // ignored.
    a.flag_agc_state = flag_at(byte, 0);
    a.ggs_mode = flag_at(byte, 1);
}

// The alternative of a type whose settings are the flags alone (const or not).
template <class Settings> auto& analog_common(Settings& s, int type)
{
    // Callers handle type 0 and layouts 4, 5 and 6 before they get here, so the default is not
    // reached from them. Being a template over const and non-const settings, one mapping serves
    // both the writer and the reader.
    switch (type) {
    case 1: return s.dc;
    case 2: return s.tone;
    case 3: return s.voice;
    case 7: return s.iva;
    case 8: return s.dpu60;
    case 9: return s.dpua;
    case 10: return s.dpuvi;
    case 11: return s.prb;
    case 12: return s.emvi;
    case 13: return s.dzh1;
    default: return s.none;
    }
}

// ---- digital ----

template <class Alternative> unsigned char digital_flags(const Alternative& a)
{
    // Byte 0 of every digital layout uses bits 0, 1 and 7; the fxs writer adds its DTMF bit 2.
    return static_cast<unsigned char>(bit_of_nonzero(a.flag_enable_ec, 0) |
                                      bit_of_nonzero(a.ggs_mode, 1) |
                                      bit_of_nonzero(a.flag_agc_rx, 7));
}

template <class Alternative> void get_digital_flags(unsigned char byte, Alternative& a)
{
    a.flag_enable_ec = flag_at(byte, 0);
    a.ggs_mode = flag_at(byte, 1);
    a.flag_agc_rx = flag_at(byte, 7);
}

// The voice-activity fields at offsets 1 to 5, shared by most layouts.
template <class Alternative> void put_vad(const Alternative& a, unsigned char* p)
{
    // Writes five bytes: timeout and window as 16-bit fields, then the level byte. With p at out +
    // 1 this fills offsets 1 to 5.
    put16(p + 0, a.vad_timeout);
    put16(p + 2, a.vad_window);
    p[4] = a.vad_det_level;
}

template <class Alternative> void get_vad(const unsigned char* p, Alternative& a)
{
    a.vad_timeout = get16(p + 0);
    a.vad_window = get16(p + 2);
    a.vad_det_level = p[4];
}

// Offsets 1 to 13 of the dzh1 and tone layouts.
template <class Alternative> void put_levels_vad_delay(const Alternative& a, unsigned char* out)
{
    // Writes fourteen bytes in all: flags, the two signed levels at 1 and 3, voice activity at 5
    // to 9 and the signed delay at 10 to 13. This is the whole dzh1 layout and the first part of
    // tone.
    out[0] = digital_flags(a);
    put16s(out + 1, a.detector_level);
    put16s(out + 3, a.signal_level);
    put_vad(a, out + 5);
    put32s(out + 10, a.delay_rx);
}

template <class Alternative> void get_levels_vad_delay(const unsigned char* in, Alternative& a)
{
    get_digital_flags(in[0], a);
    a.detector_level = get16s(in + 1);
    a.signal_level = get16s(in + 3);
    get_vad(in + 5, a);
    a.delay_rx = get32s(in + 10);
}

// The alternative of a type with the voice-activity fields alone, or null.
template <class Settings> auto digital_vad(Settings& s, int type) -> decltype(&s.dc)
{
    // The return type is a pointer to the type of s.dc, so every alternative named here must
    // convert to that pointer type. Its constness follows the settings passed in.
    switch (type) {
    case 1: return &s.dc;
    case 6: return &s.mb;
    case 8: return &s.dpu60;
    case 9: return &s.dpua;
    case 11: return &s.prb;
    default: return nullptr;
    }
}

// The alternative of a type with the voice-activity fields and a delay, or null.
template <class Settings> auto digital_vad_delay(Settings& s, int type) -> decltype(&s.voice)
{
    // Same scheme for the layouts that add a 4-byte delay at offsets 6 to 9 after the
    // voice-activity fields, 10 bytes in all.
    switch (type) {
    case 3: return &s.voice;
    case 10: return &s.dpuvi;
    case 12: return &s.emvi;
    default: return nullptr;
    }
}

void write_digital(const u_ggs_digital_channel& s, int type, unsigned char* out)
{
    // The branches are tried in order and each type matches only one. Type 0 matches none and
    // writes nothing, which agrees with its size of 0.
    if (const auto* a = digital_vad(s, type)) {
        out[0] = digital_flags(*a);
        put_vad(*a, out + 1);
    } else if (const auto* a = digital_vad_delay(s, type)) {
        out[0] = digital_flags(*a);
        put_vad(*a, out + 1);
        put32s(out + 6, a->delay_rx);
    } else if (type == 13) {
        put_levels_vad_delay(s.dzh1, out);
    } else if (type == 2) {
        put_levels_vad_delay(s.tone, out);
        // The call and busy fields take offsets 14 to 21 after the 14-byte part shared with dzh1,
        // giving the 22 bytes of digital_size[2].
        put16(out + 14, s.tone.call_freq);
        put16(out + 16, s.tone.call_duration);
        put16(out + 18, s.tone.busy_freq);
        put16(out + 20, s.tone.busy_duration);
    } else if (type == 4) {
        out[0] = digital_flags(s.fxo);
        put_vad(s.fxo, out + 1);
        put16s(out + 6, s.fxo.dtmf_signal_level);
        put16(out + 8, s.fxo.dtmf_mark_time);
        put16(out + 10, s.fxo.dtmf_space_time);
    } else if (type == 5) {
        // fxs alone carries the DTMF enable in bit 2 beside the common bits.
        out[0] = static_cast<unsigned char>(digital_flags(s.fxs) |
                                            bit_of_nonzero(s.fxs.flag_enable_dtmf, 2));
        put_vad(s.fxs, out + 1);
        put16s(out + 6, s.fxs.dtmf_det_level);
        put16(out + 8, s.fxs.dtmf_det_mark_min);
        put16(out + 10, s.fxs.dtmf_det_mark_max);
        put16(out + 12, s.fxs.dtmf_det_space);
    } else if (type == 7) {
        // iva puts its two intervals before the levels, so its voice activity sits at 9 to 13 and
        // its delay at 14 to 17, 18 bytes in all.
        out[0] = digital_flags(s.iva);
        put16(out + 1, s.iva.trans_interval);
        put16(out + 3, s.iva.detector_interval);
        put16s(out + 5, s.iva.detector_level);
        put16s(out + 7, s.iva.signal_level);
        put_vad(s.iva, out + 9);
        put32s(out + 14, s.iva.delay_rx);
    }
}

// Mirrors write_digital offset for offset. It relies on the caller's length check, and length
// matters only for the tone layout.
void read_digital(u_ggs_digital_channel& s, int type, const unsigned char* in, int length)
{
    if (auto* a = digital_vad(s, type)) {
        get_digital_flags(in[0], *a);
        get_vad(in + 1, *a);
    } else if (auto* a = digital_vad_delay(s, type)) {
        get_digital_flags(in[0], *a);
        get_vad(in + 1, *a);
        a->delay_rx = get32s(in + 6);
    } else if (type == 13) {
        get_levels_vad_delay(in, s.dzh1);
    } else if (type == 2) {
        get_levels_vad_delay(in, s.tone);
        // The four trailing fields are read only when all 22 bytes are present, so a length of 20
        // still gives zeros rather than a partial read.
        const bool full = length >= digital_size[2];
        s.tone.call_freq = full ? get16(in + 14) : 0;
        s.tone.call_duration = full ? get16(in + 16) : 0;
        s.tone.busy_freq = full ? get16(in + 18) : 0;
        s.tone.busy_duration = full ? get16(in + 20) : 0;
    } else if (type == 4) {
        get_digital_flags(in[0], s.fxo);
        get_vad(in + 1, s.fxo);
        s.fxo.dtmf_signal_level = get16s(in + 6);
        s.fxo.dtmf_mark_time = get16(in + 8);
        s.fxo.dtmf_space_time = get16(in + 10);
    } else if (type == 5) {
        get_digital_flags(in[0], s.fxs);
        s.fxs.flag_enable_dtmf = flag_at(in[0], 2);
        get_vad(in + 1, s.fxs);
        s.fxs.dtmf_det_level = get16s(in + 6);
        s.fxs.dtmf_det_mark_min = get16(in + 8);
        s.fxs.dtmf_det_mark_max = get16(in + 10);
        s.fxs.dtmf_det_space = get16(in + 12);
    } else if (type == 7) {
        get_digital_flags(in[0], s.iva);
        s.iva.trans_interval = get16(in + 1);
        s.iva.detector_interval = get16(in + 3);
        s.iva.detector_level = get16s(in + 5);
        s.iva.signal_level = get16s(in + 7);
        get_vad(in + 9, s.iva);
        s.iva.delay_rx = get32s(in + 14);
    }
}

} // namespace

// The room check comes before the type check, so a short buffer reports CONVERT_ERROR even for a
// bad type. A floor of 32 bytes exceeds the largest analog layout (13), so no per-type room check
// follows. Returns the bytes written, which is 0 for type 0.
int trans_u_ggs_channel_analog(const u_ggs_analog_channel* settings, std::uint16_t type,
                               unsigned char* out, int capacity)
{
    if (settings == nullptr || out == nullptr || capacity < CHANNEL_WRITER_ROOM)
        return CONVERT_ERROR;
    // type is unsigned, so only the upper bound needs testing.
    if (type > GGS_TYPE_LAST)
        return CONVERT_BAD_PARAM;
    const u_ggs_analog_channel& s = *settings;
    switch (type) {
    case 0:
        break;
    case 4:
        // fxo: flags, two single-byte pulse times, then five 16-bit fields at offsets 3 to 12,
        // filling all 13 bytes.
        out[0] = analog_flags(s.fxo);
        out[1] = s.fxo.pulse_make;
        out[2] = s.fxo.pulse_break;
        put16(out + 3, s.fxo.pulse_pause);
        put16(out + 5, s.fxo.flash);
        put16(out + 7, s.fxo.seize);
        put16(out + 9, s.fxo.ring_det);
        put16(out + 11, s.fxo.ring_off);
        break;
    case 5:
        out[0] = static_cast<unsigned char>(analog_flags(s.fxs) |
                                            bit_of_nonzero(s.fxs.flag_pulse_det, 3));
        out[1] = s.fxs.pulse_make_det;
        out[2] = s.fxs.pulse_break_det;
        put16(out + 3, s.fxs.pulse_pause_det);
        put16(out + 5, s.fxs.flash_det);
        put16(out + 7, s.fxs.seize_det);
        out[9] = s.fxs.ring_seq;
        out[10] = s.fxs.ring_form;
        break;
    case 6:
        out[0] = analog_flags(s.mb);
        out[1] = s.mb.ring_form;
        put16(out + 2, s.mb.ring_det);
        put16(out + 4, s.mb.ring_off);
        break;
    default:
        out[0] = analog_flags(analog_common(s, type));
        break;
    }
    return analog_size[type];
}

// Unlike the writer, this has no room floor and returns CONVERT_OK rather than a byte count. Bytes
// beyond the type's size are ignored.
int recv_u_ggs_channel_analog(u_ggs_analog_channel* settings, std::uint16_t type,
                              const unsigned char* data, int length)
{
    if (settings == nullptr || data == nullptr)
        return CONVERT_ERROR;
    if (type > GGS_TYPE_LAST)
        return CONVERT_BAD_PARAM;
    // For example, type 6 with length 5 fails, while type 0 passes with any length, even 0, and
    // reads nothing.
    if (length < analog_size[type])
        return CONVERT_ERROR;
    u_ggs_analog_channel& s = *settings;
    switch (type) {
    case 0:
        break;
    case 4:
        get_analog_flags(data[0], s.fxo);
        s.fxo.pulse_make = data[1];
        s.fxo.pulse_break = data[2];
        s.fxo.pulse_pause = get16(data + 3);
        s.fxo.flash = get16(data + 5);
        s.fxo.seize = get16(data + 7);
        s.fxo.ring_det = get16(data + 9);
        s.fxo.ring_off = get16(data + 11);
        break;
    case 5:
        get_analog_flags(data[0], s.fxs);
        s.fxs.flag_pulse_det = flag_at(data[0], 3);
        s.fxs.pulse_make_det = data[1];
        s.fxs.pulse_break_det = data[2];
        s.fxs.pulse_pause_det = get16(data + 3);
        s.fxs.flash_det = get16(data + 5);
        s.fxs.seize_det = get16(data + 7);
        s.fxs.ring_seq = data[9];
        s.fxs.ring_form = data[10];
        break;
    case 6:
        get_analog_flags(data[0], s.mb);
        s.mb.ring_form = data[1];
        s.mb.ring_det = get16(data + 2);
        s.mb.ring_off = get16(data + 4);
        break;
    default:
        get_analog_flags(data[0], analog_common(s, type));
        break;
    }
    return CONVERT_OK;
}

int trans_u_ggs_channel_digital(const u_ggs_digital_channel* settings, std::uint16_t type,
                                unsigned char* out, int capacity)
{
    if (settings == nullptr || out == nullptr || capacity < CHANNEL_WRITER_ROOM)
        return CONVERT_ERROR;
    if (type > GGS_TYPE_LAST)
        return CONVERT_BAD_PARAM;
    // For type 7 this is 18. The result is this table value, not a count kept by write_digital, so
    // the table and the branch must agree.
    const int size = digital_size[type];
    if (size > capacity)
        return CONVERT_NOT_ENOUGHT_MEMORY;
    write_digital(*settings, type, out);
    return size;
}

int recv_u_ggs_channel_digital(u_ggs_digital_channel* settings, std::uint16_t type,
                               const unsigned char* data, int length)
{
    if (settings == nullptr || data == nullptr)
        return CONVERT_ERROR;
    if (type > GGS_TYPE_LAST)
        return CONVERT_BAD_PARAM;
    // Tone needs only 14 bytes; every other type needs its full size, so fxs needs 14 and fails at
    // 13.
    if (length < (type == 2 ? TONE_LEAST : digital_size[type]))
        return CONVERT_ERROR;
    read_digital(*settings, type, data, length);
    return CONVERT_OK;
}

} // namespace lineif
