// Two LAPD engines on two HDLC channels of the simulated board, each
// cross-connected with an E1 timeslot whose line ends are wired to each
// other: the frames go through the simulated controller, the switch and the
// line, may be lost there, and are captured; tshark's LAPD dissector reads
// the capture as the independent judge of what crossed the line.

#include "lapd_support.h"

#include "board/hdlc.h"
#include "board/sim/board.h"
#include "board/sim/line_end.h"
#include "tests/framework/test_support.h"
#include "tests/siglink/wired_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

using namespace lapdtest;
using ISDN::LAPD;
using ISDN::Side;

namespace {

using Lines = std::vector<std::string>;

// An engine on a real carrier: the board's HDLC channel.
struct Terminal {
    Terminal(Side::type side, uint32_t trunk, uint32_t timeslot)
    {
        lapd = new LAPD(Side::user, 0);
        lapd->set_side(side);
        lapd->hdlc(&hdlc);
        hdlc.bind(lapd);
        stack.add_protocol_tail(lapd);
        HDLC::Params params;
        params.trunk = trunk;
        params.timeslot = timeslot;
        params.rxChannel = trunk * 32 + timeslot;
        params.mode = HDLC::PRI;
        hdlc.params(params);
    }

    HDLC hdlc;
    Stack stack;
    LAPD* lapd;
};

class LapdOnTheLine : public WiredLine {
protected:
    LapdOnTheLine()
    {
        EXPECT_TRUE(user.hdlc.activate());
        EXPECT_TRUE(net.hdlc.activate());
        wire();
    }
    void send(Terminal& t, uint8_t octet)
    {
        Packet p;
        t.stack.prepare_head(p);
        p.put8(0x08);
        p.put8(octet);
        t.lapd->message(p);
    }

    testsupport::Capture log{std::clog};
    Terminal user{Side::user, 0, 16};
    Terminal net{Side::network, 1, 16};
};

// tshark's reading of a LAPD capture: one line per frame with the address
// and control fields it decoded.
std::string tsharkRead(const std::string& file)
{
    std::string command = "tshark -r '" + file
                          + "' -o 'uat:user_dlts:\"User 0 (DLT=147)\",\"lapd\",\"0\",\"\",\"0\",\"\"' "
                            "-T fields -e lapd.sapi -e lapd.cr -e lapd.tei -e lapd.control -e lapd.control.n_s 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

} // namespace

TEST_F(LapdOnTheLine, EstablishesCarriesDataInOrderAndRecoversLostFrames)
{
    std::string error;
    ASSERT_TRUE(lines.find(16)->tap("/user.pcap", Board::Sim::LineEnd::LinkTypeLapd, error)) << error;
    user.lapd->activate();
    settle();
    EXPECT_EQ(user.stack.take(), Lines{"up"});
    EXPECT_EQ(net.stack.take(), Lines{"up"});

    // Two of the user's I frames and one acknowledgement are lost on the line.
    lines.find(16)->lose(0);
    for (uint8_t i = 1; i <= 3; ++i)
        send(user, i);
    settle();
    lines.find(16)->lose(2);
    for (uint8_t i = 4; i <= 6; ++i)
        send(user, i);
    send(net, 0x81);
    settle();
    wait(3000);
    lines.find(48)->lose(1);
    send(net, 0x82);
    settle();
    wait(3000);

    Lines expected;
    for (int i = 1; i <= 6; ++i)
        expected.push_back("msg 08 0" + std::to_string(i));
    EXPECT_EQ(net.stack.take(), expected);
    EXPECT_EQ(user.stack.take(), (Lines{"msg 08 81", "msg 08 82"}));
    EXPECT_EQ(user.lapd->variables().state, 6u);
    EXPECT_EQ(lines.find(16)->counters().lost, 2u);
    EXPECT_EQ(lines.find(48)->counters().lost, 1u);
    EXPECT_EQ(net.lapd->statistics().rxCount, 6u);
    EXPECT_EQ(user.lapd->statistics().rxCount, 2u);

    user.lapd->deactivate();
    settle();
    EXPECT_EQ(user.stack.take(), Lines{"down +success (UA received)"});
    EXPECT_EQ(net.stack.take(), Lines{"down -remote error (DISC received)"});

    // Every frame that crossed the line end, as tshark reads it.
    std::string decoded = tsharkRead(root.path() + "/user.pcap");
    // tshark comes with scripts/install-deps: a capture it cannot read is a fault.
    ASSERT_FALSE(decoded.empty()) << "tshark did not read the capture";
    std::istringstream rows(decoded);
    unsigned frames = 0, sabme = 0, disc = 0;
    std::set<std::string> userSequence;
    for (std::string row; std::getline(rows, row); ++frames) {
        std::istringstream columns(row);
        std::string sapi, cr, tei, control, ns;
        std::getline(columns, sapi, '\t');
        std::getline(columns, cr, '\t');
        std::getline(columns, tei, '\t');
        std::getline(columns, control, '\t');
        std::getline(columns, ns, '\t');
        EXPECT_EQ(sapi + "/" + tei, "0/0") << row;
        sabme += control == "0x007f";
        disc += control == "0x0053";
        // I frames with C/R 0 are the user's (commands of the user side).
        if (!ns.empty() && cr == "0")
            userSequence.insert(ns);
    }
    EXPECT_EQ(frames, lines.find(16)->counters().out + lines.find(16)->counters().in);
    EXPECT_EQ(sabme, 1u);
    EXPECT_EQ(disc, 1u);
    EXPECT_EQ(userSequence, (std::set<std::string>{"0", "1", "2", "3", "4", "5"}));
}
