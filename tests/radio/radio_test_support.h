/*
 * Shared fixtures for the radio tests: the golden packet table, IPv4 address conversion, a
 * field-by-field difference of two ZurkRadioState records, and two fully set states. someState and
 * otherState are built so that merging one into the other makes each copied field visible through
 * changedFields.
 */
#ifndef KELVORD_TESTS_RADIO_RADIO_TEST_SUPPORT_H
#define KELVORD_TESTS_RADIO_RADIO_TEST_SUPPORT_H

#include "radio/radio_state.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// A golden packet: the field values of the record and its octets on the
// wire, laid out by make_sig_proto_golden.py.
struct GoldenPacket {
    const char* name;
    uint32_t type, priority, t, p, r, s, b, rv, sh, pw, rs, c, status;
    uint32_t id;
    float freq;
    uint8_t interface, channel, squelsh, rte, state, group, receiver;
    const char* address;
    uint32_t ssrc;
    float quality;
    uint8_t callerIdLength;
    const char* callerId;
    int room; // what pack asks for
    int need; // what unpack takes at least
    std::vector<unsigned char> octets;
};

inline const std::vector<GoldenPacket>& goldenPackets()
{
    // The vector is built once from the generated include on the first call, and later calls
    // return the same one. The sig_proto test also keeps a reference to it at namespace scope.
    static const std::vector<GoldenPacket> packets = {
#include "tests/radio/sig_proto_golden.inc"
    };
    return packets;
}

inline uint32_t addressOf(const char* dotted)
{
    // inet_addr returns the address in network byte order, the same form as unpacked session
    // addresses, so inet_ntop prints them back in dotted form.
    return inet_addr(dotted);
}

// The names of the ZurkRadioState fields in which two states differ.
inline std::set<std::string> changedFields(const ZurkRadioState& a, const ZurkRadioState& b)
{
    std::set<std::string> changed;
    // A name is added only when the two values differ; floats are compared with ==.
    auto check = [&changed](const char* name, bool same) {
        if (!same)
            changed.insert(name);
    };
#define KELVORD_RADIO_FIELD(f) check(#f, a.f == b.f)
    KELVORD_RADIO_FIELD(type);
    KELVORD_RADIO_FIELD(priority);
    KELVORD_RADIO_FIELD(flag_p);
    KELVORD_RADIO_FIELD(session_addr);
    KELVORD_RADIO_FIELD(ssrc);
    // caller_id is an array, so it is compared with memcmp over its whole size, including the
    // octets after the terminator.
    check("caller_id", std::memcmp(a.caller_id, b.caller_id, sizeof a.caller_id) == 0);
    KELVORD_RADIO_FIELD(flag_b);
    KELVORD_RADIO_FIELD(flag_r);
    KELVORD_RADIO_FIELD(flag_t);
    KELVORD_RADIO_FIELD(flag_s);
    KELVORD_RADIO_FIELD(flag_sh);
    KELVORD_RADIO_FIELD(flag_pw);
    KELVORD_RADIO_FIELD(flag_rv);
    KELVORD_RADIO_FIELD(flag_rs);
    KELVORD_RADIO_FIELD(flag_c);
    KELVORD_RADIO_FIELD(status);
    KELVORD_RADIO_FIELD(rc_interface);
    KELVORD_RADIO_FIELD(rc_channel);
    KELVORD_RADIO_FIELD(channel_id);
    KELVORD_RADIO_FIELD(freq);
    KELVORD_RADIO_FIELD(squelsh);
    KELVORD_RADIO_FIELD(rte);
    KELVORD_RADIO_FIELD(standby_state);
    KELVORD_RADIO_FIELD(standby_group);
    KELVORD_RADIO_FIELD(standby_receiver_state);
    KELVORD_RADIO_FIELD(radio_quality);
    KELVORD_RADIO_FIELD(sender_addr);
    KELVORD_RADIO_FIELD(sender_ssrc);
#undef KELVORD_RADIO_FIELD
    return changed;
}

// A state in which every field differs from the defaults and from
// otherState(); every value fits its field on the wire and in the records.
inline ZurkRadioState someState(int type)
{
    ZurkRadioState s;
    s.type = type;
    s.priority = 3;
    s.flag_p = 1;
    s.session_addr = addressOf("10.1.2.3");
    s.ssrc = 0x01020304;
    std::strcpy(s.caller_id, "4711");
    s.flag_b = 1;
    s.flag_r = 1;
    s.flag_t = 1;
    s.flag_s = 1;
    s.flag_sh = 1;
    s.flag_pw = 1;
    s.flag_rv = 1;
    s.flag_rs = 1;
    // flag_c takes 2, unlike the other flags, so it also differs from otherState's 1.
    s.flag_c = 2;
    s.status = 300;
    s.rc_interface = 4;
    s.rc_channel = 200;
    s.channel_id = 12;
    s.freq = 145.5f;
    s.squelsh = 2;
    s.rte = 5;
    s.standby_state = 1;
    s.standby_group = 17;
    s.standby_receiver_state = 0;
    s.radio_quality = 0.25f;
    s.sender_addr = addressOf("192.0.2.9");
    s.sender_ssrc = 0xCAFE;
    return s;
}

// Differs from someState in every field. The fields it leaves alone keep the defaults, which
// someState overrides.
inline ZurkRadioState otherState(int type)
{
    ZurkRadioState s;
    s.type = type;
    s.priority = 9;
    s.flag_p = 0;
    s.session_addr = addressOf("10.9.9.9");
    s.ssrc = 77;
    std::strcpy(s.caller_id, "other");
    s.flag_c = 1;
    s.status = 5;
    s.rc_interface = 1;
    s.rc_channel = 2;
    s.channel_id = 3;
    s.freq = 88.25f;
    s.squelsh = 1;
    s.rte = 3;
    s.standby_state = 0;
    s.standby_group = 4;
    s.standby_receiver_state = 1;
    s.radio_quality = 0.5f;
    s.sender_addr = addressOf("198.51.100.1");
    s.sender_ssrc = 42;
    return s;
}

#endif
