// Two SS7 level-2 engines on two HDLC channels of the simulated board, each
// cross-connected with an E1 timeslot whose line ends are wired to each
// other: the signal units go through the simulated controller, the switch
// and the line, may be lost there, and are captured with link type MTP2;
// tshark's MTP2 dissector reads the capture as the independent judge of
// what crossed the line.

#include "ss7_support.h"

#include "board/hdlc.h"
#include "board/sim/board.h"
#include "board/sim/line_end.h"
#include "tests/framework/test_support.h"
#include "tests/siglink/wired_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>

using namespace ss7test;
using State = SS7::SLC::State;

namespace {

// An engine on a real carrier: the board's HDLC channel in SS7 mode.
struct Terminal {
    Terminal(uint32_t trunk, uint32_t timeslot)
    {
        slc = new SLC;
        slc->set_linkno(trunk);
        slc->hdlc(&hdlc);
        hdlc.bind(slc);
        stack.add_protocol_tail(slc);
        HDLC::Params params;
        params.trunk = trunk;
        params.timeslot = timeslot;
        params.rxChannel = trunk * 32 + timeslot;
        params.mode = HDLC::SS7;
        hdlc.params(params);
    }
    void send(unsigned length, uint8_t first)
    {
        Packet p;
        stack.prepare_head(p);
        for (unsigned i = 0; i < length; ++i)
            p.put8(uint8_t(first + i));
        slc->message(p);
    }

    HDLC hdlc;
    lapdtest::Stack stack;
    SLC* slc;
};

// One signal unit as tshark decodes it.
struct Unit {
    double time = 0;
    unsigned bsn = 0, bib = 0, fsn = 0, fib = 0, li = 0;
    std::string status;  // the LSSU's status field, empty for others
};

std::vector<Unit> tsharkRead(const std::string& file)
{
    std::string command = "tshark -r '" + file
                          + "' -o mtp2.capture_contains_frame_check_sequence:FALSE -T fields -E separator=, "
                            "-e frame.time_relative -e mtp2.bsn -e mtp2.bib -e mtp2.fsn -e mtp2.fib -e mtp2.li "
                            "-e mtp2.sf 2>/dev/null";
    std::vector<Unit> units;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) {
            std::istringstream row(buffer);
            std::string field[7];
            for (std::string& f : field)
                std::getline(row, f, ',');
            Unit u;
            u.time = std::stod(field[0]);
            u.bsn = unsigned(std::stoul(field[1], nullptr, 0));
            u.bib = unsigned(std::stoul(field[2], nullptr, 0));
            u.fsn = unsigned(std::stoul(field[3], nullptr, 0));
            u.fib = unsigned(std::stoul(field[4], nullptr, 0));
            u.li = unsigned(std::stoul(field[5], nullptr, 0));
            u.status = field[6].substr(0, field[6].find_last_not_of("\r\n") + 1);
            units.push_back(u);
        }
        pclose(pipe);
    }
    return units;
}

class Ss7OnTheLine : public WiredLine {
protected:
    Ss7OnTheLine()
    {
        EXPECT_TRUE(a.hdlc.activate());
        EXPECT_TRUE(b.hdlc.activate());
        wire();
    }

    testsupport::Capture log{std::clog};
    testsupport::Capture errors{std::cerr};
    Terminal a{0, 16};
    Terminal b{1, 16};
};

} // namespace

TEST_F(Ss7OnTheLine, AlignsCarriesMsusAndRetransmitsWhatTheLineLost)
{
    std::string error;
    ASSERT_TRUE(lines.find(16)->tap("/a.pcap", Board::Sim::LineEnd::LinkTypeMtp2, error)) << error;
    // Only A is activated: B aligns on A's SIO.
    a.slc->activate();
    settle();
    EXPECT_EQ(a.slc->get_state_id(), State::proving);
    EXPECT_EQ(b.slc->get_state_id(), State::proving);
    wait(8200);
    EXPECT_EQ(a.slc->get_state_id(), State::worked);
    EXPECT_EQ(b.slc->get_state_id(), State::worked);
    EXPECT_EQ(a.stack.take(), Lines{"up"});
    EXPECT_EQ(b.stack.take(), Lines{"up"});

    // FSN 0 arrives; FSN 1 is lost on the line; FSN 2 shows the gap.
    a.send(3, 0x10);
    settle();
    lines.find(16)->lose(1, Board::Sim::LineEnd::Way::Out);
    a.send(3, 0x20);
    settle();
    a.send(3, 0x30);
    settle();
    // And a long one.
    a.send(100, 0x40);
    settle();
    wait(1000);

    Lines expected = {"msg 10 11 12", "msg 20 21 22", "msg 30 31 32"};
    Bytes longMsu;
    for (unsigned i = 0; i < 100; ++i)
        longMsu.push_back(uint8_t(0x40 + i));
    expected.push_back("msg " + hex(longMsu));
    EXPECT_EQ(b.stack.take(), expected);
    EXPECT_EQ(a.slc->outstanding(), 0u);
    EXPECT_EQ(a.slc->statistics()->repeatCntr, 1u);
    EXPECT_EQ(b.slc->statistics()->badSeqCntr, 1u);
    EXPECT_EQ(lines.find(16)->counters().lost, 1u);
    EXPECT_EQ(a.slc->get_state_id(), State::worked);
    EXPECT_EQ(b.slc->get_state_id(), State::worked);

    a.slc->deactivate();
    settle();
    EXPECT_EQ(b.slc->get_state_id(), State::idle);

    // Everything that crossed A's line end, as tshark reads it.
    std::vector<Unit> units = tsharkRead(root.path() + "/a.pcap");
    // tshark comes with scripts/install-deps: a capture it cannot read is a fault.
    ASSERT_FALSE(units.empty()) << "tshark did not read the capture";
    EXPECT_EQ(units.size(), lines.find(16)->counters().out + lines.find(16)->counters().in);

    // Alignment: A's SIO, then SIN both ways, then FISUs once T4 has run.
    ASSERT_GE(units.size(), 6u);
    EXPECT_EQ(units[0].li, 1u);
    EXPECT_EQ(units[0].status, "0");
    unsigned at = 1;
    for (; at < units.size() && units[at].li == 1; ++at)
        EXPECT_EQ(units[at].status, "1") << "frame " << at;
    EXPECT_EQ(at, 4u);
    ASSERT_LT(at, units.size());
    EXPECT_EQ(units[at].li, 0u);
    EXPECT_NEAR(units[at].time - units[at - 1].time, 8.2, 0.001);

    // Only A sends MSUs: FSN 0 with FIB 1 first, FSN 1 (lost) and 2, then
    // 1 and 2 again with the same FSNs and FIB inverted, then the long one.
    // B's NACK, the first FISU with BIB inverted, acknowledges FSN 0 and
    // comes between the first sending and the retransmission.
    std::vector<std::string> msus;
    const Unit* nack = nullptr;
    size_t msusBeforeNack = 0;
    for (; at < units.size(); ++at) {
        const Unit& u = units[at];
        if (u.li >= 3)
            msus.push_back(std::to_string(u.fsn) + "/" + std::to_string(u.fib) + "/" + std::to_string(u.li));
        if (u.li == 0 && u.bib == 0 && !nack) {
            nack = &u;
            msusBeforeNack = msus.size();
        }
    }
    EXPECT_EQ(msus, (std::vector<std::string>{"0/1/3", "1/1/3", "2/1/3", "1/0/3", "2/0/3", "3/0/63"}));
    ASSERT_NE(nack, nullptr);
    EXPECT_EQ(nack->bsn, 0u);
    EXPECT_EQ(msusBeforeNack, 3u);
    // Last: A's SIOS on deactivation.
    EXPECT_EQ(units.back().li, 1u);
    EXPECT_EQ(units.back().status, "3");
}
