#ifndef KELVORD_SLOTS_DSP_IOCTL_H
#define KELVORD_SLOTS_DSP_IOCTL_H

#include "messages/lgcp.h"

#include <cstdint>
#include <optional>

namespace Hardware {
class TonecReceiver;
class DSProcReceiver;
} // namespace Hardware

// The controller's ioctl alternatives for the board's DSP engines (tone and
// DTMF detection and generation, DTMF strings, VAD, SD, gain, delays, tone
// filters), mapped once onto the operations of the tone receiver and the
// voice-processing receiver that a slot kind carries on its timeslot.
//
// Every slot kind on the engines takes its own set of these alternatives and
// answers every other one itself (or unsupported); an alternative means the
// same operation for every kind that takes it:
//
//   alternative          receiver operation                               answer
//   echoSuppressor b     tone echoCancel(b)                               its result
//   dtmf-enable b        tone enableDTMF(b)                               its result
//   dtmf-reject-enable b tone enableDTMFReject(b)                         its result
//   dtmf-reject-disable  tone enableDTMFReject(false)                     its result
//   activateWaitTone     tone activateAudibleCall()                       true
//   deactivateWaitTone   tone cancelAudibleCall()                         true
//   translateDTMF p      tone translateDTMF(p)                            true
//   dtmf-params p        tone configureDTMF(p)                            its result
//   dtmf-disable         tone disableToneGenerator(false): ends a string  its result
//   iva-enable b         tone enableIVA(b)                                its result
//   iva-params p         tone configureIVA(p)                             its result
//   tone-gen-enable g    tone disableToneGenerator(false), then           true
//                        enableToneGenerator(freq, 0, amp, 0), 16 bits each
//   tone-gen-disable     tone disableToneGenerator(true)                  true
//   selcal c             tone translateSelcal(c)                          true
//   vad-enable b         voice enableVAD(b)                               its result
//   vad-disable          voice disableVAD()                               its result
//   vad-params p         voice configureVAD(p)                            its result
//   sd-enable b          voice enableSD(b)                                its result
//   sd-disable           voice disableSD()                                its result
//   sd-params            voice configureSD() (the command's value unused) its result
//   rx-gain g            voice configureRxGain(low octet of gainDB)       true
//   tone-filter f        voice configureToneFilter(freq, enable,          true
//                        duration-th-msec, det-level-dB)
//   delays d             voice configureDelays(rx, tx), absent as 0       true
//
// A slot kind adopts it in one line at the head of its Ioctl:
//
//     if (auto answer = DspIoctl::Serve(params, DspIoctl::MixerInput, this, this))
//         return *answer;
namespace DspIoctl {

// A set of alternatives, one bit per alternative index of LGCP::IoctlParams.
using Set = uint64_t;

constexpr Set Of(std::initializer_list<int> alternatives)
{
    Set set = 0;
    for (int alternative : alternatives)
        set |= Set(1) << alternative;
    return set;
}

using P = LGCP::IoctlParams;

// Every alternative the mapping knows.
constexpr Set All = Of({P::echoSuppressor::id, P::dtmf_enable::id, P::dtmf_reject_enable::id,
                        P::dtmf_reject_disable::id, P::activateWaitTone::id, P::deactivateWaitTone::id,
                        P::translateDTMF::id, P::dtmf_params::id, P::dtmf_disable::id, P::iva_enable::id,
                        P::iva_params::id, P::tone_gen_enable::id, P::tone_gen_disable::id, P::selcal::id,
                        P::vad_enable::id, P::vad_disable::id, P::vad_params::id, P::sd_enable::id,
                        P::sd_disable::id, P::sd_params::id, P::rx_gain::id, P::tone_filter::id, P::delays::id});

// The sets of the slot kinds on the engines. The RTP slot (and the radio RTP
// slot, which passes its other ioctls to it) switches detection with the
// booleans and drives the audible call and SELCAL; the mixer input detects;
// the mixer output generates, and so takes the disables that end a string.
constexpr Set RtpSlot = Of({P::echoSuppressor::id, P::dtmf_enable::id, P::dtmf_reject_enable::id,
                            P::activateWaitTone::id, P::deactivateWaitTone::id, P::translateDTMF::id,
                            P::dtmf_params::id, P::vad_enable::id, P::vad_disable::id, P::vad_params::id,
                            P::sd_enable::id, P::sd_disable::id, P::sd_params::id, P::rx_gain::id,
                            P::tone_filter::id, P::selcal::id});
constexpr Set MixerInput = Of({P::echoSuppressor::id, P::dtmf_enable::id, P::dtmf_reject_enable::id,
                               P::translateDTMF::id, P::dtmf_params::id, P::vad_enable::id, P::vad_disable::id,
                               P::vad_params::id, P::sd_enable::id, P::sd_disable::id, P::sd_params::id,
                               P::iva_enable::id, P::iva_params::id, P::rx_gain::id, P::tone_filter::id,
                               P::delays::id});
constexpr Set MixerOutput = Of({P::dtmf_reject_disable::id, P::translateDTMF::id, P::dtmf_params::id,
                                P::dtmf_disable::id, P::vad_enable::id, P::vad_disable::id, P::vad_params::id,
                                P::sd_enable::id, P::sd_disable::id, P::sd_params::id, P::iva_enable::id,
                                P::tone_filter::id, P::tone_gen_enable::id, P::tone_gen_disable::id,
                                P::delays::id});

// The answer to the ioctl when its alternative is in `taken` and the slot
// carries the receiver it needs; nothing when the slot kind must answer it
// itself. A receiver the kind does not carry is null.
std::optional<bool> Serve(const LGCP::IoctlParams& params, Set taken, Hardware::TonecReceiver* tone,
                          Hardware::DSProcReceiver* voice);

} // namespace DspIoctl

#endif
