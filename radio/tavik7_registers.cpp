/*
 * Converts one Tavik7 register value between its s_tvk_reg form and the 16-bit words of a frame
 * record, and dumps it as text. words_of chooses the union member by register number and packs it
 * into one word, or into two words for the 32-bit cw pair. pack_tvk_reg copies those words into a
 * set request or a get answer, together with the header's address, function and length, and also
 * stores the status in the record. unpack_tvk_reg reads the same member back from received words.
 * sprintf_tvk_reg finds the dumper for the number in a table, and cmp_tvk_reg compares two values
 * by their dumps.
 */
#include "radio/tavik7_registers.h"

#include "radio/tavik7_text.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace {

// Puts a one-octet field in bits 15-8 and leaves the low octet zero, e.g. 0x2A becomes 0x2A00;
// unpack_tvk_reg reads it back with w >> 8.
uint16_t high_octet(uint8_t v)
{
    return uint16_t(v << 8);
}

// Packs two fields into one word, e.g. high 0x05 and low 0x10 give 0x0510.
uint16_t two_octets(uint8_t high, uint8_t low)
{
    return uint16_t(high << 8 | low);
}

// Accepts 27 numbers, 0 to 27 without 15; the dump table has one row for each of them.
bool is_register(int number)
{
    return number >= 0 && number <= 27 && number != 15;
}

// The register words of one value and the register they start at; 0 words
// when the value cannot be packed, with the reason in `status`.
int words_of(const s_tvk_reg& reg, uint16_t words[2], int& start, int& status)
{
    start = reg.addr;
    status = PROTO_TVK_CONVERT_OK;
    switch (reg.addr) {
    case 0:
    case 1:
        // Registers 0 and 1 hold one 32-bit value, so either number packs both words from register
        // 0 on, e.g. cw 0x00012345 gives words 0x2345 and 0x0001.
        start = 0;
        words[0] = uint16_t(reg.cw.cw);
        words[1] = uint16_t(reg.cw.cw >> 16);
        return 2;
    case 2:
        words[0] = high_octet(reg.cntr.request);
        return 1;
    case 7:
        words[0] = high_octet(reg.ksw.kf);
        return 1;
    case 10:
        words[0] = high_octet(reg.sql.sql);
        return 1;
    case 5:
        // A code beyond the field's 13 bits would reach the station as an
        // unrelated frequency: it is refused, not cut.
        if (reg.frrs.f > TVK_FRRS_F_MAX) {
            status = PROTO_TVK_CONVERT_BAD_PARAM;
            return 0;
        }
        // f fills bits 12-0 and kf is masked to bits 15-13, e.g. f 1200 and kf 2 give 0x44B0,
        // which is 110 MHz by the header's formula.
        words[0] = uint16_t(reg.frrs.f | (reg.frrs.kf & 7) << 13);
        return 1;
    case 6:
        words[0] = two_octets(reg.pkm.power, reg.pkm.kfamp);
        return 1;
    case 8:
        words[0] = two_octets(reg.tc.tki, reg.tc.tr);
        return 1;
    case 9:
        words[0] = two_octets(reg.varu.kf, reg.varu.v);
        return 1;
    default:
        // Registers 3, 4, 11-14 and 16-27 go out as their raw word; 15 and out-of-range numbers
        // pack nothing.
        if (!is_register(reg.addr)) {
            status = PROTO_TVK_CONVERT_BAD_ID;
            return 0;
        }
        words[0] = reg.data;
        return 1;
    }
}

} // namespace

int pack_tvk_reg(s_tvk_cmd* cmd, const s_proto_tvk_header* header, const s_tvk_reg* reg)
{
    // A null argument returns before anything is written, not even msgStatus.
    if (!cmd || !header || !reg)
        return -1;
    uint16_t words[2] = {0, 0};
    int start = 0;
    int status = PROTO_TVK_CONVERT_OK;
    int count = words_of(*reg, words, start, status);
    // With no words the header fields stay as they were, and only msgStatus records the refusal.
    if (count > 0) {
        cmd->msgAddr = header->addr;
        cmd->msgFunc = header->func;
        cmd->msgLength = header->length;
        if (header->func == CTL_SET_REGS) {
            s_tvk_ctl_set_regs& set = cmd->ctl_set_regs;
            set.reg_addr = uint16_t(start);
            set.regs_count = uint16_t(count);
            // Two octets per word: 2, or 4 for the cw pair.
            set.bytes_count = uint8_t(2 * count);
            std::copy(words, words + count, set.regs);
        } else if (header->func == RST_GET_REGS) {
            s_tvk_rst_get_regs& get = cmd->rst_get_regs;
            get.bytes_count = uint8_t(2 * count);
            std::copy(words, words + count, get.regs);
        } else {
            // The header fields are already copied here, but no words are.
            status = PROTO_TVK_CONVERT_BAD_ID;
        }
    }
    cmd->msgStatus = status;
    return status;
}

int unpack_tvk_reg(s_tvk_reg* reg, int number, const uint16_t* words)
{
    if (!reg || !words)
        return -1;
    // addr is set even when the number is refused below.
    reg->addr = uint8_t(number);
    // Register 1 is only the high half of cw, so it can only be read together with register 0.
    if (number == 1 || !is_register(number))
        return PROTO_TVK_CONVERT_BAD_ID;
    uint16_t w = words[0];
    switch (number) {
    case 0:
        // Only this case reads words[1], so the caller must supply two words from register 0; e.g.
        // {0x2345, 0x0001} gives 0x00012345.
        reg->cw.cw = uint32_t(words[1]) << 16 | w;
        return 2;
    case 2:
        reg->cntr.request = uint8_t(w >> 8);
        return 1;
    case 7:
        reg->ksw.kf = uint8_t(w >> 8);
        return 1;
    case 10:
        reg->sql.sql = uint8_t(w >> 8);
        return 1;
    case 5:
        // w >> 13 leaves the top three bits, so kf is 0 to 7.
        reg->frrs.f = w & TVK_FRRS_F_MAX;
        reg->frrs.kf = uint8_t(w >> 13);
        return 1;
    case 6:
        reg->pkm.power = uint8_t(w >> 8);
        reg->pkm.kfamp = uint8_t(w);
        return 1;
    case 8:
        reg->tc.tki = uint8_t(w >> 8);
        reg->tc.tr = uint8_t(w);
        return 1;
    case 9:
        reg->varu.kf = uint8_t(w >> 8);
        reg->varu.v = uint8_t(w);
        return 1;
    default:
        reg->data = w;
        return 1;
    }
}

namespace {

using RegDump = void (*)(TvkText&, const s_tvk_reg&);

void sprintf_reg_data(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.data: %d,\n", r.data);
}
void sprintf_reg_cw(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.cw.cw: %" PRIu32 ",\n", r.cw.cw);
}
void sprintf_reg_cntr(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.cntr.request: %d,\n", r.cntr.request);
}
void sprintf_reg_frrs(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.frrs.kf: %d,\n", r.frrs.kf);
    t.add("reg.frrs.f: %d,\n", r.frrs.f);
}
void sprintf_reg_pkm(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.pkm.power: %d,\n", r.pkm.power);
    t.add("reg.pkm.kfamp: %d,\n", r.pkm.kfamp);
}
void sprintf_reg_ksw(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.ksw.kf: %d,\n", r.ksw.kf);
}
void sprintf_reg_tc(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.tc.tki: %d,\n", r.tc.tki);
    t.add("reg.tc.tr: %d,\n", r.tc.tr);
}
void sprintf_reg_varu(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.varu.kf: %d,\n", r.varu.kf);
    t.add("reg.varu.v: %d,\n", r.varu.v);
}
void sprintf_reg_sql(TvkText& t, const s_tvk_reg& r)
{
    t.add("reg.sql.sql: %d,\n", r.sql.sql);
}

struct RegDumpRow {
    uint16_t number;
    RegDump dump;
};

// Registers 0 and 1 both print the whole cw value; the raw-word registers print data.
const RegDumpRow proto_tvk_regs_sprintf_table[27] = {
    {0, sprintf_reg_cw},    {1, sprintf_reg_cw},    {2, sprintf_reg_cntr},  {3, sprintf_reg_data},
    {4, sprintf_reg_data},  {5, sprintf_reg_frrs},  {6, sprintf_reg_pkm},   {7, sprintf_reg_ksw},
    {8, sprintf_reg_tc},    {9, sprintf_reg_varu},  {10, sprintf_reg_sql},  {11, sprintf_reg_data},
    {12, sprintf_reg_data}, {13, sprintf_reg_data}, {14, sprintf_reg_data}, {16, sprintf_reg_data},
    {17, sprintf_reg_data}, {18, sprintf_reg_data}, {19, sprintf_reg_data}, {20, sprintf_reg_data},
    {21, sprintf_reg_data}, {22, sprintf_reg_data}, {23, sprintf_reg_data}, {24, sprintf_reg_data},
    {25, sprintf_reg_data}, {26, sprintf_reg_data}, {27, sprintf_reg_data},
};

} // namespace

int sprintf_tvk_reg(char* buffer, int size, const s_tvk_reg* reg, int extra)
{
    (void)extra;
    // A size below 1 returns 0 without writing to the buffer.
    if (!buffer || !reg || size < 1)
        return 0;
    // Leaves an empty text when no row matches the number.
    buffer[0] = '\0';
    for (const RegDumpRow& row : proto_tvk_regs_sprintf_table) {
        if (row.number != reg->addr)
            continue;
        TvkText text(buffer, size);
        text.add("reg.addr: %d,\n", reg->addr);
        row.dump(text, *reg);
        // This is the whole length, as snprintf counts it, even when the buffer cut the text.
        return text.length();
    }
    return 0;
}

int cmp_tvk_reg(const s_tvk_reg* a, const s_tvk_reg* b)
{
    if (!a || !b)
        return -1;
    // Both dumps begin with reg.addr, so values with different numbers never compare equal.
    return tvk_compare_dumps([a](char* text, int size) { return sprintf_tvk_reg(text, size, a, 0); },
                             [b](char* text, int size) { return sprintf_tvk_reg(text, size, b, 0); });
}
