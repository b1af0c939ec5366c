// Configurations and GGS channel settings, both ways.

#include "zurkgw/bridge.h"

#include "lineif/proto.h"
#include "tests/zurkgw/zurkgw_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace lineif;
using namespace zurkgw;
using namespace zurkgw_test;

namespace {

// Starts from blank and sets the message ID, the protocol version and mode that select the
// configuration variant in the tests below, and the gateway as destination.
s_data_cmd config_record(std::uint16_t id, std::uint8_t protocol, std::uint8_t mode)
{
    auto record = blank();
    record.msgID = id;
    record.stateProtocol = protocol;
    record.stateMode = mode;
    record.dstAddr = PROTO_ADDR_LGW;
    return record;
}

// Encodes a board record into a controller packet and fails the test if encoding refuses or leaves
// a choice unselected. It returns the payload's text form for string comparison.
std::string encoded(const s_data_cmd& record)
{
    ZURKGW::ProtoZurkPacket packet;
    std::string why;
    EXPECT_TRUE(ProtoZurkEncodeASN(record, packet, &why)) << why;
    EXPECT_FALSE(hasUnselectedChoice(packet));
    return text(packet.get_payload());
}

TEST(ConfigEncode, DigitalRadioV1WithItsTwoLines)
{
    auto r = config_record(DLI_SET_CONFIG, 0, 1);
    auto& m = r.payload.rd_config;
    m.channels_count = 3; // capped at the record's one channel
    auto& c = m.channels[0];
    c.radio_type = 1;
    c.flag_wire = 2;
    c.snr = 12.5f;
    // 0xFFFFFFFF shows up below as delay-rx-from-radio -1, so the field is written as a signed
    // value.
    c.delay_rx = 0xFFFFFFFFu;
    c.signal_level = -20;
    c.detector_level = -32768;
    // Only line_config entries 0 and 1 are set, and the output lists exactly these two lines. The
    // thresholds are printed with six decimals.
    m.line_config[0] = {1, 0.0f};
    m.line_config[1] = {0, -0.25f};
    EXPECT_EQ("dli-set-config : radio-v1 : { channels { { radio-type 1, radio-conn 0, rc-state 0, radio-call 0, "
              "rc-mode FALSE, ptt-prio FALSE, sql-prio FALSE, agc-rx FALSE, wire 2, snr \"12.500000\", "
              "delay-rx-from-radio -1, delay-tx-to-radio 0, vad-timeout 0, vad-window 0, vad-detector-level 0, "
              "signal-level -20, detector-level -32768, noise-gate FALSE } }, lines { lines { { line-control TRUE, "
              "line-echo-threshold \"0.000000\" }, { line-control FALSE, line-echo-threshold \"-0.250000\" } } } }",
              encoded(r));
}

// When enable is left at zero, a version-2 channel is written with every setting zeroed or empty.
// This includes the snr, gain_tx, wire and ggs_type_call values set here.
TEST(ConfigEncode, DisabledVersionTwoChannelsCarryNothingElse)
{
    auto r = config_record(DLI_SET_CONFIG, 1, 1);
    r.payload.rd_v2_config.channels_count = 1;
    r.payload.rd_v2_config.channels[0].snr = 3.5f;
    r.payload.rd_v2_config.channels[0].gain_tx = 9;
    EXPECT_NE(std::string::npos, encoded(r).find("{ enable FALSE, rc-mode FALSE, ptt-prio FALSE, sql-prio FALSE, "
                                                 "agc-rx FALSE, wire 0, snr \"\","));

    r = config_record(DLI_SET_CONFIG, 1, 2);
    r.payload.gd_v2_config.channels_count = 1;
    r.payload.gd_v2_config.channels[0].wire = 5;
    r.payload.gd_v2_config.channels[0].ggs_type_call = 3;
    EXPECT_NE(std::string::npos,
              encoded(r).find("{ enable FALSE, wire 0, ggs-type-call none, channel none : NULL, gain-tx 0, gain-rx 0 }"));

    // ALI_SET_CONFIG with protocol 1 and mode 2 selects the analog GGS version-2 variant.
    r = config_record(ALI_SET_CONFIG, 1, 2);
    auto& ga = r.payload.ga_v2_config;
    ga.channels_count = 2;
    // Channel 0 has counts but stays disabled, so its gain and pattern lists come out empty.
    ga.channels[0].gains_count = 2;
    ga.channels[0].pattern_size = 3;
    // Any nonzero enable, here 7, is written as TRUE, and type 6 is written as mb with the mb
    // settings.
    ga.channels[1].enable = 7;
    ga.channels[1].ggs_type_call = 6;
    ga.channels[1].gains_count = 5; // capped at the two pairs of a version-2 channel
    // gain.rows[0] holds the gain ids and rows[1] their values. The two capped pairs therefore
    // give gain-id { 0, 3 } and gain-values { 0, 200 }.
    ga.channels[1].gain.rows[0][1] = 3;
    ga.channels[1].gain.rows[1][1] = 200;
    ga.channels[1].settings.mb = {1, 0, 300, 400, 2};
    EXPECT_EQ("ali-set-config : ggs-v2 : { channels { { enable FALSE, wire 0, ggs-type-call none, gain-id { }, "
              "gain-values { }, pattern { }, channel none : NULL }, { enable TRUE, wire 0, ggs-type-call mb, "
              "gain-id { 0, 3 }, gain-values { 0, 200 }, pattern { }, channel mb : { agc TRUE, duplex FALSE, "
              "ring-form 2, ring-det 300, ring-off 400 } } } }",
              encoded(r));
}

TEST(ConfigEncode, AnalogRadioV1GainsPatternAndUart)
{
    auto r = config_record(ALI_SET_CONFIG, 0, 1);
    auto& m = r.payload.ra_config;
    m.channels_count = 1;
    // A baud of 0xFFFFFFFF prints as -1, like delay-rx in the digital radio case.
    m.channels[0].uart_config = {0xFFFFFFFFu, 3, 2, 1, 2};
    m.gains_count = 3;
    for (int i = 0; i < 3; ++i) {
        m.gain.rows[0][i] = static_cast<std::uint8_t>(i);
        m.gain.rows[1][i] = static_cast<std::uint8_t>(10 + i);
    }
    const std::string t = encoded(r);
    EXPECT_NE(std::string::npos, t.find("uart-config { baud -1, data-bits bits8, parity-bit even, stop-bits bits2, "
                                        "mode rs232 }"))
        << t;
    // Gain values come from rows[1], which holds 10 plus the index for the three pairs.
    // pattern_size is still 0, so the pattern is empty.
    EXPECT_NE(std::string::npos, t.find("gain-values { 10, 11, 12 }, pattern { }")) << t;

    // Counts of 200 are cut to 11 gain pairs and 64 pattern entries. These are checked on the
    // packet itself, not on its text.
    m.gains_count = 200;
    m.pattern_size = 200;
    ZURKGW::ProtoZurkPacket packet;
    ASSERT_TRUE(ProtoZurkEncodeASN(r, packet));
    const auto& v = packet.get_payload().get_ali_set_config().get_radio_v1();
    EXPECT_EQ(11u, v.get_gain_id().size());
    EXPECT_EQ(64u, v.get_pattern().size());
}

TEST(ConfigEncode, GgsAndDconVersionOne)
{
    auto r = config_record(DLI_SET_CONFIG, 0, 2);
    auto& g = r.payload.gd_config;
    g.wire = 4;
    g.channels_count = 2;
    g.channels[0].ggs_type_call = 20; // no such type: the number, and no settings
    g.channels[1].ggs_type_call = 2;
    // Type 2 takes its values from settings.tone, and the unset fields still appear as 0 in the
    // text.
    g.channels[1].settings.tone.signal_level = -20;
    g.channels[1].settings.tone.delay_rx = -1;
    g.channels[1].settings.tone.call_freq = 425;
    const std::string t = encoded(r);
    EXPECT_NE(std::string::npos, t.find("{ ggs-type-call 20, channel none : NULL }")) << t;
    EXPECT_NE(std::string::npos, t.find("signal-level -20, detector-level 0, vad-timeout 0, vad-window 0, "
                                        "vad-detector-level 0, delay-rx -1, call-freq 425"))
        << t;

    // Protocol 0 with mode 3 selects the DCON variant. type_signal 0 gives none and 1 gives
    // ats-qsig, each with an empty alternative.
    r = config_record(DLI_SET_CONFIG, 0, 3);
    r.payload.dcon_dig_config.channels_count = 2;
    r.payload.dcon_dig_config.channels[1].type_signal = 1;
    EXPECT_EQ("dli-set-config : dcon-v1 : { channels { { type-signal none, channel none : NULL }, { type-signal "
              "ats-qsig, channel ats-qsig : NULL } } }",
              encoded(r));
}

TEST(GgsChannelEncode, Digital)
{
    u_ggs_digital_channel s;
    std::memset(&s, 0, sizeof s);
    ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingDigital choice;
    // The return value is the type passed in. With a zeroed struct, type 14 yields the none
    // alternative.
    EXPECT_EQ(14, ProtoZurkEncodeGGSDigitalChannelASN(&s, choice, 14));
    EXPECT_EQ("none : NULL", text(choice));
    // A null struct still returns the type but does not write the choice.
    EXPECT_EQ(3, ProtoZurkEncodeGGSDigitalChannelASN(nullptr, choice, 3));
    EXPECT_EQ("none : NULL", text(choice)); // untouched

    // Type 4 selects the fxo alternative and fills it from s.fxo.
    s.fxo = {0, 0, 1, 1, 2, 3, -5, 6, 7};
    ProtoZurkEncodeGGSDigitalChannelASN(&s, choice, 4);
    EXPECT_EQ("fxo : { ec FALSE, duplex TRUE, agc FALSE, vad-timeout 1, vad-window 2, vad-detector-level 3, "
              "delay-rx 0, dtmf-signal-level -5, dtmf-mark-time 6, dtmf-space-time 7 }",
              text(choice));
    // After re-zeroing, type 13 writes the dzh1 alternative, in which only delay_rx is nonzero.
    std::memset(&s, 0, sizeof s);
    s.dzh1.delay_rx = 500;
    ProtoZurkEncodeGGSDigitalChannelASN(&s, choice, 13);
    EXPECT_NE(std::string::npos, text(choice).find("delay-rx 500, call-freq 0, call-duration 0, busy-freq 0, "
                                                   "busy-duration 0"));
}

TEST(GgsChannelEncode, Analog)
{
    u_ggs_analog_channel s;
    std::memset(&s, 0, sizeof s);
    ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingAnalog choice;
    // A pulse-detector flag of 2 still encodes as true for type 5, fxs.
    s.fxs.flag_pulse_det = 2;
    ProtoZurkEncodeGGSAnalogChannelASN(&s, choice, 5);
    EXPECT_TRUE(choice.get_fxs().get_pulse_detector());
    // Type 2 switches the same choice object to the tone alternative.
    s.tone = {1, 1};
    ProtoZurkEncodeGGSAnalogChannelASN(&s, choice, 2);
    EXPECT_EQ("tone : { agc TRUE, duplex TRUE }", text(choice));
}

// ---- controller to board ----

ZURKGW::ProtoZurkPacket set_config(int protocol, int mode, int dst, const std::string& value)
{
    // Builds a GW_SET_CONFIG controller packet by parsing value after the gw-set-config selector.
    // The decoder checks protocol, mode and destination against the payload variant.
    ZURKGW::ProtoZurkPacket packet;
    packet.set_msgID().setFromInt(GW_SET_CONFIG);
    packet.set_stateProtocol().setFromInt(protocol);
    packet.set_stateMode().setFromInt(mode);
    packet.set_dstAddr().setFromInt(dst);
    std::istringstream in("gw-set-config : " + value);
    in >> packet.set_payload();
    EXPECT_TRUE(packet.get_payload().gw_set_config_isSelected()) << value;
    return packet;
}

// In the tests below, DLI receives the digital variants and ALI the analog ones.
constexpr int DLI = ZURKGW::ProtoZurkAddress::dli;
constexpr int ALI = ZURKGW::ProtoZurkAddress::ali;

// Two channels and three lines with out-of-range and malformed values, so decoding shows what is
// cut or converted. The refusal test reuses it.
const char* digital_radio_v1 =
    "radio-digital-v1 : { channels { { radio-type 1, radio-conn 2, rc-state 3, radio-call 4, rc-mode TRUE, ptt-prio "
    "FALSE, sql-prio TRUE, agc-rx TRUE, wire 258, snr \"12.5dB\", delay-rx-from-radio -1, delay-tx-to-radio 7, "
    "vad-timeout 70000, vad-window 9, vad-detector-level 10, signal-level -20, detector-level 65535, noise-gate TRUE "
    "}, { radio-type 9, radio-conn 0, rc-state 0, radio-call 0, rc-mode FALSE, ptt-prio FALSE, sql-prio FALSE, "
    "agc-rx FALSE, wire 0, snr \"\", delay-rx-from-radio 0, delay-tx-to-radio 0, vad-timeout 0, vad-window 0, "
    "vad-detector-level 0, signal-level 0, detector-level 0, noise-gate FALSE } }, lines { lines { { line-control "
    "TRUE, line-echo-threshold \"x\" }, { line-control FALSE, line-echo-threshold \"-0.25\" }, { line-control TRUE, "
    "line-echo-threshold \"9\" } } } }";

TEST(ConfigDecode, DigitalRadioV1)
{
    s_data_cmd r;
    std::string why;
    ASSERT_TRUE(ProtoZurkDecodeASN(set_config(0, 1, DLI, digital_radio_v1), r, &why)) << why;
    const auto& m = r.payload.rd_config;
    // Only the first of the two channels is kept.
    EXPECT_EQ(1, m.channels_count);
    const auto& c = m.channels[0];
    EXPECT_EQ(1, c.radio_type);
    EXPECT_EQ(4, c.radio_call);
    EXPECT_EQ(1, c.flag_rc_mode);
    EXPECT_EQ(0, c.flag_ptt_prio);
    // wire 258 keeps its low byte: 258 minus 256 is 2.
    EXPECT_EQ(2, c.flag_wire);
    // The snr text "12.5dB" is read as its leading number, 12.5.
    EXPECT_FLOAT_EQ(12.5f, c.snr);
    // delay-rx-from-radio -1 arrives as 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFFFFFu, c.delay_rx);
    // 70000 keeps its low 16 bits, which is 4464.
    EXPECT_EQ(70000 & 0xFFFF, c.vad_timeout);
    EXPECT_EQ(-20, c.signal_level);
    // detector-level 65535 reads back as -1 in the signed field.
    EXPECT_EQ(-1, c.detector_level);
    EXPECT_EQ(1, c.flag_ng);
    EXPECT_EQ(1, m.line_config[0].line_control);
    // The threshold text "x" cannot be read as a number and becomes 0.
    EXPECT_FLOAT_EQ(0.0f, m.line_config[0].line_echo_threshold);
    EXPECT_FLOAT_EQ(-0.25f, m.line_config[1].line_echo_threshold);
}

TEST(ConfigDecode, AnalogRadioV1GainPairsAreThePairsWritten)
{
    std::string gain_ids, values, pattern;
    for (int i = 0; i < 12; ++i)
        gain_ids += std::string(i ? ", " : "") + (i % 3 == 0 ? "rtx1" : i % 3 == 1 ? "rr1" : "rc1");
    for (int i = 0; i < 70; ++i)
        pattern += std::string(i ? ", " : "") + std::to_string(i + 200);
    const std::string value = "radio-analog-v1 : { channels { { radio-type 5, radio-conn 6, agc1-tx TRUE, agc2-rx "
                              "FALSE, mixer-doc TRUE, uart-config { baud 9600, data-bits bits8, parity-bit odd, "
                              "stop-bits bits2, mode rs485-duplex } } }, gain-id { " +
                              gain_ids + " }, gain-values { 1, 2, 3, 4, 300 }, pattern { " + pattern + " } }";
    s_data_cmd r;
    std::string why;
    ASSERT_TRUE(ProtoZurkDecodeASN(set_config(0, 1, ALI, value), r, &why)) << why;
    const auto& m = r.payload.ra_config;
    EXPECT_EQ(1, m.channels_count);
    EXPECT_EQ(9600u, m.channels[0].uart_config.baud);
    // bits8 decodes to 3 and rs485-duplex to mode 1.
    EXPECT_EQ(3, m.channels[0].uart_config.data_bits);
    EXPECT_EQ(1, m.channels[0].uart_config.mode);
    // There are twelve gain ids but only five values, so the pair count is the shorter list, 5.
    EXPECT_EQ(5, m.gains_count);
    EXPECT_EQ(1, m.gain.rows[0][4]);
    // The value 300 stored in a byte becomes 44 (300 minus 256).
    EXPECT_EQ(44, m.gain.rows[1][4]);
    EXPECT_EQ(0, m.gain.rows[0][5]); // no stale entries
    // Seventy pattern entries are cut to 64. Entry 63 was 263, which is stored as 7.
    EXPECT_EQ(64, m.pattern_size);
    EXPECT_EQ(static_cast<std::uint8_t>(263), m.pattern[63]);
}

TEST(ConfigDecode, GgsChannelsTakeTheirTypeOnlyWhenTheAlternativeMatches)
{
    const std::string digital =
        "ggs-digital-v1 : { wire 3, channels { { ggs-type-call fxs, channel fxo : { ec TRUE, duplex TRUE, agc TRUE, "
        "vad-timeout 1, vad-window 2, vad-detector-level 3, delay-rx 4, dtmf-signal-level 5, dtmf-mark-time 6, "
        "dtmf-space-time 7 } }, { ggs-type-call voice, channel voice : { ec TRUE, duplex FALSE, agc TRUE, "
        "vad-timeout 1, vad-window 2, vad-detector-level 3, delay-rx 500 } } }, lines { lines { } } }";
    s_data_cmd r;
    ASSERT_TRUE(ProtoZurkDecodeASN(set_config(0, 2, DLI, digital), r));
    const auto& g = r.payload.gd_config;
    EXPECT_EQ(3, g.wire);
    EXPECT_EQ(2, g.channels_count);
    // Channel 0 names fxs but carries the fxo alternative, so its type stays 0 and its fxs
    // settings are not written.
    EXPECT_EQ(0, g.channels[0].ggs_type_call);
    EXPECT_EQ(0, g.channels[0].settings.fxs.flag_enable_ec);
    // voice matches its alternative, so type 3 and the voice settings are taken, while ggs_mode
    // stays 0.
    EXPECT_EQ(3, g.channels[1].ggs_type_call);
    EXPECT_EQ(500, g.channels[1].settings.voice.delay_rx);
    EXPECT_EQ(1, g.channels[1].settings.voice.flag_agc_rx);
    EXPECT_EQ(0, g.channels[1].settings.voice.ggs_mode);

    const std::string analog =
        "ggs-analog-v2 : { channels { { enable TRUE, wire 2, ggs-type-call fxs, gain-id { rdoc1, rdoc2, rdoc1 }, "
        "gain-values { 7 }, pattern { 1, 2 }, channel fxs : { agc TRUE, duplex FALSE, pulse-detector TRUE, pulse-make-det 1, "
        "pulse-break-det 2, pulse-pause-det 3, flash-det 4, seize-det 5, ring-seq 300, ring-form 6 } } } }";
    // Protocol 1 with mode 2 at ALI selects ggs-analog-v2.
    ASSERT_TRUE(ProtoZurkDecodeASN(set_config(1, 2, ALI, analog), r));
    const auto& a = r.payload.ga_v2_config.channels[0];
    EXPECT_EQ(1u, a.enable);
    EXPECT_EQ(5, a.ggs_type_call);
    // Three ids but one value give one pair. The first id, rdoc1, is stored as 11.
    EXPECT_EQ(1, a.gains_count);
    EXPECT_EQ(11, a.gain.rows[0][0]);
    EXPECT_EQ(2, a.pattern_size);
    // ring-seq 300 keeps its low byte, 44.
    EXPECT_EQ(44, a.settings.fxs.ring_seq);
    EXPECT_EQ(1, a.settings.fxs.flag_pulse_det);
}

TEST(ConfigDecode, RefusesCombinationsWithoutARow)
{
    s_data_cmd r;
    // The lgw destination has no configuration row.
    EXPECT_FALSE(ProtoZurkDecodeASN(set_config(0, 1, ZURKGW::ProtoZurkAddress::lgw, digital_radio_v1), r));
    // DCON at ALI, or with protocol 1, is refused. With protocol 0 at DLI it is accepted below.
    EXPECT_FALSE(ProtoZurkDecodeASN(set_config(0, 3, ALI, "dcon-digital-v1 : { channels { } }"), r));
    EXPECT_FALSE(ProtoZurkDecodeASN(set_config(1, 3, DLI, "dcon-digital-v1 : { channels { } }"), r));
    // Mode 4 matches no variant.
    EXPECT_FALSE(ProtoZurkDecodeASN(set_config(0, 4, DLI, digital_radio_v1), r));
    EXPECT_FALSE(ProtoZurkDecodeASN(set_config(1, 1, DLI, digital_radio_v1), r)); // the row wants radio-digital-v2
    EXPECT_TRUE(ProtoZurkDecodeASN(set_config(0, 3, DLI, "dcon-digital-v1 : { channels { { type-signal ats-qsig, "
                                                         "channel none : NULL } } }"),
                                   r));
    // type-signal ats-qsig is kept as 1 even though its channel alternative is none.
    EXPECT_EQ(1, r.payload.dcon_dig_config.channels[0].type_signal);
}

TEST(GgsChannelDecode, Rules)
{
    u_ggs_digital_channel s;
    // Fills s with a repeated byte so that the memcmp below catches any write by a refused decode.
    std::memset(&s, 0xA5, sizeof s);
    const u_ggs_digital_channel before = s;
    ZURKGW::ProtoZurkPacketPayloadGgsChannelSignalingDigital choice;
    choice.select_dc().set_delay_rx(500);
    // The choice holds the dc alternative. Types 0, 14 and 3 do not match it, so each call returns
    // 0 and leaves s unchanged.
    EXPECT_EQ(0, ProtoZurkDecodeGGSDigitalChannelASN(&s, choice, 0));
    EXPECT_EQ(0, ProtoZurkDecodeGGSDigitalChannelASN(&s, choice, 14));
    EXPECT_EQ(0, ProtoZurkDecodeGGSDigitalChannelASN(&s, choice, 3));
    EXPECT_EQ(0, std::memcmp(&s, &before, sizeof s));
    // A null struct returns the type it was given.
    EXPECT_EQ(7, ProtoZurkDecodeGGSDigitalChannelASN(nullptr, choice, 7));
    // Type 1 matches dc and writes it, and the unset vad_timeout replaces the fill with 0.
    EXPECT_EQ(1, ProtoZurkDecodeGGSDigitalChannelASN(&s, choice, 1));
    EXPECT_EQ(0, s.dc.vad_timeout);

    // Switching the choice to dzh1 lets type 13 decode: the call returns 13 and sets signal_level
    // to -3.
    auto& tone = choice.select_dzh1();
    tone.set_call_freq(425);
    tone.set_signal_level(-3);
    std::memset(&s, 0, sizeof s);
    EXPECT_EQ(13, ProtoZurkDecodeGGSDigitalChannelASN(&s, choice, 13));
    EXPECT_EQ(-3, s.dzh1.signal_level);
}

// Every configuration variant and every GGS type survives the way to the
// controller and back (the board's record as the gateway would send it).
TEST(ConfigRoundTrip, EveryVariantAndGgsType)
{
    // Each of types 1 to 13 goes from board to controller through ProtoZurkEncodeASN. It comes
    // back through ProtoZurkDecodeASN after the ggs-v1 body is moved under gw-set-config.
    for (int type = 1; type <= 13; ++type) {
        SCOPED_TRACE(type);
        auto r = config_record(DLI_SET_CONFIG, 0, 2);
        auto& g = r.payload.gd_config;
        g.channels_count = 1;
        g.channels[0].ggs_type_call = static_cast<std::uint16_t>(type);
        ZURKGW::ProtoZurkPacket up;
        ASSERT_TRUE(ProtoZurkEncodeASN(r, up));
        // down starts as a copy of up, so protocol 0 and mode 2 carry over. Only the message ID,
        // destination and payload are replaced.
        ZURKGW::ProtoZurkPacket down = up;
        down.set_msgID().setFromInt(GW_SET_CONFIG);
        down.set_dstAddr().setFromInt(DLI);
        down.set_payload().select_gw_set_config().select_ggs_digital_v1(
            up.get_payload().get_dli_set_config().get_ggs_v1());
        s_data_cmd back;
        ASSERT_TRUE(ProtoZurkDecodeASN(down, back));
        EXPECT_EQ(type, back.payload.gd_config.channels[0].ggs_type_call);

        auto ra = config_record(ALI_SET_CONFIG, 0, 2);
        ra.payload.ga_config.channels_count = 1;
        ra.payload.ga_config.channels[0].ggs_type_call = static_cast<std::uint16_t>(type);
        // The dc agc flag set here must read back as 1 for every type.
        ra.payload.ga_config.channels[0].settings.dc.flag_agc_state = 1;
        ASSERT_TRUE(ProtoZurkEncodeASN(ra, up));
        // The same down packet is reused, now addressed to ALI with the analog ggs-v1 body.
        down.set_dstAddr().setFromInt(ALI);
        down.set_payload().select_gw_set_config().select_ggs_analog_v1(
            up.get_payload().get_ali_set_config().get_ggs_v1());
        ASSERT_TRUE(ProtoZurkDecodeASN(down, back));
        EXPECT_EQ(type, back.payload.ga_config.channels[0].ggs_type_call);
        EXPECT_EQ(1, back.payload.ga_config.channels[0].settings.dc.flag_agc_state);
    }
}

} // namespace
