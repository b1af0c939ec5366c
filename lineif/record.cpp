/*
 * Copies one payload member of the line-interface record into another of the same type, with one
 * function per member type. Each function checks both pointers, then either assigns the whole
 * struct or copies chosen fields one by one. Every path returns 0, so the return value never
 * carries an error. The functions share no state and need no order of calls.
 */
#include "lineif/record.h"

#include <cstring>

namespace lineif {

// The copiers copy field by field, and some leave fields out (a channel's
// serial-port settings, the trailing keep-alive flags, the line settings):
// what they leave is the destination's own.

int cpy_rac(s_ra_config* dst, const s_ra_config* src)
{
    // A null destination or source is not reported: the function still returns 0, so a caller
    // cannot tell a skipped copy from a done one.
    if (dst == nullptr || src == nullptr)
        return 0;
    dst->channels_count = src->channels_count;
    dst->gains_count = src->gains_count;
    dst->pattern_size = src->pattern_size;
    // Only channels[0] is touched, which is the single slot s_ra_config has.
    s_ra_config_channel& d = dst->channels[0];
    const s_ra_config_channel& s = src->channels[0];
    d.radio_type = s.radio_type;
    d.radio_conn = s.radio_conn;
    d.flag_agc1_tx_state = s.flag_agc1_tx_state;
    d.flag_agc2_rx_state = s.flag_agc2_rx_state;
    d.flag_mixer_doc_state = s.flag_mixer_doc_state;
    // The gain table is copied whole (2 × 11 = 22 bytes), and so is the pattern (64 bytes),
    // whatever gains_count and pattern_size hold; entries past the counts come along too.
    std::memcpy(&dst->gain, &src->gain, sizeof dst->gain);
    std::memcpy(dst->pattern, src->pattern, sizeof dst->pattern);
    return 0;
}

int cpy_raka(s_ra_keep_alive* dst, const s_ra_keep_alive* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    dst->id = src->id;
    dst->channels_count = src->channels_count;
    // KEEP_ALIVE_CHANNELS is 1, so channels[0] is the only slot there is.
    s_ra_keep_alive_channel& d = dst->channels[0];
    const s_ra_keep_alive_channel& s = src->channels[0];
    d.flag_ptt = s.flag_ptt;
    d.flag_self_hear = s.flag_self_hear;
    d.flag_radio_power = s.flag_radio_power;
    d.flag_radio_reserv = s.flag_radio_reserv;
    d.flag_detected_rx = s.flag_detected_rx;
    d.flag_detected_tx = s.flag_detected_tx;
    d.flag_sql = s.flag_sql;
    return 0;
}

int cpy_rdc(s_rd_config* dst, const s_rd_config* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    dst->channels_count = src->channels_count;
    s_rd_config_channel& d = dst->channels[0];
    const s_rd_config_channel& s = src->channels[0];
    // vad_window and vad_det_level are not among the copied channel fields and keep the
    // destination's values.
    d.radio_type = s.radio_type;
    d.radio_conn = s.radio_conn;
    d.radio_call = s.radio_call;
    d.rc_state = s.rc_state;
    d.detector_level = s.detector_level;
    d.signal_level = s.signal_level;
    d.vad_timeout = s.vad_timeout;
    d.flag_rc_mode = s.flag_rc_mode;
    d.flag_ptt_prio = s.flag_ptt_prio;
    d.flag_sql_prio = s.flag_sql_prio;
    d.flag_wire = s.flag_wire;
    d.flag_agc_rx = s.flag_agc_rx;
    d.flag_ng = s.flag_ng;
    d.snr = s.snr;
    d.delay_rx = s.delay_rx;
    d.delay_tx = s.delay_tx;
    return 0;
}

int cpy_rdka(s_rd_keep_alive* dst, const s_rd_keep_alive* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

int cpy_gac(s_ga_config* dst, const s_ga_config* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

int cpy_gdc(s_gd_config* dst, const s_gd_config* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    dst->channels_count = src->channels_count;
    dst->wire = src->wire;
    // Both slots are assigned whole, union of signalling settings included, even when
    // channels_count is below 2.
    for (int i = 0; i < 2; ++i)
        dst->channels[i] = src->channels[i];
    return 0;
}

int cpy_gaka(s_id_keep_alive* dst, const s_id_keep_alive* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    // s_id_keep_alive has only this field, so the copy covers the whole struct.
    dst->id = src->id;
    return 0;
}

int cpy_gdka(s_id_keep_alive* dst, const s_id_keep_alive* src)
{
    // Both keep-alives use s_id_keep_alive, so the same one-field copy serves them.
    return cpy_gaka(dst, src);
}

int cpy_ggc(s_gateway_config* dst, const s_gateway_config* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

int cpy_gc(s_ggs_command* dst, const s_ggs_command* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

int cpy_gs(s_ggs_state* dst, const s_ggs_state* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

int cpy_channel(s_channel* dst, const s_channel* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    dst->channel = src->channel;
    return 0;
}

int cpy_id(s_id* dst, const s_id* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    dst->id = src->id;
    return 0;
}

int cpy_bss(s_rd_bss* dst, const s_rd_bss* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

int cpy_debug(s_debug* dst, const s_debug* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

int cpy_tstcfg(s_test_config* dst, const s_test_config* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

int cpy_tstka(s_tst_keep_alive* dst, const s_tst_keep_alive* src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    *dst = *src;
    return 0;
}

} // namespace lineif
