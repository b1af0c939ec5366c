#ifndef KELVORD_SLOTS_SLOT_EVENT_RECORDS_H
#define KELVORD_SLOTS_SLOT_EVENT_RECORDS_H

// The engines' event records that the slot base turns into signals, declared
// only: a slot kind includes the headers of the engines it carries
// (board/tonec_receiver.h, board/dsproc_receiver.h, board/rtp_driver.h) and
// no others, and the slot base compiles against none of them.

namespace Hardware {
struct TonecEventParams;  // Hardware::TonecReceiver::Params
struct DSProcVADEvent;
struct DSProcSDEvent;
} // namespace Hardware

struct dsproc_tone_event;
struct dsproc_flags_event;
struct dsproc_bss_event;
struct rtp_event;

#endif
