#ifndef KELVORD_RADIO_SIG_PROTO_H
#define KELVORD_RADIO_SIG_PROTO_H

#include <netinet/in.h>

#include <cstdint>
#include <string>

// Radio signalling packets: the unit of the RTP-extension channel between the
// gateway (radio) end of a radio channel and its workstation ends. Every
// write() on "/dev/rtp_ext" carries one packed packet and every read()
// returns one; nothing else delimits them.
//
// Wire form: a 4-octet header, then the payload of the packet's type.
//
//   octet 0  type
//   octet 1  priority(7..4) t(3) p(2) r(1) s(0)
//   octet 2  b(7) rv(6) sh(5) pw(4) status bits 8..5 (3..0)
//   octet 3  status bits 4..0 (7..3) c(2..1) rs(0)
//
//   type  name                 payload (offsets from the packet start)      length
//   1     GW_FLAG              -                                             4
//   2     GW_ADJUST_CHAN       4 id, 8 freq                                  12
//   3..8  GW_FLAG_PTT .. _RS   -                                             4
//   9     GW_SEL_CALL          4 L, 5.. caller ID                            5+L, padded to 4
//   10    GW_SELECT_RC_CHAN    4 interface, 5 channel                        8
//   11    GW_ADJUST_SQUELSHE   4 squelsh                                     8
//   12    GW_ADJUST_RTE        4 rte                                         8
//   13    GW_ADJUST_STANDBY    4 state                                       8
//   129   WM_FLAG              -                                             4
//   130   WM_TRANS             4 address, 8 ssrc                             12
//   131   WM_RADIO_QUALITY     4 quality                                     8
//   132   WM_CHAN              4 id, 8 freq, 12 squelsh, 13 rte              16
//   133   WM_SEL_CALL_TRANS    4 address, 8 ssrc, 12 L, 13.. caller ID       13+L, padded to 4
//   134   WM_SELECT_RC_CHAN    4 interface, 5 channel                        8
//   135   WM_STANDBY           4 state, 5 group, 6 receiver state            8
//
// 32-bit numbers and the bits of floats go most significant octet first; an
// IPv4 address goes last octet of its dotted form first (10.1.2.3 is sent as
// 03 02 01 0A) on every host. Unused and padding octets are zero.
//
// The module keeps the codec style of the board's other packet codecs: plain
// records and free functions that return a length or a negative status, no
// allocation, no input or output, no logging. Text dumps go into a buffer of
// the caller's and, like snprintf, return the length of the whole text even
// when the buffer only took its beginning.

enum sig_proto_type {
    GW_FLAG = 1,
    GW_ADJUST_CHAN = 2,
    GW_FLAG_PTT = 3,
    GW_FLAG_BSS = 4,
    GW_FLAG_RV = 5,
    GW_FLAG_SH = 6,
    GW_FLAG_PW = 7,
    GW_FLAG_RS = 8,
    GW_SEL_CALL = 9,
    GW_SELECT_RC_CHAN = 10,
    GW_ADJUST_SQUELSHE = 11,
    GW_ADJUST_RTE = 12,
    GW_ADJUST_STANDBY = 13,
    WM_FLAG = 129,
    WM_TRANS = 130,
    WM_RADIO_QUALITY = 131,
    WM_CHAN = 132,
    WM_SEL_CALL_TRANS = 133,
    WM_SELECT_RC_CHAN = 134,
    WM_STANDBY = 135,
};

// Results of the codec.
enum {
    SIG_PROTO_NULL_ARGUMENT = -7, // unpack: no record or no buffer
    SIG_PROTO_BAD_TYPE = -8,      // unpack: not one of the 20 types
    SIG_PROTO_TOO_SHORT = -9,     // fewer octets than the type needs, or a buffer too small
};

// The caller-ID area: at most 255 octets and a terminating zero that stays.
constexpr unsigned sig_proto_caller_id_size = 256;
// What the radio control packs into and reads into.
constexpr int sig_proto_buffer_size = 1024;

struct s_gw_adjust_chan {
    uint32_t id;
    float freq;
};

struct s_gw_sel_call {
    uint8_t callerID_length;
    unsigned char callerID[sig_proto_caller_id_size];
};

struct s_gw_select_rc_chan {
    uint8_t interface;
    uint8_t channel;
};

struct s_gw_adjust_squelsh {
    uint8_t squelsh;
};

struct s_gw_adjust_rte {
    uint8_t rte;
};

struct s_gw_adjust_standby {
    uint8_t state;
};

// Addresses are kept as in_addr keeps them: network byte order in memory.
struct s_wm_trans {
    uint32_t session_addr;
    uint32_t ssrc;
};

struct s_wm_radio_quality {
    float radio_quality;
};

struct s_wm_chan {
    uint32_t id;
    float freq;
    uint8_t squelsh;
    uint8_t rte;
};

struct s_wm_sel_call_trans {
    uint32_t session_addr;
    uint32_t ssrc;
    uint8_t callerID_length;
    unsigned char callerID[sig_proto_caller_id_size];
};

struct s_wm_select_rc_chan {
    uint8_t interface;
    uint8_t channel;
};

struct s_wm_standby {
    uint8_t state;
    uint8_t group;
    uint8_t receiver_state;
};

// One packet in memory. The header fields are 32-bit words holding small
// values; pack masks each to its width on the wire. The sender's address and
// SSRC travel on no wire: the RTP-extension device reports them for a
// received packet.
struct sig_proto {
    uint32_t sender_addr; // network byte order
    uint32_t sender_ssrc;
    uint32_t type;
    uint32_t priority; // 0..15, a smaller number is the higher priority
    uint32_t flag_t;   // transmit voice activity
    uint32_t flag_p;   // push-to-talk
    uint32_t flag_r;   // receive voice activity
    uint32_t flag_s;   // squelch open
    uint32_t flag_b;   // BSS
    uint32_t flag_rv;
    uint32_t flag_sh;
    uint32_t flag_rs;
    uint32_t flag_pw;
    uint32_t flag_c; // selective-call state, 0..3
    uint32_t status; // 0..511
    union {
        s_gw_adjust_chan gw_adjust_chan;
        s_gw_sel_call gw_sel_call;
        s_gw_select_rc_chan gw_select_rc_chan;
        s_gw_adjust_squelsh gw_adjust_squelsh;
        s_gw_adjust_rte gw_adjust_rte;
        s_gw_adjust_standby gw_adjust_standby;
        s_wm_trans wm_trans;
        s_wm_radio_quality wm_radio_quality;
        s_wm_chan wm_chan;
        s_wm_sel_call_trans wm_sel_call_trans;
        s_wm_select_rc_chan wm_select_rc_chan;
        s_wm_standby wm_standby;
    };
};

// ---- Codec.

// Clears the whole record, payload included. Always 0.
int sig_proto_init(sig_proto* packet);
// The packed length (4 or more); SIG_PROTO_TOO_SHORT for a buffer below 4
// octets (untouched) or below the room the type asks for (cleared, header
// written); 0 without writing for a null record or buffer. A type outside
// the 20 packs as a bare header.
int sig_proto_pack(sig_proto* packet, unsigned char* buffer, int size);
// 0, or SIG_PROTO_NULL_ARGUMENT, SIG_PROTO_BAD_TYPE (only `type` takes the
// received value) or SIG_PROTO_TOO_SHORT (record unchanged). Octets beyond
// what the type needs are ignored; the sender fields are never touched.
int sig_proto_unpack(sig_proto* packet, const unsigned char* buffer, int length);
// 1 on a host that stores the least significant octet of a word first.
int is_little_endian();

// ---- Setters: nothing on a null record, always 0, `type` untouched.

// A negative argument leaves its field as it is (note pw before rs).
int sig_proto_set_base(sig_proto* packet, int priority, int t, int p, int r, int s, int b, int rv, int sh,
                       int pw, int rs, int c, int status);
int sig_proto_set_ptt(sig_proto* packet, int p);
int sig_proto_set_gw_adjust_chan(sig_proto* packet, unsigned int id, float freq);
// A null caller ID gives length 0.
int sig_proto_set_gw_selcall(sig_proto* packet, const char* callerID, unsigned char length);
int sig_proto_set_gw_select_rc_chan(sig_proto* packet, unsigned char interface, unsigned char channel);
int sig_proto_set_gw_adjust_squelsh(sig_proto* packet, unsigned char squelsh);
int sig_proto_set_gw_adjust_rte(sig_proto* packet, unsigned char rte);
int sig_proto_set_gw_adjust_standby(sig_proto* packet, unsigned char state);
int sig_proto_set_wm_transmite(sig_proto* packet, in_addr session_addr, unsigned int ssrc);
int sig_proto_set_wm_radio_quality(sig_proto* packet, float radio_quality);
int sig_proto_set_wm_chan(sig_proto* packet, unsigned int id, float freq, unsigned char squelsh, unsigned char rte);
int sig_proto_set_wm_selcall_transmite(sig_proto* packet, in_addr session_addr, unsigned int ssrc,
                                       const char* callerID, unsigned char length);
int sig_proto_set_wm_select_rc_chan(sig_proto* packet, unsigned char interface, unsigned char channel);
int sig_proto_set_wm_standby(sig_proto* packet, unsigned char state, unsigned char group,
                             unsigned char receiver_state);

// ---- Predicates and comparisons; -1 when a record is null.

// 1 for the types that carry a push-to-talk claim: 1, 3, 9, 129, 130, 133.
int sig_proto_is_ptt_command(sig_proto* packet);
// 0 when both are of the same type from the same sender, whatever they carry.
int cmp_sig_proto_header(sig_proto* a, sig_proto* b);
// Compares the mode-1 dumps of both records.
int cmp_sig_proto(sig_proto* a, sig_proto* b);
// Compares the ten flags only.
int cmp_sig_proto_flags(sig_proto* a, sig_proto* b);

// ---- Names of the packet types.

struct s_sig_proto_table_name {
    int32_t id;
    std::string name;
};

constexpr int sig_proto_name_rows = 128;
// The 20 types with their names, then the terminator {-1, ""}; built before
// main and only read afterwards.
extern s_sig_proto_table_name sig_proto_packet_const_name[sig_proto_name_rows];

// The name of the first row with that id, or null. A scan stops at the first
// row with a negative id, so -1 is never found.
const char* sig_proto_find_name_by_id(const s_sig_proto_table_name* table, int id);
// The id of the first row with exactly that name, or -1.
int sig_proto_find_id_by_name(const s_sig_proto_table_name* table, const char* name);

// ---- Dumps.

// Mode bits of the dumps.
enum {
    SIG_PROTO_DUMP_TYPE_NUMBER = 1, // a type line with the number
    SIG_PROTO_DUMP_TYPE_NAME = 2,   // a type line with the name (wins over 1)
    SIG_PROTO_DUMP_FLAGS_ONLY = 4,  // the ten flag lines and nothing else
};

// Each clears the buffer and writes the record's text into it, cut and
// terminated at size - 1; the result is the length of the whole text. A null
// buffer or record, or a size below 1, gives 0.
using sig_proto_dump = int (*)(char* buffer, long size, sig_proto* packet, int mode);

// The entry point: the dump of the record's type; 0 and an empty text for a
// type without one.
int sprintf_sig_proto(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_base(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_gw_adjust_chan(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_gw_selcall(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_gw_select_rc_chan(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_gw_adjust_squelsh(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_gw_adjust_rte(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_gw_adjust_standby(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_wm_trans(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_wm_radio_qulity(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_wm_chan(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_wm_selcall(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_wm_select_rc_chan(char* buffer, long size, sig_proto* packet, int mode);
int sprintf_wm_standby(char* buffer, long size, sig_proto* packet, int mode);

struct s_sig_proto_sprintf_row {
    uint32_t type;
    sig_proto_dump dump;
};

constexpr int sig_proto_sprintf_rows = 21;
extern const s_sig_proto_sprintf_row sig_proto_sprintf_table[sig_proto_sprintf_rows];

// ---- Queue of records, which nothing in the gateway keeps.

constexpr int sig_proto_queue_records = 32;
constexpr int sig_proto_queue_types = 17;
constexpr int sig_proto_queue_area = 128;

// The types that init_sig_proto_queue gives the first records.
extern const uint32_t init_sig_proto_type[sig_proto_queue_types];

struct sig_proto_queue {
    sig_proto records[sig_proto_queue_records];
    unsigned char area[sig_proto_queue_area];
};

// Clears the queue; record i takes entry i of init_sig_proto_type, the
// records after them the type -1 (all bits set). Always 0.
int init_sig_proto_queue(sig_proto_queue* queue);

#endif
