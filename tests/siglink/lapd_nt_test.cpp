// The network side of a basic-rate D channel on the manual clock: the TEI
// procedure row by row, the reception of frames, one table per frame
// handler, the window and busy queue, the data-link timer, the TEI check
// cycle and the routing of Q.931 messages.

#include "lapd_nt_support.h"

#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

using namespace lapdtest;
using ISDN::LAPD_NT;
using ISDN::LAPD_NT_user;

namespace {

using Lines = std::vector<std::string>;

// TEI management frames from a terminal (SAPI 63, C/R 0, TEI 127).
Bytes management(uint8_t ri1, uint8_t ri2, uint8_t type, unsigned ai)
{
    return {0xFC, 0xFF, 0x03, 0x0F, ri1, ri2, type, uint8_t(ai * 2 + 1)};
}
Bytes identityRequest(uint8_t ri1, uint8_t ri2, unsigned ai) { return management(ri1, ri2, 0x01, ai); }
Bytes checkResponse(uint8_t ri1, uint8_t ri2, unsigned ai) { return management(ri1, ri2, 0x05, ai); }

const std::string CheckRequest = "FE FF 03 0F 00 00 04 FF";

class NetworkSide : public ::testing::Test {
protected:
    // `count` terminals take TEIs 64, 65, ... by identity requests with Ri
    // 00 01, 00 02, ...; what that sent is forgotten.
    void assignTerminals(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            link.rx(identityRequest(0x00, uint8_t(i + 1), 127));
        link.sent();
    }
    // An I frame from the terminal with TEI 64, P = 1, carrying a Q.931
    // message with call reference `cref`.
    void rxInfo(unsigned ns, unsigned nr, uint8_t cref, uint8_t type = 0x07)
    {
        link.rx({0x00, 0x81, uint8_t(ns * 2), uint8_t(nr * 2 + 1), 0x08, 0x01, cref, type});
    }
    // Our I frames to TEI 64 carry the message 08 01 <cref> 45 <n>.
    void sendInfo(uint8_t cref, uint8_t n) { link.send({0x08, 0x01, cref, 0x45, n}); }

    Mux::ManualClock clock;
    NtLink link;
};

// ---- the TEI procedure, one row each

struct TeiRow {
    const char* name;
    unsigned assigned;                  // terminals assigned first (TEI 64 up)
    bool checking;                      // a TEI check runs when the frame comes
    Bytes frame;
    Lines sent;
    std::vector<unsigned> teis;         // TEIs held afterwards
    const char* log;                    // the layer's lines at trace level 1
};

TEST_F(NetworkSide, TeiProcedureRows)
{
    const TeiRow rows[] = {
        {"request with Ai below 64", 0, false, identityRequest(0x12, 0x34, 10), {}, {},
         "recieved identity request with wrong Ai=10,ignored"},
        {"request with Ai 70", 0, false, identityRequest(0x12, 0x34, 70), {"FE FF 03 0F 12 34 03 8D"}, {},
         "recieved identity request with wrong Ai=70,denied"},
        {"request with Ai 127", 0, false, identityRequest(0x12, 0x34, 127),
         {"FE FF 03 0F 12 34 02 81", "02 81 7F"}, {64}, "recieved identity request,TEI assigned:64"},
        {"second request", 1, false, identityRequest(0x12, 0x34, 127), {"FE FF 03 0F 12 34 02 83", "02 83 7F"},
         {64, 65}, "recieved identity request,TEI assigned:65"},
        {"ninth terminal", 8, false, identityRequest(0x12, 0x34, 127), {"FE FF 03 0F 12 34 03 FF"},
         {64, 65, 66, 67, 68, 69, 70, 71}, "recieved identity request, but all TEI values is ussigned"},
        {"check response with Ai 127", 2, false, checkResponse(0x00, 0x01, 127), {}, {64, 65},
         "recieved check response with wrong Ai=127,ignored"},
        {"check response during a check", 1, true, checkResponse(0x55, 0x66, 64), {}, {64}, "TEI 64 checked"},
        {"check response, same Ri", 1, false, checkResponse(0x00, 0x01, 64), {}, {64}, ""},
        {"check response, other Ri", 1, false, checkResponse(0x00, 0x09, 64),
         {"FE FF 03 0F 00 00 06 81", "FE FF 03 0F 00 00 06 81"}, {},
         "recieved check response with dublicated Ai=64,removed"},
        {"check response for a free TEI", 1, false, checkResponse(0x00, 0x09, 80), {"02 A1 7F"}, {64, 80},
         "TEI 80 checked"},
        {"check response, none free", 8, false, checkResponse(0x00, 0x09, 80),
         {"FE FF 03 0F 00 00 06 A1", "FE FF 03 0F 00 00 06 A1"}, {64, 65, 66, 67, 68, 69, 70, 71},
         "recieved check response with wrong Ai=80,removed"},
        {"verify", 1, false, {0xFC, 0xFF, 0x03, 0x0F, 0x00, 0x00, 0x07, 0x81}, {CheckRequest}, {64},
         "recieved verify request\nLAPD(NT BRI):Checking Tei values...."},
        {"other type", 1, false, {0xFC, 0xFF, 0x03, 0x0F, 0x00, 0x00, 0x02, 0x83}, {}, {64}, ""},
        {"four octets only", 0, false, {0xFC, 0xFF, 0x03, 0x0F, 0x00, 0x00, 0x01}, {}, {}, ""},
        {"not the management entity", 0, false, {0xFC, 0xFF, 0x03, 0x0E, 0x00, 0x00, 0x01, 0xFF}, {}, {}, ""},
        {"not a UI frame", 0, false, {0xFC, 0xFF, 0x13, 0x0F, 0x00, 0x00, 0x01, 0xFF}, {}, {}, ""},
    };
    for (const TeiRow& row : rows) {
        SCOPED_TRACE(row.name);
        NtLink fresh;
        for (unsigned i = 0; i < row.assigned; ++i)
            fresh.rx(identityRequest(0x00, uint8_t(i + 1), 127));
        if (row.checking)
            fresh.nt->activate();
        fresh.sent();
        std::string text;
        {
            testsupport::Capture log{std::clog};
            fresh.nt->set_log(1);
            fresh.rx(row.frame);
            text = log.text();
        }
        EXPECT_EQ(fresh.sent(), row.sent);
        EXPECT_EQ(text, *row.log ? "LAPD(NT BRI):" + std::string(row.log) + "\n" : "");
        std::vector<unsigned> teis;
        for (unsigned i = 0; i < LAPD_NT::Users; ++i)
            if (fresh.user(i).is_assigned())
                teis.push_back(fresh.user(i).get_Tei());
        EXPECT_EQ(teis, row.teis);
    }
}

TEST_F(NetworkSide, RiComesFromTheRequestAndFromTheAnswerToACheck)
{
    link.rx(identityRequest(0xAB, 0xCD, 127));
    EXPECT_TRUE(link.user(0).ri_known());
    // The octets come back as they were; the value reads the first as the low one.
    EXPECT_EQ(link.user(0).ri(), 0xCDABu);
    link.nt->activate();
    link.rx(checkResponse(0x11, 0x22, 64));
    EXPECT_EQ(link.user(0).ri(), 0x2211u);
    // The same terminal answering again outside a check: nothing.
    link.sent();
    link.rx(checkResponse(0x11, 0x22, 64));
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_TRUE(link.user(0).is_assigned());
}

TEST_F(NetworkSide, AdoptedTeiTakesTheRiOfItsFirstCheckResponse)
{
    link.rx({0x00, 0xA1, 0x7F});  // SABME from TEI 80
    EXPECT_FALSE(link.user(0).ri_known());
    link.sent();
    link.rx(checkResponse(0x00, 0x07, 80));
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.user(0).ri(), 0x0700u);
    link.rx(checkResponse(0x00, 0x08, 80));
    EXPECT_EQ(link.sent(), (Lines{"FE FF 03 0F 00 00 06 A1", "FE FF 03 0F 00 00 06 A1"}));
    EXPECT_FALSE(link.user(0).is_assigned());
}

// ---- reception

TEST_F(NetworkSide, FramesFromTheLine)
{
    struct Row {
        const char* name;
        Bytes frame;
        Lines sent;
        Lines up;
    } rows[] = {
        {"too short", {0x00, 0x81}, {}, {}},
        {"EA 1 in octet 1", {0x01, 0x81, 0x7F}, {}, {}},
        {"EA 0 in octet 2", {0x00, 0x80, 0x7F}, {}, {}},
        {"broadcast I frame", {0x00, 0xFF, 0x00, 0x00, 0x08}, {}, {}},
        {"broadcast UI on SAPI 0 goes up", {0x00, 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05}, {}, {"msg 08 01 01 05"}},
        {"SABME from TEI 80 is adopted", {0x00, 0xA1, 0x7F}, {"02 A1 7F", "00 A1 73"}, {}},
        {"UA from TEI 90: adopted, UA dropped", {0x02, 0xB5, 0x73}, {"02 B5 7F"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NtLink fresh;
        fresh.rx(row.frame);
        EXPECT_EQ(fresh.sent(), row.sent);
        EXPECT_EQ(fresh.events(), row.up);
    }
}

TEST_F(NetworkSide, UnknownTeiWithEveryUserTakenIsRemovedTwice)
{
    testsupport::Capture log{std::clog};
    link.nt->set_log(1);
    assignTerminals(8);
    // The assignments' lines have used this second's line.
    advance(clock, LogRateLimit::defaultInterval);
    link.rx({0x00, 0xA1, 0x7F});
    EXPECT_EQ(link.sent(), (Lines{"FE FF 03 0F 00 00 06 A1", "FE FF 03 0F 00 00 06 A1"}));
    EXPECT_NE(log.text().find("LAPD(NT BRI):recieved packet with unassigned TEI=80,removed\n"), std::string::npos);
}

// ---- frame handlers of one data link (TEI 64, just assigned: V(S) = V(A) = V(R) = 0)

struct HandlerRow {
    const char* name;
    Bytes frame;
    Lines sent;
    LAPD_NT_user::State state;
    bool busy;
};

TEST_F(NetworkSide, FrameHandlers)
{
    const HandlerRow rows[] = {
        {"I in sequence, P", {0x00, 0x81, 0x00, 0x01, 0x08, 0x01, 0x03, 0x07}, {"00 81 01 03"},
         LAPD_NT_user::assigned, false},
        {"I in sequence, no P", {0x00, 0x81, 0x00, 0x00, 0x08, 0x01, 0x03, 0x07}, {}, LAPD_NT_user::assigned, false},
        {"I out of sequence", {0x00, 0x81, 0x04, 0x01, 0x08, 0x01, 0x03, 0x07}, {"00 81 09 01"},
         LAPD_NT_user::assigned, false},
        {"I as a response", {0x02, 0x81, 0x00, 0x01, 0x08, 0x01, 0x03, 0x07}, {}, LAPD_NT_user::assigned, false},
        {"I with a bad N(R)", {0x00, 0x81, 0x00, 0x04, 0x08, 0x01, 0x03, 0x07}, {}, LAPD_NT_user::unassigned,
         false},
        {"RR command, P", {0x00, 0x81, 0x01, 0x01}, {"00 81 01 01"}, LAPD_NT_user::assigned, false},
        {"RR response, F", {0x02, 0x81, 0x01, 0x01}, {}, LAPD_NT_user::assigned, false},
        {"RR with a bad N(R)", {0x02, 0x81, 0x01, 0x02}, {}, LAPD_NT_user::unassigned, false},
        {"RR without its second octet", {0x02, 0x81, 0x01}, {}, LAPD_NT_user::assigned, false},
        {"RNR command, P", {0x00, 0x81, 0x05, 0x01}, {"00 81 01 01"}, LAPD_NT_user::assigned, true},
        {"REJ response", {0x02, 0x81, 0x09, 0x00}, {}, LAPD_NT_user::wait_answer, false},
        {"REJ with a bad N(R)", {0x02, 0x81, 0x09, 0x06}, {}, LAPD_NT_user::unassigned, false},
        {"other S frame", {0x00, 0x81, 0x0D, 0x01}, {}, LAPD_NT_user::assigned, false},
        {"SABME", {0x00, 0x81, 0x7F}, {"00 81 73"}, LAPD_NT_user::assigned, false},
        {"SABME as a response", {0x02, 0x81, 0x7F}, {}, LAPD_NT_user::assigned, false},
        {"DISC", {0x00, 0x81, 0x53}, {"00 81 73"}, LAPD_NT_user::unassigned, false},
        {"DM", {0x02, 0x81, 0x1F}, {}, LAPD_NT_user::unassigned, false},
        {"DM as a command", {0x00, 0x81, 0x1F}, {}, LAPD_NT_user::assigned, false},
        {"FRMR", {0x02, 0x81, 0x87, 0x00, 0x00, 0x00}, {}, LAPD_NT_user::unassigned, false},
        {"XID", {0x00, 0x81, 0xBF}, {}, LAPD_NT_user::assigned, false},
        {"UA", {0x02, 0x81, 0x73}, {}, LAPD_NT_user::assigned, false},
        {"UI", {0x00, 0x81, 0x03, 0x08}, {}, LAPD_NT_user::assigned, false},
    };
    for (const HandlerRow& row : rows) {
        SCOPED_TRACE(row.name);
        NtLink fresh;
        fresh.rx(identityRequest(0, 1, 127));
        fresh.sent();
        fresh.rx(row.frame);
        EXPECT_EQ(fresh.sent(), row.sent);
        EXPECT_EQ(fresh.user(0).state(), row.state);
        EXPECT_EQ(fresh.user(0).busy(), row.busy);
    }
}

TEST_F(NetworkSide, InformationInSequenceGoesUpAndSetsTheCallReference)
{
    assignTerminals(1);
    rxInfo(0, 0, 0x83);
    EXPECT_EQ(link.sent(), Lines{"00 81 01 03"});
    EXPECT_EQ(link.events(), Lines{"msg 08 01 83 07"});
    EXPECT_EQ(link.user(0).call_ref(), 0x03);
    EXPECT_EQ(link.user(0).vr(), 1);
    // A repeated frame is refused and not passed up again.
    rxInfo(0, 0, 0x83);
    EXPECT_EQ(link.sent(), Lines{"00 81 09 03"});
    EXPECT_EQ(link.events(), Lines{});
}

// ---- window and acknowledgement

TEST_F(NetworkSide, RejectRetransmitsFromItsNrAndKeepsTheTerminal)
{
    assignTerminals(1);
    rxInfo(0, 0, 0x01);
    link.sent();
    for (uint8_t n = 0; n < 3; ++n)
        sendInfo(0x81, n);
    EXPECT_EQ(link.sent(), (Lines{"02 81 00 03 08 01 81 45 00", "02 81 02 03 08 01 81 45 01",
                                  "02 81 04 03 08 01 81 45 02"}));
    // The terminal got frame 0 only: frames 1 and 2 go again as they were.
    link.rx({0x02, 0x81, 0x09, 0x02});
    EXPECT_EQ(link.sent(), (Lines{"02 81 02 03 08 01 81 45 01", "02 81 04 03 08 01 81 45 02"}));
    EXPECT_TRUE(link.user(0).is_assigned());
    EXPECT_EQ(link.user(0).va(), 1);
    EXPECT_EQ(link.user(0).unacknowledged(), 2u);
    EXPECT_EQ(link.user(0).state(), LAPD_NT_user::wait_answer);
    // An N(R) behind V(A) is outside the window.
    link.rx({0x02, 0x81, 0x09, 0x00});
    EXPECT_FALSE(link.user(0).is_assigned());
}

TEST_F(NetworkSide, RejectOfTheFirstFrameRetransmitsEverything)
{
    assignTerminals(1);
    rxInfo(0, 0, 0x01);
    sendInfo(0x81, 0);
    link.sent();
    link.rx({0x02, 0x81, 0x09, 0x00});
    EXPECT_EQ(link.sent(), Lines{"02 81 00 03 08 01 81 45 00"});
    EXPECT_TRUE(link.user(0).is_assigned());
}

TEST_F(NetworkSide, AnEighthFrameWaitsForRoomInTheWindow)
{
    assignTerminals(1);
    rxInfo(0, 0, 0x01);
    link.sent();
    for (uint8_t n = 0; n < 9; ++n)
        sendInfo(0x81, n);
    EXPECT_EQ(link.sent().size(), 7u);
    EXPECT_EQ(link.user(0).unacknowledged(), 7u);
    EXPECT_EQ(link.user(0).held(), 2u);
    // Two acknowledged: the two held go, in order, and stay in the window.
    link.rx({0x02, 0x81, 0x01, 0x04});
    EXPECT_EQ(link.sent(), (Lines{"02 81 0E 03 08 01 81 45 07", "02 81 10 03 08 01 81 45 08"}));
    EXPECT_EQ(link.user(0).unacknowledged(), 7u);
    EXPECT_EQ(link.user(0).vs(), 9);
    link.rx({0x02, 0x81, 0x01, 0x12});
    EXPECT_EQ(link.user(0).unacknowledged(), 0u);
    EXPECT_TRUE(link.user(0).is_assigned());
}

TEST_F(NetworkSide, SequenceNumbersWrapAtOneHundredTwentyEight)
{
    assignTerminals(1);
    rxInfo(0, 0, 0x01);
    for (unsigned n = 1; n <= 130; ++n) {
        sendInfo(0x81, uint8_t(n));
        link.rx({0x02, 0x81, 0x01, uint8_t((n % 128) * 2)});
        ASSERT_TRUE(link.user(0).is_assigned()) << n;
    }
    EXPECT_EQ(link.user(0).vs(), 2);
    EXPECT_EQ(link.user(0).va(), 2);
    EXPECT_EQ(link.user(0).unacknowledged(), 0u);
}

TEST_F(NetworkSide, BusyTerminalHoldsAtMost128AndGetsThemInOrderOnRr)
{
    assignTerminals(1);
    rxInfo(0, 0, 0x01);
    link.rx({0x02, 0x81, 0x05, 0x00});  // RNR
    link.sent();
    for (unsigned n = 0; n < 130; ++n)
        sendInfo(0x81, uint8_t(n));
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.user(0).held(), 128u);
    link.rx({0x02, 0x81, 0x01, 0x00});  // RR: ready again
    Lines sent = link.sent();
    ASSERT_EQ(sent.size(), 7u);
    // The two oldest were dropped.
    EXPECT_EQ(sent.front(), "02 81 00 03 08 01 81 45 02");
    EXPECT_EQ(sent.back(), "02 81 0C 03 08 01 81 45 08");
    EXPECT_FALSE(link.user(0).busy());
    EXPECT_EQ(link.user(0).held(), 121u);
}

// ---- the data-link timer

TEST_F(NetworkSide, SilentTerminalIsPolledFourTimesAndLosesItsTei)
{
    // Idle, four polls 1000 ms apart, the first after 10000 ms. With a
    // frame waiting for its acknowledgement, the frame is the first of the
    // four rounds: three polls follow it, and it never goes again unasked.
    for (bool outstanding : {false, true}) {
        SCOPED_TRACE(outstanding ? "a frame outstanding" : "idle");
        NtLink fresh;
        fresh.rx(identityRequest(0, 1, 127));
        fresh.rx({0x00, 0x81, 0x00, 0x00, 0x08, 0x01, 0x01, 0x05});
        if (outstanding)
            fresh.send({0x08, 0x01, 0x81, 0x45});
        fresh.sent();
        advance(clock, outstanding ? LAPD_NT_user::AnswerTimerMs : LAPD_NT_user::LinkTimerMs);
        for (int round = outstanding ? 1 : 0; round < 4; ++round) {
            EXPECT_EQ(fresh.sent(), Lines{"02 81 01 03"}) << round;
            EXPECT_EQ(fresh.user(0).state(), LAPD_NT_user::wait_answer);
            EXPECT_TRUE(fresh.user(0).polled());
            advance(clock, LAPD_NT_user::AnswerTimerMs);
        }
        EXPECT_EQ(fresh.sent(), Lines{});
        EXPECT_FALSE(fresh.user(0).is_assigned());
    }
}

TEST_F(NetworkSide, OutstandingFramesKeepTheAnswerWaitAndGoAgainFromThePollAnswer)
{
    assignTerminals(1);
    rxInfo(0, 0, 0x01);
    for (uint8_t n = 0; n < 3; ++n)
        sendInfo(0x81, n);
    link.sent();
    // The terminal talks on without acknowledging anything new: the wait
    // runs on.
    advance(clock, 400);
    link.rx({0x00, 0x81, 0x02, 0x00, 0x08, 0x01, 0x01, 0x7B});
    EXPECT_EQ(link.user(0).state(), LAPD_NT_user::wait_answer);
    // Part of the window acknowledged: nothing goes again, and the wait
    // starts over.
    advance(clock, 400);
    link.rx({0x02, 0x81, 0x01, 0x02});
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.user(0).va(), 1);
    EXPECT_EQ(link.user(0).unacknowledged(), 2u);
    advance(clock, LAPD_NT_user::AnswerTimerMs - 1);
    EXPECT_EQ(link.sent(), Lines{});
    // Its expiry polls, with V(R) 2.
    advance(clock, 1);
    EXPECT_EQ(link.sent(), Lines{"02 81 01 05"});
    EXPECT_TRUE(link.user(0).polled());
    EXPECT_EQ(link.user(0).rc(), 1u);
    // Until the answer, a new message waits, and a REJ the terminal sent
    // before it saw the poll only acknowledges.
    sendInfo(0x81, 3);
    link.rx({0x02, 0x81, 0x09, 0x02});
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.user(0).held(), 1u);
    // The answer, N(R) 1: frames 1 and 2 go again with today's N(R), once,
    // then the held one.
    link.rx({0x02, 0x81, 0x01, 0x03});
    EXPECT_EQ(link.sent(), (Lines{"02 81 02 05 08 01 81 45 01", "02 81 04 05 08 01 81 45 02",
                                  "02 81 06 05 08 01 81 45 03"}));
    EXPECT_FALSE(link.user(0).polled());
    EXPECT_EQ(link.user(0).rc(), 0u);
    EXPECT_EQ(link.user(0).state(), LAPD_NT_user::wait_answer);
    link.rx({0x02, 0x81, 0x01, 0x09});
    EXPECT_EQ(link.user(0).unacknowledged(), 0u);
    EXPECT_EQ(link.user(0).state(), LAPD_NT_user::assigned);
    advance(clock, LAPD_NT_user::LinkTimerMs - 1);
    EXPECT_EQ(link.sent(), Lines{});
}

TEST_F(NetworkSide, BusyTerminalWithFramesOutstandingIsPolledUntilReady)
{
    assignTerminals(1);
    rxInfo(0, 0, 0x01);
    sendInfo(0x81, 0);
    link.rx({0x02, 0x81, 0x05, 0x00});  // RNR, N(R) 0
    link.sent();
    for (int round = 0; round < 5; ++round) {
        advance(clock, LAPD_NT_user::AnswerTimerMs);
        EXPECT_EQ(link.sent(), Lines{"02 81 01 03"}) << round;
        // Still busy, still without the frame: nothing goes again.
        link.rx({0x02, 0x81, 0x05, 0x01});
        EXPECT_EQ(link.sent(), Lines{});
        ASSERT_TRUE(link.user(0).is_assigned());
    }
    advance(clock, LAPD_NT_user::AnswerTimerMs);
    link.sent();
    link.rx({0x02, 0x81, 0x01, 0x01});
    EXPECT_EQ(link.sent(), Lines{"02 81 00 03 08 01 81 45 00"});
    EXPECT_FALSE(link.user(0).busy());
}

// ---- the TEI check cycle

TEST_F(NetworkSide, CheckCycleKeepsAnsweringTerminalsOnly)
{
    assignTerminals(2);
    link.nt->activate();
    EXPECT_EQ(link.events(), Lines{"up"});
    EXPECT_EQ(link.sent(), Lines{CheckRequest});
    EXPECT_TRUE(link.user(0).is_check());
    link.rx(checkResponse(0x00, 0x01, 64));
    EXPECT_FALSE(link.user(0).is_check());
    advance(clock, LAPD_NT_user::CheckTimerMs);
    EXPECT_TRUE(link.user(0).is_assigned());
    EXPECT_FALSE(link.user(1).is_assigned());
    // Nothing goes out for the TEI that was lost.
    EXPECT_EQ(link.sent(), Lines{});
    advance(clock, LAPD_NT::CheckPeriodMs - LAPD_NT_user::CheckTimerMs);
    Lines sent = link.sent();
    EXPECT_EQ(sent.back(), CheckRequest);
}

TEST_F(NetworkSide, DeactivationUnassignsEveryoneSilently)
{
    assignTerminals(3);
    link.nt->activate();
    link.events();
    link.sent();
    link.nt->deactivate();
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.events(), Lines{});
    for (unsigned i = 0; i < LAPD_NT::Users; ++i)
        EXPECT_FALSE(link.user(i).is_assigned());
    EXPECT_FALSE(link.nt->check_timer_armed());
    advance(clock, LAPD_NT::CheckPeriodMs);
    EXPECT_EQ(link.sent(), Lines{});
}

// ---- Q.931 messages from above

TEST_F(NetworkSide, MessagesFromAbove)
{
    assignTerminals(2);
    rxInfo(0, 0, 0x05);
    link.sent();
    link.events();
    link.send({0x08, 0x01, 0x01, 0x05, 0xA1});
    EXPECT_EQ(link.sent(), Lines{"02 FF 03 08 01 01 05 A1"});
    link.send({0x08, 0x01, 0x85, 0x07});  // CONNECT on the link that sent cref 5
    EXPECT_EQ(link.sent(), Lines{"02 81 00 03 08 01 85 07"});
    link.send({0x08, 0x01, 0x86, 0x07});  // nobody's call
    link.send({0x08, 0x01, 0x85});        // too short
    EXPECT_EQ(link.sent(), Lines{});
    // A link that has received nothing holds no call reference, 0 included.
    link.send({0x08, 0x01, 0x00, 0x07});
    link.send({0x08, 0x01, 0x7F, 0x07});
    EXPECT_EQ(link.sent(), Lines{});
}

// ---- log lines

TEST_F(NetworkSide, LogLinesCarryTheirPrefixes)
{
    testsupport::Capture log{std::clog};
    link.nt->set_log(2);
    // At most one received frame's lines a second: a second apart each.
    link.rx(identityRequest(0x12, 0x34, 127));
    advance(clock, LogRateLimit::defaultInterval);
    link.rx(identityRequest(0x12, 0x34, 10));
    advance(clock, LogRateLimit::defaultInterval);
    link.nt->activate();
    advance(clock, LogRateLimit::defaultInterval);
    link.rx({0x00, 0x81, 0x05, 0x01});
    const std::string text = log.text();
    for (const char* line : {"LAPD(NT BRI):recieved identity request,TEI assigned:64\n",
                             "LAPD_user(NT BRI)[Tei=64,assigned]assigned\n",
                             "LAPD(NT BRI):recieved identity request with wrong Ai=10,ignored\n",
                             "LAPD(NT BRI):Checking Tei values....\n",
                             "LAPD_user(NT BRI)[Tei=64,assigned]checking started\n",
                             "LAPD_user(NT BRI)[Tei=64,assigned,check]received RNR frame\n",
                             "LAPD_user(NT BRI)[Tei=64,assigned,check,busy]transmit S frame\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // Users without a TEI take no part in a check.
    EXPECT_EQ(text.find("[unassigned]:checking started"), std::string::npos);
    // The users' check times out at the next second and has its lines then.
    advance(clock, 2 * LogRateLimit::defaultInterval);
    testsupport::Capture again{std::clog};
    link.rx(checkResponse(0x00, 0x00, 127));
    EXPECT_EQ(again.text(), "LAPD(NT BRI):recieved check response with wrong Ai=127,ignored\n");
}

} // namespace

namespace {

// ---- the layer above acting from inside a message it is given

TEST_F(NetworkSide, LayerAboveMayAnswerReleaseOrDeleteInsideAMessage)
{
    assignTerminals(1);
    // An answer at once goes out before the acknowledgement is handled.
    link.stack.onMessage = [&](Packet&) { sendInfo(0x81, 0); };
    rxInfo(0, 0, 0x01);
    EXPECT_EQ(link.sent(), (Lines{"00 81 01 03", "02 81 00 03 08 01 81 45 00"}));
    EXPECT_EQ(link.user(0).unacknowledged(), 1u);

    // A release inside the message leaves the link released.
    link.stack.onMessage = [&](Packet&) { link.nt->deactivate(); };
    rxInfo(1, 1, 0x01);
    EXPECT_FALSE(link.user(0).is_assigned());
    EXPECT_FALSE(link.user(0).link_timer_armed());

    // The layer deleted inside the message is not touched again.
    assignTerminals(1);
    link.stack.onMessage = [&](Packet&) {
        delete link.nt;
        link.nt = nullptr;
    };
    rxInfo(0, 0, 0x01);
    EXPECT_EQ(link.nt, nullptr);
}

} // namespace
