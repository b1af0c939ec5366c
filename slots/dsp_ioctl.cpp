/*
 * Serve looks an ioctl's alternative up in a table of rows and runs the row's operation on the
 * tone or voice receiver. It does so only when the caller's bit set takes that alternative and the
 * caller passed the receiver the row needs. Every other case yields no answer, so the slot kind
 * handles the ioctl itself. The table is the only state and is never written.
 */
#include "slots/dsp_ioctl.h"

#include "board/dsproc_receiver.h"
#include "board/tonec_receiver.h"
#include "messages/term.h"

namespace DspIoctl {
namespace {

using Hardware::DSProcReceiver;
using Hardware::TonecReceiver;

using ToneAction = bool (*)(const P&, TonecReceiver&);
using VoiceAction = bool (*)(const P&, DSProcReceiver&);

// One row of the mapping: the alternative and the operation on the one
// receiver it needs.
struct Row {
    // This is the alternative index of LGCP::IoctlParams, which is also its bit position in a Set.
    int alternative;
    // Every row sets exactly one of tone and voice and leaves the other null.
    ToneAction tone;
    VoiceAction voice;
};

// Each alternative appears in one row only, so the first match is the only match.
const Row rows[] = {
    {P::echoSuppressor::id, [](const P& p, TonecReceiver& r) { return r.echoCancel(p.get_echoSuppressor()); }, nullptr},
    {P::dtmf_enable::id, [](const P& p, TonecReceiver& r) { return r.enableDTMF(p.get_dtmf_enable()); }, nullptr},
    {P::dtmf_reject_enable::id,
     [](const P& p, TonecReceiver& r) { return r.enableDTMFReject(p.get_dtmf_reject_enable()); }, nullptr},
    {P::dtmf_reject_disable::id, [](const P&, TonecReceiver& r) { return r.enableDTMFReject(false); }, nullptr},
    {P::activateWaitTone::id,
     [](const P&, TonecReceiver& r) {
         r.activateAudibleCall();
         return true;
     },
     nullptr},
    {P::deactivateWaitTone::id,
     [](const P&, TonecReceiver& r) {
         r.cancelAudibleCall();
         return true;
     },
     nullptr},
    {P::translateDTMF::id,
     [](const P& p, TonecReceiver& r) {
         r.translateDTMF(p.get_translateDTMF());
         return true;
     },
     nullptr},
    {P::dtmf_params::id, [](const P& p, TonecReceiver& r) { return r.configureDTMF(p.get_dtmf_params()); }, nullptr},
    // Ends a DTMF string being sent: false when none was.
    {P::dtmf_disable::id, [](const P&, TonecReceiver& r) { return r.disableToneGenerator(false); }, nullptr},
    {P::iva_enable::id, [](const P& p, TonecReceiver& r) { return r.enableIVA(p.get_iva_enable()); }, nullptr},
    {P::iva_params::id, [](const P& p, TonecReceiver& r) { return r.configureIVA(p.get_iva_params()); }, nullptr},
    // One tone: the generator's second frequency and amplitude stay 0.
    {P::tone_gen_enable::id,
     [](const P& p, TonecReceiver& r) {
         const LGCP::ToneGenerator& tone = p.get_tone_gen_enable();
         // The generator is stopped with the same call dtmf_disable uses before the new tone
         // starts.
         r.disableToneGenerator(false);
         // The casts keep the low 16 bits, so a value of 70000 reaches the driver as 4464.
         r.enableToneGenerator(static_cast<unsigned short>(tone.get_freq().getValue()), 0,
                               static_cast<unsigned short>(tone.get_amp().getValue()), 0);
         return true;
     },
     nullptr},
    {P::tone_gen_disable::id,
     [](const P&, TonecReceiver& r) {
         r.disableToneGenerator(true);
         return true;
     },
     nullptr},
    {P::selcal::id,
     [](const P& p, TonecReceiver& r) {
         r.translateSelcal(p.get_selcal());
         return true;
     },
     nullptr},
    {P::vad_enable::id, nullptr, [](const P& p, DSProcReceiver& r) { return r.enableVAD(p.get_vad_enable()); }},
    {P::vad_disable::id, nullptr, [](const P&, DSProcReceiver& r) { return r.disableVAD(); }},
    {P::vad_params::id, nullptr, [](const P& p, DSProcReceiver& r) { return r.configureVAD(p.get_vad_params()); }},
    {P::sd_enable::id, nullptr, [](const P& p, DSProcReceiver& r) { return r.enableSD(p.get_sd_enable()); }},
    {P::sd_disable::id, nullptr, [](const P&, DSProcReceiver& r) { return r.disableSD(); }},
    {P::sd_params::id, nullptr, [](const P&, DSProcReceiver& r) { return r.configureSD(); }},
    // The driver takes one octet: the low octet of the value, two's
    // complement for a negative gain.
    {P::rx_gain::id, nullptr,
     [](const P& p, DSProcReceiver& r) {
         // For a gain of -6, the mask gives 0xFA (250), the two's complement octet.
         r.configureRxGain(static_cast<uint8_t>(p.get_rx_gain().get_gainDB().getValue() & 0xFF));
         return true;
     }},
    {P::tone_filter::id, nullptr,
     [](const P& p, DSProcReceiver& r) {
         const LGCP::ToneFilter& filter = p.get_tone_filter();
         r.configureToneFilter(static_cast<unsigned>(filter.get_freq().getValue()), filter.get_enable() ? 1u : 0u,
                               filter.get_duration_th_msec().getValue(), filter.get_det_level_dB().getValue());
         return true;
     }},
    {P::delays::id, nullptr,
     [](const P& p, DSProcReceiver& r) {
         const LGCP::Delays& delays = p.get_delays();
         // An absent rx or tx goes to the driver as 0.
         r.configureDelays(delays.rx_isPresent() ? static_cast<unsigned>(delays.get_rx().getValue()) : 0u,
                           delays.tx_isPresent() ? static_cast<unsigned>(delays.get_tx().getValue()) : 0u);
         return true;
     }},
};

} // namespace

std::optional<bool> Serve(const LGCP::IoctlParams& params, Set taken, TonecReceiver* tone, DSProcReceiver* voice)
{
    const int alternative = params.currentSelection();
    // An unknown extension (-2) or nothing selected (-1) is no DSP ioctl.
    if (alternative < 0 || alternative >= 64 || !(taken & (Set(1) << alternative)))
        return std::nullopt;
    for (const Row& row : rows) {
        if (row.alternative != alternative)
            continue;
        // A matching row whose receiver the slot does not carry (null) falls to nullopt, and the
        // slot answers itself.
        if (row.tone && tone)
            return row.tone(params, *tone);
        if (row.voice && voice)
            return row.voice(params, *voice);
        return std::nullopt;
    }
    // This is reached when the alternative is in `taken` but has no row, that is, when the set has
    // a bit outside All.
    return std::nullopt;
}

} // namespace DspIoctl
