/*
 * Test helpers for the Tavik7 protocol: hex text to octets and back, builders of zeroed s_tvk_cmd
 * records and of station answers, and Channel, which owns one s_proto_tvk_ctrl from construction
 * to destruction. Records become frame octets through Channel::encode; octets go in through feed
 * and come back as records from records() or good(), so feed comes before reading.
 * station_registers gives a 28-word register image whose words use the same encodings as the
 * register tests.
 */
#ifndef KELVORD_TESTS_RADIO_TAVIK7_SUPPORT_H
#define KELVORD_TESTS_RADIO_TAVIK7_SUPPORT_H

#include "radio/tavik7_proto.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace tavik7test {

using Bytes = std::vector<uint8_t>;

// "01 03 00 1C" -> octets.
inline Bytes bytes(const std::string& hex)
{
    // Whitespace-separated tokens are read as base 16; a token strtoul cannot read gives 0, and
    // values above 0xFF keep only their low octet.
    Bytes out;
    std::istringstream in(hex);
    std::string octet;
    while (in >> octet)
        out.push_back(uint8_t(std::strtoul(octet.c_str(), nullptr, 16)));
    return out;
}

inline std::string hex(const uint8_t* data, size_t size)
{
    std::string out;
    char octet[4];
    for (size_t i = 0; i < size; ++i) {
        // Four chars fit " XX" and its terminator; only the first octet has no leading space, e.g.
        // {0x01, 0x03} gives "01 03".
        std::snprintf(octet, sizeof octet, i ? " %02X" : "%02X", data[i]);
        out += octet;
    }
    return out;
}

inline std::string hex(const Bytes& data)
{
    return hex(data.data(), data.size());
}

inline s_tvk_cmd record(uint8_t addr, uint8_t func)
{
    s_tvk_cmd cmd;
    tvk_cmd_clear(cmd);
    cmd.msgAddr = addr;
    cmd.msgFunc = func;
    return cmd;
}

// One end of the link, opened for its lifetime.
class Channel {
public:
    Channel(uint8_t addr, int mode)
    {
        // ctrl is zeroed so proto_tvk_chan_open starts from a known state.
        std::memset(&ctrl, 0, sizeof ctrl);
        proto_tvk_chan_open(&ctrl, addr, mode);
    }
    ~Channel() { proto_tvk_chan_close(&ctrl); }
    // Copies are deleted because each one would close the same ctrl in its destructor.
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The frame octets of the records, as this end sends them.
    Bytes encode(const std::vector<s_tvk_cmd>& cmds)
    {
        // Records are written on the output side and the resulting frame octets read from the
        // input side into a PROTO_TVK_BUFFER_SIZE buffer, shrunk to the count returned.
        proto_tvk_chan_write_output(&ctrl, cmds.data(), int(cmds.size()));
        Bytes out(PROTO_TVK_BUFFER_SIZE);
        out.resize(size_t(proto_tvk_chan_read_input(&ctrl, out.data(), int(out.size()))));
        return out;
    }
    Bytes encode(const s_tvk_cmd& cmd) { return encode(std::vector<s_tvk_cmd>{cmd}); }

    void feed(const Bytes& octets) { proto_tvk_chan_write_input(&ctrl, octets.data(), int(octets.size())); }

    // Every record waiting in received_queue.
    std::vector<s_tvk_cmd> records()
    {
        // At most PROTO_TVK_QUEUE_SIZE records are taken per call; the vector is shrunk to the
        // count returned.
        std::vector<s_tvk_cmd> out(PROTO_TVK_QUEUE_SIZE);
        out.resize(size_t(proto_tvk_chan_read_output(&ctrl, out.data(), int(out.size()))));
        return out;
    }

    // Only the records of whole, correct frames.
    std::vector<s_tvk_cmd> good()
    {
        std::vector<s_tvk_cmd> out;
        for (const s_tvk_cmd& cmd : records())
            if (cmd.msgStatus == PROTO_TVK_CONVERT_OK)
                out.push_back(cmd);
        return out;
    }

    s_proto_tvk_ctrl ctrl;
};

// The station's answers, as test stations send them.
inline s_tvk_cmd id_answer(uint8_t addr, uint8_t id, uint8_t poweron, bool tx, uint8_t major, uint8_t minor)
{
    s_tvk_cmd cmd = record(addr, RST_GET_ID);
    cmd.rst_id.id = id;
    cmd.rst_id.poweron = poweron;
    cmd.rst_id.flag_tx = tx;
    cmd.rst_id.version_major = major;
    cmd.rst_id.version_minor = minor;
    return cmd;
}

inline s_tvk_cmd regs_answer(uint8_t addr, const std::vector<uint16_t>& words)
{
    s_tvk_cmd cmd = record(addr, RST_GET_REGS);
    // bytes_count counts two octets per word given, while copying stops at PROTO_TVK_MAX_REGS
    // words.
    cmd.rst_get_regs.bytes_count = uint8_t(2 * words.size());
    for (size_t i = 0; i < words.size() && i < PROTO_TVK_MAX_REGS; ++i)
        cmd.rst_get_regs.regs[i] = words[i];
    return cmd;
}

inline s_tvk_cmd set_regs_answer(uint8_t addr, uint16_t reg_addr, uint16_t regs_count)
{
    s_tvk_cmd cmd = record(addr, RST_SET_REGS);
    cmd.rst_set_regs.reg_addr = reg_addr;
    cmd.rst_set_regs.regs_count = regs_count;
    return cmd;
}

inline s_tvk_cmd error_answer(uint8_t addr, uint8_t func, uint8_t error)
{
    s_tvk_cmd cmd = record(addr, func);
    cmd.rst_error.error = error;
    return cmd;
}

// The registers 0 to 27 of the test stations: cw 70000, cntr 1, MR1 with
// the squelch bit, 150.0 MHz with kf 2, a 5 W transmitter at 5.0 W.
inline std::vector<uint16_t> station_registers()
{
    // Words 0-1 hold cw 70000 and word 5 holds kf 2, f 6000, as in the register tests; 7, 11-15
    // and 24-27 stay 0, and 16-23 each hold their own index, so any range read back shows which
    // words arrived.
    std::vector<uint16_t> words(28);
    words[0] = 0x1170;
    words[1] = 0x0001;
    words[2] = 0x0100;
    words[3] = 0x8004;
    words[4] = 0x0042;
    words[5] = 0x5770;
    words[6] = 0x3207;
    words[8] = 0x2823;
    words[9] = 0x020C;
    words[10] = 0x0300;
    for (int i = 16; i < 24; ++i)
        words[size_t(i)] = uint16_t(i);
    return words;
}

inline std::string dump(const s_tvk_cmd& cmd, int mode)
{
    // A 2048-octet buffer for one whole record dump; mode goes to sprintf_tvk_cmd unchanged.
    char text[2048];
    sprintf_tvk_cmd(text, sizeof text, &cmd, mode, 0);
    return text;
}

} // namespace tavik7test

#endif
