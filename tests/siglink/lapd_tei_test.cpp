/*
 * Tests user-side TEI management on basic-rate engines. Network frames are built with management()
 * and fed in through Link::rx. Each test then checks the engine's state number, its TEI, the
 * frames it sent, its running timers and the events it passed up. BriUser brings each case to
 * state 1 with a remove of every TEI before the test goes on. The last test compares the reference
 * numbers drawn by separate engines, in this process and in a forked child that sends its numbers
 * back through a pipe.
 */
#include "lapd_support.h"

#include "../framework/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

using namespace lapdtest;
using ISDN::LAPD;
using ISDN::Side;

namespace {

using Lines = std::vector<std::string>;

// A network's management message: SAPI 63, C/R 1, TEI 127, UI.
Bytes management(uint16_t ri, uint8_t type, unsigned ai)
{
    // The reference number goes low octet first, and ai is shifted left with the low bit set, e.g.
    // ai 64 gives 0x81 and 127 gives 0xFF; 0x0F is the management entity identifier.
    return {0xFE, 0xFF, 0x03, 0x0F, uint8_t(ri & 0xFF), uint8_t(ri >> 8), type, uint8_t(ai * 2 + 1)};
}

std::string identityRequest(uint16_t ri)
{
    // What the engine sends to ask for a TEI: 0xFC differs from management()'s 0xFE only in the
    // C/R bit, followed by type 1 and ai 0xFF for any TEI.
    return hex(Bytes{0xFC, 0xFF, 0x03, 0x0F, uint8_t(ri & 0xFF), uint8_t(ri >> 8), 0x01, 0xFF});
}

struct BriUser : ::testing::Test {
    BriUser() : link(Side::user, true) {}

    // The network removes every TEI: a new assignment starts at once.
    void removeAll()
    {
        // Type 6 with reference 0 and ai 127 removes every TEI; the engine must go to state 1 at
        // once and send an identity request carrying its current reference number.
        link.rx(management(0, 6, 127));
        ASSERT_EQ(link.state(), 1u);
        ASSERT_EQ(link.sent(), Lines{identityRequest(link.lapd->ri())});
    }
    void assign(unsigned tei)
    {
        // Type 2 assigns; the tests below show it counts only when its reference number matches
        // the pending request and the engine is waiting for a TEI.
        link.rx(management(link.lapd->ri(), 2, tei));
    }

    Mux::ManualClock clock;
    Link link;
};

} // namespace

TEST_F(BriUser, IdentityRemoveStartsAnAssignmentAndTheAssignmentSetsTheTei)
{
    removeAll();
    // After the remove only T202 runs and nothing has been passed up.
    EXPECT_EQ(link.timers(), "T202");
    EXPECT_EQ(link.events(), Lines{});
    assign(64);
    EXPECT_EQ(link.state(), 3u);
    EXPECT_EQ(link.lapd->variables().ownTEI, 64);
    EXPECT_EQ(link.timers(), "T200");
    // T200 expires once in state 3 and does nothing.
    advance(clock, LAPD::T200ms);
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.state(), 3u);
    // The link now uses its TEI.
    link.lapd->activate();
    // SABME on SAPI 0 with C/R clear, 0x81 addressing TEI 64 and 0x7F for SABME with P set.
    EXPECT_EQ(link.sent(), Lines{"00 81 7F"});
}

TEST_F(BriUser, AssignmentsForAnotherRequestOrStateAreIgnored)
{
    removeAll();
    // A reference number one off the pending request is not ours, so the state stays 1; later, in
    // state 3, an assignment to 65 leaves TEI 64 in place.
    link.rx(management(uint16_t(link.lapd->ri() + 1), 2, 70));
    EXPECT_EQ(link.state(), 1u);
    assign(64);
    EXPECT_EQ(link.state(), 3u);
    assign(65);
    EXPECT_EQ(link.lapd->variables().ownTEI, 64);
}

TEST_F(BriUser, FramesForAnotherTeiAreDroppedAndBroadcastOnesTaken)
{
    removeAll();
    assign(64);
    link.rx({0x02, 0x83, 0x7F});  // SABME for TEI 65
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.state(), 3u);
    // The same SABME addressed to TEI 64 is answered with UA (0x73) as a response, and the link
    // reaches state 6.
    link.rx({0x02, 0x81, 0x7F});
    EXPECT_EQ(link.sent(), Lines{"02 81 73"});
    EXPECT_EQ(link.state(), 6u);
}

TEST_F(BriUser, FiveUnansweredRequestsGiveUp)
{
    removeAll();
    // One request went out in removeAll; four T202 expiries repeat it, and the fifth expiry gives
    // up without sending, which makes the T202 count 5.
    for (int i = 0; i < 4; ++i) {
        advance(clock, LAPD::T202ms);
        EXPECT_EQ(link.sent(), Lines{identityRequest(link.lapd->ri())}) << "repetition " << i;
    }
    advance(clock, LAPD::T202ms);
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.state(), 0u);
    EXPECT_EQ(link.events(), Lines{"down -link error (T202 expired N202 times)"});
    EXPECT_EQ(link.lapd->statistics().T202, 5u);
    // The next activation starts again: state 2 waits for the TEI, also
    // through a remove, and its assignment establishes the link at once.
    link.lapd->activate();
    EXPECT_EQ(link.state(), 2u);
    EXPECT_EQ(link.sent(), Lines{identityRequest(link.lapd->ri())});
    // A remove in state 2 only repeats the request; the state stays 2.
    link.rx(management(0, 6, 127));
    EXPECT_EQ(link.state(), 2u);
    EXPECT_EQ(link.sent(), Lines{identityRequest(link.lapd->ri())});
    assign(64);
    EXPECT_EQ(link.state(), 4u);
    EXPECT_EQ(link.sent(), Lines{"00 81 7F"});
    EXPECT_TRUE(link.lapd->variables().L3Initiated);
}

TEST_F(BriUser, AssignmentWhileEstablishingSendsSabmeWithTimerConflicts)
{
    removeAll();
    link.lapd->activate();
    EXPECT_EQ(link.state(), 2u);
    assign(66);
    EXPECT_EQ(link.state(), 4u);
    // TEI 66 gives 0x85 in the address; the assignment arrives while T202 runs, so starting T200
    // and stopping T202 each report the overlap.
    EXPECT_EQ(link.sent(), Lines{"00 85 7F"});
    EXPECT_EQ(link.events(), (Lines{"status trying to start T200 while T202 running",
                                    "status trying to stop T202 while T200 running"}));
    EXPECT_EQ(link.timers(), "T200");
    advance(clock, LAPD::T200ms);
    EXPECT_EQ(link.sent(), Lines{"00 85 7F"});
}

TEST_F(BriUser, DeniedIdentityIsReportedAndAskedAgain)
{
    removeAll();
    // The removal's line has used this second's line.
    advance(clock, LogRateLimit::defaultInterval);
    testsupport::Capture log(std::clog);
    // Type 3 is a denial; one with ai 127 and one with ai 70 are both reported, the state stays 1,
    // and the next T202 expiry asks again.
    link.rx(management(link.lapd->ri(), 3, 127));
    link.rx(management(link.lapd->ri(), 3, 70));
    // The second denial's line falls in the same second and is held back.
    EXPECT_EQ(log.text(), "LAPD[0] (Assign awaiting TEI): ASP returned: All TEI's used\n");
    EXPECT_EQ(link.events(), (Lines{"status Tei Assign - Tei denied", "status Tei Assign - Tei denied"}));
    EXPECT_EQ(link.state(), 1u);
    advance(clock, LAPD::T202ms);
    EXPECT_EQ(link.sent(), Lines{identityRequest(link.lapd->ri())});
}

TEST_F(BriUser, CheckRequestIsAnsweredWithTheOwnTeiAndTheLastRi)
{
    removeAll();
    uint16_t ri = link.lapd->ri();
    assign(64);
    // A check request (type 4) for every TEI is answered with type 5, the own TEI (0x81) and the
    // reference number of the last identity request rather than 0x5555; a check naming 64 gets one
    // answer, one naming 65 none.
    link.rx(management(0x5555, 4, 127));
    EXPECT_EQ(link.sent(), Lines{hex(Bytes{0xFC, 0xFF, 0x03, 0x0F, uint8_t(ri), uint8_t(ri >> 8), 0x05, 0x81})});
    link.rx(management(0x5555, 4, 64));
    EXPECT_EQ(link.sent().size(), 1u);
    link.rx(management(0x5555, 4, 65));
    EXPECT_EQ(link.sent(), Lines{});
}

TEST_F(BriUser, RemoveOfAnEstablishedLinkReportsItDownAndAsksAgain)
{
    removeAll();
    assign(64);
    link.rx({0x02, 0x81, 0x7F});
    link.sent();
    link.events();
    uint16_t before = link.lapd->ri();
    // A remove naming TEI 64 itself takes the established link down and starts a fresh assignment
    // with a new reference number.
    link.rx(management(0, 6, 64));
    // T200 still ran from the assignment when the peer's SABME started T203.
    EXPECT_EQ(link.events(), (Lines{"status trying to stop T200 while T203 running",
                                    "down -error (MDL-REMOVE received)"}));
    EXPECT_EQ(link.state(), 1u);
    EXPECT_NE(link.lapd->ri(), before);
    EXPECT_EQ(link.sent(), Lines{identityRequest(link.lapd->ri())});
    EXPECT_EQ(link.timers(), "T202");
}

TEST_F(BriUser, DataInStateZeroStartsTheAssignment)
{
    removeAll();
    // Five T202 periods exhaust the requests and leave state 0; sending data there starts asking
    // for a TEI again.
    for (int i = 0; i < 5; ++i)
        advance(clock, LAPD::T202ms);
    link.sent();
    ASSERT_EQ(link.state(), 0u);
    link.send({0x08, 0x01});
    EXPECT_EQ(link.state(), 1u);
    EXPECT_EQ(link.sent(), Lines{identityRequest(link.lapd->ri())});
    EXPECT_EQ(link.timers(), "T202");
}

TEST_F(BriUser, BroadcastQ931WakesAWaitingLinkAndGoesUp)
{
    removeAll();
    assign(64);
    link.lapd->activate();
    link.sent();
    EXPECT_EQ(link.state(), 4u);
    // A UI frame to TEI 127 carrying a SETUP: in state 4 it goes up as a message, the SABME goes
    // out again with RC back at 0, and the state stays 4.
    link.rx({0x02, 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05});
    EXPECT_EQ(link.state(), 4u);
    EXPECT_EQ(link.sent(), Lines{"00 81 7F"});
    EXPECT_EQ(link.lapd->variables().RC, 0);
    EXPECT_EQ(link.events(), Lines{"msg 08 01 01 05"});
}

TEST(LapdTeiManagement, NothingOnPrimaryRateOrOnTheNetworkSide)
{
    Mux::ManualClock clock;
    // User side on primary rate and network side on both rates; none may answer the remove with an
    // identity request, recognised by its first octet FC.
    for (auto [side, bri] : {std::pair{Side::user, false}, {Side::network, true}, {Side::network, false}}) {
        Link link(side, bri);
        link.rx({0xFE, 0xFF, 0x03, 0x0F, 0, 0, 0x06, 0xFF});
        link.lapd->activate();
        // A broadcast Q.931 message goes up only on a basic-rate link.
        link.rx({uint8_t(side == Side::user ? 0x02 : 0x00), 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05});
        for (const std::string& frame : link.sent())
            EXPECT_NE(frame.substr(0, 2), "FC");
        Lines events = link.events();
        if (bri)
            EXPECT_EQ(events.back(), "msg 08 01 01 05");
        else
            EXPECT_TRUE(events.empty());
    }
}

TEST(LapdTeiManagement, IdentityRemoveInEveryStateWithATei)
{
    struct Case {
        unsigned state;
        bool reported;
    };
    // Each case builds state 3 to 7 step by step; only links that had gone past state 3 report the
    // remove, and every case must end in state 1 with a new request, T202 running and no frames
    // held.
    for (Case c : {Case{3, false}, Case{4, true}, Case{5, true}, Case{6, true}, Case{7, true}}) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        Mux::ManualClock clock;
        Link link(Side::user, true);
        link.rx(management(0, 6, 127));
        link.rx(management(link.lapd->ri(), 2, 64));
        advance(clock, LAPD::T200ms);  // the T200 of the assignment runs out
        // State 5 comes from releasing an established link, state 7 from letting T203 run out on
        // one.
        if (c.state >= 4)
            link.lapd->activate();
        if (c.state >= 5)
            link.rx({0x00, 0x81, 0x73});
        if (c.state == 7)
            advance(clock, LAPD::T203ms);
        if (c.state == 5)
            link.lapd->deactivate();
        ASSERT_EQ(link.state(), c.state);
        link.sent();
        link.events();

        link.rx(management(0, 6, 127));
        Lines events = link.events();
        if (c.reported) {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back(), "down -error (MDL-REMOVE received)");
        } else {
            EXPECT_EQ(events, Lines{});
        }
        EXPECT_EQ(link.state(), 1u);
        EXPECT_EQ(link.sent(), Lines{identityRequest(link.lapd->ri())});
        EXPECT_EQ(link.timers(), "T202");
        EXPECT_EQ(link.unacknowledged() + link.outgoing(), 0u);
    }
}

namespace {

// The reference numbers of the first three identity requests of an engine
// left with the seed it was born with (each remove of every TEI asks anew).
std::vector<uint16_t> firstRis()
{
    // Built without Link, so seed_ri is never called and the engine keeps the seed it was created
    // with.
    Wire wire;
    Stack stack;
    auto* lapd = new LAPD(Side::user, 0);
    lapd->hdlc(&wire);
    lapd->change_to_bri();
    stack.add_protocol_tail(lapd);
    std::vector<uint16_t> ris;
    for (int i = 0; i < 3; ++i) {
        Packet remove = packet(management(0, 6, 127));
        lapd->on_hdlc_receive(remove);
        ris.push_back(lapd->ri());
    }
    return ris;
}

} // namespace

TEST(LapdTeiManagement, EveryEngineAndProcessDrawsItsOwnReferenceNumbers)
{
    // The same clock, and engines at the same address: nothing of the
    // engine or the moment may decide the numbers.
    Mux::ManualClock clock;
    testsupport::Capture log{std::clog};
    std::vector<uint16_t> first = firstRis();
    // Two engines in the same process must not draw the same three numbers.
    EXPECT_NE(first, firstRis());

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The child draws its own three numbers and writes their six octets into the pipe; _exit ends
    // it without running atexit handlers or static destructors, and its status tells whether the
    // write was complete.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<uint16_t> ris = firstRis();
        ssize_t written = ::write(pipeEnds[1], ris.data(), ris.size() * sizeof ris[0]);
        ::_exit(written == ssize_t(ris.size() * sizeof ris[0]) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::vector<uint16_t> ours = firstRis();
    std::vector<uint16_t> theirs(3);
    ssize_t got = ::read(pipeEnds[0], theirs.data(), theirs.size() * sizeof theirs[0]);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, ssize_t(theirs.size() * sizeof theirs[0]));
    EXPECT_NE(ours, theirs);
}
