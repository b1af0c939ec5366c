// Dumps of the configuration records and of one GGS channel's signalling
// settings. The texts keep their historic blanks, tabs and spellings: log
// readers and record comparisons depend on them as they stand.

#include "lineif/dump.h"
#include "lineif/dump_text.h"

namespace lineif {

using dump::Text;

namespace {

// GGS signalling types, numbered as the ZURKGW GGS type enumeration.
enum : int {
    // Each value is also the index of its alternative's name in `ggs_type_name`, so the enum and
    // that array must stay in step.
    GGS_NONE = 0,
    GGS_DC = 1,
    GGS_TONE = 2,
    GGS_VOICE = 3,
    GGS_FXO = 4,
    GGS_FXS = 5,
    GGS_MB = 6,
    GGS_IVA = 7,
    GGS_DPU60 = 8,
    GGS_DPUA = 9,
    GGS_DPUVI = 10,
    GGS_PRB = 11,
    GGS_EMVI = 12,
    GGS_DZH1 = 13,
};

// The channel's dotted name under which its GGS lines are printed.
struct Prefix {
    // The dotted name, such as ".ga_config.channels[2]", is zero-filled first. `snprintf` cuts it
    // at 63 characters.
    char text[64];
    Prefix(const char* channels, int index)
    {
        std::memset(text, 0, sizeof text);
        std::snprintf(text, sizeof text, "%s[%d]", channels, index);
    }
};

// The alternative of either settings union that a GGS type selects.
const char* ggs_type_name(int type)
{
    // Indexed directly by type. Slot 0 stays null, so GGS_NONE is refused like any out-of-range
    // type.
    static const char* const names[] = {nullptr, "dc",    "tone", "voice", "fxo", "fxs",  "mb",
                                        "iva",   "dpu60", "dpua", "dpuvi", "prb", "emvi", "dzh1"};
    // For example, type 4 gives "fxo", while 0, 14 or -1 give null. Both channel dumps then return
    // 0 and write nothing.
    return type >= GGS_DC && type <= GGS_DZH1 ? names[type] : nullptr;
}

// The two lines that every analog alternative begins with, labelled with the type's own name.
void analog_common(Text& t, const char* p, const char* name, std::uint8_t agc, std::uint8_t mode)
{
    t.line("%s.%s.flag_agc_state   : %d,\n", p, name, agc);
    t.line("%s.%s.ggs_mode         : %d,\n", p, name, mode);
}

// Works on any alternative that has these three fields, so one body serves each digital layout.
template <typename Vad> void digital_head(Text& t, const char* p, const char* name, const Vad& v)
{
    t.line("%s.%s.flag_enable_ec   : %d,\n", p, name, v.flag_enable_ec);
    t.line("%s.%s.flag_agc_rx      : %d,\n", p, name, v.flag_agc_rx);
    t.line("%s.%s.ggs_mode         : %d,\n", p, name, v.ggs_mode);
}

template <typename Vad> void digital_vad(Text& t, const char* p, const char* name, const Vad& v)
{
    t.line("%s.%s.vad_timeout      : %d,\n", p, name, v.vad_timeout);
    t.line("%s.%s.vad_window       : %d,\n", p, name, v.vad_window);
    t.line("%s.%s.vad_det_level    : %d,\n", p, name, v.vad_det_level);
}

// The tone and dzh1 alternatives: detector_level before signal_level, tabs
// among the blanks of the VAD lines.
template <typename Levels> void digital_levels(Text& t, const char* p, const char* name, const Levels& v)
{
    digital_head(t, p, name, v);
    t.line("%s.%s.detector_level   : %d,\n", p, name, v.detector_level);
    t.line("%s.%s.signal_level     : %d,\n", p, name, v.signal_level);
    t.line("%s.%s.vad_timeout   \t  : %d,\n", p, name, v.vad_timeout);
    t.line("%s.%s.vad_window   \t  : %d,\n", p, name, v.vad_window);
    t.line("%s.%s.vad_det_level\t  : %d,\n", p, name, v.vad_det_level);
    t.line("%s.%s.delay_rx         : %" PRId32 ",\n", p, name, v.delay_rx);
}

} // namespace

// Writes from the start of `buffer` without clearing it or adding a header, and returns the length
// of its own lines whether or not they fitted.
int sprintf_ggs_analog_channel(char* buffer, long size, const u_ggs_analog_channel* s, int type, const char* prefix)
{
    const char* name = ggs_type_name(type);
    if (buffer == nullptr || s == nullptr || prefix == nullptr || size < 1 || name == nullptr)
        return 0;
    Text t(buffer, size);
    const char* p = prefix;
    switch (type) {
    case GGS_FXO: {
        const u_ggs_analog_channel::s_fxo& f = s->fxo;
        analog_common(t, p, name, f.flag_agc_state, f.ggs_mode);
        t.line("%s.fxo.pulse_make       : %d,\n", p, f.pulse_make);
        t.line("%s.fxo.pulse_break      : %d,\n", p, f.pulse_break);
        t.line("%s.fxo.pulse_pause      : %d,\n", p, f.pulse_pause);
        t.line("%s.fxo.flash            : %d,\n", p, f.flash);
        t.line("%s.fxo.seize            : %d,\n", p, f.seize);
        t.line("%s.fxo.ring_det         : %d,\n", p, f.ring_det);
        t.line("%s.fxo.ring_off         : %d,\n", p, f.ring_off);
        break;
    }
    case GGS_FXS: {
        const u_ggs_analog_channel::s_fxs& f = s->fxs;
        analog_common(t, p, name, f.flag_agc_state, f.ggs_mode);
        t.line("%s.fxs.flag_pulse_det   : %d,\n", p, f.flag_pulse_det);
        t.line("%s.fxs.pulse_make_det   : %d,\n", p, f.pulse_make_det);
        t.line("%s.fxs.pulse_break_det  : %d,\n", p, f.pulse_break_det);
        t.line("%s.fxs.pulse_pause_det  : %d,\n", p, f.pulse_pause_det);
        t.line("%s.fxs.flash_det        : %d,\n", p, f.flash_det);
        t.line("%s.fxs.seize_det        : %d,\n", p, f.seize_det);
        t.line("%s.fxs.ring_seq         : %d,\n", p, f.ring_seq);
        t.line("%s.fxs.ring_form        : %d,\n", p, f.ring_form);
        break;
    }
    case GGS_MB: {
        const u_ggs_analog_channel::s_mb& m = s->mb;
        analog_common(t, p, name, m.flag_agc_state, m.ggs_mode);
        t.line("%s.mb.ring_det         : %d,\n", p, m.ring_det);
        t.line("%s.mb.ring_off         : %d,\n", p, m.ring_off);
        t.line("%s.mb.ring_form        : %d,\n", p, m.ring_form);
        break;
    }
    // Every type other than fxo, fxs and mb is read through the `dc` member of the union.
    default:
        // Every other alternative has the common layout.
        analog_common(t, p, name, s->dc.flag_agc_state, s->dc.ggs_mode);
        break;
    }
    return t.result();
}

// Each case writes the same head lines first; cases differ in where the VAD and level lines fall
// and in the extra lines that follow.
int sprintf_ggs_digital_channel(char* buffer, long size, const u_ggs_digital_channel* s, int type, const char* prefix)
{
    const char* name = ggs_type_name(type);
    if (buffer == nullptr || s == nullptr || prefix == nullptr || size < 1 || name == nullptr)
        return 0;
    Text t(buffer, size);
    const char* p = prefix;
    switch (type) {
    case GGS_DC:
        digital_head(t, p, name, s->dc);
        // The dc VAD lines use their own spacing with tabs, unlike those of `digital_vad`, and the
        // texts must stay byte for byte as they are.
        t.line("%s.dc.vad_timeout   \t: %d,\n", p, s->dc.vad_timeout);
        t.line("%s.dc.vad_window   \t: %d,\n", p, s->dc.vad_window);
        t.line("%s.dc.vad_det_level   \t: %d,\n", p, s->dc.vad_det_level);
        break;
    case GGS_TONE: {
        const u_ggs_digital_channel::s_tone& v = s->tone;
        digital_levels(t, p, name, v);
        t.line("%s.tone.call_freq        : %d,\n", p, v.call_freq);
        t.line("%s.tone.call_duration    : %d,\n", p, v.call_duration);
        t.line("%s.tone.busy_freq        : %d,\n", p, v.busy_freq);
        t.line("%s.tone.busy_duration    : %d,\n", p, v.busy_duration);
        break;
    }
    // dzh1 shares the tone layout up to `delay_rx` but has no frequency or duration lines.
    case GGS_DZH1:
        digital_levels(t, p, name, s->dzh1);
        break;
    case GGS_VOICE:
        digital_head(t, p, name, s->voice);
        digital_vad(t, p, name, s->voice);
        t.line("%s.vocie.delay_rx         : %" PRId32 ",\n", p, s->voice.delay_rx);
        break;
    case GGS_DPUVI:
    case GGS_EMVI: {
        // Both types share one struct layout, so only the union member read depends on the type,
        // while the labels take `name`.
        const u_ggs_digital_channel::s_vad_delay& v = type == GGS_DPUVI ? s->dpuvi : s->emvi;
        digital_head(t, p, name, v);
        digital_vad(t, p, name, v);
        t.line("%s.%s.delay_rx         : %" PRId32 ",\n", p, name, v.delay_rx);
        break;
    }
    case GGS_FXO: {
        const u_ggs_digital_channel::s_fxo& f = s->fxo;
        digital_head(t, p, name, f);
        digital_vad(t, p, name, f);
        t.line("%s.fxo.dtmf_signal_level: %d,\n", p, f.dtmf_signal_level);
        t.line("%s.fxo.dtmf_mark_time   : %d,\n", p, f.dtmf_mark_time);
        t.line("%s.fxo.dtmf_space_time  : %d,\n", p, f.dtmf_space_time);
        break;
    }
    case GGS_FXS: {
        const u_ggs_digital_channel::s_fxs& f = s->fxs;
        // Here `flag_enable_dtmf` sits between the head and the VAD lines, unlike fxo, where the
        // DTMF lines follow the VAD lines.
        digital_head(t, p, name, f);
        t.line("%s.fxs.flag_enable_dtmf : %d,\n", p, f.flag_enable_dtmf);
        digital_vad(t, p, name, f);
        t.line("%s.fxs.dtmf_det_level   : %d,\n", p, f.dtmf_det_level);
        t.line("%s.fxs.dtmf_det_mark_min: %d,\n", p, f.dtmf_det_mark_min);
        t.line("%s.fxs.dtmf_det_mark_max: %d,\n", p, f.dtmf_det_mark_max);
        t.line("%s.fxs.dtmf_det_space   : %d,\n", p, f.dtmf_det_space);
        break;
    }
    case GGS_IVA: {
        const u_ggs_digital_channel::s_iva& v = s->iva;
        // The interval and level lines come between the head and the VAD lines.
        digital_head(t, p, name, v);
        t.line("%s.iva.trans_interval   : %d,\n", p, v.trans_interval);
        t.line("%s.iva.detector_interval: %d,\n", p, v.detector_interval);
        t.line("%s.iva.detector_level   : %d,\n", p, v.detector_level);
        t.line("%s.iva.signal_level     : %d,\n", p, v.signal_level);
        digital_vad(t, p, name, v);
        t.line("%s.iva.delay_rx         : %" PRId32 ",\n", p, v.delay_rx);
        break;
    }
    default: {
        // mb, dpu60, dpua, prb: the plain VAD layout.
        const u_ggs_digital_channel::s_vad& v = s->mb;
        digital_head(t, p, name, v);
        digital_vad(t, p, name, v);
        break;
    }
    }
    return t.result();
}

namespace {

// Each line carries the channel index, since these lines are written apart from the channel's
// other lines.
void uart(Text& t, const char* channels, int i, const uart_config& u)
{
    t.line("%s[%d].uart_config.baud: %" PRIu32 ",\n", channels, i, u.baud);
    t.line("%s[%d].uart_config.data_bits: %d,\n", channels, i, u.data_bits);
    t.line("%s[%d].uart_config.parity_bit: %d,\n", channels, i, u.parity_bit);
    t.line("%s[%d].uart_config.stop_bits: %d,\n", channels, i, u.stop_bits);
    t.line("%s[%d].uart_config.mode: %d,\n", channels, i, u.mode);
}

// Version 1 keeps gains and pattern for the whole board, so they are printed once, between the
// channel lines and the UART lines.
void ra_config(Text& t, const s_ra_config& c)
{
    t.line(".ra_config.channels_count: %d,\n", c.channels_count);
    // The count line above shows the record's value, while `n` caps the loops at the array's
    // length. A count of 9 over an array of 4 gives 4 channels.
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i) {
        const s_ra_config_channel& ch = c.channels[i];
        t.line(".ra_config.channels[%d].flag_agc1_tx_state: %d,\n", i, ch.flag_agc1_tx_state);
        t.line(".ra_config.channels[%d].flag_agc2_rx_state: %d,\n", i, ch.flag_agc2_rx_state);
        t.line(".ra_config.channels[%d].flag_mixer_doc_state: %d,\n", i, ch.flag_mixer_doc_state);
        t.line(".ra_config.channels[%d].radio_type    : %d,\n", i, ch.radio_type);
        t.line(".ra_config.channels[%d].radio_conn    : %d,\n", i, ch.radio_conn);
    }
    t.line(".ra_config.gains_count : %d,\n", c.gains_count);
    t.gain_elements(".ra_config.gain : \n", c.gain, c.gains_count);
    t.line(".ra_config.pattern_size : %d,\n", c.pattern_size);
    t.byte_elements(".ra_config.pattern :\n", c.pattern, c.pattern_size, PATTERN_SIZE);
    // A second pass over the same clamped count, so all UART lines follow the gain and pattern
    // lines rather than each channel's own lines.
    for (int i = 0; i < n; ++i)
        uart(t, ".ra_config.channels", i, c.channels[i].uart_config);
}

// Version 2 keeps gains, pattern and UART settings per channel, so they are printed inside the
// channel loop.
void ra_v2_config(Text& t, const s_ra_v2_config& c)
{
    t.line(".ra_v2_config.channels_count: %d,\n", c.channels_count);
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i) {
        const s_ra_v2_config_channel& ch = c.channels[i];
        t.line(".ra_v2_config.channels[%d].enable: %d,\n", i, int(ch.enable));
        t.line(".ra_v2_config.channels[%d].flag_agc1_tx_state: %d,\n", i, ch.flag_agc1_tx_state);
        t.line(".ra_v2_config.channels[%d].flag_agc2_rx_state: %d,\n", i, ch.flag_agc2_rx_state);
        t.line(".ra_v2_config.channels[%d].flag_mixer_doc_state: %d,\n", i, ch.flag_mixer_doc_state);
        t.line(".ra_v2_config.channels[%d].flag_wire: %d,\n", i, ch.flag_wire);
        // These labels carry no channel index, so with several channels the same label repeats and
        // only the values tell the channels apart.
        t.line(".ra_v2_config.gains_count : %d,\n", ch.gains_count);
        t.gain_elements(".ra_v2_config.gain : \n", ch.gain, ch.gains_count);
        t.line(".ra_v2_config.pattern_size : %d,\n", ch.pattern_size);
        t.byte_elements(".ra_v2_config.pattern :\n", ch.pattern, ch.pattern_size, PATTERN_SIZE);
        uart(t, ".ra_v2_config.channels", i, ch.uart_config);
    }
}

// The channel's settings follow its type line, appended after the text so far.
void ga_channel(Text& t, const char* prefix, const s_ggs_channel_analog_config& ch)
{
    t.line("%s.ggs_type_call    : %d,\n", prefix, ch.ggs_type_call);
    // The sub-dump writes at the start of what it is given, so it receives the rest of the buffer
    // and the room left there. An unknown type adds nothing, because the sub-dump returns 0.
    t.nested([&](char* rest, long room) {
        return sprintf_ggs_analog_channel(rest, room, &ch.settings, ch.ggs_type_call, prefix);
    });
}

// Version 1 has one `wire` value for the whole board; version 2 moves it into each channel.
void ga_config(Text& t, const s_ga_config& c)
{
    t.line(".ga_config.channels_count: %d,\n", c.channels_count);
    t.line(".ga_config.wire: %d,\n", c.wire);
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i)
        ga_channel(t, Prefix(".ga_config.channels", i).text, c.channels[i]);
    t.line(".ga_config.gains_count : %d,\n", c.gains_count);
    t.gain_elements(".ga_config.gain : \n", c.gain, c.gains_count);
    t.line(".ga_config.pattern_size : %d,\n", c.pattern_size);
    t.byte_elements(".ga_config.pattern :\n", c.pattern, c.pattern_size, PATTERN_SIZE);
}

void ga_v2_config(Text& t, const s_ga_v2_config& c)
{
    t.line(".ga_v2_config.channels_count: %d,\n", c.channels_count);
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i) {
        const s_v2_ggs_channel_analog_config& ch = c.channels[i];
        // Kept for the whole iteration because its text is used by several lines and by the nested
        // call.
        const Prefix prefix(".ga_v2_config.channels", i);
        const char* p = prefix.text;
        t.line("%s.enable: %d,\n", p, int(ch.enable));
        t.line("%s.wire: %d,\n", p, ch.wire);
        t.line("%s.ggs_type_call    : %d,\n", p, ch.ggs_type_call);
        t.nested([&](char* rest, long room) {
            return sprintf_ggs_analog_channel(rest, room, &ch.settings, ch.ggs_type_call, p);
        });
        t.line("%s.gains_count : %d,\n", p, ch.gains_count);
        // A prefix of at most 63 characters plus the longest suffix, ".pattern :\n" of 11
        // characters, and a NUL needs 75 bytes, which fits in 80.
        char heading[80];
        std::snprintf(heading, sizeof heading, "%s.gain : \n", p);
        t.gain_elements(heading, ch.gain, ch.gains_count);
        t.line("%s.pattern_size : %d,\n", p, ch.pattern_size);
        std::snprintf(heading, sizeof heading, "%s.pattern :\n", p);
        t.byte_elements(heading, ch.pattern, ch.pattern_size, PATTERN_SIZE);
    }
}

// The digital board's two lines, whatever the channel count says.
void line_settings(Text& t, const char* member, const s_digital_lines_config (&lines)[2])
{
    for (int i = 0; i < 2; ++i) {
        t.line("%s.line_config[%d].line_echo_threshold: %4.4f,\n", member, i, double(lines[i].line_echo_threshold));
        t.line("%s.line_config[%d].line_control: %d,\n", member, i, lines[i].line_control);
    }
}

} // namespace

// `dump::record` handles the null and size checks and the header. The lambda adds the payload,
// chosen by state mode and protocol. Any other pair of values leaves the header alone.
int sprintf_analog_config(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        if (r->stateMode == PROTO_STATE_MODE_RADIO && r->stateProtocol == 0)
            ra_config(t, r->payload.ra_config);
        else if (r->stateMode == PROTO_STATE_MODE_RADIO && r->stateProtocol == 1)
            ra_v2_config(t, r->payload.ra_v2_config);
        else if (r->stateMode == PROTO_STATE_MODE_GGS && r->stateProtocol == 0)
            ga_config(t, r->payload.ga_config);
        else if (r->stateMode == PROTO_STATE_MODE_GGS && r->stateProtocol == 1)
            ga_v2_config(t, r->payload.ga_v2_config);
    });
}

namespace {

// The radio channel lines begin without a dot while the count lines begin with one.
void rd_config(Text& t, const s_rd_config& c)
{
    // The clamped count bounds the channel lines, while `line_settings` always prints both lines.
    t.line(".rd_config.channels_count: %d,\n", c.channels_count);
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i) {
        const s_rd_config_channel& ch = c.channels[i];
        t.line("rd_config.channels[%d].radio_type    : %d,\n", i, ch.radio_type);
        t.line("rd_config.channels[%d].radio_conn    : %d,\n", i, ch.radio_conn);
        t.line("rd_config.channels[%d].radio_call    : %d,\n", i, ch.radio_call);
        t.line("rd_config.channels[%d].rc_state      : %d,\n", i, ch.rc_state);
        t.line("rd_config.channels[%d].vad_timeout   : %d,\n", i, ch.vad_timeout);
        t.line("rd_config.channels[%d].vad_window    : %d,\n", i, ch.vad_window);
        t.line("rd_config.channels[%d].vad_det_level : %d,\n", i, ch.vad_det_level);
        t.line("rd_config.channels[%d].detector_level: %d,\n", i, ch.detector_level);
        t.line("rd_config.channels[%d].signal_level  : %d,\n", i, ch.signal_level);
        t.line("rd_config.channels[%d].flag_rc_mode  : %d,\n", i, ch.flag_rc_mode);
        t.line("rd_config.channels[%d].flag_ptt_prio : %d,\n", i, ch.flag_ptt_prio);
        t.line("rd_config.channels[%d].flag_sql_prio : %d,\n", i, ch.flag_sql_prio);
        t.line("rd_config.channels[%d].flag_wire     : %d,\n", i, ch.flag_wire);
        t.line("rd_config.channels[%d].flag_ng       : %d,\n", i, ch.flag_ng);
        t.line("rd_config.channels[%d].flag_agc_rx   : %d,\n", i, ch.flag_agc_rx);
        t.line("rd_config.channels[%d].delay_rx      : %" PRIu32 ",\n", i, ch.delay_rx);
        t.line("rd_config.channels[%d].delay_tx      : %" PRIu32 ",\n", i, ch.delay_tx);
        t.line("rd_config.channels[%d].snr           : %4.2f,\n", i, double(ch.snr));
    }
    line_settings(t, ".rd_config", c.line_config);
}

void rd_v2_config(Text& t, const s_rd_v2_config& c)
{
    t.line(".rd_v2_config.channels_count: %d,\n", c.channels_count);
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i) {
        const s_rd_v2_config_channel& ch = c.channels[i];
        t.line("rd_v2_config.channels[%d].enable        : %d,\n", i, int(ch.enable));
        t.line("rd_v2_config.channels[%d].flag_rc_mode  : %d,\n", i, ch.flag_rc_mode);
        t.line("rd_v2_config.channels[%d].flag_ptt_prio : %d,\n", i, ch.flag_ptt_prio);
        t.line("rd_v2_config.channels[%d].flag_sql_prio : %d,\n", i, ch.flag_sql_prio);
        t.line("rd_v2_config.channels[%d].flag_wire     : %d,\n", i, ch.flag_wire);
        t.line("rd_v2_config.channels[%d].flag_agc_rx   : %d,\n", i, ch.flag_agc_rx);
        t.line("rd_v2_config.channels[%d].flag_ng       : %d,\n", i, ch.flag_ng);
        t.line("rd_v2_config.channels[%d].snr           : %4.2f,\n", i, double(ch.snr));
        t.line("rd_v2_config.channels[%d].delay_rx      : %" PRIu32 ",\n", i, ch.delay_rx);
        t.line("rd_v2_config.channels[%d].delay_tx      : %" PRIu32 ",\n", i, ch.delay_tx);
        t.line("rd_v2_config.channels[%d].radio_call    : %d,\n", i, ch.radio_call);
        t.line("rd_v2_config.channels[%d].rc_state      : %d,\n", i, ch.rc_state);
        t.line("rd_v2_config.channels[%d].vad_timeout   : %d,\n", i, ch.vad_timeout);
        t.line("rd_v2_config.channels[%d].vad_window    : %d,\n", i, ch.vad_window);
        t.line("rd_v2_config.channels[%d].vad_det_level : %d,\n", i, ch.vad_det_level);
        t.line("rd_v2_config.channels[%d].detector_level: %d,\n", i, ch.detector_level);
        t.line("rd_v2_config.channels[%d].signal_level  : %d,\n", i, ch.signal_level);
        t.line("rd_v2_config.channels[%d].gain_tx       : %d,\n", i, ch.gain_tx);
        t.line("rd_v2_config.channels[%d].gain_rx       : %d,\n", i, ch.gain_rx);
        t.line("rd_v2_config.channels[%d].gain_sh       : %d,\n", i, ch.gain_sh);
    }
    // Printed with the texts of the version-1 member.
    line_settings(t, ".rd_config", c.line_config);
}

// Appends one digital channel's settings after the text so far; an unknown type adds nothing.
void gd_channel_settings(Text& t, const char* prefix, const u_ggs_digital_channel& settings, int type)
{
    t.nested([&](char* rest, long room) { return sprintf_ggs_digital_channel(rest, room, &settings, type, prefix); });
}

// Channels first, each with its type and settings, then the board's two line settings.
void gd_config(Text& t, const s_gd_config& c)
{
    t.line(".gd_config.channels_count: %d,\n", c.channels_count);
    t.line(".gd_config.wire: %d,\n", c.wire);
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i) {
        const Prefix prefix(".gd_config.channels", i);
        t.line("%s.ggs_type_call    : %d,\n", prefix.text, c.channels[i].ggs_type_call);
        gd_channel_settings(t, prefix.text, c.channels[i].settings, c.channels[i].ggs_type_call);
    }
    line_settings(t, ".gd_config", c.line_config);
}

// Each channel prints its own enable, wire and gain lines before its signalling settings.
void gd_v2_config(Text& t, const s_gd_v2_config& c)
{
    t.line(".gd_v2_config.channels_count: %d,\n", c.channels_count);
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i) {
        const s_v2_ggs_channel_digital_config& ch = c.channels[i];
        const Prefix prefix(".gd_v2_config.channels", i);
        const char* p = prefix.text;
        t.line("%s.enable  : %d,\n", p, int(ch.enable));
        t.line("%s.wire    : %d,\n", p, ch.wire);
        t.line("%s.ggs_type_call    : %d,\n", p, ch.ggs_type_call);
        t.line("%s.gain_tx    : %d,\n", p, ch.gain_tx);
        t.line("%s.gain_rx    : %d,\n", p, ch.gain_rx);
        gd_channel_settings(t, p, ch.settings, ch.ggs_type_call);
    }
    line_settings(t, ".gd_v2_config", c.line_config);
}

// Only the type of each channel is printed, under labels that start without a dot.
void dcon_dig_config(Text& t, const s_dcon_dig_config& c)
{
    t.line(".dcon_dig_config.channels_count: %d,\n", c.channels_count);
    const long n = Text::clamp(c.channels_count, sizeof c.channels / sizeof c.channels[0]);
    for (int i = 0; i < n; ++i)
        t.line("dcon_dig_config.channels[%d].type_signal    : %d,\n", i, c.channels[i].type_signal);
}

} // namespace

// DCON payloads are chosen by state mode alone, whatever `stateProtocol` holds. Mode and protocol
// pairs outside these cases leave the header alone.
int sprintf_digital_config(char* buffer, long size, const s_data_cmd* r, int flags)
{
    return dump::record(buffer, size, r, flags, [](Text& t, const s_data_cmd* r) {
        if (r->stateMode == PROTO_STATE_MODE_RADIO && r->stateProtocol == 0)
            rd_config(t, r->payload.rd_config);
        else if (r->stateMode == PROTO_STATE_MODE_RADIO && r->stateProtocol == 1)
            rd_v2_config(t, r->payload.rd_v2_config);
        else if (r->stateMode == PROTO_STATE_MODE_GGS && r->stateProtocol == 0)
            gd_config(t, r->payload.gd_config);
        else if (r->stateMode == PROTO_STATE_MODE_GGS && r->stateProtocol == 1)
            gd_v2_config(t, r->payload.gd_v2_config);
        else if (r->stateMode == PROTO_STATE_MODE_DCON)
            dcon_dig_config(t, r->payload.dcon_dig_config);
    });
}

// Like the other dumps, this one clears the buffer and writes a header first. A result of 0
// therefore means a null buffer or record, or a size below 1, and `r` is not read then.
int sprintf_config(char* buffer, long size, const s_data_cmd* r, int flags)
{
    const int header = sprintf_dummy(buffer, size, r, flags);
    if (header == 0)
        return 0;
    // The analog test comes first: a mask with both bits takes the analog dump.
    if (r->dstAddr & PROTO_ADDR_ALI)
        return sprintf_analog_config(buffer, size, r, flags);
    // The board dumps clear the buffer again and write their own header. The header written above
    // is replaced rather than added to, and the result is theirs.
    if (r->dstAddr & PROTO_ADDR_DLI)
        return sprintf_digital_config(buffer, size, r, flags);
    return header;
}

} // namespace lineif
