#include "lapd_support.h"

#include "../framework/test_support.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace lapdtest;
using ISDN::LAPD;
using ISDN::Side;

namespace {

using Lines = std::vector<std::string>;

// A user-side primary-rate engine brought into a state by the frames and
// timers that lead there, with what that produced taken away.
struct UserLink : ::testing::Test {
    UserLink() : link(Side::user) {}

    void reach(unsigned s)
    {
        switch (s) {
        case 3:
            break;
        case 4:
            link.lapd->activate();
            break;
        case 5:
            reach(6);
            link.lapd->deactivate();
            break;
        case 6:
            link.lapd->activate();
            link.rx({0x00, 0x01, 0x73});
            break;
        case 7:
            reach(6);
            advance(clock, LAPD::T203ms);
            break;
        }
        ASSERT_EQ(link.state(), s);
        link.sent();
        link.events();
    }

    Mux::ManualClock clock;
    Link link;
};

struct Row {
    unsigned from;
    Bytes frame;
    Lines sent;
    unsigned to;
    Lines events;
    const char* timers;
};

void check(UserLink& t, const Row& row, const char* table, size_t index)
{
    SCOPED_TRACE(std::string(table) + " row " + std::to_string(index) + " from state " + std::to_string(row.from)
                 + ": " + hex(row.frame));
    t.link.rx(row.frame);
    EXPECT_EQ(t.link.sent(), row.sent);
    EXPECT_EQ(t.link.state(), row.to);
    EXPECT_EQ(t.link.events(), row.events);
    EXPECT_EQ(t.link.timers(), row.timers);
}

// Each row runs on a fresh engine: a test per table, a fixture per row.
template <size_t N>
void runTable(const char* name, const Row (&rows)[N])
{
    for (size_t i = 0; i < N; ++i) {
        struct One : UserLink {
            void TestBody() override {}
        } t;
        t.reach(rows[i].from);
        check(t, rows[i], name, i);
    }
}

// Frames as a user side receives them: network commands carry C/R 1, its
// responses C/R 0; SAPI 0, TEI 0.
const Bytes SABMEp = {0x02, 0x01, 0x7F};
const Bytes DISCp = {0x02, 0x01, 0x53};
const Bytes UAf = {0x00, 0x01, 0x73};
const Bytes UA0 = {0x00, 0x01, 0x63};
const Bytes DMf = {0x00, 0x01, 0x1F};
const Bytes DM0 = {0x00, 0x01, 0x0F};
const Bytes DMcmd = {0x02, 0x01, 0x1F};
const Bytes FRMR = {0x00, 0x01, 0x87};

// What the user side sends: commands C/R 0, responses C/R 1.
const char* const sentSABME = "00 01 7F";
const char* const sentUAf = "02 01 73";
const char* const sentDMf = "02 01 1F";

} // namespace

TEST(LapdUnnumbered, SabmeInEveryState)
{
    const Row rows[] = {
        {3, SABMEp, {sentUAf}, 6, {"up"}, "T203"},
        {4, SABMEp, {sentUAf}, 4, {}, "T200"},
        {5, SABMEp, {sentDMf}, 5, {}, "T200"},
        {6, SABMEp, {sentUAf}, 6, {"status Peer initiated re-establishment - SABME", "up"}, "T203"},
        {7, SABMEp, {sentUAf}, 6, {"status Peer initiated re-establishment - SABME", "up"}, "T203"},
        // SABME with P = 0 is answered with F = 0.
        {3, {0x02, 0x01, 0x6F}, {"02 01 63"}, 6, {"up"}, "T203"},
    };
    runTable("SABME", rows);
}

TEST(LapdUnnumbered, DiscInEveryState)
{
    const Row rows[] = {
        {3, DISCp, {sentDMf}, 3, {}, "-"},
        {4, DISCp, {sentDMf}, 4, {}, "T200"},
        {5, DISCp, {sentUAf}, 5, {}, "T200"},
        {6, DISCp, {sentUAf}, 3, {"down -remote error (DISC received)"}, "-"},
        {7, DISCp, {sentUAf}, 3, {"down -remote error (DISC received)"}, "-"},
    };
    runTable("DISC", rows);
}

TEST(LapdUnnumbered, UaInEveryState)
{
    const Row rows[] = {
        {3, UAf, {}, 3, {"status Other - Unknown"}, "-"},
        {4, UAf, {}, 6, {"up"}, "T203"},
        {4, UA0, {}, 4, {"status UA (F = 0)"}, "T200"},
        {5, UAf, {}, 3, {"down +success (UA received)"}, "-"},
        {5, UA0, {}, 5, {"status UA (F = 0)"}, "T200"},
        {6, UAf, {}, 6, {"status Other - Unknown"}, "T203"},
        {7, UAf, {}, 7, {"status Other - Unknown"}, "T200"},
    };
    runTable("UA", rows);
}

TEST(LapdUnnumbered, DmInEveryState)
{
    const Row rows[] = {
        {3, DM0, {sentSABME}, 4, {}, "T200"},
        {3, DMf, {}, 3, {}, "-"},
        {3, {0x02, 0x01, 0x0F}, {}, 3, {}, "-"},
        {4, DMf, {}, 3, {"down -error (DM received)"}, "-"},
        {4, DM0, {}, 4, {}, "T200"},
        {5, DMf, {}, 3, {"down -error (DM received)"}, "-"},
        {5, DMcmd, {}, 5, {}, "T200"},
        {6, DMf, {}, 6, {"status DM (F = 1)"}, "T203"},
        {6, DM0, {sentSABME}, 4, {"status Receipt of DM response (F = 0)"}, "T200"},
        {7, DMf, {sentSABME}, 4, {"status DM (F = 1)"}, "T200"},
        {7, DMcmd, {sentSABME}, 4, {"status Receipt of DM response (F = 0)"}, "T200"},
    };
    runTable("DM", rows);
}

TEST(LapdUnnumbered, FrmrReestablishesOnlyAnEstablishedLink)
{
    const Row rows[] = {
        {3, FRMR, {}, 3, {}, "-"},
        {4, FRMR, {}, 4, {}, "T200"},
        {6, FRMR, {sentSABME}, 4, {"status Other - Receipt of FRMR response"}, "T200"},
        {7, FRMR, {sentSABME}, 4, {"status Other - Receipt of FRMR response"}, "T200"},
    };
    runTable("FRMR", rows);
}

TEST(LapdSupervisory, RrRejRnrInStatesSixAndSeven)
{
    const Row rows[] = {
        // RR command P = 1 in 6: enquiry response; N(R) = V(S) restarts T203.
        {6, {0x02, 0x01, 0x01, 0x01}, {"02 01 01 01"}, 6, {}, "T203"},
        // A solicited RR response in 6 is only traced.
        {6, {0x00, 0x01, 0x01, 0x01}, {}, 6, {}, "T203"},
        // N(R) beyond V(S): N(R) error, re-establishment.
        {6, {0x02, 0x01, 0x01, 0x0A}, {sentSABME}, 4, {"status Other - N(R) error"}, "T200"},
        {6, {0x00, 0x01, 0x09, 0x01}, {}, 6, {"status Supervisory (F = 1)"}, "T203"},
        {6, {0x02, 0x01, 0x09, 0x01}, {"02 01 01 01"}, 6, {}, "T203"},
        {6, {0x00, 0x01, 0x05, 0x01}, {}, 6, {"status Supervisory (F = 1)"}, "T200"},
        {6, {0x02, 0x01, 0x05, 0x00}, {}, 6, {}, "T200"},
        // In 7 the response with F = 1 ends the recovery.
        {7, {0x00, 0x01, 0x01, 0x01}, {}, 6, {}, "T203"},
        {7, {0x00, 0x01, 0x09, 0x01}, {}, 6, {}, "T203"},
        {7, {0x00, 0x01, 0x05, 0x01}, {}, 6, {}, "T200"},
        // A command with P = 1 is answered and the recovery goes on.
        {7, {0x02, 0x01, 0x01, 0x01}, {"02 01 01 01"}, 7, {}, "T200"},
        {7, {0x02, 0x01, 0x05, 0x01}, {"02 01 01 01"}, 7, {}, "T200"},
        {7, {0x00, 0x01, 0x01, 0x06}, {sentSABME}, 4, {"status Other - N(R) error"}, "T200"},
        {7, {0x00, 0x01, 0x01, 0x07}, {sentSABME}, 4, {"status Other - N(R) error"}, "T200"},
        // Not established: nothing.
        {3, {0x02, 0x01, 0x01, 0x01}, {}, 3, {}, "-"},
        {4, {0x00, 0x01, 0x09, 0x01}, {}, 4, {}, "T200"},
        {5, {0x00, 0x01, 0x05, 0x01}, {}, 5, {}, "T200"},
    };
    runTable("RR/REJ/RNR", rows);
}

TEST(LapdInformation, IFramesInEveryState)
{
    const Row rows[] = {
        {6, {0x02, 0x01, 0x00, 0x00, 0xAA}, {"02 01 01 02"}, 6, {"msg AA"}, "T203"},
        {6, {0x02, 0x01, 0x00, 0x01, 0xAA}, {"02 01 01 03"}, 6, {"msg AA"}, "T203"},
        // Taken whatever its C/R bit.
        {6, {0x00, 0x01, 0x00, 0x00, 0xAA}, {"02 01 01 02"}, 6, {"msg AA"}, "T203"},
        // Out of sequence: REJ with F = P, nothing goes up.
        {6, {0x02, 0x01, 0x02, 0x01, 0xBB}, {"02 01 09 01"}, 6, {}, "T203"},
        {7, {0x02, 0x01, 0x00, 0x00, 0xAA}, {"02 01 01 02"}, 7, {"msg AA"}, "T200"},
        // A two-octet frame is an I frame with N(S) 0, N(R) 0, P 0 and no field.
        {6, {0x02, 0x01}, {"02 01 01 02"}, 6, {"msg "}, "T203"},
        {3, {0x02, 0x01, 0x00, 0x00, 0xAA}, {}, 3, {}, "-"},
        {4, {0x02, 0x01, 0x00, 0x01, 0xAA}, {}, 4, {}, "T200"},
        {5, {0x02, 0x01, 0x00, 0x01, 0xAA}, {}, 5, {}, "T200"},
        // Bad address octets and short frames are ignored before any handler.
        {6, {0x03, 0x01, 0x00, 0x00, 0xAA}, {}, 6, {}, "T203"},
        {6, {0x02, 0x00, 0x00, 0x00, 0xAA}, {}, 6, {}, "T203"},
        {6, {0x02}, {}, 6, {}, "T203"},
        // A UI frame on a primary-rate link is dropped.
        {6, {0x02, 0x01, 0x03, 0x08, 0x01}, {}, 6, {}, "T203"},
    };
    runTable("I", rows);
}

TEST_F(UserLink, RejectExceptionAnswersLaterGapsWithRrOnlyWhenPolled)
{
    reach(6);
    link.rx({0x02, 0x01, 0x02, 0x00, 0xBB});
    EXPECT_EQ(link.sent(), Lines{"02 01 09 00"});
    link.rx({0x02, 0x01, 0x04, 0x00, 0xBB});
    EXPECT_EQ(link.sent(), Lines{});
    link.rx({0x02, 0x01, 0x04, 0x01, 0xBB});
    EXPECT_EQ(link.sent(), Lines{"02 01 01 01"});
    link.rx({0x02, 0x01, 0x00, 0x00, 0xAA});
    EXPECT_EQ(link.sent(), Lines{"02 01 01 02"});
    EXPECT_FALSE(link.lapd->variables().RejectException);
    EXPECT_EQ(link.lapd->statistics().rejected, 3u);
    EXPECT_EQ(link.lapd->statistics().rxCount, 1u);
}

TEST(LapdRequests, EstablishAndReleaseInEveryState)
{
    struct Case {
        unsigned from;
        bool establish;
        Lines sent;
        unsigned to;
        Lines events;
        const char* timers;
    };
    const Case cases[] = {
        {3, true, {sentSABME}, 4, {}, "T200"},
        {4, true, {}, 4, {}, "T200"},
        {6, true, {sentSABME}, 4, {}, "T200"},
        {7, true, {sentSABME}, 4, {}, "T200"},
        {3, false, {}, 3, {"down +success (deactivated locally)"}, "-"},
        // DISC goes out, the link reports at once and T200 is left running.
        {4, false, {"00 01 53"}, 3, {"down +success (deactivated locally)"}, "T200"},
        {5, false, {}, 5, {}, "T200"},
        {6, false, {"00 01 53"}, 5, {}, "T200"},
        {7, false, {"00 01 53"}, 5, {}, "T200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.establish ? "DL-ESTABLISH" : "DL-RELEASE") + " in " + std::to_string(c.from));
        struct One : UserLink {
            void TestBody() override {}
        } t;
        t.reach(c.from);
        if (c.establish)
            t.link.lapd->activate();
        else
            t.link.lapd->deactivate();
        EXPECT_EQ(t.link.sent(), c.sent);
        EXPECT_EQ(t.link.state(), c.to);
        EXPECT_EQ(t.link.events(), c.events);
        EXPECT_EQ(t.link.timers(), c.timers);
        if (c.establish && c.to == 4) {
            EXPECT_TRUE(t.link.lapd->variables().L3Initiated);
        }
    }
}

TEST_F(UserLink, SabmeIsSentFourTimesThenTheLinkFalls)
{
    link.lapd->activate();
    EXPECT_EQ(link.sent(), Lines{sentSABME});
    for (int i = 1; i <= 3; ++i) {
        advance(clock, LAPD::T200ms);
        EXPECT_EQ(link.sent(), Lines{sentSABME}) << "repetition " << i;
        EXPECT_EQ(link.lapd->variables().RC, i);
    }
    advance(clock, LAPD::T200ms);
    EXPECT_EQ(link.sent(), Lines{});
    EXPECT_EQ(link.state(), 3u);
    EXPECT_EQ(link.events(), (Lines{"status Unsuccessful retransmission (N200 times) - SABME",
                                    "down -link error (T200 expired N200 times)"}));
    EXPECT_EQ(link.lapd->statistics().T200, 4u);
}

TEST_F(UserLink, DiscIsSentFourTimesThenTheReleaseIsReported)
{
    reach(5);
    for (int i = 1; i <= 3; ++i) {
        advance(clock, LAPD::T200ms);
        EXPECT_EQ(link.sent(), Lines{"00 01 53"});
    }
    advance(clock, LAPD::T200ms);
    EXPECT_EQ(link.state(), 3u);
    EXPECT_EQ(link.events(), (Lines{"status Unsuccessful retransmission (N200 times) - DISC",
                                    "down -link error (T200 expired N200 times)"}));
}

TEST_F(UserLink, IdleLinkEnquiresFourTimesAfterT203ThenReestablishes)
{
    reach(6);
    advance(clock, LAPD::T203ms);
    EXPECT_EQ(link.sent(), Lines{"00 01 01 01"});
    EXPECT_EQ(link.state(), 7u);
    for (int i = 0; i < 3; ++i) {
        advance(clock, LAPD::T200ms);
        EXPECT_EQ(link.sent(), Lines{"00 01 01 01"});
        EXPECT_EQ(link.state(), 7u);
    }
    advance(clock, LAPD::T200ms);
    EXPECT_EQ(link.sent(), Lines{sentSABME});
    EXPECT_EQ(link.state(), 4u);
    EXPECT_EQ(link.events(), Lines{"status Unsuccessful retransmission (N200 times) - Status enquiry"});
    EXPECT_FALSE(link.lapd->variables().L3Initiated);
    // Reported up again when the peer answers.
    link.rx(UAf);
    EXPECT_EQ(link.events(), Lines{"up"});
}

TEST_F(UserLink, UnacknowledgedFramesEnquireAfterT200AndGoAgainAfterTheAnswer)
{
    reach(6);
    link.send({0x11});
    link.send({0x22});
    EXPECT_EQ(link.sent(), (Lines{"00 01 00 00 11", "00 01 02 00 22"}));
    EXPECT_EQ(link.timers(), "T200");
    advance(clock, LAPD::T200ms);
    // Only an enquiry on expiry, never an I frame.
    EXPECT_EQ(link.sent(), Lines{"00 01 01 01"});
    EXPECT_EQ(link.state(), 7u);
    // The peer got the first one only.
    link.rx({0x00, 0x01, 0x01, 0x03});
    EXPECT_EQ(link.state(), 6u);
    EXPECT_EQ(link.sent(), Lines{"00 01 02 00 22"});
    EXPECT_EQ(link.lapd->statistics().retrains, 1u);
    link.rx({0x00, 0x01, 0x01, 0x04});
    EXPECT_EQ(link.unacknowledged(), 0u);
    EXPECT_EQ(link.timers(), "T203");
}

TEST_F(UserLink, RejRetransmitsFromItsNrWithTheCurrentNr)
{
    reach(6);
    link.send({0x11});
    link.send({0x22});
    link.send({0x33});
    link.sent();
    link.rx({0x02, 0x01, 0x00, 0x00, 0xAA});
    EXPECT_EQ(link.sent(), Lines{"02 01 01 02"});
    link.rx({0x00, 0x01, 0x09, 0x02});
    // Frames 1 and 2 again, now acknowledging the peer's frame 0.
    EXPECT_EQ(link.sent(), (Lines{"00 01 02 02 22", "00 01 04 02 33"}));
    EXPECT_EQ(link.lapd->statistics().retrains, 2u);
    EXPECT_EQ(link.unacknowledged(), 2u);
}

TEST_F(UserLink, WindowOfSevenAcrossTheSequenceWrap)
{
    reach(6);
    for (unsigned i = 0; i < 125; ++i) {
        link.send({uint8_t(i)});
        link.rx({0x00, 0x01, 0x01, uint8_t(((i + 1) & 127) * 2)});
    }
    link.sent();
    EXPECT_EQ(unsigned(link.lapd->variables().VA), 125u);
    for (unsigned i = 0; i < 9; ++i)
        link.send({0xEE});
    Lines sent = link.sent();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent.front(), "00 01 FA 00 EE");
    EXPECT_EQ(sent.back(), "00 01 06 00 EE");
    EXPECT_EQ(unsigned(link.lapd->variables().VS), 4u);
    EXPECT_EQ(link.outgoing(), 2u);
    link.rx({0x00, 0x01, 0x01, 0x00});  // acknowledges up to 127
    EXPECT_EQ(link.sent(), (Lines{"00 01 08 00 EE", "00 01 0A 00 EE"}));
}

TEST_F(UserLink, PeerSabmeInStateSixLosesTheUnacknowledgedFrames)
{
    reach(6);
    link.send({0x11});
    EXPECT_EQ(link.sent(), Lines{"00 01 00 00 11"});
    link.rx({0x02, 0x01, 0x05, 0x00});  // RNR: the peer is busy
    link.send({0x22});
    EXPECT_EQ(link.sent(), Lines{});
    link.rx(SABMEp);
    // 0x11 is forgotten; 0x22, still waiting, goes with N(S) 0.
    EXPECT_EQ(link.sent(), (Lines{sentUAf, "00 01 00 00 22"}));
    EXPECT_EQ(link.unacknowledged(), 1u);
    EXPECT_EQ(link.outgoing(), 0u);
    EXPECT_EQ(link.lapd->statistics().retrains, 0u);
}

TEST_F(UserLink, DataAskedForDuringEstablishmentWaitsForTheNextRequest)
{
    link.lapd->activate();
    link.sent();
    link.send({0x11});
    EXPECT_EQ(link.sent(), Lines{});
    link.rx(UAf);
    EXPECT_EQ(link.sent(), Lines{});
    link.send({0x22});
    EXPECT_EQ(link.sent(), (Lines{"00 01 00 00 11", "00 01 02 00 22"}));
}

namespace {
struct FlowRecorder : LAPD::Notify {
    void OnLAPD_FlowStatusChange(LAPD* lapd) override { changes.push_back(lapd->GetFlowStatus()); }
    std::vector<int> changes;
};
} // namespace

TEST_F(UserLink, QueueLimitsAndCongestionThresholds)
{
    FlowRecorder flow;
    link.lapd->BindNotify(&flow);
    reach(6);
    link.rx({0x02, 0x01, 0x05, 0x00});  // peer busy: everything waits
    testsupport::Capture log(std::clog);
    for (int i = 1; i <= 88; ++i)
        link.send({uint8_t(i)});
    EXPECT_TRUE(flow.changes.empty());
    link.send({89});
    EXPECT_EQ(flow.changes, std::vector<int>{1});
    for (int i = 90; i <= 128; ++i)
        link.send({uint8_t(i)});
    EXPECT_EQ(link.outgoing(), 128u);
    EXPECT_EQ(link.lapd->statistics().outOverflows, 0u);
    link.send({129});
    EXPECT_EQ(link.outgoing(), 128u);
    EXPECT_EQ(link.lapd->statistics().outOverflows, 1u);
    EXPECT_NE(log.text().find("discard outgoing message: buffer overflow"), std::string::npos);
    // An empty request is counted and nothing else.
    Packet empty = packet({});
    link.lapd->message(empty);
    EXPECT_EQ(link.lapd->statistics().emptyRequests, 1u);
    EXPECT_EQ(link.lapd->statistics().txCount, 130u);

    // The peer takes frames again: each acknowledgement lets seven more go.
    link.rx({0x02, 0x01, 0x01, 0x00});
    unsigned acked = 0;
    while (link.outgoing() > 65) {
        acked = (acked + 7) & 127;
        link.rx({0x02, 0x01, 0x01, uint8_t(acked * 2)});
    }
    EXPECT_EQ(flow.changes, std::vector<int>{1});
    while (link.outgoing() > 64) {
        acked = (acked + 7) & 127;
        link.rx({0x02, 0x01, 0x01, uint8_t(acked * 2)});
    }
    EXPECT_EQ(flow.changes, (std::vector<int>{1, 0}));
}

TEST_F(UserLink, RefusedFramesWaitForTheCarrier)
{
    reach(6);
    link.wire.accept = false;
    testsupport::Capture log(std::clog);
    link.send({0x11});
    EXPECT_EQ(link.outgoing(), 1u);
    link.rx({0x02, 0x01, 0x00, 0x00, 0xAA});
    EXPECT_TRUE(link.lapd->variables().AckRQ);
    EXPECT_NE(log.text().find("LAPD[0] (Multiple frame established): tx full\n"), std::string::npos);
    link.wire.accept = true;
    link.lapd->on_hdlc_ready();
    EXPECT_EQ(link.sent(), (Lines{"00 01 00 02 11"}));
    EXPECT_FALSE(link.lapd->variables().AckRQ);
}

TEST_F(UserLink, SharedTimerConflictsAreReportedAndTheOperationGoesOn)
{
    // A release while awaiting establishment leaves T200 running in state 3,
    // as a TEI assignment does; the peer's SABME then starts T203 over it.
    link.lapd->activate();
    link.lapd->deactivate();
    EXPECT_EQ(link.state(), 3u);
    link.events();
    link.sent();
    link.rx(SABMEp);
    EXPECT_EQ(link.events(), (Lines{"status trying to start T203 while T200 running", "up"}));
    EXPECT_EQ(link.timers(), "T200 T203");
    // T200 counts as running, so an I frame does not start it: the timer
    // object goes on serving T203.
    link.send({0x11});
    EXPECT_EQ(link.sent(), (Lines{sentUAf, "00 01 00 00 11"}));
    advance(clock, LAPD::T200ms);
    EXPECT_EQ(link.lapd->statistics().T200, 0u);
    // Stopping T200 reports the conflict and cancels what the object holds.
    link.rx({0x00, 0x01, 0x01, 0x02});
    EXPECT_EQ(link.events(), Lines{"status trying to stop T200 while T203 running"});
    EXPECT_EQ(link.timers(), "T203");
}

TEST(LapdNetworkSide, SendsCommandsWithCrOneAndTakesCrZeroAsCommands)
{
    Mux::ManualClock clock;
    Link link(Side::network);
    link.lapd->activate();
    EXPECT_EQ(link.sent(), Lines{"02 01 7F"});
    link.rx({0x02, 0x01, 0x73});
    EXPECT_EQ(link.state(), 6u);
    link.send({0x08});
    EXPECT_EQ(link.sent(), Lines{"02 01 00 00 08"});
    // C/R 0 is a command from the user: RR P = 1 is answered.
    link.rx({0x00, 0x01, 0x01, 0x03});
    EXPECT_EQ(link.sent(), Lines{"00 01 01 01"});
    link.rx({0x00, 0x01, 0x53});
    EXPECT_EQ(link.sent(), Lines{"00 01 73"});
    EXPECT_EQ(link.state(), 3u);
}

TEST_F(UserLink, OwnerMayDeleteTheEngineFromInsideAReport)
{
    struct Deleter : ProtocolsList {
        void on_deactivated(Protocol* layer, Protocol_status) override { delete layer; }
    } owner;
    // Move the engine into an owner that deletes it when the link falls.
    auto* lapd = new LAPD(Side::user, 0);
    Wire wire;
    lapd->hdlc(&wire);
    owner.add_protocol_tail(lapd);
    lapd->activate();
    Packet ua = packet(UAf);
    lapd->on_hdlc_receive(ua);
    Packet disc = packet(DISCp);
    lapd->on_hdlc_receive(disc);  // reports down from inside; must not touch it after
    EXPECT_EQ(owner.layers(), 0u);
}
