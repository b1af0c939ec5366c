/*
 * Tests for the LAPD engine's text output: state, side and management error names, dumps of its
 * variables and statistics, its status object, GetInfo's change reports, trace lines at each log
 * level, the frame decoder's buffer bound and the rate limit on repeated lines. Most tests drive a
 * Link helper, feeding frames with rx and queuing data with send, while a manual clock is advanced
 * by whole timer periods to fire T200, T202 or T203 on demand.
 */
#include "lapd_support.h"

#include "../framework/test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "siglink/q931_decoder.h"

using namespace lapdtest;
using ISDN::LAPD;
using ISDN::Side;

namespace {
using Lines = std::vector<std::string>;

// Renders a full state through its stream operator, so the tests can compare the whole multi-line
// dump as one string.
std::string text(const ISDN::LAPDFullState& s)
{
    std::ostringstream os;
    os << s;
    return os.str();
}
} // namespace

TEST(LapdTexts, StatesSidesAndManagementErrors)
{
    // Indexes 0 to 7 are the named states; index 8 and the value 200 below both expect
    // "(unknown)", so any out-of-range state falls back to that text.
    const char* states[] = {"TEI unassigned", "Assign awaiting TEI", "Establish awaiting TEI", "TEI assigned",
                            "Awaiting establishment", "Awaiting release", "Multiple frame established",
                            "Timer recovery", "(unknown)"};
    for (unsigned s = 0; s < 9; ++s)
        EXPECT_STREQ(ISDN::statetext(uint8_t(s)), states[s]);
    EXPECT_STREQ(ISDN::statetext(200), "(unknown)");

    std::ostringstream sides;
    // The value 7 is neither side, yet it prints as "network".
    sides << Side::user << " " << Side::network << " " << Side::type(7);
    EXPECT_EQ(sides.str(), "user network network");

    struct Code {
        unsigned code;
        const char* text;
    };
    // Each known code is a single bit; 12 combines the bits 4 and 8 and is not decoded into both
    // texts, and 0 and 65536 lie outside the known bits, so all three get "Other - Unknown".
    const Code codes[] = {
        {1, "Supervisory (F = 1)"},
        {2, "DM (F = 1)"},
        {4, "UA (F = 1)"},
        {8, "UA (F = 0)"},
        {16, "Receipt of DM response (F = 0)"},
        {32, "Peer initiated re-establishment - SABME"},
        {64, "Unsuccessful retransmission (N200 times) - SABME"},
        {128, "Unsuccessful retransmission (N200 times) - DISC"},
        {256, "Unsuccessful retransmission (N200 times) - Status enquiry"},
        {512, "Other - N(R) error"},
        {1024, "Other - Receipt of FRMR response"},
        {2048, "Other - Receipt of undefined frame"},
        {4096, "Other - Receipt of I field not permitted"},
        {8192, "Other - Receipt of frame with wrong size"},
        {16384, "Other - N201 error"},
        {32768, "Tei Assign - Tei denied"},
        {12, "Other - Unknown"},
        {0, "Other - Unknown"},
        {65536, "Other - Unknown"},
    };
    for (const Code& c : codes)
        EXPECT_STREQ(LAPD::error_text(c.code), c.text) << c.code;
}

TEST(LapdTexts, FullStateStatisticsAndStatus)
{
    Mux::ManualClock clock;
    Link link(Side::user);
    link.lapd->set_linkno(3);
    link.lapd->activate();
    link.rx({0x00, 0x01, 0x73});
    link.send({1});
    EXPECT_EQ(text(link.lapd->variables()), "\n   - state: Multiple frame established"
                                             "\n   - self: TEI=0, SAPI=0, busy=0"
                                             "\n   - peer: TEI=0, SAPI=0, busy=0"
                                             "\n   - counters: VS=1, VA=0, VR=0, RC=0"
                                             "\n   - internal signals: AckRQ=0, RetrRQ=0, QueuedUp=0"
                                             "\n   - flags: L3Initiated=1, Establishable=1, RejectException=0"
                                             "\n   - timers: T200 running, T202 stopped, T203 stopped");
    // One T200 period with the frame still unacknowledged expires T200 once, which the statistics
    // count and which moves the engine to "Timer recovery", as the status below shows.
    advance(clock, LAPD::T200ms);
    std::ostringstream stats;
    stats << link.lapd->statistics();
    EXPECT_EQ(stats.str(), "\n   - timers expire count: T200: 1, T202: 0, T203: 0"
                           "\n   - errors: 0, retrains: 0"
                           "\n   - queue overflows: out: 0, ack: 0");

    Protocol_status status = link.lapd->status();
    EXPECT_FALSE(status->success());
    EXPECT_EQ(status->message(), "current status");
    std::ostringstream out;
    status->out(out);
    // Only the message line and the first state line are compared, since the rest of the dump
    // repeats the variables checked above.
    EXPECT_EQ(out.str().substr(0, 41), "current status\n   - state: Timer recovery");

    // show_stat writes to std::cout, so stdout is captured to check that both the current state
    // and the statistics are printed.
    testsupport::Capture cout(std::cout);
    link.lapd->show_stat();
    EXPECT_EQ(cout.text().substr(0, 37), " - current state: \n   - state: Timer ");
    EXPECT_NE(cout.text().find("\n - statistics: \n   - timers expire count: T200: 1"), std::string::npos);

    // A status without an engine carries the initial variables.
    LAPD::Status lone(nullptr, "x");
    // With no engine, the status falls back to the starting variables, whose state is "TEI
    // assigned".
    EXPECT_EQ(text(lone.variables()).substr(0, 28), "\n   - state: TEI assigned\n  ");
}

TEST(LapdInfo, ReportsOnlyChangesAndEveryField)
{
    Mux::ManualClock clock;
    Link link(Side::user);
    ACP::IsdnLinkInfo first;
    // The first call reports a change from nothing; the second finds nothing new and returns
    // false, yet it still fills the same values, as the equality check shows.
    EXPECT_TRUE(link.lapd->GetInfo(first));
    ACP::IsdnLinkInfo again;
    EXPECT_FALSE(link.lapd->GetInfo(again));
    EXPECT_TRUE(first == again);
    // State 3 is "TEI assigned", the index into the state table of the first test.
    EXPECT_EQ(first.get_lapdState().asInt(), 3);
    EXPECT_TRUE(first.get_establishable());

    link.lapd->activate();
    link.rx({0x00, 0x01, 0x73});
    link.send({1});
    link.send({2});
    link.rx({0x02, 0x01, 0x00, 0x00, 0xAA});
    link.rx({0x02, 0x01, 0x04, 0x00, 0xAA});  // out of sequence
    link.rx({0x02, 0x01, 0x01, 0x22});        // N(R) error
    ACP::IsdnLinkInfo info;
    // The N(R) error has started re-establishment (state 4, with T200 running), and the two sent
    // frames still wait in the acknowledgement queue.
    EXPECT_TRUE(link.lapd->GetInfo(info));
    EXPECT_EQ(info.get_msuTxCount().getValue(), 2);
    EXPECT_EQ(info.get_msuRxCount().getValue(), 1);
    EXPECT_EQ(info.get_rejected().getValue(), 1);
    EXPECT_EQ(info.get_badconfirm().getValue(), 1);
    EXPECT_EQ(info.get_lapdState().asInt(), 4);
    EXPECT_TRUE(info.get_t200run());
    EXPECT_FALSE(info.get_t203run());
    EXPECT_FALSE(info.get_l3Initiated());
    EXPECT_EQ(info.get_vr().getValue(), 1);
    EXPECT_EQ(info.get_queueOut().getValue(), 0);
    EXPECT_EQ(info.get_queueAck().getValue(), 2);
    EXPECT_FALSE(info.get_ackPending());
}

TEST(LapdTraces, LevelZeroWritesOnlyItsOwnLines)
{
    Mux::ManualClock clock;
    // Log level 0 is the third constructor argument; at that level only the timer expiry is
    // traced, and deactivating adds no line.
    Link link(Side::user, false, 0);
    testsupport::Capture log(std::clog);
    link.lapd->activate();
    link.rx({0x00, 0x01, 0x73});
    advance(clock, LAPD::T203ms);
    link.lapd->deactivate();
    EXPECT_EQ(log.text(), "LAPD[0] (Multiple frame established): T203.\n");
}

TEST(LapdTraces, LevelsAddTheirLines)
{
    Mux::ManualClock clock;
    Link link(Side::user, false, 0);
    link.lapd->set_linkno(2);
    link.lapd->activate();
    link.rx({0x00, 0x01, 0x73});

    // Level 3 adds the hex of every frame sent and received, each followed by its decoded line,
    // plus queue and state change lines.
    link.lapd->set_log(3);
    testsupport::Capture log(std::clog);
    advance(clock, LAPD::T203ms);  // 6 -> 7: no state line at level 3
    link.rx({0x00, 0x01, 0x01, 0x01});  // 7 -> 6
    link.rx({0x02, 0x01, 0x87});  // FRMR: 6 -> 4
    link.rx({0x02});
    EXPECT_EQ(log.text(),
              "LAPD[2] (Multiple frame established): T203.\n"
              "LAPD[2] (Multiple frame established): tx:  00 01 01 01\n"
              "frame user->network SFrame tei = 0 (01 01 )\n"
              "LAPD[2] (Timer recovery): outgoing queue empty.\n"
              "LAPD[2] (Timer recovery): rx: 00 01 01 01\n"
              "frame network->user SFrame tei = 0 (01 01 )\n"
              "LAPD[2] (Multiple frame established): outgoing queue empty.\n"
              "LAPD[2] (Multiple frame established): rx: 02 01 87\n"
              "frame network->user SFrame tei = 0 (87 )\n"
              "LAPD[2] (Multiple frame established): tx:  00 01 7F\n"
              "frame user->network SFrame tei = 0 (7F )\n"
              "LAPD[2] : change state \"Multiple frame established\" -> \"Awaiting establishment\"\n"
              "LAPD[2] (Awaiting establishment): outgoing queue empty.\n");

    testsupport::Capture detail(std::clog);
    // Level 4 adds the UA response line and the queue size and queuing lines; the payload octet 05
    // then reaches the frame decoder, which reports it as an unknown protocol.
    link.lapd->set_log(4);
    link.rx({0x00, 0x01, 0x73});
    link.send({0x05});
    EXPECT_EQ(detail.text(),
              "LAPD[2] (Awaiting establishment): rx: 00 01 73\n"
              "frame network->user SFrame tei = 0 (73 )\n"
              "LAPD[2] (Awaiting establishment): UA response\n"
              "LAPD[2] : change state \"Awaiting establishment\" -> \"Multiple frame established\"\n"
              "LAPD[2] (Multiple frame established): outgoing queue empty.\n"
              "LAPD[2] (Multiple frame established): outgoing queue size = 135 tx counter = 1\n"
              "LAPD[2] (Multiple frame established): add to tx queue: 05\n"
              "LAPD[2] (Multiple frame established): tx:  00 01 00 00 05\n"
              "frame user->network IFrame tei = 0\n"
              "Unknown protocol 5!");
}

TEST(LapdTraces, NetworkSideFramesGoTheOtherWay)
{
    Mux::ManualClock clock;
    // On the network side the address octet of its own frames is 02 rather than 00, and the
    // decoded lines name the directions the other way round.
    Link link(Side::network, false, 3);
    testsupport::Capture log(std::clog);
    link.lapd->activate();
    link.rx({0x00, 0x01, 0x7F});
    EXPECT_NE(log.text().find("tx:  02 01 7F\nframe network->user SFrame tei = 0 (7F )\n"), std::string::npos);
    EXPECT_NE(log.text().find("rx: 00 01 7F\nframe user->network SFrame tei = 0 (7F )\n"), std::string::npos);
}

TEST(LapdTraces, NoCarrierIsTracedAtLevelFour)
{
    testsupport::Capture log(std::clog);
    // With no HDLC device bound, activation at level 4 traces the missing device, the establish
    // request and the sizes of the two queues being discarded.
    LAPD lapd(Side::user, 4);
    lapd.activate();
    EXPECT_NE(log.text().find("LAPD[0] (TEI assigned): no HDLC device attached!!!\n"), std::string::npos);
    EXPECT_NE(log.text().find("DL-ESTABLISH"), std::string::npos);
    EXPECT_NE(log.text().find("discard queue  OutData=135 AckData=7"), std::string::npos);
}

TEST(LapdTraces, TheDecoderStaysWithinItsBuffer)
{
    // A 2000-octet frame is decoded into a larger buffer filled with 'x', with logbuf_size as the
    // limit; the text must end before 1024 and byte 1024 must still be 'x', which proves nothing
    // was written past the limit.
    std::vector<unsigned char> frame(2000, 0xAB);
    char buffer[1100];
    std::fill(buffer, buffer + sizeof buffer, 'x');
    ISDN::dlogframe(frame.data(), unsigned(frame.size()), 0, buffer, ISDN::logbuf_size);
    EXPECT_LT(std::string(buffer).size(), 1024u);
    EXPECT_EQ(buffer[1024], 'x');
}

TEST(LapdTraces, LinesOncePerFrameAreHeldBackInAFlood)
{
    Mux::ManualClock clock;
    Link link(Side::user, true, 0);
    testsupport::Capture log(std::clog);
    // A peer repeating identity removes: one "MDL-REMOVE" line each, at most
    // one a second.
    for (int i = 0; i < 100; ++i)
        link.rx({0xFE, 0xFF, 0x03, 0x0F, 0, 0, 0x06, 0xFF});
    // Counts every occurrence, restarting each search one character past the last hit.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.text().find(what); at != std::string::npos; at = log.text().find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("MDL-REMOVE\n"), 1u);
    // The engine itself went on: every remove started a new request.
    EXPECT_EQ(link.sent().size(), 100u);
    // Once the default interval has passed, the next similar line is written again, together with
    // a count of the 99 lines held back.
    clock.advance(LogRateLimit::defaultInterval);
    link.rx({0xFE, 0xFF, 0x03, 0x0F, 0, 0, 0x06, 0xFF});
    EXPECT_NE(log.text().find("): log lines (99 similar lines held back)\n"), std::string::npos);
    EXPECT_EQ(count("MDL-REMOVE\n"), 2u);
}
