#ifndef KELVORD_LINEIF_CONFIG_CHANNELS_H
#define KELVORD_LINEIF_CONFIG_CHANNELS_H

// The pieces the configuration payloads are made of: the signalling settings
// of one GGS channel on either board (their layout chosen by the channel's
// signalling type, 0 to 13), one GGS or DCON channel record, and the settings
// of the two digital lines that close the digital layouts.
//
// Writers take the output and its capacity and return the number of bytes
// written or a negative CONVERT_ status; readers take the bytes and their
// length and return CONVERT_OK or a negative status. The channel writers
// refuse a capacity below 32 with CONVERT_ERROR rather than
// CONVERT_NOT_ENOUGHT_MEMORY: the boards' converters do so, and since the
// framing buffer is never that small the difference is never seen on a line.

#include "lineif/record.h"

namespace lineif {

// Highest signalling type of a GGS channel.
constexpr int GGS_TYPE_LAST = 13;

// ---- analog board ----

// The settings of one analog GGS channel: 0, 1, 6, 11 or 13 bytes by type.
// CONVERT_ERROR for a null pointer or a capacity below 32, CONVERT_BAD_PARAM
// for a type above 13.
int trans_u_ggs_channel_analog(const u_ggs_analog_channel* settings, std::uint16_t type,
                               unsigned char* out, int capacity);
// `length` is what the channel record declares; CONVERT_ERROR for a null
// pointer or a length below the type's byte count (the settings untouched),
// CONVERT_BAD_PARAM for a type above 13. Further bytes are ignored.
int recv_u_ggs_channel_analog(u_ggs_analog_channel* settings, std::uint16_t type,
                              const unsigned char* data, int length);

// One version 1 channel record: type (2), L (1), L bytes of settings; 3 + L.
int trans_ggs_channel_analog(const s_ggs_channel_analog_config* channel, unsigned char* out,
                             int capacity);
// The body of one switched-on version 2 channel record, which follows its
// length byte: wire, type, S, the settings, gains and pattern; the result is
// the body's length L, which the caller writes in front of it.
int trans_v2_ggs_channel_analog(const s_v2_ggs_channel_analog_config* channel,
                                unsigned char* out, int capacity);

// ---- digital board ----

// The settings of one digital GGS channel: 0 to 22 bytes by type. Errors as
// the analog ones; on receipt a tone channel needs 14 bytes, its call and busy
// fields being 0 when the 8 bytes after them are missing.
int trans_u_ggs_channel_digital(const u_ggs_digital_channel* settings, std::uint16_t type,
                                unsigned char* out, int capacity);
int recv_u_ggs_channel_digital(u_ggs_digital_channel* settings, std::uint16_t type,
                               const unsigned char* data, int length);

// One version 1 channel record: type (2), S (1), S bytes of settings; 3 + S.
int trans_ggs_channel_digital(const s_ggs_channel_digital_config* channel, unsigned char* out,
                              int capacity);
// The body of one switched-on version 2 channel record after its length
// byte: wire, type, S, settings, gain_tx, gain_rx; the result is L = S + 6.
int trans_v2_ggs_channel_digital(const s_v2_ggs_channel_digital_config* channel,
                                 unsigned char* out, int capacity);

// One DCON channel record: type_signal (2) and a settings count of 0; 3, or
// CONVERT_BAD_PARAM for a type other than 0 and 1 (the bytes written all the
// same), CONVERT_ERROR for a null pointer or a capacity below 32.
int trans_dcon_channel_digital(const s_dcon_channel_digital_config* channel, unsigned char* out,
                               int capacity);
// Stores type_signal, then CONVERT_OK for 0 and 1, CONVERT_BAD_PARAM for any
// other; CONVERT_ERROR for a null pointer. Neither type has settings.
int recv_dcon_channel_digital(s_dcon_channel_digital_config* channel, std::uint16_t type,
                              const unsigned char* data, int length);

// The 9 bytes of the two digital lines: both echo thresholds, then the
// control bits. 9, or CONVERT_ERROR for a null pointer or a capacity of 8 or
// less.
constexpr int DIGITAL_LINES_SIZE = 9;
int trans_digital_lines(const s_digital_lines_config* lines, unsigned char* out, int capacity);
// CONVERT_BAD_PARAM for a null pointer, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA for
// fewer than 9 bytes.
int recv_digital_lines(s_digital_lines_config* lines, const unsigned char* data, int length);

} // namespace lineif

#endif
