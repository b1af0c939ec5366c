#ifndef KELVORD_RADIO_RADIO_RECORDS_H
#define KELVORD_RADIO_RADIO_RECORDS_H

#include "messages/term.h"
#include "radio/radio_state.h"

// The radio state and the controller's radio records of TERM.
//
//   controller                         radio state
//   ZurkRadioStatus (create, full)  -> DecodeASN: type 0, every field it has
//   ZurkRadioModifier (ioctl)       -> DecodeASN: the alternative's type and fields
//   RtpRadioRequest (signal)        <- EncodeASN: status from the radio state,
//                                      request from the packet just accepted
//
// The twenty alternatives of RadioModifierParams stand one to one for the
// twenty packet types; the one-flag alternatives follow the packet names,
// so gw-set-sh, gw-set-pwr, gw-set-rv, gw-set-resv (4..7) are the types 6,
// 7, 5, 8. Every alternative that carries flags carries all twelve.
//
// Decimal numbers travel as text, written with "%4.6f" and read with atof
// (0.0 for a text that is no number); addresses as dotted text, read with
// inet_addr (255.255.255.255 for a text that is no address).
//
// A number that none of the values of its TERM enumeration holds (a far
// end's squelch above 2, RTE above 7, or a standby state other than -1, 0
// and 1) is reported as the enumeration's "not configured" value (no-config,
// or not-use for the standby states): the controller's coder could not
// encode it, and the whole signal would be lost with it.
//
// None of the conversions fails or logs; each returns 0.

namespace ZurkRadio {

// The request's status becomes the zurk status built from the state.
int EncodeStatusASN(const ZurkRadioState& state, TERM::RtpRadioRequest& request);
// The status from the radio state, and the request (then present) from the
// received state: the report of one accepted packet.
int EncodeASN(const ZurkRadioState& radioState, const ZurkRadioState& received, TERM::RtpRadioRequest& request);
// The controller's change into the state; the fields it does not carry keep
// their values. A modifier without one of the twenty alternatives leaves
// type 0 and sets only the sender fields.
int DecodeASN(const TERM::ZurkRadioModifier& modifier, ZurkRadioState& state);
// The controller's full state into the state (type 0); the talker, the
// caller ID, the radio quality and the sender fields keep their values.
int DecodeASN(const TERM::ZurkRadioStatus& status, ZurkRadioState& state);

} // namespace ZurkRadio

#endif
