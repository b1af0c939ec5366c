// One GGS channel's signalling settings between the record's union and the
// packet's CHOICE, both ways. The alternative's index is the signalling type.

#include "zurkgw/bridge.h"

namespace zurkgw {

using lineif::u_ggs_analog_channel;
using lineif::u_ggs_digital_channel;

namespace {

// Highest alternative index known in either direction; the decoders reject 0 and anything above it
// before their switch, which therefore has no default.
constexpr std::uint16_t MAX_TYPE = 13;

// ---- record to packet ----

template <class Alt, class Member> void put_common(Alt& a, const Member& m)
{
    // Shared by the digital alternatives: any nonzero record flag becomes true, so a flag of 2
    // comes back from get_common as 1.
    a.set_ec(m.flag_enable_ec != 0);
    a.set_duplex(m.ggs_mode != 0);
    a.set_agc(m.flag_agc_rx != 0);
}

// The three VAD values go to the packet as they are; delay_rx is left to the caller, through
// put_vad_only, put_vad_delay or the case itself.
template <class Alt, class Member> void put_vad(Alt& a, const Member& m)
{
    put_common(a, m);
    a.set_vad_timeout(m.vad_timeout);
    a.set_vad_window(m.vad_window);
    a.set_vad_detector_level(m.vad_det_level);
}

// For record members without a receive delay: the packet's delay_rx is still set, always to 0.
template <class Alt> void put_vad_only(Alt& a, const u_ggs_digital_channel::s_vad& m)
{
    put_vad(a, m);
    a.set_delay_rx(0);
}

// For record members that carry their own delay_rx.
template <class Alt> void put_vad_delay(Alt& a, const u_ggs_digital_channel::s_vad_delay& m)
{
    put_vad(a, m);
    a.set_delay_rx(m.delay_rx);
}

// The analog side's common pair; agc comes from flag_agc_state here, not from flag_agc_rx as on
// the digital side.
template <class Alt, class Member> void put_analog(Alt& a, const Member& m)
{
    a.set_agc(m.flag_agc_state != 0);
    a.set_duplex(m.ggs_mode != 0);
}

// ---- packet to record ----

template <class Member, class Alt> void get_common(Member& m, const Alt& a)
{
    // Booleans come back only as 0 or 1, whatever nonzero value was sent.
    m.flag_enable_ec = a.get_ec() ? 1 : 0;
    m.flag_agc_rx = a.get_agc() ? 1 : 0;
    m.ggs_mode = a.get_duplex() ? 1 : 0;
}

// Narrowing by static_cast wraps values out of range: a vad_timeout of 70000 becomes 4464, a
// detector level of 300 becomes 44.
template <class Member, class Alt> void get_vad(Member& m, const Alt& a)
{
    get_common(m, a);
    m.vad_timeout = static_cast<std::uint16_t>(a.get_vad_timeout().getValue());
    m.vad_window = static_cast<std::uint16_t>(a.get_vad_window().getValue());
    m.vad_det_level = static_cast<std::uint8_t>(a.get_vad_detector_level().getValue());
}

template <class Member, class Alt> void get_vad_delay(Member& m, const Alt& a)
{
    get_vad(m, a);
    // No explicit cast: the value converts implicitly to the type of the record's delay_rx.
    m.delay_rx = a.get_delay_rx().getValue();
}

template <class Member, class Alt> void get_analog(Member& m, const Alt& a)
{
    m.flag_agc_state = a.get_agc() ? 1 : 0;
    m.ggs_mode = a.get_duplex() ? 1 : 0;
}

// Narrowing helpers for the decoders; u16 of 65537 gives 1 and u8 of 256 gives 0.
std::uint16_t u16(const ASN1::INTEGER& v) { return static_cast<std::uint16_t>(v.getValue()); }
std::int16_t s16(const ASN1::INTEGER& v) { return static_cast<std::int16_t>(v.getValue()); }
std::uint8_t u8(const ASN1::INTEGER& v) { return static_cast<std::uint8_t>(v.getValue()); }

} // namespace

// Selects the alternative whose index equals type, fills it from the union member of that index,
// and returns type unchanged; a null settings pointer leaves choice untouched.
std::uint16_t ProtoZurkEncodeGGSDigitalChannelASN(const u_ggs_digital_channel* settings,
                                                  ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingDigital& choice,
                                                  std::uint16_t type)
{
    if (settings == nullptr)
        return type;
    const auto& s = *settings;
    switch (type) {
    case 1: put_vad_only(choice.select_dc(), s.dc); break;
    // Tone is the fullest alternative: the VAD values, levels, the record's own delay and both
    // call and busy tone settings.
    case 2: {
        auto& a = choice.select_tone();
        put_vad(a, s.tone);
        a.set_signal_level(s.tone.signal_level);
        a.set_detector_level(s.tone.detector_level);
        a.set_delay_rx(s.tone.delay_rx);
        a.set_call_freq(s.tone.call_freq);
        a.set_call_duration(s.tone.call_duration);
        a.set_busy_freq(s.tone.busy_freq);
        a.set_busy_duration(s.tone.busy_duration);
        break;
    }
    case 3: put_vad_delay(choice.select_voice(), s.voice); break;
    // The record's DTMF generator settings; the delay goes as 0, and the decoder never reads it
    // back for this alternative.
    case 4: {
        auto& a = choice.select_fxo();
        put_vad(a, s.fxo);
        a.set_dtmf_signal_level(s.fxo.dtmf_signal_level);
        a.set_dtmf_mark_time(s.fxo.dtmf_mark_time);
        a.set_dtmf_space_time(s.fxo.dtmf_space_time);
        a.set_delay_rx(0);
        break;
    }
    // DTMF detector settings; a nonzero flag_enable_dtmf becomes true, and dtmf_det_space fills
    // the minimum space time.
    case 5: {
        auto& a = choice.select_fxs();
        put_vad(a, s.fxs);
        a.set_dtmf_detector(s.fxs.flag_enable_dtmf != 0);
        a.set_dtmf_detector_level(s.fxs.dtmf_det_level);
        a.set_dtmf_detector_mark_min_time(s.fxs.dtmf_det_mark_min);
        a.set_dtmf_detector_mark_max_time(s.fxs.dtmf_det_mark_max);
        a.set_dtmf_detector_space_min_time(s.fxs.dtmf_det_space);
        a.set_delay_rx(0);
        break;
    }
    case 6: put_vad_only(choice.select_mb(), s.mb); break;
    // Interval and level settings plus the record's own delay.
    case 7: {
        auto& a = choice.select_iva();
        put_vad(a, s.iva);
        a.set_trans_interval(s.iva.trans_interval);
        a.set_detector_interval(s.iva.detector_interval);
        a.set_detector_level(s.iva.detector_level);
        a.set_signal_level(s.iva.signal_level);
        a.set_delay_rx(s.iva.delay_rx);
        break;
    }
    case 8: put_vad_only(choice.select_dpu60(), s.dpu60); break;
    case 9: put_vad_only(choice.select_dpua(), s.dpua); break;
    case 10: put_vad_delay(choice.select_dpuvi(), s.dpuvi); break;
    case 11: put_vad_only(choice.select_prb(), s.prb); break;
    case 12: put_vad_delay(choice.select_emvi(), s.emvi); break;
    // Uses tone's fields, but the record has no call or busy settings, so these go as 0; the
    // decoder reads back only the two levels.
    case 13: {
        auto& a = choice.select_dzh1();
        put_vad(a, s.dzh1);
        a.set_signal_level(s.dzh1.signal_level);
        a.set_detector_level(s.dzh1.detector_level);
        a.set_delay_rx(s.dzh1.delay_rx);
        a.set_call_freq(0);
        a.set_call_duration(0);
        a.set_busy_freq(0);
        a.set_busy_duration(0);
        break;
    }
    // Any type outside 1 to 13, 0 included, selects none and still returns type.
    default: choice.select_none(); break;
    }
    return type;
}

// Same dispatch as the digital encoder; alternatives 1 to 3 and 7 to 13 carry only agc and duplex.
std::uint16_t ProtoZurkEncodeGGSAnalogChannelASN(const u_ggs_analog_channel* settings,
                                                 ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog& choice,
                                                 std::uint16_t type)
{
    if (settings == nullptr)
        return type;
    const auto& s = *settings;
    switch (type) {
    case 1: put_analog(choice.select_dc(), s.dc); break;
    case 2: put_analog(choice.select_tone(), s.tone); break;
    case 3: put_analog(choice.select_voice(), s.voice); break;
    // Pulse dialling, flash, seize and ring timing, copied from the record as they are.
    case 4: {
        auto& a = choice.select_fxo();
        put_analog(a, s.fxo);
        a.set_pulse_make(s.fxo.pulse_make);
        a.set_pulse_break(s.fxo.pulse_break);
        a.set_pulse_pause(s.fxo.pulse_pause);
        a.set_flash(s.fxo.flash);
        a.set_seize(s.fxo.seize);
        a.set_ring_det(s.fxo.ring_det);
        a.set_ring_off(s.fxo.ring_off);
        break;
    }
    // Pulse detection timing plus ring sequence and form; a nonzero flag_pulse_det becomes true.
    case 5: {
        auto& a = choice.select_fxs();
        put_analog(a, s.fxs);
        a.set_pulse_detector(s.fxs.flag_pulse_det != 0);
        a.set_pulse_make_det(s.fxs.pulse_make_det);
        a.set_pulse_break_det(s.fxs.pulse_break_det);
        a.set_pulse_pause_det(s.fxs.pulse_pause_det);
        a.set_flash_det(s.fxs.flash_det);
        a.set_seize_det(s.fxs.seize_det);
        a.set_ring_seq(s.fxs.ring_seq);
        a.set_ring_form(s.fxs.ring_form);
        break;
    }
    // Ring detection, off time and form only.
    case 6: {
        auto& a = choice.select_mb();
        put_analog(a, s.mb);
        a.set_ring_det(s.mb.ring_det);
        a.set_ring_off(s.mb.ring_off);
        a.set_ring_form(s.mb.ring_form);
        break;
    }
    case 7: put_analog(choice.select_iva(), s.iva); break;
    case 8: put_analog(choice.select_dpu60(), s.dpu60); break;
    case 9: put_analog(choice.select_dpua(), s.dpua); break;
    case 10: put_analog(choice.select_dpuvi(), s.dpuvi); break;
    case 11: put_analog(choice.select_prb(), s.prb); break;
    case 12: put_analog(choice.select_emvi(), s.emvi); break;
    case 13: put_analog(choice.select_dzh1(), s.dzh1); break;
    default: choice.select_none(); break;
    }
    return type;
}

// Returns 0 and leaves the record untouched when type is outside 1 to 13 or the packet selects
// another alternative; otherwise only the matching union member is written and type is returned.
// Type 4 against a packet that selects tone gives 0.
std::uint16_t ProtoZurkDecodeGGSDigitalChannelASN(u_ggs_digital_channel* settings,
                                                  const ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingDigital& choice,
                                                  std::uint16_t type)
{
    // A null record returns type without any check of the packet.
    if (settings == nullptr)
        return type;
    // Each case below dereferences its find_ result unchecked, relying on this test that the
    // current selection equals type.
    if (type == 0 || type > MAX_TYPE || choice.currentSelection() != type)
        return 0;
    auto& s = *settings;
    switch (type) {
    // dc has no delay in the record, so the packet's delay_rx is ignored.
    case 1: get_vad(s.dc, *choice.find_dc()); break;
    case 2: {
        // The delay comes back through get_vad_delay, matching the encoder, which sends the
        // record's delay for tone.
        const auto& a = *choice.find_tone();
        get_vad_delay(s.tone, a);
        s.tone.signal_level = s16(a.get_signal_level());
        s.tone.detector_level = s16(a.get_detector_level());
        s.tone.call_freq = u16(a.get_call_freq());
        s.tone.call_duration = u16(a.get_call_duration());
        s.tone.busy_freq = u16(a.get_busy_freq());
        s.tone.busy_duration = u16(a.get_busy_duration());
        break;
    }
    case 3: get_vad_delay(s.voice, *choice.find_voice()); break;
    case 4: {
        // The packet's delay_rx is ignored for fxo; the encoder always sends 0 there.
        const auto& a = *choice.find_fxo();
        get_vad(s.fxo, a);
        s.fxo.dtmf_signal_level = s16(a.get_dtmf_signal_level());
        s.fxo.dtmf_mark_time = u16(a.get_dtmf_mark_time());
        s.fxo.dtmf_space_time = u16(a.get_dtmf_space_time());
        break;
    }
    case 5: {
        const auto& a = *choice.find_fxs();
        get_vad(s.fxs, a);
        s.fxs.flag_enable_dtmf = a.get_dtmf_detector() ? 1 : 0;
        s.fxs.dtmf_det_level = s16(a.get_dtmf_detector_level());
        s.fxs.dtmf_det_mark_min = u16(a.get_dtmf_detector_mark_min_time());
        s.fxs.dtmf_det_mark_max = u16(a.get_dtmf_detector_mark_max_time());
        s.fxs.dtmf_det_space = u16(a.get_dtmf_detector_space_min_time());
        break;
    }
    case 6: get_vad(s.mb, *choice.find_mb()); break;
    case 7: {
        const auto& a = *choice.find_iva();
        get_vad_delay(s.iva, a);
        s.iva.trans_interval = u16(a.get_trans_interval());
        s.iva.detector_interval = u16(a.get_detector_interval());
        s.iva.detector_level = s16(a.get_detector_level());
        s.iva.signal_level = s16(a.get_signal_level());
        break;
    }
    case 8: get_vad(s.dpu60, *choice.find_dpu60()); break;
    case 9: get_vad(s.dpua, *choice.find_dpua()); break;
    case 10: get_vad_delay(s.dpuvi, *choice.find_dpuvi()); break;
    case 11: get_vad(s.prb, *choice.find_prb()); break;
    case 12: get_vad_delay(s.emvi, *choice.find_emvi()); break;
    case 13: {
        // Call and busy values in the packet are ignored; the record holds only the two levels.
        const auto& a = *choice.find_dzh1();
        get_vad_delay(s.dzh1, a);
        s.dzh1.signal_level = s16(a.get_signal_level());
        s.dzh1.detector_level = s16(a.get_detector_level());
        break;
    }
    }
    return type;
}

std::uint16_t ProtoZurkDecodeGGSAnalogChannelASN(u_ggs_analog_channel* settings,
                                                 const ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog& choice,
                                                 std::uint16_t type)
{
    if (settings == nullptr)
        return type;
    // Same selection check as the digital decoder, for the same unchecked dereferences.
    if (type == 0 || type > MAX_TYPE || choice.currentSelection() != type)
        return 0;
    auto& s = *settings;
    switch (type) {
    case 1: get_analog(s.dc, *choice.find_dc()); break;
    case 2: get_analog(s.tone, *choice.find_tone()); break;
    case 3: get_analog(s.voice, *choice.find_voice()); break;
    case 4: {
        const auto& a = *choice.find_fxo();
        get_analog(s.fxo, a);
        // Make and break times narrow to 8 bits, so 256 becomes 0; the longer times narrow to 16
        // bits.
        s.fxo.pulse_make = u8(a.get_pulse_make());
        s.fxo.pulse_break = u8(a.get_pulse_break());
        s.fxo.pulse_pause = u16(a.get_pulse_pause());
        s.fxo.flash = u16(a.get_flash());
        s.fxo.seize = u16(a.get_seize());
        s.fxo.ring_det = u16(a.get_ring_det());
        s.fxo.ring_off = u16(a.get_ring_off());
        break;
    }
    case 5: {
        const auto& a = *choice.find_fxs();
        get_analog(s.fxs, a);
        s.fxs.flag_pulse_det = a.get_pulse_detector() ? 1 : 0;
        s.fxs.pulse_make_det = u8(a.get_pulse_make_det());
        s.fxs.pulse_break_det = u8(a.get_pulse_break_det());
        s.fxs.pulse_pause_det = u16(a.get_pulse_pause_det());
        s.fxs.flash_det = u16(a.get_flash_det());
        s.fxs.seize_det = u16(a.get_seize_det());
        // Ring sequence and form narrow to 8 bits.
        s.fxs.ring_seq = u8(a.get_ring_seq());
        s.fxs.ring_form = u8(a.get_ring_form());
        break;
    }
    case 6: {
        const auto& a = *choice.find_mb();
        get_analog(s.mb, a);
        s.mb.ring_det = u16(a.get_ring_det());
        s.mb.ring_off = u16(a.get_ring_off());
        s.mb.ring_form = u8(a.get_ring_form());
        break;
    }
    case 7: get_analog(s.iva, *choice.find_iva()); break;
    case 8: get_analog(s.dpu60, *choice.find_dpu60()); break;
    case 9: get_analog(s.dpua, *choice.find_dpua()); break;
    case 10: get_analog(s.dpuvi, *choice.find_dpuvi()); break;
    case 11: get_analog(s.prb, *choice.find_prb()); break;
    case 12: get_analog(s.emvi, *choice.find_emvi()); break;
    case 13: get_analog(s.dzh1, *choice.find_dzh1()); break;
    }
    return type;
}

} // namespace zurkgw
