// Packing, unpacking and dumping the Tavik7 station's registers.

#include "radio/tavik7_registers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Zeroes the whole record before setting addr, so union octets that no form touches read as 0 and
// the dumps compared by cmp_tvk_reg carry no leftover bytes.
s_tvk_reg reg(uint8_t addr)
{
    s_tvk_reg r;
    std::memset(&r, 0, sizeof r);
    r.addr = addr;
    return r;
}

s_tvk_cmd blank()
{
    s_tvk_cmd cmd;
    tvk_cmd_clear(cmd);
    return cmd;
}

// A write request to station 1; the CTL_SET_REGS function makes pack_tvk_reg fill the ctl_set_regs
// layout of the record.
const s_proto_tvk_header write_header{1, CTL_SET_REGS, 0};

// Renders one register through sprintf_tvk_reg into a 256-octet buffer; the text serves both for
// exact matches and as failure messages.
std::string dump(const s_tvk_reg& r)
{
    char text[256];
    sprintf_tvk_reg(text, sizeof text, &r, 0);
    return text;
}

} // namespace

TEST(Tavik7Registers, PackIntoAWriteRequest)
{
    // Worked packing: kf 2 sits in the three bits above the 13-bit f, so 2 << 13 = 0x4000, and
    // 6000 = 0x1770, giving the single word 0x5770, counted as 2 bytes.
    s_tvk_reg frrs = reg(5);
    frrs.frrs.kf = 2;
    frrs.frrs.f = 6000;
    s_tvk_cmd cmd = blank();
    ASSERT_EQ(pack_tvk_reg(&cmd, &write_header, &frrs), 0);
    EXPECT_EQ(cmd.msgAddr, 1);
    EXPECT_EQ(cmd.msgFunc, CTL_SET_REGS);
    EXPECT_EQ(cmd.ctl_set_regs.reg_addr, 5);
    EXPECT_EQ(cmd.ctl_set_regs.regs_count, 1);
    EXPECT_EQ(cmd.ctl_set_regs.bytes_count, 2);
    EXPECT_EQ(cmd.ctl_set_regs.regs[0], 0x5770);

    // The 32-bit value spans registers 0 and 1, whichever of them is named.
    for (uint8_t addr : {0, 1}) {
        // 70000 is 0x00011170: the low half 0x1170 goes to regs[0] and the high half 0x0001 to
        // regs[1], with reg_addr 0 even when the record names register 1.
        s_tvk_reg cw = reg(addr);
        cw.cw.cw = 70000;
        cmd = blank();
        ASSERT_EQ(pack_tvk_reg(&cmd, &write_header, &cw), 0);
        EXPECT_EQ(cmd.ctl_set_regs.reg_addr, 0);
        EXPECT_EQ(cmd.ctl_set_regs.regs_count, 2);
        EXPECT_EQ(cmd.ctl_set_regs.bytes_count, 4);
        EXPECT_EQ(cmd.ctl_set_regs.regs[0], 0x1170);
        EXPECT_EQ(cmd.ctl_set_regs.regs[1], 0x0001);
    }
}

TEST(Tavik7Registers, EachFormTakesItsPlaceInTheWord)
{
    struct Case {
        uint8_t addr;
        uint8_t first;
        uint8_t second;
        uint16_t word;
    } cases[] = {
        {2, 1, 0, 0x0100},    // cntr.request
        {6, 50, 7, 0x3207},   // pkm.power, kfamp
        {7, 0xAB, 0, 0xAB00}, // ksw.kf
        {8, 40, 35, 0x2823},  // tc.tki, tr
        {9, 3, 12, 0x030C},   // varu.kf, v
        {10, 6, 0, 0x0600},   // sql.sql
    };
    // The first octet of the union becomes the word's high octet and the second its low one, e.g.
    // pkm power 50 (0x32) and kfamp 7 give 0x3207.
    for (const Case& c : cases) {
        s_tvk_reg r = reg(c.addr);
        // Every two-octet form keeps its first field in the union's first
        // octet and its second in the next.
        reinterpret_cast<uint8_t*>(&r.data)[0] = c.first;
        reinterpret_cast<uint8_t*>(&r.data)[1] = c.second;
        s_tvk_cmd cmd = blank();
        ASSERT_EQ(pack_tvk_reg(&cmd, &write_header, &r), 0) << int(c.addr);
        EXPECT_EQ(cmd.ctl_set_regs.regs[0], c.word) << int(c.addr);

        // The zero second entry lets the pointer cover two words, as a 32-bit form would read; a
        // one-word form must report 1 consumed and dump the same as the record that was packed.
        uint16_t words[2] = {c.word, 0};
        s_tvk_reg back = reg(0);
        EXPECT_EQ(unpack_tvk_reg(&back, c.addr, words), 1);
        EXPECT_EQ(cmp_tvk_reg(&r, &back), 0) << dump(r) << dump(back);
    }
    // Register 24 has no two-field form, so its 16-bit data value goes out unchanged.
    s_tvk_reg data = reg(24);
    data.data = 0xBEEF;
    s_tvk_cmd cmd = blank();
    ASSERT_EQ(pack_tvk_reg(&cmd, &write_header, &data), 0);
    EXPECT_EQ(cmd.ctl_set_regs.regs[0], 0xBEEF);
}

TEST(Tavik7Registers, PackIntoARegisterAnswer)
{
    s_tvk_reg mr1 = reg(3);
    mr1.data = 0x8001;
    s_tvk_cmd cmd = blank();
    // For an RST_GET_REGS header the word lands in the rst_get_regs layout instead of
    // ctl_set_regs.
    s_proto_tvk_header answer{4, RST_GET_REGS, 0};
    ASSERT_EQ(pack_tvk_reg(&cmd, &answer, &mr1), 0);
    EXPECT_EQ(cmd.msgFunc, RST_GET_REGS);
    EXPECT_EQ(cmd.rst_get_regs.bytes_count, 2);
    EXPECT_EQ(cmd.rst_get_regs.regs[0], 0x8001);
}

TEST(Tavik7Registers, PackingRefusesWhatIsNoRegisterOrDoesNotFit)
{
    struct Case {
        uint8_t addr;
        uint8_t func;
        uint16_t f;
        int status;
    } cases[] = {
        {15, CTL_SET_REGS, 0, PROTO_TVK_CONVERT_BAD_ID},
        {28, CTL_SET_REGS, 0, PROTO_TVK_CONVERT_BAD_ID},
        {4, CTL_GET_ID, 0, PROTO_TVK_CONVERT_BAD_ID},
        {5, CTL_SET_REGS, 8191, PROTO_TVK_CONVERT_OK},
        // Beyond the 13 bits of the field: cut, it would name another frequency.
        {5, CTL_SET_REGS, 8192, PROTO_TVK_CONVERT_BAD_PARAM},
        {5, CTL_SET_REGS, 48000, PROTO_TVK_CONVERT_BAD_PARAM},
    };
    for (const Case& c : cases) {
        s_tvk_reg r = reg(c.addr);
        if (c.addr == 5)
            r.frrs.f = c.f;
        s_tvk_cmd cmd = blank();
        // msgFunc is primed with 99 to show whether a refusal rewrote the frame; msgStatus takes
        // the returned status in every case.
        cmd.msgFunc = 99;
        s_proto_tvk_header header{1, c.func, 0};
        EXPECT_EQ(pack_tvk_reg(&cmd, &header, &r), c.status) << int(c.addr) << "/" << c.f;
        EXPECT_EQ(cmd.msgStatus, c.status);
        if (c.status == PROTO_TVK_CONVERT_BAD_PARAM) {
            EXPECT_EQ(cmd.msgFunc, 99) << "a refused value leaves the record's frame alone";
        }
    }
    s_tvk_reg r = reg(3);
    s_tvk_cmd cmd = blank();
    // A null record, header or register returns -1 without touching msgStatus, which keeps the 0
    // set by blank().
    EXPECT_EQ(pack_tvk_reg(nullptr, &write_header, &r), -1);
    EXPECT_EQ(pack_tvk_reg(&cmd, nullptr, &r), -1);
    EXPECT_EQ(pack_tvk_reg(&cmd, &write_header, nullptr), -1);
    EXPECT_EQ(cmd.msgStatus, 0);
}

TEST(Tavik7Registers, UnpackTheWordsOfAnAnswer)
{
    // 0x1170 then 0x0001 rebuild 70000 with the first word as the low half; the return 2 is the
    // number of words consumed, and addr 9 is overwritten with 0.
    uint16_t cw[2] = {0x1170, 0x0001};
    s_tvk_reg r = reg(9);
    EXPECT_EQ(unpack_tvk_reg(&r, 0, cw), 2);
    EXPECT_EQ(r.addr, 0);
    EXPECT_EQ(r.cw.cw, 70000u);

    uint16_t pkm = 0x3207;
    EXPECT_EQ(unpack_tvk_reg(&r, 6, &pkm), 1);
    EXPECT_EQ(r.pkm.power, 50);
    EXPECT_EQ(r.pkm.kfamp, 7);

    uint16_t frrs = 0x5770;
    EXPECT_EQ(unpack_tvk_reg(&r, 5, &frrs), 1);
    EXPECT_EQ(r.frrs.kf, 2);
    EXPECT_EQ(r.frrs.f, 6000);

    // Unlike pack_tvk_reg, unpack refuses register 1 as well as 15 and 28; the refused number is
    // still stored in addr.
    for (int number : {1, 15, 28}) {
        r = reg(99);
        EXPECT_EQ(unpack_tvk_reg(&r, number, cw), PROTO_TVK_CONVERT_BAD_ID);
        EXPECT_EQ(r.addr, number);
    }
    EXPECT_EQ(unpack_tvk_reg(nullptr, 3, cw), -1);
    EXPECT_EQ(unpack_tvk_reg(&r, 3, nullptr), -1);
}

TEST(Tavik7Registers, Dumps)
{
    s_tvk_reg frrs = reg(5);
    frrs.frrs.kf = 2;
    frrs.frrs.f = 6000;
    EXPECT_EQ(dump(frrs), "reg.addr: 5,\nreg.frrs.kf: 2,\nreg.frrs.f: 6000,\n");
    s_tvk_reg cw = reg(1);
    cw.cw.cw = 4000000000u;
    EXPECT_EQ(dump(cw), "reg.addr: 1,\nreg.cw.cw: 4000000000,\n");
    s_tvk_reg dv = reg(27);
    dv.data = 65535;
    EXPECT_EQ(dump(dv), "reg.addr: 27,\nreg.data: 65535,\n");

    // text starts as "stale" to show that a register with no form leaves an empty string and
    // returns 0.
    char text[16] = "stale";
    s_tvk_reg none = reg(15);
    EXPECT_EQ(sprintf_tvk_reg(text, sizeof text, &none, 0), 0);
    EXPECT_STREQ(text, "");
    // As with snprintf, the return is the length the full dump needs, while text holds only its
    // first 15 characters and the terminator.
    EXPECT_EQ(sprintf_tvk_reg(text, sizeof text, &frrs, 0), int(dump(frrs).size()));
    EXPECT_EQ(std::string(text), dump(frrs).substr(0, 15));
}

TEST(Tavik7Registers, CompareByDump)
{
    s_tvk_reg a = reg(8);
    s_tvk_reg b = reg(8);
    EXPECT_EQ(cmp_tvk_reg(&a, &b), 0);
    b.tc.tr = 9;
    EXPECT_LT(cmp_tvk_reg(&a, &b), 0);
    b.tc.tr = 10;
    EXPECT_EQ(cmp_tvk_reg(&a, &b), 1);
    // A null operand gives -1.
    EXPECT_EQ(cmp_tvk_reg(&a, nullptr), -1);
}
