#ifndef KELVORD_LINEIF_DISPATCH_H
#define KELVORD_LINEIF_DISPATCH_H

// The twelve dispatch tables of the protocol, one per version (v1, v2), side
// (gateway, analog board, digital board) and direction (what the side
// receives, what it sends), each entry naming the converter of one message id.
//
// The tables below are the templates, derived at compile time from the one
// message table in dispatch.cpp. Every channel works on its own copy
// (s_proto_dispatch), so the sequence counters live in the channel: two
// channels of one process number their frames independently.

#include "lineif/proto.h"

#include <array>
#include <cstdint>

namespace lineif {

enum : int { PROTO_RECV = 0, PROTO_TRANS = 1 };

constexpr int PROTO_DISPATCH_ENTRIES = 29 + 18 + 24 + 30 + 17 + 11 + 29 + 10 + 17 + 18 + 16 + 12;

extern const std::array<s_proto_transiver_event, 29> v1_gateway_recv_table_event;
extern const std::array<s_proto_transiver_event, 18> v1_analog_recv_table_event;
extern const std::array<s_proto_transiver_event, 24> v1_digital_recv_table_event;
extern const std::array<s_proto_transiver_event, 30> v1_gateway_trans_table_event;
extern const std::array<s_proto_transiver_event, 17> v1_digital_trans_table_event;
extern const std::array<s_proto_transiver_event, 11> v1_analog_trans_table_event;
extern const std::array<s_proto_transiver_event, 29> v2_gateway_recv_table_event;
extern const std::array<s_proto_transiver_event, 10> v2_analog_recv_table_event;
extern const std::array<s_proto_transiver_event, 17> v2_digital_recv_table_event;
extern const std::array<s_proto_transiver_event, 18> v2_gateway_trans_table_event;
extern const std::array<s_proto_transiver_event, 16> v2_digital_trans_table_event;
extern const std::array<s_proto_transiver_event, 12> v2_analog_trans_table_event;

struct proto_table_ref {
    const s_proto_transiver_event* entries;
    int count;
};

// The template table of a version field (0 v1, 1 v2), a channel mode and a
// direction; no entries for any other version. A mode other than analog and
// digital chooses the gateway's tables.
proto_table_ref proto_template_table(int version, int mode, int direction);

// A channel's own copy of the twelve tables with their sequence counters.
struct s_proto_dispatch {
    s_proto_transiver_event entries[PROTO_DISPATCH_ENTRIES];
};

// Copies the templates, every counter 0.
void proto_dispatch_init(s_proto_dispatch* dispatch);

// The entry serving msgID in the chosen table, searched in table order, or
// null (no table for that version, or no entry): CONVERT_BAD_ID.
s_proto_transiver_event* proto_find_event(s_proto_dispatch* dispatch, int mode, int version,
                                          int direction, std::uint16_t msgID);

} // namespace lineif

#endif
