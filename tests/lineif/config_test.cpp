// The configuration payloads: the GGS channels' signalling settings of both
// boards against the per-type golden table that make_golden_ggs.py laid out
// with Python struct, then the checks of the configuration converters that
// whole golden frames do not reach: counts and lengths from the wire against
// the record's arrays and the bytes that are left, channels switched off,
// and the device kinds each converter takes.

#include "lineif/config_channels.h"
#include "lineif_support.h"

#include <gtest/gtest.h>

using namespace lineif;
using namespace lineif_test;

namespace {

struct AnalogSettingsGolden {
    int type;
    void (*fill)(u_ggs_analog_channel&);
    const char* hex;
};

struct DigitalSettingsGolden {
    int type;
    void (*fill)(u_ggs_digital_channel&);
    const char* hex;
};

#include "golden_ggs_settings.inc"

template <class Settings> Settings blank()
{
    Settings s;
    std::memset(&s, 0, sizeof s);
    return s;
}

template <class Settings> bool same(const Settings& a, const Settings& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Writes settings into a buffer of 32 bytes and 8 guard bytes.
template <class Settings, class Writer>
Bytes write_settings(Writer writer, const Settings& s, int type, int* status)
{
    Bytes out(40, 0xEE);
    *status = writer(&s, std::uint16_t(type), out.data(), 32);
    return out;
}

// Reads exactly `length` bytes from the heap, so that the sanitizer sees any overread.
template <class Settings, class Reader>
int read_settings(Reader reader, Settings& s, int type, const Bytes& bytes, size_t length)
{
    std::unique_ptr<unsigned char[]> data(new unsigned char[length + 1]);
    if (!bytes.empty())
        std::memcpy(data.get(), bytes.data(), std::min(length, bytes.size()));
    return reader(&s, std::uint16_t(type), data.get(), int(length));
}

// One switched-on GGS version 2 record in a payload: count byte 1, the record.
Bytes one_record(const Bytes& record)
{
    Bytes payload(2 + record.size());
    payload[0] = 1;
    payload[1] = std::uint8_t(record.size());
    std::copy(record.begin(), record.end(), payload.begin() + 2);
    return payload;
}

} // namespace

TEST(LineifGgsSettings, AnalogSettingsOfEveryTypeMatchTheGoldenBytesBothWays)
{
    for (const AnalogSettingsGolden& g : analog_settings_goldens) {
        SCOPED_TRACE(g.type);
        auto s = blank<u_ggs_analog_channel>();
        g.fill(s);
        const Bytes expected = from_hex(g.hex);
        int status = 0;
        const Bytes out = write_settings(trans_u_ggs_channel_analog, s, g.type, &status);
        EXPECT_EQ(status, int(expected.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + expected.size()), expected);
        EXPECT_EQ(out[expected.size()], 0xEE) << "nothing written past the settings";

        auto got = blank<u_ggs_analog_channel>();
        EXPECT_EQ(read_settings(recv_u_ggs_channel_analog, got, g.type, expected, expected.size()),
                  CONVERT_OK);
        EXPECT_TRUE(same(got, s));
        // Longer is accepted, shorter refused with the settings untouched.
        Bytes longer = expected;
        longer.push_back(0xFF);
        auto more = blank<u_ggs_analog_channel>();
        EXPECT_EQ(read_settings(recv_u_ggs_channel_analog, more, g.type, longer, longer.size()),
                  CONVERT_OK);
        EXPECT_TRUE(same(more, s));
        for (size_t length = 0; length < expected.size(); ++length) {
            auto shorter = blank<u_ggs_analog_channel>();
            EXPECT_EQ(read_settings(recv_u_ggs_channel_analog, shorter, g.type, expected, length),
                      CONVERT_ERROR);
            EXPECT_TRUE(same(shorter, blank<u_ggs_analog_channel>()));
        }
    }
}

TEST(LineifGgsSettings, DigitalSettingsOfEveryTypeMatchTheGoldenBytesBothWays)
{
    for (const DigitalSettingsGolden& g : digital_settings_goldens) {
        SCOPED_TRACE(g.type);
        auto s = blank<u_ggs_digital_channel>();
        g.fill(s);
        const Bytes expected = from_hex(g.hex);
        int status = 0;
        const Bytes out = write_settings(trans_u_ggs_channel_digital, s, g.type, &status);
        EXPECT_EQ(status, int(expected.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + expected.size()), expected);
        EXPECT_EQ(out[expected.size()], 0xEE);

        auto got = blank<u_ggs_digital_channel>();
        EXPECT_EQ(
            read_settings(recv_u_ggs_channel_digital, got, g.type, expected, expected.size()),
            CONVERT_OK);
        EXPECT_TRUE(same(got, s));
        // A tone channel of 14 to 21 bytes (older boards) has no call and busy fields.
        const size_t least = g.type == 2 ? 14 : expected.size();
        for (size_t length = least; length < expected.size(); ++length) {
            auto older = blank<u_ggs_digital_channel>();
            older.tone.call_freq = 1;
            older.tone.busy_duration = 1;
            EXPECT_EQ(read_settings(recv_u_ggs_channel_digital, older, g.type, expected, length),
                      CONVERT_OK);
            EXPECT_EQ(older.tone.call_freq, 0);
            EXPECT_EQ(older.tone.busy_duration, 0);
            EXPECT_EQ(older.tone.delay_rx, s.tone.delay_rx);
        }
        for (size_t length = 0; length < least; ++length) {
            auto shorter = blank<u_ggs_digital_channel>();
            EXPECT_EQ(read_settings(recv_u_ggs_channel_digital, shorter, g.type, expected, length),
                      CONVERT_ERROR);
            EXPECT_TRUE(same(shorter, blank<u_ggs_digital_channel>()));
        }
    }
}

TEST(LineifGgsSettings, TypesAboveThirteenSmallCapacitiesAndFlagBits)
{
    auto a = blank<u_ggs_analog_channel>();
    auto d = blank<u_ggs_digital_channel>();
    Bytes out(32, 0);
    const Bytes any(32, 0);
    EXPECT_EQ(trans_u_ggs_channel_analog(&a, 14, out.data(), 32), CONVERT_BAD_PARAM);
    EXPECT_EQ(trans_u_ggs_channel_digital(&d, 14, out.data(), 32), CONVERT_BAD_PARAM);
    EXPECT_EQ(recv_u_ggs_channel_analog(&a, 14, any.data(), 32), CONVERT_BAD_PARAM);
    EXPECT_EQ(recv_u_ggs_channel_digital(&d, 14, any.data(), 32), CONVERT_BAD_PARAM);
    for (int type : {0, 1, 14}) {
        EXPECT_EQ(trans_u_ggs_channel_analog(&a, std::uint16_t(type), out.data(), 31),
                  CONVERT_ERROR);
        EXPECT_EQ(trans_u_ggs_channel_digital(&d, std::uint16_t(type), out.data(), 31),
                  CONVERT_ERROR);
    }
    EXPECT_EQ(trans_u_ggs_channel_analog(nullptr, 1, out.data(), 32), CONVERT_ERROR);
    EXPECT_EQ(recv_u_ggs_channel_digital(&d, 1, nullptr, 32), CONVERT_ERROR);

    // Analog fxs: bit 2 means nothing, bit 3 is the pulse detector.
    const Bytes fxs = {0x04 | 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(recv_u_ggs_channel_analog(&a, 5, fxs.data(), 11), CONVERT_OK);
    EXPECT_EQ(a.fxs.flag_pulse_det, 1);
    EXPECT_EQ(a.fxs.flag_agc_state, 0);
    EXPECT_EQ(a.fxs.ggs_mode, 0);
    EXPECT_EQ(recv_u_ggs_channel_analog(&a, 4, any.data(), 12), CONVERT_ERROR);

    // Digital fxs: 0x84 is the DTMF detector and the receive AGC.
    Bytes digital_fxs(14, 0);
    digital_fxs[0] = 0x84;
    EXPECT_EQ(recv_u_ggs_channel_digital(&d, 5, digital_fxs.data(), 14), CONVERT_OK);
    EXPECT_EQ(d.fxs.flag_enable_dtmf, 1);
    EXPECT_EQ(d.fxs.flag_agc_rx, 1);
    EXPECT_EQ(d.fxs.flag_enable_ec, 0);
    EXPECT_EQ(d.fxs.ggs_mode, 0);
    EXPECT_EQ(recv_u_ggs_channel_digital(&d, 9, any.data(), 5), CONVERT_ERROR);

    // A flag holding any non-zero value is sent as its bit.
    d = blank<u_ggs_digital_channel>();
    d.fxo.flag_enable_ec = 7;
    EXPECT_EQ(trans_u_ggs_channel_digital(&d, 4, out.data(), 32), 12);
    EXPECT_EQ(out[0], 0x01);
}

TEST(LineifSetConfig, TheDestinationChoosesTheBoardsLayout)
{
    s_data_cmd r = with_mode(PROTO_STATE_MODE_RADIO);
    r.dstAddr = PROTO_ADDR_RGW;
    EXPECT_EQ(trans(convert_trans_config, r).status, 0);
    EXPECT_EQ(trans(convert_trans_v2_config, r).status, 0);
    // Both board bits: the analog layout (5 + 1 + 1 + 8 bytes of a radio channel).
    r.dstAddr = PROTO_ADDR_ALI | PROTO_ADDR_DLI;
    r.payload.ra_config.channels_count = 1;
    EXPECT_EQ(trans(convert_trans_config, r).status, 16);
    r.dstAddr = PROTO_ADDR_DLI;
    EXPECT_EQ(trans(convert_trans_config, r).status, 40);
    // A header is packed even when the payload is empty.
    s_data_cmd none = with_mode(PROTO_STATE_MODE_GGS, 1);
    none.dstAddr = PROTO_ADDR_LGW;
    ConverterCall call;
    unsigned char buffer[2];
    EXPECT_EQ(call(convert_trans_v2_config, buffer, 2, &none), 0);
    EXPECT_EQ(call.flags, 0x1200);

    // Device kinds the layouts do not know.
    for (proto_converter c : {convert_trans_analog_config, convert_trans_v2_analog_config,
                              convert_trans_digital_config, convert_trans_v2_digital_config}) {
        EXPECT_EQ(trans(c, with_mode(0)).status, CONVERT_BAD_MODE);
        EXPECT_EQ(trans(c, with_mode(4)).status, CONVERT_BAD_MODE);
    }
    EXPECT_EQ(trans(convert_trans_analog_config, with_mode(3)).status, CONVERT_BAD_MODE);
    EXPECT_EQ(recv(convert_recv_v2_analog_config, Bytes(16, 0), 3, 1).status, CONVERT_BAD_MODE);
    EXPECT_EQ(recv(convert_recv_v2_digital_config, Bytes(16, 0), 4, 1).status, CONVERT_BAD_MODE);
    EXPECT_EQ(recv(convert_recv_digital_config, Bytes(16, 0), 0).status, CONVERT_BAD_MODE);
}

TEST(LineifAnalogConfig, VersionOneRadioWithoutSerialPortAndShortPatterns)
{
    // Channel part, no gains, a pattern of 2: no serial-port part.
    const Received old = recv(convert_recv_analog_config, Bytes{0x07, 1, 0, 2, 0, 0, 2, 9, 9}, 1);
    EXPECT_EQ(old.status, CONVERT_OK);
    const s_ra_config& c = old.record.payload.ra_config;
    EXPECT_EQ(c.channels_count, 1);
    EXPECT_EQ(c.channels[0].flag_mixer_doc_state, 1);
    EXPECT_EQ(c.channels[0].uart_config.baud, 0u);
    EXPECT_EQ(c.channels[0].uart_config.mode, 0);
    EXPECT_EQ(c.pattern_size, 2);
    // Ending before the end of the pattern, or without gains at all, is short.
    EXPECT_EQ(recv(convert_recv_analog_config, Bytes{0, 1, 0, 2, 0, 0, 2, 9}, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_analog_config, Bytes{0, 1, 0, 2, 0}, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_analog_config, Bytes{0, 1, 0, 2}, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);

    // The serial-port part is left out where it does not fit.
    s_data_cmd r = with_mode(PROTO_STATE_MODE_RADIO);
    r.payload.ra_config.channels_count = 1;
    r.payload.ra_config.channels[0].uart_config.baud = 9600;
    EXPECT_EQ(trans(convert_trans_analog_config, r, 16).status, 16);
    EXPECT_EQ(trans(convert_trans_analog_config, r, 14).status, 8);
    EXPECT_EQ(trans(convert_trans_analog_config, r, 6).status, CONVERT_NOT_ENOUGHT_MEMORY);
}

TEST(LineifAnalogConfig, SettingsLengthsTooShortOrPastThePayloadEndTheConversion)
{
    // Version 1 GGS: one fxo channel declaring 12 bytes of settings.
    Bytes ga = {1, 0, 4, 0, 12};
    ga.resize(ga.size() + 12, 0);
    ga.insert(ga.end(), {0, 0});
    EXPECT_EQ(recv(convert_recv_analog_config, ga, 2).status, CONVERT_ERROR);
    ga[4] = 13;
    EXPECT_EQ(recv(convert_recv_analog_config, ga, 2).status, CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    ga.push_back(0);
    EXPECT_EQ(recv(convert_recv_analog_config, ga, 2).status, CONVERT_OK);
    ga[2] = 14; // type
    EXPECT_EQ(recv(convert_recv_analog_config, ga, 2).status, CONVERT_BAD_PARAM);
    // More channels declared than the payload has heads for.
    EXPECT_EQ(recv(convert_recv_analog_config, Bytes{2, 0, 0, 0, 0, 0, 0}, 2).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);

    // Version 2 GGS: wire, type 6 (mb), S = 6, the settings, g, p; L = 12.
    const Bytes mb = {1, 6, 0, 6, 0x03, 5, 1, 0, 2, 0, 0, 0};
    const Received whole = recv(convert_recv_v2_analog_config, one_record(mb), 2, 1);
    EXPECT_EQ(whole.status, CONVERT_OK);
    EXPECT_EQ(whole.record.payload.ga_v2_config.channels[0].enable, 1u);
    EXPECT_EQ(whole.record.payload.ga_v2_config.channels[0].settings.mb.ring_form, 5);
    // S reaching past the record is refused, whatever follows in the payload.
    Bytes past = mb;
    past[3] = 9;
    Bytes past_payload = one_record(past);
    past_payload.insert(past_payload.end(), 8, 0);
    EXPECT_EQ(recv(convert_recv_v2_analog_config, past_payload, 2, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // A record without room for its gains count or pattern size arrives switched off.
    for (size_t cut : {10u, 11u}) {
        const Bytes cut_record(mb.begin(), mb.begin() + cut);
        const Received off = recv(convert_recv_v2_analog_config, one_record(cut_record), 2, 1);
        EXPECT_EQ(off.status, CONVERT_OK) << cut;
        EXPECT_EQ(off.record.payload.ga_v2_config.channels[0].enable, 0u) << cut;
        EXPECT_EQ(off.record.payload.ga_v2_config.channels[0].ggs_type_call, 6) << cut;
    }
    // L below 6 and L past the payload.
    EXPECT_EQ(recv(convert_recv_v2_analog_config, Bytes{1, 5, 1, 0, 0, 0, 0}, 2, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_v2_analog_config, Bytes{1, 8, 1, 0, 0, 0, 0, 0}, 2, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // A switched-off channel is one byte; a second record's length byte must be there.
    EXPECT_EQ(recv(convert_recv_v2_analog_config, Bytes{2, 0}, 2, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_v2_analog_config, Bytes{2, 0, 0}, 2, 1).status, CONVERT_OK);

    // The transmitter asks for room for two of the largest channels, whatever it writes.
    s_data_cmd r = with_mode(PROTO_STATE_MODE_GGS, 1);
    r.payload.ga_v2_config.channels_count = 1;
    EXPECT_EQ(trans(convert_trans_v2_analog_config, r, 212).status, CONVERT_NOT_ENOUGHT_MEMORY);
    const Sent off = trans(convert_trans_v2_analog_config, r, 214);
    EXPECT_EQ(off.status, 2);
    EXPECT_EQ(head(off, 2), (Bytes{1, 0}));
}

TEST(LineifAnalogConfig, VersionTwoRadioChannelsSwitchedOffByTheirLength)
{
    // n = 2: a record of length 0, then one of L = 11 (no gains, no pattern).
    Bytes payload = {2, 0, 11, 0x0F, 0, 0, 0x80, 0x25, 0, 0, 8, 0, 1, 0};
    const Received got = recv(convert_recv_v2_analog_config, payload, 1, 1);
    EXPECT_EQ(got.status, CONVERT_OK);
    const s_ra_v2_config& c = got.record.payload.ra_v2_config;
    EXPECT_EQ(c.channels[0].enable, 0u);
    EXPECT_EQ(c.channels[1].enable, 1u);
    EXPECT_EQ(c.channels[1].flag_wire, 1);
    EXPECT_EQ(c.channels[1].uart_config.baud, 9600u);
    // A length below 11 is the length byte alone.
    EXPECT_EQ(recv(convert_recv_v2_analog_config, Bytes{2, 5, 0}, 1, 1).status, CONVERT_OK);
    // L too short for the gains, or for the pattern: switched off.
    Bytes short_gains = {1, 11, 0, 1, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    const Received gains = recv(convert_recv_v2_analog_config, short_gains, 1, 1);
    EXPECT_EQ(gains.status, CONVERT_OK);
    EXPECT_EQ(gains.record.payload.ra_v2_config.channels[0].enable, 0u);
    Bytes short_pattern = {1, 11, 0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(recv(convert_recv_v2_analog_config, short_pattern, 1, 1)
                  .record.payload.ra_v2_config.channels[0]
                  .enable,
              0u);
    // Ending inside a switched-on record is short; no room for the count's
    // records at all carries no record.
    payload.pop_back();
    EXPECT_EQ(recv(convert_recv_v2_analog_config, payload, 1, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_v2_analog_config, Bytes{2, 0}, 1, 1).status, CONVERT_OK);
}

TEST(LineifConfigCounts, CountsAboveTheRecordsArraysAreRefusedBothWays)
{
    struct Case {
        const char* what;
        proto_converter converter;
        int mode;
        int version;
        Bytes payload;
    };
    Bytes ga_gains = {0, 0, 12};
    ga_gains.resize(40, 0);
    Bytes ga_pattern = {0, 0, 0, 65};
    ga_pattern.resize(80, 0);
    const Case received[] = {
        {"ga channels", convert_recv_analog_config, 2, 0, Bytes(16, 3)},
        {"ga gains", convert_recv_analog_config, 2, 0, ga_gains},
        {"ga pattern", convert_recv_analog_config, 2, 0, ga_pattern},
        {"ra gains", convert_recv_analog_config, 1, 0, Bytes{0, 0, 0, 0, 0, 12, 0, 0}},
        {"ra_v2 channels", convert_recv_v2_analog_config, 1, 1, Bytes(8, 3)},
        {"ra_v2 gains", convert_recv_v2_analog_config, 1, 1, one_record(Bytes{0, 3, 0, 0, 0, 0, 0,
                                                                              0, 0, 0, 0, 0, 0,
                                                                              0, 0, 0, 0})},
        {"ra_v2 pattern", convert_recv_v2_analog_config, 1, 1, Bytes{1, 11, 0, 0, 65, 0, 0, 0, 0,
                                                                     0, 0, 0, 0}},
        {"ga_v2 channels", convert_recv_v2_analog_config, 2, 1, Bytes(8, 3)},
        {"ga_v2 gains", convert_recv_v2_analog_config, 2, 1, one_record({0, 0, 0, 0, 3, 0})},
        {"gd channels", convert_recv_digital_config, 2, 0, Bytes(16, 3)},
        {"dcon channels", convert_recv_digital_config, 3, 0, Bytes(16, 4)},
        {"rd_v2 channels", convert_recv_v2_digital_config, 1, 1, Bytes(16, 3)},
        {"gd_v2 channels", convert_recv_v2_digital_config, 2, 1, Bytes(16, 3)},
    };
    for (const Case& c : received)
        EXPECT_EQ(recv(c.converter, c.payload, c.mode, c.version).status, CONVERT_BAD_PARAM)
            << c.what;

    struct Record {
        const char* what;
        proto_converter converter;
        int mode;
        void (*fill)(s_data_cmd&);
    };
    const Record sent[] = {
        {"ra channels", convert_trans_analog_config, 1,
         [](s_data_cmd& r) { r.payload.ra_config.channels_count = 2; }},
        {"ra gains", convert_trans_analog_config, 1,
         [](s_data_cmd& r) { r.payload.ra_config.gains_count = 12; }},
        {"ga pattern", convert_trans_analog_config, 2,
         [](s_data_cmd& r) { r.payload.ga_config.pattern_size = 65; }},
        {"ga channels", convert_trans_analog_config, 2,
         [](s_data_cmd& r) { r.payload.ga_config.channels_count = 3; }},
        {"ra_v2 gains", convert_trans_v2_analog_config, 1,
         [](s_data_cmd& r) {
             r.payload.ra_v2_config.channels_count = 1;
             r.payload.ra_v2_config.channels[0].enable = 1;
             r.payload.ra_v2_config.channels[0].gains_count = 3;
         }},
        {"ga_v2 pattern", convert_trans_v2_analog_config, 2,
         [](s_data_cmd& r) {
             r.payload.ga_v2_config.channels_count = 1;
             r.payload.ga_v2_config.channels[0].enable = 1;
             r.payload.ga_v2_config.channels[0].pattern_size = 65;
         }},
        {"rd channels", convert_trans_digital_config, 1,
         [](s_data_cmd& r) { r.payload.rd_config.channels_count = 2; }},
        {"dcon channels", convert_trans_digital_config, 3,
         [](s_data_cmd& r) { r.payload.dcon_dig_config.channels_count = 4; }},
        {"gd_v2 channels", convert_trans_v2_digital_config, 2,
         [](s_data_cmd& r) { r.payload.gd_v2_config.channels_count = 3; }},
        {"ga settings type", convert_trans_analog_config, 2,
         [](s_data_cmd& r) {
             r.payload.ga_config.channels_count = 1;
             r.payload.ga_config.channels[0].ggs_type_call = 14;
         }},
    };
    for (const Record& c : sent) {
        s_data_cmd r = with_mode(c.mode, c.converter == convert_trans_v2_analog_config ||
                                             c.converter == convert_trans_v2_digital_config);
        c.fill(r);
        EXPECT_EQ(trans(c.converter, r, 512).status, CONVERT_BAD_PARAM) << c.what;
    }
}

TEST(LineifDigitalConfig, VersionOneRadioAndDconEdges)
{
    s_data_cmd r = with_mode(PROTO_STATE_MODE_RADIO);
    EXPECT_EQ(trans(convert_trans_digital_config, r).status, 0);
    EXPECT_EQ(recv(convert_recv_digital_config, Bytes{}, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    EXPECT_EQ(recv(convert_recv_digital_config, Bytes(39, 0), 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    r.payload.rd_config.channels_count = 1;
    EXPECT_EQ(trans(convert_trans_digital_config, r, 38).status, CONVERT_NOT_ENOUGHT_MEMORY);

    // A DCON type other than 0 and 1 is stored, then refused.
    const Received dcon = recv(convert_recv_digital_config, Bytes{2, 1, 0, 0, 2, 0, 0}, 3);
    EXPECT_EQ(dcon.status, CONVERT_BAD_PARAM);
    EXPECT_EQ(dcon.record.payload.dcon_dig_config.channels[1].type_signal, 2);
    // Settings bytes of a DCON record are skipped, but must be there.
    EXPECT_EQ(recv(convert_recv_digital_config, Bytes{1, 1, 0, 2, 9, 9}, 3).status, CONVERT_OK);
    EXPECT_EQ(recv(convert_recv_digital_config, Bytes{1, 1, 0, 2, 9}, 3).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // On transmit a failing record is not counted, the others still written.
    s_data_cmd d = with_mode(PROTO_STATE_MODE_DCON);
    d.payload.dcon_dig_config.channels_count = 3;
    d.payload.dcon_dig_config.channels[0].type_signal = 1;
    d.payload.dcon_dig_config.channels[1].type_signal = 5;
    d.payload.dcon_dig_config.channels[2].type_signal = 0;
    const Sent sent = trans(convert_trans_digital_config, d, 64);
    EXPECT_EQ(sent.status, CONVERT_BAD_PARAM);
    EXPECT_EQ(head(sent, 7), (Bytes{3, 1, 0, 0, 0, 0, 0}));
}

TEST(LineifDigitalConfig, VersionTwoRecordsAndLinesAreReadOnlyWithinThePayload)
{
    // Two switched-on radio records and the lines are 72 bytes; the boards'
    // total (10 + 30 + 30) lets 70 pass, which would read the lines past the end.
    Bytes radio(72, 0);
    radio[0] = 2;
    radio[1] = 30;
    radio[32] = 30;
    EXPECT_EQ(recv(convert_recv_v2_digital_config, radio, 1, 1).status, CONVERT_OK);
    for (size_t size = 10; size < radio.size(); ++size)
        EXPECT_EQ(recv(convert_recv_v2_digital_config, Bytes(radio.begin(), radio.begin() + size),
                       1, 1)
                      .status,
                  CONVERT_NOT_ENOUGHT_PAYLOAD_DATA)
            << size;
    // A length byte from 1 to 29 is a switched-off channel of one byte.
    Bytes odd = {2, 29, 0};
    odd.resize(40, 0);
    const Received got = recv(convert_recv_v2_digital_config, odd, 1, 1);
    EXPECT_EQ(got.status, CONVERT_OK);
    EXPECT_EQ(got.record.payload.rd_v2_config.channels[0].enable, 0u);

    // GGS: L below 6, S past the record, L past the payload.
    // wire, type 0, S = 1, the settings, gain_tx, gain_rx.
    Bytes ggs = {1, 7, 1, 0, 0, 1, 0x03, 9, 9};
    ggs.resize(ggs.size() + 9, 0);
    EXPECT_EQ(recv(convert_recv_v2_digital_config, ggs, 2, 1).status, CONVERT_OK);
    ggs[5] = 2;
    EXPECT_EQ(recv(convert_recv_v2_digital_config, ggs, 2, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    ggs[5] = 1;
    ggs[1] = 5;
    EXPECT_EQ(recv(convert_recv_v2_digital_config, ggs, 2, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    ggs[1] = 7;
    ggs.pop_back();
    EXPECT_EQ(recv(convert_recv_v2_digital_config, ggs, 2, 1).status,
              CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);
    // The settings' own minimum still holds inside a record.
    Bytes dc = {1, 10, 1, 1, 0, 4, 0, 0, 0, 0, 0, 0};
    dc.resize(dc.size() + 9, 0);
    EXPECT_EQ(recv(convert_recv_v2_digital_config, dc, 2, 1).status, CONVERT_ERROR);

    // The version 2 GGS transmitter needs 74 bytes, the radio one 10.
    s_data_cmd r = with_mode(PROTO_STATE_MODE_GGS, 1);
    EXPECT_EQ(trans(convert_trans_v2_digital_config, r, 72).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(trans(convert_trans_v2_digital_config, r, 74).status, 10);
    r.stateMode = PROTO_STATE_MODE_RADIO;
    EXPECT_EQ(trans(convert_trans_v2_digital_config, r, 8).status, CONVERT_NOT_ENOUGHT_MEMORY);
    r.payload.rd_v2_config.channels_count = 2;
    r.payload.rd_v2_config.channels[1].enable = 1;
    EXPECT_EQ(trans(convert_trans_v2_digital_config, r, 40).status, CONVERT_NOT_ENOUGHT_MEMORY);
    EXPECT_EQ(trans(convert_trans_v2_digital_config, r, 42).status, 42);
}

TEST(LineifDigitalConfig, LinesAndChannelWritersKeepTheirOwnLimits)
{
    s_digital_lines_config lines[2] = {{1, 0.5f}, {3, -0.5f}};
    Bytes out(9, 0);
    EXPECT_EQ(trans_digital_lines(lines, out.data(), 8), CONVERT_ERROR);
    EXPECT_EQ(trans_digital_lines(lines, out.data(), 9), 9);
    EXPECT_EQ(out[8], 0x03);
    out[8] = 0xFE;
    EXPECT_EQ(recv_digital_lines(lines, out.data(), 9), CONVERT_OK);
    EXPECT_EQ(lines[0].line_control, 0);
    EXPECT_EQ(lines[1].line_control, 1);
    EXPECT_EQ(recv_digital_lines(nullptr, out.data(), 9), CONVERT_BAD_PARAM);
    EXPECT_EQ(recv_digital_lines(lines, out.data(), 8), CONVERT_NOT_ENOUGHT_PAYLOAD_DATA);

    Bytes room(64, 0);
    s_ggs_channel_digital_config gd{};
    s_ggs_channel_analog_config ga{};
    s_dcon_channel_digital_config dcon{};
    EXPECT_EQ(trans_ggs_channel_digital(&gd, room.data(), 31), CONVERT_ERROR);
    EXPECT_EQ(trans_ggs_channel_analog(&ga, room.data(), 31), CONVERT_ERROR);
    EXPECT_EQ(trans_dcon_channel_digital(&dcon, room.data(), 31), CONVERT_ERROR);
    // The settings are given the capacity less the record's head: 34 leaves 31.
    EXPECT_EQ(trans_ggs_channel_analog(&ga, room.data(), 34), CONVERT_ERROR);
    EXPECT_EQ(trans_ggs_channel_analog(&ga, room.data(), 35), 3);
    EXPECT_EQ(recv_dcon_channel_digital(nullptr, 0, room.data(), 0), CONVERT_ERROR);
}
