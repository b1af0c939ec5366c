#include "slots/slot.h"

#include "board/dsproc_receiver.h"
#include "board/rtp_driver.h"
#include "board/tonec_receiver.h"

#include <cstdio>
#include <iostream>

// The engines report in their own records; the controller sees one signal
// form per kind of event, whichever slot kind carries the engine.

namespace {

// Flag bits of a voice-processing flags record (bit 0 least significant).
constexpr uint32_t FlagVadRx = 1u << 29;
constexpr uint32_t FlagVadTx = 1u << 30;
constexpr uint32_t FlagSelcal = 1u << 31;

constexpr int ToneCodeCed = 17;
constexpr int ToneCodeCng = 18;
constexpr int MaxDtmfCode = 127;
constexpr int MaxIvaCode = 20;
constexpr int IvaRingOff = 21;

constexpr uint32_t RtpEventPacketDetector = 1;

}  // namespace

void Slot::processTonecEvent(const Hardware::TonecEventParams& params)
{
    // The driver's code word is signed: IVA codes sit in its upper bits.
    const int code = static_cast<int32_t>(params.code);
    LGCP::TonecEvent event;
    // The timestamp goes out as the 32-bit word it is on the board, so a time
    // past 2^31 reads as negative there and here alike.
    event.set_timestamp(static_cast<int32_t>(params.timestamp));
    LGCP::TonecCode& tone = event.set_event();
    // Fax tones first: their codes would otherwise pass for DTMF codes.
    if (code == ToneCodeCed) {
        tone.select_ced();
    } else if (code == ToneCodeCng) {
        tone.select_cng();
    } else if (code >= 0 && code <= MaxDtmfCode) {
        tone.select_dtmf(static_cast<unsigned>(code));
    } else {
        const int iva = code >> 8;  // arithmetic shift: a negative code stays negative
        if (iva >= 1 && iva <= MaxIvaCode) {
            tone.select_iva().select_code(static_cast<unsigned>(iva));
        } else if (iva == IvaRingOff) {
            tone.select_iva().select_ringoff();
        } else {
            std::cerr << "bad DTMF code, ignored." << std::endl;
            return;
        }
    }
    OnTonecEvent(event);
}

void Slot::processToneGenEvent()
{
    LGCP::TonecEvent event;
    event.set_timestamp(0);
    event.set_event().select_dtmfDone();
    OnTonecEvent(event);
}

void Slot::processVADEvent(const Hardware::DSProcVADEvent& ev)
{
    LGCP::VADEvent event;
    if (ev.vad_rx >= 0)
        event.set_vad_rx(ev.vad_rx > 0);
    if (ev.vad_tx >= 0)
        event.set_vad_tx(ev.vad_tx > 0);
    if (!event.vad_rx_isPresent() && !event.vad_tx_isPresent()) {
        std::cerr << "bad VAD event, ignored." << std::endl;
        return;
    }
    OnVADEvent(event);
}

void Slot::processToneFltEvent(const dsproc_tone_event* ev)
{
    LGCP::TonecEvent event;
    event.set_timestamp(0);
    LGCP::TonePresence& presence = event.set_event().select_tone_presence();
    presence.set_freq(static_cast<int32_t>(ev->freq));
    presence.set_presence(ev->presence != 0);
    OnTonecEvent(event);
}

void Slot::processFlagsEvent(const dsproc_flags_event* ev)
{
    if (ev->mask & (FlagVadRx | FlagVadTx)) {
        LGCP::VADEvent event;
        if (ev->mask & FlagVadRx)
            event.set_vad_rx((ev->flags & FlagVadRx) != 0);
        if (ev->mask & FlagVadTx)
            event.set_vad_tx((ev->flags & FlagVadTx) != 0);
        OnVADEvent(event);
    }
    if (ev->mask & FlagSelcal) {
        LGCP::SelcalEvent event;
        event.set_in_progress((ev->flags & FlagSelcal) != 0);
        SendSignal(LGCP::Signal(LGCP::Signal::selcal::id, event));
    }
}

void Slot::processBSSEvent(const dsproc_bss_event* ev)
{
    // A huge score prints longer than the buffer and is cut, never overrun.
    char score[31];
    std::snprintf(score, sizeof score, "%4.6f", static_cast<double>(ev->score));
    LGCP::BSSEvent event;
    event.set_score(score);
    SendSignal(LGCP::Signal(LGCP::Signal::bss::id, event));
}

void Slot::processSDEvent(const Hardware::DSProcSDEvent& ev)
{
    if (ev.sd_rx < 0) {
        std::cerr << "bad SD event, ignored." << std::endl;
        return;
    }
    LGCP::SDEvent event;
    event.set_sd_rx(ev.sd_rx > 0);
    OnSDEvent(event);
}

void Slot::processRtpEvent(const rtp_event& ev)
{
    if (ev.type != RtpEventPacketDetector)
        return;
    LGCP::RtpEvent event;
    LGCP::RtpPDEvent& pd = event.select_pd();
    pd.set_value(static_cast<int32_t>(ev.value));
    pd.set_timeout(static_cast<int32_t>(ev.timeout));
    OnRtpEvent(event);
}
