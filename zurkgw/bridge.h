#ifndef KELVORD_ZURKGW_BRIDGE_H
#define KELVORD_ZURKGW_BRIDGE_H

// The bridge between line-interface records and the controller's ZURKGW
// packets. Board to controller: a record that the codec parsed from a board's
// frame (a DLI_ or ALI_ message) becomes a packet. Controller to board: a
// packet of a gateway message (GW_) becomes the record that the codec frames
// for the board. Both are plain functions without state.
//
// Conventions of both ways:
//  - decimal numbers of a record travel as text: "%4.6f" towards the
//    controller, atof towards the boards;
//  - an INTEGER goes into a record field by its low bits, an ENUMERATED by its
//    number, a BOOLEAN as 0/1; only the fields declared signed 16-bit are
//    sign-extended, the 32-bit delays and baud rates read as signed 32-bit;
//  - counts are capped at the record's arrays;
//  - `srcAddr` is the plain ZURKGW address number both ways; `dstAddr` is an
//    address mask in the record (1 lgw, 2 rgw, 4 dli, 8 ali) in both protocol
//    versions, mapped to and from the enumeration (a version-2 record is
//    mapped like a version-1 record, since records always carry masks).

#include "lineif/record.h"
#include "messages/zurkgw.h"

#include <cstdint>
#include <string>

namespace zurkgw {

// Board to controller. Writes the header and, for a board message with a
// payload mapping, replaces the payload. False (with the reason in `why`)
// when the record maps to no payload alternative: an id without mapping, a
// version/mode without a row, an unlisted radio command or state, a
// set-information code outside 1..3, a P1 server packet that is no
// acknowledgement. A false packet is not for the controller: a CHOICE
// without alternative would make PER refuse the whole batch it is in.
bool ProtoZurkEncodeASN(const lineif::s_data_cmd& record, ZURKGW::ProtoZurkPacket& packet,
                        std::string* why = nullptr);

// Controller to board. Clears the record, writes the header and fills the
// member of the message. False (with the reason in `why`) when the packet is
// refused: not a GW_ message, the payload alternative does not match the
// message, a configuration that matches no row, a radio command or state
// whose inner payload does not match it, a P1 client packet that does not
// pack. The record is not for the line then.
bool ProtoZurkDecodeASN(const ZURKGW::ProtoZurkPacket& packet, lineif::s_data_cmd& record,
                        std::string* why = nullptr);

// One GGS channel's signalling settings to the packet's CHOICE (board to
// controller): the alternative of the type (0 or above 13: none). A null
// pointer leaves the CHOICE. Returns the type.
std::uint16_t ProtoZurkEncodeGGSDigitalChannelASN(const lineif::u_ggs_digital_channel* settings,
                                                  ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingDigital& choice,
                                                  std::uint16_t type);
std::uint16_t ProtoZurkEncodeGGSAnalogChannelASN(const lineif::u_ggs_analog_channel* settings,
                                                 ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog& choice,
                                                 std::uint16_t type);

// The packet's CHOICE into one channel's settings (controller to board): the
// type when the CHOICE holds that type's alternative (1..13), else 0 with
// nothing written. A null pointer writes nothing and returns the type.
std::uint16_t ProtoZurkDecodeGGSDigitalChannelASN(lineif::u_ggs_digital_channel* settings,
                                                  const ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingDigital& choice,
                                                  std::uint16_t type);
std::uint16_t ProtoZurkDecodeGGSAnalogChannelASN(lineif::u_ggs_analog_channel* settings,
                                                 const ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog& choice,
                                                 std::uint16_t type);

// Whether the value holds a CHOICE without a known alternative anywhere.
bool hasUnselectedChoice(const ASN1::AbstractData& value);

} // namespace zurkgw

#endif
