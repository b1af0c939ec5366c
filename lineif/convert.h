#ifndef KELVORD_LINEIF_CONVERT_H
#define KELVORD_LINEIF_CONVERT_H

// The payload converters, one receive and one transmit converter per message
// family, all with the signature of proto_converter. Every one keeps the same
// contract:
//
// - a null record, payload, entry, flag word, source or destination pointer
//   gives CONVERT_ERROR and nothing else happens;
// - a receive converter first unpacks the flag word and the address bytes into
//   the record, always, then reads its payload: CONVERT_OK, or
//   CONVERT_NOT_ENOUGHT_PAYLOAD_DATA when the payload is shorter than its
//   layout, CONVERT_BAD_MODE for a stateMode it does not handle,
//   CONVERT_BAD_PARAM for a value it cannot hold (a count above the size of
//   its array); fields read before the failing check keep their values, but
//   a count is never stored above the size of its array;
// - a transmit converter clears the flag word and the address bytes, packs
//   them from the record, then writes its payload into the buffer and returns
//   the number of bytes (even), CONVERT_NOT_ENOUGHT_MEMORY when the capacity
//   is too small (the caller grows its buffer and calls once more),
//   CONVERT_BAD_MODE or CONVERT_BAD_PARAM;
// - integers are little-endian on the wire, floats the bits of an IEEE 754
//   single in little-endian order; a payload of an odd byte count is rounded
//   up by one pad byte, written as 0 only where the layout says so.

#include "lineif/proto.h"

namespace lineif {

#define LINEIF_CONVERTER_PAIR(family)                                                           \
    int convert_recv_##family(s_proto_transiver_event* entry, unsigned short* flags,            \
                              unsigned char* src, unsigned char* dst, unsigned char* payload,   \
                              int size, s_data_cmd* record);                                    \
    int convert_trans_##family(s_proto_transiver_event* entry, unsigned short* flags,           \
                               unsigned char* src, unsigned char* dst, unsigned char* payload,  \
                               int size, s_data_cmd* record)

#define LINEIF_CONVERTER(name)                                                                  \
    int name(s_proto_transiver_event* entry, unsigned short* flags, unsigned char* src,         \
             unsigned char* dst, unsigned char* payload, int size, s_data_cmd* record)

// Identity, number, channel and keep-alives.
LINEIF_CONVERTER_PAIR(id);
LINEIF_CONVERTER_PAIR(number);
LINEIF_CONVERTER_PAIR(channel);
LINEIF_CONVERTER_PAIR(get_config);
LINEIF_CONVERTER_PAIR(remote_keep_alive);
LINEIF_CONVERTER_PAIR(v2_keep_alive);
LINEIF_CONVERTER_PAIR(digital_keep_alive);
LINEIF_CONVERTER_PAIR(v2_digital_keep_alive);
LINEIF_CONVERTER_PAIR(analog_keep_alive);
LINEIF_CONVERTER_PAIR(v2_analog_keep_alive);

// Configuration.
LINEIF_CONVERTER(convert_trans_config);
LINEIF_CONVERTER(convert_trans_v2_config);
LINEIF_CONVERTER_PAIR(analog_config);
LINEIF_CONVERTER_PAIR(v2_analog_config);
LINEIF_CONVERTER_PAIR(digital_config);
LINEIF_CONVERTER_PAIR(v2_digital_config);

// Commands and states.
LINEIF_CONVERTER_PAIR(radio_command);
LINEIF_CONVERTER_PAIR(rs485_cmd);
LINEIF_CONVERTER_PAIR(rs485_status);
LINEIF_CONVERTER_PAIR(bss_quality);
LINEIF_CONVERTER_PAIR(select_channel);
LINEIF_CONVERTER_PAIR(ggs_command);
LINEIF_CONVERTER_PAIR(ggs_state);
LINEIF_CONVERTER_PAIR(ggs_digital_state);
LINEIF_CONVERTER_PAIR(dcon_command);
LINEIF_CONVERTER_PAIR(dcon_state);
LINEIF_CONVERTER_PAIR(dcon_digital_command);
LINEIF_CONVERTER_PAIR(dcon_digital_state);
LINEIF_CONVERTER_PAIR(rad_command);
LINEIF_CONVERTER_PAIR(rad_state);
LINEIF_CONVERTER_PAIR(rad_digital_command);
LINEIF_CONVERTER_PAIR(rad_digital_state);
LINEIF_CONVERTER_PAIR(rad_analog_command);
LINEIF_CONVERTER_PAIR(rad_analog_state);

// Debug, test, service and information.
LINEIF_CONVERTER_PAIR(debug_msg);
LINEIF_CONVERTER_PAIR(test_config);
LINEIF_CONVERTER_PAIR(test_keep_alive);
LINEIF_CONVERTER_PAIR(set_debug);
LINEIF_CONVERTER_PAIR(show_debug);
LINEIF_CONVERTER_PAIR(get_info);
LINEIF_CONVERTER_PAIR(service_command);

// P1, hardware state and set-information.
LINEIF_CONVERTER_PAIR(p1_packet);
LINEIF_CONVERTER_PAIR(analog_hw_state);
LINEIF_CONVERTER_PAIR(digital_hw_state);
LINEIF_CONVERTER_PAIR(digital_set_info);

#undef LINEIF_CONVERTER_PAIR
#undef LINEIF_CONVERTER

} // namespace lineif

#endif
