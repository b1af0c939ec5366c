#ifndef KELVORD_ZURKGW_P1_H
#define KELVORD_ZURKGW_P1_H

// P1, the file transfer between the controller (client) and a line-interface
// board (server). On the line a P1 packet is a string of little-endian bytes
// in the record member `p1`; towards the controller it is a ZURKGW value.
//
// Server packet: command (2), session (4), then for an acknowledgement
// (0x2001) the result (2) and the acknowledged client command (2), and from
// offset 10 the file-start part (block size 2, block delay 2) and the
// file-load part (data processed 4, block number 4). Both parts start at
// offset 10: with 12 bytes after the header both are read, the file-start
// part from the first four bytes of the file-load part. That overlap is what
// the boards' bytes mean and is kept.
//
// Client packet: command (2), session (4), then for file-start the file size
// (4) and the name with its zero, for file-load the block number (4) and one
// byte per block element.

#include "lineif/record.h"
#include "messages/zurkgw.h"

namespace zurkgw {

constexpr int P1_SRV_ACK = 0x2001;

// Status codes of the packers.
constexpr int P1_ERR_COMMAND = -3;  // not a command of this direction
constexpr int P1_ERR_SIZE = -4;     // does not fit in the record's 1400 bytes
constexpr int P1_ERR_PAYLOAD = -5;  // too few bytes, or a payload of another command

// Reads the server packet in record.p1 into `packet`: 0 for an
// acknowledgement with its result, P1_ERR_COMMAND for another command (the
// payload keeps no alternative), P1_ERR_PAYLOAD for too few bytes.
int p1_srv_proto_unpack(ZURKGW::ProtoZurkPacketP1ServerPacket& packet, const lineif::s_data_cmd& record);

// Packs the client packet into record.p1: the byte count when positive,
// else one of the P1_ERR_ codes with p1.payload_size 0.
int p1_cln_proto_pack(const ZURKGW::ProtoZurkPacketP1ClientPacket& packet, lineif::s_data_cmd& record);

} // namespace zurkgw

#endif
