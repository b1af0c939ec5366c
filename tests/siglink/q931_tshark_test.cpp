// tshark's Q.931 dissector, under its LAPD dissector, reads the frames of the
// golden table and of a libpri call from a capture this test writes; its
// message type, call reference, called digits and cause value must agree
// with our trace text. An oracle that owes nothing to our decoder.

#include "siglink/q931_decoder.h"

#include "tests/framework/test_support.h"
#include "tests/siglink/q931_golden_frames.h"
#include "tests/siglink/q931_libpri_call.h"
#include "tests/siglink/q931_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using q931test::hex;
using q931test::Octets;

struct Frame {
    Octets octets;
    int to_user;
};

void put16(std::string& s, unsigned v)
{
    s += char(v >> 8);
    s += char(v);
}
void put32le(std::string& s, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        s += char(v >> (8 * i));
}

// A classic pcap of link type 177 (LINKTYPE_LINUX_LAPD): every record starts
// with the 16-octet big-endian header of a Linux LAPD socket on the network
// side: packet type (4 sent by this host, 0 received), hardware type 0x20FD,
// address length 1, the address (its first octet 1: this end is the
// network) and the protocol 0x0030.
void write_pcap(const std::string& path, const std::vector<Frame>& frames)
{
    std::string file;
    put32le(file, 0xA1B2C3D4);
    put32le(file, 0x00040002);  // version 2.4
    put32le(file, 0);
    put32le(file, 0);
    put32le(file, 65535);
    put32le(file, 177);
    unsigned second = 1078142400;
    for (const Frame& frame : frames) {
        std::string record;
        put16(record, frame.to_user ? 4 : 0);
        put16(record, 0x20FD);
        put16(record, 1);
        record += std::string("\x01\0\0\0\0\0\0\0", 8);
        put16(record, 0x0030);
        record.append(frame.octets.begin(), frame.octets.end());
        put32le(file, second++);
        put32le(file, 0);
        put32le(file, unsigned(record.size()));
        put32le(file, unsigned(record.size()));
        file += record;
    }
    std::ofstream(path, std::ios::binary) << file;
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// What tshark shows of one frame.
struct Dissected {
    std::string direction, reference_length, reference, flag, type, called, cause;
};

std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

// The same, read from our trace text.
struct Traced {
    bool decoded = false;
    unsigned reference = 0;
    bool called_flag = false;
    int type = -1;
    std::string digits;
    bool has_digits = false;
    int cause = -1;
};

Traced read_trace(const std::string& text)
{
    Traced t;
    std::smatch m;
    static const std::regex header("callref (\\d+) (called|caller) size \\d+ "
                                   "(?:message type ([^\\n]+)|unknown message type ([0-9a-f]+)!)\\n");
    if (!std::regex_search(text, m, header))
        return t;
    t.decoded = true;
    t.reference = unsigned(std::stoul(m[1]));
    t.called_flag = m[2] == "called";
    if (m[3].matched) {
        for (const ISDN::CodeName& entry : ISDN::mtlist)
            if (m[3] == entry.name)
                t.type = entry.code;
    } else {
        t.type = int(std::stoul(m[4], nullptr, 16));
    }
    static const std::regex digits("  Called party number\\n    octet 3 [01]{8}\\n    number digits ([^\\n]*)\\n");
    if (std::regex_search(text, m, digits)) {
        t.has_digits = true;
        t.digits = m[1];
    }
    static const std::regex cause("  Cause\\n    coding [01]{2} location [01]{4}\\n"
                                  "(?:  cause value ([0-9a-f]+) : |Unknown cause type ([0-9a-f]+)!)");
    if (std::regex_search(text, m, cause))
        t.cause = int(std::stoul(m[1].matched ? m[1].str() : m[2].str(), nullptr, 16));
    return t;
}

TEST(Q931TraceAgainstTshark, MessageTypeCallReferenceDigitsAndCauseAgree)
{
    std::vector<Frame> frames;
    for (const q931test::FrameCase& c : q931test::frames)
        frames.push_back({hex(c.frame), c.to_user});
    const std::vector<Frame> call = [] {
        std::vector<Frame> taken;
        for (const q931test::TappedFrame& f : q931test::libpri_call())
            taken.push_back({f.octets, f.to_user});
        return taken;
    }();
    ASSERT_GE(call.size(), 10u) << "the libpri call did not run";
    frames.insert(frames.end(), call.begin(), call.end());

    testsupport::TempDir dir;
    const std::string capture = dir.path() + "/q931.pcap";
    write_pcap(capture, frames);
    const std::string fields = run("tshark -r " + capture +
                                   " -T fields -E separator=/t -E occurrence=f -e frame.number -e lapd.direction"
                                   " -e q931.call_ref_len -e q931.call_ref -e q931.call_ref_flag -e q931.message_type"
                                   " -e q931.called_party_number.digits -e q931.cause_value 2>/dev/null");
    std::vector<Dissected> dissected(frames.size());
    std::istringstream lines(fields);
    std::string line;
    std::size_t lines_read = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = split(line, '\t');
        f.resize(8);
        const std::size_t number = std::stoul(f[0]);
        ASSERT_GE(number, 1u);
        ASSERT_LE(number, frames.size());
        dissected[number - 1] = {f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
        ++lines_read;
    }
    ASSERT_EQ(lines_read, frames.size()) << "tshark did not read the capture:\n" << fields;

    unsigned one_octet = 0, two_octet = 0, digits = 0, causes = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        const Dissected& d = dissected[i];
        char text[ISDN::logbuf_size];
        ISDN::dlogframe(frame.octets.data(), unsigned(frame.octets.size()), frame.to_user, text);
        const std::string where = "frame " + std::to_string(i + 1) + ":\n" + text;
        EXPECT_EQ(d.direction, frame.to_user ? "1" : "0") << where;
        const Traced t = read_trace(text);
        if (!t.decoded)
            continue;
        ASSERT_FALSE(d.type.empty()) << where;
        if (d.reference_length == "2") {
            // Only the first reference octet is read: the second one shows as
            // the message type, and the elements are read one octet early.
            // tshark shows the reference without its flag bit.
            const unsigned first = unsigned(std::stoul(d.reference.substr(0, 2), nullptr, 16));
            const int second = int(std::stoul(d.reference.substr(2, 2), nullptr, 16));
            EXPECT_EQ(t.reference, first & 0x7F) << where;
            EXPECT_EQ(t.called_flag, d.flag == "1") << where;
            EXPECT_EQ(t.type, second) << where;
            ++two_octet;
            continue;
        }
        EXPECT_EQ(t.type, int(std::stoul(d.type, nullptr, 16))) << where;
        if (d.reference_length == "1") {
            EXPECT_EQ(t.reference, std::stoul(d.reference, nullptr, 16)) << where;
            EXPECT_EQ(t.called_flag, d.flag == "1") << where;
            ++one_octet;
        } else {
            EXPECT_EQ(d.reference_length, "0") << where;
            EXPECT_EQ(t.reference, 0u) << where;
        }
        if (!d.called.empty()) {
            EXPECT_TRUE(t.has_digits) << where;
            EXPECT_EQ(t.digits, d.called) << where;
            ++digits;
        }
        if (!d.cause.empty()) {
            EXPECT_EQ(t.cause, std::stoi(d.cause)) << where;
            ++causes;
        }
    }
    // The comparison must have covered each kind of frame.
    EXPECT_GE(one_octet, 8u);
    EXPECT_GE(two_octet, 1u);
    EXPECT_GE(digits, 2u);
    EXPECT_GE(causes, 2u);
}

} // namespace
