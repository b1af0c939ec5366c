#ifndef KELVORD_RADIO_TAVIK7_REGISTERS_H
#define KELVORD_RADIO_TAVIK7_REGISTERS_H

#include "radio/tavik7_proto.h"

#include <cstdint>

// The Tavik7 station's registers 0 to 27: one register value, how it is packed
// into a frame record, unpacked from the words of an answer, dumped and
// compared. Register words travel big-endian and are held in host order in
// s_tvk_cmd; 15 and numbers above 27 are not registers.
//
//   reg      form  word layout
//   0, 1     cw    one 32-bit value: register 0 bits 15-0, register 1 bits 31-16
//   2        cntr  request = high octet
//   3, 4     data  MR1 (bit 15: squelch on), MR2
//   5        frrs  kf = bits 15-13, f = bits 12-0 (MHz = 100 + f / 120)
//   6        pkm   power = high octet, kfamp = low octet
//   7        ksw   kf = high octet
//   8        tc    tki = high octet, tr = low octet
//   9        varu  kf = high octet, v = low octet
//   10       sql   sql = high octet
//   11-14    data  din, dto, strs, pout
//   16-23    data  ad0 to ad7
//   24-27    data  dv1 to dv4 (any non-zero: a hardware fault)

// The largest frequency code register 5 can carry: 13 bits.
constexpr uint16_t TVK_FRRS_F_MAX = 0x1FFF;

// The value forms of more than one field, shared with the driver's image of
// the registers.
struct s_tvk_frrs {
    uint8_t kf;
    uint16_t f;
};
struct s_tvk_pkm {
    uint8_t power;
    uint8_t kfamp;
};
struct s_tvk_tc {
    uint8_t tki;
    uint8_t tr;
};
struct s_tvk_varu {
    uint8_t kf;
    uint8_t v;
};

struct s_tvk_reg {
    uint8_t addr;
    union {
        uint16_t data;
        struct {
            uint32_t cw;
        } cw;
        struct {
            uint8_t request;
        } cntr;
        s_tvk_frrs frrs;
        s_tvk_pkm pkm;
        struct {
            uint8_t kf;
        } ksw;
        s_tvk_tc tc;
        s_tvk_varu varu;
        struct {
            uint8_t sql;
        } sql;
    };
};

// Makes `cmd` carry the one register value, as a CTL_SET_REGS request
// (function 16) or an RST_GET_REGS answer (function 3), taking address,
// function and length from `header`. 0; -1 for a null argument (nothing
// touched); BAD_ID for a number that is not a register or another function;
// BAD_PARAM for a frequency code that does not fit register 5. The result is
// also the record's msgStatus.
int pack_tvk_reg(s_tvk_cmd* cmd, const s_proto_tvk_header* header, const s_tvk_reg* reg);
// Reads register `number` from `words` (host order, from that register on):
// the words consumed (1, or 2 for cw); -1 for a null argument; BAD_ID for a
// number that is not a register or register 1 on its own. Sets `addr` except
// for a null argument.
int unpack_tvk_reg(s_tvk_reg* reg, int number, const uint16_t* words);
// Dump text of a register; 0 for a null argument, a size below 1 or a number
// without a dump.
int sprintf_tvk_reg(char* buffer, int size, const s_tvk_reg* reg, int extra);
// -1 if either is null; else the difference of the dump lengths (b's minus
// a's); else the byte comparison of the dumps.
int cmp_tvk_reg(const s_tvk_reg* a, const s_tvk_reg* b);

#endif
