// tshark's Q.931 dissector, under its LAPD dissector, reads the frames of the
// golden table and of a libpri call from a capture this test writes; its
// message type, call reference, called digits and cause value must agree
// with our trace text. An oracle that owes nothing to our decoder.

#include "siglink/q931_decoder.h"

#include "tests/framework/capture_support.h"
#include "tests/framework/test_support.h"
#include "tests/siglink/q931_golden_frames.h"
#include "tests/siglink/q931_libpri_call.h"
#include "tests/siglink/q931_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

// A classic pcap of link type 177 (LINKTYPE_LINUX_LAPD): every record starts
// with the 16-octet big-endian header of a Linux LAPD socket on the network
// side: packet type (4 sent by this host, 0 received), hardware type 0x20FD,
// address length 1, the address (its first octet 1: this end is the
// network) and the protocol 0x0030.
void write_pcap(const std::string& path, const std::vector<Frame>& frames)
{
    std::string file = testsupport::pcapHeader(177);
    unsigned second = 1078142400;
    for (const Frame& frame : frames) {
        std::string record;
        testsupport::put16(record, frame.to_user ? 4 : 0);
        testsupport::put16(record, 0x20FD);
        testsupport::put16(record, 1);
        record += std::string("\x01\0\0\0\0\0\0\0", 8);
        testsupport::put16(record, 0x0030);
        record.append(frame.octets.begin(), frame.octets.end());
        file += testsupport::pcapRecord(second++, record);
    }
    std::ofstream(path, std::ios::binary) << file;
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

// The line of `text` that starts `after` lines below the one where `mark`
// starts; empty when there is none.
std::string line_after(const std::string& text, const std::string& mark, int after)
{
    std::size_t at = text.find(mark);
    if (at == std::string::npos)
        return {};
    for (; after > 0; --after) {
        at = text.find('\n', at);
        if (at == std::string::npos)
            return {};
        ++at;
    }
    return text.substr(at, text.find('\n', at) - at);
}

bool starts(const std::string& line, const std::string& prefix, std::string& rest)
{
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    rest = line.substr(prefix.size());
    return true;
}

Traced read_trace(const std::string& text)
{
    Traced t;
    const std::string header = line_after(text, "callref ", 0);
    unsigned reference;
    char side[8];
    if (std::sscanf(header.c_str(), "callref %u %7s size", &reference, side) != 2)
        return t;
    t.decoded = true;
    t.reference = reference;
    t.called_flag = std::string(side) == "called";
    std::string rest;
    const std::size_t unknown = header.find("unknown message type ");
    if (unknown != std::string::npos) {
        t.type = int(std::stoul(header.substr(unknown + 21), nullptr, 16));
    } else {
        const std::string name = header.substr(header.find("message type ") + 13);
        for (const ISDN::CodeName& entry : ISDN::mtlist)
            if (name == entry.name)
                t.type = entry.code;
    }
    if (starts(line_after(text, "  Called party number\n    octet 3 ", 2), "    number digits ", rest)) {
        t.has_digits = true;
        t.digits = rest;
    }
    const std::string cause = line_after(text, "  Cause\n    coding ", 2);
    if (starts(cause, "  cause value ", rest) || starts(cause, "Unknown cause type ", rest))
        t.cause = int(std::stoul(rest, nullptr, 16));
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
    const std::string fields = testsupport::runCommand("tshark -r " + capture +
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

    unsigned one_octet = 0, two_octet = 0, broadcasts = 0, digits = 0, causes = 0;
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
            broadcasts += std::string(text).find("\nframe network->user broadcast\n") != std::string::npos;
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
    EXPECT_GE(broadcasts, 2u);
    EXPECT_GE(digits, 2u);
    EXPECT_GE(causes, 2u);
}

} // namespace
