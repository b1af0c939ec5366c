// The network side against real terminals: two libpri instances in the
// terminal role on one basic-rate bus, run by the small program pri_te_peer
// on a line end socket of the simulated board, which hands every frame from
// the line to both. The layer sits on the board's HDLC channel as in the
// gateway: channel frames into receive, the layer's transmit into
// hdlc_transmit. The line end's tap is read back by tshark's LAPD dissector.

#include "lapd_nt_support.h"

#include "board/hdlc.h"
#include "board/hwmux.h"
#include "board/sim/board.h"
#include "board/sim/line_end.h"
#include "core/traces.h"
#include "platform/paths.h"
#include "tests/framework/loop_support.h"
#include "tests/framework/test_support.h"
#include "tests/framework/oracle.h"
#include "tests/siglink/peer_process.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>


using namespace lapdtest;
using ISDN::LAPD_NT;
using ISDN::LAPD_NT_user;

namespace {

using Lines = std::vector<std::string>;

// Hands the channel's frames to the layer.
class Feed : public HDLC::Notify {
public:
    void on_hdlc_receive(Packet& frame) override
    {
        received.push_back(hex(frame));
        nt->receive(frame);
    }
    void on_hdlc_error(Cause::Type) override {}
    void on_hdlc_ready() override {}

    LAPD_NT* nt = nullptr;
    Lines received;
};

class NtAgainstLibpri : public ::testing::Test {
protected:
    NtAgainstLibpri()
    {
        Platform::setRoot(root.path());
        HwMux::instance();
        board.hal().powerOn();
        board.mcc().powerOn();
        traces = TraceCtl();
        link.stack.onTransmit = [this](Packet& frame) {
            std::string octets = hex(frame);
            if (hdlc.hdlc_transmit(frame))
                all.push_back(octets);
        };
        feed.nt = link.nt;
        hdlc.bind(&feed);
    }
    ~NtAgainstLibpri() override
    {
        terminals_.reset();
        for (uint32_t output : lines.outputs())
            lines.remove(output);
        Platform::setRoot("");
    }

    // The D channel of a BRI line (sends to switch channel 300, receives
    // from 301), its line end tapped; the socket for the terminals.
    std::string start()
    {
        HDLC::Params params;
        params.mode = HDLC::BRI;
        params.rxChannel = 301;
        params.txChannel = 300;
        hdlc.params(params);
        EXPECT_TRUE(hdlc.activate());
        Board::Sim::LineEnd& end = lines.add(300, 301);
        std::string error;
        EXPECT_TRUE(end.listen(error)) << error;
        EXPECT_TRUE(end.tap("/d-channel.pcap", Board::Sim::LineEnd::LinkTypeLapd, error)) << error;
        return end.socketPath();
    }
    std::string capture() const { return root.path() + "/d-channel.pcap"; }
    // Our side active, and libpri's terminals program with `count` terminals
    // on the line once it says it has started. With PRI_TE_DEBUG set,
    // libpri's own trace goes to that file.
    siglinktest::Peer& startTerminals(const char* count)
    {
        link.nt->activate();
        const char* debug = std::getenv("PRI_TE_DEBUG");
        terminals_.emplace(LIBPRI_TE_PEER, std::vector<std::string>{start(), count}, debug ? debug : "/dev/null");
        EXPECT_TRUE(until([&] { return terminals_->said("started"); })) << terminals_->output();
        return *terminals_;
    }
    Board::Sim::LineEnd& line() { return *lines.find(lines.outputs().front()); }
    // Real time: each of libpri's messages costs a T200 poll round here, and a
    // loaded machine may be slow on top; the margin only matters on failure.
    bool until(const std::function<bool()>& done) { return testsupport::runUntil(done, 20000); }
    const LAPD_NT_user& user(unsigned i) const { return link.user(i); }

    // The Q.931 messages that came up, as (call reference, type) pairs.
    std::vector<std::pair<int, int>> messages()
    {
        std::vector<std::pair<int, int>> out;
        for (const std::string& e : link.stack.events) {
            if (e.rfind("msg 08 01 ", 0) != 0)
                continue;
            unsigned cref = 0, type = 0;
            if (std::sscanf(e.c_str() + 10, "%x %x", &cref, &type) == 2)
                out.emplace_back(int(cref), int(type));
        }
        return out;
    }
    bool got(int cref, int type)
    {
        for (auto m : messages())
            if (m.first == cref && m.second == type)
                return true;
        return false;
    }
    // The call reference of the terminal's SETUP with this called number
    // (its digits, the number's last octets).
    int setupFor(const std::string& digits)
    {
        std::string tail;
        for (char c : digits) {
            char octet[4];
            std::snprintf(octet, sizeof octet, " %02X", unsigned(c));
            tail += octet;
        }
        for (const std::string& e : link.stack.events) {
            unsigned cref = 0, type = 0;
            if (e.rfind("msg 08 01 ", 0) == 0 && std::sscanf(e.c_str() + 10, "%x %x", &cref, &type) == 2
                && type == 0x05 && e.find(tail) != std::string::npos)
                return int(cref);
        }
        return -1;
    }
    void send(const Bytes& q931) { link.send(q931); }
    // The I frames that crossed one way: what the terminals sent (`in`) or
    // what went to the line, by their N(S).
    static std::vector<unsigned> sequenceNumbers(const Lines& frames)
    {
        std::vector<unsigned> out;
        for (const std::string& f : frames) {
            unsigned a1 = 0, a2 = 0, c = 0;
            if (std::sscanf(f.c_str(), "%x %x %x", &a1, &a2, &c) == 3 && (c & 1) == 0)
                out.push_back(c >> 1);
        }
        return out;
    }
    // A terminal's count at its end: "te<n> frames in=N out=N iframes in=N out=N".
    static bool peerCount(const std::string& output, unsigned terminal, unsigned& iin, unsigned& iout)
    {
        std::string key = "te" + std::to_string(terminal) + " frames in=";
        size_t at = output.find(key);
        unsigned in = 0, out = 0;
        return at != std::string::npos
               && std::sscanf(output.c_str() + at + key.size(), "%u out=%u iframes in=%u out=%u", &in, &out, &iin,
                              &iout) == 4;
    }

    testsupport::TempDir root;
    testsupport::Capture log{std::clog};
    Mux::ManualClock clock;
    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    Board::Sim::LineEnds& lines = Board::Sim::lineEnds();
    HDLC hdlc;
    NtLink link;
    Feed feed;
    Lines all;
    std::optional<siglinktest::Peer> terminals_;
};

struct TsharkFrame {
    unsigned sapi, cr, tei, control;
};

// The address and control fields tshark reads in every frame of a capture.
std::vector<TsharkFrame> tsharkFrames(const std::string& file)
{
    std::vector<TsharkFrame> out;
    std::string command = "tshark -r '" + file +
                          "' -o 'uat:user_dlts:\"User 0 (DLT=147)\",\"lapd\",\"0\",\"\",\"0\",\"\"'"
                          " -T fields -E separator=, -e lapd.sapi -e lapd.cr -e lapd.tei -e lapd.control 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char text[256];
    while (std::fgets(text, sizeof text, pipe)) {
        TsharkFrame f{};
        if (std::sscanf(text, "%u,%u,%u,%x", &f.sapi, &f.cr, &f.tei, &f.control) == 4)
            out.push_back(f);
        else
            out.push_back({999, 999, 999, 999});
    }
    ::pclose(pipe);
    return out;
}

TEST_F(NtAgainstLibpri, TwoTerminalsGetTheirTeisCallAndRecover)
{
    if (std::string(LIBPRI_TE_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    siglinktest::Peer& terminals = startTerminals("2");

    // Each terminal places a call; asking for a TEI comes first.
    ASSERT_TRUE(terminals.tell("call 0 100"));
    ASSERT_TRUE(terminals.tell("call 1 101"));
    ASSERT_TRUE(until([&] { return setupFor("100") >= 0 && setupFor("101") >= 0; })) << terminals.output();
    EXPECT_TRUE(user(0).is_assigned());
    EXPECT_TRUE(user(1).is_assigned());
    std::vector<unsigned> teis{user(0).get_Tei(), user(1).get_Tei()};
    std::sort(teis.begin(), teis.end());
    EXPECT_EQ(teis, (std::vector<unsigned>{64, 65}));
    int cref0 = setupFor("100");
    int cref1 = setupFor("101");
    ASSERT_NE(cref0, cref1);

    // Both are answered, in order: CALL PROCEEDING, then CONNECT.
    for (int cref : {cref0, cref1}) {
        send({0x08, 0x01, uint8_t(cref | 0x80), 0x02, 0x18, 0x01, 0x89});
        send({0x08, 0x01, uint8_t(cref | 0x80), 0x07});
    }
    ASSERT_TRUE(until([&] { return got(cref0, 0x0F) && got(cref1, 0x0F); })) << terminals.output();
    EXPECT_TRUE(until([&] { return terminals.said("te0 event PROCEEDING"); })) << terminals.output();
    // The terminal reports the answer on its own output, which may come after
    // the gateway has seen its CONNECT ACKNOWLEDGE.
    EXPECT_TRUE(until([&] { return terminals.said("te1 event ANSWER"); })) << terminals.output();

    // A TEI check: both answer and keep their TEIs.
    link.nt->activate();
    ASSERT_TRUE(until([&] { return !user(0).is_check() && !user(1).is_check(); })) << terminals.output();
    clock.advance(LAPD_NT_user::CheckTimerMs);
    multiplexer.pass(0);
    EXPECT_TRUE(user(0).is_assigned());
    EXPECT_TRUE(user(1).is_assigned());

    // Terminal 0 clears, its DISCONNECT is lost on the line and goes again
    // on its own timer; our DISCONNECT to terminal 1 is lost too and goes
    // again on ours.
    line().lose(1, Board::Sim::LineEnd::Way::In);
    ASSERT_TRUE(terminals.tell("hangup 0"));
    ASSERT_TRUE(until([&] { return got(cref0, 0x45); })) << terminals.output();
    EXPECT_EQ(line().counters().lost, 1u);
    send({0x08, 0x01, uint8_t(cref0 | 0x80), 0x4D});
    testsupport::runUntil([] { return false; }, 50);
    line().lose(1, Board::Sim::LineEnd::Way::Out);
    send({0x08, 0x01, uint8_t(cref1 | 0x80), 0x45, 0x08, 0x02, 0x80, 0x90});
    testsupport::runUntil([] { return false; }, 50);
    EXPECT_FALSE(terminals.said("te1 event HANGUP_REQ"));
    clock.advance(LAPD_NT_user::AnswerTimerMs);
    ASSERT_TRUE(until([&] { return terminals.said("te1 event HANGUP_REQ"); })) << terminals.output();
    ASSERT_TRUE(until([&] { return got(cref1, 0x4D); })) << terminals.output();
    send({0x08, 0x01, uint8_t(cref1 | 0x80), 0x5A});
    ASSERT_TRUE(until([&] { return terminals.said("te1 event HANGUP_ACK"); })) << terminals.output();
    ASSERT_TRUE(until([&] { return user(0).unacknowledged() == 0 && user(1).unacknowledged() == 0; }));
    EXPECT_EQ(line().counters().lost, 2u);
    EXPECT_TRUE(user(0).is_assigned());
    EXPECT_TRUE(user(1).is_assigned());

    // Messages came up in order per call, none twice.
    std::vector<int> of1;
    for (auto m : messages())
        if ((m.first & 0x7F) == cref1)
            of1.push_back(m.second);
    EXPECT_EQ(of1, (std::vector<int>{0x05, 0x0F, 0x4D}));

    lines.remove(lines.outputs().front());
    ASSERT_TRUE(terminals.ended()) << terminals.output();

    // tshark reads every frame that crossed the line as we sent or took it.
    // tshark comes with scripts/install-deps: without it this check fails.
    ASSERT_EQ(std::system("tshark -v >/dev/null 2>&1"), 0) << "tshark is not installed";
    std::vector<TsharkFrame> frames = tsharkFrames(capture());
    std::vector<std::string> ours = all, theirs = feed.received;
    // The capture holds the frames lost on the line too: ours is in what we
    // sent, theirs never reached us.
    ASSERT_EQ(frames.size(), ours.size() + theirs.size() + 1);
    size_t o = 0, t = 0;
    std::vector<TsharkFrame> unmatched;
    for (const TsharkFrame& f : frames) {
        // The capture interleaves both ways: each frame is the next of ours
        // or the next of theirs.
        auto matches = [&](const std::string& h) {
            unsigned a1 = 0, a2 = 0, c = 0;
            std::sscanf(h.c_str(), "%x %x %x", &a1, &a2, &c);
            return f.sapi == a1 >> 2 && f.cr == ((a1 >> 1) & 1) && f.tei == a2 >> 1 && (f.control & 0xFF) == c;
        };
        if (o < ours.size() && matches(ours[o]))
            ++o;
        else if (t < theirs.size() && matches(theirs[t]))
            ++t;
        else
            unmatched.push_back(f);
    }
    EXPECT_EQ(o, ours.size());
    EXPECT_EQ(t, theirs.size());
    ASSERT_EQ(unmatched.size(), 1u);
    // The lost one, or its repetition, which the greedy match may take for
    // it: a frame of a terminal's data link.
    EXPECT_EQ(unmatched[0].sapi, 0u);
    EXPECT_TRUE(unmatched[0].tei == 64 || unmatched[0].tei == 65) << unmatched[0].tei;
}

} // namespace

// libpri as a terminal that keeps sending while one of our frames is lost:
// its frames acknowledge nothing of the lost one, so our answer wait runs
// on and its poll finds the gap. libpri runs on real time, our side on the
// manual clock, which moves only after each frame the terminal sends.
TEST_F(NtAgainstLibpri, FrameLostWhileTheTerminalSendsGoesAgainAfterOurPoll)
{
    if (std::string(LIBPRI_TE_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    siglinktest::Peer& terminal = startTerminals("1");
    ASSERT_TRUE(terminal.tell("call 0 100"));
    ASSERT_TRUE(until([&] { return setupFor("100") >= 0; })) << terminal.output();
    int cref = setupFor("100");
    send({0x08, 0x01, uint8_t(cref | 0x80), 0x02, 0x18, 0x01, 0x89});
    send({0x08, 0x01, uint8_t(cref | 0x80), 0x07});
    ASSERT_TRUE(until([&] { return got(cref, 0x0F) && terminal.said("te0 event ANSWER"); })) << terminal.output();
    ASSERT_TRUE(until([&] { return user(0).unacknowledged() == 0; }));

    // INFORMATION, keypad "5", lost on the line; the terminal sends six of
    // its own.
    line().lose(1, Board::Sim::LineEnd::Way::Out);
    send({0x08, 0x01, uint8_t(cref | 0x80), 0x7B, 0x2C, 0x01, 0x35});
    ASSERT_TRUE(until([&] { return line().counters().lost == 1; }));
    std::vector<unsigned> ours = sequenceNumbers(all);
    ASSERT_FALSE(ours.empty());
    unsigned lostNs = ours.back();
    for (char digit = '1'; digit <= '6'; ++digit)
        ASSERT_TRUE(terminal.tell(std::string("info 0 ") + digit));
    const std::string arrived = "te0 event KEYPAD_DIGIT 5";
    unsigned ms = 0;
    while (ms < 2000 && !terminal.said(arrived)) {
        size_t seen = sequenceNumbers(feed.received).size();
        ASSERT_TRUE(until([&] { return sequenceNumbers(feed.received).size() > seen || terminal.said(arrived); }))
            << terminal.output();
        if (terminal.said(arrived))
            break;
        clock.advance(500);
        multiplexer.pass(0);
        ms += 500;
    }
    // Within 2000 ms of our clock, once.
    ASSERT_TRUE(until([&] { return terminal.said(arrived); })) << "after " << ms << " ms\n" << terminal.output();
    EXPECT_EQ(terminal.output().find(arrived), terminal.output().rfind(arrived));
    ASSERT_TRUE(until([&] {
        unsigned infos = 0;
        for (auto m : messages())
            infos += m.first == cref && m.second == 0x7B;
        return infos == 6 && user(0).unacknowledged() == 0;
    })) << terminal.output();
    EXPECT_TRUE(user(0).is_assigned());

    // Of ours, only the lost frame went twice.
    ours = sequenceNumbers(all);
    std::map<unsigned, unsigned> times;
    for (unsigned ns : ours)
        ++times[ns];
    for (auto t : times)
        EXPECT_EQ(t.second, t.first == lostNs ? 2u : 1u) << "N(S) " << t.first;
    // The terminal's counts: ours less the lost one, each of its own taken.
    lines.remove(lines.outputs().front());
    ASSERT_TRUE(terminal.ended()) << terminal.output();
    unsigned iin = 0, iout = 0;
    ASSERT_TRUE(peerCount(terminal.output(), 0, iin, iout)) << terminal.output();
    EXPECT_EQ(iin, ours.size() - 1);
    EXPECT_EQ(iout, sequenceNumbers(feed.received).size());
}
